#include "brennor/building_reader.h"

#include "text_rules.h"

#include <cmath>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <system_error>
#include <unordered_map>

namespace brennor {

namespace {

using detail::expandTabsAndTrim;
using detail::leadingNumber;
using detail::shortestDecimal;
using detail::splitWords;
using detail::wordToInt16;

// The fifteen keywords of a capability block that give a level's other upgrades.
constexpr std::array<std::string_view, 15> kUpgradeKeywords = {
    "weapon_simple", "weapon_bladed", "weapon_missile", "armour",      "wall_level",
    "tower_level",   "gate_defences", "gate_strength",  "road_level",  "farming_level",
    "mine_resource", "trade_fleet",   "stage_games",    "stage_races", "recruits_exp_bonus"};

bool isUpgradeKeyword(std::string_view word) {
    for (std::string_view keyword : kUpgradeKeywords)
        if (word == keyword)
            return true;
    return false;
}

// A requirement in the file's usual form: requires factions { f1, f2, } optionally followed by and ...
struct FactionRequirement {
    std::vector<std::string_view> factions; // the words of the brace group, braces split off
    std::vector<std::string_view> andPart;  // from the word "and" to the end of the line
};

// tokens are the non-empty words after the value (or after the level name). False when they are not
// "requires factions { ... }" optionally followed by "and ..."; a brace glued to a word ("{roman," or
// "roman,}") still counts as the brace. The result's lists are reused from call to call.
bool parseFactionRequirement(const std::vector<std::string_view>& tokens, FactionRequirement& requirement) {
    requirement.factions.clear();
    requirement.andPart.clear();
    if (tokens.size() < 3 || tokens[0] != "requires" || tokens[1] != "factions" || tokens[2].front() != '{')
        return false;
    std::size_t i = 2;
    std::string_view word = tokens[2].substr(1);
    for (;;) {
        if (word.find('{') != std::string_view::npos)
            return false;
        const std::size_t brace = word.find('}');
        if (brace != std::string_view::npos) {
            if (brace > 0)
                requirement.factions.push_back(word.substr(0, brace));
            // What follows the closing brace in its own word, then the words after it.
            if (brace + 1 < word.size())
                requirement.andPart.push_back(word.substr(brace + 1));
            requirement.andPart.insert(requirement.andPart.end(),
                                       tokens.begin() + static_cast<std::ptrdiff_t>(i + 1), tokens.end());
            // An empty group names no faction at all; read as "no requirement" it would be written as
            // the default "all,", so it is kept as written instead.
            if (requirement.factions.empty())
                return false;
            // Braces in the "and ..." part ("and not building_factions { slavs, }") belong to it.
            return requirement.andPart.empty() || requirement.andPart[0] == "and";
        }
        if (!word.empty())
            requirement.factions.push_back(word);
        if (++i == tokens.size())
            return false; // no closing brace
        word = tokens[i];
    }
}

// How often each level name of the complex being read is declared. A complex declares a handful of names,
// which a short list finds fastest; a file that declares thousands gets a hash table.
class LevelNameCounts {
public:
    void clear() {
        small_.clear();
        large_.clear();
    }
    void add(std::string_view name) {
        if (large_.empty()) {
            for (auto& [known, count] : small_)
                if (known == name) {
                    ++count;
                    return;
                }
            if (small_.size() < kSmallLimit) {
                small_.emplace_back(std::string(name), 1);
                return;
            }
            for (auto& [known, count] : small_)
                large_.emplace(std::move(known), count);
            small_.clear();
        }
        const auto found = large_.find(name);
        if (found != large_.end())
            ++found->second;
        else
            large_.emplace(std::string(name), 1);
    }
    int count(std::string_view name) const {
        if (large_.empty()) {
            for (const auto& [known, count] : small_)
                if (known == name)
                    return count;
            return 0;
        }
        const auto found = large_.find(name);
        return found == large_.end() ? 0 : found->second;
    }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    static constexpr std::size_t kSmallLimit = 32;
    std::vector<std::pair<std::string, int>> small_;
    std::unordered_map<std::string, int, Hash, std::equal_to<>> large_;
};

std::string joinWords(const std::vector<std::string_view>& words, std::size_t from = 0) {
    std::string text;
    for (std::size_t i = from; i < words.size(); ++i) {
        if (i > from)
            text += ' ';
        text += words[i];
    }
    return text;
}

class Reader {
public:
    Reader(std::string_view input, BuildingModel& model) : input_(input), model_(model) {}

