/*
 * Turns the control table in window_controls.inc into the typed lists the unit editor works with,
 * and converts between box texts and numbers. The CONTROL macros make one Row per table line,
 * pairing the control with a Binding that holds a field accessor and its check, a value list, or a
 * check box word, depending on the kind. controls(), editFields(), comboFields() and checkFields()
 * are views of rows() that keep its order. A text passes from readBox() through trimming to
 * parseInteger() or parseDecimal(); no record is touched on the way, and the value comes back with
 * a result code.
 */
#include "ostrel/unit_fields.h"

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
namespace numberChecks {
// The two zeros are not bounds here: readBox() looks at min and max only when ranged is true.
constexpr NumberCheck kWhole{NumberKind::Whole, false, 0, 0};
// Both ends belong to the range: 0 and 32000 pass, 32001 does not.
constexpr NumberCheck kWhole0To32000{NumberKind::Whole, true, 0, 32000};
// Differs from kWhole0To32000 in taking no sign: "-5" is not a number here, but there it is a
// number out of range.
constexpr NumberCheck kUnsigned0To32000{NumberKind::UnsignedWhole, true, 0, 32000};
constexpr NumberCheck kDecimal{NumberKind::Decimal, false, 0, 0};
} // namespace numberChecks

// The value lists named in the table's check column of the combos.
struct ComboFill {
    ValueListId list;
    // True makes comboItems() put one more item after the words of the list.
    bool extraNone;
};
namespace comboFills {
constexpr ComboFill kCategory{ValueListId::Category, false};
constexpr ComboFill kUnitClass{ValueListId::UnitClass, false};
constexpr ComboFill kVoiceType{ValueListId::VoiceType, false};
constexpr ComboFill kSoldierModel{ValueListId::SoldierModel, false};
constexpr ComboFill kOfficer{ValueListId::Officer, false};
constexpr ComboFill kShip{ValueListId::Ship, false};
constexpr ComboFill kEngineAndNone{ValueListId::Engine, true};
constexpr ComboFill kAnimalAndNone{ValueListId::Animal, true};
constexpr ComboFill kMount{ValueListId::Mount, false};
constexpr ComboFill kMissile{ValueListId::Missile, false};
constexpr ComboFill kWeaponTypeAndNone{ValueListId::WeaponType, true};
constexpr ComboFill kTechTypeAndNone{ValueListId::TechType, true};
constexpr ComboFill kDamageType{ValueListId::DamageType, false};
constexpr ComboFill kHitSoundAndNone{ValueListId::HitSound, true};
constexpr ComboFill kDefenceType{ValueListId::DefenceType, false};
constexpr ComboFill kDiscipline{ValueListId::Discipline, false};
constexpr ComboFill kTraining{ValueListId::Training, false};
} // namespace comboFills

// What a row binds, by its kind; rows of other kinds bind nothing.
struct Binding {
    // Used by Edit rows, together with the two accessors below, of which bindEdit() sets exactly
    // one.
    NumberCheck number;
    W whole = nullptr;
    F decimal = nullptr;
    ComboFill fill{ValueListId::Category, false};
    // Used by Combo rows: the field that holds the selected position within the list named by
    // fill.
    W position = nullptr;
    // Used by Check rows. The default is a real group, so a row's kind has to be tested before its
    // group means anything.
    CheckGroup group = CheckGroup::FormationStyles;
    std::string_view word;
};

