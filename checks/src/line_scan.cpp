/*
 * Scans data text for the line numbers and brace errors that findings point at. The building and
 * unit scans cut lines with LineCursor, drop the ';' comment and dispatch on the first word,
 * adding to the latest building, level or unit. scanBuildingLines() leaves its capability and
 * upgrade lists sorted, which findKeyed() needs. dropBlankLines() shortens a text in place and
 * returns the LineMap that turns the new line numbers back into the old ones.
 */
#include "line_scan.h"

#include "text_lines.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <unordered_set>

namespace kit::checks::detail {

namespace {

// The block whose lines are being read; None means that a line is looked at for keywords.
enum class Block { None, Capability, Upgrades, Plugins };

// "capability { }" and the like: a block opened and closed on its keyword's line.
bool isOneLineBlock(std::string_view line) {
    const std::size_t open = line.find('{');
    return open != std::string_view::npos && line.find('}', open) != std::string_view::npos;
}

} // namespace

// The result views either `line` or `room`, so it holds only while both stay unchanged. Each tab
// becomes eight blanks wherever it stands, not a jump to a tab stop: "a\tb" comes back with eight
// blanks between a and b, while a leading tab is trimmed away.
std::string_view expandTabsAndTrim(std::string_view line, std::string& room) {
    std::string_view text = line;
    if (line.find('\t') != std::string_view::npos) {
        room.clear();
        for (char c : line) {
            if (c == '\t')
                room.append(8, ' ');
            else
                room += c;
        }
        text = room;
    }
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// The \x1f keeps the kind apart from the name, so a plain first word does not run into a composed
// key. `law bonus 2` gives "bonus\x1flaw", and `agent spy 0` gives "agent\x1fspy". A recruit line
// without a pair of quotes falls through to the later rules.
std::string capabilityLineKey(std::string_view line) {
    std::vector<std::string_view> words;
    splitAt(line, " |", words);
    if (words.empty())
        return {};
    if (words[0] == "recruit") {
        const std::size_t open = line.find('"');
        // Without an opening quote `close` is npos as well, so the one test below covers both
        // quotes.
        const std::size_t close = open == std::string_view::npos ? open : line.find('"', open + 1);
        if (close != std::string_view::npos) {
            std::string name(line.substr(open + 1, close - open - 1));
            // A name written with '|' gets the same key as one written with blanks.
            std::replace(name.begin(), name.end(), '|', ' ');
            return "recruit\x1f" + name;
        }
    }
    if (words[0] == "agent" && words.size() > 1)
        return "agent\x1f" + std::string(words[1]);
    if (words.size() > 1 && words[1] == "bonus")
        return "bonus\x1f" + std::string(words[0]);
    return std::string(words[0]);
}

// With the keys a, b, b, c, occurrence 1 of b is the entry at index 2; occurrence 2 lands on c,
// whose key differs, and gives null.
const KeyedLine* findKeyed(const std::vector<KeyedLine>& lines, std::string_view key, int occurrence) {
    // The lists are sorted by key, lines of one key in file order (sortByKey).
    const auto first =
        std::lower_bound(lines.begin(), lines.end(), key,
                         [](const KeyedLine& line, std::string_view k) { return line.key < k; });
    // Checked before the iterator is moved, so that it cannot pass the end; an absent key beyond
    // the last entry stops here too.
    if (occurrence < 0 || lines.end() - first <= occurrence)
        return nullptr;
    const KeyedLine& found = *(first + occurrence);
    return found.key == key ? &found : nullptr;
}

namespace {

void sortByKey(std::vector<KeyedLine>& lines) {
    // The sort must be stable: occurrence numbers count the lines of one key in file order.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const KeyedLine& a, const KeyedLine& b) { return a.key < b.key; });
}

} // namespace

BuildingFileLines scanBuildingLines(std::string_view bytes) {
    BuildingFileLines file;
    LineCursor lines(bytes);
    std::string_view raw;
    std::vector<std::string_view> words;
    // The transparent hash lets a string_view be looked up without making a string of it.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_set<std::string, Hash, std::equal_to<>>
        declared; // the level names of the current building
    Block block = Block::None;
    std::string room;
    while (lines.next(raw)) {
        // The text may lie in `room`, which a later line with a tab overwrites, so whatever is
        // kept is copied into a string.
        const std::string_view text = expandTabsAndTrim(withoutComment(raw), room);
        if (text.empty())
            continue;
        // Taken afresh for each line, because a push_back may move the buildings or levels in
        // memory.
        BuildingLines* building = file.buildings.empty() ? nullptr : &file.buildings.back();
        LevelLines* level = building && !building->levels.empty() ? &building->levels.back() : nullptr;
        // Inside a block no keyword counts, and only a '}' alone on its line ends it. A block
        // before the first level is followed to its end as well, but nothing of it is stored.
        if (block != Block::None) {
            if (text == "}")
                block = Block::None;
            else if (text != "{" && level && block == Block::Capability)
                level->capabilities.push_back({capabilityLineKey(text), lines.number()});
            else if (text != "{" && level && block == Block::Upgrades) {
                splitAt(text, " |", words);
                level->upgrades.push_back({std::string(words.front()), lines.number()});
            }
            continue;
        }
        splitAt(text, " |", words);
        const std::string_view word0 = words.front();
        if (word0 == "hidden_resources") {
            // The first such line wins.
            if (file.hiddenResourcesLine == 0)
                file.hiddenResourcesLine = lines.number();
        } else if (word0 == "building") {
            file.buildings.push_back(
                {words.size() > 1 ? std::string(words[1]) : std::string(), lines.number(), 0, {}});
            // Level names belong to one building; left in place, they would open levels in the
            // next one.
            declared.clear();
        } else if (word0 == "levels" && building) {
            building->levelsLine = lines.number();
            declared.clear();
            for (std::size_t i = 1; i < words.size(); ++i)
                declared.emplace(words[i]);
        } else if (word0 == "capability" || word0 == "upgrades" || word0 == "plugins") {
            // A block closed on its own line must not change the state, or the lines after it
            // would be swallowed as its content.
            if (!isOneLineBlock(text))
                block = word0 == "capability" ? Block::Capability
                        : word0 == "upgrades" ? Block::Upgrades
                                              : Block::Plugins;
        } else if (building && declared.find(word0) != declared.end()) {
            // A level starts only at a first word that the building's levels line declared: after
            // `levels wall tower`, a line beginning with `tower` opens one.
            building->levels.push_back({std::string(word0), lines.number(), {}, {}});
        }
    }
    for (BuildingLines& building : file.buildings)
        for (LevelLines& level : building.levels) {
            sortByKey(level.capabilities);
            sortByKey(level.upgrades);
        }
    return file;
}

// The names are compared exactly, case included, and the first line that holds the name wins.
int UnitLines::lineOfOwner(std::string_view name) const {
    std::vector<std::string_view> words;
    for (const KeyedLine& line : ownershipLines) {
        splitAt(line.key, " \t,", words);
        if (std::find(words.begin(), words.end(), name) != words.end())
            return line.line;
    }
    return ownershipLines.empty() ? 0 : ownershipLines.back().line;
}

// kUnitLineKeys and keyLines share their index, so the two must keep the same order and length.
int UnitLines::lineOf(std::string_view key) const {
    for (std::size_t i = 0; i < std::size(kUnitLineKeys); ++i)
        if (kUnitLineKeys[i] == key)
            return keyLines[i];
    return 0;
}

std::vector<UnitLines> scanUnitLines(std::string_view bytes) {
    std::vector<UnitLines> units;
    LineCursor lines(bytes);
    std::string_view raw;
    std::vector<std::string_view> words;
    // Set by a rebalance_statblock line and cleared by the next type line; while it is set, only
    // soldier lines are still recorded.
    bool rebalanced = false;
    while (lines.next(raw)) {
        const std::string_view code = trimmed(withoutComment(raw));
        if (code.empty())
            continue;
        std::size_t keyEnd = 0;
        while (keyEnd < code.size() && !isBlankOrTab(code[keyEnd]))
            ++keyEnd;
        const std::string_view key = code.substr(0, keyEnd);
        if (key == "type") {
            splitAt(code.substr(keyEnd), " \t,", words);
            std::string type;
            for (std::string_view word : words) {
                if (!type.empty())
                    type += ' ';
                type += word;
            }
            units.push_back({std::move(type), lines.number(), {}, {}, {}, false, {}});
            rebalanced = false;
        }
        // Lines before the first type line belong to no unit.
        if (units.empty())
            continue;
        UnitLines& unit = units.back();
        // A later line of a key overwrites the earlier number. Soldier, officer and ownership
        // lines pass through here and then through their own branch below.
        for (std::size_t i = 0; i < std::size(kUnitLineKeys) && !rebalanced; ++i)
            if (key == kUnitLineKeys[i])
                unit.keyLines[i] = lines.number();
        if (key == "rebalance_statblock") {
            rebalanced = true;
        } else if (key == "ownership" && !rebalanced) {
            unit.ownershipLines.push_back({std::string(code.substr(keyEnd)), lines.number()});
        } else if (key == "officer" && !rebalanced) {
            unit.officerLines.push_back(lines.number());
        } else if (key == "soldier") {
            if (!rebalanced) {
                unit.soldierBeforeRebalance = true;
            } else {
                splitAt(code.substr(keyEnd), " \t,", words);
                if (!words.empty())
                    unit.rebalancedSoldiers.push_back({std::string(words.front()), lines.number()});
            }
        }
    }
    return units;
}

int LineMap::original(int line) const {
    // Finds the first shift that begins after the line; the one before it, if there is one, covers
    // the line. This relies on shifts added in rising order, as dropBlankLines() does.
    const auto after = std::upper_bound(shifts_.begin(), shifts_.end(), line,
                                        [](int l, const Shift& shift) { return l < shift.from; });
    return after == shifts_.begin() ? line : line + (after - 1)->offset;
}

LineMap dropBlankLines(std::string& text) {
    LineMap map;
    const std::size_t n = text.size();
    std::size_t read = 0;
    std::size_t write = 0;
    int originalLine = 0;
    int keptLine = 0;
    int offset = 0;
    while (read < n) {
        const std::size_t start = read;
        bool blank = true;
        while (read < n && text[read] != '\n' && text[read] != '\r') {
            blank = blank && (text[read] == ' ' || text[read] == '\t');
            ++read;
        }
        if (read < n) // the line end: CR LF, CR or LF
            read += text[read] == '\r' && read + 1 < n && text[read + 1] == '\n' ? 2 : 1;
        ++originalLine;
        if (blank)
            continue;
        ++keptLine;
        // The offset changes only after a run of dropped lines, so a stretch of kept lines shares
        // one entry.
        if (originalLine - keptLine != offset) {
            offset = originalLine - keptLine;
            map.shiftFrom(keptLine, offset);
        }
        // `write` never passes `start`, but the two ranges may overlap, hence memmove; until a
        // line is dropped nothing needs moving.
        if (write != start)
            std::memmove(text.data() + write, text.data() + start, read - start);
        write += read - start;
    }
    text.resize(write);
    return map;
}

BraceReport scanBraces(std::string_view bytes) {
    BraceReport report;
    std::vector<int> open;
    int line = 1;
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n')
                ++i;
            ++line;
        } else if (c == ';') {
            // Stops before the line end, so that the main loop still counts the line.
            while (i + 1 < n && bytes[i + 1] != '\n' && bytes[i + 1] != '\r')
                ++i;
        } else if (c == '{') {
            open.push_back(line);
        } else if (c == '}') {
            if (open.empty())
                report.unmatchedClose.push_back(line);
            else
                open.pop_back();
        }
    }
    // What is left on the stack stands in file order, the outermost block first.
    report.unclosedOpen = std::move(open);
    return report;
}

} // namespace kit::checks::detail
