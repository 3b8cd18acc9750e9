/*
 * Tests the editing commands of BuildingModel on a small building file that is read anew for each
 * case. Most tests select a complex and a level first, because the commands work on the current
 * indexes, then call one command and compare the lists it changed. They pin down three habits of
 * the model: removed entries are blanked in place so that indexes stay valid, lists end in a blank
 * spare entry that additions use, and a refused command changes nothing. Some also write the model
 * out, and one reads it back, to check that the levels line and the level blocks agree.
 */
#include "brennor/building_model.h"

#include "brennor/building_reader.h"
#include "brennor/building_writer.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace brennor {
namespace {

using testing::read;

// Two complexes named "dup" and one "other"; the second "dup" has four levels and the spare.
const char* const kFile = "building dup\r\n"
                          "{\r\n"
                          "    levels a\r\n"
                          "    {\r\n"
                          "        a\r\n"
                          "    }\r\n"
                          "}\r\n"
                          "building other\r\n"
                          "}\r\n"
                          "building dup\r\n"
                          "{\r\n"
                          "    levels l1 l2 l3 l4\r\n"
                          "    {\r\n"
                          "        l1\r\n"
                          "        l2\r\n"
                          "        {\r\n"
                          "            capability\r\n"
                          "            {\r\n"
                          "                law_bonus bonus 1\r\n"
                          "                recruit \"hastati\"  0  requires factions { roman, }\r\n"
                          "                wall_level 2\r\n"
                          "                religious_belief christianity 5\r\n"
                          "            }\r\n"
                          "        }\r\n"
                          "        l3\r\n"
                          "        l2\r\n"
                          "    }\r\n"
                          "}\r\n";

// EXPECT is used since ASSERT cannot return from a function with a result. The tests index
// complexes[2] directly and rely on this count.
BuildingModel loaded() {
    BuildingModel model = read(kFile);
    EXPECT_EQ(model.complexes.size(), 3u);
    return model;
}

// The defaults make a plain recruit entry with value 0, so a test names only what it is about.
UnitValues unit(std::string name, std::string kind = "recruit", std::int16_t value = 0) {
    UnitValues values;
    values.name = std::move(name);
    values.kind = std::move(kind);
    values.value = value;
    return values;
}

TEST(BuildingModel, ResetAndSpareEntries) {
    BuildingModel model = loaded();
    // Moves the selection away from its defaults so that the checks after reset() can tell whether
    // it was put back.
    model.currentComplexIndex = 2;
    model.levelSelected = true;
    model.reset();
    ASSERT_EQ(model.complexes.size(), 1u);
    const Complex& spare = model.complexes[0];
    EXPECT_EQ(spare.levelNames, std::vector<Text>{""});
    EXPECT_EQ(spare.plugins, std::vector<Text>{""});
    ASSERT_EQ(spare.levels.size(), 1u);
    EXPECT_EQ(spare.levels[0].capabilities.size(), 1u);
    EXPECT_TRUE(model.hiddenResources.empty());
    EXPECT_EQ(model.currentComplexIndex, 0);
    EXPECT_FALSE(model.levelSelected);
    // The append may move the complexes in memory, so the reference spare is not used after this.
    EXPECT_TRUE(model.appendSpareComplex());
    EXPECT_EQ(model.complexes.size(), 2u);
}

TEST(BuildingModel, SelectByNameTakesTheLastMatchOrIndexZero) {
    BuildingModel model = loaded();
    struct Case {
        const char* complex;
        const char* level;
        Index complexIndex;
        Index levelIndex;
    };
    // The cases run in order on one model. "other" comes after a case that selected level 3, so
    // its expected 0 shows that a failed search sets the index back instead of leaving the old
    // one.
    const Case cases[] = {
        {"dup", "l2", 2, 3},   // the later complex, the later of two levels named l2
        {"other", "l2", 1, 0}, // no such level in "other"
        {"Dup", "l1", 0, 0},   // names are compared exactly
        {"dup ", "a", 0, 0},   // no trimming either
        {"dup", "l3", 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.complex) + "/" + c.level);
        model.selectComplexByName(c.complex);
        EXPECT_EQ(model.currentComplexIndex, c.complexIndex);
        model.selectLevelByName(c.level);
        EXPECT_EQ(model.currentLevelIndex, c.levelIndex);
    }
}

