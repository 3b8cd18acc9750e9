// Values by keyword and position: setting and scaling them through the unit edit, and what the store then
// writes.
#include "ostrel/unit_values.h"

#include "ostrel/unit_reader.h"
#include "ostrel/unit_writer.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

// Unit 0 has no rebalanced block and unit 1 has no soldier line, which the skipping test needs. In
// unit 1 the second cost is 2 outside the block and 20 inside it, so a value read from or written
// to the wrong one shows. The uneven "25 ,1" and the trailing "; cost" show how much of an edited
// line is written anew.
const char* const kFile = "type             a\n"
                          "category         infantry\n"
                          "soldier          a_model, 40, 0, 1\n"
                          "stat_pri         7, 2, no, 0, 0, melee, blade, piercing, sword, 25 ,1\n"
                          "stat_food        60, 300\n"
                          "stat_cost        1, 460, 100, 60, 80, 460   ; cost\n"
                          "ownership        romans_julii\n"
                          "\n"
                          "type             b\n"
                          "category         cavalry\n"
                          "stat_cost        1, 2, 3, 4, 5, 6\n"
                          "rebalance_statblock\n"
                          "stat_cost        1, 20, 3, 4, 5, 6\n";

// For addresses that are expected to parse. ASSERT macros cannot be used in a function that
// returns a value, so a bad address is reported here and the test goes on with a default one.
ValueAddress address(std::string_view text) {
    std::string error;
    const std::optional<ValueAddress> parsed = parseValueAddress(text, error);
    EXPECT_TRUE(parsed.has_value()) << text << ": " << error;
    return parsed.value_or(ValueAddress{});
}

// An address is an optional "rebalance." prefix, a keyword and a position counted from 1. The
// position must be bare digits within the line's values, so 0, "+2" and a seventh cost are
// refused.
TEST(ValueAddressTest, NamesALinesValueByKeywordAndPosition) {
    const struct {
        const char* text;
        bool ok;
        bool rebalanced;
        const char* key;
        int position;
    } cases[] = {
        {"stat_cost.2", true, false, "stat_cost", 2},
        {"soldier.2", true, false, "soldier", 2},
        {"rebalance.stat_pri.1", true, true, "stat_pri", 1},
        {"class.1", true, false, "class", 1},
        {"stat_cost.7", false, false, "", 0}, // the line has six values
        {"stat_cost.0", false, false, "", 0},
        {"stat_cost", false, false, "", 0},
        {"stat_cost.x", false, false, "", 0},
        {"stat_cost.+2", false, false, "", 0},
        {"frobnicate.1", false, false, "", 0},
        {"rebalance.category.1", false, false, "", 0}, // the rebalanced block has no category
        {"ownership.1", false, false, "", 0},          // a list, not a value at a position
    };
    for (const auto& c : cases) {
        std::string error;
        const std::optional<ValueAddress> parsed = parseValueAddress(c.text, error);
        // Must be an ASSERT: the lines below read through the optional, which may be done only
        // when it holds a value.
        ASSERT_EQ(parsed.has_value(), c.ok) << c.text << ": " << error;
        if (c.ok) {
            EXPECT_EQ(parsed->rebalanced, c.rebalanced) << c.text;
            EXPECT_EQ(parsed->key, c.key) << c.text;
            EXPECT_EQ(parsed->position, c.position) << c.text;
            // name() must give back the text that was parsed, prefix included.
            EXPECT_EQ(parsed->name(), c.text);
        } else {
            EXPECT_FALSE(error.empty()) << c.text;
        }
    }
}

