/*
 * Translates between the positions a unit record stores and the words shown in check boxes and
 * selection lists. A stored number means nothing without its ValueList, so lookups go through that
 * list and text is compared, while box order comes from check_fields. The *_boxes functions turn
 * stored positions into ticks; set_formation and set_weapon_attribute apply a click to the record
 * and may append a new word to the list. The remaining functions serve the selection lists, which
 * take only words the list already has.
 */
#include "unit_rules.h"

#include "unit_fields.h"

#include <algorithm>
#include <cassert>

namespace ostrel {

namespace {

// Returns the word's index, which is also its box index, or -1 for a word that has no box.
template <std::size_t N> int box_of(const std::array<std::string_view, N>& words, std::string_view word) {
    for (std::size_t i = 0; i < N; ++i) {
        if (words[i] == word) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Folds ASCII letters only, independent of locale; other bytes pass through unchanged.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The returned views outlive the local vector, so the words must point at text that the vector
// does not own.
template <std::size_t N> std::array<std::string_view, N> words_of(CheckGroup group) {
    const std::vector<CheckField> boxes = check_fields(group);
    assert(boxes.size() == N);
    std::array<std::string_view, N> words{};
    // Bounded by both sizes: where asserts are disabled, a shorter table leaves empty words and a
    // longer one is cut off.
    for (std::size_t i = 0; i < N && i < boxes.size(); ++i) {
        words[i] = boxes[i].word;
    }
    return words;
}

} // namespace

const std::array<std::string_view, 5>& formation_box_words() {
    static const std::array<std::string_view, 5> words = words_of<5>(CheckGroup::formation_styles);
    return words;
}

const std::array<std::string_view, 9>& weapon_attribute_box_words() {
    static const std::array<std::string_view, 9> words = words_of<9>(CheckGroup::pri_attr);
    return words;
}

std::array<bool, 5> formation_boxes(const UnitRecord& unit, const ValueList& formations) {
    std::array<bool, 5> boxes{};
    for (std::int32_t style : unit.formation_styles) {
        if (style == -1) {
            continue;
        }
        if (const std::string* word = formations.word_at(style)) {
            // A valid word without a box ticks nothing, so the result can show fewer formations
            // than the slots hold.
            if (int box = box_of(formation_box_words(), *word); box >= 0) {
                boxes[static_cast<std::size_t>(box)] = true;
            }
        }
    }
    return boxes;
}

std::array<bool, 9> weapon_attribute_boxes(const std::vector<std::int32_t>& attributes,
                                           const ValueList& weapon_attributes) {
    std::array<bool, 9> boxes{};
    for (std::int32_t entry : attributes) {
        if (const std::string* word = weapon_attributes.word_at(entry)) {
            if (int box = box_of(weapon_attribute_box_words(), *word); box >= 0) {
                boxes[static_cast<std::size_t>(box)] = true;
            }
        }
    }
    return boxes;
}

// Expects the boxes as they stand after the click, so the clicked box is already on and is left
// out of the count. With a limit of two, boxes 0, 1 and 2 on and 2 clicked gives two others:
// exceeded.
bool formation_limit_exceeded(const std::array<bool, 5>& boxes, std::size_t clicked) {
    if (clicked >= boxes.size() || !boxes[clicked]) {
        return false;
    }
    int others = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        others += i != clicked && boxes[i] ? 1 : 0;
    }
    return others >= formation_box_limit;
}

FormationChange set_formation(UnitRecord& unit, ValueList& formations, std::string_view word, bool on) {
    auto& slots = unit.formation_styles;
    auto holds_word = [&](std::int32_t slot) {
        const std::string* held = formations.word_at(slot);
        return held && *held == word;
    };
    if (on) {
        if (holds_word(slots[0]) || holds_word(slots[1])) {
            return FormationChange::unchanged;
        }
        for (std::int32_t& slot : slots) {
            // A slot is free when its position names no entry, which covers stale positions as
            // well as -1.
            if (!formations.names_entry(slot)) {
                slot = formations.add(word);
                return FormationChange::changed;
            }
        }
        return FormationChange::refused;
    }
    bool changed = false;
    for (std::int32_t& slot : slots) {
        if (holds_word(slot)) {
            slot = -1;
            changed = true;
        }
    }
    // Keeps the first slot filled: {4, 7} with the word at 4 removed becomes {-1, 7}, then {7,
    // -1}.
    if (changed && !formations.names_entry(slots[0]) && formations.names_entry(slots[1])) {
        slots[0] = slots[1];
        slots[1] = -1;
    }
    return changed ? FormationChange::changed : FormationChange::unchanged;
}

bool set_weapon_attribute(std::vector<std::int32_t>& attributes, ValueList& weapon_attributes,
                          std::string_view word, bool on) {
    const std::int32_t none = weapon_attributes.index_of(no_attribute_word);
    if (on) {
        bool changed = false;
        // The "no attribute" word cannot stand beside a real one, so it goes first; that removal
        // alone counts as a change even if the word was already present.
        if (none >= 0 && word != no_attribute_word) {
            changed = std::erase(attributes, none) > 0;
        }
        const std::int32_t position = weapon_attributes.index_of(word);
        if (position >= 0 && std::find(attributes.begin(), attributes.end(), position) != attributes.end()) {
            return changed;
        }
        attributes.push_back(weapon_attributes.add(word));
        return true;
    }
    const std::int32_t position = weapon_attributes.index_of(word);
    auto entry = std::find(attributes.begin(), attributes.end(), position);
    // An unknown word gives a negative position, which could match a negative entry in the field,
    // so the sign is checked too.
    if (position < 0 || entry == attributes.end()) {
        return false;
    }
    attributes.erase(entry);
    // The field is never left empty: removing the last attribute puts the "no attribute" word in
    // its place.
    if (attributes.empty()) {
        attributes.push_back(weapon_attributes.add(no_attribute_word));
    }
    return true;
}

std::vector<std::string> entry_words(const std::vector<std::int32_t>& field, const ValueList& list) {
    std::vector<std::string> words;
    words.reserve(field.size());
    for (std::int32_t entry : field) {
        words.push_back(list.word_or_empty(entry));
    }
    return words;
}

// Chosen words keep the field's order and duplicates; candidates follow list order and leave out
// positions already in the field.
SelectionLists selection_lists(const std::vector<std::int32_t>& field, const ValueList& list) {
    SelectionLists lists;
    lists.chosen = entry_words(field, list);
    for (std::int32_t position = 0; position < list.size(); ++position) {
        if (std::find(field.begin(), field.end(), position) == field.end()) {
            lists.candidates.push_back(*list.word_at(position));
        }
    }
    return lists;
}

// Refuses an unknown word instead of adding it, and does not check whether the field already holds
// the position.
bool choose_word(std::vector<std::int32_t>& field, const ValueList& list, std::string_view word) {
    std::int32_t position = list.index_of(word);
    if (position < 0) {
        return false;
    }
    field.push_back(position);
    return true;
}

// Matches by text and removes only the first match, so a duplicate entry stays.
bool unchoose_word(std::vector<std::int32_t>& field, const ValueList& list, std::string_view word) {
    auto entry = std::find_if(field.begin(), field.end(),
                              [&](std::int32_t position) { return list.word_or_empty(position) == word; });
    if (entry == field.end()) {
        return false;
    }
    field.erase(entry);
    return true;
}

std::vector<std::string> sorted_entry_words(const std::vector<std::int32_t>& field, const ValueList& list) {
    std::vector<std::string> words = entry_words(field, list);
    std::stable_sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
        bool less = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                 [](char x, char y) { return lower(x) < lower(y); });
        bool greater = std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(),
                                                    [](char x, char y) { return lower(x) < lower(y); });
        // Words equal but for case fall back to byte order, which makes the result independent of
        // field order: "bow", "axe", "Bow" sorts to "axe", "Bow", "bow".
        return less || (!greater && a < b);
    });
    return words;
}

} // namespace ostrel