TEST(BuildingModel, AddRemoveComplexAndLevel) {
    BuildingModel model = loaded();
    ASSERT_TRUE(model.addNewComplex());
    ASSERT_EQ(model.complexes.size(), 4u);
    const Complex& fresh = model.complexes.back();
    EXPECT_EQ(fresh.name, "NewComplex");
    EXPECT_EQ(fresh.levelNames, std::vector<Text>{""});
    EXPECT_EQ(fresh.plugins, std::vector<Text>{""});
    ASSERT_EQ(fresh.levels.size(), 1u);
    // A new complex starts with a level that has no capabilities, while the spare level after
    // reset() has one blank entry.
    EXPECT_TRUE(fresh.levels[0].capabilities.empty());
    model.selectComplexByName("NewComplex");
    EXPECT_EQ(model.currentComplexIndex, 3);

    // The name is given with blanks around it and stored without them. The new level goes behind
    // the blank one the complex started with, so it gets index 1, and it becomes the current
    // level.
    ASSERT_TRUE(model.addLevel(" village_hall "));
    EXPECT_EQ(model.currentLevelIndex, 1);
    EXPECT_EQ(model.complexes[3].levels[1].name, "village_hall");
    EXPECT_EQ(model.complexes[3].levels[1].capabilities.size(), 1u);
    EXPECT_EQ(model.complexes[3].levelNames, (std::vector<Text>{"village_hall", ""}))
        << "declared on the levels line, before its spare entry";

    model.selectComplexByName("dup");
    // Two blocks are named l2, at indexes 1 and 3, and both are emptied. l3 stays at index 2, so
    // indexes held elsewhere still point to the same level.
    model.removeLevel("l2");
    const auto& levels = model.complexes[2].levels;
    EXPECT_EQ(levels[1].name, "");
    EXPECT_EQ(levels[3].name, "");
    EXPECT_EQ(levels[2].name, "l3");
    EXPECT_EQ(levels.size(), 5u) << "lists never shrink";
    EXPECT_EQ(model.complexes[2].levelNames, (std::vector<Text>{"l1", "l3", "l4", ""}))
        << "the levels line declares no level without a block";

    // Acts on the current complex, index 2, and blanks it in place, so the count stays 4.
    model.removeComplex();
    EXPECT_TRUE(isBlank(model.complexes[2]));
    EXPECT_EQ(model.complexes.size(), 4u);
    BuildingModel copy = model;
    // Both complexes named dup start alike, but only the removed one has l1 on its levels line, so
    // the search cannot hit the first.
    EXPECT_EQ(writeBuildingData(copy).find("building dup\r\n{\r\n    levels l1"), std::string::npos);
}

TEST(BuildingModel, ListLimits) {
    BuildingModel model;
    // One place is left: the first addition fills it, and then both ways of adding a complex must
    // refuse without growing the list.
    model.complexes.resize(kMaxEntries - 1);
    EXPECT_TRUE(model.addNewComplex());
    EXPECT_FALSE(model.addNewComplex());
    EXPECT_FALSE(model.appendSpareComplex());
    EXPECT_EQ(model.complexes.size(), static_cast<std::size_t>(kMaxEntries));
}

