#pragma once

// Light scans of the building and unit data files that find the lines the engines' models came from. The
// models carry no line numbers; the checks look a finding's line up here by name (the k-th building of a
// name, the k-th level of a name in it, the k-th capability line of the same key in that level), so a
// line the scan reads differently from the engine costs only precision: the finding then points at the
// enclosing level, building or unit.

#include <string>
#include <string_view>
#include <vector>

namespace kit::checks::detail {

struct KeyedLine {
    std::string key;
    int line = 0;
};

struct LevelLines {
    std::string name;
    int line = 0;
    std::vector<KeyedLine> capabilities; // key: capabilityLineKey() of the line; sorted by key
    std::vector<KeyedLine> upgrades;     // key: the line's first word; sorted by key
};

struct BuildingLines {
    std::string name;
    int line = 0;
    int levelsLine = 0;
    std::vector<LevelLines> levels;
};

struct BuildingFileLines {
    int hiddenResourcesLine = 0; // 0: the file has no hidden_resources line
    std::vector<BuildingLines> buildings;
};

BuildingFileLines scanBuildingLines(std::string_view bytes);

// The key a capability line is found by: for a recruit line "recruit" and its quoted unit name, for an agent
// line "agent" and its type, for a bonus line "bonus" and its keyword, else the first word. The text is a
// capability line with its comment cut off, tabs made eight blanks and trimmed, as the building reader
// keeps it.
std::string capabilityLineKey(std::string_view line);

// Tabs made eight blanks, blanks trimmed at both ends: how the building reader sees a line. The text is
// the line itself, or made in `room` when the line holds a tab.
std::string_view expandTabsAndTrim(std::string_view line, std::string& room);

// The k-th (0-based) entry of the list whose key equals the key, or null. The capability and upgrade lists
// of scanBuildingLines() are sorted by key (lines of one key in file order) for it.
const KeyedLine* findKeyed(const std::vector<KeyedLine>& lines, std::string_view key, int occurrence);

inline constexpr std::string_view kUnitLineKeys[5] = {"dictionary", "soldier", "officer", "mount",
                                                      "ownership"};

struct UnitLines {
    std::string type; // the values of its `type` line joined by one blank
    int line = 0;
    // The line of each key the checks point at (0: none), in the order of kUnitLineKeys: the last such line
    // before any rebalance_statblock line, as a later line of a key sets its values again (ownership lines
    // add their names up: see lineOfOwner).
    int keyLines[5] = {};
    std::vector<int> officerLines; // every officer line before rebalance_statblock, in order
    // Every ownership line before rebalance_statblock (their names add up): key is the line's names.
    std::vector<KeyedLine> ownershipLines;
    // The ownership line that names the faction (the last ownership line when none does); 0 without one.
    int lineOfOwner(std::string_view name) const;
    bool soldierBeforeRebalance = false; // a soldier line stands before any rebalance_statblock line
    // The soldier lines after a rebalance_statblock line: key is the model (the line's first value).
    std::vector<KeyedLine> rebalancedSoldiers;
    // The line of the unit with the key (one of kUnitLineKeys, as keyLines); 0 when there is none.
    int lineOf(std::string_view key) const;
};

// One entry per `type` line of a unit data file.
std::vector<UnitLines> scanUnitLines(std::string_view bytes);

// The line numbers of a text from which dropBlankLines() took its blank lines: a remaining line's number in
// the text as it was.
class LineMap {
public:
    int original(int line) const;
    void shiftFrom(int line, int offset) { shifts_.push_back({line, offset}); }

private:
    struct Shift {
        int from = 0;   // the first remaining line of the shift
        int offset = 0; // its original number less its number now
    };
    std::vector<Shift> shifts_; // by line
};

// Takes the lines that hold nothing but blanks and tabs, with their line ends, out of the text in place,
// for a reader to which they mean nothing (and which would keep each of them). Memory: one entry per run
// of such lines.
LineMap dropBlankLines(std::string& text);

// The braces of a building data file that do not pair up: a '}' with no open block (its line) and each
// '{' never closed (the line where its block began). A ';' starts a comment to the end of the line.
struct BraceReport {
    std::vector<int> unmatchedClose;
    std::vector<int> unclosedOpen;
};
BraceReport scanBraces(std::string_view bytes);

} // namespace kit::checks::detail
