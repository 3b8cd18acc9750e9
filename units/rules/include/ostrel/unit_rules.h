#pragma once

#include "ostrel/unit_record.h"
#include "ostrel/value_list.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// The words the window's formation and weapon attribute check boxes stand for, in the order of their boxes
// in the control table. Comparisons are exact, byte for byte.
const std::array<std::string_view, 5>& formationBoxWords();
const std::array<std::string_view, 9>& weaponAttributeBoxWords();

// The unit categories the game knows, as its files spell them: `category` takes one of these.
const std::array<std::string_view, 6>& categoryWords();
bool isCategoryWord(std::string_view word);

// The weapon attribute word that stands alone for "no attribute".
inline constexpr std::string_view kNoAttributeWord = "no";

// At most this many formation boxes may be on at once.
inline constexpr int kFormationBoxLimit = 2;

// Which formation boxes are on for a unit: those whose word stands in one of its two formation slots.
std::array<bool, 5> formationBoxes(const UnitRecord& unit, const ValueList& formations);

// Which weapon attribute boxes are on for a weapon's attribute field. Entries whose word has no box, and
// entries that name no word, turn nothing on.
std::array<bool, 9> weaponAttributeBoxes(const std::vector<std::int32_t>& attributes,
                                         const ValueList& weaponAttributes);

// Whether turning on formation box `clicked` (already on in `boxes`) exceeds the limit and must be undone.
bool formationLimitExceeded(const std::array<bool, 5>& boxes, std::size_t clicked);

// A formation box was turned on or off for a unit. On: the word goes into a free formation slot (a slot
// that names no word) unless a slot already holds it; with both slots taken by other words the change is
// refused and nothing changes. Off: every slot holding the word is emptied, and a word left in the second
// slot moves up into the first. The formation list gains the word if it lacks it.
enum class FormationChange { Unchanged, Changed, Refused };
FormationChange setFormation(UnitRecord& unit, ValueList& formations, std::string_view word, bool on);

// A weapon attribute box was turned on or off. "no" stands for no attribute, alone. On: every "no" entry
// goes, and the word's position is appended unless an entry already holds it; a word the weapon attribute
// list lacks is added to the list first, so that the entry names it. Off: the first entry holding the word's
// position is removed; a field left empty holds "no". Returns whether the field changed.
bool setWeaponAttribute(std::vector<std::int32_t>& attributes, ValueList& weaponAttributes,
                        std::string_view word, bool on);

// The two lists of a selection dialog: the words of the field's entries in field order, and every word of
// the value list, in list order, that is the word of no entry.
struct SelectionLists {
    std::vector<std::string> candidates;
    std::vector<std::string> chosen;
};
SelectionLists selectionLists(const std::vector<std::int32_t>& field, const ValueList& list);

// ">": appends the word's position (a word the list lacks is not added). Returns whether it was added.
bool chooseWord(std::vector<std::int32_t>& field, const ValueList& list, std::string_view word);
// "<": removes the first entry whose word equals `word`. Returns whether one was removed.
bool unchooseWord(std::vector<std::int32_t>& field, const ValueList& list, std::string_view word);

// The words of a field's entries, in field order (entries that name no word give the empty word).
std::vector<std::string> entryWords(const std::vector<std::int32_t>& field, const ValueList& list);

// The same words as a sorted list box orders them: alphabetically ignoring letter case (ties by byte).
std::vector<std::string> sortedEntryWords(const std::vector<std::int32_t>& field, const ValueList& list);

} // namespace ostrel