// Builds a form with stray blanks and empty items for commit to tidy up. The current complex and
// level are dereferenced unchecked, so the caller must have set valid indexes.
FormValues formOf(const BuildingModel& model) {
    FormValues form;
    const Complex& complex = *model.currentComplex();
    form.complex.name = complex.name;
    form.complex.levelNames = {"l1", "  l2 ", "", "l3"};
    form.complex.plugins = {"p one"};
    form.complex.hiddenResources = "  rome italy ";
    const Level& level = *model.currentLevel();
    // With the blanks trimmed this is the level's present name, so committing the form is no
    // rename.
    form.level.name = " " + level.name.str() + " ";
    form.level.cost = " 800 ";
    form.level.construction = "3";
    form.level.settlementMinimum = "town ";
    form.level.otherRequirements = " and hidden_resource rome ";
    form.level.upgrades = {"l3", "", "l4 requires factions { roman, }"};
    form.level.factions = {"roman", "", "greek"};
    form.level.bonuses = {"happiness_bonus 2", "law_bonus 1 requires factions { roman, }"};
    form.level.otherUpgrades = {"", "wall_level -1"};
    return form;
}

TEST(BuildingModel, CommitWritesTheFormIntoTheModel) {
    BuildingModel model = loaded();
    model.selectComplexByName("dup");
    model.selectLevelByName("l2");
    // Selecting by name took the later l2, at index 3, so the index is set by hand.
    model.currentLevelIndex = 1; // the l2 with capabilities
    model.levelSelected = true;
    const CommitResult result = model.commit(formOf(model));
    ASSERT_TRUE(result);
    const Complex& complex = model.complexes[2];
    // The line follows the form: l4 is missing there and disappears, the blank item is dropped,
    // and a spare entry is put at the end.
    EXPECT_EQ(complex.levelNames, (std::vector<Text>{"l1", "l2", "l3", ""}));
    EXPECT_EQ(complex.plugins, (std::vector<Text>{"p one", ""}));
    EXPECT_EQ(model.hiddenResources, "rome italy");
    const Level& level = complex.levels[1];
    EXPECT_EQ(level.name, "l2");
    EXPECT_EQ(level.cost, "800");
    EXPECT_EQ(level.construction, "3");
    EXPECT_EQ(level.settlementMinimum, "town");
    EXPECT_EQ(level.otherRequirements, "and hidden_resource rome");
    // Unlike the level names and plugins, the upgrades get no spare entry at the end.
    EXPECT_EQ(level.upgrades, (std::vector<Text>{"l3", "l4 requires factions { roman, }"}));
    // Each faction is followed by a comma and a blank, the last one too.
    EXPECT_EQ(level.factions, "roman, greek, ");
    // Bonuses and upgrades are blanked in place and appended anew after everything else.
    ASSERT_EQ(level.capabilities.size(), 8u);
    EXPECT_TRUE(isBlank(level.capabilities[0]));
    EXPECT_EQ(level.capabilities[1].kind, "recruit");
    EXPECT_TRUE(isBlank(level.capabilities[2]));
    // Lines that are neither unit, bonus nor upgrade have no place in the form, so commit must
    // leave them where they are.
    EXPECT_EQ(level.capabilities[3].kind, kKeptLine);
    EXPECT_TRUE(isBlank(level.capabilities[4])) << "the spare entry";
    EXPECT_EQ(level.capabilities[5], (Capability{"bonus", "happiness_bonus", 2, "", ""}));
    EXPECT_EQ(level.capabilities[6],
              (Capability{"bonus", "law_bonus", 1, "", "requires factions { roman, }"}));
    EXPECT_EQ(level.capabilities[7], (Capability{"upgrade", "wall_level", -1, "", ""}));
}

TEST(BuildingModel, CommitWithoutALevelSelectedLeavesTheLevels) {
    BuildingModel model = loaded();
    model.selectComplexByName("dup");
    // formOf needs a valid level even here. Its level values differ from the stored ones, so they
    // would show up if commit wrote them.
    model.currentLevelIndex = 1;
    model.levelSelected = false;
    const std::vector<Level> before = model.complexes[2].levels;
    FormValues form = formOf(model);
    form.complex.name = "  renamed ";
    ASSERT_TRUE(model.commit(form));
    // The complex and the hidden resources are committed even when no level is selected.
    EXPECT_EQ(model.complexes[2].name, "renamed");
    EXPECT_EQ(model.complexes[2].levels, before);
    EXPECT_EQ(model.hiddenResources, "rome italy");
}

