#include "ostrel/value_list.h"

namespace ostrel {

namespace {
const std::string empty_word;
}

std::int32_t ValueList::add(std::string_view word) {
    // Units of one kind follow one another in the file, so the words of the last few adds come again and
    // again: look at them before hashing.
    for (std::int32_t recent : recent_) {
        if (recent >= 0 && words_[static_cast<std::size_t>(recent)] == word) {
            return recent;
        }
    }
    std::int32_t position;
    if (auto found = positions_.find(word); found != positions_.end()) {
        position = found->second;
    } else {
        position = static_cast<std::int32_t>(words_.size());
        words_.emplace_back(word);
        positions_.emplace(words_.back(), position);
    }
    recent_[next_recent_] = position;
    next_recent_ = (next_recent_ + 1) % recent_.size();
    return position;
}

std::int32_t ValueList::index_of(std::string_view word) const {
    auto found = positions_.find(word);
    return found == positions_.end() ? -1 : found->second;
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
