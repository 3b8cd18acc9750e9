#pragma once

#include "ostrel/unit_record.h"

#include <cstdint>

namespace ostrel {

// The ten values of a `stat_pri` or `stat_sec` line, in the line's order, as fields of a record, so that the
// reader and the writer handle both weapons with one walk each.
struct WeaponFields {
    std::int32_t UnitRecord::*attack;
    std::int32_t UnitRecord::*charge;
    std::int32_t UnitRecord::*missile;
    std::int32_t UnitRecord::*range;
    std::int32_t UnitRecord::*ammo;
    std::int32_t UnitRecord::*weaponType;
    std::int32_t UnitRecord::*techType;
    std::int32_t UnitRecord::*damageType;
    std::int32_t UnitRecord::*sound;
    std::int32_t UnitRecord::*attackDelay;
};

inline constexpr WeaponFields kPrimaryWeapon{
    &UnitRecord::priAttack, &UnitRecord::priCharge,     &UnitRecord::priMissile,  &UnitRecord::priRange,
    &UnitRecord::priAmmo,   &UnitRecord::priWeaponType, &UnitRecord::priTechType, &UnitRecord::priDamageType,
    &UnitRecord::priSound,  &UnitRecord::priAttackDelay};
inline constexpr WeaponFields kSecondaryWeapon{
    &UnitRecord::secAttack, &UnitRecord::secCharge,     &UnitRecord::secMissile,  &UnitRecord::secRange,
    &UnitRecord::secAmmo,   &UnitRecord::secWeaponType, &UnitRecord::secTechType, &UnitRecord::secDamageType,
    &UnitRecord::secSound,  &UnitRecord::secAttackDelay};

} // namespace ostrel