// The items fail in different ways: no number, an empty word before the number, a word that is no
// number, a number above 32767, extra text that is no requirement, and an empty name.
TEST(BuildingModel, CommitRefusesItemsItCannotStore) {
    for (const char* bad :
         {"law_bonus", "law_bonus  1", "law_bonus x", "law_bonus 40000", "law_bonus 1 2", " 1"}) {
        SCOPED_TRACE(bad);
        // Each item gets a freshly loaded model, so one case cannot hide behind what another
        // changed.
        BuildingModel model = loaded();
        model.selectComplexByName("dup");
        model.currentLevelIndex = 1;
        model.levelSelected = true;
        const BuildingModel before = model;
        FormValues form = formOf(model);
        // The two bonuses already in the form can be stored, so the bad item must be the only one
        // reported, exactly as it was typed.
        form.level.bonuses.push_back(bad);
        const CommitResult result = model.commit(form);
        EXPECT_FALSE(result);
        EXPECT_EQ(result.rejectedItems, std::vector<std::string>{bad});
        // The form also holds valid changes to the complex and the level. They must not appear
        // either, so everything has to be checked before anything is written.
        EXPECT_EQ(model.complexes, before.complexes) << "nothing is half done";
        EXPECT_EQ(model.hiddenResources, before.hiddenResources);
    }
}

TEST(BuildingModel, BonusItemsCarryTheirRequirementThroughTheForm) {
    // The name read hides the file-reading function inside this test. The values stand in the
    // order kind, name, number, factions, requirement.
    const Capability read{"bonus", "happiness_bonus", 1, "", "requires factions { empire_east, }"};
    const std::string item = capabilityItem(read);
    EXPECT_EQ(item, "happiness_bonus 1 requires factions { empire_east, }");
    // Turning the item back must give the same capability, or a commit without edits would change
    // the level's bonuses.
    EXPECT_EQ(capabilityFromItem(kBonus, item), read);
    // Without a requirement the item ends at the number, with no blank after it.
    EXPECT_EQ(capabilityItem(Capability{"upgrade", "wall_level", -3, "", ""}), "wall_level -3");
}

TEST(BuildingModel, UnitCommands) {
    BuildingModel model = loaded();
    model.selectComplexByName("dup");
    model.currentLevelIndex = 1;
    // The reference stays valid while units are added, because only the entries inside this list
    // may move. Adding levels or complexes could move the list itself.
    auto& caps = model.complexes[2].levels[1].capabilities;
    ASSERT_EQ(caps.size(), 5u);

    UnitValues added = unit("  velites ", " recruit ", 2);
    added.otherRequirements = " and marian_reforms ";
    added.factions = {"roman", " ", "greek"};
    ASSERT_TRUE(model.addUnit(added));
    // The spare at index 4 takes the unit and a new spare follows at index 5, so five entries
    // become six.
    ASSERT_EQ(caps.size(), 6u) << "the blank entry at the end is reused, a new one follows";
    EXPECT_EQ(caps[4], (Capability{"recruit", "velites", 2, "roman, greek, ", "and marian_reforms"}));
    EXPECT_TRUE(isBlank(caps[5]));

    // Adding needs both a name and a kind, and a refusal must not use up the spare entry.
    EXPECT_FALSE(model.addUnit(unit(" ", "recruit")));
    EXPECT_FALSE(model.addUnit(unit("x", "")));
    EXPECT_EQ(caps.size(), 6u);

    // Add after a bonus at the end: the bonus stays, the unit follows it.
    caps.back() = Capability{"bonus", "law_bonus", 3, "", ""};
    ASSERT_TRUE(model.addUnit(unit("archers", "agent")));
    // The last entry is now a bonus and cannot be reused, so the unit goes to index 6 and a new
    // spare to index 7.
    ASSERT_EQ(caps.size(), 8u);
    EXPECT_EQ(caps[5].kind, "bonus");
    EXPECT_EQ(caps[6].name, "archers");

    // Two units of one name: each is reached by its own index.
    ASSERT_TRUE(model.addUnit(unit("velites", "recruit", 5)));
    EXPECT_EQ(model.firstCapabilityNamed("velites"), Index{4});
    // Index 5 is missing because it holds the bonus, and index 0 for the same reason. The second
    // velites took the spare at index 7.
    EXPECT_EQ(model.unitIndexes(), (std::vector<Index>{1, 4, 6, 7}));
    ASSERT_TRUE(model.editUnitAt(7, unit("skirmishers", "recruit", 1)));
    EXPECT_EQ(caps[7], (Capability{"recruit", "skirmishers", 1, "", ""}));
    EXPECT_EQ(caps[4].name, "velites") << "the first of the two is left alone";
    // Editing does not refuse an empty kind as adding does.
    ASSERT_TRUE(model.editUnitAt(4, unit("velites", "", 1)));
    EXPECT_EQ(caps[4], (Capability{"", "velites", 1, "", ""})) << "edit stores empty texts as they are";
    ASSERT_TRUE(model.removeUnitAt(7));
    // An entry counts as blank once its kind is empty, even though its name is still there.
    EXPECT_TRUE(isBlank(caps[7]));
    EXPECT_EQ(caps[7].name, "skirmishers") << "only the kind is emptied";
    EXPECT_EQ(caps[6].name, "archers");
    // Entries 0 and 5 are bonuses, 7 was just removed, and -1 and 99 lie outside the list.
    for (const Index index : {Index{0}, Index{5}, Index{7}, Index{-1}, Index{99}}) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(model.removeUnitAt(index)) << "not a unit";
        EXPECT_FALSE(model.editUnitAt(index, unit("x")));
    }
}