    ReadResult run() {
        model_.reset();
        startComplex();
        nextCr_ = find('\r');
        nextLf_ = find('\n');
        while (!result_.stopped && nextLine())
            outerLine();
        // A last building block without its closing brace is kept when it has a name; only the unnamed
        // spare entry goes.
        if (!model_.complexes.empty() && model_.complexes.back().name.empty())
            model_.complexes.pop_back();
        return std::move(result_);
    }

private:
    // --- lines and words ---

    // The next physical line: CR LF, CR and LF alone each end one.
    bool nextLine() {
        if (pos_ >= input_.size())
            return false;
        // The next CR and the next LF are looked up once each and kept until passed.
        if (nextCr_ < pos_)
            nextCr_ = find('\r');
        if (nextLf_ < pos_)
            nextLf_ = find('\n');
        const std::size_t end = std::min(nextCr_, nextLf_);
        raw_ = input_.substr(pos_, end - pos_);
        pos_ = end + 1;
        if (end < input_.size() && input_[end] == '\r' && pos_ < input_.size() && input_[pos_] == '\n')
            ++pos_;
        ++lineNumber_;
        // A ';' starts a comment that runs to the end of the line.
        code_ = raw_.substr(0, raw_.find(';'));
        line_ = expandTabsAndTrim(code_, lineBuffer_);
        return true;
    }

    std::size_t find(char c) const {
        if (pos_ >= input_.size())
            return input_.size();
        const void* found = std::memchr(input_.data() + pos_, c, input_.size() - pos_);
        return found ? static_cast<std::size_t>(static_cast<const char*>(found) - input_.data())
                     : input_.size();
    }

    void split() { splitWords(line_, words_); }

    // Non-empty words from index from on.
    void tokensFrom(const std::vector<std::string_view>& words, std::size_t from) {
        tokens_.clear();
        for (std::size_t i = from; i < words.size(); ++i)
            if (!words[i].empty())
                tokens_.push_back(words[i]);
    }
    void tokensFrom(std::size_t from) { tokensFrom(words_, from); }

    void stop(int lineNumber, std::string_view raw) {
        result_.stopped = true;
        result_.stopLineNumber = lineNumber;
        result_.stopLine = std::string(raw);
    }
    void stop() { stop(lineNumber_, raw_); }
    void stopOuter() { stop(outerLineNumber_, outerRaw_); }

    void notKept() {
        if (result_.notKeptCount < ReadResult::kMaxNotKeptListed)
            result_.notKept.push_back({outerLineNumber_, std::string(outerRaw_)});
        ++result_.notKeptCount;
    }

    template <typename T> bool grow(std::vector<T>& list) {
        if (list.size() >= static_cast<std::size_t>(kMaxEntries)) {
            stop();
            return false;
        }
        list.emplace_back();
        return true;
    }

    Complex& complex() { return model_.complexes.back(); }

    // The level being read: the one before the spare entry. Null (and reading stops) when the building
    // block has had no level header yet.
    Level* level() {
        auto& levels = complex().levels;
        if (levels.size() < 2) {
            stopOuter();
            return nullptr;
        }
        return &levels[levels.size() - 2];
    }

    // --- the outer level ---

