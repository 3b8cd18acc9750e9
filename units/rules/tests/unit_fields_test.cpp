/*
 * Checks the tables that tie numbered boxes and combos to places in a UnitRecord, and the
 * functions that turn box text into numbers and back. The text cases are plain rows run through
 * one parameterized body, which finds the box's table row by id and hands it to readBox. The table
 * test compares addresses inside one record, so two rows sharing a slot are noticed. The combo
 * test first loads a small unit text, because the items it expects come from the lists that
 * loading fills.
 */
#include "ostrel/unit_fields.h"

#include "ostrel/unit_reader.h"

#include <gtest/gtest.h>

#include <set>

namespace ostrel {
namespace {

// Searches the table by id and throws when no row has it, so a wrong id in a case ends that test
// with a message instead of using a missing row.
const EditField& field(int id) {
    for (const EditField& f : editFields()) {
        if (f.id == id) {
            return f;
        }
    }
    throw std::logic_error("no such box");
}

// A double holds each 32-bit whole number exactly, so one column serves both whole and decimal
// boxes. For NotANumber the value is not compared.
struct BoxCase {
    int id;
    const char* text;
    BoxReading::Result result;
    double value; // the value read (also for OutOfRange)
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of BoxCase.
// Without it a failing case is printed as raw bytes.
void PrintTo(const BoxCase& c, std::ostream* out) {
    *out << c.id << " \"" << c.text << "\"";
}

class ReadBoxTest : public ::testing::TestWithParam<BoxCase> {};

TEST_P(ReadBoxTest, ChecksTheTextAsTheFrameworkDoes) {
    const BoxCase& c = GetParam();
    const EditField& f = field(c.id);
    const BoxReading reading = readBox(f, c.text);
    EXPECT_EQ(reading.result, c.result) << "box " << c.id << " text '" << c.text << "'";
    // OutOfRange still delivers the number: "32001" in box 1018 gives that result and a whole of
    // 32001.
    if (c.result != BoxReading::Result::NotANumber) {
        if (f.kind == NumberKind::Decimal) {
            // The expected double is narrowed first, because 1.2 as a double and 1.2 as a float
            // are different numbers.
            EXPECT_FLOAT_EQ(reading.decimal, static_cast<float>(c.value));
        } else {
            EXPECT_EQ(reading.whole, static_cast<std::int32_t>(c.value));
        }
    }
}

using R = BoxReading::Result;
// Blanks and tabs are dropped at the ends but not between digits, so " -7 " reads as -7 and "1 2"
// fails. Box 1018 takes no sign, which makes "-1" NotANumber there, while box 1074 reads -1 and
// then finds it OutOfRange. For decimals, "1e39" is above the largest float and fails, but "1e-50"
// is too small for one and reads as 0 with Ok.
INSTANTIATE_TEST_SUITE_P(
    Boxes, ReadBoxTest,
    ::testing::Values(
        // 1114 attack: whole number
        BoxCase{1114, "12", R::Ok, 12}, BoxCase{1114, "  -7 ", R::Ok, -7}, BoxCase{1114, "+5", R::Ok, 5},
        BoxCase{1114, "\t3\t", R::Ok, 3}, BoxCase{1114, "", R::NotANumber, 0},
        BoxCase{1114, "-", R::NotANumber, 0}, BoxCase{1114, "1.5", R::NotANumber, 0},
        BoxCase{1114, "12a", R::NotANumber, 0}, BoxCase{1114, "1 2", R::NotANumber, 0},
        BoxCase{1114, "2147483647", R::Ok, 2147483647}, BoxCase{1114, "-2147483648", R::Ok, -2147483648.0},
        BoxCase{1114, "2147483648", R::NotANumber, 0},
        BoxCase{1114, "99999999999999999999", R::NotANumber, 0},
        // 1018 legion head count: unsigned, 0 to 32000; the number is taken before the range check fails
        BoxCase{1018, "40", R::Ok, 40}, BoxCase{1018, "0", R::Ok, 0}, BoxCase{1018, "32000", R::Ok, 32000},
        BoxCase{1018, "32001", R::OutOfRange, 32001}, BoxCase{1018, "-1", R::NotANumber, 0},
        BoxCase{1018, "+1", R::NotANumber, 0}, BoxCase{1018, "4294967296", R::NotANumber, 0},
        // 1074 campaign cost: whole number, 0 to 32000
        BoxCase{1074, "-1", R::OutOfRange, -1}, BoxCase{1074, "32000", R::Ok, 32000},
        // 1021 collision mass: decimal number
        BoxCase{1021, "1.2", R::Ok, 1.2}, BoxCase{1021, ".5", R::Ok, 0.5}, BoxCase{1021, "5.", R::Ok, 5},
        BoxCase{1021, " -0.25 ", R::Ok, -0.25}, BoxCase{1021, "+2", R::Ok, 2},
        BoxCase{1021, "1e3", R::Ok, 1000}, BoxCase{1021, "2.5E-1", R::Ok, 0.25},
        BoxCase{1021, "1e", R::NotANumber, 0}, BoxCase{1021, ".", R::NotANumber, 0},
        BoxCase{1021, "", R::NotANumber, 0}, BoxCase{1021, "1,5", R::NotANumber, 0},
        BoxCase{1021, "inf", R::NotANumber, 0}, BoxCase{1021, "nan", R::NotANumber, 0},
        BoxCase{1021, "0x10", R::NotANumber, 0}, BoxCase{1021, "1e39", R::NotANumber, 0},
        BoxCase{1021, "1e-50", R::Ok, 0}, BoxCase{1021, "+-1", R::NotANumber, 0},
        BoxCase{1021, "-+1", R::NotANumber, 0}, BoxCase{1021, "+-.5", R::NotANumber, 0}));

// 1.2f is really about 1.20000005; six significant digits round that back to "1.2". Trailing zeros
// and a bare point are dropped, so 12.0f shows as "12".
TEST(BoxTextTest, FloatsShowUpToSixSignificantDigits) {
    EXPECT_EQ(decimalBoxText(0.5f), "0.5");
    EXPECT_EQ(decimalBoxText(1.2f), "1.2");
    EXPECT_EQ(decimalBoxText(12.0f), "12");
    EXPECT_EQ(decimalBoxText(0.0f), "0");
    EXPECT_EQ(wholeBoxText(-40), "-40");
}

// Every box edits a field of its own, and only the ranged boxes carry a range.
TEST(FieldTableTest, EveryBoxNamesItsOwnField) {
    // The accessors return pointers into this one record, so equal addresses mean that two rows
    // edit the same slot.
    UnitRecord unit;
    std::set<const void*> targets;
    std::set<int> ids;
    for (const EditField& f : editFields()) {
        EXPECT_TRUE(ids.insert(f.id).second) << f.id;
        // Exactly one of the two accessors must be set; the next check ties the choice to the
        // row's kind.
        EXPECT_NE(f.whole == nullptr, f.decimal == nullptr) << f.id;
        EXPECT_EQ(f.decimal != nullptr, f.kind == NumberKind::Decimal) << f.id;
        const void* target = f.whole ? static_cast<const void*>(f.whole(unit)) : f.decimal(unit);
        EXPECT_TRUE(targets.insert(target).second) << f.id;
        EXPECT_EQ(f.ranged, f.id == 1018 || f.id == 1020 || f.id == 1074) << f.id;
    }
    // Both sets carry on from the loop above, so a combo that reuses an edit box's id or field
    // fails too.
    for (const ComboField& f : comboFields()) {
        EXPECT_TRUE(ids.insert(f.id).second) << f.id;
        EXPECT_TRUE(targets.insert(f.field(unit)).second) << f.id;
    }
    // Adding or removing a table row means changing these counts.
    EXPECT_EQ(editFields().size(), 42u);
    EXPECT_EQ(comboFields().size(), 29u);
    // The slots land where the file keeps them.
    *field(1074).whole(unit) = 460;
    *field(1186).whole(unit) = -2;
    *field(1050).whole(unit) = 4;
    EXPECT_EQ(unit.cost[1], 460);
    EXPECT_EQ(unit.ground[3], -2);
    EXPECT_EQ(unit.mountEffectValue[2], 4);
}

} // namespace
} // namespace ostrel

namespace ostrel {
namespace {

using Words = std::vector<std::string>;

// After loading, each combo of the control table lists its value list, some with the extra "None".
TEST(ComboItemsTest, EveryComboListsItsValueList) {
    UnitData data;
    readUnitText(
        "type a\ndictionary dict_a\ncategory infantry\nclass light\nvoice_type Light_1\n"
        "soldier model_a, 40, 0, 1\nofficer standard\nship light warship\nengine onager\n"
        "animal wardogs\nmount light horse\nmount_effect elephant -4, camel -2\n"
        "stat_pri 1, 0, no, 0, 0, melee, simple, piercing, knife, 25, 1\n"
        "stat_sec 1, 0, arrow, 0, 0, missile, archery, blunt, none, 25, 1\n"
        "stat_pri_armour 1, 2, 3, leather\nstat_sec_armour 0, 0, flesh\nstat_mental 3, low, untrained\n"
        "type b\ndictionary dict_b\ncategory cavalry\n",
        data);
    // Words stand in the order the text first brings them: "no" from stat_pri, then "arrow" from
    // stat_sec. Combos 1118 and 1147 show the same list, filled by both lines. The mounts come
    // from two places, "light horse" from mount and then the two mount_effect words. In 1128 the
    // lower-case "none" is a word of the text and stays apart from the added "None".
    const std::vector<std::pair<int, Words>> expected = {
        {1010, {"infantry", "cavalry"}},
        {1012, {"light"}},
        {1014, {"Light_1"}},
        {1016, {"model_a"}},
        {1118, {"no", "arrow"}},
        {1147, {"no", "arrow"}},
        {1122, {"melee", "missile", "None"}},
        {1151, {"melee", "missile", "None"}},
        {1124, {"simple", "archery", "None"}},
        {1153, {"simple", "archery", "None"}},
        {1126, {"piercing", "blunt"}},
        {1155, {"piercing", "blunt"}},
        {1039, {"None", "wardogs", "None"}},
        {1036, {"None", "onager", "None"}},
        {1104, {"leather", "flesh"}},
        {1110, {"leather", "flesh"}},
        {1093, {"low"}},
        {1095, {"untrained"}},
        {1024, {"None", "standard"}},
        {1030, {"None", "standard"}},
        {1042, {"None", "light horse", "elephant", "camel"}},
        {1045, {"None", "light horse", "elephant", "camel"}},
        {1049, {"None", "light horse", "elephant", "camel"}},
        {1033, {"None", "light warship"}},
        {1128, {"knife", "none", "None"}},
        {1157, {"knife", "none", "None"}},
    };
    std::set<int> seen;
    for (const auto& [id, words] : expected) {
        for (const ComboField& combo : comboFields()) {
            if (combo.id == id) {
                EXPECT_EQ(comboItems(combo, data.lists), words) << id;
                seen.insert(id);
            }
        }
    }
    // An expected id without a row in comboFields() would pass the loops unchecked; the count of
    // ids seen catches it.
    EXPECT_EQ(seen.size(), expected.size());
}

// Every row of the control table names a control of its own, and every box the window reads is in it with
// a label.
TEST(ControlTableTest, RowsAreUniqueAndLabelled) {
    std::set<int> ids;
    std::set<std::string_view> names;
    for (const Control& control : controls()) {
        EXPECT_TRUE(names.insert(control.objectName).second) << control.objectName;
        // 0 marks a row without a number, so it may repeat and is not looked up.
        if (control.id != 0) {
            EXPECT_TRUE(ids.insert(control.id).second) << control.id;
            // Compares addresses: the lookup must return the table's own row, not a copy.
            EXPECT_EQ(controlWithId(control.id), &control);
        }
    }
    for (const EditField& field : editFields()) {
        EXPECT_FALSE(field.label.empty()) << field.id;
    }
    EXPECT_EQ(checkFields(CheckGroup::FormationStyles).size(), 5u);
    EXPECT_EQ(checkFields(CheckGroup::PriAttr).size(), 9u);
    EXPECT_EQ(checkFields(CheckGroup::SecAttr).size(), 9u);
    EXPECT_EQ(controlWithId(1018)->label, "军团人数:");
    EXPECT_EQ(controlWithId(1007)->objectName, "detailsGroup");
    EXPECT_EQ(controlWithId(0), nullptr);
}

} // namespace
} // namespace ostrel