TEST(BuildingModel, CascadeCopiesIntoTheLevelsThatFollow) {
    BuildingModel model = loaded();
    model.selectComplexByName("dup");
    model.currentLevelIndex = 0;
    auto& levels = model.complexes[2].levels;
    ASSERT_EQ(levels.size(), 5u);
    // The sizes are noted first, since the test must show which levels grew and which did not.
    std::vector<std::size_t> before;
    for (const Level& level : levels)
        before.push_back(level.capabilities.size());

    ASSERT_TRUE(model.cascadeUnit("hastati", unit("hastati", "recruit", 1)));
    EXPECT_EQ(levels[0].capabilities.size(), before[0]);
    // Indexes 1 to 3 are the named levels after the current one. In each the unit stands just
    // before the spare entry, as it does after addUnit.
    for (std::size_t i = 1; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto& caps = levels[i].capabilities;
        ASSERT_GE(caps.size(), 2u);
        EXPECT_EQ(caps[caps.size() - 2].name, "hastati");
        EXPECT_TRUE(isBlank(caps.back()));
    }
    EXPECT_EQ(levels[4].capabilities.size(), before[4]) << "the spare level is left alone";
    EXPECT_EQ(model.currentLevelIndex, 0);

    EXPECT_FALSE(model.cascadeUnit(" ", unit("hastati")));
    // From the last named level the command succeeds with nothing to do. From the spare level
    // itself, index 4, it is refused.
    model.currentLevelIndex = 3;
    const auto snapshot = levels;
    EXPECT_TRUE(model.cascadeUnit("hastati", unit("hastati"))) << "only the spare level follows";
    EXPECT_EQ(levels, snapshot);
    model.currentLevelIndex = 4;
    EXPECT_FALSE(model.cascadeUnit("hastati", unit("hastati")));
}

