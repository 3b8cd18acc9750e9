#include "ostrel/value_list.h"

#include <cstring>

namespace ostrel {

namespace {
const std::string kEmptyWord;
}

namespace {

// A fast hash of a short word, eight bytes at a time; the last eight (or four) bytes are loaded as a whole,
// overlapping the bytes before them, and the length is mixed in first, so words of any length differ.
std::uint64_t hashOf(std::string_view word) {
    const char* p = word.data();
    const std::size_t size = word.size();
    std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ size;
    std::uint64_t piece = 0;
    if (size >= 8) {
        for (std::size_t at = 0; at + 8 < size; at += 8) {
            std::memcpy(&piece, p + at, 8);
            hash = (hash ^ piece) * 0xFF51AFD7ED558CCDull;
            hash ^= hash >> 32;
        }
        std::memcpy(&piece, p + size - 8, 8);
    } else if (size >= 4) {
        std::uint32_t first;
        std::uint32_t last;
        std::memcpy(&first, p, 4);
        std::memcpy(&last, p + size - 4, 4);
        piece = first | std::uint64_t{last} << 32;
    } else if (size > 0) {
        piece = std::uint64_t{static_cast<unsigned char>(p[0])} |
                std::uint64_t{static_cast<unsigned char>(p[size / 2])} << 8 |
                std::uint64_t{static_cast<unsigned char>(p[size - 1])} << 16;
    }
    hash = (hash ^ piece) * 0xC4CEB9FE1A85EC53ull;
    return hash ^ (hash >> 29);
}

// Whether two texts of `size` bytes are equal. Words are short: those of up to sixteen bytes are compared
// in two overlapping loads of eight or four bytes instead of a call.
bool sameBytes(const char* a, const char* b, std::size_t size) {
    auto load8 = [](const char* p) {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    };
    auto load4 = [](const char* p) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    };
    if (size >= 8) {
        if (size > 16) {
            return std::memcmp(a, b, size) == 0;
        }
        return load8(a) == load8(b) && load8(a + size - 8) == load8(b + size - 8);
    }
    if (size >= 4) {
        return load4(a) == load4(b) && load4(a + size - 4) == load4(b + size - 4);
    }
    for (std::size_t i = 0; i < size; ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

bool sameWord(const std::string& entry, std::string_view word) {
    return entry.size() == word.size() && sameBytes(entry.data(), word.data(), word.size());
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
        if (hashes_[position] == static_cast<std::uint32_t>(hash) && sameWord(words_[position], word)) {
            return at;
        }
    }
}

void ValueList::grow() {
    slots_.assign(slots_.empty() ? 16 : slots_.size() * 2, 0);
    for (std::size_t position = 0; position < words_.size(); ++position) {
        slots_[find(words_[position], hashOf(words_[position]))] = static_cast<std::uint32_t>(position + 1);
    }
}

std::int32_t ValueList::add(std::string_view word) {
    // A list's words come again and again, often the same word as the time before.
    if (last_ < words_.size() && sameWord(words_[last_], word)) {
        return static_cast<std::int32_t>(last_);
    }
    if ((words_.size() + 1) * 2 > slots_.size()) {
        grow(); // at most half the slots are taken
    }
    const std::uint64_t hash = hashOf(word);
    const std::size_t at = find(word, hash);
    if (slots_[at] != 0) {
        last_ = slots_[at] - 1;
        return static_cast<std::int32_t>(last_);
    }
    const auto position = static_cast<std::int32_t>(words_.size());
    words_.emplace_back(word);
    hashes_.push_back(static_cast<std::uint32_t>(hash));
    slots_[at] = static_cast<std::uint32_t>(position + 1);
    last_ = static_cast<std::size_t>(position);
    return position;
}

std::int32_t ValueList::indexOf(std::string_view word) const {
    if (slots_.empty()) {
        return -1;
    }
    const std::size_t at = find(word, hashOf(word));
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