    void outerLine() {
        if (line_.empty())
            return; // blank line or comment
        if ((line_ == "{" || line_ == "}") && code_ != "}" && levelNameCounts_.count(line_) == 0)
            return; // a lone brace, which no rule takes
        // Block rules read further lines; the rules after them still look at this line.
        if (line_.data() == lineBuffer_.data()) {
            outerBuffer_.assign(line_);
            outer_ = outerBuffer_;
        } else {
            outer_ = line_;
        }
        outerRaw_ = raw_;
        outerLineNumber_ = lineNumber_;
        bool taken = false;
        if (code_ == "}") {
            if (!model_.appendSpareComplex())
                return stopOuter();
            startComplex();
            taken = true;
        }
        splitWords(outer_, outerWords_);
        const std::vector<std::string_view>& words = outerWords_;
        const std::string_view word0 = words[0];
        if (word0 == "hidden_resources") {
            for (std::size_t i = 1; i < words.size(); ++i) {
                model_.hiddenResources += ' ';
                model_.hiddenResources += words[i];
            }
            taken = true;
        }
        if (word0 == "building") {
            // The first non-empty word: "building  barracks" must not lose the whole complex.
            complex().name = std::string(firstWordAfterKeyword(words));
            taken = true;
        }
        // A block opened and closed on its keyword's line ("upgrades { }") has no lines below it: reading on
        // to the next "}" would take the lines that follow into the block. An empty one is taken as it
        // stands; one with something between its braces is reported as not kept.
        if (word0 == "plugins" || word0 == "upgrades" || word0 == "capability") {
            if (const std::optional<std::string_view> inner = oneLineBlock(outer_, word0)) {
                Level* current = nullptr;
                if (word0 != "plugins" && !(current = level()))
                    return; // a level line before the block's first level header: reading stops
                if (!inner->empty())
                    notKept();
                else if (word0 == "upgrades")
                    current->upgrades.clear();
                return;
            }
        }
        if (word0 == "plugins") {
            readPlugins();
            if (result_.stopped)
                return;
            taken = true;
        }
        if (word0 == "levels") {
            auto& names = complex().levelNames;
            for (std::size_t i = 1; i < words.size(); ++i) {
                names.back() = std::string(words[i]);
                levelNameCounts_.add(names.back());
                if (names.size() >= static_cast<std::size_t>(kMaxEntries))
                    return stopOuter();
                names.emplace_back(); // the spare entry, counted under "" from the start
            }
            taken = true;
        }
        if (const int declared = levelNameCounts_.count(word0); declared > 0) {
            for (int pass = 0; pass < declared; ++pass)
                if (!levelHeader())
                    return;
            taken = true;
        }
        if (word0 == "construction" || word0 == "cost") {
            Level* current = level();
            if (!current)
                return;
            std::string& field = word0 == "cost" ? current->cost : current->construction;
            for (std::size_t i = 1; i < words.size(); ++i) {
                const double number = leadingNumber(words[i]);
                if (number > 0 && std::isfinite(number))
                    field = shortestDecimal(number);
            }
            taken = true;
        }
        if (word0 == "settlement_min") {
            Level* current = level();
            if (!current)
                return;
            current->settlementMinimum = std::string(firstWordAfterKeyword(words));
            taken = true;
        }
        if (word0 == "upgrades") {
            Level* current = level();
            if (!current)
                return;
            readUpgrades(*current);
            if (result_.stopped)
                return;
            taken = true;
        }
        if (word0 == "capability") {
            Level* current = level();
            if (!current)
                return;
            readCapabilities(*current);
            taken = true;
        }
        if (!taken && outer_ != "{" && outer_ != "}")
            notKept();
    }

    // The text between the braces when the line is the keyword followed by "{", anything, and a closing "}"
    // (blanks around the braces optional), trimmed; none when the block goes on below the line.
    static std::optional<std::string_view> oneLineBlock(std::string_view line, std::string_view keyword) {
        std::string_view rest = line.substr(keyword.size());
        const auto trim = [](std::string_view text) {
            while (!text.empty() && (text.front() == ' ' || text.front() == '|'))
                text.remove_prefix(1);
            while (!text.empty() && (text.back() == ' ' || text.back() == '|'))
                text.remove_suffix(1);
            return text;
        };
        rest = trim(rest);
        if (rest.size() < 2 || rest.front() != '{' || rest.back() != '}')
            return std::nullopt;
        return trim(rest.substr(1, rest.size() - 2));
    }

    static std::string_view firstWordAfterKeyword(const std::vector<std::string_view>& words) {
        for (std::size_t i = 1; i < words.size(); ++i)
            if (!words[i].empty())
                return words[i];
        return {};
    }

    void startComplex() {
        levelNameCounts_.clear();
        levelNameCounts_.add(""); // the spare entry of the level names
    }