// A level added in the editor stands after the reader's spare level; cascade reaches it all the same.
TEST(BuildingModel, CascadeReachesAnAddedLevel) {
    BuildingModel model = loaded();
    model.selectComplexByName("dup");
    ASSERT_TRUE(model.addLevel("l5"));
    auto& levels = model.complexes[2].levels;
    // The order is now four blocks, the blank spare at index 4 and l5 at index 5, so a cascade
    // that stopped at the first blank level would miss l5.
    ASSERT_EQ(levels.size(), 6u);
    model.currentLevelIndex = 3;
    ASSERT_TRUE(model.cascadeUnit("hastati", unit("hastati", "recruit", 2)));
    const auto& caps = levels[5].capabilities;
    // The unit took the blank entry that l5 started with, and a new blank one follows.
    ASSERT_EQ(caps.size(), 2u);
    EXPECT_EQ(caps[0], (Capability{"recruit", "hastati", 2, "", ""}));
    EXPECT_TRUE(levels[4].name.empty() && levels[4].capabilities.size() == 1u)
        << "the blank level gets nothing";

    BuildingModel copy = model;
    const std::string text = writeBuildingData(copy);
    EXPECT_NE(text.find("    levels l1 l2 l3 l4 l5"), std::string::npos) << text;
    // l5 was given no factions, and the writer puts "all" in their place. The recruit line under
    // the header shows that the unit is written inside the right block.
    EXPECT_NE(text.find("        l5 requires factions { all, } \r\n        {\r\n            capability\r\n"
                        "            {\r\n                recruit \"hastati\"  2"),
              std::string::npos)
        << text;
}

