/*
 * Reads and changes single values of a unit by an address such as stat_cost.2. The table kKeys
 * maps each keyword to its line and to slots that say what a value is and which record field holds
 * it; targetOf() resolves an address against it. setValue() and scaleValue() share one path:
 * resolve the address, find the record, check that it has the line, change a copy, and hand that
 * copy to apply(), which calls editUnit() if anything differs. An address or value that cannot be
 * used leaves the unit's record as it was and comes back as an error, while a unit without the
 * line is marked as skipped.
 */
#include "ostrel/unit_values.h"

#include "ostrel/unit_reader.h"
#include "ostrel/unit_rules.h"
#include "ostrel/unit_writer.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace ostrel {

namespace {

// Captureless lambdas naming the field (or the slot of a field) a value is held in.
#define WHOLE(field)                                                                                         \
    ValueSlot {                                                                                              \
        ValueKind::Whole, ValueListId::Category, [](UnitRecord& u) { return &u.field; }, nullptr, nullptr    \
    }
#define DECIMAL(field)                                                                                       \
    ValueSlot {                                                                                              \
        ValueKind::Decimal, ValueListId::Category, nullptr, [](UnitRecord& u) { return &u.field; }, nullptr  \
    }
// Stored like DECIMAL, but the kind makes setValue() refuse fractions and scaleValue() round its
// result.
#define WHOLE_DECIMAL(field)                                                                                 \
    ValueSlot {                                                                                              \
        ValueKind::WholeDecimal, ValueListId::Category, nullptr, [](UnitRecord& u) { return &u.field; },     \
            nullptr                                                                                          \
    }
// The field holds a position in the named list, not the word itself.
#define WORD(list, field)                                                                                    \
    ValueSlot {                                                                                              \
        ValueKind::Word, ValueListId::list, [](UnitRecord& u) { return &u.field; }, nullptr, nullptr         \
    }
// Differs from WORD only in its kind, which lets setValue() accept a name with blanks in it.
#define NAME(list, field)                                                                                    \
    ValueSlot {                                                                                              \
        ValueKind::Name, ValueListId::list, [](UnitRecord& u) { return &u.field; }, nullptr, nullptr         \
    }

// Both branches list the same ten values in the same order, so a position means the same for
// either weapon: stat_pri.6 and stat_sec.6 are both the weapon type. Keep them in step when one
// changes.
std::vector<ValueSlot> weaponSlots(bool primary) {
    if (primary) {
        return {WHOLE(priAttack),
                WHOLE(priCharge),
                WORD(Missile, priMissile),
                WHOLE(priRange),
                WHOLE(priAmmo),
                WORD(WeaponType, priWeaponType),
                WORD(TechType, priTechType),
                WORD(DamageType, priDamageType),
                WORD(HitSound, priSound),
                WHOLE(priAttackDelay)};
    }
    return {WHOLE(secAttack),
            WHOLE(secCharge),
            WORD(Missile, secMissile),
            WHOLE(secRange),
            WHOLE(secAmmo),
            WORD(WeaponType, secWeaponType),
            WORD(TechType, secTechType),
            WORD(DamageType, secDamageType),
            WORD(HitSound, secSound),
            WHOLE(secAttackDelay)};
}

// The order of slots within a row is the numbering users see, so inserting one renumbers those
// after it: stat_cost.2 is slots[1], which is cost[1]. The table is a global filled at program
// start, so keyValues() and whatever relies on it must not be called from another file's static
// initialisers. Pointers to its rows and slots remain valid afterwards, as nothing alters it.
const std::vector<KeyValues> kKeys = {
    {"dictionary",
     UnitPiece::dictionary,
     {ValueSlot{ValueKind::Text, ValueListId::Category, nullptr, nullptr,
                [](UnitRecord& u) { return &u.dictionary; }}}},
    {"category",
     UnitPiece::category,
     {ValueSlot{ValueKind::Category, ValueListId::Category, [](UnitRecord& u) { return &u.category; },
                nullptr, nullptr}}},
    {"class", UnitPiece::unit_class, {WORD(UnitClass, unit_class)}},
    {"voice_type", UnitPiece::voice_type, {WORD(VoiceType, voice_type)}},
    {"soldier",
     UnitPiece::soldier,
     {WORD(SoldierModel, soldierModel), WHOLE(soldierCount), WHOLE(soldierUnitCount), DECIMAL(soldierMass)}},
    {"officer",
     UnitPiece::officer,
     {NAME(Officer, officers[0]), NAME(Officer, officers[1]), NAME(Officer, officers[2]),
      NAME(Officer, officers[3])}},
    {"ship", UnitPiece::ship, {NAME(Ship, ship)}},
    {"engine", UnitPiece::engine, {NAME(Engine, engine)}},
    {"animal", UnitPiece::animal, {NAME(Animal, animal)}},
    {"mount", UnitPiece::mount, {NAME(Mount, mount)}},
    {"formation",
     UnitPiece::formation,
     {DECIMAL(formationTightWidth), DECIMAL(formationTightDepth), DECIMAL(formationLooseWidth),
      DECIMAL(formationLooseDepth), WHOLE(formationRanks), WORD(Formation, formationStyles[0]),
      WORD(Formation, formationStyles[1])}},
    {"stat_health", UnitPiece::stat_health, {WHOLE(healthSoldier), WHOLE(healthMount)}},
    {"stat_pri", UnitPiece::stat_pri, weaponSlots(true)},
    {"stat_sec", UnitPiece::stat_sec, weaponSlots(false)},
    {"stat_pri_armour",
     UnitPiece::stat_pri_armour,
     {WHOLE(priArmour), WHOLE(priSkill), WHOLE(priShield), WORD(DefenceType, priDefenceType)}},
    {"stat_sec_armour",
     UnitPiece::stat_sec_armour,
     {WHOLE(secArmour), WHOLE(secSkill), WORD(DefenceType, secDefenceType)}},
    {"stat_heat", UnitPiece::stat_heat, {WHOLE(heat)}},
    {"stat_ground",
     UnitPiece::stat_ground,
     {WHOLE(ground[0]), WHOLE(ground[1]), WHOLE(ground[2]), WHOLE(ground[3])}},
    {"stat_mental",
     UnitPiece::stat_mental,
     {WHOLE(morale), WORD(Discipline, discipline), WORD(Training, training)}},
    {"stat_charge_dist", UnitPiece::stat_charge_dist, {WHOLE(chargeDist)}},
    {"stat_fire_delay", UnitPiece::stat_fire_delay, {WHOLE(fireDelay)}},
    {"stat_food", UnitPiece::stat_food, {WHOLE_DECIMAL(food[0]), WHOLE_DECIMAL(food[1])}},
    {"stat_cost",
     UnitPiece::stat_cost,
     {WHOLE(cost[0]), WHOLE(cost[1]), WHOLE(cost[2]), WHOLE(cost[3]), WHOLE(cost[4]), WHOLE(cost[5])}},
};

#undef WHOLE
#undef DECIMAL
#undef WHOLE_DECIMAL
#undef WORD
#undef NAME

// The record an address names: the unit, or its rebalanced block.
const UnitRecord* recordOf(const UnitData& data, std::int32_t unit, bool rebalanced) {
    // Null stands for an unknown unit and for a unit without a rebalanced block alike; callers
    // treat both as a value to skip.
    const UnitRecord* record = data.units.find(unit);
    if (record == nullptr || !rebalanced) {
        return record;
    }
    return record->rebalancedBlock();
}

// Whether the record's block has the line: the store writes a value only on a line the block has (or
// writes again).
bool hasLine(const UnitRecord& record, UnitPiece piece) {
    // The secondary weapon and soldier lines go by flags of their own, not by the bits of the
    // lines read.
    if (piece == UnitPiece::stat_sec) {
        return record.hasSecondary;
    }
    if (piece == UnitPiece::soldier) {
        return record.hasSoldier;
    }
    // Each piece owns the bit numbered by its enumerator: for a piece of value 5 the mask is
    // shifted right by 5 and its lowest bit tested. The shift binds tighter than the &.
    return (record.linesRead >> static_cast<unsigned>(piece) & 1u) != 0;
}

// Only reads the record, but takes it non-const because the slot accessors do. Callers that hold a
// const record therefore pass a copy.
std::string slotText(const UnitData& data, UnitRecord& record, const ValueSlot& slot) {
    switch (slot.kind) {
    case ValueKind::Whole:
        return std::to_string(*slot.whole(record));
    case ValueKind::Decimal:
    case ValueKind::WholeDecimal:
        return formatFloat(*slot.decimal(record));
    case ValueKind::Word:
    case ValueKind::Name:
    case ValueKind::Category: {
        const std::string* word = data.lists.list(slot.list).wordAt(*slot.whole(record));
        // A position that names no entry is shown as the "none" word and not as an empty text.
        return word != nullptr ? *word : std::string(kNoneWord);
    }
    case ValueKind::Text:
        return *slot.text(record);
    }
    return {};
}

// A whole number written exactly: optional sign, digits, within the 32-bit range.
std::optional<std::int32_t> exactWhole(std::string_view text) {
    // from_chars takes no plus sign, so a leading one is removed first.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Blanks are not trimmed: from_chars does not skip them in front, and at the end they leave it
    // short of the text's end, so " 5" and "5 " both fail. Too large a number sets error.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Returns a double although the fields are floats, so that setValue() can test for a fraction
// before precision is lost.
std::optional<double> exactDecimal(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // from_chars also reads "inf" and "nan", hence the test for a finite value. The last test
    // refuses numbers such as "1e39" that fit a double but not a float.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value) ||
        std::fabs(value) > std::numeric_limits<float>::max()) {
        return std::nullopt;
    }
    return value;
}

// A word the file can hold as one value: no blank, comma, ';' or line break.
bool isOneWord(std::string_view text) {
    // A blank, comma, ';' or line break within the word would split the value or end the line when
    // the file is read again.
    return !text.empty() && text.find_first_of(" \t,;\r\n") == std::string_view::npos;
}

// Both pointers lead into kKeys, so a Target may be kept after the address it came from is gone.
struct Target {
    const KeyValues* key = nullptr;
    const ValueSlot* slot = nullptr;
};

// What the address names, or why it names nothing.
std::optional<Target> targetOf(const ValueAddress& address, std::string& error) {
    Target target;
    target.key = keyValuesOf(address.key);
    if (target.key == nullptr) {
        error = "no line '" + address.key + "' whose values can be set";
        return std::nullopt;
    }
    // The test for values below 1 comes first because a negative position would turn into a huge
    // number in the cast.
    if (address.position < 1 || static_cast<std::size_t>(address.position) > target.key->slots.size()) {
        error = "'" + address.key + "' has values 1 to " + std::to_string(target.key->slots.size());
        return std::nullopt;
    }
    // The rebalanced block covers the pieces from soldier to stat_cost. This compares enumerators,
    // so it depends on their order in UnitPiece: "dictionary", which comes before soldier, is
    // refused.
    if (address.rebalanced &&
        (target.key->piece < UnitPiece::soldier || target.key->piece > UnitPiece::stat_cost)) {
        error = "the rebalanced block has no '" + address.key + "' line";
        return std::nullopt;
    }
    // Positions count from 1, slots from 0.
    target.slot = &target.key->slots[static_cast<std::size_t>(address.position - 1)];
    return target;
}

// Puts the new values in place through editUnit() and fills in the change.
SetResult apply(UnitData& data, std::int32_t unit, const ValueAddress& address, const UnitRecord& record,
                UnitRecord changed, const ValueSlot& slot) {
    SetResult result;
    result.ok = true;
    result.change.unit = unit;
    result.change.address = address;
    // The accessors need a record that is not const, so the old text is read from a copy.
    UnitRecord before = record;
    result.change.before = slotText(data, before, slot);
    // Both texts are taken before editUnit(), which receives changed by move and may alter the
    // stored record that the reference points to.
    result.change.after = slotText(data, changed, slot);
    // When the value was already held, the result is still ok, with equal before and after texts
    // and no edit.
    if (!(changed == record)) {
        result.edit = editUnit(data, unit, std::move(changed), address.rebalanced);
    }
    return result;
}

} // namespace

