#pragma once

#include "ostrel/unit_record.h"
#include "ostrel/value_list.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// How an edit box of the unit editor window checks its text.
enum class NumberKind {
    Whole,         // optionally signed decimal integer
    UnsignedWhole, // unsigned decimal integer
    Decimal,       // decimal number, held as a single-precision float
};

// The kinds of control in the window's control table (window_controls.inc).
enum class ControlKind { Edit, Combo, Check, List, Button, Group, Label, Text, Units };

// One row of the control table: every control of the window, with its dialog id (0 when it has none), the
// object name of its widget and its label, the text it shows or stands beside (UTF-8).
struct Control {
    int id = 0;
    std::string_view objectName;
    std::string_view label;
    ControlKind kind = ControlKind::Label;
};

// Every row of the table, in table order.
const std::vector<Control>& controls();
// The row of the control with this dialog id, or nullptr.
const Control* controlWithId(int id);

// The number an edit box must hold.
struct NumberCheck {
    NumberKind kind = NumberKind::Whole;
    bool ranged = false; // the value must lie in [min, max]
    std::int32_t min = 0;
    std::int32_t max = 0;
};

// One edit box of the window and the unit field (or field slot) it edits. Exactly one of `whole` and
// `decimal` is set, by `kind`.
struct EditField {
    int id = 0; // the box's dialog id
    std::string_view label;
    NumberKind kind = NumberKind::Whole;
    bool ranged = false; // the value must lie in [min, max]
    std::int32_t min = 0;
    std::int32_t max = 0;
    std::int32_t* (*whole)(UnitRecord&) = nullptr;
    float* (*decimal)(UnitRecord&) = nullptr;
};

// The edit boxes in table order.
const std::vector<EditField>& editFields();

// One drop-down list of the window whose selected position is stored in a unit field, and the value list
// whose words it lists, in list order. With `extraNone` the word "None" follows the list's words: its
// position, the list's length, names no entry.
struct ComboField {
    int id = 0;
    std::string_view label;
    ValueListId list = ValueListId::Category;
    bool extraNone = false;
    std::int32_t* (*field)(UnitRecord&) = nullptr;
};

const std::vector<ComboField>& comboFields();

// The items of a combo once a file is loaded.
std::vector<std::string> comboItems(const ComboField& combo, const ValueLists& lists);

// The word of the extra items appended after some lists.
inline constexpr std::string_view kExtraNoneItem = "None";

// The unit fields that check boxes stand for.
enum class CheckGroup { FormationStyles, PriAttr, SecAttr, HasSecondary };

// One check box: the field it shows and the word it stands for.
struct CheckField {
    int id = 0;
    std::string_view label;
    CheckGroup group = CheckGroup::FormationStyles;
    std::string_view word;
};

// The check boxes of one field, in table order.
std::vector<CheckField> checkFields(CheckGroup group);

// The outcome of checking one box's text.
struct BoxReading {
    enum class Result { Ok, NotANumber, OutOfRange };
    Result result = Result::Ok;
    // The value read; also set for OutOfRange, where the framework has already taken the number into the
    // box's buffer before its range check fails.
    std::int32_t whole = 0;
    float decimal = 0;
};

BoxReading readBox(const EditField& field, std::string_view text);

// Box texts: whole numbers in decimal, floats with up to 6 significant digits in the shortest form.
std::string wholeBoxText(std::int32_t value);
std::string decimalBoxText(float value);

} // namespace ostrel
