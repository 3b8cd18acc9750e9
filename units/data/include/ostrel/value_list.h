#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// One program-wide vocabulary of the unit data file: the distinct words met while reading, in the order in
// which they were first met. Unit records store a signed 32-bit position into it (-1 and positions at or
// beyond the end name no word). Words are compared byte for byte: case matters, nothing is trimmed.
class ValueList {
public:
    // Appends the word unless an entry equals it; returns the word's position either way.
    std::int32_t add(std::string_view word);
    // Position of the entry equal to the word, or -1.
    std::int32_t indexOf(std::string_view word) const;
    // The entry at a position, or nullptr when the position names no entry.
    const std::string* wordAt(std::int32_t index) const {
        return namesEntry(index) ? &words_[static_cast<std::size_t>(index)] : nullptr;
    }
    // The entry at a position, or the empty word when the position names no entry.
    const std::string& wordOrEmpty(std::int32_t index) const;
    bool namesEntry(std::int32_t index) const {
        return index >= 0 && static_cast<std::size_t>(index) < words_.size();
    }

    std::int32_t size() const { return static_cast<std::int32_t>(words_.size()); }
    bool empty() const { return words_.empty(); }
    const std::vector<std::string>& words() const { return words_; }

private:
    struct Key;
    static Key keyOf(std::string_view word);
    static void hashKey(std::string_view word, Key& key);
    std::size_t find(std::string_view word, const Key& key) const;
    bool matches(std::size_t position, std::string_view word, const Key& key) const;
    void grow();

    // What a lookup compares first, for each word: its size, the low bits of its hash and, for a word of up
    // to sixteen bytes, the bytes themselves as two numbers (see ValueList::add), so that most lookups
    // never reach the word's own text.
    struct Key {
        std::uint64_t first = 0;
        std::uint64_t last = 0;
        std::size_t size = 0;
        std::uint32_t hash = 0;
    };

    std::vector<std::string> words_;
    std::vector<Key> keys_; // one for each word
    // An open-addressing table of positions into words_ (position + 1; 0 marks a free slot).
    std::vector<std::uint32_t> slots_;
    std::size_t last_ = 0; // the position add() returned last
};

// The 21 value lists, named by the vocabulary they hold.
enum class ValueListId {
    Category,
    UnitClass,
    VoiceType,
    SoldierModel,
    Officer,
    Ship,
    Engine,
    Animal,
    Mount,
    Formation,
    Missile,
    WeaponType,
    TechType,
    DamageType,
    HitSound,
    WeaponAttribute,
    DefenceType,
    Discipline,
    Training,
    Attribute,
    Ownership,
};
inline constexpr int kValueListCount = 21;

// The word "None" that the officer, ship, engine, animal and mount lists start with: position 0 of those
// lists means "no officer", "no ship" and so on.
inline constexpr std::string_view kNoneWord = "None";

struct ValueLists {
    ValueList category;        // `category` value 1
    ValueList unit_class;      // `class` value 1
    ValueList voice_type;      // `voice_type` value 1
    ValueList soldierModel;    // `soldier` value 1
    ValueList officer;         // every `officer` value; starts with "None"
    ValueList ship;            // `ship`; starts with "None"
    ValueList engine;          // `engine`; starts with "None"
    ValueList animal;          // `animal`; starts with "None"
    ValueList mount;           // `mount` and the opponents of `mount_effect`; starts with "None"
    ValueList formation;       // `formation` values 6 and 7
    ValueList missile;         // value 3 of `stat_pri` and `stat_sec`
    ValueList weaponType;      // value 6 of `stat_pri` and `stat_sec`
    ValueList techType;        // value 7 of `stat_pri` and `stat_sec`
    ValueList damageType;      // value 8 of `stat_pri` and `stat_sec`
    ValueList hitSound;        // value 9 of `stat_pri` and `stat_sec`
    ValueList weaponAttribute; // every value of `stat_pri_attr` and `stat_sec_attr`
    ValueList defenceType;     // `stat_pri_armour` value 4 and `stat_sec_armour` value 3
    ValueList discipline;      // `stat_mental` value 2
    ValueList training;        // `stat_mental` value 3
    ValueList attribute;       // every `attributes` value
    ValueList ownership;       // every `ownership` value

    // Adds "None" to the officer, ship, animal, engine and mount lists, in this order.
    void seedNone();

    ValueList& list(ValueListId id);
    const ValueList& list(ValueListId id) const;
};

} // namespace ostrel