TEST(SetValueTest, ChangesTheValueAndOnlyItsLine) {
    // A case with ok set but no lineBefore is a set that succeeds without an edit, because the
    // unit already had the value.
    struct Case {
        const char* address;
        const char* value; // nullptr: scale by `factor`
        double factor;
        bool ok;
        const char* before;
        const char* after;
        const char* lineBefore; // the line of kFile that changes (nullptr: none)
        const char* lineAfter;
    };
    // Scaled whole values are rounded to the nearest: 60 by 1.01 is 60.6 and becomes 61. Input is
    // stored in its plain form, so "+3" comes out as "3". An edited stat_pri line loses its uneven
    // "25 ,1" spacing, while the edited cost line keeps its trailing comment. Whether a fraction
    // is accepted depends on the position: soldier.4 takes 1.25, but stat_cost.2 refuses 4.5.
    const Case cases[] = {
        {"stat_cost.2", "500", 0, true, "460", "500", "stat_cost        1, 460, 100, 60, 80, 460   ; cost\n",
         "stat_cost        1, 500, 100, 60, 80, 460   ; cost\n"},
        {"stat_cost.2", nullptr, 1.1, true, "460", "506",
         "stat_cost        1, 460, 100, 60, 80, 460   ; cost\n",
         "stat_cost        1, 506, 100, 60, 80, 460   ; cost\n"},
        {"soldier.2", nullptr, 0.5, true, "40", "20", "soldier          a_model, 40, 0, 1\n",
         "soldier          a_model, 20, 0, 1\n"},
        {"soldier.4", "1.25", 0, true, "1", "1.25", "soldier          a_model, 40, 0, 1\n",
         "soldier          a_model, 40, 0, 1.25\n"},
        {"stat_food.1", nullptr, 1.01, true, "60", "61", "stat_food        60, 300\n",
         "stat_food        61, 300\n"},
        {"stat_pri.5", "+3", 0, true, "0", "3",
         "stat_pri         7, 2, no, 0, 0, melee, blade, piercing, sword, 25 ,1\n",
         "stat_pri         7, 2, no, 0, 3, melee, blade, piercing, sword, 25, 1\n"},
        {"stat_pri.9", "axe", 0, true, "sword", "axe",
         "stat_pri         7, 2, no, 0, 0, melee, blade, piercing, sword, 25 ,1\n",
         "stat_pri         7, 2, no, 0, 0, melee, blade, piercing, axe, 25, 1\n"},
        {"category.1", "siege", 0, true, "infantry", "siege", "category         infantry\n",
         "category         siege\n"},
        {"stat_cost.2", "460", 0, true, "460", "460", nullptr, nullptr}, // the value it had: no edit
        {"category.1", "soldiers", 0, false, "", "", nullptr, nullptr},  // not one of the game's words
        {"stat_cost.2", "4.5", 0, false, "", "", nullptr, nullptr},
        {"stat_cost.2", "", 0, false, "", "", nullptr, nullptr},
        {"stat_food.1", "60.5", 0, false, "", "", nullptr, nullptr},
        {"stat_pri.9", "two words", 0, false, "", "", nullptr, nullptr},
        {"stat_pri.9", nullptr, 2, false, "", "", nullptr, nullptr}, // a word does not scale
    };
    for (const Case& c : cases) {
        UnitData data;
        // Each case reads the text afresh, so edits do not add up and the expected output can
        // start from kFile.
        readUnitText(kFile, data);
        const ValueAddress where = address(c.address);
        const SetResult result =
            c.value != nullptr ? setValue(data, 0, where, c.value) : scaleValue(data, 0, where, c.factor);
        ASSERT_EQ(result.ok, c.ok) << c.address << ": " << result.error;
        std::string expected = kFile;
        if (c.ok) {
            EXPECT_EQ(result.change.before, c.before) << c.address;
            EXPECT_EQ(result.change.after, c.after) << c.address;
            // The edit is present exactly when a line of the text is expected to change.
            EXPECT_EQ(result.edit.has_value(), c.lineBefore != nullptr) << c.address;
            if (c.lineBefore != nullptr) {
                const std::size_t at = expected.find(c.lineBefore);
                ASSERT_NE(at, std::string::npos);
                // Swaps this one line and leaves the rest, so a change to another line by the
                // store fails the comparison below.
                expected.replace(at, std::string_view(c.lineBefore).size(), c.lineAfter);
            }
        } else {
            EXPECT_FALSE(result.error.empty()) << c.address;
        }
        const std::string stored = storedUnitText(data);
        // Compares the end of the stored text, which leaves out anything written ahead of the
        // units. For a refused value the expected text is still kFile, so a refusal must not alter
        // the data.
        EXPECT_EQ(stored.substr(stored.size() - expected.size()), expected) << c.address;
    }
}

