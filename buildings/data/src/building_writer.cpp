#include "brennor/building_writer.h"

#include <kit/files.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>

namespace brennor {

namespace {

constexpr std::string_view kEnd = "\r\n";
constexpr std::string_view kSixteen = "                ";

// Sorts a kept-lines list into the writer's order (place, entry; a trailing comment after the lines before
// its line), keeping the order of the file among lines at the same place. A list that the reader filled is
// usually in that order already.
void sortKept(std::vector<KeptLine>& kept) {
    const auto before = [](const KeptLine& a, const KeptLine& b) {
        if (a.place != b.place)
            return a.place < b.place;
        if (a.index != b.index)
            return a.index < b.index;
        return !a.trailing && b.trailing;
    };
    if (!std::is_sorted(kept.begin(), kept.end(), before))
        std::stable_sort(kept.begin(), kept.end(), before);
}

// The writer's text goes to a string or straight to a file.
struct StringOut {
    std::string& text;
    void write(std::string_view bytes) { text += bytes; }
};
struct SinkOut {
    kit::files::OutputSink& sink;
    void write(std::string_view bytes) { sink.write(bytes); }
};

template <typename Out> class Writer {
public:
    explicit Writer(Out out) : out_(out), buffer_(std::make_unique_for_overwrite<char[]>(kBuffer)) {}

    void file(BuildingModel& model) {
        sortKept(model.kept);
        Kept file(model.kept);
        // Trimmed, as Save Changes leaves it: the text as read has a blank before each name, which would
        // read back as one more blank on every save.
        line(file, Place::HiddenResources, 0, "hidden_resources ", trimBlanks(model.hiddenResources));
        for (Complex& complex : model.complexes)
            complexBlock(complex);
        file.rest(*this);
        flush();
    }

private:
    // Walks one kept-lines list in the writer's order.
    class Kept {
    public:
        explicit Kept(const std::vector<KeptLine>& list) : list_(list) {}
        // The lines that stand before the line at (place, index), and every line of an earlier place the
        // writer did not reach (a blank entry's): trailing comments of those become lines of their own.
        void before(Writer& w, Place place, Index index) {
            while (at_ < list_.size() &&
                   (list_[at_].place < place || (list_[at_].place == place && list_[at_].index < index) ||
                    (list_[at_].place == place && list_[at_].index == index && !list_[at_].trailing)))
                w.wholeLine(list_[at_++].text);
        }
        // The comment at the end of the line at (place, index), if any.
        void trailing(Writer& w, Place place, Index index) {
            if (at_ < list_.size() && list_[at_].place == place && list_[at_].index == index &&
                list_[at_].trailing)
                w.comment(list_[at_++].text);
        }
        void rest(Writer& w) {
            while (at_ < list_.size())
                w.wholeLine(list_[at_++].text);
        }

    private:
        const std::vector<KeptLine>& list_;
        std::size_t at_ = 0;
    };

    // The many short pieces of the layout are gathered in a buffer and handed on in large ones.
    void put(std::string_view bytes) {
        if (bytes.empty())
            return;
        last_ = bytes.back();
        if (bytes.size() > kBuffer - used_) {
            flush();
            if (bytes.size() > kBuffer) {
                out_.write(bytes);
                return;
            }
        }
        std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
        used_ += bytes.size();
        if (used_ >= kHandOn)
            flush();
    }

    void flush() {
        if (used_ > 0)
            out_.write(std::string_view(buffer_.get(), used_));
        used_ = 0;
    }

    // A comment at the end of a line: its blanks before the ';' are dropped when the line already ends
    // with a blank, so that a line read back and written again does not gain blanks.
    void comment(std::string_view text) {
        if (last_ == ' ' || last_ == '\t')
            text.remove_prefix(std::min(text.find_first_not_of(" \t"), text.size()));
        put(text);
    }

    void wholeLine(std::string_view text) {
        put(text);
        put(kEnd);
    }

    // One line of the layout: the kept lines before it, its pieces, its trailing comment, the line end.
    template <typename... Pieces> void line(Kept& kept, Place place, Index index, const Pieces&... pieces) {
        kept.before(*this, place, index);
        (put(std::string_view(pieces)), ...);
        kept.trailing(*this, place, index);
        put(kEnd);
    }

    void complexBlock(Complex& complex) {
        sortKept(complex.kept);
        Kept kept(complex.kept);
        if (isBlank(complex)) {
            // A removed complex: what stood before its building line belongs to the file (comments, alias
            // and tags blocks) and stays; its block goes.
            kept.before(*this, Place::Building, 0);
            return;
        }
        line(kept, Place::Building, 0, "building ", complex.name);
        line(kept, Place::Open, 0, "{");
        kept.before(*this, Place::Levels, 0);
        put("    levels ");
        for (std::size_t i = 0; i < complex.levelNames.size(); ++i) {
            if (i > 0)
                put(" ");
            put(complex.levelNames[i]);
        }
        kept.trailing(*this, Place::Levels, 0);
        put(kEnd);
        line(kept, Place::LevelsOpen, 0, "    {");
        kept.before(*this, Place::LevelsStart, 0);
        for (Level& level : complex.levels)
            levelBlock(level);
        line(kept, Place::LevelsClose, 0, "        }");
        line(kept, Place::Plugins, 0, "    plugins");
        line(kept, Place::PluginsOpen, 0, "    {");
        for (std::size_t i = 0; i < complex.plugins.size(); ++i) {
            const auto index = static_cast<Index>(i);
            if (complex.plugins[i].empty())
                continue;
            line(kept, Place::Plugin, index, " ", complex.plugins[i]);
        }
        line(kept, Place::PluginsClose, 0, "    }");
        line(kept, Place::Close, 0, "}");
        kept.rest(*this);
    }

    void levelBlock(Level& level) {
        sortKept(level.kept);
        Kept kept(level.kept);
        if (isBlank(level)) {
            // A removed level (or the reader's spare entry): the lines before its header stay.
            kept.before(*this, Place::Header, 0);
            return;
        }
        kept.before(*this, Place::Header, 0);
        put("        ");
        put(level.name);
        if (hasOwnRequirement(level)) {
            // Kept as the file had it ("requires hidden_resource nobuild"): no faction part, no default.
            put(" ");
            put(trimmedBlanks(level.otherRequirements));
        } else {
            if (trimmedBlanks(level.factions).empty())
                level.factions = "all,";
            put(" requires factions { ");
            put(level.factions);
            put(" } ");
            put(level.otherRequirements);
        }
        kept.trailing(*this, Place::Header, 0);
        put(kEnd);
        line(kept, Place::LevelOpen, 0, "        {");
        line(kept, Place::Capability, 0, "            capability");
        line(kept, Place::CapabilityOpen, 0, "            {");
        for (std::size_t i = 0; i < level.capabilities.size(); ++i) {
            const auto index = static_cast<Index>(i);
            kept.before(*this, Place::CapabilityLine, index);
            if (capabilityLine(level.capabilities[i])) {
                kept.trailing(*this, Place::CapabilityLine, index);
                put(kEnd);
            }
        }
        line(kept, Place::CapabilityClose, 0, "            }");
        line(kept, Place::Construction, 0, "            construction  ", level.construction);
        line(kept, Place::Cost, 0, "            cost  ", level.cost);
        line(kept, Place::SettlementMin, 0, "            settlement_min ", level.settlementMinimum);
        line(kept, Place::Upgrades, 0, "            upgrades");
        line(kept, Place::UpgradesOpen, 0, "            {");
        for (std::size_t i = 0; i < level.upgrades.size(); ++i) {
            if (level.upgrades[i].empty())
                continue;
            line(kept, Place::UpgradeLine, static_cast<Index>(i), kSixteen, level.upgrades[i]);
        }
        line(kept, Place::UpgradesClose, 0, "            }");
        line(kept, Place::LevelClose, 0, "        }");
        kept.rest(*this);
    }

    // A capability line without its line end; false for a blank entry, which writes nothing.
    bool capabilityLine(Capability& capability) {
        const std::string_view kind = capability.kind;
        const bool unit = kind == kRecruit || kind == kAgent || kind == kUpgradeBodyguard;
        if (unit && capability.factions.empty())
            capability.factions = "all, ";
        char digits[8];
        const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, capability.value);
        const std::string_view value(digits, static_cast<std::size_t>(end - digits));
        if (kind == kRecruit) {
            put("                recruit \"");
            put(capability.name);
            put("\"  ");
            put(value);
            put("  ");
        } else if (kind == kAgent) {
            put("                agent ");
            put(capability.name);
            put("  ");
            put(value);
            put("  ");
        } else if (kind == kUpgradeBodyguard) {
            put("                upgrade_bodyguard ");
            put(value);
            put(" ");
        } else if (kind == kBonus || kind == kUpgrade) {
            put(kSixteen);
            put(capability.name);
            put(kind == kBonus ? " bonus " : " ");
            put(value);
            // A requirement read from the file ("requires factions { roman, }") follows the value.
            if (!capability.otherRequirements.empty()) {
                put(" ");
                put(capability.otherRequirements);
            }
            return true;
        } else if (kind == kKeptLine) {
            if (capability.name.empty())
                return false;
            put(kSixteen);
            put(capability.name);
            return true;
        } else {
            return false; // a blank entry
        }
        put("requires factions { ");
        put(capability.factions);
        put("}  ");
        put(capability.otherRequirements);
        return true;
    }

