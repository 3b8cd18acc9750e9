/*
 * Checks the building data writer against exact text, against the model it was given, against the
 * reader, and on disk. The tests build a model in memory, pass it to writeBuildingData and compare
 * the returned string, whose lines must end with CR LF. That call also fills default factions into
 * its argument, so a written model differs from a fresh one, and several tests depend on this. The
 * file tests work in a scratch folder of their own and compare what lands there with the string
 * form.
 */
#include "brennor/building_writer.h"

#include "brennor/building_reader.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <unistd.h>

namespace brennor {
namespace {

using testing::read;

// The lines joined, each ended with CR LF.
std::string lines(std::initializer_list<std::string_view> list) {
    // The last line gets its CR LF too, as the writer's output must have it; an empty list gives
    // an empty string.
    std::string text;
    for (std::string_view line : list) {
        text += line;
        text += "\r\n";
    }
    return text;
}

// Leaving out the factions makes an entry for which the writer must decide: a recruit or agent
// gets the default "all, ", a bonus gets none.
Capability capability(std::string kind, std::string name, std::int16_t value, std::string factions = "",
                      std::string other = "") {
    return Capability{std::move(kind), std::move(name), value, std::move(factions), std::move(other)};
}

// Mixes entries that must be written with blank and removed ones that must be skipped. Tests reach
// into the result by position, such as capabilities[6] for law_bonus, so a new entry in the middle
// shifts what they check.
BuildingModel sampleModel() {
    BuildingModel model;
    model.hiddenResources = "sparta rome";
    Complex barracks;
    barracks.name = "barracks";
    // Names are joined by single blanks, so the empty second entry shows as two blanks in a row
    // and the empty last one as a blank at the end of the line.
    barracks.levelNames = {"muster_field", "", "militia_barracks", ""};
    barracks.plugins = {"", "plugin a", ""};

    Level field;
    field.name = "muster_field";
    // The leading blank is deliberate input: it follows the blank after the brace, giving "{
    // barbarian, roman, }", and this spelling reads back unchanged.
    field.factions = " barbarian, roman,";
    field.otherRequirements = " and hidden_resource rome";
    // Spacing and word order depend on the kind: recruit and agent have two blanks on both sides
    // of the value, a bonus puts its kind after the name, an upgrade drops its kind. "Recruit"
    // with a capital matches no kind and is left out. The kept line is written from its name
    // alone, without the value 0.
    field.capabilities = {
        capability("recruit", "roman hastati", 1, "roman, ", "and not marian_reforms "),
        capability("recruit", "barb peasant", 0),
        capability("agent", "spy", 2),
        Capability{}, // blank
        capability("Recruit", "unknown kind", 0),
        capability("upgrade_bodyguard", "", 1, "barbarian, "),
        capability("bonus", "law_bonus", -2),
        capability("bonus", "happiness_bonus", 1, "", "requires factions { empire_east, }"),
        capability("upgrade", "wall_level", 3),
        capability("upgrade", "stage_games", 1, "", "requires factions { roman, }"),
        capability(std::string(kKeptLine), "religious_belief christianity 5", 0),
    };
    field.construction = "1";
    field.cost = "400";
    field.settlementMinimum = "village";
    // Each upgrade is written as it stands; the first gets no default requirement.
    field.upgrades = {"militia_barracks", "city_barracks requires factions { roman, }"};

    // A name of blanks alone makes the level count as removed, so its construction of 9 must not
    // appear in the text.
    Level removed;
    removed.name = " ";
    removed.construction = "9";

    Level militia;
    militia.name = "militia_barracks";
    // Because this text brings its own "requires", the header is the name followed by it, with no
    // factions clause.
    militia.otherRequirements = "requires hidden_resource nobuild";

    barracks.levels = {field, removed, militia, BuildingModel::spareLevel()};

    // The empty name drops the whole complex, its level name "x" included.
    Complex gone;
    gone.name = "";
    gone.levelNames = {"x"};

    Complex fresh; // as Add New Complex leaves it
    fresh.name = "NewComplex";
    fresh.levelNames = {""};
    fresh.plugins = {""};
    // A single blank level produces no level block, so the levels list comes out as its two
    // braces.
    fresh.levels = {Level{}};

    model.complexes = {barracks, gone, fresh};
    return model;
}

TEST(BuildingWriter, WritesTheFixedLayoutByteForByte) {
    BuildingModel model = sampleModel();
    // Blanks at line ends count as much as words here. Of the two equal brace lines before
    // "plugins", the first closes militia_barracks and the second closes the levels list.
    const std::string expected = lines({
        "hidden_resources sparta rome",
        "building barracks",
        "{",
        "    levels muster_field  militia_barracks ",
        "    {",
        "        muster_field requires factions {  barbarian, roman, }  and hidden_resource rome",
        "        {",
        "            capability",
        "            {",
        "                recruit \"roman hastati\"  1  requires factions { roman, }  and not marian_reforms ",
        "                recruit \"barb peasant\"  0  requires factions { all, }  ",
        "                agent spy  2  requires factions { all, }  ",
        "                upgrade_bodyguard 1 requires factions { barbarian, }  ",
        "                law_bonus bonus -2",
        "                happiness_bonus bonus 1 requires factions { empire_east, }",
        "                wall_level 3",
        "                stage_games 1 requires factions { roman, }",
        "                religious_belief christianity 5",
        "            }",
        "            construction  1",
        "            cost  400",
        "            settlement_min village",
        "            upgrades",
        "            {",
        "                militia_barracks",
        "                city_barracks requires factions { roman, }",
        "            }",
        "        }",
        "        militia_barracks requires hidden_resource nobuild",
        "        {",
        "            capability",
        "            {",
        "            }",
        "            construction  ",
        "            cost  ",
        "            settlement_min ",
        "            upgrades",
        "            {",
        "            }",
        "        }",
        "        }",
        "    plugins",
        "    {",
        " plugin a",
        "    }",
        "}",
        "building NewComplex",
        "{",
        "    levels ",
        "    {",
        "        }",
        "    plugins",
        "    {",
        "    }",
        "}",
    });
    EXPECT_EQ(writeBuildingData(model), expected);
}

TEST(BuildingWriter, WritesTheDefaultFactionsIntoTheModel) {
    BuildingModel model = sampleModel();
    // The returned text is ignored; the change made to the model is what gets checked.
    writeBuildingData(model);
    // Refers into the levels vector, which the push_back further down may reallocate, so it must
    // not be used after that.
    const Level& field = model.complexes[0].levels[0];
    EXPECT_EQ(field.factions, " barbarian, roman,") << "a level's own factions stay";
    EXPECT_EQ(field.capabilities[0].factions, "roman, ");
    EXPECT_EQ(field.capabilities[1].factions, "all, ");
    EXPECT_EQ(field.capabilities[2].factions, "all, ");
    EXPECT_EQ(field.capabilities[6].factions, "") << "bonuses have no factions";
    EXPECT_EQ(model.complexes[0].levels[2].factions, "") << "a kept requirement gets no default";
    EXPECT_EQ(model.complexes[0].levels[3].factions, "") << "blank levels are not written";

    Level plain;
    plain.name = "hut";
    // Blanks alone count as no factions and are replaced, not extended: the result is "all,",
    // without the trailing blank that a capability's default has.
    plain.factions = "  ";
    // The new level lands behind the blank spare one, so finding it in the text also shows that a
    // blank level does not end the list.
    model.complexes[0].levels.push_back(plain);
    const std::string text = writeBuildingData(model);
    EXPECT_EQ(model.complexes[0].levels.back().factions, "all,");
    EXPECT_NE(text.find("        hut requires factions { all, } \r\n"), std::string::npos);
}

// Kept lines go back before the line they stood before, trailing comments at the end of their line (without
// their leading blanks when the line ends with one), in whatever order the list holds them; lines of a
// blank entry's place stand where it would have been.
TEST(BuildingWriter, PutsKeptLinesBackAtTheirPlaces) {
    BuildingModel model;
    model.hiddenResources = "rome";
    model.kept = {{Place::End, 0, false, "; the end"},
                  {Place::HiddenResources, 0, true, " ; resources"},
                  {Place::HiddenResources, 0, false, "; first line"}};
    Complex complex;
    complex.name = "b";
    complex.levelNames = {"l1", ""};
    complex.plugins = {"", "p", ""};
    // The three lines for the same place come out in list order, and whole lines keep their own
    // indentation. "\t; names" loses its tab because the levels line already ends with a blank,
    // left by the empty last name.
    complex.kept = {{Place::Building, 0, false, "alias a"},    {Place::Building, 0, false, "{"},
                    {Place::Building, 0, false, "}"},          {Place::Levels, 0, false, "\ticon government"},
                    {Place::Levels, 0, true, "\t; names"},     {Place::Plugin, 1, false, "  ; plugin"},
                    {Place::Close, 0, false, "    tags { x }"}};
    Level level = BuildingModel::spareLevel();
    level.name = "l1";
    // Kept lines count blank entries too: law_bonus is 0, the blank one 1, spy 2. That is why
    // ";removed", which should trail entry 1, becomes a line of its own.
    level.capabilities = {capability("bonus", "law_bonus", 1), Capability{}, capability("agent", "spy", 1),
                          Capability{}};
    level.cost = "0";
    level.upgrades = {"l2"};
    // " ;law" keeps its blank since "law_bonus bonus 1" ends in a digit. Index 5 lies past the
    // single upgrade, so that line goes just before the closing brace.
    level.kept = {{Place::CapabilityLine, 2, false, "; before spy"},
                  {Place::CapabilityLine, 0, true, " ;law"},
                  {Place::CapabilityLine, 1, true, ";removed"},
                  {Place::Cost, 0, true, " ; free"},
                  {Place::Header, 0, false, "; level"},
                  {Place::UpgradeLine, 5, false, "; past the list"},
                  {Place::LevelClose, 0, false, "            ai_destruction_hint requires not roman"}};
    complex.levels = {level, BuildingModel::spareLevel()};
    model.complexes = {complex};
    EXPECT_EQ(writeBuildingData(model), lines({
                                            "; first line",
                                            "hidden_resources rome ; resources",
                                            "alias a",
                                            "{",
                                            "}",
                                            "building b",
                                            "{",
                                            "\ticon government",
                                            "    levels l1 ; names",
                                            "    {",
                                            "; level",
                                            "        l1 requires factions { all, } ",
                                            "        {",
                                            "            capability",
                                            "            {",
                                            "                law_bonus bonus 1 ;law",
                                            ";removed",
                                            "; before spy",
                                            "                agent spy  1  requires factions { all, }  ",
                                            "            }",
                                            "            construction  ",
                                            "            cost  0 ; free",
                                            "            settlement_min ",
                                            "            upgrades",
                                            "            {",
                                            "                l2",
                                            "; past the list",
                                            "            }",
                                            "            ai_destruction_hint requires not roman",
                                            "        }",
                                            "        }",
                                            "    plugins",
                                            "    {",
                                            "  ; plugin",
                                            " p",
                                            "    }",
                                            "    tags { x }",
                                            "}",
                                            "; the end",
                                        }));

    // A removed complex takes its block with it; what stood before its building line stays.
    model.complexes[0].name.clear();
    // Clearing the name is enough: the levels, plugins and kept lines are still in the model but
    // are not written.
    EXPECT_EQ(writeBuildingData(model),
              lines({"; first line", "hidden_resources rome ; resources", "alias a", "{", "}", "; the end"}));
}

TEST(BuildingWriter, EmptyModelWritesTheHiddenResourcesLineOnly) {
    BuildingModel model;
    EXPECT_EQ(writeBuildingData(model), "hidden_resources \r\n");
}

TEST(BuildingWriter, ReadsBackTheSameModel) {
    BuildingModel model = sampleModel();
    // Has to come before the comparisons: it puts "all, " into the barb peasant and spy entries,
    // which is what the reader then finds in the text.
    const std::string text = writeBuildingData(model);
    ReadResult result;
    const BuildingModel back = read(text, &result);
    // Stops the test here, as a partial read could leave the indexes used below out of range.
    ASSERT_TRUE(result.complete());
    EXPECT_EQ(result.notKeptCount, 0);
    ASSERT_EQ(back.complexes.size(), 2u);

    // What reading back changes: blanks around faction words and the hidden resources, blank entries
    // that were not written, and the spare entries the reader keeps.
    EXPECT_EQ(back.hiddenResources, " sparta rome");
    const Complex& barracks = back.complexes[0];
    // The double blank reads back as an empty name, so four names return although only three
    // levels do.
    EXPECT_EQ(barracks.levelNames, (std::vector<Text>{"muster_field", "", "militia_barracks", ""}));
    EXPECT_EQ(barracks.plugins, (std::vector<Text>{"plugin a", ""}));
    ASSERT_EQ(barracks.levels.size(), 3u);
    const Level& field = barracks.levels[0];
    const Level& written = model.complexes[0].levels[0];
    EXPECT_EQ(field.name, written.name);
    EXPECT_EQ(field.factions, written.factions);
    EXPECT_EQ(field.otherRequirements, written.otherRequirements);
    EXPECT_EQ(field.upgrades, written.upgrades);
    EXPECT_EQ(field.construction, "1");
    std::vector<Capability> expected;
    // The "Recruit" entry was not written, so the comparison holds only if isBlank counts an
    // unknown kind as blank.
    for (const Capability& c : written.capabilities)
        if (!isBlank(c))
            expected.push_back(c);
    expected.emplace_back();
    EXPECT_EQ(field.capabilities, expected);
    // Militia was level 2 in the sample and is level 1 here, because the removed level before it
    // was not written.
    EXPECT_EQ(barracks.levels[1].otherRequirements, "requires hidden_resource nobuild");
    EXPECT_EQ(barracks.levels[1].factions, "");
    EXPECT_EQ(back.complexes[1].name, "NewComplex");
    EXPECT_EQ(back.complexes[1].levels.size(), 1u) << "no level block, just the spare";
}

// Gives each test an empty folder named after the process and the test, so parallel runs do not
// share files.
class WriteFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("brennor_writer_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted run with the same process number may have left; a missing folder
        // is no error.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Binary mode keeps CR LF untouched for the comparison. A file that cannot be opened gives an
    // empty string.
    static std::string contents(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Counts direct children only; the {} becomes a default directory_iterator, which is the end
    // iterator.
    std::size_t entries() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder_), {}));
    }

    std::filesystem::path folder_;
};

