#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// The lines of a unit block as the store writes them, in this order. Text of the file that the record's
// fields do not hold is kept with the line it belongs to or follows, so the store writes it back there.
enum class UnitPiece : std::uint8_t {
    leading, // before the `type` line: the comments above the unit
    type,
    dictionary,
    category,
    unit_class,
    voice_type,
    soldier,
    officer,
    ship,
    engine,
    animal,
    mount,
    mount_effect,
    attributes,
    formation,
    stat_health,
    stat_pri,
    stat_pri_attr,
    stat_sec,
    stat_sec_attr,
    stat_pri_armour,
    stat_sec_armour,
    stat_heat,
    stat_ground,
    stat_mental,
    stat_charge_dist,
    stat_fire_delay,
    stat_food,
    stat_cost,
    ownership,
    end, // after every other line of the block: a `rebalance_statblock` line and everything after it
};
inline constexpr int unit_piece_count = static_cast<int>(UnitPiece::end) + 1;

enum class KeptKind : std::uint8_t {
    // Values after those the record holds, as read and joined by ", ", written after the record's values on
    // the piece's line ("0.73" after the ten weapon values, "camel +4" after three mount bonuses). For
    // `officer` each entry is one officer beyond the fourth, written on an `officer` line of its own.
    values,
    // A comment at the end of the piece's line, with the blanks before it ("      ; Hastati"). For
    // `officer`, `row` is the officer's number (0 to 3 the slots, 4 on the officers beyond them).
    comment,
    // A whole line as read: a comment, a blank or indented line, a line whose key the record does not hold.
    // Written after the piece's line (`leading`: before the `type` line).
    line,
};

// Text of the file kept as read: bytes [start, start + size) of its record's `kept_bytes`. A record's kept
// texts stand in the order of their pieces, and in file order within a piece.
struct KeptText {
    UnitPiece piece = UnitPiece::end;
    KeptKind kind = KeptKind::line;
    std::uint32_t row = 0;
    std::uint32_t start = 0;
    std::uint32_t size = 0;

    bool operator==(const KeptText&) const = default;
};

// One unit block of the unit data file. Word-valued fields hold a position in their value list (see
// ValueLists); in `officers`, `ship`, `engine`, `animal`, `mount` and `mount_effect_mount` position 0 is the
// list's "None" and means none; in `formation_styles` none is -1. Texts are the file's bytes, unconverted.
// A record is a plain value: copies own their texts and lists.
struct UnitRecord {
    std::string type;                                 // `type`: all its values joined by one blank
    std::string dictionary;                           // `dictionary`; the window lists units by it
    std::int32_t category = 0;                        // category list
    std::int32_t unit_class = 0;                      // class list (`class`)
    std::int32_t voice_type = 0;                      // voice type list
    std::int32_t soldier_model = 0;                   // soldier model list (`soldier` value 1)
    std::int32_t soldier_count = 0;                   // `soldier` value 2
    std::int32_t soldier_unit_count = 0;              // `soldier` value 3
    float soldier_mass = 0;                           // `soldier` value 4
    std::array<std::int32_t, 4> officers{};           // officer list; 0 marks an empty slot
    std::int32_t ship = 0;                            // ship list; 0 = no ship
    std::int32_t engine = 0;                          // engine list; 0 = none
    std::int32_t animal = 0;                          // animal list; 0 = none
    std::int32_t mount = 0;                           // mount list; 0 = none
    std::array<std::int32_t, 3> mount_effect_mount{}; // mount list: the opponent of each bonus; 0 = empty
    std::array<std::int32_t, 3> mount_effect_value{}; // the bonus against that opponent
    float formation_tight_width = 0;
    float formation_tight_depth = 0;
    float formation_loose_width = 0;
    float formation_loose_depth = 0;
    std::int32_t formation_ranks = 0;
    std::array<std::int32_t, 2> formation_styles{-1, -1}; // formation list; -1 = no formation in the slot

    std::int32_t pri_attack = 0;
    std::int32_t pri_charge = 0;
    std::int32_t pri_missile = 0; // missile list
    std::int32_t pri_range = 0;
    std::int32_t pri_ammo = 0;
    std::int32_t pri_weapon_type = 0; // weapon type list
    std::int32_t pri_tech_type = 0;   // tech type list
    std::int32_t pri_damage_type = 0; // damage type list
    std::int32_t pri_sound = 0;       // hit sound list
    std::int32_t pri_attack_delay = 0;