    Out out_;
    char last_ = '\n';
    // Handed on in runs of at least the file sink's own buffer size, which it writes straight to the file.
    static constexpr std::size_t kHandOn = 256 * 1024;
    static constexpr std::size_t kBuffer = kHandOn + 64 * 1024;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
};

} // namespace

std::string writeBuildingData(BuildingModel& model) {
    // Room for the whole text at once: a level block is some 400 bytes, a capability line some 90; a model
    // read from a file writes about as many bytes as the file had.
    std::size_t estimate = 64;
    for (const Complex& complex : model.complexes) {
        estimate += 200 + complex.levels.size() * 400;
        for (const Level& level : complex.levels)
            estimate += level.capabilities.size() * 90 + level.kept.size() * 40;
        estimate += complex.kept.size() * 40;
    }
    const std::size_t read = model.store.file().size();
    estimate = std::max(estimate, read + read / 16);
    std::string out;
    out.reserve(estimate);
    Writer<StringOut>(StringOut{out}).file(model);
    return out;
}

void writeBuildingData(BuildingModel& model, kit::files::OutputSink& sink) {
    Writer<SinkOut>(SinkOut{sink}).file(model);
}

std::string saveBuildingData(BuildingModel& model) {
    return writeBuildingData(model);
}

void saveBuildingData(BuildingModel& model, kit::files::OutputSink& sink) {
    writeBuildingData(model, sink);
}

WriteResult writeBuildingDataFile(const std::filesystem::path& path, BuildingModel& model, Layout layout) {
    // Streamed to a temporary file beside the target, which is renamed over it only once complete: a failed
    // save leaves an existing file as it was.
    const kit::files::WriteResult written =
        kit::files::replaceFileWith(path, [&](kit::files::OutputSink& sink) {
            if (layout == Layout::Canonical)
                writeBuildingData(model, sink);
            else
                saveBuildingData(model, sink);
        });
    WriteResult result;
    result.ok = written.ok;
    result.error = written.error;
    return result;
}

} // namespace brennor
