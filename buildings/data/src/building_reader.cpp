#include "brennor/building_reader.h"

#include "level_value_lines.h"
#include "source_keys.h"
#include "text_rules.h"

#include <kit/files.h>

#include <cmath>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <unordered_map>

namespace brennor {

namespace {

using detail::expandTabsAndTrim;
using detail::is;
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
    if (tokens.size() < 3 || !is(tokens[0], "requires") || !is(tokens[1], "factions") ||
        tokens[2].front() != '{')
        return false;
    std::size_t i = 2;
    std::string_view word = tokens[2].substr(1);
    for (;;) {
        // The word's first brace, in one pass over its few bytes.
        std::size_t brace = 0;
        while (brace < word.size() && word[brace] != '{' && word[brace] != '}')
            ++brace;
        if (brace < word.size() && word[brace] == '{')
            return false;
        if (brace < word.size() && word.find('{', brace) != std::string_view::npos)
            return false;
        if (brace < word.size()) {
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
            return requirement.andPart.empty() || is(requirement.andPart[0], "and");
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

// How the reader joins the words of a text it stores.
enum class Join : std::uint8_t {
    Between, // one blank between the words
    Before,  // one blank before each word
    After,   // one blank after each word
};

void joinWords(std::string& text, const std::vector<std::string_view>& words, Join join) {
    std::size_t size = text.size();
    for (std::string_view word : words)
        size += word.size() + 1;
    text.reserve(size);
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (join == Join::Before || (join == Join::Between && i > 0))
            text += ' ';
        text += words[i];
        if (join == Join::After)
            text += ' ';
    }
}

// A word that reads as a number: optional sign, then a digit, or a point and a digit.
bool startsLikeNumber(std::string_view word) {
    std::size_t i = 0;
    if (i < word.size() && (word[i] == '+' || word[i] == '-'))
        ++i;
    if (i < word.size() && word[i] == '.')
        ++i;
    return i < word.size() && word[i] >= '0' && word[i] <= '9';
}

int braceBalance(std::string_view code) {
    int balance = 0;
    for (char c : code)
        balance += c == '{' ? 1 : c == '}' ? -1 : 0;
    return balance;
}

class Reader {
public:
    // The model keeps the bytes; its texts view them.
    Reader(std::string&& bytes, BuildingModel& model, detail::Origins* origins = nullptr)
        : model_(model), origins_(origins) {
        model_.reset();
        std::string& kept = model_.store.keepFile(std::move(bytes));
        input_ = kept;
        writable_ = kept.data();
    }

    ReadResult run() {
        // A UTF-8 byte-order mark is no part of the first line; it stays in the bytes the model keeps.
        if (input_.substr(0, 3) == "\xEF\xBB\xBF") {
            pos_ = 3;
            spanStart_ = 3;
            model_.source.utf8Mark = true;
        }
        startComplex();
        while (!result_.stopped && nextLine())
            outerLine();
        // What follows the last modelled line stays at the end of the open building, or of the file.
        if (inBuilding_) {
            flushPending(complex().kept, Place::Close, 0);
            complex().source.end = static_cast<std::uint32_t>(input_.size());
            if (!result_.stopped)
                result_.notClosedAtEndLine = buildingLineNumber_;
            if (!result_.stopped)
                remark(RemarkKind::NotClosedAtEnd, "the file ends before building " + complex().name.str() +
                                                       " is closed (a \"}\" is missing, or the file was cut "
                                                       "short): it is kept as it stands");
        } else
            flushPending(model_.kept, Place::End, 0);
        fitComplex(complex());
        if (inBuilding_)
            complex().source.fingerprint = complexFingerprint(complex());
        // A last building block without its closing brace is kept; only the unnamed spare entry goes.
        if (!model_.complexes.empty() && model_.complexes.back().name.empty())
            model_.complexes.pop_back();
        model_.source.hiddenResources = text(model_.hiddenResources.view());
        // Offsets past 32 bits cannot be held: such a file is saved in the editor's layout.
        if (input_.size() > UINT32_MAX) {
            for (Complex& complex : model_.complexes)
                complex.source = {};
            model_.source.hiddenResourcesLines.clear();
        }
        return std::move(result_);
    }

private:
    // The structural brace the next "{" line is.
    enum class Expect : std::uint8_t { Nothing, BuildingOpen, LevelsOpen, LevelOpen };

    // --- lines and words ---

    // The next physical line: CR LF, CR and LF alone each end one.
    bool nextLine() {
        if (pos_ >= input_.size())
            return false;
        const detail::LineScan scan = detail::scanLine(input_, pos_);
        const std::size_t end = scan.end;
        const std::size_t start = pos_;
        raw_ = input_.substr(start, end - start);
        lineStart_ = start;
        pos_ = end + 1;
        if (end < input_.size() && input_[end] == '\r' && pos_ < input_.size() && input_[pos_] == '\n')
            ++pos_;
        ++lineNumber_;
        // A ';' starts a comment that runs to the end of the line; the blanks before it go with it.
        comment_ = {};
        if (scan.semicolon != std::string_view::npos) {
            const std::size_t semicolon = scan.semicolon - start;
            code_ = raw_.substr(0, semicolon);
            std::size_t from = semicolon;
            while (from > 0 && (raw_[from - 1] == ' ' || raw_[from - 1] == '\t'))
                --from;
            comment_ = raw_.substr(from);
        } else {
            code_ = raw_;
        }
        const std::size_t codeEnd = start + code_.size();
        if (scan.tab < codeEnd) {
            line_ = expandTabsAndTrim(code_, lineBuffer_);
        } else {
            // Blanks trimmed at both ends; no tab to make blanks of.
            std::size_t last = codeEnd;
            while (last > scan.first && input_[last - 1] == ' ')
                --last;
            const std::size_t first = std::min(scan.first, last);
            line_ = input_.substr(first, last - first);
        }
        return true;
    }

    // Non-empty words from index from on.
    void tokensFrom(const std::vector<std::string_view>& words, std::size_t from) {
        tokens_.clear();
        for (std::size_t i = from; i < words.size(); ++i)
            if (!words[i].empty())
                tokens_.push_back(words[i]);
    }
    void tokensFrom(std::size_t from) { tokensFrom(words_, from); }

    void stop() {
        result_.stopped = true;
        result_.stopLineNumber = lineNumber_;
        result_.stopLine = std::string(raw_);
    }

    void remark(RemarkKind kind, std::string what) {
        if (result_.remarkCount < ReadResult::kMaxRemarksListed)
            result_.remarks.push_back({kind, lineNumber_, std::string(raw_), std::move(what)});
        ++result_.remarkCount;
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

    // The level being read: the one before the spare entry; null before the building's first header.
    Level* level() {
        auto& levels = complex().levels;
        return levels.size() < 2 ? nullptr : &levels[levels.size() - 2];
    }

    // --- texts ---

    // A text of bytes of the input (or of the line buffers).
    Text text(std::string_view bytes) { return model_.store.text(bytes); }

    // A text the reader put together in scratch_: a view of the input when the input holds the same bytes at
    // `where` (the words stood there with single blanks), else a copy.
    Text built(const char* where) {
        const auto at = reinterpret_cast<std::uintptr_t>(where);
        const auto inputAt = reinterpret_cast<std::uintptr_t>(input_.data());
        if (at >= inputAt && at - inputAt <= input_.size()) {
            const std::string_view there = input_.substr(at - inputAt, scratch_.size());
            if (there == scratch_)
                return text(there);
        }
        return text(scratch_);
    }

    // The bytes of the input that read as the words joined, when the words stand in the input with one
    // blank between them (and before the first, or after the last, as the join asks). A last word at the
    // end of its line is followed by the line end, which becomes that blank (no text holds a line end, and
    // the reader has passed it).
    std::optional<std::string_view> joinedInInput(const std::vector<std::string_view>& words, Join join) {
        const char* const input = input_.data();
        const char* const inputEnd = input + input_.size();
        const char* const first = words.front().data();
        const auto inside = [&](const char* at) {
            return std::less_equal<>()(input, at) && std::less<>()(at, inputEnd);
        };
        if (!inside(first) || (join == Join::Before && (first == input || first[-1] != ' ')))
            return std::nullopt;
        const char* const begin = join == Join::Before ? first - 1 : first;
        const char* at = first;
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (words[i].data() != at)
                return std::nullopt;
            at += words[i].size();
            if (i + 1 < words.size()) {
                if (!inside(at) || *at != ' ')
                    return std::nullopt;
                ++at;
            }
        }
        if (join == Join::After) {
            if (!inside(at) || static_cast<std::size_t>(at - input) >= pos_)
                return std::nullopt;
            if (*at == '\r' || *at == '\n') {
                model_.store.noteMadeBlank(static_cast<std::size_t>(at - input), *at);
                writable_[at - input] = ' ';
            } else if (*at != ' ')
                return std::nullopt;
            ++at;
        }
        return std::string_view(begin, static_cast<std::size_t>(at - begin));
    }

    // The words joined; a view of the input when they stand there so.
    Text joined(const std::vector<std::string_view>& words, Join join) {
        if (words.empty())
            return {};
        if (const std::optional<std::string_view> there = joinedInInput(words, join))
            return text(*there);
        scratch_.clear();
        joinWords(scratch_, words, join);
        return built(words[0].data() - (join == Join::Before ? 1 : 0));
    }

    // --- kept lines ---

    // The current line is kept as written; it goes to the place of the next modelled line.
    void keepLine() { pending_.push_back(raw_); }

    // Every line kept so far goes before the line at (place, index); the current line's comment, if any,
    // at its end.
    void anchor(std::vector<KeptLine>& kept, std::uint32_t& used, Place place, Index index = 0) {
        flushPending(kept, place, index);
        if (comment_.empty())
            return;
        // A place holds one trailing comment; a second line of that place keeps its comment as a line.
        const std::uint32_t bit = 1u << static_cast<unsigned>(place);
        const bool list =
            place == Place::Plugin || place == Place::CapabilityLine || place == Place::UpgradeLine;
        const bool trailing = list || (used & bit) == 0;
        used |= bit;
        kept.push_back({place, index, trailing, text(comment_)});
    }
    void anchorFile(Place place) { anchor(model_.kept, fileUsed_, place); }

    // --- origins (only when the reader is asked for them) ---

    // -2 the file's list, -1 the complex's, else the index of the level whose list it is.
    int scopeOf(const std::vector<KeptLine>& kept) {
        if (&kept == &model_.kept)
            return -2;
        Complex& c = complex();
        if (&kept == &c.kept)
            return -1;
        for (std::size_t j = 0; j < c.levels.size(); ++j)
            if (&kept == &c.levels[j].kept)
                return static_cast<int>(j);
        return -3;
    }
    void noteOrigin(std::uint64_t key, std::size_t offset) {
        if (origins_ && model_.complexes.size() == 1)
            origins_->lines.emplace_back(key, static_cast<std::uint32_t>(offset));
    }
    void noteSlot(int scope, Place place, Index index) {
        if (origins_)
            noteOrigin(detail::slotKey(scope, place, index), lineStart_);
    }
    void anchorComplex(Place place, Index index = 0) {
        // Before the building's levels line nothing can be a level header: lines kept there stay before the
        // levels line, wherever the writer puts the line that follows them. (A building closed without one
        // declares no level at all; lines inside a plugins block are never read as headers.)
        const bool insidePlugins =
            place == Place::PluginsOpen || place == Place::Plugin || place == Place::PluginsClose;
        if (!levelsSeen_ && place > Place::Levels && place != Place::Close && !insidePlugins)
            flushPending(complex().kept, Place::Levels, 0);
        anchor(complex().kept, complexUsed_, place, index);
        noteSlot(-1, place, index);
    }
    void anchorLevel(Level& level, Place place, Index index = 0) {
        anchor(level.kept, levelUsed_, place, index);
        if (origins_)
            noteSlot(static_cast<int>(&level - complex().levels.data()), place, index);
    }

    void flushPending(std::vector<KeptLine>& kept, Place place, Index index) {
        const int scope = origins_ && !pending_.empty() ? scopeOf(kept) : -3;
        for (std::string_view line : pending_) {
            if (scope >= -1)
                noteOrigin(detail::keptKey(scope, kept.size()),
                           static_cast<std::size_t>(line.data() - input_.data()));
            kept.push_back({place, index, false, text(line)});
        }
        pending_.clear();
    }

    // The current line, and when it opens braces that it does not close, every line up to the one that
    // closes them, kept as written: a block the model does not know (tags, alias, faction_capability, ...).
    // A block that does not close before a building line, or, inside a building, before a "}" at column 0,
    // ends there; that line is then read as usual.
    void keepBlock() {
        keepLine();
        int depth = braceBalance(code_);
        while (depth > 0 && nextLine()) {
            if (startsBuilding() || (inBuilding_ && closesAtColumn0())) {
                outerLine();
                return;
            }
            keepLine();
            depth += braceBalance(code_);
        }
    }

    bool closesAtColumn0() const {
        std::string_view code = code_;
        while (!code.empty() && (code.back() == ' ' || code.back() == '\t'))
            code.remove_suffix(1);
        return is(code, "}");
    }

    bool startsBuilding() const { return code_.substr(0, 9) == "building " || code_ == "building"; }

    // --- the outer level ---

    void outerLine() {
        if (line_.empty())
            return keepLine(); // a blank line or a comment
        if (is(line_, "}"))
            return closingBrace();
        if (is(line_, "{")) {
            if (expect_ == Expect::Nothing)
                return keepBlock();
            openingBrace();
            return;
        }
        if (line_.data() == lineBuffer_.data()) {
            outerBuffer_.assign(line_);
            outer_ = outerBuffer_;
        } else {
            outer_ = line_;
        }
        splitWords(outer_, outerWords_);
        const std::vector<std::string_view>& words = outerWords_;
        const std::string_view word0 = words[0];
        if (is(word0, "building"))
            return buildingLine(words);
        if (!inBuilding_) {
            if (is(word0, "hidden_resources")) {
                // A second hidden_resources line adds its names.
                scratch_.assign(model_.hiddenResources.view());
                const char* where = model_.hiddenResources.empty() ? words[0].data() + words[0].size()
                                                                   : model_.hiddenResources.data();
                words_.assign(words.begin() + 1, words.end());
                joinWords(scratch_, words_, Join::Before);
                model_.hiddenResources = built(where);
                anchorFile(Place::HiddenResources);
                model_.source.hiddenResourcesLines.push_back(static_cast<std::uint32_t>(lineStart_));
                spanStart_ = pos_; // the line is the file's, no complex's
                return;
            }
            return keepBlock(); // alias, tags and whatever else stands between the buildings
        }
        if (is(word0, "levels"))
            return levelsLine(words);
        if (is(word0, "plugins"))
            return readPlugins();
        if (levelNameCounts_.count(word0) > 0 && !isReservedLevelName(word0))
            return levelHeader();
        const detail::LevelValueLine* valueLine = detail::levelValueLine(word0);
        const bool levelKeyword = valueLine || is(word0, "upgrades") || is(word0, "capability");
        if (!levelKeyword)
            return keepBlock(); // icon, classification, tag, ai_destruction_hint, faction_capability, ...
        Level* current = level();
        if (!current) {
            remark(RemarkKind::BeforeFirstLevel,
                   "a level line before the building's first level header: kept as written");
            // A capability or upgrades block goes with its keyword line when its brace is on the lines below.
            const bool blockBelow =
                (is(word0, "capability") || is(word0, "upgrades")) && braceBalance(code_) == 0;
            keepBlock();
            // It stays before the building's first level, where no level can take it on the next reading
            // either (after the levels block's brace, so that a kept "{" is not read as that brace).
            const auto keepBeforeLevels = [&] {
                if (!pending_.empty())
                    flushPending(complex().kept, levelsSeen_ ? Place::LevelsStart : Place::Levels, 0);
            };
            if (blockBelow && !result_.stopped) {
                while (nextLine()) {
                    if (line_.empty()) {
                        keepLine();
                        continue;
                    }
                    if (is(line_, "{")) {
                        keepBlock();
                        break;
                    }
                    keepBeforeLevels();
                    return outerLine();
                }
            }
            keepBeforeLevels();
            return;
        }
        if (is(word0, "capability"))
            return readCapabilities(*current);
        if (is(word0, "upgrades"))
            return readUpgrades(*current);
        valueLineOf(*current, *valueLine, words);
    }

    // A line of the table of value lines (construction, cost, settlement_min).
    void valueLineOf(Level& level, const detail::LevelValueLine& row,
                     const std::vector<std::string_view>& words) {
        std::optional<std::string> number;
        std::string_view word;
        bool words1 = false;
        for (std::size_t i = 1; i < words.size(); ++i) {
            words1 = words1 || !words[i].empty();
            if (!row.number) {
                if (!words[i].empty() && word.empty())
                    word = words[i];
                continue;
            }
            if (!startsLikeNumber(words[i]))
                continue;
            const double value = leadingNumber(words[i]);
            if (std::isfinite(value))
                number = shortestDecimal(value + 0.0);
        }
        if (row.number && words1 && !number)
            return keepBlock(); // "cost free": no number to hold
        const bool holds = row.number ? number.has_value() : !word.empty();
        if (holds && levelSeen(row.place))
            return keepSecond(level, row.secondKeptBefore);
        if (holds) {
            level.*row.value = row.number ? text(*number) : text(word);
            levelHas_ |= 1u << static_cast<unsigned>(row.place);
        }
        anchorLevel(level, row.place);
    }

    bool levelSeen(Place place) const { return (levelHas_ & (1u << static_cast<unsigned>(place))) != 0; }

    // A second construction, cost or settlement_min line of one level: the first one holds the value; this
    // one is kept as written right after the line the writer writes for it.
    void keepSecond(Level& level, Place next) {
        remark(RemarkKind::SecondValueLine,
               std::string("a second ") + std::string(outerWords_[0]) +
                   " line of the level: the first one is the level's, this one is kept as written");
        keepLine(); // whole, its comment included
        flushPending(level.kept, next, 0);
    }

    void closingBrace() {
        if (!inBuilding_)
            return keepLine(); // a brace between buildings that closes nothing
        if (!closesAtColumn0()) {
            if (levelOpen_) {
                if (Level* current = level())
                    anchorLevel(*current, Place::LevelClose);
                levelOpen_ = false;
                expect_ = Expect::Nothing;
                return;
            }
            if (levelsOpen_) {
                anchorComplex(Place::LevelsClose);
                levelsOpen_ = false;
                expect_ = Expect::Nothing;
                return;
            }
        }
        // "}" at column 0 (blanks and tabs after it allowed), or the brace that matches the building's.
        closeBuilding();
    }

    // A list read to its end keeps no spare room.
    template <typename T> static void fitExactly(std::vector<T>& list) {
        if (list.capacity() > list.size()) {
            std::vector<T> exact;
            exact.reserve(list.size());
            std::move(list.begin(), list.end(), std::back_inserter(exact));
            list.swap(exact);
        }
    }

    void fitComplex(Complex& complex) {
        fitExactly(complex.levels);
        fitExactly(complex.kept);
        for (Level& level : complex.levels)
            fitExactly(level.kept);
    }

    // beforeThisLine: the building is closed by the line being read, which is no part of it.
    void closeBuilding(bool beforeThisLine = false) {
        if (!beforeThisLine)
            anchorComplex(Place::Close);
        const std::size_t end = beforeThisLine ? lineStart_ : std::min(pos_, input_.size());
        complex().source.end = static_cast<std::uint32_t>(end);
        spanStart_ = end;
        complex().source.fingerprint = complexFingerprint(complex());
        fitComplex(complex());
        if (!model_.appendSpareComplex())
            return stop();
        startComplex();
    }

    void openingBrace() {
        switch (expect_) {
        case Expect::BuildingOpen:
            anchorComplex(Place::Open);
            break;
        case Expect::LevelsOpen:
            anchorComplex(Place::LevelsOpen);
            levelsOpen_ = true;
            break;
        case Expect::LevelOpen:
            if (Level* current = level())
                anchorLevel(*current, Place::LevelOpen);
            levelOpen_ = true;
            break;
        case Expect::Nothing:
            break;
        }
        expect_ = Expect::Nothing;
    }

    // A line that sets expect_ and ends with the brace it opens ("building b {") needs no brace line after
    // it: its last word is "{", and the braces before it are balanced.
    bool endsWithItsBrace() const {
        const std::string_view code = line_;
        return code.size() > 1 && code.back() == '{' && braceBalance(code.substr(0, code.size() - 1)) == 0 &&
               (code[code.size() - 2] == ' ' || code[code.size() - 2] == '|');
    }

    void expectBrace(Expect expect) {
        expect_ = expect;
        if (endsWithItsBrace()) {
            const std::string_view comment = comment_;
            comment_ = {}; // the comment went with the line itself
            openingBrace();
            comment_ = comment;
        }
    }

    void buildingLine(const std::vector<std::string_view>& words) {
        // The first non-empty word: "building  barracks" must not lose the whole complex.
        const std::string_view name = firstWordAfterKeyword(words);
        if (name.empty() || name.find_first_of("{}") != std::string_view::npos) {
            remark(RemarkKind::BuildingWithoutName,
                   "a building line without a name: its block is kept as written");
            return keepBlock();
        }
        if (inBuilding_) {
            remark(RemarkKind::BuildingNotClosed,
                   "a building begins before building " + complex().name.str() +
                       " is closed: that one is closed here, not merged with this one");
            // What stood before this line was inside the open building and stays there.
            const std::string_view comment = comment_;
            comment_ = {};
            flushPending(complex().kept, Place::Close, 0);
            closeBuilding(true);
            if (result_.stopped)
                return;
            comment_ = comment;
        }
        complex().name = text(name);
        complex().source.begin = static_cast<std::uint32_t>(spanStart_);
        buildingLineNumber_ = lineNumber_;
        inBuilding_ = true;
        anchorComplex(Place::Building);
        expectBrace(Expect::BuildingOpen);
    }

    void levelsLine(const std::vector<std::string_view>& words) {
        if (levelsSeen_) {
            // The writer writes one levels line, at the top of the building: names declared below the first
            // one would turn lines read before them into level headers on the next reading.
            remark(RemarkKind::SecondLevelsLine,
                   "a second levels line in the building: kept as written, its names declare no level");
            return keepBlock();
        }
        levelsSeen_ = true;
        auto& names = complex().levelNames;
        for (std::size_t i = 1; i < words.size(); ++i) {
            const std::string_view name = words[i];
            if (!name.empty()) {
                if (isReservedLevelName(name))
                    remark(
                        RemarkKind::LevelNameReserved,
                        "the level name \"" + std::string(name) +
                            "\" is a word of the file's format: it stays on the levels line, but no line is "
                            "read as its header");
                else if (levelNameCounts_.count(name) > 0)
                    remark(RemarkKind::LevelNameTwice,
                           "the level name \"" + std::string(name) +
                               "\" is declared twice: each header line gives one level");
            }
            names.back() = text(name);
            levelNameCounts_.add(names.back());
            if (!grow(names))
                return;
        }
        anchorComplex(Place::Levels);
        expect_ = Expect::LevelsOpen; // a "{" on the line is a level name, not the block's brace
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
        inBuilding_ = false;
        levelsSeen_ = false;
        levelsOpen_ = false;
        levelOpen_ = false;
        expect_ = Expect::Nothing;
        complexUsed_ = 0;
        levelUsed_ = 0;
        levelHas_ = 0;
    }

    // One level per header line, however often its name is declared.
    void levelHeader() {
        auto& levels = complex().levels;
        if (levels.size() >= static_cast<std::size_t>(kMaxEntries))
            return stop();
        Level& level = levels.back();
        level.name = text(outerWords_[0]);
        tokensFrom(outerWords_, 1);
        if (endsWithItsBrace())
            tokens_.pop_back(); // the level block's own brace, not a part of the requirement
        if (tokens_.empty()) {
            // No requirement at all: the writer gives it the default factions.
        } else if (parseFactionRequirement(tokens_, requirement_)) {
            level.factions = joined(requirement_.factions, Join::Before);
            level.otherRequirements = joined(requirement_.andPart, Join::Before);
        } else {
            // A requirement of another form ("requires hidden_resource nobuild") is kept as written.
            level.otherRequirements = joined(tokens_, Join::Between);
        }
        levelUsed_ = 0;
        levelHas_ = 0;
        levelOpen_ = false;
        anchorLevel(level, Place::Header);
        levels.push_back(BuildingModel::spareLevel());
        // The header's own brace group is balanced; one more "{" opens the level block.
        expectBrace(Expect::LevelOpen);
    }

    // --- blocks ---

    // The lines of a plugins, upgrades or capability block up to the first line that is "}" after
    // trimming. take(line) reads one line of the block (the current one: line_, comment_); the block's
    // braces, blank lines and comments go to the block's places. A block that opens and closes on its
    // keyword's line ("upgrades { l2 }") holds the text between its braces as its one line.
    template <typename Anchor, typename Take>
    void readBlock(Place keyword, Place open, Place close, Anchor anchorAt, Take take) {
        const std::string_view keywordLine = line_;
        anchorAt(keyword);
        bool opened = braceBalance(code_) > 0;
        if (const std::optional<std::string_view> inner = oneLineBlock(keywordLine)) {
            if (!inner->empty()) {
                comment_ = {};
                line_ = *inner;
                take();
            }
            return;
        }
        while (!result_.stopped && nextLine()) {
            if (is(line_, "}"))
                return anchorAt(close);
            if (line_.empty()) {
                keepLine();
                continue;
            }
            if (is(line_, "{") && !opened) {
                opened = true;
                anchorAt(open);
                continue;
            }
            opened = true;
            if (is(line_, "{")) {
                keepLine(); // a brace that opens nothing the block knows
                continue;
            }
            take();
        }
    }

    // The text between the braces when the line is a keyword followed by "{", anything, and a closing "}"
    // (blanks around the braces optional), trimmed; none when the block goes on below the line.
    static std::optional<std::string_view> oneLineBlock(std::string_view line) {
        std::size_t keywordEnd = 0;
        while (keywordEnd < line.size() && line[keywordEnd] != ' ' && line[keywordEnd] != '|' &&
               line[keywordEnd] != '{')
            ++keywordEnd;
        std::string_view rest = line.substr(keywordEnd);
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

    void readPlugins() {
        auto& plugins = complex().plugins;
        readBlock(
            Place::Plugins, Place::PluginsOpen, Place::PluginsClose,
            [&](Place place) { anchorComplex(place); },
            [&] {
                const auto index = static_cast<Index>(plugins.size() - 1);
                plugins.back() = text(line_);
                if (grow(plugins))
                    anchorComplex(Place::Plugin, index);
            });
    }

    void readUpgrades(Level& level) {
        // Every line of the block is kept: a building may upgrade to more than one, and mods put
        // requirements on these lines. A second upgrades block of the level adds its lines.
        readBlock(
            Place::Upgrades, Place::UpgradesOpen, Place::UpgradesClose,
            [&](Place place) { anchorLevel(level, place); },
            [&] {
                if (level.upgrades.size() >= static_cast<std::size_t>(kMaxEntries))
                    return stop();
                level.upgrades.push_back(text(line_));
                anchorLevel(level, Place::UpgradeLine, static_cast<Index>(level.upgrades.size() - 1));
            });
    }

    void readCapabilities(Level& level) {
        // Read into the reader's own list, which keeps its room from level to level, and then moved into the
        // level's list at its exact size: a model holds thousands of capabilities.
        std::vector<Capability>& capabilities = capabilities_;
        capabilities.clear();
        std::move(level.capabilities.begin(), level.capabilities.end(), std::back_inserter(capabilities));
        readBlock(
            Place::Capability, Place::CapabilityOpen, Place::CapabilityClose,
            [&](Place place) { anchorLevel(level, place); },
            [&] {
                // Filled in place: the spare entry at the end is empty.
                const auto index = static_cast<Index>(capabilities.size() - 1);
                capabilityLine(capabilities.back());
                if (grow(capabilities))
                    anchorLevel(level, Place::CapabilityLine, index);
                else
                    capabilities.back() = Capability{};
            });
        level.capabilities.assign(std::make_move_iterator(capabilities.begin()),
                                  std::make_move_iterator(capabilities.end()));
        capabilities.clear();
    }

    // Fills capability from the current line by the table of capability lines. A line the table does not
    // take, a unit line whose requirement the faction rule cannot hold, a line without its number or with
    // one past the 16-bit range is kept whole, as written.
    void capabilityLine(Capability& capability) {
        // A recruit line is taken by its double quotes; every other line by its words.
        std::size_t firstSeparator = 0;
        while (firstSeparator < line_.size() && line_[firstSeparator] != ' ' && line_[firstSeparator] != '|')
            ++firstSeparator;
        const std::string_view word0 = line_.substr(0, firstSeparator);
        if (!is(word0, kRecruit))
            splitWords(line_, words_);
        const auto keep = [&] {
            capability = Capability{};
            capability.kind = kKeptLine;
            capability.name = text(line_);
        };
        const auto value = [&](std::string_view word) {
            const std::optional<std::int16_t> number = wordToInt16(word);
            capability.value = number.value_or(0);
            return number.has_value();
        };
        // tokens_ holds what follows the value: nothing, or a faction requirement.
        const auto unitRequirement = [&] {
            if (tokens_.empty())
                return true;
            if (!parseFactionRequirement(tokens_, requirement_)) {
                // A requirement of another form ("requires marian", "requires not factions { ... }") is the
                // unit's own, kept as written (its words joined by one blank), with no faction part.
                if (!is(tokens_[0], "requires"))
                    return false;
                capability.otherRequirements = joined(tokens_, Join::Between);
                return true;
            }
            capability.factions = joined(requirement_.factions, Join::After);
            capability.otherRequirements = joined(requirement_.andPart, Join::After);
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
            if (!is(tokens_[0], "requires"))
                return false;
            capability.otherRequirements = joined(tokens_, Join::Between);
            return true;
        };
        bool taken = false;
        if (is(word0, kRecruit)) {
            const std::size_t open = line_.find('"');
            const std::size_t close = open == std::string_view::npos ? open : line_.find('"', open + 1);
            if (close != std::string_view::npos) {
                capability.kind = kRecruit;
                // A bar in the name is a blank (the line's words are split at bars too).
                const std::string_view name = line_.substr(open + 1, close - open - 1);
                if (name.find('|') == std::string_view::npos) {
                    capability.name = text(name);
                } else {
                    scratch_.assign(name);
                    std::replace(scratch_.begin(), scratch_.end(), '|', ' ');
                    capability.name = text(scratch_);
                }
                // The experience is the first non-empty word after the name; the requirement follows it.
                splitWords(line_.substr(close + 1), words_);
                taken = valueThenRequirement(0);
            }
        } else if (is(word0, kAgent)) {
            if (words_.size() >= 3) {
                capability.kind = kAgent;
                capability.name = text(words_[1]);
                // The first non-empty word after the type is the number: the game's own files put two
                // blanks before it.
                taken = valueThenRequirement(2);
            }
        } else if (is(word0, kUpgradeBodyguard)) {
            if (words_.size() >= 2) {
                capability.kind = kUpgradeBodyguard;
                if (value(words_[1])) {
                    tokensFrom(2);
                    taken = unitRequirement();
                }
            }
        } else if (words_.size() > 1 && is(words_[1], "bonus")) {
            // The amount is the first non-empty word after "bonus"; a line without one is kept.
            std::size_t at = 2;
            while (at < words_.size() && words_[at].empty())
                ++at;
            if (at < words_.size() && at <= 3) {
                capability.kind = kBonus;
                capability.name = text(word0);
                if (value(words_[at])) {
                    tokensFrom(at + 1);
                    taken = keywordRequirement();
                }
            }
        } else if (isUpgradeKeyword(word0) && words_.size() >= 2) {
            capability.kind = kUpgrade;
            capability.name = text(word0);
            if (value(words_[1])) {
                tokensFrom(2);
                taken = keywordRequirement();
            }
        }
        if (!taken)
            keep();
    }

    BuildingModel& model_;
    detail::Origins* origins_ = nullptr; // where the lines of the first complex stood, when asked for
    std::size_t lineStart_ = 0;          // the offset of the line being read
    std::size_t spanStart_ = 0;          // where the lines of the next complex begin
    int buildingLineNumber_ = 0;         // the line of the open building's building line
    std::string_view input_;             // the bytes the model keeps
    char* writable_ = nullptr;           // the same bytes
    ReadResult result_;
    std::size_t pos_ = 0;
    int lineNumber_ = 0;
    std::string_view raw_;     // the line as read
    std::string_view code_;    // the line without its comment
    std::string_view comment_; // the comment with the blanks before it; empty when there is none
    std::string_view line_;    // code_ with tabs made blanks, trimmed
    std::string lineBuffer_;   // holds line_ when tabs had to become blanks
    std::string_view outer_;   // the outer-level line being handled, as line_
    std::string outerBuffer_;
    std::vector<std::string_view> outerWords_;
    std::vector<std::string_view> words_;
    std::vector<std::string_view> tokens_;
    std::string scratch_;                  // a text being put together
    std::vector<Capability> capabilities_; // the capabilities of the block being read
    // Lines kept as written that wait for the next modelled line, views into the input.
    std::vector<std::string_view> pending_;
    // Where the reader stands in the building block.
    bool inBuilding_ = false; // a named building is open
    bool levelsSeen_ = false; // its levels line has been read
    bool levelsOpen_ = false; // its levels block is open
    bool levelOpen_ = false;  // a level block is open
    Expect expect_ = Expect::Nothing;
    // The places of the file, the complex and the level whose trailing comment is taken (one bit each).
    std::uint32_t fileUsed_ = 0;
    std::uint32_t complexUsed_ = 0;
    std::uint32_t levelUsed_ = 0;
    // The single-valued lines the current level has read (one bit per place).
    std::uint32_t levelHas_ = 0;
    // How often each level name of the current complex is declared.
    LevelNameCounts levelNameCounts_;
    FactionRequirement requirement_;
};

} // namespace

namespace {

using Utf16 = BuildingModel::FileSource::Utf16;

// UTF-16 by its byte-order mark, or by 0 bytes that stand nearly all at odd places (little end first) or
// at even places (big end first): 8-bit text holds no 0 byte.
Utf16 utf16Of(std::string_view bytes, bool& mark) {
    mark = false;
    if (bytes.size() >= 2 && (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")) {
        mark = true;
        return bytes[0] == '\xFF' ? Utf16::LittleEnd : Utf16::BigEnd;
    }
    std::size_t odd = 0;
    std::size_t even = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\0')
            ++(i % 2 ? odd : even);
    // ASCII text in UTF-16 is half 0 bytes; a stray 0 byte in 8-bit text is no UTF-16.
    if (4 * odd >= bytes.size() && odd > 0 && odd >= 8 * even)
        return Utf16::LittleEnd;
    if (4 * even >= bytes.size() && even > 0 && even >= 8 * odd)
        return Utf16::BigEnd;
    return Utf16::No;
}

// The 8-bit text of UTF-16 units; false when a unit is past 8 bits (or the last byte is odd).
bool fromUtf16(std::string_view units, bool bigEnd, std::string& text) {
    if (units.size() % 2 != 0)
        return false;
    text.resize(units.size() / 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char high = units[2 * i + (bigEnd ? 0 : 1)];
        if (high != '\0')
            return false;
        text[i] = units[2 * i + (bigEnd ? 1 : 0)];
    }
    return true;
}

} // namespace

ReadResult readBuildingData(std::string&& bytes, BuildingModel& model) {
    bool mark = false;
    const Utf16 utf16 = utf16Of(bytes, mark);
    if (utf16 == Utf16::No)
        return Reader(std::move(bytes), model).run();
    std::string text;
    if (!fromUtf16(std::string_view(bytes).substr(mark ? 2 : 0), utf16 == Utf16::BigEnd, text)) {
        model.reset();
        ReadResult result;
        result.opened = false;
        result.error = "The file is UTF-16 text that holds characters beyond the game's 8-bit text, which "
                       "building data cannot hold; it was not opened.";
        return result;
    }
    ReadResult result = Reader(std::move(text), model).run();
    model.source.utf16 = utf16;
    model.source.utf16Mark = mark;
    return result;
}

namespace detail {
ReadResult readWithOrigins(std::string&& bytes, BuildingModel& model, Origins& origins) {
    return Reader(std::move(bytes), model, &origins).run();
}
} // namespace detail

ReadResult readBuildingData(std::string_view bytes, BuildingModel& model) {
    // Copied before the model lets its bytes go: they may be the model's own.
    return readBuildingData(std::string(bytes), model);
}

ReadResult readBuildingDataFile(const std::filesystem::path& path, BuildingModel& model) {
    kit::files::ReadResult file = kit::files::readWholeFile(path);
    if (!file.ok) {
        model.reset(); // nothing read: one empty complex, as after a reset
        ReadResult result;
        result.opened = false;
        result.error = std::move(file.error);
        return result;
    }
    return readBuildingData(std::move(file.bytes), model);
}

} // namespace brennor