const std::vector<KeyValues>& keyValues() {
    return kKeys;
}

// Keywords must match exactly; an unknown one gives nullptr, which targetOf() turns into an error
// message.
const KeyValues* keyValuesOf(std::string_view key) {
    for (const KeyValues& row : kKeys) {
        if (row.key == key) {
            return &row;
        }
    }
    return nullptr;
}

std::string ValueAddress::name() const {
    return (rebalanced ? "rebalance." : "") + key + "." + std::to_string(position);
}

std::optional<ValueAddress> parseValueAddress(std::string_view text, std::string& error) {
    ValueAddress address;
    constexpr std::string_view kRebalance = "rebalance.";
    if (text.substr(0, kRebalance.size()) == kRebalance) {
        address.rebalanced = true;
        text.remove_prefix(kRebalance.size());
    }
    // Splits at the last dot, so "stat_cost.2" gives the key "stat_cost" and the position text
    // "2". A dot at index 0 would mean an empty key.
    const std::size_t dot = text.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        error = "'" + std::string(text) +
                "' is not KEY.N (a line's keyword and a value's position, as stat_cost.2)";
        return std::nullopt;
    }
    address.key = std::string(text.substr(0, dot));
    const std::optional<std::int32_t> position = exactWhole(text.substr(dot + 1));
    // exactWhole() accepts "+2", but a position must not have a plus sign. Reading text[dot + 1]
    // needs a character after the dot, which a position that parsed guarantees, so the order of
    // the two tests matters.
    if (!position || text[dot + 1] == '+') {
        error = "'" + std::string(text) +
                "' is not KEY.N (a line's keyword and a value's position, as stat_cost.2)";
        return std::nullopt;
    }
    address.position = *position;
    // Only the check matters here, the target itself is dropped. Positions such as 0 or 7 for
    // stat_cost, which has 6 values, are caught at this point with a message that gives the valid
    // range.
    if (!targetOf(address, error)) {
        return std::nullopt;
    }
    return address;
}

