/*
 * Flattens a unit record into an ordered list of name and text pairs, the common form in which
 * tests compare units. viewUnit does the work with a few small lambdas that turn positions,
 * numbers and floats into text, and it needs the value lists that were filled together with the
 * record. fieldOf then picks a single field out of such a view. keptOf does the same kind of
 * flattening for the texts a record keeps beside its fields, as whole values that can be compared
 * directly.
 */
#pragma once

// A unit record spelled out field by field, with every index turned into its word, so tests can compare
// units read from different files (whose value lists may differ in order) and state expectations by name.

#include "ostrel/unit_data.h"
#include "ostrel/unit_writer.h"

#include <string>
#include <utility>
#include <vector>

namespace ostrel::testing {

using UnitView = std::vector<std::pair<std::string, std::string>>;

// Index fields show their word, or "<#N>" when the position names no entry ("None" as written). Slots and
// lists are joined with "|". With `asWritten` the view shows what survives a store and a new read: officers,
// mount bonuses and formation slots closed up, no second weapon unless the unit has one, extra values as
// written.
inline UnitView viewUnit(const UnitRecord& u, const ValueLists& lists, bool asWritten = false) {
    UnitView v;
    // The store writes "None" for a position that names no entry.
    auto word = [asWritten](const ValueList& list, std::int32_t index) {
        // Null when the position names no entry. For position 0 in an empty list the result is
        // then "<#0>", or "None" with asWritten.
        const std::string* w = list.wordAt(index);
        return w ? *w : asWritten ? std::string(kNoneWord) : "<#" + std::to_string(index) + ">";
    };
    auto words = [&](const ValueList& list, const std::vector<std::int32_t>& indexes) {
        std::string text;
        for (std::size_t i = 0; i < indexes.size(); ++i) {
            text += (i ? "|" : "") + word(list, indexes[i]);
        }
        return text;
    };
    auto num = [](auto n) { return std::to_string(n); };
    // Uses the same float text as the expectations in the tests, where std::to_string would turn
    // 1.2 into "1.200000".
    auto dec = [](float f) { return formatFloat(f); };
    // Fields are appended in call order, and two whole views are equal only if names, values and
    // order all agree. A field added under a condition must therefore depend only on things that
    // are themselves compared, or on asWritten.
    auto add = [&v](std::string name, std::string value) {
        v.emplace_back(std::move(name), std::move(value));
    };

    add("type", u.type);
    add("dictionary", u.dictionary);
    add("category", word(lists.category, u.category));
    add("unit_class", word(lists.unit_class, u.unit_class));
    add("voice_type", word(lists.voice_type, u.voice_type));
    add("soldier_model", word(lists.soldierModel, u.soldierModel));
    add("soldier_count", num(u.soldierCount));
    add("soldier_unit_count", num(u.soldierUnitCount));
    add("soldier_mass", dec(u.soldierMass));
    // Position 0 is "None" and means an empty slot. Slots holding 2, 0, 1, 0 are shown as the
    // words of 2 and 1 only, the same as for slots 2, 1, 0, 0.
    if (asWritten) {
        std::vector<std::int32_t> officers;
        for (auto o : u.officers) {
            if (o != 0 && lists.officer.namesEntry(o)) {
                officers.push_back(o);
            }
        }
        add("officers", words(lists.officer, officers));
    } else {
        // Copied into a vector because words() takes one. All slots are shown, the empty ones as
        // "None".
        add("officers", words(lists.officer, {u.officers.begin(), u.officers.end()}));
    }
    add("ship", word(lists.ship, u.ship));
    add("engine", word(lists.engine, u.engine));
    add("animal", word(lists.animal, u.animal));
    add("mount", word(lists.mount, u.mount));
    std::string bonuses;
    for (std::size_t i = 0; i < 3; ++i) {
        // Drops slots that hold "None" or a position outside the list, together with their bonus
        // value, even when that value is not 0.
        if (asWritten && (u.mountEffectMount[i] == 0 || !lists.mount.namesEntry(u.mountEffectMount[i]))) {
            continue;
        }
        // Tests the text built so far and not i, because earlier slots may have been skipped: with
        // only the second slot in use the result must not begin with "|".
        bonuses += (bonuses.empty() ? "" : "|") + word(lists.mount, u.mountEffectMount[i]) + " " +
                   num(u.mountEffectValue[i]);
    }
    add("mount_effect", bonuses);
    add("formation_tight_width", dec(u.formationTightWidth));
    add("formation_tight_depth", dec(u.formationTightDepth));
    add("formation_loose_width", dec(u.formationLooseWidth));
    add("formation_loose_depth", dec(u.formationLooseDepth));
    add("formation_ranks", num(u.formationRanks));
    std::string styles;
    for (std::size_t i = 0; i < 2; ++i) {
        const std::int32_t style = u.formationStyles[i];
        if (asWritten && !lists.formation.namesEntry(style)) {
            continue; // written only when it names a formation
        }
        // A slot without a style holds -1 and shows as "-", so it cannot be confused with position
        // 0, which can be a real formation.
        styles +=
            (styles.empty() ? "" : "|") + (style == -1 ? std::string("-") : word(lists.formation, style));
    }
    add("formation_styles", styles);
    // The ten values stand in the order of the stat_pri line. An eleventh value has no field of
    // its own and appears further down as "extra.stat_pri".
    add("pri", num(u.priAttack) + "|" + num(u.priCharge) + "|" + word(lists.missile, u.priMissile) + "|" +
                   num(u.priRange) + "|" + num(u.priAmmo) + "|" + word(lists.weaponType, u.priWeaponType) +
                   "|" + word(lists.techType, u.priTechType) + "|" + word(lists.damageType, u.priDamageType) +
                   "|" + word(lists.hitSound, u.priSound) + "|" + num(u.priAttackDelay));
    add("pri_attr", words(lists.weaponAttribute, u.priAttr));
    // Added in both modes, so two units of which only one has a second weapon still differ when
    // the weapon's own fields are left out.
    add("has_secondary", u.hasSecondary ? "true" : "false");
    if (!asWritten || u.hasSecondary) {
        add("sec", num(u.secAttack) + "|" + num(u.secCharge) + "|" + word(lists.missile, u.secMissile) + "|" +
                       num(u.secRange) + "|" + num(u.secAmmo) + "|" +
                       word(lists.weaponType, u.secWeaponType) + "|" + word(lists.techType, u.secTechType) +
                       "|" + word(lists.damageType, u.secDamageType) + "|" +
                       word(lists.hitSound, u.secSound) + "|" + num(u.secAttackDelay));
        add("sec_attr", words(lists.weaponAttribute, u.secAttr));
    }
    add("health", num(u.healthSoldier) + "|" + num(u.healthMount));
    add("pri_armour", num(u.priArmour) + "|" + num(u.priSkill) + "|" + num(u.priShield) + "|" +
                          word(lists.defenceType, u.priDefenceType));
    add("sec_armour",
        num(u.secArmour) + "|" + num(u.secSkill) + "|" + word(lists.defenceType, u.secDefenceType));
    add("heat", num(u.heat));
    add("ground",
        num(u.ground[0]) + "|" + num(u.ground[1]) + "|" + num(u.ground[2]) + "|" + num(u.ground[3]));
    add("mental",
        num(u.morale) + "|" + word(lists.discipline, u.discipline) + "|" + word(lists.training, u.training));
    add("charge_dist", num(u.chargeDist));
    add("fire_delay", num(u.fireDelay));
    add("food", dec(u.food[0]) + "|" + dec(u.food[1]));
    std::string cost;
    for (std::size_t i = 0; i < 6; ++i) {
        cost += (i ? "|" : "") + num(u.cost[i]);
    }
    add("cost", cost);
    add("ownership", words(lists.ownership, u.ownership));
    add("attributes", words(lists.attribute, u.attributes));
    // Makes a std::string of its own from the kept values, so the view does not depend on the
    // record staying alive.
    auto extra = [&u](UnitPiece piece) { return std::string(u.keptValues(piece)); };
    // Tells a unit without a soldier line from one whose soldier line holds zeros, which the count
    // and mass alone could not show.
    add("has_soldier", u.hasSoldier ? "true" : "false");
    // Officers can stand on several lines, so each kept text is joined with "|". The lines "a, b,
    // c", then "d, e", then "f" fill four slots and leave "e" and "f" as two texts, shown as
    // "e|f".
    add("extra.officer", [&u] {
        std::string text;
        for (const KeptText& t : u.kept) {
            if (t.piece == UnitPiece::officer && t.kind == KeptKind::Values) {
                text += (text.empty() ? "" : "|") + std::string(u.textOf(t));
            }
        }
        return text;
    }());
    add("extra.mount_effect", extra(UnitPiece::mount_effect));
    add("extra.soldier", extra(UnitPiece::soldier));
    add("extra.formation", extra(UnitPiece::formation));
    add("extra.stat_health", extra(UnitPiece::stat_health));
    // With asWritten a missing eleventh value shows as "1". A record read from ten values
    // therefore has the same view as one whose line ended in 1, while the plain view still tells
    // them apart.
    add("extra.stat_pri", asWritten && extra(UnitPiece::stat_pri).empty() ? "1" : extra(UnitPiece::stat_pri));
    if (!asWritten || u.hasSecondary) {
        add("extra.stat_sec",
            asWritten && extra(UnitPiece::stat_sec).empty() ? "1" : extra(UnitPiece::stat_sec));
    }
    // The first entry spells out std::pair so that the type of the list can be deduced; the plain
    // braces after it convert to that type.
    for (auto [name, piece] : {std::pair{"extra.stat_pri_armour", UnitPiece::stat_pri_armour},
                               {"extra.stat_sec_armour", UnitPiece::stat_sec_armour},
                               {"extra.stat_heat", UnitPiece::stat_heat},
                               {"extra.stat_ground", UnitPiece::stat_ground},
                               {"extra.stat_mental", UnitPiece::stat_mental},
                               {"extra.stat_charge_dist", UnitPiece::stat_charge_dist},
                               {"extra.stat_fire_delay", UnitPiece::stat_fire_delay},
                               {"extra.stat_food", UnitPiece::stat_food},
                               {"extra.stat_cost", UnitPiece::stat_cost}}) {
        add(name, extra(piece));
    }
    add("english_name", std::string(u.englishName()));
    return v;
}

// A kept text of a record with its text.
struct KeptView {
    UnitPiece piece = UnitPiece::End;
    KeptKind kind = KeptKind::Line;
    std::uint32_t row = 0;
    std::string text;

    // Compares piece, kind, row and text, which lets whole vectors of kept texts be checked with a
    // single EXPECT_EQ.
    bool operator==(const KeptView&) const = default;
};

// Keeps the order of the record's kept texts. A KeptText is resolved through the record that holds
// it, so each text is copied out here.
inline std::vector<KeptView> keptOf(const UnitRecord& u) {
    std::vector<KeptView> texts;
    for (const KeptText& t : u.kept) {
        texts.push_back(KeptView{t.piece, t.kind, t.row, std::string(u.textOf(t))});
    }
    return texts;
}

// The value of one field of a view ("" with a marker when the view has no such field).
inline std::string fieldOf(const UnitView& v, const std::string& name) {
    for (const auto& [field, value] : v) {
        if (field == name) {
            return value;
        }
    }
    // An empty text is a valid field value, so returning "" for an unknown name would let a
    // misspelled field match an expected "".
    return "<no field " + name + ">";
}

} // namespace ostrel::testing
