/*
 * Turns the control table of window_controls.inc into typed field lists, and reads the numbers
 * typed into edit boxes. CONTROL expands a table line into a Row that pairs a Control with a
 * Binding; rows() builds the table once, and the functions below pick from it in table order. Edit
 * and combo entries carry accessor functions instead of pointers to data, so one shared table
 * serves whichever UnitRecord is passed in. On the reading side, read_box trims, parses and
 * range-checks a text, and validation_message words its result for the user.
 */
#include "unit_fields.h"

#include "ostrel/unit_writer.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

namespace ostrel {

namespace {

using W = std::int32_t* (*)(UnitRecord&);
using F = float* (*)(UnitRecord&);

// The number checks named in the table's check column of the edit boxes.
namespace number_checks {
// Not ranged, so read_box ignores the two zeros and only the limits of 32 bits apply.
constexpr NumberCheck whole{NumberKind::whole, false, 0, 0};
constexpr NumberCheck whole_0_to_32000{NumberKind::whole, true, 0, 32000};
// Same limits as above, but without a sign: "-5" is out of range for whole_0_to_32000 and not a
// number here, and "+5" is accepted there but not here.
constexpr NumberCheck unsigned_0_to_32000{NumberKind::unsigned_whole, true, 0, 32000};
constexpr NumberCheck decimal{NumberKind::decimal, false, 0, 0};
} // namespace number_checks

// The value lists named in the table's check column of the combos.
struct ComboFill {
    ValueListId list;
    // Whether combo_items puts extra_none_item after the words of the list.
    bool extra_none;
};
namespace combo_fills {
constexpr ComboFill category{ValueListId::category, false};
constexpr ComboFill unit_class{ValueListId::unit_class, false};
constexpr ComboFill voice_type{ValueListId::voice_type, false};
constexpr ComboFill soldier_model{ValueListId::soldier_model, false};
constexpr ComboFill officer{ValueListId::officer, false};
constexpr ComboFill ship{ValueListId::ship, false};
constexpr ComboFill engine_and_none{ValueListId::engine, true};
constexpr ComboFill animal_and_none{ValueListId::animal, true};
constexpr ComboFill mount{ValueListId::mount, false};
constexpr ComboFill missile{ValueListId::missile, false};
constexpr ComboFill weapon_type_and_none{ValueListId::weapon_type, true};
constexpr ComboFill tech_type_and_none{ValueListId::tech_type, true};
constexpr ComboFill damage_type{ValueListId::damage_type, false};
constexpr ComboFill hit_sound_and_none{ValueListId::hit_sound, true};
constexpr ComboFill defence_type{ValueListId::defence_type, false};
constexpr ComboFill discipline{ValueListId::discipline, false};
constexpr ComboFill training{ValueListId::training, false};
} // namespace combo_fills

// What a row binds, by its kind; rows of other kinds bind nothing.
struct Binding {
    NumberCheck number;
    W whole = nullptr;
    F decimal = nullptr;
    // The defaults of `fill` and `group` are real values that also stand in rows of other kinds,
    // so control.kind has to be checked before either is used.
    ComboFill fill{ValueListId::category, false};
    W position = nullptr;
    CheckGroup group = CheckGroup::formation_styles;
    std::string_view word;
};

// The accessor's return type decides which pointer is set: float* goes to `decimal`, anything else
// to `whole`, where a field that is not a std::int32_t fails to compile. read_box goes by the kind
// in the check and not by the accessor, so a table row must pair `decimal` with a float field.
template <typename Accessor> Binding bind_edit(NumberCheck check, Accessor accessor) {
    Binding binding;
    binding.number = check;
    using Target = decltype(accessor(std::declval<UnitRecord&>()));
    if constexpr (std::is_same_v<Target, float*>) {
        binding.decimal = accessor;
    } else {
        binding.whole = accessor;
    }
    return binding;
}

Binding bind_combo(ComboFill fill, W position) {
    Binding binding;
    binding.fill = fill;
    binding.position = position;
    return binding;
}

Binding bind_check(CheckGroup group, std::string_view word) {
    Binding binding;
    binding.group = group;
    binding.word = word;
    return binding;
}

struct Row {
    Control control;
    Binding binding;
};

// Captureless lambdas: each names the field (or the slot of a field) its control edits.
#define BIND_edit(field, check) bind_edit(number_checks::check, [](UnitRecord& u) { return &u.field; })
#define BIND_combo(field, check) bind_combo(combo_fills::check, [](UnitRecord& u) { return &u.field; })
// In a check row the field column names a CheckGroup enumerator and the check column is the word
// itself. It becomes a string literal, so the string_view in the Binding stays valid for the whole
// run.
#define BIND_check(field, check) bind_check(CheckGroup::field, #check)
// The kinds from here on bind nothing, yet each needs its macro because CONTROL pastes the kind
// onto BIND_.
#define BIND_list(field, check)                                                                              \
    Binding {}
#define BIND_button(field, check)                                                                            \
    Binding {}
#define BIND_group(field, check)                                                                             \
    Binding {}
#define BIND_label(field, check)                                                                             \
    Binding {}
#define BIND_text(field, check)                                                                              \
    Binding {}
#define BIND_units(field, check)                                                                             \
    Binding {}
// The kind is used twice: `edit` gives both ControlKind::edit and BIND_edit. A new kind therefore
// needs an enumerator and a BIND_ macro before the table can use it.
#define CONTROL(id, name, label, kind, field, check)                                                         \
    Row{Control{id, #name, label, ControlKind::kind}, BIND_##kind(field, check)},

// Built on the first call from the table lines, which expand to comma-ended Row initializers
// inside the braces.
const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
#include "window_controls.inc"
    };
    return table;
}

#undef CONTROL

// Only space and tab count as blank; a line break inside or around a number makes it unreadable.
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
    // Catches an empty text and a lone sign, so the loop sees at least one character.
    if (text.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (char c : text) {
        if (!is_digit(c)) {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        // Allows one more than the largest 32-bit value so that "-2147483648" can be read;
        // read_box turns away the positive 2147483648. Stopping here also keeps the 64-bit product
        // from overflowing on long texts.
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
    // Steps over a leading minus, which stays in `number` for from_chars to read.
    std::size_t at = number.empty() || number.front() != '-' ? 0 : 1;
    // Counts digits on both sides of the point together, so "5." and ".5" pass while "." and "-"
    // fail.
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
        // An exponent mark needs digits after it: "1e5" passes, "1e" and "1e+" do not.
        if (exponent_digits == 0) {
            return std::nullopt;
        }
    }
    if (at != number.size()) {
        return std::nullopt;
    }
    double value = 0;
    // The scan above has settled the form, because from_chars alone would accept "inf" and "nan"
    // and would stop without an error after the "1.5" of "1.5x".
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Underflow reads as zero; overflow is no number a float box can hold.
        return std::nullopt;
    }
    if (error != std::errc{} || end != number.data() + number.size()) {
        return std::nullopt;
    }
    // The value is read as a double, so "1e39" gets this far; it is refused before the cast
    // because no float can hold it.
    if (!std::isfinite(value) || std::fabs(value) > double{std::numeric_limits<float>::max()}) {
        return std::nullopt;
    }
    return static_cast<float>(value);
}

} // namespace

const std::vector<Control>& controls() {
    static const std::vector<Control> all = [] {
        std::vector<Control> list;
        for (const Row& row : rows()) {
            list.push_back(row.control);
        }
        return list;
    }();
    return all;
}

// Returns null for an unknown id and for 0, even if a row carries 0. The pointer leads into the
// static list of controls() and stays valid for the whole run.
const Control* control_with_id(int id) {
    for (const Control& control : controls()) {
        if (id != 0 && control.id == id) {
            return &control;
        }
    }
    return nullptr;
}

// In each entry one of the two accessors is set and the other is null, as bind_edit chose.
const std::vector<EditField>& edit_fields() {
    static const std::vector<EditField> fields = [] {
        std::vector<EditField> list;
        for (const Row& row : rows()) {
            if (row.control.kind == ControlKind::edit) {
                const Binding& b = row.binding;
                list.push_back(EditField{row.control.id, row.control.label, b.number.kind, b.number.ranged,
                                         b.number.min, b.number.max, b.whole, b.decimal});
            }
        }
        return list;
    }();
    return fields;
}

const std::vector<ComboField>& combo_fields() {
    static const std::vector<ComboField> fields = [] {
        std::vector<ComboField> list;
        for (const Row& row : rows()) {
            if (row.control.kind == ControlKind::combo) {
                const Binding& b = row.binding;
                list.push_back(ComboField{row.control.id, row.control.label, b.fill.list, b.fill.extra_none,
                                          b.position});
            }
        }
        return list;
    }();
    return fields;
}

// The extra item goes last so that the words before it keep their list indices as item positions:
// with three words it stands at 3, which is no index of the list.
std::vector<std::string> combo_items(const ComboField& combo, const ValueLists& lists) {
    std::vector<std::string> items = lists.list(combo.list).words();
    if (combo.extra_none) {
        items.emplace_back(extra_none_item);
    }
    return items;
}

// Built anew on each call, unlike the lists above, since the result depends on the group.
std::vector<CheckField> check_fields(CheckGroup group) {
    std::vector<CheckField> list;
    for (const Row& row : rows()) {
        if (row.control.kind == ControlKind::check && row.binding.group == group) {
            list.push_back(CheckField{row.control.id, row.control.label, group, row.binding.word});
        }
    }
    return list;
}

// `whole` or `decimal` is filled according to the field's kind. An out-of-range integer is still
// stored in `whole`, so callers must look at `result` before using the number.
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
    // A sign is read only for NumberKind::whole; in an unsigned box "-1" and "+1" are both not a
    // number.
    std::optional<std::int64_t> value = parse_integer(text, field.kind == NumberKind::whole);
    if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max()) {
        reading.result = BoxReading::Result::not_a_number;
        return reading;
    }
    reading.whole = static_cast<std::int32_t>(*value);
    // Both limits are allowed values: with 0 to 32000, 32000 passes and 32001 is out of range.
    if (field.ranged && (reading.whole < field.min || reading.whole > field.max)) {
        reading.result = BoxReading::Result::out_of_range;
    }
    return reading;
}

std::string validation_message(const EditField& field, BoxReading::Result result) {
    // Takes precedence over the kind and names the limits, which mean something only for a ranged
    // field, the one sort read_box reports as out of range.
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
    // Reached only if `kind` holds none of the enumerators above.
    return "Please enter a number.";
}

std::string whole_box_text(std::int32_t value) {
    return std::to_string(value);
}

std::string decimal_box_text(float value) {
    return format_float(value);
}

} // namespace ostrel
