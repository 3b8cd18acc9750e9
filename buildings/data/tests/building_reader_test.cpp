#include "brennor/building_reader.h"
#include "brennor/building_writer.h"

#include "test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace brennor {
namespace {

using testing::fileWithCapabilities;
using testing::fileWithLevel;
using testing::read;

// Returns a whole test data file as one string. Binary mode keeps CR and LF bytes as they are on
// every platform, which matters because line ends are part of what is compared. A file that does
// not open gives an empty string instead of an error, so the caller's own checks have to notice
// it.
std::string fixture(const char* name) {
    std::ifstream in(std::filesystem::path(KIT_TEST_DATA_DIR) / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Builds an expected entry in field order. The two requirement strings default to empty, so a case
// without a requirement also states that nothing may appear there.
Capability capability(std::string kind, std::string name, std::int16_t value, std::string factions = "",
                      std::string other = "") {
    return Capability{std::move(kind), std::move(name), value, std::move(factions), std::move(other)};
}

// A line the model cannot interpret is held as a capability whose kind is kKeptLine and whose name
// is the line's text, with value 0 and no requirement fields. Tabs in that text have already
// become eight blanks, as the religious_belief case shows.
Capability kept(std::string line) {
    return capability(std::string(kKeptLine), std::move(line), 0);
}

// --- capability lines ---------------------------------------------------------------------------------

struct CapabilityCase {
    const char* what;
    const char* line; // one line of l1's capability block, without its line end
    Capability expected;
};

TEST(BuildingReader, CapabilityLines) {
    const CapabilityCase cases[] = {
        {"recruit with faction group and and-part",
         R"(recruit "roman hastati"  1  requires factions { roman, }  and not marian_reforms )",
         capability("recruit", "roman hastati", 1, "roman, ", "and not marian_reforms ")},
        {"recruit experience is the whole first word after the second quote",
         R"(recruit "roman hastati"  12  requires factions { roman, })",
         capability("recruit", "roman hastati", 12, "roman, ")},
        {"recruit name ends at the second quote, a later quoted word stays a requirement",
         R"(recruit "roman princeps"  0  requires factions { roman, }  and "marian_reforms")",
         capability("recruit", "roman princeps", 0, "roman, ", "and \"marian_reforms\" ")},
        {"tab inside a unit name becomes eight blanks, a bar one blank",
         "recruit \"roman\tprinceps|ii\"  0  requires factions { roman, }",
         capability("recruit", "roman        princeps ii", 0, "roman, ")},
        {"braces of the and-part are not factions",
         R"(recruit "dacian"  0  requires factions { dacia, }  and not building_factions { slavs, })",
         capability("recruit", "dacian", 0, "dacia, ", "and not building_factions { slavs, } ")},
        {"recruit without a requirement", R"(recruit "rebels"  3)", capability("recruit", "rebels", 3)},
        {"recruit experience rounds half to even", R"(recruit "a"  2.5  requires factions { x, })",
         capability("recruit", "a", 2, "x, ")},
        {"recruit experience 3.5 rounds up", R"(recruit "a"  3.5)", capability("recruit", "a", 4)},
        {"agent number after two blanks, as the game lays it out",
         "agent spy  3  requires factions { barbarian, } ", capability("agent", "spy", 3, "barbarian, ")},
        {"agent faction group keeps a word after two blanks", "agent diplomat 1 requires factions { a,  b, }",
         capability("agent", "diplomat", 1, "a, b, ")},
        {"glued closing brace", "agent spy 0 requires factions { roman,}",
         capability("agent", "spy", 0, "roman, ")},
        {"upgrade_bodyguard", "upgrade_bodyguard 1 requires factions { barbarian, }",
         capability("upgrade_bodyguard", "", 1, "barbarian, ")},
        {"upgrade_bodyguard without requirement", "upgrade_bodyguard 2",
         capability("upgrade_bodyguard", "", 2)},
        {"bonus", "law_bonus bonus 2", capability("bonus", "law_bonus", 2)},
        {"bonus keeps its requirement", "happiness_bonus bonus 1 requires factions { empire_east, }",
         capability("bonus", "happiness_bonus", 1, "", "requires factions { empire_east, }")},
        {"bonus value after an empty word", "law_bonus bonus  -3", capability("bonus", "law_bonus", -3)},
        {"upgrade keyword", "wall_level 2", capability("upgrade", "wall_level", 2)},
        {"upgrade keeps its requirement", "stage_games 1 requires factions { roman, }",
         capability("upgrade", "stage_games", 1, "", "requires factions { roman, }")},
        {"upgrade value with trailing letters", "road_level 1a", capability("upgrade", "road_level", 1)},
        {"a trailing comment is no part of the line", "trade_fleet 1 ;trade_base_income_bonus bonus 1",
         capability("upgrade", "trade_fleet", 1)},
        {"a keyword the table does not know is kept whole",
         "religious_belief\tchristianity 5 requires factions { roman, }",
         kept("religious_belief        christianity 5 requires factions { roman, }")},
        // A requirement of another form is the unit's own, as written: the unit is listed and checked.
        {"a unit whose requirement is not a faction group keeps it as its own",
         R"(recruit "hun horse archers"  0  requires not factions { hun, })",
         capability("recruit", "hun horse archers", 0, "", "requires not factions { hun, }")},
        {"a group without its closing brace is the unit's own requirement",
         "agent spy 0 requires factions { roman,",
         capability("agent", "spy", 0, "", "requires factions { roman,")},
        {"words after the group that are not and-part make the requirement the unit's own",
         R"(recruit "x"  0  requires factions { roman, } marian_reforms)",
         capability("recruit", "x", 0, "", "requires factions { roman, } marian_reforms")},
        {"a unit line with words after its number that are no requirement is kept whole",
         R"(recruit "x"  0  marian_reforms)", kept(R"(recruit "x"  0  marian_reforms)")},
        {"an upgrade keyword with words that are no requirement is kept whole", "wall_level  2",
         kept("wall_level  2")},
        {"a unit with an empty faction group keeps it as its own requirement, not given every faction",
         R"(recruit "x"  0  requires factions { })",
         capability("recruit", "x", 0, "", "requires factions { }")},
        {"a line of one word is kept", "mystery", kept("mystery")},
        {"a keyword with a capital letter is not the keyword", R"(Recruit "x" 0)", kept(R"(Recruit "x" 0)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReadResult result;
        const BuildingModel model = read(fileWithCapabilities(std::string(c.line) + "\r\n"), &result);
        EXPECT_TRUE(result.complete());
        ASSERT_EQ(model.complexes.size(), 1u);
        ASSERT_EQ(model.complexes[0].levels.size(), 2u);
        const auto& caps = model.complexes[0].levels[0].capabilities;
        ASSERT_EQ(caps.size(), 2u) << "the line and the spare entry";
        EXPECT_EQ(caps[0], c.expected);
        EXPECT_EQ(caps[1], Capability{});
    }
}

// An opening brace, a line of tabs and a comment line come before the bonus and must not take up
// entries in the list. With the spare entry the size is therefore 2, and the bonus stands at index
// 0.
TEST(BuildingReader, CapabilityBlockSkipsBracesBlankLinesAndComments) {
    const BuildingModel model = read(fileWithCapabilities("                {\r\n"
                                                          "\t\t\t\t\r\n"
                                                          "\t\t\t\t; from muster_field:\r\n"
                                                          "                law_bonus bonus 1\r\n"));
    const auto& caps = model.complexes[0].levels[0].capabilities;
    ASSERT_EQ(caps.size(), 2u);
    EXPECT_EQ(caps[0], capability("bonus", "law_bonus", 1));
}

// --- lines the model cannot hold are kept as written ---------------------------------------------

struct KeepCase {
    // Names the case in the failure trace.
    const char* what;
    // A whole file, not a single line, because some cases need a line in a place where no level
    // has been opened yet.
    std::string text;
    std::string writtenLine; // the line as the writer puts it back
};

// Each text holds something that cannot become a model value, and the rewrite must still contain
// it. Capability lines come back indented by sixteen blanks whatever their own indent was, while
// lines kept outside a capability block retain their tabs or blanks. The numeric cases sit just
// past the signed 16-bit range of -32768 to 32767: 32768 and -32769 are kept as text, not wrapped
// or clamped.
TEST(BuildingReader, KeepsLinesItCannotTakeAsWritten) {
    // Ends inside the levels block with l1 declared but no header line for it, so whatever is
    // appended has no level to belong to.
    const std::string noLevel = "building b\r\n{\r\n    levels l1\r\n    {\r\n";
    const KeepCase cases[] = {
        {"construction before the first level header", noLevel + "            construction  1\r\n",
         "            construction  1"},
        {"capability block before the first level header", noLevel + "\tcapability\r\n\t{\r\n\t}\r\n",
         "\tcapability\r\n\t{\r\n\t}"},
        {"recruit with one double quote", fileWithCapabilities("\trecruit \"roman  0\r\n"),
         "                recruit \"roman  0"},
        {"agent with two words", fileWithCapabilities("agent spy\r\n"), "                agent spy"},
        {"upgrade_bodyguard alone", fileWithCapabilities("upgrade_bodyguard ; x\r\n"),
         "                upgrade_bodyguard ; x"},
        {"bonus without a value", fileWithCapabilities("law_bonus bonus\r\n"),
         "                law_bonus bonus"},
        {"bonus with an empty word 2 and nothing after it", fileWithCapabilities("law_bonus bonus|\r\n"),
         "                law_bonus bonus|"},
        {"value past 16 bits", fileWithCapabilities("wall_level 32768\r\n"),
         "                wall_level 32768"},
        {"negative value past 16 bits", fileWithCapabilities("law_bonus bonus -32769\r\n"),
         "                law_bonus bonus -32769"},
        {"experience past 16 bits", fileWithCapabilities("recruit \"a\" 1e9\r\n"),
         "                recruit \"a\" 1e9"},
        {"cost without a number", fileWithLevel("        l1\r\n            cost  free\r\n"),
         "            cost  free"},
        {"a level header whose name is not declared",
         fileWithLevel("        l9 requires factions { roman, }\r\n        {\r\n            cost  5\r\n"
                       "        }\r\n"),
         "        l9 requires factions { roman, }\r\n        {\r\n            cost  5\r\n        }"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReadResult result;
        BuildingModel model = read(c.text, &result);
        EXPECT_TRUE(result.complete());
        EXPECT_EQ(result.notKeptCount, 0);
        const std::string written = writeBuildingData(model);
        // Searching with a line end on both sides makes the match cover a full line. Without them
        // a changed indent or extra text after the line would still pass.
        EXPECT_NE(written.find("\r\n" + c.writtenLine + "\r\n"), std::string::npos) << written;
    }
}

// The spare entry counts towards the limit, so kMaxEntries - 1 lines fit and the next one stops
// the reading. The text holds kMaxEntries + 1 bonus lines, enough to get there.
TEST(BuildingReader, StoppedReadingKeepsWhatWasRead) {
    std::string lines = "law_bonus bonus 1\r\n";
    for (int i = 0; i < kMaxEntries; ++i)
        lines += "law_bonus bonus 2\r\n";
    ReadResult result;
    const BuildingModel model = read(fileWithCapabilities(lines), &result);
    ASSERT_TRUE(result.stopped);
    EXPECT_EQ(result.stopLineNumber, 10 + kMaxEntries - 1) << "the line past the list limit";
    ASSERT_EQ(model.complexes.size(), 1u) << "the named complex being read stays";
    EXPECT_EQ(model.complexes[0].name, "b");
    EXPECT_EQ(model.hiddenResources, " rome");
    const auto& caps = model.complexes[0].levels[0].capabilities;
    // The list is full with kMaxEntries - 1 bonuses and the spare. The last entry must still be
    // blank, which shows that the stopping line was not half stored.
    ASSERT_EQ(caps.size(), static_cast<std::size_t>(kMaxEntries));
    EXPECT_EQ(caps[0], capability("bonus", "law_bonus", 1));
    EXPECT_EQ(caps.back(), Capability{}) << "nothing of the stopping line";
}

TEST(BuildingReader, StopsAtTheListLimit) {
    std::string text = "building b\r\n    levels";
    for (int i = 0; i < kMaxEntries; ++i)
        text += " n";
    text += "\r\n";
    ReadResult result;
    const BuildingModel model = read(text, &result);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.stopLineNumber, 2);
    ASSERT_EQ(model.complexes.size(), 1u);
    EXPECT_EQ(model.complexes[0].levelNames.size(), static_cast<std::size_t>(kMaxEntries));
}

// --- the outer structure ----------------------------------------------------------------------------

TEST(BuildingReader, EveryLineEndEndsALine) {
    const std::string crlf = fileWithCapabilities("recruit \"a\"  0  requires factions { roman, }\r\n");
    // The CRLF reading serves as the reference for the other two line ends. Its size is checked
    // first, because two empty models would compare equal and prove nothing.
    const BuildingModel expected = read(crlf);
    ASSERT_EQ(expected.complexes.size(), 1u);
    for (const char* end : {"\n", "\r"}) {
        std::string text;
        for (std::size_t i = 0; i < crlf.size(); ++i) {
            // Each CRLF pair is replaced by the single character under test, and the extra
            // increment steps over its LF. At the last character compare sees a one-character
            // substring, which cannot equal the pair, so the loop does not read past the end.
            if (crlf.compare(i, 2, "\r\n") == 0) {
                text += end;
                ++i;
            } else {
                text += crlf[i];
            }
        }
        ReadResult result;
        const BuildingModel model = read(text, &result);
        EXPECT_TRUE(result.complete());
        EXPECT_EQ(model.complexes, expected.complexes) << "line end " << (end[0] == '\n' ? "LF" : "CR");
        EXPECT_EQ(model.hiddenResources, expected.hiddenResources);
    }
}

TEST(BuildingReader, LineNumbersCountEachKindOfLineEnd) {
    ReadResult result;
    read("building b\r\n{\n\r    levels l1\r    {\n        construction 1\n", &result);
    // A level line before the first header, and the file ends inside the building.
    ASSERT_EQ(result.remarks.size(), 2u);
    EXPECT_EQ(result.remarks[0].lineNumber, 6);
    EXPECT_EQ(result.remarks[0].text, "        construction 1");
    EXPECT_EQ(result.remarks[1].kind, RemarkKind::NotClosedAtEnd);
}

TEST(BuildingReader, OuterStructure) {
    ReadResult result;
    const BuildingModel model = read(fixture("outer_structure.txt"), &result);
    EXPECT_TRUE(result.complete());
    // The rest of the line is taken as it stands, with its leading blank and the double blank
    // before "italy".
    EXPECT_EQ(model.hiddenResources, " sparta rome  italy");
    ASSERT_EQ(model.complexes.size(), 4u);

    // A closing brace that matches the building's ends it, however it is indented.
    const Complex& walls = model.complexes[0];
    EXPECT_EQ(walls.name, "walls");
    // The last name is the spare entry, not something read from the file. The plugins list below
    // ends the same way.
    EXPECT_EQ(walls.levelNames, (std::vector<Text>{"wooden_wall", "stone_wall", ""}));
    EXPECT_EQ(walls.plugins, (std::vector<Text>{"plugin one", ""}));
    ASSERT_EQ(walls.levels.size(), 2u);
    EXPECT_EQ(walls.levels[0].name, "wooden_wall");
    // A level's faction text keeps its leading blank and has none at the end, unlike a
    // capability's, which would read "barbarian, roman, ". The two forms are not interchangeable
    // in comparisons.
    EXPECT_EQ(walls.levels[0].factions, " barbarian, roman,");
    EXPECT_EQ(walls.levels[0].otherRequirements, " and hidden_resource rome");
    EXPECT_EQ(walls.levels[0].settlementMinimum, "town") << "the word after two blanks";
    EXPECT_EQ(walls.levels[0].construction, "12");
    EXPECT_EQ(walls.levels[0].cost, "400");
    // Upgrades carry no spare entry. The second one keeps its own requirement as part of the text,
    // with both blanks after the name.
    EXPECT_EQ(walls.levels[0].upgrades,
              (std::vector<Text>{"stone_wall", "tower  requires factions { roman, }"}));
    // A comment that trails a modelled line is stored apart from the value, with the blank before
    // its semicolon, so cost stays "400" and the comment can be put back behind it.
    EXPECT_EQ(walls.levels[0].kept, (std::vector<KeptLine>{{Place::Cost, 0, true, " ; four hundred"}}));
    EXPECT_EQ(walls.kept,
              (std::vector<KeptLine>{{Place::Building, 0, false, ""},
                                     {Place::PluginsClose, 0, false, "        ; a comment, not a plugin"}}));
    EXPECT_EQ(model.kept, (std::vector<KeptLine>{{Place::HiddenResources, 0, false,
                                                  ";This file is generated from a spreadsheet"}}));
    // A building with no braces of its own around its levels.
    const Complex& towers = model.complexes[1];
    EXPECT_EQ(towers.name, "towers");
    ASSERT_EQ(towers.levels.size(), 2u);
    EXPECT_EQ(towers.levels[0].name, "tower");
    EXPECT_EQ(towers.levels[0].factions, "");
    EXPECT_EQ(towers.levels[0].otherRequirements, "");
    EXPECT_EQ(towers.levels[0].settlementMinimum, "town");
    EXPECT_EQ(towers.levels[1], BuildingModel::spareLevel());

    // A level whose requirement is not a faction group keeps it as written.
    const Complex& mines = model.complexes[2];
    EXPECT_EQ(mines.name, "hinterland_mines");
    ASSERT_EQ(mines.levels.size(), 3u);
    EXPECT_EQ(mines.levels[0].name, "hibernian_mines");
    EXPECT_EQ(mines.levels[0].factions, "");
    // When the requirement does not open with a faction group, the text is stored from the word
    // "requires" on and factions stays empty. hasOwnRequirement tells this form from the usual
    // one, where factions is filled and the rest starts at "and".
    EXPECT_EQ(mines.levels[0].otherRequirements, "requires hidden_resource nobuild");
    EXPECT_TRUE(hasOwnRequirement(mines.levels[0]));
    EXPECT_EQ(mines.levels[1].name, "mines");
    EXPECT_EQ(mines.levels[1].factions, " all,");
    EXPECT_EQ(mines.levels[1].otherRequirements, " and resource silver or resource gold");
    EXPECT_FALSE(hasOwnRequirement(mines.levels[1]));

    // The last block has no closing brace and keeps its complex.
    EXPECT_EQ(model.complexes[3].name, "unclosed");
    ASSERT_EQ(model.complexes[3].levels.size(), 2u);
    EXPECT_EQ(model.complexes[3].levels[0].name, "hut");
}

// The semicolon ends the list of names. Otherwise the words of the comment would become declared
// levels.
TEST(BuildingReader, LevelsLineCommentIsNoLevelName) {
    const BuildingModel model = read("building b\r\n{\r\n    levels a b ; the first two\r\n}\r\n");
    ASSERT_EQ(model.complexes.size(), 1u);
    EXPECT_EQ(model.complexes[0].levelNames, (std::vector<Text>{"a", "b", ""}));
}

// The comment follows the brace without a blank, and the brace still has to count. If it did not,
// the first building would not end on its own line.
TEST(BuildingReader, ClosingBraceWithCommentEndsTheComplex) {
    const BuildingModel model = read("building a\r\n};end of a\r\nbuilding  b\r\n}\r\n");
    ASSERT_EQ(model.complexes.size(), 2u);
    EXPECT_EQ(model.complexes[0].name, "a");
    EXPECT_EQ(model.complexes[1].name, "b") << "the name after two blanks";
}

// A header line gives one level, however often its name is declared; a name that is a word of the format
// or a brace is never a header. Both are reported, stay on the levels line, and the file settles.
TEST(BuildingReader, OneLevelPerHeaderLine) {
    const std::string text = "building c\r\n{\r\n    levels x x { cost upgrades levels building\r\n    {\r\n"
                             "        x\r\n        {\r\n            cost  5\r\n        }\r\n    }\r\n}\r\n";
    ReadResult result;
    BuildingModel model = read(text, &result);
    EXPECT_TRUE(result.complete());
    // The six remarks are one for the second x and one each for the brace, cost, upgrades, levels
    // and building. The first x has its header line and draws none.
    EXPECT_EQ(result.remarkCount, 6);
    ASSERT_EQ(model.complexes.size(), 1u);
    EXPECT_EQ(model.complexes[0].levelNames,
              (std::vector<Text>{"x", "x", "{", "cost", "upgrades", "levels", "building", ""}));
    // One level for the one header line, plus the spare, even though x is declared twice.
    ASSERT_EQ(model.complexes[0].levels.size(), 2u);
    EXPECT_EQ(model.complexes[0].levels[0].name, "x");
    EXPECT_EQ(model.complexes[0].levels[0].cost, "5");
    // The comparison starts from the second reading, because the first rewrite may change the
    // layout of the original text. From then on reading and writing must give the same bytes.
    BuildingModel second = read(writeBuildingData(model));
    const std::string written = writeBuildingData(second);
    BuildingModel third = read(written);
    EXPECT_EQ(writeBuildingData(third), written);
}

// "requires factions { }" names no faction; it is kept as written, not turned into the default "all,".
TEST(BuildingReader, EmptyFactionGroupOfALevelIsKeptAsWritten) {
    BuildingModel model = read(fileWithLevel("        l1 requires factions { } and hidden_resource x\r\n"));
    ASSERT_EQ(model.complexes.size(), 1u);
    const Level& level = model.complexes[0].levels.at(0);
    // Empty factions together with text starting at "requires" is what makes the writer repeat the
    // group as written.
    EXPECT_EQ(level.factions, "");
    EXPECT_EQ(level.otherRequirements, "requires factions { } and hidden_resource x");
    const std::string written = writeBuildingData(model);
    EXPECT_NE(written.find("\r\n        l1 requires factions { } and hidden_resource x\r\n"),
              std::string::npos)
        << written;
}

// A block closed on its keyword's line has no lines below it: the lines that follow stay what they are, and
// what stands between its braces is its one line.
TEST(BuildingReader, BlockClosedOnItsOwnLineTakesNoFurtherLines) {
    // The expected counts tell a closed block from an open one. If the block were taken as open,
    // the construction and cost lines after it would be swallowed as its entries.
    struct Case {
        const char* line;
        std::vector<Text> upgrades;
        std::size_t capabilities; // the spare entry included
    };
    // An empty pair of braces leaves the spare capability alone, hence 1, while wall_level 2
    // between the braces makes it 2. Braces may also touch the word, so "{l2}" gives the upgrade
    // l2.
    const Case cases[] = {
        {"capability { }", {}, 1},
        {"capability {}", {}, 1},
        {"upgrades { }", {}, 1},
        {"upgrades {l2}", {"l2"}, 1},
        {"capability { wall_level 2 }", {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ReadResult result;
        const BuildingModel model =
            read(fileWithLevel(std::string("        l1\r\n        {\r\n            ") + c.line +
                               "\r\n            construction  3\r\n"
                               "            cost  500\r\n        }\r\n"
                               "        l2\r\n        {\r\n            cost  700\r\n"
                               "        }\r\n"),
                 &result);
        EXPECT_TRUE(result.complete());
        EXPECT_EQ(result.notKeptCount, 0);
        ASSERT_EQ(model.complexes.size(), 1u);
        // Levels l1 and l2 and the spare. Finding l2 with its own cost shows that the structure
        // after the closed block was still followed.
        ASSERT_EQ(model.complexes[0].levels.size(), 3u);
        const Level& l1 = model.complexes[0].levels[0];
        EXPECT_EQ(l1.construction, "3");
        EXPECT_EQ(l1.cost, "500");
        EXPECT_EQ(l1.upgrades, c.upgrades);
        EXPECT_EQ(l1.capabilities.size(), c.capabilities);
        EXPECT_EQ(model.complexes[0].levels[1].cost, "700");
    }
    // The same rule for plugins, which stand at building level. The brace on the next line must
    // open the levels block and not a plugin list, or the level and its cost would be lost.
    ReadResult result;
    const BuildingModel model =
        read("building b\r\n{\r\n    levels l1\r\n    plugins { }\r\n    {\r\n"
             "        l1\r\n        {\r\n            cost  9\r\n        }\r\n    }\r\n}\r\n",
             &result);
    EXPECT_TRUE(result.complete());
    ASSERT_EQ(model.complexes.size(), 1u);
    EXPECT_EQ(model.complexes[0].plugins, (std::vector<Text>{""}));
    ASSERT_EQ(model.complexes[0].levels.size(), 2u);
    EXPECT_EQ(model.complexes[0].levels[0].cost, "9");
}

// Both values are held as text in plain number form, and an empty string means that the line was
// absent. Leading zeros and exponents are resolved, so 0400 gives "400" and 1e3 gives "1000", and
// letters after the digits are dropped. With several words the last one that is a number counts:
// "1 2" gives "2", "1 x" gives "1". Unlike capability values, 40000 is accepted and 2.5 is not
// rounded.
TEST(BuildingReader, ConstructionAndCostNumbers) {
    struct Case {
        const char* line;
        const char* construction;
        const char* cost;
    };
    const Case cases[] = {
        {"construction  12a", "12", ""},
        {"construction  0", "0", ""},
        {"cost  0", "", "0"},
        {"cost  -5", "", "-5"},
        {"cost  0400", "", "400"},
        {"cost  40000", "", "40000"},
        {"construction  1 2", "2", ""},
        {"construction  2.5", "2.5", ""},
        {"construction  1 x", "1", ""},
        {"construction  1 -3 0", "0", ""},
        {"cost  1e3", "", "1000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const BuildingModel model =
            read(fileWithLevel(std::string("        l1\r\n            ") + c.line + "\r\n"));
        ASSERT_EQ(model.complexes[0].levels.size(), 2u);
        EXPECT_EQ(model.complexes[0].levels[0].construction, c.construction);
        EXPECT_EQ(model.complexes[0].levels[0].cost, c.cost);
    }
}

TEST(BuildingReader, RemarksAreCountedAndTheFirstTenListed) {
    std::string text = "building b\r\n{\r\n    levels l1\r\n    {\r\n";
    for (int i = 0; i < 12; ++i)
        text += "        cost " + std::to_string(i) + "\r\n";
    text += "}\r\n";
    ReadResult result;
    read(text, &result);
    EXPECT_TRUE(result.complete());
    EXPECT_EQ(result.notKeptCount, 0);
    EXPECT_EQ(result.remarkCount, 12) << "twelve level lines before the first header";
    ASSERT_EQ(result.remarks.size(), 10u);
    EXPECT_EQ(result.remarks[0].lineNumber, 5);
    EXPECT_EQ(result.remarks[0].text, "        cost 0");
    EXPECT_EQ(result.remarks[9].lineNumber, 14);
}

// None of these texts names a building, so no complex may remain, yet reading still counts as
// complete.
TEST(BuildingReader, EmptyInputAndUnnamedTail) {
    for (const char* text : {"", "\r\n", ";only a comment", "building\r\n", "{\r\n}\r\n", "}\r\n"}) {
        SCOPED_TRACE(text);
        ReadResult result;
        BuildingModel model = read(text, &result);
        EXPECT_TRUE(result.complete());
        EXPECT_TRUE(model.complexes.empty()) << "the unnamed spare is removed";
        // What was there is kept after the hidden_resources line.
        EXPECT_EQ(writeBuildingData(model),
                  std::string("hidden_resources \r\n") + text +
                      (std::string_view(text).ends_with("\n") || !*text ? "" : "\r\n"));
    }
}

TEST(BuildingReader, FileThatCannotBeOpened) {
    // A folder opens but fails to read: that is reported like a missing file, never thrown.
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    for (const std::filesystem::path& path :
         {std::filesystem::path("/nonexistent/folder/export_descr_buildings.txt"), folder}) {
        SCOPED_TRACE(path.string());
        BuildingModel model;
        // Filled beforehand to show that a failed read does not leave old content in the caller's
        // model.
        model.complexes.resize(3);
        const ReadResult result = readBuildingDataFile(path, model);
        EXPECT_FALSE(result.opened);
        EXPECT_FALSE(result.error.empty());
        // After a failure the model holds one spare complex, whereas a successful read of an empty
        // text leaves none.
        ASSERT_EQ(model.complexes.size(), 1u);
        EXPECT_EQ(model.complexes[0], BuildingModel::spareComplex());
    }
}

} // namespace
} // namespace brennor

namespace brennor {
namespace {

TEST(BuildingReader, DemoFileReadsWhole) {
    std::ifstream in(std::filesystem::path(KIT_SOURCE_DIR) / "samples/game/data/export_descr_buildings.txt",
                     std::ios::binary);
    // Stops here if the sample is missing, so that an absent file is not mistaken for one that
    // reads as empty.
    ASSERT_TRUE(in);
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function named text.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ReadResult result;
    const BuildingModel model = testing::read(text, &result);
    EXPECT_TRUE(result.complete());
    EXPECT_EQ(result.notKeptCount, 0);
    ASSERT_EQ(model.complexes.size(), 5u);
    EXPECT_EQ(model.complexes[0].name, "core_building");
    EXPECT_EQ(model.hiddenResources, " reed_beds iron_hills");
    // Every line of the sample must be understood, so no entry may have the kind used for kept
    // lines. The name is printed on failure because it holds the text of such a line.
    for (const Complex& complex : model.complexes)
        for (const Level& level : complex.levels)
            for (const Capability& capability : level.capabilities)
                EXPECT_NE(capability.kind, kKeptLine) << capability.name;
}

} // namespace
} // namespace brennor

namespace brennor {
namespace {

// Comments (whole-line and trailing), blank lines, lines and blocks the model does not know, and the
// Remastered constructs (tags, alias, classification, tag, icon, faction_capability, ai_destruction_hint)
// in every position: the rewrite keeps each at its place, in the writer's layout of the modelled lines,
// and writing the rewrite again gives the same bytes.
TEST(BuildingReader, KeepsEveryLineItDoesNotInterpretAtItsPlace) {
    ReadResult result;
    BuildingModel model = testing::read(fixture("kept_everywhere.txt"), &result);
    EXPECT_TRUE(result.complete());
    EXPECT_EQ(result.notKeptCount, 0);
    EXPECT_EQ(result.remarkCount, 0);
    ASSERT_EQ(model.complexes.size(), 1u);
    const Complex& temples = model.complexes[0];
    ASSERT_EQ(temples.levels.size(), 3u);
    EXPECT_EQ(temples.levels[0].construction, "0");
    // The capability that is not understood keeps its position among the others, here index 1,
    // which is what lets the writer put it back in the same order.
    EXPECT_EQ(temples.levels[0].cost, "0");
    EXPECT_EQ(temples.levels[0].capabilities[1],
              kept("religious_belief roman 5 requires culture_area_roman"));
    EXPECT_EQ(temples.plugins, (std::vector<Text>{"plugin_a", ""}));
    const std::string expected = fixture("kept_everywhere.expected.txt");
    const std::string written = writeBuildingData(model);
    // Compares the whole output byte by byte, so a line that moved, vanished or changed its indent
    // fails here. The second round then shows that the expected text reads back to itself.
    EXPECT_EQ(written, expected);
    BuildingModel again = testing::read(written);
    EXPECT_EQ(writeBuildingData(again), expected);
}

// A line that is "}" once blanks and tabs after it are removed closes the building; so does the brace that
// matches the building's own, however it is indented. A "}" inside a level or the levels block closes that.
TEST(BuildingReader, ClosingBraceVariants) {
    struct Case {
        const char* what;
        const char* close;      // the line that ends building a
        std::size_t complexes;  // complexes read
        const char* secondName; // the second complex's name
    };
    // In each case building b must start fresh: its level and cost may not land in a, and a must
    // still own the cost 5 read before the closing line.
    const Case cases[] = {
        {"alone", "}", 2, "b"},
        {"a blank after it", "} ", 2, "b"},
        {"blanks and tabs after it", "} \t \t", 2, "b"},
        {"a comment after it", "} ; end of a", 2, "b"},
        {"indented, matching the building's brace", "    }", 2, "b"},
        {"tab-indented with a blank after it", "\t} ", 2, "b"},
        {"missing: the next building line closes it", "", 2, "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = std::string("building a\n{\n    levels l\n    {\n        l\n        {\n"
                                             "            cost  5\n        }\n    }\n") +
                                 c.close +
                                 "\nbuilding b\n{\n    levels m\n    {\n        m\n        {\n"
                                 "            cost  7\n        }\n    }\n}\n";
        ReadResult result;
        BuildingModel model = testing::read(text, &result);
        EXPECT_TRUE(result.complete());
        ASSERT_EQ(model.complexes.size(), c.complexes);
        EXPECT_EQ(model.complexes[0].name, "a");
        EXPECT_EQ(model.complexes[1].name, c.secondName);
        EXPECT_EQ(model.complexes[0].levelNames, (std::vector<Text>{"l", ""})) << "nothing of b in a";
        ASSERT_EQ(model.complexes[0].levels.size(), 2u);
        EXPECT_EQ(model.complexes[0].levels[0].cost, "5");
        ASSERT_EQ(model.complexes[1].levels.size(), 2u);
        EXPECT_EQ(model.complexes[1].levels[0].cost, "7");
        // A building that is ended by the next building line draws one remark. The variants with a
        // real brace draw none, also when it is indented or followed by blanks or a comment.
        EXPECT_EQ(result.remarkCount, std::string_view(c.close).empty() ? 1 : 0);
    }
}

// Zero is a value, not a missing one. Since an absent line is an empty string, "0" has to survive
// reading, writing and reading again instead of being dropped as a default.
TEST(BuildingReader, CostAndConstructionOfZeroReadAndWriteAsZero) {
    BuildingModel model =
        testing::read(fileWithLevel("        l1\r\n        {\r\n            construction  0\r\n"
                                    "            cost  0\r\n        }\r\n"));
    ASSERT_EQ(model.complexes.at(0).levels.size(), 2u);
    EXPECT_EQ(model.complexes[0].levels[0].construction, "0");
    EXPECT_EQ(model.complexes[0].levels[0].cost, "0");
    const std::string written = writeBuildingData(model);
    EXPECT_NE(written.find("            construction  0\r\n            cost  0\r\n"), std::string::npos)
        << written;
    BuildingModel again = testing::read(written);
    EXPECT_EQ(again.complexes.at(0).levels.at(0).cost, "0");
}

} // namespace
} // namespace brennor
