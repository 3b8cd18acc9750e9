#include "ostrel/value_list.h"

#include <algorithm>
#include <cstring>

namespace ostrel {

namespace {
const std::string kEmptyWord;
}

namespace {

std::uint64_t load8(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
std::uint32_t load4(const char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

std::uint64_t mix(std::uint64_t hash) {
    hash *= 0xC4CEB9FE1A85EC53ull;
    return hash ^ (hash >> 29);
}

} // namespace

// A word's key: words of up to sixteen bytes are held whole in `first` and `last` (the first and the last
// eight bytes, which overlap in a word shorter than sixteen; four bytes each in a word of four to seven
// bytes; the first, middle and last byte of a shorter one), so two such words of one size are equal exactly
// when their keys are. A longer word's key holds its first and last eight bytes, and its hash mixes in
// every byte.
inline ValueList::Key ValueList::keyOf(std::string_view word) {
    const char* p = word.data();
    const std::size_t size = word.size();
    Key key;
    key.size = size;
    if (size >= 8) {
        key.first = load8(p);
        key.last = load8(p + size - 8);
    } else if (size >= 4) {
        key.first = load4(p);
        key.last = load4(p + size - 4);
    } else if (size > 0) {
        key.first = std::uint64_t{static_cast<unsigned char>(p[0])} |
                    std::uint64_t{static_cast<unsigned char>(p[size / 2])} << 8 |
                    std::uint64_t{static_cast<unsigned char>(p[size - 1])} << 16;
    }
    return key;
}

// The hash is taken only when the word is not the one found last.
inline void ValueList::hashKey(std::string_view word, Key& key) {
    std::uint64_t hash = mix(0x9E3779B97F4A7C15ull ^ word.size() ^ key.first);
    for (std::size_t at = 8; at + 8 < word.size(); at += 8) {
        hash = mix(hash ^ load8(word.data() + at)); // the bytes between the first and the last eight
    }
    hash = mix(hash ^ key.last);
    key.hash = static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

inline bool ValueList::matches(std::size_t position, std::string_view word, const Key& key) const {
    const Key& entry = keys_[position];
    // The hash is not compared here: the word found last is matched before its hash is taken.
    if (entry.size != key.size || entry.first != key.first || entry.last != key.last) {
        return false;
    }
    const std::string& entryWord = words_[position];
    return word.size() <= 16 ||
           (entryWord.size() == word.size() && std::memcmp(entryWord.data(), word.data(), word.size()) == 0);
}

// The slot that holds the word, or the free slot where it would go.
inline std::size_t ValueList::find(std::string_view word, const Key& key) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = key.hash & mask;; at = (at + 1) & mask) {
        const std::uint32_t slot = slots_[at];
        if (slot == 0 || (keys_[slot - 1].hash == key.hash && matches(slot - 1, word, key))) {
            return at;
        }
    }
}

void ValueList::grow() {
    slots_.assign(slots_.empty() ? 16 : slots_.size() * 2, 0);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t position = 0; position < words_.size(); ++position) {
        // The words are distinct: each goes to the first free slot from its hash on.
        std::size_t at = keys_[position].hash & mask;
        while (slots_[at] != 0) {
            at = (at + 1) & mask;
        }
        slots_[at] = static_cast<std::uint32_t>(position + 1);
    }
}

std::int32_t ValueList::add(std::string_view word) {
    Key key = keyOf(word);
    // A list's words come again and again, often the same word as the time before.
    if (last_ < words_.size() && matches(last_, word, key)) {
        return static_cast<std::int32_t>(last_);
    }
    hashKey(word, key);
    if ((words_.size() + 1) * 2 > slots_.size()) {
        grow(); // at most half the slots are taken
    }
    const std::size_t at = find(word, key);
    if (slots_[at] != 0) {
        last_ = slots_[at] - 1;
        return static_cast<std::int32_t>(last_);
    }
    const auto position = static_cast<std::int32_t>(words_.size());
    words_.emplace_back(word);
    keys_.push_back(key);
    slots_[at] = static_cast<std::uint32_t>(position + 1);
    last_ = static_cast<std::size_t>(position);
    return position;
}

std::int32_t ValueList::indexOf(std::string_view word) const {
    if (slots_.empty()) {
        return -1;
    }
    Key key = keyOf(word);
    hashKey(word, key);
    const std::size_t at = find(word, key);
    return slots_[at] == 0 ? -1 : static_cast<std::int32_t>(slots_[at] - 1);
}

const std::string& ValueList::wordOrEmpty(std::int32_t index) const {
    const std::string* word = wordAt(index);
    return word ? *word : kEmptyWord;
}

void ValueLists::seedNone() {
    officer.add(kNoneWord);
    ship.add(kNoneWord);
    animal.add(kNoneWord);
    engine.add(kNoneWord);
    mount.add(kNoneWord);
}

ValueList& ValueLists::list(ValueListId id) {
    return const_cast<ValueList&>(static_cast<const ValueLists&>(*this).list(id));
}

const ValueList& ValueLists::list(ValueListId id) const {
    switch (id) {
    case ValueListId::Category:
        return category;
    case ValueListId::UnitClass:
        return unit_class;
    case ValueListId::VoiceType:
        return voice_type;
    case ValueListId::SoldierModel:
        return soldierModel;
    case ValueListId::Officer:
        return officer;
    case ValueListId::Ship:
        return ship;
    case ValueListId::Engine:
        return engine;
    case ValueListId::Animal:
        return animal;
    case ValueListId::Mount:
        return mount;
    case ValueListId::Formation:
        return formation;
    case ValueListId::Missile:
        return missile;
    case ValueListId::WeaponType:
        return weaponType;
    case ValueListId::TechType:
        return techType;
    case ValueListId::DamageType:
        return damageType;
    case ValueListId::HitSound:
        return hitSound;
    case ValueListId::WeaponAttribute:
        return weaponAttribute;
    case ValueListId::DefenceType:
        return defenceType;
    case ValueListId::Discipline:
        return discipline;
    case ValueListId::Training:
        return training;
    case ValueListId::Attribute:
        return attribute;
    case ValueListId::Ownership:
        return ownership;
    }
    return ownership;
}

} // namespace ostrel
