#include "brennor/building_edits.h"

#include "brennor/building_reader.h"
#include "brennor/building_writer.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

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

TEST(ModelEdits, UndoAndRedoGiveBackEachStateOfTheModel) {
    BuildingModel model = read(kTwoUnits);
    const BuildingModel opened = model;
    ModelEditHistory history;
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
    // Every edit undone: the save gives the file back as it was read.
    EXPECT_EQ(saveBuildingData(model), kTwoUnits);

    while (history.redo(model)) {
    }
    EXPECT_EQ(model.complexes, last.complexes);
    EXPECT_EQ(model.complexes.size(), opened.complexes.size() + 1);
}

TEST(ModelEdits, ARefusedEditLeavesNothingAndNoStep) {
    BuildingModel model = read(kTwoUnits);
    const BuildingModel opened = model;
    const auto step = recordEdit(model, "Set", [&] {
        model.complexes[0].name = "half";
        return false;
    });
    EXPECT_FALSE(step);
    EXPECT_EQ(model.complexes, opened.complexes);
}

TEST(ModelEdits, ANewEditDropsWhatWasUndoneAndTheSavedPlace) {
    BuildingModel model = read(kTwoUnits);
    ModelEditHistory history;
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

namespace brennor {
namespace {

// A file in a layout of its own: tabs, LF line ends, a comment on a line, a blank line, no last line end.
const std::string kOwnLayout = "hidden_resources rome ; where\n"
                               "building b\n"
                               "{\n"
                               "\tlevels l1 l2\n"
                               "\t{\n"
                               "\t\tl1 requires factions { roman, }\n"
                               "\t\t{\n"
                               "\t\t\tcapability\n"
                               "\t\t\t{\n"
                               "\t\t\t\trecruit \"hastati\"  0  requires factions { roman, } ; first\n"
                               "\n"
                               "\t\t\t\tlaw_bonus bonus 1\n"
                               "\t\t\t}\n"
                               "\t\t\tcost  +400\n"
                               "\t\t}\n"
                               "\t\tl2 requires factions { roman, }\n"
                               "\t\t{\n"
                               "\t\t\tcost  800\n"
                               "\t\t}\n"
                               "\t}\n"
                               "}";

std::vector<std::string> linesOf(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
        lines.emplace_back(text.substr(at, end - at));
        at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

// The lines of the text with the changes made: removed lines are numbered in the text, added ones in the
// result.
std::vector<std::string> applied(std::string_view text, const std::vector<LineChange>& changes) {
    const std::vector<std::string> before = linesOf(text);
    std::vector<bool> removed(before.size() + 1, false);
    std::vector<std::pair<int, std::string>> added;
    for (const LineChange& change : changes) {
        if (change.kind == LineChange::Kind::Removed)
            removed.at(static_cast<std::size_t>(change.lineNumber)) = true;
        else
            added.emplace_back(change.lineNumber, change.text);
    }
    std::vector<std::string> after;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (!removed[i + 1])
            after.push_back(before[i]);
    std::sort(added.begin(), added.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [number, line] : added)
        after.insert(after.begin() +
                         std::min<std::ptrdiff_t>(number - 1, static_cast<std::ptrdiff_t>(after.size())),
                     line);
    return after;
}

// The text with each (line as read -> lines written) pair applied, each once.
std::string withLines(std::string text, const std::vector<std::pair<std::string, std::string>>& pairs) {
    for (const auto& [from, to] : pairs) {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
    }
    return text;
}

TEST(SaveKeepsTheFile, EachEditWritesOnlyItsLinesInTheEditorsLayout) {
    struct Case {
        const char* what;
        std::function<void(BuildingModel&)> edit;
        std::vector<std::pair<std::string, std::string>> lines;
    };
    const auto level = [](BuildingModel& m, std::size_t l) -> Level& { return m.complexes[0].levels[l]; };
    const std::vector<Case> cases = {
        {"nothing", [](BuildingModel&) {}, {}},
        {"a cost",
         [&](BuildingModel& m) { level(m, 0).cost = "450"; },
         {{"\t\t\tcost  +400\n", "            cost  450\n"}}},
        {"a unit's experience",
         [&](BuildingModel& m) { level(m, 0).capabilities[0].value = 2; },
         {{"\t\t\t\trecruit \"hastati\"  0  requires factions { roman, } ; first\n",
           "                recruit \"hastati\"  2  requires factions { roman, }  ; first\n"}}},
        {"a unit removed",
         [&](BuildingModel& m) { level(m, 0).capabilities[0].kind.clear(); },
         // Its comment stays, on a line of its own.
         {{"\t\t\t\trecruit \"hastati\"  0  requires factions { roman, } ; first\n", " ; first\n"}}},
        {"a unit added",
         [&](BuildingModel& m) {
             m.currentLevelIndex = 0;
             UnitValues unit;
             unit.name = "velites";
             unit.kind = "recruit";
             unit.factions = {"roman"};
             ASSERT_TRUE(m.addUnit(unit));
         },
         {{"\t\t\t\tlaw_bonus bonus 1\n", "\t\t\t\tlaw_bonus bonus 1\n                recruit \"velites\"  0 "
                                          " requires factions { roman, }  \n"}}},
        {"the hidden resources",
         [](BuildingModel& m) { m.hiddenResources = "rome italy"; },
         {{"hidden_resources rome ; where\n", "hidden_resources rome italy ; where\n"}}},
        {"the complex renamed",
         [](BuildingModel& m) { m.complexes[0].name = "c"; },
         {{"building b\n", "building c\n"}}},
        {"a level removed",
         [](BuildingModel& m) {
             m.currentComplexIndex = 0;
             m.removeLevel("l2");
         },
         {{"\tlevels l1 l2\n", "    levels l1 \n"},
          {"\t\tl2 requires factions { roman, }\n\t\t{\n\t\t\tcost  800\n\t\t}\n", ""}}},
        {"a level added",
         [](BuildingModel& m) {
             m.currentComplexIndex = 0;
             ASSERT_TRUE(m.addLevel("l3").ok);
             m.complexes[0].levels.back().cost = "1600";
         },
         {{"\tlevels l1 l2\n", "    levels l1 l2 l3 \n"},
          {"\t\t\tcost  800\n\t\t}\n",
           "\t\t\tcost  800\n\t\t}\n"
           "        l3 requires factions { all, } \n        {\n            capability\n            {\n"
           "            }\n            construction  \n            cost  1600\n            settlement_min \n"
           "            upgrades\n            {\n            }\n        }\n"}}},
        {"the header's factions",
         [&](BuildingModel& m) { level(m, 1).factions = " roman, greek,"; },
         {{"\t\tl2 requires factions { roman, }\n", "        l2 requires factions {  roman, greek, } \n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuildingModel model = read(kOwnLayout);
        c.edit(model);
        const std::string saved = saveBuildingData(model);
        EXPECT_EQ(saved, withLines(kOwnLayout, c.lines));
        EXPECT_EQ(applied(kOwnLayout, changedLinesOfSave(model)), linesOf(saved));
    }
}

TEST(SaveKeepsTheFile, ANewComplexGoesAfterTheLastOneAndTheLastLineGetsItsLineEnd) {
    BuildingModel model = read(kOwnLayout);
    ASSERT_TRUE(model.addNewComplex());
    const std::string saved = saveBuildingData(model);
    ASSERT_EQ(saved.substr(0, kOwnLayout.size()), kOwnLayout);
    EXPECT_EQ(saved.substr(kOwnLayout.size(), 23), "\nbuilding NewComplex\n{\n");
    // A model made in the editor, not read, is written in the editor's layout.
    BuildingModel fresh;
    fresh.reset();
    ASSERT_TRUE(fresh.addNewComplex());
    EXPECT_EQ(saveBuildingData(fresh), writeBuildingData(fresh));
}

TEST(SaveKeepsTheFile, ACopiedModelStillSavesTheFileAsRead) {
    BuildingModel model = read(kOwnLayout);
    BuildingModel copy = model;
    copy.complexes[0].levels[0].cost = "450";
    BuildingModel assigned;
    assigned = copy;
    EXPECT_EQ(saveBuildingData(assigned),
              withLines(kOwnLayout, {{"\t\t\tcost  +400\n", "            cost  450\n"}}));
}

TEST(SaveKeepsTheFile, BonusLinesTheFormHandsBackUnchangedKeepTheirPlace) {
    BuildingModel model = read(kOwnLayout);
    model.currentComplexIndex = 0;
    model.currentLevelIndex = 0;
    model.levelSelected = true;
    FormValues values;
    values.complex.name = "b";
    values.complex.levelNames = {"l1", "l2"};
    values.complex.hiddenResources = "rome";
    values.level.name = "l1";
    values.level.cost = "400";
    values.level.factions = {"roman"};
    values.level.bonuses = {"law_bonus 1"};
    ASSERT_TRUE(model.commit(values).ok);
    EXPECT_EQ(saveBuildingData(model), kOwnLayout);
}

} // namespace
} // namespace brennor

namespace brennor {
namespace {

FormValues formOf(const BuildingModel& model) {
    const Complex& complex = model.complexes[static_cast<std::size_t>(model.currentComplexIndex)];
    const Level& level = complex.levels[static_cast<std::size_t>(model.currentLevelIndex)];
    FormValues values;
    values.complex.name = complex.name.str();
    for (const Text& name : complex.levelNames)
        values.complex.levelNames.push_back(name.str());
    values.complex.hiddenResources = model.hiddenResources.str();
    values.level.name = level.name.str();
    values.level.cost = level.cost.str();
    values.level.construction = level.construction.str();
    values.level.settlementMinimum = level.settlementMinimum.str();
    values.level.otherRequirements = trimBlanks(level.otherRequirements);
    for (const std::string& faction : splitFactions(level.factions))
        if (!faction.empty())
            values.level.factions.push_back(faction);
    for (const Capability& capability : level.capabilities)
        if (capability.kind == kBonus)
            values.level.bonuses.push_back(capabilityItem(capability));
    return values;
}

// A faction added to a header whose requirement is of its own form gives one "requires", the rest joined
// with "and"; a requirement with "or" is refused, as "and" would bind it differently.
TEST(HeaderRequirement, FactionsAreJoinedWithAndOrRefused) {
    for (const bool withOr : {false, true}) {
        SCOPED_TRACE(withOr ? "or" : "and");
        const std::string header =
            withOr ? "        l1 requires hidden_resource nofort or hidden_resource rome\r\n"
                   : "        l1 requires hidden_resource nofort and not hidden_resource rome\r\n";
        const std::string text =
            testing::fileWithLevel(header + "        {\r\n            cost  400\r\n        }\r\n");
        BuildingModel model = read(text);
        model.currentComplexIndex = 0;
        model.currentLevelIndex = 0;
        model.levelSelected = true;
        ASSERT_TRUE(hasOwnRequirement(model.complexes[0].levels[0]));
        FormValues values = formOf(model);
        values.level.factions = {"roman"};
        const CommitResult committed = model.commit(values);
        if (withOr) {
            EXPECT_FALSE(committed.ok);
            EXPECT_NE(committed.refusal.find("\"or\""), std::string::npos) << committed.refusal;
            EXPECT_EQ(saveBuildingData(model), text);
            continue;
        }
        ASSERT_TRUE(committed.ok) << committed.refusal;
        const std::string saved = saveBuildingData(model);
        std::string expected = text;
        expected.replace(expected.find(header), header.size(),
                         "        l1 requires factions { roman,  }  and hidden_resource nofort and not "
                         "hidden_resource rome\r\n");
        EXPECT_EQ(saved, expected);
    }
    // The writer never writes a second "requires", however the model came to hold both.
    BuildingModel model = read(
        testing::fileWithLevel("        l1 requires hidden_resource nofort\r\n        {\r\n        }\r\n"));
    model.complexes[0].levels[0].factions = " roman,";
    const std::string written = writeBuildingData(model);
    EXPECT_NE(written.find("l1 requires factions {  roman, } and hidden_resource nofort\r\n"),
              std::string::npos)
        << written;
}

// Recruit and agent lines with a requirement of another form are units of the level (listed, checked,
// editable), their requirement kept as written.
TEST(UnitRequirements, EveryFormIsAUnitWithItsRequirement) {
    const std::string lines =
        "                recruit \"legionary cohort\"  0  requires marian\r\n"
        "                recruit \"hoplites\" 1 requires not factions { seleucid, }\r\n"
        "                agent spy  0  requires alexander\r\n"
        "                recruit \"archers\"  0  requires factions { roman, } or marian\r\n";
    const std::string text = testing::fileWithCapabilities(lines);
    BuildingModel model = read(text);
    model.currentComplexIndex = 0;
    model.currentLevelIndex = 0;
    ASSERT_EQ(model.unitIndexes().size(), 4u);
    const auto& caps = model.complexes[0].levels[0].capabilities;
    EXPECT_EQ(caps[0].name, "legionary cohort");
    EXPECT_EQ(caps[0].otherRequirements, "requires marian");
    EXPECT_EQ(caps[1].otherRequirements, "requires not factions { seleucid, }");
    EXPECT_EQ(caps[2].kind, kAgent);
    EXPECT_EQ(caps[3].otherRequirements, "requires factions { roman, } or marian");
    EXPECT_EQ(saveBuildingData(model), text);
    const std::string canonical = writeBuildingData(model);
    EXPECT_NE(
        canonical.find("                recruit \"hoplites\"  1  requires not factions { seleucid, }\r\n"),
        std::string::npos)
        << canonical;
    // Edited, the line keeps its requirement.
    UnitValues unit;
    unit.name = "legionary cohort";
    unit.kind = "recruit";
    unit.value = 2;
    unit.otherRequirements = "requires marian";
    ASSERT_TRUE(model.editUnitAt(0, unit));
    std::string expected = text;
    const std::string from = "                recruit \"legionary cohort\"  0  requires marian";
    expected.replace(expected.find(from), from.size(),
                     "                recruit \"legionary cohort\"  2  requires marian");
    EXPECT_EQ(saveBuildingData(model), expected);
}

TEST(LevelNames, ANameAnotherBuildingUsesIsRefused) {
    BuildingModel model = read("building a\r\n{\r\n    levels a1\r\n    {\r\n    }\r\n}\r\n"
                               "building b\r\n{\r\n    levels b1\r\n    {\r\n        b1\r\n        {\r\n     "
                               "   }\r\n    }\r\n}\r\n");
    model.currentComplexIndex = 1;
    const LevelEdit added = model.addLevel("a1");
    EXPECT_FALSE(added.ok);
    EXPECT_NE(added.refusal.find("building a"), std::string::npos) << added.refusal;
    EXPECT_FALSE(model.renameLevel("b1", "a1").ok);
    EXPECT_TRUE(model.addLevel("b2").ok);
}

// UTF-16 building data (with or without its mark, either end first) reads as the 8-bit text it holds and
// is saved as it came; UTF-16 beyond 8 bits is not opened, and says so.
TEST(BuildingEncodings, Utf16IsReadAndWrittenBackAsRead) {
    const std::string text = testing::fileWithCapabilities("                law_bonus bonus 1\r\n");
    const auto utf16 = [&](bool big, bool mark) {
        std::string units = mark ? (big ? "\xFE\xFF" : "\xFF\xFE") : "";
        for (char c : text) {
            if (big)
                units += '\0';
            units += c;
            if (!big)
                units += '\0';
        }
        return units;
    };
    const BuildingModel plain = read(text);
    for (const bool big : {false, true})
        for (const bool mark : {false, true}) {
            SCOPED_TRACE(std::string(big ? "big end" : "little end") + (mark ? ", marked" : ""));
            const std::string bytes = utf16(big, mark);
            BuildingModel model;
            ASSERT_TRUE(readBuildingData(bytes, model).complete());
            EXPECT_EQ(model.complexes, plain.complexes);
            EXPECT_TRUE(saveBuildingData(model) == bytes);
            model.complexes[0].levels[0].cost = "500";
            BuildingModel back;
            ASSERT_TRUE(readBuildingData(saveBuildingData(model), back).complete());
            EXPECT_EQ(back.complexes[0].levels[0].cost, "500");
            EXPECT_EQ(back.source.utf16, model.source.utf16);
        }
    BuildingModel wide;
    const ReadResult read = readBuildingData(std::string("\xFF\xFE"
                                                         "b\0\x41\x04",
                                                         6),
                                             wide);
    EXPECT_FALSE(read.opened);
    EXPECT_NE(read.error.find("UTF-16"), std::string::npos);
}

} // namespace
} // namespace brennor

namespace brennor {
namespace {

// A save finds the complexes no edit changed by their fingerprint: an edit of any value must change it.
TEST(ComplexFingerprint, EveryValueAWriteWritesChangesIt) {
    const std::string text = testing::fileWithCapabilities(
        "                recruit \"hastati\"  0  requires factions { roman, }  and marian\r\n"
        "                law_bonus bonus 1\r\n");
    const BuildingModel model = read(text);
    const Complex& complex = model.complexes[0];
    ASSERT_EQ(complex.source.fingerprint, complexFingerprint(complex));
    const std::vector<std::function<void(Complex&)>> edits = {
        [](Complex& c) { c.name = "c"; },
        [](Complex& c) { c.levelNames[0] = "x1"; },
        [](Complex& c) { c.plugins[0] = "p"; },
        [](Complex& c) {
            c.kept.push_back({Place::Close, 0, false, "; note"});
        },
        [](Complex& c) { c.levels[0].name = "x1"; },
        [](Complex& c) { c.levels[0].capabilities[0].value = 1; },
        [](Complex& c) { c.levels[0].capabilities[0].kind = kAgent; },
        [](Complex& c) { c.levels[0].capabilities[0].name = "velites"; },
        [](Complex& c) { c.levels[0].capabilities[0].factions = "greek, "; },
        [](Complex& c) { c.levels[0].capabilities[0].otherRequirements = "and x "; },
        [](Complex& c) { c.levels[0].upgrades[0] = "l3"; },
        [](Complex& c) { c.levels[0].construction = "2"; },
        [](Complex& c) { c.levels[0].cost = "401"; },
        [](Complex& c) { c.levels[0].factions = " greek,"; },
        [](Complex& c) { c.levels[0].otherRequirements = " and y"; },
        [](Complex& c) { c.levels[0].settlementMinimum = "city"; },
        [](Complex& c) {
            c.levels[0].kept.push_back({Place::Cost, 0, true, " ; c"});
        },
        [](Complex& c) { c.levels[0].kept.at(0).trailing = !c.levels[0].kept.at(0).trailing; },
    };
    BuildingModel withKept =
        read(testing::fileWithLevel("        l1\r\n        {\r\n        ; note\r\n        }\r\n"));
    for (std::size_t i = 0; i < edits.size(); ++i) {
        SCOPED_TRACE(i);
        Complex edited = i + 1 == edits.size() ? withKept.complexes[0] : complex;
        const std::uint64_t before = complexFingerprint(edited);
        edits[i](edited);
        EXPECT_NE(complexFingerprint(edited), before);
    }
}

} // namespace
} // namespace brennor

namespace brennor {
namespace {

// The value lines of a level are one table: a second line of any of them (settlement_min included, which
// used to take the second line's value and drop the first from a canonical write) is kept as written, with
// a remark, and the first one holds the value.
TEST(LevelValueLines, ASecondLineOfAnyKeywordIsKeptWithARemark) {
    for (const char* keyword : {"construction", "cost", "settlement_min"}) {
        SCOPED_TRACE(keyword);
        const std::string first = std::string("            ") + keyword + "  town\r\n";
        const std::string firstNumber = std::string("            ") + keyword + "  3\r\n";
        const bool word = std::string_view(keyword) == "settlement_min";
        const std::string text =
            testing::fileWithLevel("        l1\r\n        {\r\n" + (word ? first : firstNumber) +
                                   "            " + keyword + "  9\r\n        }\r\n");
        ReadResult result;
        BuildingModel model = read(text, &result);
        ASSERT_EQ(result.remarkCount, 1);
        EXPECT_EQ(result.remarks[0].kind, RemarkKind::SecondValueLine);
        const Level& level = model.complexes[0].levels[0];
        const Text& value = word                                  ? level.settlementMinimum
                            : std::string_view(keyword) == "cost" ? level.cost
                                                                  : level.construction;
        EXPECT_EQ(value, word ? "town" : "3");
        EXPECT_EQ(saveBuildingData(model), text);
        EXPECT_NE(writeBuildingData(model).find(std::string("            ") + keyword + "  9\r\n"),
                  std::string::npos);
    }
}

TEST(Remarks, AFileEndingInsideABuildingSaysWhichOneHoweverManyRemarksCameFirst) {
    std::string text;
    for (int i = 0; i < 12; ++i)
        text += "building  \r\n"; // a building line without a name: a remark each
    text += "building open\r\n{\r\n    levels l1\r\n";
    ReadResult result;
    read(text, &result);
    EXPECT_GT(result.remarkCount, ReadResult::kMaxRemarksListed);
    EXPECT_EQ(result.notClosedAtEndLine, 13);
    read(testing::fileWithLevel("        l1\r\n        {\r\n        }\r\n"), &result);
    EXPECT_EQ(result.notClosedAtEndLine, 0);
}

} // namespace
} // namespace brennor