std::optional<std::string> valueText(const UnitData& data, std::int32_t unit, const ValueAddress& address) {
    std::string error;
    // The message is dropped: a wrong address and a line the unit does not have both give an empty
    // result.
    const std::optional<Target> target = targetOf(address, error);
    const UnitRecord* record = recordOf(data, unit, address.rebalanced);
    if (!target || record == nullptr || !hasLine(*record, target->key->piece)) {
        return std::nullopt;
    }
    UnitRecord copy = *record;
    return slotText(data, copy, *target->slot);
}

SetResult setValue(UnitData& data, std::int32_t unit, const ValueAddress& address, std::string_view text) {
    SetResult result;
    // Resolved again even for an address from parseValueAddress(), since a ValueAddress can also
    // be filled in by hand.
    const std::optional<Target> target = targetOf(address, result.error);
    if (!target) {
        return result;
    }
    const UnitRecord* record = recordOf(data, unit, address.rebalanced);
    // Comes before the text is looked at, so a unit without the line is skipped even if the text
    // would be refused.
    if (record == nullptr || !hasLine(*record, target->key->piece)) {
        result.skipped = true;
        return result;
    }
    // Changes go into a copy; the stored record is left to editUnit().
    UnitRecord changed = *record;
    const ValueSlot& slot = *target->slot;
    switch (slot.kind) {
    case ValueKind::Whole: {
        const std::optional<std::int32_t> value = exactWhole(text);
        if (!value) {
            result.error = "'" + std::string(text) + "' is not a whole number";
            return result;
        }
        *slot.whole(changed) = *value;
        break;
    }
    case ValueKind::Decimal:
    case ValueKind::WholeDecimal: {
        const std::optional<double> value = exactDecimal(text);
        // The number may be written in other ways as long as it is whole: "3.0" and "2e3" pass for
        // stat_food, "3.5" does not.
        if (!value || (slot.kind == ValueKind::WholeDecimal && *value != std::trunc(*value))) {
            result.error = "'" + std::string(text) + "' is not a " +
                           (slot.kind == ValueKind::Decimal ? "number" : "whole number");
            return result;
        }
        *slot.decimal(changed) = static_cast<float>(*value);
        break;
    }
    case ValueKind::Category:
        // Only the fixed set is accepted, though add() below would take a new word. It is still
        // needed there, because the loaded list may lack a valid category.
        if (!isCategoryWord(text)) {
            std::string words;
            for (std::string_view word : categoryWords()) {
                words += words.empty() ? "" : ", ";
                words += word;
            }
            result.error = "'" + std::string(text) + "' is not a category of the game (" + words + ")";
            return result;
        }
        *slot.whole(changed) = data.lists.list(slot.list).add(text);
        break;
    case ValueKind::Word:
    case ValueKind::Name:
        // A Word must be free of blanks and separators. A Name may also contain spaces and tabs,
        // but no comma, ';' or line break, and neither may be empty.
        if (!isOneWord(text) && !(slot.kind == ValueKind::Name && !text.empty() &&
                                  text.find_first_of(",;\r\n") == std::string_view::npos)) {
            result.error = "'" + std::string(text) + "' is not a word the line can hold";
            return result;
        }
        *slot.whole(changed) = data.lists.list(slot.list).add(text);
        break;
    case ValueKind::Text:
        // Commas and blanks are allowed, since the text is the whole rest of its line; ';' and
        // line breaks are not.
        if (text.empty() || text.find_first_of(";\r\n") != std::string_view::npos) {
            result.error = "'" + std::string(text) + "' is not a text the line can hold";
            return result;
        }
        *slot.text(changed) = std::string(text);
        break;
    }
    return apply(data, unit, address, *record, std::move(changed), slot);
}

