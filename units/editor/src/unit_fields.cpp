#include "unit_fields.h"

#include "ostrel/unit_writer.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace ostrel {

namespace {

using W = std::int32_t* (*)(UnitRecord&);
using F = float* (*)(UnitRecord&);

EditField whole(int id, W field) {
    return EditField{id, NumberKind::whole, false, 0, 0, field, nullptr};
}
EditField whole_ranged(int id, std::int32_t min, std::int32_t max, W field) {
    return EditField{id, NumberKind::whole, true, min, max, field, nullptr};
}
EditField unsigned_ranged(int id, std::int32_t min, std::int32_t max, W field) {
    return EditField{id, NumberKind::unsigned_whole, true, min, max, field, nullptr};
}
EditField decimal(int id, F field) {
    return EditField{id, NumberKind::decimal, false, 0, 0, nullptr, field};
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Decimal integer of 32 bits, whole text (after trimming). `allow_sign`: a leading '+' or '-'.
std::optional<std::int64_t> parse_integer(std::string_view text, bool allow_sign) {
    bool negative = false;
    if (allow_sign && !text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (char c : text) {
        if (!is_digit(c)) {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) {
            return std::nullopt;
        }
    }
    return negative ? -value : value;
}

// [sign] (digits [. [digits]] | . digits) [(e|E) [sign] digits], the whole text.
std::optional<float> parse_decimal(std::string_view text) {
    std::string_view number = text;
    if (!number.empty() && number.front() == '+') {
        number.remove_prefix(1); // from_chars takes no plus sign
        if (!number.empty() && number.front() == '-') {
            return std::nullopt; // one sign only: "+-1" is no number
        }
    }
    std::size_t at = number.empty() || number.front() != '-' ? 0 : 1;
    std::size_t digits = 0;
    while (at < number.size() && is_digit(number[at])) {
        ++at;
        ++digits;
    }
    if (at < number.size() && number[at] == '.') {
        ++at;
        while (at < number.size() && is_digit(number[at])) {
            ++at;
            ++digits;
        }
    }
    if (digits == 0) {
        return std::nullopt;
    }
    if (at < number.size() && (number[at] == 'e' || number[at] == 'E')) {
        ++at;
        if (at < number.size() && (number[at] == '+' || number[at] == '-')) {
            ++at;
        }
        std::size_t exponent_digits = 0;
        while (at < number.size() && is_digit(number[at])) {
            ++at;
            ++exponent_digits;
        }
        if (exponent_digits == 0) {
            return std::nullopt;
        }
    }
    if (at != number.size()) {
        return std::nullopt;
    }
    double value = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Underflow reads as zero; overflow is no number a float box can hold.
        return std::nullopt;
    }
    if (error != std::errc{} || end != number.data() + number.size()) {
        return std::nullopt;
    }
    if (!std::isfinite(value) || std::fabs(value) > double{std::numeric_limits<float>::max()}) {
        return std::nullopt;
    }
    return static_cast<float>(value);
}

} // namespace

const std::vector<EditField>& edit_fields() {
    // Captureless lambdas: each names the field (or the slot of a field) its box edits.
    static const std::vector<EditField> fields = {
        unsigned_ranged(1018, 0, 32000, [](UnitRecord& u) { return &u.soldier_count; }),
        unsigned_ranged(1020, 0, 32000, [](UnitRecord& u) { return &u.soldier_unit_count; }),
        decimal(1021, [](UnitRecord& u) { return &u.soldier_mass; }),
        whole(1070, [](UnitRecord& u) { return &u.health_soldier; }),
        whole(1071, [](UnitRecord& u) { return &u.health_mount; }),
        whole(1098, [](UnitRecord& u) { return &u.pri_armour; }),
        whole(1100, [](UnitRecord& u) { return &u.pri_skill; }),
        whole(1102, [](UnitRecord& u) { return &u.pri_shield; }),
        whole(1091, [](UnitRecord& u) { return &u.morale; }),
        whole(1177, [](UnitRecord& u) { return &u.heat; }),
        whole(1046, [](UnitRecord& u) { return &u.mount_effect_value[0]; }),
        whole(1048, [](UnitRecord& u) { return &u.mount_effect_value[1]; }),
        whole(1050, [](UnitRecord& u) { return &u.mount_effect_value[2]; }),
        whole(1106, [](UnitRecord& u) { return &u.sec_armour; }),
        whole(1108, [](UnitRecord& u) { return &u.sec_skill; }),
        whole(1173, [](UnitRecord& u) { return &u.cost[0]; }),
        whole_ranged(1074, 0, 32000, [](UnitRecord& u) { return &u.cost[1]; }),
        whole(1076, [](UnitRecord& u) { return &u.cost[2]; }),
        whole(1079, [](UnitRecord& u) { return &u.cost[3]; }),
        whole(1080, [](UnitRecord& u) { return &u.cost[4]; }),
        whole(1082, [](UnitRecord& u) { return &u.cost[5]; }),
        decimal(1055, [](UnitRecord& u) { return &u.formation_tight_width; }),
        decimal(1056, [](UnitRecord& u) { return &u.formation_tight_depth; }),
        decimal(1057, [](UnitRecord& u) { return &u.formation_loose_width; }),
        decimal(1058, [](UnitRecord& u) { return &u.formation_loose_depth; }),
        whole(1060, [](UnitRecord& u) { return &u.formation_ranks; }),
        whole(1114, [](UnitRecord& u) { return &u.pri_attack; }),
        whole(1116, [](UnitRecord& u) { return &u.pri_charge; }),
        whole(1120, [](UnitRecord& u) { return &u.pri_range; }),
        whole(1171, [](UnitRecord& u) { return &u.pri_ammo; }),
        whole(1130, [](UnitRecord& u) { return &u.pri_attack_delay; }),
        whole(1143, [](UnitRecord& u) { return &u.sec_attack; }),
        whole(1145, [](UnitRecord& u) { return &u.sec_charge; }),
        whole(1149, [](UnitRecord& u) { return &u.sec_range; }),
        whole(1175, [](UnitRecord& u) { return &u.sec_ammo; }),
        whole(1159, [](UnitRecord& u) { return &u.sec_attack_delay; }),
        whole(1183, [](UnitRecord& u) { return &u.ground[0]; }),
        whole(1184, [](UnitRecord& u) { return &u.ground[1]; }),
        whole(1185, [](UnitRecord& u) { return &u.ground[2]; }),
        whole(1186, [](UnitRecord& u) { return &u.ground[3]; }),
        whole(1189, [](UnitRecord& u) { return &u.fire_delay; }),
        whole(1190, [](UnitRecord& u) { return &u.charge_dist; }),
    };
    return fields;
}

const std::vector<ComboField>& combo_fields() {
    static const std::vector<ComboField> fields = {
        {1010, [](UnitRecord& u) { return &u.category; }},
        {1012, [](UnitRecord& u) { return &u.unit_class; }},
        {1014, [](UnitRecord& u) { return &u.voice_type; }},
        {1016, [](UnitRecord& u) { return &u.soldier_model; }},
        {1104, [](UnitRecord& u) { return &u.pri_defence_type; }},
        {1093, [](UnitRecord& u) { return &u.discipline; }},
        {1095, [](UnitRecord& u) { return &u.training; }},
        {1024, [](UnitRecord& u) { return &u.officers[0]; }},
        {1028, [](UnitRecord& u) { return &u.officers[1]; }},
        {1029, [](UnitRecord& u) { return &u.officers[2]; }},
        {1030, [](UnitRecord& u) { return &u.officers[3]; }},
        {1042, [](UnitRecord& u) { return &u.mount; }},
        {1045, [](UnitRecord& u) { return &u.mount_effect_mount[0]; }},
        {1047, [](UnitRecord& u) { return &u.mount_effect_mount[1]; }},
        {1049, [](UnitRecord& u) { return &u.mount_effect_mount[2]; }},
        {1110, [](UnitRecord& u) { return &u.sec_defence_type; }},
        {1033, [](UnitRecord& u) { return &u.ship; }},
        {1036, [](UnitRecord& u) { return &u.engine; }},
        {1039, [](UnitRecord& u) { return &u.animal; }},
        {1118, [](UnitRecord& u) { return &u.pri_missile; }},
        {1122, [](UnitRecord& u) { return &u.pri_weapon_type; }},
        {1124, [](UnitRecord& u) { return &u.pri_tech_type; }},
        {1126, [](UnitRecord& u) { return &u.pri_damage_type; }},
        {1128, [](UnitRecord& u) { return &u.pri_sound; }},
        {1147, [](UnitRecord& u) { return &u.sec_missile; }},
        {1151, [](UnitRecord& u) { return &u.sec_weapon_type; }},
        {1153, [](UnitRecord& u) { return &u.sec_tech_type; }},
        {1155, [](UnitRecord& u) { return &u.sec_damage_type; }},
        {1157, [](UnitRecord& u) { return &u.sec_sound; }},
    };
    return fields;
}

BoxReading read_box(const EditField& field, std::string_view text) {
    BoxReading reading;
    text = trim_blanks(text);
    if (field.kind == NumberKind::decimal) {
        std::optional<float> value = parse_decimal(text);
        if (!value) {
            reading.result = BoxReading::Result::not_a_number;
            return reading;
        }
        reading.decimal = *value;
        return reading;
    }
    std::optional<std::int64_t> value = parse_integer(text, field.kind == NumberKind::whole);
    if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max()) {
        reading.result = BoxReading::Result::not_a_number;
        return reading;
    }
    reading.whole = static_cast<std::int32_t>(*value);
    if (field.ranged && (reading.whole < field.min || reading.whole > field.max)) {
        reading.result = BoxReading::Result::out_of_range;
    }
    return reading;
}

std::string validation_message(const EditField& field, BoxReading::Result result) {
    if (result == BoxReading::Result::out_of_range) {
        return "Please enter an integer between " + std::to_string(field.min) + " and " +
               std::to_string(field.max) + ".";
    }
    switch (field.kind) {
    case NumberKind::whole:
        return "Please enter an integer.";
    case NumberKind::unsigned_whole:
        return "Please enter a positive integer.";
    case NumberKind::decimal:
        return "Please enter a number.";
    }
    return "Please enter a number.";
}

std::string whole_box_text(std::int32_t value) {
    return std::to_string(value);
}

std::string decimal_box_text(float value) {
    return format_float(value);
}

} // namespace ostrel
