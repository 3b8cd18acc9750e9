#include "brennor/building_writer.h"

#include "brennor/building_edits.h"
#include "level_value_lines.h"
#include "source_keys.h"

#include <kit/files.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

namespace brennor {

namespace {

constexpr std::string_view kEnd = "\r\n";
constexpr std::string_view kSixteen = "                ";

// Sorts a kept-lines list into the writer's order (place, entry; a trailing comment after the lines before
// its line), keeping the order of the file among lines at the same place. A list that the reader filled is
// usually in that order already.
bool keptBefore(const KeptLine& a, const KeptLine& b) {
    if (a.place != b.place)
        return a.place < b.place;
    if (a.index != b.index)
        return a.index < b.index;
    return !a.trailing && b.trailing;
}

void sortKept(std::vector<KeptLine>& kept) {
    if (!std::is_sorted(kept.begin(), kept.end(), keptBefore))
        std::stable_sort(kept.begin(), kept.end(), keptBefore);
}

// The same sort, giving for each line's index as read its index once sorted.
std::vector<std::size_t> sortKeptNoting(std::vector<KeptLine>& kept) {
    std::vector<std::size_t> order(kept.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return keptBefore(kept[a], kept[b]); });
    std::vector<KeptLine> sorted;
    sorted.reserve(kept.size());
    std::vector<std::size_t> placeOf(kept.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        placeOf[order[i]] = i;
        sorted.push_back(std::move(kept[order[i]]));
    }
    kept.swap(sorted);
    return placeOf;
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
// The lines of the layout one by one, each with the key of the place it is written for (source_keys.h) and
// its text without the line end: what a save compares with the lines the file had.
struct Record {
    std::uint64_t key = 0;
    std::string text;
};
struct RecordOut {
    std::vector<Record>& records;
    void write(std::string_view) {}
};

template <typename Out> class Writer {
public:
    explicit Writer(Out out) : out_(out), buffer_(std::make_unique_for_overwrite<char[]>(kBuffer)) {}

    void file(BuildingModel& model) {
        sortKept(model.kept);
        Kept file(model.kept, -2);
        // A byte-order mark read is written back.
        if (model.source.utf8Mark)
            put("\xEF\xBB\xBF");
        // Trimmed, as Save Changes leaves it: the text as read has a blank before each name, which would
        // read back as one more blank on every save.
        line(file, Place::HiddenResources, 0, "hidden_resources ", trimBlanks(model.hiddenResources));
        for (Complex& complex : model.complexes)
            complexBlock(complex);
        file.rest(*this);
        flush();
    }

    // The lines of one complex only (for a RecordOut).
    void complexOnly(Complex& complex) { complexBlock(complex); }

private:
    static constexpr bool kRecording = std::is_same_v<Out, RecordOut>;

    // A new line of the layout, for the place of the key.
    void begin(std::uint64_t key) {
        if constexpr (kRecording)
            out_.records.push_back({key, {}});
    }

    // Walks one kept-lines list in the writer's order.
    class Kept {
    public:
        Kept(const std::vector<KeptLine>& list, int scope) : list_(list), scope_(scope) {}
        int scope() const { return scope_; }
        // The lines that stand before the line at (place, index), and every line of an earlier place the
        // writer did not reach (a blank entry's): trailing comments of those become lines of their own.
        void before(Writer& w, Place place, Index index) {
            while (at_ < list_.size() &&
                   (list_[at_].place < place || (list_[at_].place == place && list_[at_].index < index) ||
                    (list_[at_].place == place && list_[at_].index == index && !list_[at_].trailing)))
                whole(w);
        }
        // The comment at the end of the line at (place, index), if any.
        void trailing(Writer& w, Place place, Index index) {
            if (at_ < list_.size() && list_[at_].place == place && list_[at_].index == index &&
                list_[at_].trailing)
                w.comment(list_[at_++].text);
        }
        void rest(Writer& w) {
            while (at_ < list_.size())
                whole(w);
        }

    private:
        void whole(Writer& w) {
            w.begin(detail::keptKey(scope_, at_));
            w.wholeLine(list_[at_++].text);
        }

        const std::vector<KeptLine>& list_;
        int scope_;
        std::size_t at_ = 0;
    };

    // The many short pieces of the layout are gathered in a buffer and handed on in large ones.
    void put(std::string_view bytes) {
        if (bytes.empty())
            return;
        if constexpr (kRecording) {
            // A record is one line: its line end is not part of its text.
            if (bytes.data() != kEnd.data() && !out_.records.empty())
                out_.records.back().text += bytes;
            last_ = bytes.data() == kEnd.data() ? '\n' : bytes.back();
            return;
        }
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
        begin(detail::slotKey(kept.scope(), place, index));
        (put(std::string_view(pieces)), ...);
        kept.trailing(*this, place, index);
        put(kEnd);
    }

    void complexBlock(Complex& complex) {
        sortKept(complex.kept);
        Kept kept(complex.kept, -1);
        if (isBlank(complex)) {
            // A removed complex: what stood before its building line belongs to the file (comments, alias
            // and tags blocks) and stays; its block goes.
            kept.before(*this, Place::Building, 0);
            return;
        }
        line(kept, Place::Building, 0, "building ", complex.name);
        line(kept, Place::Open, 0, "{");
        kept.before(*this, Place::Levels, 0);
        begin(detail::slotKey(-1, Place::Levels, 0));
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
        for (std::size_t j = 0; j < complex.levels.size(); ++j)
            levelBlock(complex.levels[j], static_cast<int>(j));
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

    void levelBlock(Level& level, int scope) {
        sortKept(level.kept);
        Kept kept(level.kept, scope);
        if (isBlank(level)) {
            // A removed level (or the reader's spare entry): the lines before its header stay.
            kept.before(*this, Place::Header, 0);
            return;
        }
        kept.before(*this, Place::Header, 0);
        begin(detail::slotKey(scope, Place::Header, 0));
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
            // A requirement of its own next to factions: one "requires", the rest joined with "and".
            const std::string_view other = trimmedBlanks(level.otherRequirements);
            if (other.rfind("requires", 0) == 0) {
                if (const std::optional<std::string> joined = joinedToFactions(other))
                    level.otherRequirements = trimBlanks(*joined);
            }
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
            const Capability& capability = level.capabilities[i];
            if (isBlank(capability) || (capability.kind == kKeptLine && capability.name.empty()))
                continue;
            begin(detail::slotKey(scope, Place::CapabilityLine, index));
            if (capabilityLine(level.capabilities[i])) {
                kept.trailing(*this, Place::CapabilityLine, index);
                put(kEnd);
            }
        }
        line(kept, Place::CapabilityClose, 0, "            }");
        for (const detail::LevelValueLine& row : detail::kLevelValueLines)
            line(kept, row.place, 0, row.layout, level.*row.value);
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
        // A unit with a requirement of its own form: no faction part, no default.
        const bool own = unit && hasOwnRequirement(capability);
        if (unit && !own && trimmedBlanks(capability.otherRequirements).rfind("requires", 0) == 0) {
            if (const std::optional<std::string> joined = joinedToFactions(capability.otherRequirements))
                capability.otherRequirements = trimBlanks(*joined) + " ";
        }
        if (unit && !own && capability.factions.empty())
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
        if (own) {
            put(trimmedBlanks(capability.otherRequirements));
            return true;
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

// --- The save that keeps the file as read ---------------------------------------------------------------

std::vector<Record> recordsOf(Complex& complex) {
    std::vector<Record> records;
    Writer<RecordOut> writer(RecordOut{records});
    writer.complexOnly(complex);
    return records;
}

// What a save changes in the file as read: lines replaced (by none, one or several lines) and lines put in
// before a line (or before the end of the file). Everything else is written as it was read.
class Saver {
public:
    explicit Saver(BuildingModel& model)
        : model_(model), file_(model.store.file()), blanks_(model.store.madeBlank()) {}

    // False when the model was not read from a file (or from one too large to note places in): it is saved
    // in the canonical layout.
    bool keepsFile() const { return model_.store.hasFile() && file_.size() <= UINT32_MAX; }

    void plan() {
        defaultEnd_ = "\r\n";
        for (std::size_t at = 0; at < file_.size();) {
            const LineInfo line = lineAt(at);
            if (!line.end.empty()) {
                defaultEnd_ = line.end;
                break;
            }
            at = line.next;
        }
        planHiddenResources();
        // A new complex goes after the last complex before it that came from the file (before the first one
        // when none did; at the end of a file that has none).
        std::size_t insertAt = file_.size();
        for (const Complex& complex : model_.complexes)
            if (!complex.source.empty()) {
                insertAt = complex.source.begin;
                break;
            }
        for (Complex& complex : model_.complexes) {
            if (complex.source.empty()) {
                std::vector<std::string> lines;
                for (Record& record : recordsOf(complex))
                    lines.push_back(std::move(record.text));
                if (!lines.empty())
                    insertBefore(insertAt, std::move(lines));
                continue;
            }
            planComplex(complex);
            insertAt = complex.source.end;
        }
        std::stable_sort(patches_.begin(), patches_.end(), [](const Patch& a, const Patch& b) {
            return a.at != b.at ? a.at < b.at : a.replace < b.replace;
        });
    }

    template <typename Out> void write(Out& out) {
        Emitter<Out> emit{out, *this};
        std::size_t cursor = 0;
        for (const Patch& patch : patches_) {
            emit.original(cursor, patch.at);
            cursor = std::max<std::size_t>(cursor, patch.at);
            if (!patch.replace) {
                for (const std::string& line : patch.lines) {
                    emit.breakLine();
                    emit.bytes(line);
                    emit.bytes(defaultEnd_);
                }
                continue;
            }
            const LineInfo line = lineAt(patch.at);
            for (std::size_t i = 0; i < patch.lines.size(); ++i) {
                emit.breakLine();
                emit.bytes(patch.lines[i]);
                emit.bytes(i + 1 < patch.lines.size() && line.end.empty() ? defaultEnd_ : line.end);
            }
            cursor = line.next;
        }
        emit.original(cursor, file_.size());
    }

    // The lines the patches remove and add, with their numbers in the file as read and in the file saved.
    std::vector<LineChange> changes() {
        std::vector<LineChange> changes;
        int lineIn = 1; // the number of the line at `cursor` in the file as read
        int shift = 0;  // lines added minus lines removed so far
        std::size_t cursor = 0;
        const auto advance = [&](std::size_t to) {
            while (cursor < to && cursor < file_.size()) {
                cursor = lineAt(cursor).next;
                ++lineIn;
            }
        };
        for (const Patch& patch : patches_) {
            advance(patch.at);
            if (patch.replace) {
                const LineInfo line = lineAt(patch.at);
                changes.push_back(
                    {LineChange::Kind::Removed, lineIn, model_.store.original(patch.at, line.contentEnd)});
                --shift;
                for (const std::string& text : patch.lines) {
                    changes.push_back({LineChange::Kind::Added, lineIn + shift + 1, text});
                    ++shift;
                }
                cursor = line.next;
                ++lineIn;
            } else {
                for (const std::string& text : patch.lines) {
                    changes.push_back({LineChange::Kind::Added, lineIn + shift, text});
                    ++shift;
                }
            }
        }
        return changes;
    }

private:
    struct Patch {
        std::size_t at = 0;   // the first byte of a line of the file as read, or its size
        bool replace = false; // the line at `at` is replaced by the lines; else they go before it
        std::vector<std::string> lines;
    };

    struct LineInfo {
        std::size_t contentEnd = 0; // where the line's line end begins
        std::size_t next = 0;       // where the next line begins
        std::string_view end;       // the line end as read: CR LF, LF, CR, or none at the end of the file
    };

    // The line that begins at `at`, line ends that the reader made blanks counted as what they were.
    LineInfo lineAt(std::size_t at) const {
        std::size_t end = at;
        while (end < file_.size() && file_[end] != '\r' && file_[end] != '\n')
            ++end;
        char ending = end < file_.size() ? file_[end] : '\0';
        const auto made = std::lower_bound(blanks_.begin(), blanks_.end(), std::uint64_t{at} << 1);
        if (made != blanks_.end() && (*made >> 1) < end) {
            end = static_cast<std::size_t>(*made >> 1);
            ending = (*made & 1) ? '\r' : '\n';
        }
        LineInfo line;
        line.contentEnd = end;
        if (end >= file_.size()) {
            line.next = file_.size();
        } else if (ending == '\r' && end + 1 < file_.size() && file_[end + 1] == '\n') {
            line.next = end + 2;
            line.end = "\r\n";
        } else {
            line.next = end + 1;
            line.end = ending == '\r' ? std::string_view("\r") : std::string_view("\n");
        }
        return line;
    }

    template <typename Out> struct Emitter {
        Out& out;
        const Saver& saver;
        char last = '\n';
        bool any = false;
        void bytes(std::string_view text) {
            if (text.empty())
                return;
            out.write(text);
            last = text.back();
            any = true;
        }
        // Before a line put in after the file's last line, which had no line end.
        void breakLine() {
            if (any && last != '\n' && last != '\r')
                bytes(saver.defaultEnd_);
        }
        // The bytes of the file as read from begin to end, line ends made blanks given back.
        void original(std::size_t begin, std::size_t end) {
            if (begin >= end)
                return;
            auto made =
                std::lower_bound(saver.blanks_.begin(), saver.blanks_.end(), std::uint64_t{begin} << 1);
            for (; made != saver.blanks_.end() && (*made >> 1) < end; ++made) {
                const auto at = static_cast<std::size_t>(*made >> 1);
                bytes(saver.file_.substr(begin, at - begin));
                bytes((*made & 1) ? "\r" : "\n");
                begin = at + 1;
            }
            bytes(saver.file_.substr(begin, end - begin));
        }
    };

    void insertBefore(std::size_t at, std::vector<std::string> lines) {
        patches_.push_back({at, false, std::move(lines)});
    }
    void replaceLine(std::size_t at, std::vector<std::string> lines) {
        patches_.push_back({at, true, std::move(lines)});
    }

    void planHiddenResources() {
        const std::string_view now = trimmedBlanks(model_.hiddenResources);
        if (now == trimmedBlanks(model_.source.hiddenResources))
            return;
        const std::vector<std::uint32_t>& lines = model_.source.hiddenResourcesLines;
        std::string text = "hidden_resources " + std::string(now);
        if (lines.empty()) {
            if (now.empty())
                return;
            std::size_t at = file_.size();
            for (const Complex& complex : model_.complexes)
                if (!complex.source.empty()) {
                    at = complex.source.begin;
                    break;
                }
            insertBefore(at, {std::move(text)});
            return;
        }
        // The first line takes the names and keeps its comment; the others go.
        const LineInfo first = lineAt(lines[0]);
        const std::string line = model_.store.original(lines[0], first.contentEnd);
        const std::size_t semicolon = line.find(';');
        if (semicolon != std::string::npos) {
            std::size_t from = semicolon;
            while (from > 0 && (line[from - 1] == ' ' || line[from - 1] == '\t'))
                --from;
            text += line.substr(from);
        }
        replaceLine(lines[0], {std::move(text)});
        for (std::size_t i = 1; i < lines.size(); ++i)
            replaceLine(lines[i], {});
    }

    static bool sameKept(const Complex& a, const Complex& b) {
        if (a.kept != b.kept)
            return false;
        for (std::size_t j = 0; j < a.levels.size() && j < b.levels.size(); ++j)
            if (a.levels[j].kept != b.levels[j].kept)
                return false;
        return true;
    }

    // Every line of the complex's bytes replaced by its lines in the canonical layout.
    void replaceWhole(Complex& complex) {
        std::vector<std::string> lines;
        for (Record& record : recordsOf(complex))
            lines.push_back(std::move(record.text));
        for (std::size_t at = complex.source.begin; at < complex.source.end;) {
            const std::size_t next = lineAt(at).next;
            replaceLine(at, std::move(lines));
            lines.clear();
            at = next;
        }
    }

    void planComplex(Complex& complex) {
        const SourceSpan span = complex.source;
        if (span.fingerprint != 0 && complexFingerprint(complex) == span.fingerprint)
            return; // not edited (its values hash as they were read): its bytes stay as they are
        BuildingModel asRead;
        detail::Origins origins;
        detail::readWithOrigins(model_.store.original(span.begin, span.end), asRead, origins);
        if (asRead.complexes.empty()) {
            replaceWhole(complex);
            return;
        }
        Complex& before = asRead.complexes.front();
        if (before == complex)
            return; // not edited: its bytes stay as they are
        // The writer walks kept lines in its order: both sides sorted so, the places of the lines as read
        // follow them.
        std::vector<std::vector<std::size_t>> placeOf;
        placeOf.push_back(sortKeptNoting(before.kept));
        for (Level& level : before.levels)
            placeOf.push_back(sortKeptNoting(level.kept));
        sortKept(complex.kept);
        for (Level& level : complex.levels)
            sortKept(level.kept);
        for (auto& [key, offset] : origins.lines) {
            if (((key >> 32) & 0xff) != 0xff)
                continue; // a line of the layout, not a kept line
            const auto scope = static_cast<std::size_t>(key >> 40) - 3 + 1; // -1 (the complex) is 0
            const auto index = static_cast<std::size_t>(key & 0xffffffffu);
            if (scope < placeOf.size() && index < placeOf[scope].size())
                key = detail::keptKey(static_cast<int>(scope) - 1, placeOf[scope][index]);
        }
        if (!sameKept(before, complex)) {
            replaceWhole(complex);
            return;
        }
        const std::vector<Record> was = recordsOf(before);
        const std::vector<Record> now = recordsOf(complex);
        std::unordered_map<std::uint64_t, const std::string*> wasText;
        for (const Record& record : was)
            wasText.emplace(record.key, &record.text);
        // The lines each key was read from, offsets into the file.
        std::unordered_map<std::uint64_t, std::vector<std::size_t>> from;
        for (const auto& [key, offset] : origins.lines)
            from[key].push_back(span.begin + offset);

        std::unordered_set<std::size_t> dirty;
        std::unordered_map<std::size_t, std::vector<std::string>> replacement;
        std::unordered_set<std::uint64_t> written;
        std::size_t insertAt = span.begin;
        for (const Record& record : now) {
            written.insert(record.key);
            const auto lines = from.find(record.key);
            const auto old = wasText.find(record.key);
            if (lines != from.end()) {
                if (old == wasText.end() || *old->second != record.text)
                    dirty.insert(lines->second.begin(), lines->second.end());
                replacement[lines->second.front()].push_back(record.text);
                insertAt = lineAt(*std::max_element(lines->second.begin(), lines->second.end())).next;
                continue;
            }
            // A line of the layout that the file did not have (a level without a cost line is written with
            // an empty one): put in only when an edit gave it something to hold.
            if (old != wasText.end() && *old->second == record.text)
                continue;
            insertBefore(insertAt, {record.text});
        }
        for (const auto& [key, lines] : from)
            if (!written.count(key))
                dirty.insert(lines.begin(), lines.end());
        std::vector<std::size_t> order(dirty.begin(), dirty.end());
        std::sort(order.begin(), order.end());
        for (std::size_t at : order) {
            const auto lines = replacement.find(at);
            replaceLine(at,
                        lines == replacement.end() ? std::vector<std::string>{} : std::move(lines->second));
        }
    }

    BuildingModel& model_;
    std::string_view file_;
    const std::vector<std::uint64_t>& blanks_;
    std::string_view defaultEnd_ = "\r\n";
    std::vector<Patch> patches_;
};

} // namespace

// The 8-bit text as the UTF-16 the file was read in, with its byte-order mark if it had one.
std::string asReadEncoding(const BuildingModel& model, std::string text) {
    using Utf16 = BuildingModel::FileSource::Utf16;
    if (model.source.utf16 == Utf16::No)
        return text;
    const bool big = model.source.utf16 == Utf16::BigEnd;
    std::string units;
    units.reserve(2 * text.size() + 2);
    if (model.source.utf16Mark)
        units += big ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : text) {
        if (big)
            units += '\0';
        units += c;
        if (!big)
            units += '\0';
    }
    return units;
}

std::string canonicalText(BuildingModel& model);

std::string writeBuildingData(BuildingModel& model) {
    return asReadEncoding(model, canonicalText(model));
}

std::string canonicalText(BuildingModel& model) {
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
    if (model.source.utf16 != BuildingModel::FileSource::Utf16::No) {
        sink.write(writeBuildingData(model));
        return;
    }
    Writer<SinkOut>(SinkOut{sink}).file(model);
}

std::string saveBuildingData(BuildingModel& model) {
    Saver saver(model);
    if (!saver.keepsFile())
        return writeBuildingData(model);
    saver.plan();
    std::string out;
    out.reserve(model.store.file().size() + 256);
    StringOut string{out};
    saver.write(string);
    return asReadEncoding(model, std::move(out));
}

void saveBuildingData(BuildingModel& model, kit::files::OutputSink& sink) {
    Saver saver(model);
    if (!saver.keepsFile())
        return writeBuildingData(model, sink);
    if (model.source.utf16 != BuildingModel::FileSource::Utf16::No) {
        sink.write(saveBuildingData(model));
        return;
    }
    saver.plan();
    SinkOut out{sink};
    saver.write(out);
}

namespace detail {
std::vector<LineChange> changedLinesOfSave(BuildingModel& model) {
    Saver saver(model);
    if (!saver.keepsFile())
        return lineChanges(model.store.original(), writeBuildingData(model));
    saver.plan();
    return saver.changes();
}
} // namespace detail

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
