#pragma once

#include "ostrel/unit_record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// How an edit box of the unit editor window checks its text when the boxes are read.
enum class NumberKind {
    whole,          // optionally signed decimal integer
    unsigned_whole, // unsigned decimal integer
    decimal,        // decimal number, held as a single-precision float
};

// One edit box of the window and the unit field (or field slot) it edits. Exactly one of `whole` and
// `decimal` is set, by `kind`.
struct EditField {
    int id = 0; // the box's dialog id
    NumberKind kind = NumberKind::whole;
    bool ranged = false; // the value must lie in [min, max]
    std::int32_t min = 0;
    std::int32_t max = 0;
    std::int32_t* (*whole)(UnitRecord&) = nullptr;
    float* (*decimal)(UnitRecord&) = nullptr;
};

// The edit boxes in the order in which the window reads them.
const std::vector<EditField>& edit_fields();

// One drop-down list of the window whose selected position is stored in a unit field.
struct ComboField {
    int id = 0;
    std::int32_t* (*field)(UnitRecord&) = nullptr;
};

const std::vector<ComboField>& combo_fields();

// The outcome of checking one box's text.
struct BoxReading {
    enum class Result { ok, not_a_number, out_of_range };
    Result result = Result::ok;
    // The value read; also set for out_of_range, where the framework has already taken the number into the
    // box's buffer before its range check fails.
    std::int32_t whole = 0;
    float decimal = 0;
};

BoxReading read_box(const EditField& field, std::string_view text);

// The validation message for a box that failed, worded as the dialog framework words its own.
std::string validation_message(const EditField& field, BoxReading::Result result);

// Box texts: whole numbers in decimal, floats with up to 6 significant digits in the shortest form.
std::string whole_box_text(std::int32_t value);
std::string decimal_box_text(float value);

} // namespace ostrel
