#pragma once

// Small readers for the data files whose only use to the checks is the names they define:
// descr_sm_factions.txt (its factions and their cultures), descr_cultures.txt (its cultures) and
// descr_mount.txt / descr_model_battle.txt (their `type` lines). Each reads any bytes without failing; a
// keyed line that names nothing is listed as a line the reader could not take.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kit::checks {

struct NamedLine {
    std::string name;
    int line = 0; // 1-based
};

struct UnreadLine {
    int line = 0; // 1-based
    std::string text;
    std::string why;
};

// How the three files read:
// - CR LF, CR or LF ends a line; a ';' starts a comment that runs to the end of the line.
// - The key is the first word of the line (words are cut at blanks and tabs; leading blanks are allowed).
// - A faction or culture name is the first word after the key, cut at its first comma
//   ("faction  slave, spawned_on_event" names slave).
// - A type name is every word after the key, cut at blanks, tabs and commas, joined by one blank
//   ("type  heavy   horse" names "heavy horse"), as the unit reader joins a unit's mount.
// - Keys compare ignoring ASCII case; names are kept as written.
//
// Rome Remastered writes the faction and culture files in another layout, a list of named objects:
//     "factions": [ "romans_julii": { "culture": "roman", ... }, ... ]
//     "cultures": [ "roman": { ... }, ... ]
// There a ';' outside quotes starts a comment to the end of the line, and a text in quotes ends at its
// closing quote or at the end of its line. A name is the quoted key of a direct member of the list whose
// value is an object; a faction's culture is the quoted value of its object's own "culture" key. Both
// layouts are read from every file: a file may hold either.

struct FactionNames {
    std::vector<NamedLine> factions; // in file order, duplicates kept
    std::vector<NamedLine> cultures; // every `culture` line, in file order
    std::vector<UnreadLine> unread;
};
FactionNames readFactionNames(std::string_view bytes);

// The cultures of descr_cultures.txt: its `culture NAME` lines, or its "cultures" list.
std::vector<NamedLine> readCultureNames(std::string_view bytes);

struct TypeNames {
    std::vector<NamedLine> types; // in file order, duplicates kept
    std::vector<UnreadLine> unread;
};
TypeNames readTypeNames(std::string_view bytes);

// The unit names that the campaign files use, each with its line, for the checks that they name unit
// types. A name is its words joined by one blank (cut at blanks, tabs and commas):
// - descr_strat.txt: `unit NAME exp N armour N weapon_lvl N`: the words before the word `exp`
//   (a name may end in a number: "burgundian heavy spearmen 1");
// - descr_mercenaries.txt: `unit NAME, exp N cost N ...`: the words before the first comma (or before `exp`);
// - descr_rebel_factions.txt: `unit NAME`: the words of the line.
// A `unit` line that names nothing is listed as unread.
enum class UnitLineForm { Strat, Mercenary, Rebel };
struct UnitNames {
    std::vector<NamedLine> units;
    std::vector<UnreadLine> unread;
};
UnitNames readUnitNames(std::string_view bytes, UnitLineForm form);

// The buildings a campaign's descr_strat.txt puts in its settlements: the `type BUILDING LEVEL` line of
// each `building { }` block, with its line.
struct StratBuilding {
    std::string building;
    std::string level; // empty when the line names none
    int line = 0;
};
std::vector<StratBuilding> readStratBuildings(std::string_view bytes);

// A set of names with exact lookup.
class NameSet {
public:
    void add(std::string_view name);
    bool contains(std::string_view name) const;
    bool empty() const { return names_.empty(); }
    std::size_t size() const { return names_.size(); }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, int, Hash, std::equal_to<>> names_;
};

} // namespace kit::checks
