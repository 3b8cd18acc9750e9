/*
 * Pins down how the editor's boxes read and show numbers, and that the table linking boxes to unit
 * fields is consistent. The reading cases look up a box by its number, pass its table entry and a
 * text to read_box, and compare the result and the value. The remaining tests cover the messages,
 * the number formatting and the table itself, where each box is followed to the address it edits
 * in a record.
 */
#include "unit_fields.h"

#include <gtest/gtest.h>

#include <set>

namespace ostrel {
namespace {

// An unknown number throws, so a mistyped id in a case fails that test instead of checking some
// other box.
const EditField& field(int id) {
    for (const EditField& f : edit_fields()) {
        if (f.id == id) {
            return f;
        }
    }
    throw std::logic_error("no such box");
}

// The value is a double because it must hold both decimals and the full range of 32-bit whole
// numbers exactly. For not_a_number it is ignored.
struct BoxCase {
    int id;
    const char* text;
    BoxReading::Result result;
    double value; // the value read (also for out_of_range)
};

// GoogleTest finds this overload by the argument's namespace and prints, for instance, 1018
// "32001" for a failed case instead of the raw bytes.
void PrintTo(const BoxCase& c, std::ostream* out) {
    *out << c.id << " \"" << c.text << "\"";
}

class ReadBoxTest : public ::testing::TestWithParam<BoxCase> {};

TEST_P(ReadBoxTest, ChecksTheTextAsTheFrameworkDoes) {
    const BoxCase& c = GetParam();
    const EditField& f = field(c.id);
    const BoxReading reading = read_box(f, c.text);
    EXPECT_EQ(reading.result, c.result) << "box " << c.id << " text '" << c.text << "'";
    // An out_of_range reading still carries its number, so only not_a_number skips the comparison.
    // The box's kind decides which member holds the value.
    if (c.result != BoxReading::Result::not_a_number) {
        if (f.kind == NumberKind::decimal) {
            EXPECT_FLOAT_EQ(reading.decimal, static_cast<float>(c.value));
        } else {
            EXPECT_EQ(reading.whole, static_cast<std::int32_t>(c.value));
        }
    }
}

using R = BoxReading::Result;
// The cases sit on the edges. 2147483647 is the largest signed 32-bit number and one more is no
// number at all, not a range failure; 4294967296 is one past the unsigned limit. 1e39 exceeds the
// largest float, about 3.4e38, and is refused, while 1e-50 is too small for a float and reads as
// 0.
INSTANTIATE_TEST_SUITE_P(
    Boxes, ReadBoxTest,
    ::testing::Values(
        // 1114 attack: whole number
        BoxCase{1114, "12", R::ok, 12}, BoxCase{1114, "  -7 ", R::ok, -7}, BoxCase{1114, "+5", R::ok, 5},
        BoxCase{1114, "\t3\t", R::ok, 3}, BoxCase{1114, "", R::not_a_number, 0},
        BoxCase{1114, "-", R::not_a_number, 0}, BoxCase{1114, "1.5", R::not_a_number, 0},
        BoxCase{1114, "12a", R::not_a_number, 0}, BoxCase{1114, "1 2", R::not_a_number, 0},
        BoxCase{1114, "2147483647", R::ok, 2147483647}, BoxCase{1114, "-2147483648", R::ok, -2147483648.0},
        BoxCase{1114, "2147483648", R::not_a_number, 0},
        BoxCase{1114, "99999999999999999999", R::not_a_number, 0},
        // 1018 legion head count: unsigned, 0 to 32000; the number is taken before the range check fails
        BoxCase{1018, "40", R::ok, 40}, BoxCase{1018, "0", R::ok, 0}, BoxCase{1018, "32000", R::ok, 32000},
        BoxCase{1018, "32001", R::out_of_range, 32001}, BoxCase{1018, "-1", R::not_a_number, 0},
        BoxCase{1018, "+1", R::not_a_number, 0}, BoxCase{1018, "4294967296", R::not_a_number, 0},
        // 1074 campaign cost: whole number, 0 to 32000
        BoxCase{1074, "-1", R::out_of_range, -1}, BoxCase{1074, "32000", R::ok, 32000},
        // 1021 collision mass: decimal number
        BoxCase{1021, "1.2", R::ok, 1.2}, BoxCase{1021, ".5", R::ok, 0.5}, BoxCase{1021, "5.", R::ok, 5},
        BoxCase{1021, " -0.25 ", R::ok, -0.25}, BoxCase{1021, "+2", R::ok, 2},
        BoxCase{1021, "1e3", R::ok, 1000}, BoxCase{1021, "2.5E-1", R::ok, 0.25},
        BoxCase{1021, "1e", R::not_a_number, 0}, BoxCase{1021, ".", R::not_a_number, 0},
        BoxCase{1021, "", R::not_a_number, 0}, BoxCase{1021, "1,5", R::not_a_number, 0},
        BoxCase{1021, "inf", R::not_a_number, 0}, BoxCase{1021, "nan", R::not_a_number, 0},
        BoxCase{1021, "0x10", R::not_a_number, 0}, BoxCase{1021, "1e39", R::not_a_number, 0},
        BoxCase{1021, "1e-50", R::ok, 0}, BoxCase{1021, "+-1", R::not_a_number, 0},
        BoxCase{1021, "-+1", R::not_a_number, 0}, BoxCase{1021, "+-.5", R::not_a_number, 0}));

// Box 1018 appears with both results because the wording follows the failure, not the box alone:
// "-1" there is not_a_number, "32001" is out_of_range.
TEST(ValidationMessageTest, WordsEachFailureAsTheFrameworkDoes) {
    EXPECT_EQ(validation_message(field(1114), R::not_a_number), "Please enter an integer.");
    EXPECT_EQ(validation_message(field(1018), R::not_a_number), "Please enter a positive integer.");
    EXPECT_EQ(validation_message(field(1021), R::not_a_number), "Please enter a number.");
    EXPECT_EQ(validation_message(field(1018), R::out_of_range),
              "Please enter an integer between 0 and 32000.");
    EXPECT_EQ(validation_message(field(1074), R::out_of_range),
              "Please enter an integer between 0 and 32000.");
}

// The float nearest to 1.2 is about 1.20000005; six significant digits hide that tail, and whole
// values show no decimal point.
TEST(BoxTextTest, FloatsShowUpToSixSignificantDigits) {
    EXPECT_EQ(decimal_box_text(0.5f), "0.5");
    EXPECT_EQ(decimal_box_text(1.2f), "1.2");
    EXPECT_EQ(decimal_box_text(12.0f), "12");
    EXPECT_EQ(decimal_box_text(0.0f), "0");
    EXPECT_EQ(whole_box_text(-40), "-40");
}

// Every box edits a field of its own, and only the ranged boxes carry a range.
TEST(FieldTableTest, EveryBoxNamesItsOwnField) {
    // The addresses of this one record's members serve as the fields' identities: a second box
    // that leads to the same address fails to insert.
    UnitRecord unit;
    std::set<const void*> targets;
    std::set<int> ids;
    for (const EditField& f : edit_fields()) {
        EXPECT_TRUE(ids.insert(f.id).second) << f.id;
        // Exactly one of the two accessors must be set; comparing their null tests for inequality
        // says just that.
        EXPECT_NE(f.whole == nullptr, f.decimal == nullptr) << f.id;
        EXPECT_EQ(f.decimal != nullptr, f.kind == NumberKind::decimal) << f.id;
        const void* target = f.whole ? static_cast<const void*>(f.whole(unit)) : f.decimal(unit);
        EXPECT_TRUE(targets.insert(target).second) << f.id;
        EXPECT_EQ(f.ranged, f.id == 1018 || f.id == 1020 || f.id == 1074) << f.id;
    }
    for (const ComboField& f : combo_fields()) {
        EXPECT_TRUE(ids.insert(f.id).second) << f.id;
        EXPECT_TRUE(targets.insert(f.field(unit)).second) << f.id;
    }
    // Numbers are unique across both tables, 71 in all. Adding or removing a box means changing
    // these counts.
    EXPECT_EQ(edit_fields().size(), 42u);
    EXPECT_EQ(combo_fields().size(), 29u);
    // The slots land where the file keeps them.
    *field(1074).whole(unit) = 460;
    *field(1186).whole(unit) = -2;
    *field(1050).whole(unit) = 4;
    // Slots count from 0, so box 1074 edits the second cost, 1186 the fourth ground value and 1050
    // the third mount effect.
    EXPECT_EQ(unit.cost[1], 460);
    EXPECT_EQ(unit.ground[3], -2);
    EXPECT_EQ(unit.mount_effect_value[2], 4);
}

} // namespace
} // namespace ostrel