// Add Level and rename: the levels line and the block headers move together, so the file reads back the
// same levels; a name another level has, or one the levels line cannot hold, is refused and changes nothing.
TEST(BuildingModel, AddAndRenameLevelsKeepTheLevelsLineAndTheBlocksTogether) {
    BuildingModel model = loaded();
    model.selectComplexByName("dup");
    const BuildingModel original = model;
    struct Case {
        const char* name;
        const char* refusalHas;
    };
    // Each name is tried for both adding and renaming, which must refuse for the same reason. The
    // second text is only a part of the expected message.
    const Case refused[] = {
        {"l3", "has a level named l3"},
        {"  ", "needs a name"},
        {"two words", "one word"},
        {"a{", "one word"},
        {"q\"", "one word"},
        {"x;y", "one word"},
        {"cost", "no keyword"},
        {"levels", "no keyword"},
        {"building", "no keyword"},
        {"}", "one word"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        const LevelEdit added = model.addLevel(c.name);
        EXPECT_FALSE(added);
        EXPECT_NE(added.refusal.find(c.refusalHas), std::string::npos) << added.refusal;
        const LevelEdit renamed = model.renameLevel("l1", c.name);
        EXPECT_FALSE(renamed);
        EXPECT_NE(renamed.refusal.find(c.refusalHas), std::string::npos) << renamed.refusal;
        // Compared after each case, so a refusal that left a trace is reported with the name that
        // caused it.
        EXPECT_EQ(model.complexes, original.complexes);
    }
    EXPECT_TRUE(model.renameLevel("l1", "l1")) << "its own name is no clash";

    // The new level stands behind the blank spare in the list, but its name goes before the spare
    // entry on the levels line.
    ASSERT_TRUE(model.addLevel("l9"));
    // Gives l1 one upgrade that will be renamed and one that will not, to show that only the
    // matching name is replaced.
    model.complexes[2].levels[0].upgrades = {"l2", "l3"};
    ASSERT_TRUE(model.renameLevel("l2", "barracks"));
    EXPECT_EQ(model.complexes[2].levels[0].upgrades, (std::vector<Text>{"barracks", "l3"}))
        << "the upgrades that name it follow";
    const Complex& dup = model.complexes[2];
    EXPECT_EQ(dup.levelNames, (std::vector<Text>{"l1", "barracks", "l3", "l4", "l9", ""}));
    EXPECT_EQ(dup.levels[1].name, "barracks");
    EXPECT_EQ(dup.levels[3].name, "barracks") << "every block of that name";
    EXPECT_EQ(model.renameLevel("l9", "l4").ok, false) << "l4 is declared, though it has no block";

    BuildingModel copy = model;
    // Reading the written text back shows that the names and blocks still belong together in the
    // file, not just in the lists.
    BuildingModel reread = read(writeBuildingData(copy));
    reread.selectComplexByName("dup");
    ASSERT_NE(reread.currentComplex(), nullptr);
    std::vector<std::string> names;
    for (const Level& level : reread.currentComplex()->levels)
        if (!level.name.empty())
            names.push_back(level.name.str());
    // l1 still comes first and l9 last, although a blank level stood before l9 when the model was
    // written.
    EXPECT_EQ(names.front(), "l1");
    EXPECT_NE(std::find(names.begin(), names.end(), "barracks"), names.end());
    EXPECT_EQ(names.back(), "l9");
}

// Save Changes with a new name in the level's name box renames it on the levels line too; a clash refuses
// the whole commit.
TEST(BuildingModel, CommitRenamesTheLevelOnTheLevelsLine) {
    BuildingModel model = loaded();
    model.selectComplexByName("dup");
    model.currentLevelIndex = 2; // l3
    model.levelSelected = true;
    FormValues values;
    values.complex.name = "dup";
    values.complex.levelNames = {"l1", "l2", "l3", "l4"};
    // Trimmed, this is l4, which stands on the levels line but has no block. A declared name is
    // enough for a clash.
    values.level.name = " l4 ";
    const BuildingModel before = model;
    const CommitResult clash = model.commit(values);
    EXPECT_FALSE(clash);
    EXPECT_NE(clash.refusal.find("l4"), std::string::npos);
    EXPECT_EQ(model.complexes, before.complexes) << "nothing is committed";

    // The form still lists l3 among the level names, and yet the committed line must show l3_new,
    // so the rename applies to the form's list as well.
    values.level.name = "l3_new";
    values.level.upgrades = {"l4"};
    // Another level gets an upgrade to l3, which must follow the rename, while the edited level
    // takes its upgrades from the form.
    model.complexes[2].levels[1].upgrades = {"l3"};
    ASSERT_TRUE(model.commit(values));
    EXPECT_EQ(model.complexes[2].levels[1].upgrades, std::vector<Text>{"l3_new"});
    EXPECT_EQ(model.complexes[2].levels[2].upgrades, std::vector<Text>{"l4"}) << "as the form has them";
    EXPECT_EQ(model.complexes[2].levelNames, (std::vector<Text>{"l1", "l2", "l3_new", "l4", ""}));
    EXPECT_EQ(model.complexes[2].levels[2].name, "l3_new");
}

TEST(BuildingModel, UnitNumberFromText) {
    struct Case {
        const char* text;
        std::optional<std::int16_t> value;
    };
    // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Reading stops at the first
    // character that does not fit, but blanks are skipped, which turns "1 2" into 12. &H marks
    // hexadecimal, 1 * 16 + 15 = 31, and &O octal, 1 * 8 + 7 = 15. Numbers outside 16 bits give no
    // value instead of a clipped one.
    const Case cases[] = {
        {"2.5", 2},
        {"3.5", 4},
        {"abc", 0},
        {"7 units", 7},
        {"1 2", 12},
        {" -4 ", -4},
        {"&H1F", 31},
        {"&O17", 15},
        {"1e3", 1000},
        {"", 0},
        {"32767", 32767},
        {"-32768", -32768},
        {"32768", std::nullopt},
        {"1e9", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(unitNumberFromText(c.text), c.value);
    }
}

TEST(BuildingModel, FactionTexts) {
    // The parts are trimmed, and the text behind the last comma counts as a part, so a list with a
    // closing comma ends in an empty item.
    EXPECT_EQ(splitFactions(" barbarian, roman,"), (std::vector<std::string>{"barbarian", "roman", ""}));
    EXPECT_EQ(splitFactions("romans_julii, "), (std::vector<std::string>{"romans_julii", ""}));
    EXPECT_EQ(splitFactions(""), std::vector<std::string>{""});
    // The two writers differ on an item of blanks: the unit text drops it, while the level text
    // keeps it. The level text also adds its comma to "greek,", which then has two.
    EXPECT_EQ(unitFactionText({"romans_julii", "", " "}), "romans_julii, ");
    EXPECT_EQ(levelFactionText({"roman", "", " ", "greek,"}), "roman,  , greek,, ");
}

} // namespace
} // namespace brennor