    std::int32_t sec_attack = 0;
    std::int32_t sec_charge = 0;
    std::int32_t sec_missile = 0;
    std::int32_t sec_range = 0;
    std::int32_t sec_ammo = 0;
    std::int32_t sec_weapon_type = 0;
    std::int32_t sec_tech_type = 0;
    std::int32_t sec_damage_type = 0;
    std::int32_t sec_sound = 0;
    std::int32_t sec_attack_delay = 0;

    std::int32_t health_soldier = 0; // `stat_health` value 1
    std::int32_t pri_armour = 0;     // `stat_pri_armour` values 1 to 4
    std::int32_t pri_skill = 0;
    std::int32_t pri_shield = 0;
    std::int32_t pri_defence_type = 0; // defence type list
    std::int32_t health_mount = 0;     // `stat_health` value 2
    std::int32_t sec_armour = 0;       // `stat_sec_armour` values 1 to 3
    std::int32_t sec_skill = 0;
    std::int32_t sec_defence_type = 0;    // defence type list
    std::int32_t heat = 0;                // `stat_heat`
    std::array<std::int32_t, 4> ground{}; // `stat_ground`: thicket (scrub), desert, forest, snow
    std::int32_t morale = 0;              // `stat_mental` value 1
    std::int32_t discipline = 0;          // discipline list
    std::int32_t training = 0;            // training list
    std::int32_t charge_dist = 0;         // `stat_charge_dist`
    std::array<float, 2> food{};          // `stat_food`; read as whole numbers
    std::array<std::int32_t, 6> cost{};   // `stat_cost`: training time, campaign cost, experience upgrade,
                                          // weapon upgrade, armour upgrade, custom battle
    bool has_secondary = false;  // set by a `stat_sec` line; `stat_sec`/`stat_sec_attr` written only then
    bool has_soldier = false;    // set by a `soldier` line; the `soldier` line is written only then (a unit
                                 // whose men a `soldiers` block names has none)
    std::int32_t fire_delay = 0; // `stat_fire_delay`, cut toward zero
    std::vector<std::int32_t> ownership;  // ownership list
    std::vector<std::int32_t> attributes; // attribute list
    std::vector<std::int32_t> pri_attr;   // weapon attribute list
    std::vector<std::int32_t> sec_attr;   // weapon attribute list

    std::vector<KeptText> kept; // what the fields above do not hold, written back at its place
    std::string kept_bytes;     // the texts of `kept`, one after the other

    // The text of one of the record's kept texts.
    std::string_view text_of(const KeptText& text) const {
        return std::string_view(kept_bytes).substr(text.start, text.size);
    }
    // Adds a kept text after the others (the reader keeps them in the order of their pieces).
    void keep(UnitPiece piece, KeptKind kind, std::uint32_t row, std::string_view text);

    // The unit's English name: the comment after its `dictionary` tag ("; Hastati" gives "Hastati"), or
    // empty.
    std::string_view english_name() const;
    // The kept values of a piece's line (empty when none).
    std::string_view kept_values(UnitPiece piece) const;

    bool operator==(const UnitRecord&) const = default;
};

// The units of the file in the order of their `type` lines. Units are never added after loading, removed or
// reordered; the window edits records in place. A unit stays where it is in memory while others are added.
class UnitCollection {
public:
    void append(const UnitRecord& unit) { units_.push_back(unit); }
    void append(UnitRecord&& unit) { units_.push_back(std::move(unit)); }
    std::int32_t size() const { return static_cast<std::int32_t>(units_.size()); }
    bool empty() const { return units_.empty(); }
    // Unchecked: `index` must be in [0, size()).
    UnitRecord& at(std::int32_t index) { return units_[static_cast<std::size_t>(index)]; }
    const UnitRecord& at(std::int32_t index) const { return units_[static_cast<std::size_t>(index)]; }
    // nullptr when the position names no unit.
    UnitRecord* find(std::int32_t index) {
        return index >= 0 && index < size() ? &units_[static_cast<std::size_t>(index)] : nullptr;
    }
    const UnitRecord* find(std::int32_t index) const {
        return index >= 0 && index < size() ? &units_[static_cast<std::size_t>(index)] : nullptr;
    }

    auto begin() { return units_.begin(); }
    auto end() { return units_.end(); }
    auto begin() const { return units_.begin(); }
    auto end() const { return units_.end(); }

private:
    // A deque: growing it never moves or copies the units already read, so reading takes no more memory
    // than the units themselves.
    std::deque<UnitRecord> units_;
};

} // namespace ostrel