// Sorts the accessor into whole or decimal by the pointer type it returns, so the table need not
// state the field's type. The check must suit that type: readBox() chooses its parser by the
// check's kind, so kDecimal belongs with float fields and the other checks with integer ones.
template <typename Accessor> Binding bindEdit(NumberCheck check, Accessor accessor) {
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

Binding bindCombo(ComboFill fill, W position) {
    Binding binding;
    binding.fill = fill;
    binding.position = position;
    return binding;
}

// The word is kept as a view, so its characters must outlive the table; BIND_check passes a string
// literal.
Binding bindCheck(CheckGroup group, std::string_view word) {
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
#define BIND_edit(field, check) bindEdit(numberChecks::check, [](UnitRecord& u) { return &u.field; })
// The check column is looked up in comboFills here and in numberChecks for edit boxes, so a name
// from the wrong set does not compile.
#define BIND_combo(field, check) bindCombo(comboFills::check, [](UnitRecord& u) { return &u.field; })
// For a check box the check column is the word itself, turned into a string. It passes through
// CONTROL first, so a word that is also the name of a macro would be expanded before it becomes
// text.
#define BIND_check(field, check) bindCheck(CHECK_GROUP_##field, #check)
#define CHECK_GROUP_formationStyles CheckGroup::FormationStyles
#define CHECK_GROUP_priAttr CheckGroup::PriAttr
#define CHECK_GROUP_secAttr CheckGroup::SecAttr
#define CHECK_GROUP_hasSecondary CheckGroup::HasSecondary
// The kinds from here to units drop both columns unexpanded into code, so their rows may hold any
// filler there.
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
// Pastes the kind column onto KIND_ and BIND_, so a new kind needs a macro of both sorts. The
// closing comma lets the included lines stand one after another as an initializer list.
#define CONTROL(id, name, label, kind, field, check)                                                         \
    Row{Control{id, #name, label, KIND_##kind}, BIND_##kind(field, check)},
// The kinds named in the table's kind column.
#define KIND_edit ControlKind::Edit
#define KIND_combo ControlKind::Combo
#define KIND_check ControlKind::Check
#define KIND_list ControlKind::List
#define KIND_button ControlKind::Button
#define KIND_group ControlKind::Group
#define KIND_label ControlKind::Label
#define KIND_text ControlKind::Text
#define KIND_units ControlKind::Units

// The table is built on the first call and then kept for the rest of the program, so pointers into
// it and views of its texts stay valid. A local static also makes it usable while other files'
// globals are still being initialised.
const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
#include "window_controls.inc"
    };
    return table;
}

#undef CONTROL

// Only space and tab count, so a line break at the end of a text is not trimmed and makes the
// number invalid.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Decimal integer of 32 bits, whole text (after trimming). `allowSign`: a leading '+' or '-'.
std::optional<std::int64_t> parseInteger(std::string_view text, bool allowSign) {
    bool negative = false;
    // Without allowSign the sign stays in the text and fails the digit test below, so even "+5" is
    // refused.
    if (allowSign && !text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (char c : text) {
        if (!isDigit(c)) {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        // The limit is one above the largest 32-bit value, 2147483648, so that "-2147483648" gets
        // through; readBox() turns away the positive one. Testing after each digit also keeps a
        // long row of digits from overflowing the 64-bit sum.
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) {
            return std::nullopt;
        }
    }
    return negative ? -value : value;
}

// [sign] (digits [. [digits]] | . digits) [(e|E) [sign] digits], the whole text.
std::optional<float> parseDecimal(std::string_view text) {
    std::string_view number = text;
    if (!number.empty() && number.front() == '+') {
        number.remove_prefix(1); // from_chars takes no plus sign
        if (!number.empty() && number.front() == '-') {
            return std::nullopt; // one sign only: "+-1" is no number
        }
    }
    std::size_t at = number.empty() || number.front() != '-' ? 0 : 1;
    // The form is checked by hand before from_chars, which would also accept "inf" and "nan".
    // Digits on both sides of the point share one count, so "5." and ".5" pass while "." and a
    // lone sign fail.
    std::size_t digits = 0;
    while (at < number.size() && isDigit(number[at])) {
        ++at;
        ++digits;
    }
    if (at < number.size() && number[at] == '.') {
        ++at;
        while (at < number.size() && isDigit(number[at])) {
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
        std::size_t exponentDigits = 0;
        while (at < number.size() && isDigit(number[at])) {
            ++at;
            ++exponentDigits;
        }
        // An exponent mark needs digits after it: "1e" and "1e+" are refused instead of being read
        // as 1.
        if (exponentDigits == 0) {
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
    // A double can hold far more than a float: "1e39" is finite here but above the largest float,
    // about 3.4e38, and converting it would be undefined.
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

// Id 0 means that a control has no id, so asking for 0 finds nothing instead of the first such
// row. With a repeated id the earliest row wins.
const Control* controlWithId(int id) {
    for (const Control& control : controls()) {
        if (id != 0 && control.id == id) {
            return &control;
        }
    }
    return nullptr;
}

// Filtered once from the rows of kind Edit; later calls return the same list, so references to its
// entries stay valid.
const std::vector<EditField>& editFields() {
    static const std::vector<EditField> fields = [] {
        std::vector<EditField> list;
        for (const Row& row : rows()) {
            if (row.control.kind == ControlKind::Edit) {
                const Binding& b = row.binding;
                list.push_back(EditField{row.control.id, row.control.label, b.number.kind, b.number.ranged,
                                         b.number.min, b.number.max, b.whole, b.decimal});
            }
        }
        return list;
    }();
    return fields;
}

const std::vector<ComboField>& comboFields() {
    static const std::vector<ComboField> fields = [] {
        std::vector<ComboField> list;
        for (const Row& row : rows()) {
            if (row.control.kind == ControlKind::Combo) {
                const Binding& b = row.binding;
                list.push_back(
                    ComboField{row.control.id, row.control.label, b.fill.list, b.fill.extraNone, b.position});
            }
        }
        return list;
    }();
    return fields;
}

// Works on a copy of the words, so the extra item does not get into the value list itself. For a
// list of 3 words it lands at position 3, one past the last position that names an entry.
std::vector<std::string> comboItems(const ComboField& combo, const ValueLists& lists) {
    std::vector<std::string> items = lists.list(combo.list).words();
    if (combo.extraNone) {
        items.emplace_back(kExtraNoneItem);
    }
    return items;
}

std::vector<CheckField> checkFields(CheckGroup group) {
    std::vector<CheckField> list;
    for (const Row& row : rows()) {
        // The kind test is needed beside the group test: edit boxes, labels and the rest carry the
        // default group and would otherwise be returned as formation boxes.
        if (row.control.kind == ControlKind::Check && row.binding.group == group) {
            list.push_back(CheckField{row.control.id, row.control.label, group, row.binding.word});
        }
    }
    return list;
}

// Trims, parses by the field's kind and then checks the range. An empty text is NotANumber, and in
// that case both values stay 0, so the caller must look at result before using them.
BoxReading readBox(const EditField& field, std::string_view text) {
    BoxReading reading;
    text = trimBlanks(text);
    if (field.kind == NumberKind::Decimal) {
        std::optional<float> value = parseDecimal(text);
        if (!value) {
            reading.result = BoxReading::Result::NotANumber;
            return reading;
        }
        reading.decimal = *value;
        // Decimal boxes are done here; the range check below is for whole numbers only.
        return reading;
    }
    std::optional<std::int64_t> value = parseInteger(text, field.kind == NumberKind::Whole);
    if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max()) {
        reading.result = BoxReading::Result::NotANumber;
        return reading;
    }
    // The value is set before the range test so that it is also there for OutOfRange: "40000" in a
    // box for 0 to 32000 gives whole = 40000 with that result.
    reading.whole = static_cast<std::int32_t>(*value);
    if (field.ranged && (reading.whole < field.min || reading.whole > field.max)) {
        reading.result = BoxReading::Result::OutOfRange;
    }
    return reading;
}

std::string wholeBoxText(std::int32_t value) {
    return std::to_string(value);
}

// Shares formatFloat() with the value texts in unit_values.cpp, so a float reads the same in both
// places.
std::string decimalBoxText(float value) {
    return formatFloat(value);
}

} // namespace ostrel