    bool levelHeader() {
        auto& levels = complex().levels;
        Level& level = levels.back();
        level.name = std::string(outerWords_[0]);
        tokensFrom(outerWords_, 1);
        if (tokens_.empty()) {
            // No requirement at all: the writer gives it the default factions.
        } else if (parseFactionRequirement(tokens_, requirement_)) {
            for (std::string_view faction : requirement_.factions) {
                level.factions += ' ';
                level.factions += faction;
            }
            for (std::string_view word : requirement_.andPart) {
                level.otherRequirements += ' ';
                level.otherRequirements += word;
            }
        } else {
            // A requirement of another form ("requires hidden_resource nobuild") is kept as written.
            level.otherRequirements = joinWords(tokens_);
        }
        if (levels.size() >= static_cast<std::size_t>(kMaxEntries)) {
            stopOuter();
            return false;
        }
        levels.push_back(BuildingModel::spareLevel());
        return true;
    }

    // --- blocks ---

    // Reads the lines of a plugins or upgrades block up to the first line that is "}" after trimming;
    // calls take(line) for every other line that is not empty or "{".
    template <typename Take> void readBlockLines(Take take) {
        while (nextLine()) {
            if (line_ == "}")
                return;
            if (line_.empty() || line_ == "{")
                continue;
            if (!take(line_))
                return;
        }
    }

    void readPlugins() {
        auto& plugins = complex().plugins;
        readBlockLines([&](std::string_view line) {
            plugins.back() = std::string(line);
            return grow(plugins);
        });
    }

    void readUpgrades(Level& level) {
        // Every line of the block is kept: a building may upgrade to more than one, and mods put
        // requirements on these lines.
        std::vector<std::string> lines;
        readBlockLines([&](std::string_view line) {
            if (lines.size() >= static_cast<std::size_t>(kMaxEntries)) {
                stop();
                return false;
            }
            lines.emplace_back(line);
            return true;
        });
        level.upgrades = std::move(lines);
    }

    void readCapabilities(Level& level) {
        level.capabilities.reserve(8); // room for a typical block, made only once a block is read
        while (!result_.stopped && nextLine()) {
            if (line_ == "}")
                return;
            if (line_.empty() || line_ == "{")
                continue;
            // Filled in place: the spare entry at the end is empty.
            if (!capabilityLine(level.capabilities.back())) {
                level.capabilities.back() = Capability{}; // reading stopped: the spare stays empty
                return;
            }
            if (!grow(level.capabilities))
                return;
        }
    }

