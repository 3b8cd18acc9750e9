/*
 * Tells, for one piece of a unit block, whether two records hold the same values in the fields
 * that its lines set. Words are compared as positions in the value lists, so both records must
 * have been read with the same lists; otherwise equal numbers could stand for different words.
 * Kept texts, such as comments and surplus values, and the rebalanced block are not looked at. A
 * field added to a piece has to be added to its case here, or a change to it goes unnoticed.
 */
#include "unit_block.h"

#include <cstring>

namespace ostrel {

namespace {

// Floats compare by their bits, as the digest does: a value the user typed again is the same value.
bool same(float a, float b) {
    // By bits, 0 and -0 differ although == calls them equal, and a NaN equals another with the
    // same bits.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

bool samePiece(const UnitRecord& a, const UnitRecord& b, UnitPiece piece) {
    switch (piece) {
    // Neither piece sets a field. Since pieceOfKey() gives End for a key the record does not hold,
    // such lines count as the same here whatever their text.
    case UnitPiece::Leading:
    case UnitPiece::End:
        return true;
    case UnitPiece::type:
        return a.type == b.type;
    case UnitPiece::dictionary:
        return a.dictionary == b.dictionary;
    case UnitPiece::category:
        return a.category == b.category;
    case UnitPiece::unit_class:
        return a.unit_class == b.unit_class;
    case UnitPiece::voice_type:
        return a.voice_type == b.voice_type;
    case UnitPiece::soldier:
        // With hasSoldier compared too, a record without the line differs from one whose line
        // happens to give the default values.
        return a.hasSoldier == b.hasSoldier && a.soldierModel == b.soldierModel &&
               a.soldierCount == b.soldierCount && a.soldierUnitCount == b.soldierUnitCount &&
               same(a.soldierMass, b.soldierMass);
    case UnitPiece::officer:
        // Compared slot by slot: the same officers in another order are a difference.
        return a.officers == b.officers;
    case UnitPiece::ship:
        return a.ship == b.ship;
    case UnitPiece::engine:
        return a.engine == b.engine;
    case UnitPiece::animal:
        return a.animal == b.animal;
    case UnitPiece::mount:
        return a.mount == b.mount;
    case UnitPiece::mount_effect:
        // Opponent and bonus belong together by slot, so both arrays have to match.
        return a.mountEffectMount == b.mountEffectMount && a.mountEffectValue == b.mountEffectValue;
    case UnitPiece::attributes:
        // Order and repeats count, as in the other word lists: "a, b" differs from "b, a".
        return a.attributes == b.attributes;
    case UnitPiece::formation:
        return same(a.formationTightWidth, b.formationTightWidth) &&
               same(a.formationTightDepth, b.formationTightDepth) &&
               same(a.formationLooseWidth, b.formationLooseWidth) &&
               same(a.formationLooseDepth, b.formationLooseDepth) && a.formationRanks == b.formationRanks &&
               a.formationStyles == b.formationStyles;
    case UnitPiece::stat_health:
        return a.healthSoldier == b.healthSoldier && a.healthMount == b.healthMount;
    case UnitPiece::stat_pri:
        return a.priAttack == b.priAttack && a.priCharge == b.priCharge && a.priMissile == b.priMissile &&
               a.priRange == b.priRange && a.priAmmo == b.priAmmo && a.priWeaponType == b.priWeaponType &&
               a.priTechType == b.priTechType && a.priDamageType == b.priDamageType &&
               a.priSound == b.priSound && a.priAttackDelay == b.priAttackDelay;
    case UnitPiece::stat_pri_attr:
        return a.priAttr == b.priAttr;
    case UnitPiece::stat_sec:
        return a.hasSecondary == b.hasSecondary && a.secAttack == b.secAttack && a.secCharge == b.secCharge &&
               a.secMissile == b.secMissile && a.secRange == b.secRange && a.secAmmo == b.secAmmo &&
               a.secWeaponType == b.secWeaponType && a.secTechType == b.secTechType &&
               a.secDamageType == b.secDamageType && a.secSound == b.secSound &&
               a.secAttackDelay == b.secAttackDelay;
    case UnitPiece::stat_sec_attr:
        // hasSecondary belongs here as well as under stat_sec: attributes of a unit without a
        // secondary weapon are not written, so switching the weapon on or off affects this line
        // even when secAttr stays the same.
        return a.hasSecondary == b.hasSecondary && a.secAttr == b.secAttr;
    case UnitPiece::stat_pri_armour:
        return a.priArmour == b.priArmour && a.priSkill == b.priSkill && a.priShield == b.priShield &&
               a.priDefenceType == b.priDefenceType;
    case UnitPiece::stat_sec_armour:
        return a.secArmour == b.secArmour && a.secSkill == b.secSkill && a.secDefenceType == b.secDefenceType;
    case UnitPiece::stat_heat:
        return a.heat == b.heat;
    case UnitPiece::stat_ground:
        return a.ground == b.ground;
    case UnitPiece::stat_mental:
        return a.morale == b.morale && a.discipline == b.discipline && a.training == b.training;
    case UnitPiece::stat_charge_dist:
        return a.chargeDist == b.chargeDist;
    case UnitPiece::stat_fire_delay:
        return a.fireDelay == b.fireDelay;
    case UnitPiece::stat_food:
        // Food is whole numbers held as floats, hence the comparison by bits, while the fire delay
        // above is an integer.
        return same(a.food[0], b.food[0]) && same(a.food[1], b.food[1]);
    case UnitPiece::stat_cost:
        return a.cost == b.cost;
    case UnitPiece::ownership:
        return a.ownership == b.ownership;
    }
    // Only a value outside the listed pieces gets here, and it has no fields that could differ.
    return true;
}

} // namespace ostrel
