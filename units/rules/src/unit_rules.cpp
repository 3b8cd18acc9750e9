/*
 * Holds the editing rules for a unit's formation styles, weapon attributes and selection lists.
 * The fields store positions in a value list while the window deals in words, so nearly all of the
 * functions translate between the two through the ValueList they are given. The words of the check
 * boxes come from the control table by way of checkFields(), and a box is identified by its place
 * in those word arrays. The functions that change something work directly on the caller's record
 * or field and, for formations and attributes, may add a word to the list.
 */
#include "ostrel/unit_rules.h"

#include "ostrel/unit_fields.h"

#include <algorithm>
#include <cassert>

namespace ostrel {

const std::array<std::string_view, 6>& categoryWords() {
    static constexpr std::array<std::string_view, 6> kWords = {"infantry", "cavalry", "siege",
                                                               "handler",  "ship",    "non_combatant"};
    return kWords;
}

// Exact comparison: "Infantry" is not a category word.
bool isCategoryWord(std::string_view word) {
    const auto& words = categoryWords();
    return std::find(words.begin(), words.end(), word) != words.end();
}

namespace {

// Callers must test for -1 before they use the result as an index.
template <std::size_t N> int boxOf(const std::array<std::string_view, N>& words, std::string_view word) {
    for (std::size_t i = 0; i < N; ++i) {
        if (words[i] == word) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Changes ASCII letters only; other bytes, such as those of UTF-8 letters, compare as they are.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The views stay valid after the local vector is gone, since they point at string literals of the
// control table. Adding or removing a check box in the table means changing N here and in the
// array types of the header: the assert catches a mismatch in debug builds, while without it extra
// boxes are dropped and lacking ones leave empty words.
template <std::size_t N> std::array<std::string_view, N> wordsOf(CheckGroup group) {
    const std::vector<CheckField> boxes = checkFields(group);
    assert(boxes.size() == N);
    std::array<std::string_view, N> words{};
    for (std::size_t i = 0; i < N && i < boxes.size(); ++i) {
        words[i] = boxes[i].word;
    }
    return words;
}

} // namespace

const std::array<std::string_view, 5>& formationBoxWords() {
    static const std::array<std::string_view, 5> words = wordsOf<5>(CheckGroup::FormationStyles);
    return words;
}

const std::array<std::string_view, 9>& weaponAttributeBoxWords() {
    // Taken from the primary weapon's boxes, so weaponAttributeBoxes() numbers its result in their
    // order whichever weapon's field it is given.
    static const std::array<std::string_view, 9> words = wordsOf<9>(CheckGroup::PriAttr);
    return words;
}

std::array<bool, 5> formationBoxes(const UnitRecord& unit, const ValueList& formations) {
    std::array<bool, 5> boxes{};
    for (std::int32_t style : unit.formationStyles) {
        // -1 marks an empty formation slot; setFormation() writes it when it clears one.
        if (style == -1) {
            continue;
        }
        if (const std::string* word = formations.wordAt(style)) {
            if (int box = boxOf(formationBoxWords(), *word); box >= 0) {
                boxes[static_cast<std::size_t>(box)] = true;
            }
        }
    }
    return boxes;
}

std::array<bool, 9> weaponAttributeBoxes(const std::vector<std::int32_t>& attributes,
                                         const ValueList& weaponAttributes) {
    std::array<bool, 9> boxes{};
    for (std::int32_t entry : attributes) {
        if (const std::string* word = weaponAttributes.wordAt(entry)) {
            if (int box = boxOf(weaponAttributeBoxWords(), *word); box >= 0) {
                boxes[static_cast<std::size_t>(box)] = true;
            }
        }
    }
    return boxes;
}

// The clicked box is already on, so only the others are counted. With boxes 0 and 3 on, clicking 4
// finds 2 others and exceeds the limit of 2; with box 0 alone it finds 1 and is fine.
bool formationLimitExceeded(const std::array<bool, 5>& boxes, std::size_t clicked) {
    if (clicked >= boxes.size() || !boxes[clicked]) {
        return false;
    }
    int others = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        others += i != clicked && boxes[i] ? 1 : 0;
    }
    return others >= kFormationBoxLimit;
}

FormationChange setFormation(UnitRecord& unit, ValueList& formations, std::string_view word, bool on) {
    auto& slots = unit.formationStyles;
    auto holdsWord = [&](std::int32_t slot) {
        const std::string* held = formations.wordAt(slot);
        return held && *held == word;
    };
    if (on) {
        // Both slots are looked at before one is filled; otherwise a word held in the second slot
        // would be entered again into a free first slot.
        if (holdsWord(slots[0]) || holdsWord(slots[1])) {
            return FormationChange::Unchanged;
        }
        for (std::int32_t& slot : slots) {
            if (!formations.namesEntry(slot)) {
                // The word joins the list only once a free slot is found, so a refused change
                // leaves the list alone too.
                slot = formations.add(word);
                return FormationChange::Changed;
            }
        }
        return FormationChange::Refused;
    }
    bool changed = false;
    for (std::int32_t& slot : slots) {
        if (holdsWord(slot)) {
            slot = -1;
            changed = true;
        }
    }
    // Closes the gap in front: turning A off in {A, B} gives {-1, B} and then {B, -1}. It happens
    // only after a removal, so a call that finds nothing to turn off leaves the slots exactly as
    // they were.
    if (changed && !formations.namesEntry(slots[0]) && formations.namesEntry(slots[1])) {
        slots[0] = slots[1];
        slots[1] = -1;
    }
    return changed ? FormationChange::Changed : FormationChange::Unchanged;
}

bool setWeaponAttribute(std::vector<std::int32_t>& attributes, ValueList& weaponAttributes,
                        std::string_view word, bool on) {
    const std::int32_t none = weaponAttributes.indexOf(kNoAttributeWord);
    if (on) {
        bool changed = false;
        if (none >= 0 && word != kNoAttributeWord) {
            // With "no" at position 0 and the new word at position 3, a field {0} becomes {} here
            // and {3} below.
            changed = std::erase(attributes, none) > 0;
        }
        const std::int32_t position = weaponAttributes.indexOf(word);
        if (position >= 0 && std::find(attributes.begin(), attributes.end(), position) != attributes.end()) {
            // The word is already there, but "no" entries may just have gone, so the answer is
            // changed and not simply false.
            return changed;
        }
        attributes.push_back(weaponAttributes.add(word));
        return true;
    }
    const std::int32_t position = weaponAttributes.indexOf(word);
    auto entry = std::find(attributes.begin(), attributes.end(), position);
    // A word the list lacks has a negative position. The test for it keeps an entry of -1 in the
    // field from being taken for that word and erased.
    if (position < 0 || entry == attributes.end()) {
        return false;
    }
    attributes.erase(entry);
    // Keeps the field from ending up empty: taking the last attribute out of {3} leaves {} and
    // then the position of "no", which is added to the list if need be.
    if (attributes.empty()) {
        attributes.push_back(weaponAttributes.add(kNoAttributeWord));
    }
    return true;
}

// Gives one word per entry, so the word at index i belongs to field[i].
std::vector<std::string> entryWords(const std::vector<std::int32_t>& field, const ValueList& list) {
    std::vector<std::string> words;
    words.reserve(field.size());
    for (std::int32_t entry : field) {
        words.push_back(list.wordOrEmpty(entry));
    }
    return words;
}

// Candidates are found by position. With a list of 4 words and a field {2, 0}, chosen holds words
// 2 and 0 in that order and candidates holds words 1 and 3.
SelectionLists selectionLists(const std::vector<std::int32_t>& field, const ValueList& list) {
    SelectionLists lists;
    lists.chosen = entryWords(field, list);
    for (std::int32_t position = 0; position < list.size(); ++position) {
        if (std::find(field.begin(), field.end(), position) == field.end()) {
            lists.candidates.push_back(*list.wordAt(position));
        }
    }
    return lists;
}

bool chooseWord(std::vector<std::int32_t>& field, const ValueList& list, std::string_view word) {
    std::int32_t position = list.indexOf(word);
    if (position < 0) {
        return false;
    }
    field.push_back(position);
    return true;
}

// Compares words and not positions, so an entry that names no word can be taken out through the
// empty word it is shown as.
bool unchooseWord(std::vector<std::int32_t>& field, const ValueList& list, std::string_view word) {
    auto entry = std::find_if(field.begin(), field.end(),
                              [&](std::int32_t position) { return list.wordOrEmpty(position) == word; });
    if (entry == field.end()) {
        return false;
    }
    field.erase(entry);
    return true;
}

std::vector<std::string> sortedEntryWords(const std::vector<std::int32_t>& field, const ValueList& list) {
    std::vector<std::string> words = entryWords(field, list);
    std::stable_sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
        bool less = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                 [](char x, char y) { return lower(x) < lower(y); });
        bool greater = std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(),
                                                    [](char x, char y) { return lower(x) < lower(y); });
        // The byte order decides only when neither word comes first with case ignored, which gives
        // equal words a fixed order: "Beta", "alpha", "Alpha" become "Alpha", "alpha", "Beta".
        return less || (!greater && a < b);
    });
    return words;
}

} // namespace ostrel