    // Fills capability from the current line by the table of capability lines. A line the table does not
    // take, or a unit line whose requirement the faction rule cannot hold, is kept whole. False when the
    // line makes reading stop.
    bool capabilityLine(Capability& capability) {
        // A recruit line is taken by its double quotes; every other line by its words.
        std::size_t firstSeparator = 0;
        while (firstSeparator < line_.size() && line_[firstSeparator] != ' ' && line_[firstSeparator] != '|')
            ++firstSeparator;
        const std::string_view word0 = line_.substr(0, firstSeparator);
        if (word0 != kRecruit)
            split();
        const auto keep = [&] {
            capability = Capability{};
            capability.kind = std::string(kKeptLine);
            capability.name = std::string(line_);
            return true;
        };
        const auto value = [&](std::string_view word) {
            const std::optional<std::int16_t> number = wordToInt16(word);
            if (!number)
                stop();
            capability.value = number.value_or(0);
            return number.has_value();
        };
        // tokens_ holds what follows the value: nothing, or a faction requirement.
        const auto unitRequirement = [&] {
            if (tokens_.empty())
                return true;
            if (!parseFactionRequirement(tokens_, requirement_))
                return keep();
            for (std::string_view faction : requirement_.factions) {
                capability.factions += faction;
                capability.factions += ' ';
            }
            for (std::string_view word : requirement_.andPart) {
                capability.otherRequirements += word;
                capability.otherRequirements += ' ';
            }
            return true;
        };
        // A unit line's number is its first non-empty word from `from` on; the requirement follows it.
        const auto valueThenRequirement = [&](std::size_t from) {
            while (from < words_.size() && words_[from].empty())
                ++from;
            if (from < words_.size() && !value(words_[from]))
                return false;
            tokensFrom(from + 1);
            return unitRequirement();
        };
        // tokens_ holds what follows the value of a bonus or upgrade: nothing, or a requirement.
        const auto keywordRequirement = [&] {
            if (tokens_.empty())
                return true;
            if (tokens_[0] != "requires")
                return keep();
            capability.otherRequirements = joinWords(tokens_);
            return true;
        };

        if (word0 == kRecruit) {
            const std::size_t open = line_.find('"');
            const std::size_t close = open == std::string_view::npos ? open : line_.find('"', open + 1);
            if (close == std::string_view::npos) {
                stop();
                return false;
            }
            capability.kind = std::string(kRecruit);
            capability.name = std::string(line_.substr(open + 1, close - open - 1));
            for (char& c : capability.name)
                if (c == '|')
                    c = ' ';
            // The experience is the first non-empty word after the name; the requirement follows it.
            splitWords(line_.substr(close + 1), words_);
            return valueThenRequirement(0);
        }
        if (word0 == kAgent) {
            if (words_.size() < 3) {
                stop();
                return false;
            }
            capability.kind = std::string(kAgent);
            capability.name = std::string(words_[1]);
            // The first non-empty word after the type is the number: the game's own files put two blanks
            // before it.
            return valueThenRequirement(2);
        }
        if (word0 == kUpgradeBodyguard) {
            if (words_.size() < 2) {
                stop();
                return false;
            }
            capability.kind = std::string(kUpgradeBodyguard);
            if (!value(words_[1]))
                return false;
            tokensFrom(2);
            return unitRequirement();
        }
        if (words_.size() > 1 && words_[1] == "bonus") {
            std::size_t at = 2;
            if (words_.size() < 3 || (words_[2].empty() && words_.size() < 4)) {
                stop();
                return false;
            }
            if (words_[2].empty())
                at = 3;
            capability.kind = std::string(kBonus);
            capability.name = std::string(word0);
            if (!value(words_[at]))
                return false;
            tokensFrom(at + 1);
            return keywordRequirement();
        }
        if (isUpgradeKeyword(word0) && words_.size() >= 2) {
            capability.kind = std::string(kUpgrade);
            capability.name = std::string(word0);
            if (!value(words_[1]))
                return false;
            tokensFrom(2);
            return keywordRequirement();
        }
        return keep();
    }

    std::string_view input_;
    BuildingModel& model_;
    ReadResult result_;
    std::size_t pos_ = 0;
    int lineNumber_ = 0;
    std::string_view raw_;   // the line as read
    std::string_view code_;  // the line without its comment
    std::string_view line_;  // code_ with tabs made blanks, trimmed
    std::string lineBuffer_; // holds line_ when tabs had to become blanks
    std::string_view outer_; // the outer-level line being handled, as line_
    std::string outerBuffer_;
    std::size_t nextCr_ = 0;
    std::size_t nextLf_ = 0;
    std::string_view outerRaw_;
    int outerLineNumber_ = 0;
    std::vector<std::string_view> outerWords_;
    std::vector<std::string_view> words_;
    std::vector<std::string_view> tokens_;
    // How often each level name of the current complex is declared.
    LevelNameCounts levelNameCounts_;
    FactionRequirement requirement_;
};

} // namespace

ReadResult readBuildingData(std::string_view bytes, BuildingModel& model) {
    return Reader(bytes, model).run();
}

ReadResult readBuildingDataFile(const std::filesystem::path& path, BuildingModel& model) {
    // Read with stdio: a stream's buffer throws on a read error (a folder opens, then fails to read), and
    // nothing may be thrown from here.
    std::string bytes;
    std::string why;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        why = "it is a folder";
    } else if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            bytes.append(buffer, got);
        if (std::ferror(file))
            why = std::generic_category().message(errno);
        std::fclose(file);
    } else {
        why = std::generic_category().message(errno);
    }
    if (!why.empty()) {
        model.reset(); // nothing read: one empty complex, as after a reset
        ReadResult result;
        result.opened = false;
        result.error = "cannot read " + path.string() + ": " + why;
        return result;
    }
    return readBuildingData(bytes, model);
}

} // namespace brennor
