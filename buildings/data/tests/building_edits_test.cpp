#include "brennor/building_edits.h"

#include "brennor/building_reader.h"
#include "brennor/building_writer.h"
#include "test_files.h"

#include <gtest/gtest.h>

namespace brennor {
namespace {

using testing::fileWithCapabilities;
using testing::read;

const std::string kTwoUnits =
    fileWithCapabilities("                recruit \"hastati\"  0  requires factions { roman, }\r\n"
                         "                recruit \"velites\"  1  requires factions { roman, }\r\n"
                         "                law_bonus bonus 1\r\n");

ValueAddress address(std::string_view key, Index level = 0) {
    ValueAddress at;
    at.complex = 0;
    at.level = level;
    at.key = *parseValueKey(key);
    return at;
}

TEST(EditSteps, UndoAndRedoGiveBackEachStateOfTheModel) {
    BuildingModel model = read(kTwoUnits);
    const BuildingModel opened = model;
    EditHistory history;
    model.currentComplexIndex = 0;
    model.currentLevelIndex = 0;
    model.levelSelected = true;

    auto step = recordEdit(model, "Set cost", [&] { return setValue(model, address("cost"), "900").ok; });
    ASSERT_TRUE(step);
    history.push(std::move(*step));
    const BuildingModel afterCost = model;
    step = recordEdit(model, "Add Level", [&] { return model.addLevel("l3").ok; });
    ASSERT_TRUE(step);
    history.push(std::move(*step));
    step = recordEdit(model, "Add New Complex", [&] { return model.addNewComplex(); });
    ASSERT_TRUE(step);
    history.push(std::move(*step));
    const BuildingModel last = model;
    EXPECT_TRUE(history.unsaved());

    ASSERT_TRUE(history.undo(model));
    ASSERT_TRUE(history.undo(model));
    EXPECT_EQ(model.complexes, afterCost.complexes);
    ASSERT_TRUE(history.undo(model));
    EXPECT_EQ(model.complexes, opened.complexes);
    EXPECT_FALSE(history.unsaved());
    EXPECT_FALSE(history.undo(model));

    while (history.redo(model)) {
    }
    EXPECT_EQ(model.complexes, last.complexes);
    EXPECT_EQ(model.complexes.size(), opened.complexes.size() + 1);
}

TEST(EditSteps, ARefusedEditLeavesNothingAndNoStep) {
    BuildingModel model = read(kTwoUnits);
    const BuildingModel opened = model;
    const auto step = recordEdit(model, "Set", [&] {
        model.complexes[0].name = "half";
        return false;
    });
    EXPECT_FALSE(step);
    EXPECT_EQ(model.complexes, opened.complexes);
}

TEST(EditSteps, ANewEditDropsWhatWasUndoneAndTheSavedPlace) {
    BuildingModel model = read(kTwoUnits);
    EditHistory history;
    history.push(*recordEdit(model, "a", [&] { return setValue(model, address("cost"), "1").ok; }));
    history.markSaved();
    history.undo(model);
    EXPECT_TRUE(history.unsaved());
    history.push(*recordEdit(model, "b", [&] { return setValue(model, address("cost"), "2").ok; }));
    EXPECT_FALSE(history.canRedo());
    EXPECT_TRUE(history.unsaved());
    history.undo(model);
    EXPECT_TRUE(history.unsaved()); // the saved state (cost 1) is gone for good
}

TEST(ValueEdits, SetAndScaleTheValuesOfALevel) {
    struct Case {
        const char* key;
        const char* value;
        bool ok;
        const char* after; // valueAt afterwards
    };
    const Case cases[] = {
        {"cost", "900", true, "900"},
        {"cost", "+12", true, "12"},
        {"cost", "-1", false, "400"},
        {"cost", "12x", false, "400"},
        {"construction", "3", true, "3"},
        {"settlement_min", "large_city", true, "large_city"},
        {"settlement_min", "metropolis", false, "town"},
        {"recruit.2", "3", true, "3"},
        {"recruit", "2", true, "2"},
        {"recruit.3", "1", false, ""},
        {"law_bonus.1", "4", true, "4"},
        {"law_bonus.1", "40000", false, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        BuildingModel model = read(kTwoUnits);
        const LevelEdit edit = setValue(model, address(c.key), c.value);
        EXPECT_EQ(edit.ok, c.ok) << edit.refusal;
        EXPECT_EQ(edit.refusal.empty(), c.ok);
        EXPECT_EQ(valueAt(model, address(c.key)).value_or(""), c.after);
    }
}

TEST(ValueEdits, ScaleRoundsHalfUp) {
    EXPECT_EQ(scaledHalfUp(5, 0.5), 3);
    EXPECT_EQ(scaledHalfUp(-5, 0.5), -2);
    EXPECT_EQ(scaledHalfUp(25, 0.3), 8); // 7.5, not 7.4999...
    EXPECT_EQ(scaledHalfUp(400, 1.1), 440);
    BuildingModel model = read(kTwoUnits);
    EXPECT_TRUE(scaleValue(model, address("cost"), 1.25).ok);
    EXPECT_EQ(valueAt(model, address("cost")), "500");
    EXPECT_FALSE(scaleValue(model, address("settlement_min"), 2).ok);
    EXPECT_FALSE(scaleValue(model, address("cost", 1), 2).ok); // l2 has no block
}

TEST(ValueKeys, TextsThatNameNoValueAreRefused) {
    for (const char* text : {"", ".2", "recruit.0", "recruit.x", "a b", "cost="}) {
        std::string error;
        EXPECT_FALSE(parseValueKey(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    EXPECT_EQ(parseValueKey("stage_games.2")->text(), "stage_games.2");
    EXPECT_EQ(parseValueKey("agent")->text(), "agent.1");
}

TEST(LineChanges, RemovedThenAddedWithTheirLineNumbers) {
    using K = LineChange::Kind;
    EXPECT_TRUE(lineChanges("a\nb\n", "a\nb\n").empty());
    EXPECT_EQ(lineChanges("a\nb\nc\n", "a\nB\nc\n"),
              (std::vector<LineChange>{{K::Removed, 2, "b"}, {K::Added, 2, "B"}}));
    EXPECT_EQ(lineChanges("a\nc\n", "a\nb\nc\nd"),
              (std::vector<LineChange>{{K::Added, 2, "b"}, {K::Added, 4, "d"}}));
    EXPECT_EQ(lineChanges("a\r\nb\r\n", "a\nb\r\n"),
              (std::vector<LineChange>{{K::Removed, 1, "a"}, {K::Added, 1, "a"}}));
    EXPECT_EQ(lineChanges("x\ny\nz\n", ""),
              (std::vector<LineChange>{{K::Removed, 1, "x"}, {K::Removed, 2, "y"}, {K::Removed, 3, "z"}}));
}

} // namespace
} // namespace brennor