TEST_F(WriteFile, ReplacesAnExistingFile) {
    const auto target = folder_ / "export_descr_buildings.txt";
    // The temporary stream closes at the end of this statement, so the old text is on disk before
    // the writer runs.
    std::ofstream(target) << "old contents that are longer than the new ones, much longer\n";
    BuildingModel model = sampleModel();
    const WriteResult result = writeBuildingDataFile(target, model);
    ASSERT_TRUE(result) << result.error;
    // A fresh sample, since the first one has already been given its default factions.
    BuildingModel again = sampleModel();
    EXPECT_EQ(contents(target), writeBuildingData(again));
    EXPECT_EQ(entries(), 1u) << "no temporary file left behind";
}

TEST_F(WriteFile, FailureIsReportedAndLeavesTheTarget) {
    BuildingModel model = sampleModel();
    // The folder does not exist.
    WriteResult result = writeBuildingDataFile(folder_ / "missing" / "out.txt", model);
    EXPECT_FALSE(result);
    EXPECT_FALSE(result.error.empty());

    // The target is a folder with something in it: it cannot be replaced, and stays as it was.
    const auto target = folder_ / "taken";
    // The inner folder makes the target non-empty, so a rename cannot replace it.
    std::filesystem::create_directories(target / "inside");
    result = writeBuildingDataFile(target, model);
    EXPECT_FALSE(result);
    EXPECT_FALSE(result.error.empty());
    EXPECT_TRUE(std::filesystem::is_directory(target / "inside"));
    // The one entry is "taken"; this also shows that the first failed write did not create
    // "missing".
    EXPECT_EQ(entries(), 1u) << "no temporary file left behind";
}

} // namespace
} // namespace brennor