TEST(SetValueTest, TheRebalancedBlockIsSetOnItsOwnLinesAndAUnitWithoutTheLineIsSkipped) {
    UnitData data;
    readUnitText(kFile, data);
    const SetResult block = setValue(data, 1, address("rebalance.stat_cost.2"), "30");
    ASSERT_TRUE(block.ok) << block.error;
    // The old value is the block's 20, not the 2 of the unit's own cost line.
    EXPECT_EQ(block.change.before, "20");
    EXPECT_EQ(data.units.at(1).cost[1], 2);
    EXPECT_EQ(data.units.at(1).rebalancedBlock()->cost[1], 30);
    const std::string stored = storedUnitText(data);
    // Both cost lines are looked for in one piece, with the 2 kept above the block and the 30
    // below its opening line.
    EXPECT_NE(
        stored.find("stat_cost        1, 2, 3, 4, 5, 6\nrebalance_statblock\nstat_cost        1, 30, 3,"),
        std::string::npos);

    // A missing block or line sets skipped and makes no edit, so a caller can tell it from a value
    // that was refused.
    const SetResult noBlock = setValue(data, 0, address("rebalance.stat_cost.2"), "30");
    EXPECT_TRUE(noBlock.skipped);
    const SetResult noLine = setValue(data, 1, address("soldier.2"), "30");
    EXPECT_TRUE(noLine.skipped);
    EXPECT_FALSE(noLine.edit.has_value());
}

// An edit, its undo and its redo: undone, the unit is as read and the store writes the input again.
TEST(SetValueTest, EveryEditHasItsInverse) {
    UnitData data;
    readUnitText(kFile, data);
    // The baseline is what the store writes before any edit, not kFile itself, so the whole output
    // can be compared.
    const std::string asRead = storedUnitText(data);
    const SetResult first = setValue(data, 0, address("stat_cost.2"), "500");
    const SetResult second = scaleValue(data, 1, address("rebalance.stat_cost.2"), 2);
    // Both edits are dereferenced below, so the test stops here if either is missing.
    ASSERT_TRUE(first.edit && second.edit);
    const std::string edited = storedUnitText(data);
    // Undo runs from the last edit back to the first, and the redo below in the order in which
    // they were made.
    ASSERT_TRUE(undoEdit(data, *second.edit));
    ASSERT_TRUE(undoEdit(data, *first.edit));
    EXPECT_EQ(storedUnitText(data), asRead);
    EXPECT_FALSE(unitEdited(data, 0));
    ASSERT_TRUE(redoEdit(data, *first.edit));
    ASSERT_TRUE(redoEdit(data, *second.edit));
    EXPECT_EQ(storedUnitText(data), edited);
    // Redoing an inverse has the effect of an undo. This takes back the edit of unit 0 only; the
    // block cost of unit 1 stays at 40, twice its 20, until the revert below.
    ASSERT_TRUE(redoEdit(data, inverse(*first.edit)));
    EXPECT_FALSE(unitEdited(data, 0));
    // Reverting to the file's values is an edit like any other.
    const std::optional<UnitRecord> fileValues = unitAsRead(data, 1);
    ASSERT_TRUE(fileValues.has_value());
    // Puts the whole record of unit 1 back to its values as read. The returned edit must hold a
    // value here, because the 40 still differs from the file's 20.
    ASSERT_TRUE(editUnit(data, 1, *fileValues).has_value());
    // With unit 0 undone and unit 1 reverted, the store must write the baseline again.
    EXPECT_EQ(storedUnitText(data), asRead);
}

} // namespace
} // namespace ostrel
