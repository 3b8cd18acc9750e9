#pragma once

// Small readers for the data files whose only use to the checks is the names they define:
// descr_sm_factions.txt (its `faction` and `culture` lines) and descr_mount.txt / descr_model_battle.txt
// (their `type` lines). Each reads any bytes without failing; a keyed line that names nothing is listed as
// a line the reader could not take.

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

struct FactionNames {
    std::vector<NamedLine> factions; // in file order, duplicates kept
    std::vector<NamedLine> cultures; // every `culture` line, in file order
    std::vector<UnreadLine> unread;
};
FactionNames readFactionNames(std::string_view bytes);

struct TypeNames {
    std::vector<NamedLine> types; // in file order, duplicates kept
    std::vector<UnreadLine> unread;
};
TypeNames readTypeNames(std::string_view bytes);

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
