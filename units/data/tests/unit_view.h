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
// lists are joined with "|". With `as_written` the view shows what survives a store and a new read: officers,
// mount bonuses and formation slots closed up, no second weapon unless the unit has one, extra values as
// written.
inline UnitView view_unit(const UnitRecord& u, const ValueLists& lists, bool as_written = false) {
    UnitView v;
    // The store writes "None" for a position that names no entry.
    auto word = [as_written](const ValueList& list, std::int32_t index) {
        const std::string* w = list.word_at(index);
        return w ? *w : as_written ? std::string(none_word) : "<#" + std::to_string(index) + ">";
    };
    auto words = [&](const ValueList& list, const std::vector<std::int32_t>& indexes) {
        std::string text;
        for (std::size_t i = 0; i < indexes.size(); ++i) {
            text += (i ? "|" : "") + word(list, indexes[i]);
        }
        return text;
    };
    auto num = [](auto n) { return std::to_string(n); };
    auto dec = [](float f) { return format_float(f); };
    auto add = [&v](std::string name, std::string value) {
        v.emplace_back(std::move(name), std::move(value));
    };

    add("type", u.type);
    add("dictionary", u.dictionary);
    add("category", word(lists.category, u.category));
    add("unit_class", word(lists.unit_class, u.unit_class));
    add("voice_type", word(lists.voice_type, u.voice_type));
    add("soldier_model", word(lists.soldier_model, u.soldier_model));
    add("soldier_count", num(u.soldier_count));
    add("soldier_unit_count", num(u.soldier_unit_count));
    add("soldier_mass", dec(u.soldier_mass));
    if (as_written) {
        std::vector<std::int32_t> officers;
        for (auto o : u.officers) {
            if (o != 0 && lists.officer.names_entry(o)) {
                officers.push_back(o);
            }
        }
        add("officers", words(lists.officer, officers));
    } else {
        add("officers", words(lists.officer, {u.officers.begin(), u.officers.end()}));
    }
    add("ship", word(lists.ship, u.ship));
    add("engine", word(lists.engine, u.engine));
    add("animal", word(lists.animal, u.animal));
    add("mount", word(lists.mount, u.mount));
    std::string bonuses;
    for (std::size_t i = 0; i < 3; ++i) {
        if (as_written &&
            (u.mount_effect_mount[i] == 0 || !lists.mount.names_entry(u.mount_effect_mount[i]))) {
            continue;
        }
        bonuses += (bonuses.empty() ? "" : "|") + word(lists.mount, u.mount_effect_mount[i]) + " " +
                   num(u.mount_effect_value[i]);
    }
    add("mount_effect", bonuses);
    add("formation_tight_width", dec(u.formation_tight_width));
    add("formation_tight_depth", dec(u.formation_tight_depth));
    add("formation_loose_width", dec(u.formation_loose_width));
    add("formation_loose_depth", dec(u.formation_loose_depth));
    add("formation_ranks", num(u.formation_ranks));
    std::string styles;
    for (std::size_t i = 0; i < 2; ++i) {
        const std::int32_t style = u.formation_styles[i];
        if (as_written && !lists.formation.names_entry(style)) {
            continue; // written only when it names a formation
        }
        styles +=
            (styles.empty() ? "" : "|") + (style == -1 ? std::string("-") : word(lists.formation, style));
    }
    add("formation_styles", styles);
    add("pri", num(u.pri_attack) + "|" + num(u.pri_charge) + "|" + word(lists.missile, u.pri_missile) + "|" +
                   num(u.pri_range) + "|" + num(u.pri_ammo) + "|" +
                   word(lists.weapon_type, u.pri_weapon_type) + "|" + word(lists.tech_type, u.pri_tech_type) +
                   "|" + word(lists.damage_type, u.pri_damage_type) + "|" +
                   word(lists.hit_sound, u.pri_sound) + "|" + num(u.pri_attack_delay));
    add("pri_attr", words(lists.weapon_attribute, u.pri_attr));
    add("has_secondary", u.has_secondary ? "true" : "false");
    if (!as_written || u.has_secondary) {
        add("sec", num(u.sec_attack) + "|" + num(u.sec_charge) + "|" + word(lists.missile, u.sec_missile) +
                       "|" + num(u.sec_range) + "|" + num(u.sec_ammo) + "|" +
                       word(lists.weapon_type, u.sec_weapon_type) + "|" +
                       word(lists.tech_type, u.sec_tech_type) + "|" +
                       word(lists.damage_type, u.sec_damage_type) + "|" + word(lists.hit_sound, u.sec_sound) +
                       "|" + num(u.sec_attack_delay));
        add("sec_attr", words(lists.weapon_attribute, u.sec_attr));
    }
    add("health", num(u.health_soldier) + "|" + num(u.health_mount));
    add("pri_armour", num(u.pri_armour) + "|" + num(u.pri_skill) + "|" + num(u.pri_shield) + "|" +
                          word(lists.defence_type, u.pri_defence_type));
    add("sec_armour",
        num(u.sec_armour) + "|" + num(u.sec_skill) + "|" + word(lists.defence_type, u.sec_defence_type));
    add("heat", num(u.heat));
    add("ground",
        num(u.ground[0]) + "|" + num(u.ground[1]) + "|" + num(u.ground[2]) + "|" + num(u.ground[3]));
    add("mental",
        num(u.morale) + "|" + word(lists.discipline, u.discipline) + "|" + word(lists.training, u.training));
    add("charge_dist", num(u.charge_dist));
    add("fire_delay", num(u.fire_delay));
    add("food", dec(u.food[0]) + "|" + dec(u.food[1]));
    std::string cost;
    for (std::size_t i = 0; i < 6; ++i) {
        cost += (i ? "|" : "") + num(u.cost[i]);
    }
    add("cost", cost);
    add("ownership", words(lists.ownership, u.ownership));
    add("attributes", words(lists.attribute, u.attributes));
    auto extra = [&u](UnitPiece piece) { return std::string(u.kept_values(piece)); };
    add("has_soldier", u.has_soldier ? "true" : "false");
    add("extra.officer", [&u] {
        std::string text;
        for (const KeptText& t : u.kept) {
            if (t.piece == UnitPiece::officer && t.kind == KeptKind::values) {
                text += (text.empty() ? "" : "|") + std::string(u.text_of(t));
            }
        }
        return text;
    }());
    add("extra.mount_effect", extra(UnitPiece::mount_effect));
    add("extra.soldier", extra(UnitPiece::soldier));
    add("extra.formation", extra(UnitPiece::formation));
    add("extra.stat_health", extra(UnitPiece::stat_health));
    add("extra.stat_pri",
        as_written && extra(UnitPiece::stat_pri).empty() ? "1" : extra(UnitPiece::stat_pri));
    if (!as_written || u.has_secondary) {
        add("extra.stat_sec",
            as_written && extra(UnitPiece::stat_sec).empty() ? "1" : extra(UnitPiece::stat_sec));
    }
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
    add("english_name", std::string(u.english_name()));
    return v;
}

// A kept text of a record with its text.
struct KeptView {
    UnitPiece piece = UnitPiece::end;
    KeptKind kind = KeptKind::line;
    std::uint32_t row = 0;
    std::string text;

    bool operator==(const KeptView&) const = default;
};

inline std::vector<KeptView> kept_of(const UnitRecord& u) {
    std::vector<KeptView> texts;
    for (const KeptText& t : u.kept) {
        texts.push_back(KeptView{t.piece, t.kind, t.row, std::string(u.text_of(t))});
    }
    return texts;
}

// The value of one field of a view ("" with a marker when the view has no such field).
inline std::string field_of(const UnitView& v, const std::string& name) {
    for (const auto& [field, value] : v) {
        if (field == name) {
            return value;
        }
    }
    return "<no field " + name + ">";
}

} // namespace ostrel::testing