SetResult scaleValue(UnitData& data, std::int32_t unit, const ValueAddress& address, double factor) {
    SetResult result;
    const std::optional<Target> target = targetOf(address, result.error);
    if (!target) {
        return result;
    }
    const ValueSlot& slot = *target->slot;
    // Words, names, categories and texts cannot be multiplied. As this is tested before the record
    // is looked up, it is reported as an error even for a unit that lacks the line.
    if (slot.kind != ValueKind::Whole && slot.kind != ValueKind::Decimal &&
        slot.kind != ValueKind::WholeDecimal) {
        result.error = "'" + address.name() + "' is not a number";
        return result;
    }
    if (!std::isfinite(factor)) {
        result.error = "the factor is not a number";
        return result;
    }
    const UnitRecord* record = recordOf(data, unit, address.rebalanced);
    if (record == nullptr || !hasLine(*record, target->key->piece)) {
        result.skipped = true;
        return result;
    }
    UnitRecord changed = *record;
    if (slot.kind == ValueKind::Whole) {
        // A cost of 25 times 1.1 gives 27.5 and becomes 28; -3 times 0.5 gives -1.5 and becomes
        // -2.
        const double scaled = std::round(static_cast<double>(*slot.whole(changed)) * factor);
        // Must come before the cast, which is undefined for a value outside the 32-bit range. A
        // product that overflowed to infinity is caught here as well.
        if (scaled < std::numeric_limits<std::int32_t>::min() ||
            scaled > std::numeric_limits<std::int32_t>::max()) {
            result.error = "the scaled value is beyond the range of a whole number";
            return result;
        }
        *slot.whole(changed) = static_cast<std::int32_t>(scaled);
    } else {
        double scaled = static_cast<double>(*slot.decimal(changed)) * factor;
        // Keeps a value such as stat_food whole though it lives in a float: 2 times 1.3 gives 2.6
        // and is stored as 3. A plain decimal keeps its fraction.
        if (slot.kind == ValueKind::WholeDecimal) {
            scaled = std::round(scaled);
        }
        // Checked while still a double, because the conversion to float is undefined beyond the
        // largest float.
        if (std::fabs(scaled) > std::numeric_limits<float>::max()) {
            result.error = "the scaled value is beyond the range of a number";
            return result;
        }
        *slot.decimal(changed) = static_cast<float>(scaled);
    }
    return apply(data, unit, address, *record, std::move(changed), slot);
}

} // namespace ostrel
