#include "ostrel/value_list.h"

#include <cstring>

namespace ostrel {

namespace {
const std::string empty_word;
}

namespace {

// A fast hash of a short word, eight bytes at a time.
std::uint64_t hash_of(std::string_view word) {
    std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ word.size();
    const char* p = word.data();
    std::size_t left = word.size();
    while (left >= 8) {
        std::uint64_t piece;
        std::memcpy(&piece, p, 8);
        hash = (hash ^ piece) * 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 32;
        p += 8;
        left -= 8;
    }
    std::uint64_t piece = 0;
    for (std::size_t i = 0; i < left; ++i) {
        piece |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    }
    hash = (hash ^ piece) * 0xC4CEB9FE1A85EC53ull;
    return hash ^ (hash >> 29);
}

} // namespace

// The slot that holds the word, or the free slot where it would go.
std::size_t ValueList::find(std::string_view word, std::uint64_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const std::uint32_t slot = slots_[at];
        if (slot == 0) {
            return at;
        }
        const std::size_t position = slot - 1;
        if (hashes_[position] == static_cast<std::uint32_t>(hash) && words_[position] == word) {
            return at;
        }
    }
}

void ValueList::grow() {
    slots_.assign(slots_.empty() ? 16 : slots_.size() * 2, 0);
    for (std::size_t position = 0; position < words_.size(); ++position) {
        slots_[find(words_[position], hash_of(words_[position]))] = static_cast<std::uint32_t>(position + 1);
    }
}

std::int32_t ValueList::add(std::string_view word) {
    if ((words_.size() + 1) * 2 > slots_.size()) {
        grow(); // at most half the slots are taken
    }
    const std::uint64_t hash = hash_of(word);
    const std::size_t at = find(word, hash);
    if (slots_[at] != 0) {
        return static_cast<std::int32_t>(slots_[at] - 1);
    }
    const auto position = static_cast<std::int32_t>(words_.size());
    words_.emplace_back(word);
    hashes_.push_back(static_cast<std::uint32_t>(hash));
    slots_[at] = static_cast<std::uint32_t>(position + 1);
    return position;
}

std::int32_t ValueList::index_of(std::string_view word) const {
    if (slots_.empty()) {
        return -1;
    }
    const std::size_t at = find(word, hash_of(word));
    return slots_[at] == 0 ? -1 : static_cast<std::int32_t>(slots_[at] - 1);
}

const std::string* ValueList::word_at(std::int32_t index) const {
    return names_entry(index) ? &words_[static_cast<std::size_t>(index)] : nullptr;
}

const std::string& ValueList::word_or_empty(std::int32_t index) const {
    const std::string* word = word_at(index);
    return word ? *word : empty_word;
}

void ValueLists::seed_none() {
    officer.add(none_word);
    ship.add(none_word);
    animal.add(none_word);
    engine.add(none_word);
    mount.add(none_word);
}

ValueList& ValueLists::list(ValueListId id) {
    return const_cast<ValueList&>(static_cast<const ValueLists&>(*this).list(id));
}

const ValueList& ValueLists::list(ValueListId id) const {
    switch (id) {
    case ValueListId::category:
        return category;
    case ValueListId::unit_class:
        return unit_class;
    case ValueListId::voice_type:
        return voice_type;
    case ValueListId::soldier_model:
        return soldier_model;
    case ValueListId::officer:
        return officer;
    case ValueListId::ship:
        return ship;
    case ValueListId::engine:
        return engine;
    case ValueListId::animal:
        return animal;
    case ValueListId::mount:
        return mount;
    case ValueListId::formation:
        return formation;
    case ValueListId::missile:
        return missile;
    case ValueListId::weapon_type:
        return weapon_type;
    case ValueListId::tech_type:
        return tech_type;
    case ValueListId::damage_type:
        return damage_type;
    case ValueListId::hit_sound:
        return hit_sound;
    case ValueListId::weapon_attribute:
        return weapon_attribute;
    case ValueListId::defence_type:
        return defence_type;
    case ValueListId::discipline:
        return discipline;
    case ValueListId::training:
        return training;
    case ValueListId::attribute:
        return attribute;
    case ValueListId::ownership:
        return ownership;
    }
    return ownership;
}

} // namespace ostrel
