/*
 * Checks the text that unitFileText produces in the writer's own layout, and the files that
 * writeUnitFile puts on disk. Units come from the reader and are often changed in memory,
 * including to indices that name nothing. The result is then compared byte for byte, searched for
 * whole lines, or read back into a second UnitData. Words are held as indices into the lists of
 * their own UnitData, so checks after reading back compare words, not indices. The tests on disk
 * use a temporary folder and also look at what is left there after a store or a failure.
 */
#include "ostrel/unit_reader.h"
#include "ostrel/unit_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

namespace ostrel {
namespace {

namespace fs = std::filesystem;

// KIT_TEST_DATA_DIR must be defined by the build as a string literal.
std::string fixture(const std::string& name) {
    return std::string(KIT_TEST_DATA_DIR) + "/" + name;
}

// Binary mode matters here because the expected file is compared with its line breaks. A file that
// cannot be opened reads as empty.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The ten header lines of the canonical layout, always with `\r\n`. They are compared byte for
// byte, so spelling and blank lines have to match the writer exactly.
const std::string kHeader =
    ";\r\n"
    "; RTW Unit Details Ostrel Unit Editor - generated unit descriptions\r\n"
    ";\r\n"
    "\r\n"
    "; Visit the Ostrel section of the modding kit's README.md for help & support with this tool.\r\n"
    "\r\n"
    "; Use of this tool & generated data file is purely at the risk of the\r\n"
    "; tool operator, and no guarentee is given against loss or curruption\r\n"
    "; of data here in.\r\n"
    "\r\n";

// The lines of the one unit block of a written file, without the header.
std::string blockOf(const UnitData& data) {
    // Uses EXPECT because gtest's ASSERT macros need a function that returns void. A wrong header
    // is reported and the block is still returned for the caller's own checks.
    std::string text = unitFileText(data);
    EXPECT_EQ(text.substr(0, kHeader.size()), kHeader);
    return text.substr(kHeader.size());
}

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder of this process's own: ctest runs cases, and other checkouts their suites, side by side.
        std::string pattern = (fs::temp_directory_path() / "ostrel-writer-XXXXXX").string();
        // mkdtemp writes the unique name over the XXXXXX, so `pattern` names the folder only after
        // this call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << pattern;
        folder_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // One test takes away the write permission, without which the entries of a folder cannot
        // be deleted. It is added back before the removal, and errors in both steps are ignored.
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(folder_, ec);
    }
    fs::path folder_;
};

TEST(WriteUnits, FileIsWrittenByteForByte) {
    UnitData data;
    ASSERT_TRUE(readUnitFile(fixture("writer_input.txt"), data).ok);
    EXPECT_EQ(unitFileText(data), slurp(fixture("writer_expected.txt")));
}

// The written text must be a fixed point: whatever the first pass normalizes, a second pass finds
// nothing more to change.
TEST(WriteUnits, WritingTheWrittenFileAgainGivesTheSameBytes) {
    UnitData first;
    readUnitFile(fixture("writer_input.txt"), first);
    const std::string once = unitFileText(first);
    UnitData second;
    readUnitText(once, second);
    EXPECT_EQ(unitFileText(second), once);
}

TEST(WriteUnits, OpponentWithBlanksChosenInTheWindowReadsBack) {
    UnitData data;
    readUnitText("type a\nmount generals horse\nmount_effect elephant -4\n", data);
    UnitRecord& unit = data.units.at(0);
    // The mount line put the two-word name in the list, so it has an index to choose. Slot 1 is
    // the second opponent; slot 0 already holds the elephant from the text.
    unit.mountEffectMount[1] = data.lists.mount.indexOf("generals horse");
    unit.mountEffectValue[1] = 3;
    const std::string text = unitFileText(data);
    // The blank inside the name stands beside the blank before the number, so the reader has to
    // split `generals horse 3` at the last one.
    EXPECT_NE(text.find("\r\nmount_effect     elephant -4, generals horse 3\r\n"), std::string::npos);
    UnitData again;
    readUnitText(text, again);
    const UnitRecord& back = again.units.at(0);
    EXPECT_EQ(again.lists.mount.wordOrEmpty(back.mountEffectMount[1]), "generals horse");
    EXPECT_EQ(back.mountEffectValue[1], 3);
}

TEST(WriteUnits, AWordThatNamesNothingKeepsTheLaterValuesOfItsLineInPlace) {
    UnitData data;
    readUnitText("type a\nstat_pri 7, 2, pilum, 35, 2, thrown, blade, piercing, none, 25, 1\n"
                 "stat_mental 10, normal, trained\n",
                 data);
    UnitRecord& unit = data.units.at(0);
    // Values on these lines are known by position. If the word were dropped, the line would start
    // `7, 2, 35, 2` and 35 would be read as the missile. An index past the end and one of -1 both
    // have to give the placeholder `None`.
    unit.priMissile = data.lists.missile.size(); // the window's extra "None" item
    unit.priWeaponType = -1;
    unit.discipline = data.lists.discipline.size();
    UnitData again;
    readUnitText(unitFileText(data), again);
    const UnitRecord& back = again.units.at(0);
    EXPECT_EQ(again.lists.missile.wordOrEmpty(back.priMissile), "None");
    EXPECT_EQ(back.priRange, 35);
    EXPECT_EQ(back.priAmmo, 2);
    EXPECT_EQ(again.lists.weaponType.wordOrEmpty(back.priWeaponType), "None");
    EXPECT_EQ(again.lists.techType.wordOrEmpty(back.priTechType), "blade");
    // The lower-case `none` is an ordinary word from the input and keeps its case, unlike the
    // placeholder.
    EXPECT_EQ(again.lists.hitSound.wordOrEmpty(back.priSound), "none");
    EXPECT_EQ(back.priAttackDelay, 25);
    EXPECT_EQ(again.lists.discipline.wordOrEmpty(back.discipline), "None");
    EXPECT_EQ(again.lists.training.wordOrEmpty(back.training), "trained");
}

// Guards against a line being cut at some buffer length. The output is checked as text and again
// by counting the factions after a second read.
TEST(WriteUnits, LongListsAreWrittenWhole) {
    std::string factions;
    std::string expected = "ownership        ";
    for (int i = 0; i < 60; ++i) {
        const std::string faction = "faction_number_" + std::to_string(i);
        // The input list ends with a comma and a blank, which must not count as a 61st faction.
        // The expected line has separators only between names.
        factions += faction + ", ";
        expected += (i ? ", " : "") + faction;
    }
    // Keeps the test meaningful if the names are changed. The line is now 17 characters of key,
    // 1010 of names and 118 of separators, 1145 in all.
    ASSERT_GT(expected.size(), 1000u);
    UnitData data;
    readUnitText("type a\nownership " + factions + "\n", data);
    const std::string text = unitFileText(data);
    // The text after the list also fixes the end of a unit block: the ownership line is followed
    // by two empty lines.
    EXPECT_NE(text.find("\r\n" + expected + "\r\n\r\n\r\n"), std::string::npos);
    UnitData again;
    readUnitText(text, again);
    EXPECT_EQ(again.units.at(0).ownership.size(), 60u);
}

TEST(WriteUnits, OutputNameIsTheReadPathWithOstrelAppended) {
    EXPECT_EQ(outputPath("/game/data/export_descr_unit.txt"), "/game/data/export_descr_unit.txt.OSTREL");
    EXPECT_EQ(outputPath(""), ".OSTREL"); // nothing loaded yet: a file in the current folder
}

TEST(WriteUnits, NoUnitsGivesTheHeaderAlone) {
    UnitData data;
    // No text is read here to fill the lists, so the test seeds them itself before writing.
    data.lists.seedNone();
    EXPECT_EQ(unitFileText(data), kHeader);
}

// The cases sit around the points where the form changes. An exponent of -4 is still written
// plainly, 0.0001, while -5 gives 1e-05. Rounding comes before the choice: 999999.5 rounds to
// 1000000 at six digits, which needs an exponent and becomes 1e+06, while 123456.7 becomes 123457.
// Negative zero keeps its sign.
TEST(WriteUnits, FloatsInSixSignificantDigits) {
    const std::pair<float, const char*> cases[] = {
        {1.0f, "1"},
        {1.2f, "1.2"},
        {0.5f, "0.5"},
        {300.0f, "300"},
        {1234567.0f, "1.23457e+06"},
        {0.0001f, "0.0001"},
        {0.00001f, "1e-05"},
        {-2.5f, "-2.5"},
        {0.0f, "0"},
        {999999.5f, "1e+06"},
        {6.125f, "6.125"},
        {0.7f, "0.7"},
        {3.40282347e38f, "3.40282e+38"},
        {-0.0f, "-0"},
        {-999999.0f, "-999999"},
        {123456.7f, "123457"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(formatFloat(value), text) << value;
    }
}

// Every kind of float is written as the C library's "%.6g" writes it: decimals of one to four places in a
// wide range, halves and eighths, and floats of every bit pattern spread over the whole range.
TEST(FormatFloat, MatchesTheCLibrarysGeneralFormat) {
    // The C library is the reference, so no table of results is needed. The longest result has
    // about a dozen characters, far below 64.
    auto expected = [](float value) {
        char text[64];
        std::snprintf(text, sizeof text, "%.6g", static_cast<double>(value));
        return std::string(text);
    };
    std::vector<float> values;
    // Each step adds three values: thousandths from -100 to 100, eighths from -12500 to 12500, and
    // ten-thousandths from -10 to 10. The eighths are exact in binary and so produce true ties in
    // rounding, such as 10000.125 or 1000.125 and their neighbours.
    for (int k = -100000; k <= 100000; ++k) {
        values.push_back(static_cast<float>(k) / 1000.0f);
        values.push_back(static_cast<float>(k) / 8.0f);
        values.push_back(static_cast<float>(k) / 10000.0f);
    }
    // A fixed start makes the sequence the same in every run, so a failure can be repeated. The
    // unsigned multiplication wraps by definition, which the generator relies on.
    std::uint32_t bits = 12345;
    for (int i = 0; i < 200000; ++i) {
        bits = bits * 1664525u + 1013904223u;
        float value;
        // Copies the bits into the float, since reading them through a cast pointer would be
        // undefined. Patterns that are infinite or not a number are skipped below.
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value)) {
            values.push_back(value);
        }
    }
    int wrong = 0;
    for (float value : values) {
        // The counter moves only on a mismatch, as `&&` stops otherwise. The first ten are printed
        // and the rest are only counted, which keeps a broken formatter from flooding the log.
        if (formatFloat(value) != expected(value) && ++wrong <= 10) {
            ADD_FAILURE() << formatFloat(value) << " instead of " << expected(value);
        }
    }
    EXPECT_EQ(wrong, 0);
}

// A unit built in memory, as the window may leave it, and the lines that must (or must not) be written.
struct BlockCase {
    const char* name;
    // A plain function pointer, so the lambdas of the cases cannot capture anything and must work
    // from the UnitData alone.
    void (*edit)(UnitData&);
    std::vector<std::string> present; // whole lines expected in the block
    std::vector<std::string> absent;  // texts that must not appear
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of BlockCase.
// It prints the name in place of the raw bytes of the struct.
void PrintTo(const BlockCase& c, std::ostream* os) {
    *os << c.name;
}

class WriteBlock : public ::testing::TestWithParam<BlockCase> {};

// Every case starts from the same unit, which has one officer, a missile weapon, no second weapon
// and no mount, and changes only what it tests.
TEST_P(WriteBlock, LinesOfTheBlock) {
    const BlockCase& c = GetParam();
    UnitData data;
    readUnitText("type roman hastati\ndictionary roman_hastati\ncategory infantry\nclass heavy\n"
                 "voice_type Heavy_1\nsoldier roman_hastati, 40, 0, 1\nofficer roman_standard\n"
                 "formation 1, 2, 2, 2.4, 3, square\nstat_pri 7, 2, pilum, 35, 2, thrown, blade, piercing, "
                 "none, 25, 1\n"
                 "stat_pri_attr ap\nstat_pri_armour 7, 5, 5, metal\nstat_sec_armour 0, 0, flesh\n"
                 "stat_mental 10, normal, trained\nownership romans_julii\nattributes sea_faring\n",
                 data);
    c.edit(data);
    // The added break lets the first line of the block be found like the others, with a break on
    // both sides.
    const std::string block = "\r\n" + blockOf(data);
    for (const std::string& line : c.present) {
        // With breaks on both sides only a whole line matches, blanks at its end included. An
        // empty string in `present` therefore asks for an empty line. Texts in `absent` match
        // anywhere, so those that mean a line start carry their own `\r\n`.
        EXPECT_NE(block.find("\r\n" + line + "\r\n"), std::string::npos) << "missing line: " << line << "\n"
                                                                         << block;
    }
    for (const std::string& text : c.absent) {
        EXPECT_EQ(block.find(text), std::string::npos) << "unexpected: " << text << "\n" << block;
    }
}

// A pattern runs through the cases: a word with a fixed position becomes `None`, an entry of an
// open list is left out, and an optional line disappears when its value names nothing. The names
// become test names, so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Pieces, WriteBlock,
    ::testing::Values(
        BlockCase{"officers_in_slots_two_and_four_one_line_each",
                  [](UnitData& d) {
                      auto& u = d.units.at(0);
                      std::int32_t extra = d.lists.officer.add("roman_centurion");
                      // Index 0 stands for no officer and 1 is roman_standard from the text. The
                      // empty slots between them must leave no gap, and the absent
                      // `roman_standard, ` shows that the names are not joined on one line.
                      u.officers = {0, 1, 0, extra};
                  },
                  {"officer          roman_standard", "officer          roman_centurion"},
                  {"roman_standard, "}},
        BlockCase{"officer_named_none_or_nothing_is_not_written",
                  [](UnitData& d) {
                      // Covers the three ways to name nobody: the none entry, an index below the
                      // list and one past its end.
                      d.units.at(0).officers = {0, -1, 57, 0};
                  },
                  {},
                  {"officer"}},
        BlockCase{"ship_engine_animal_mount_outside_their_lists_count_as_none",
                  [](UnitData& d) {
                      auto& u = d.units.at(0);
                      u.ship = 9;
                      u.engine = -1;
                      u.animal = 3;
                      u.mount = 100;
                      // The absent text `\r\nmount` is also the start of a mount_effect line, so
                      // it covers these three slots as well as the mount itself.
                      u.mountEffectMount = {-1, 0, 42};
                  },
                  {},
                  {"\r\nship", "\r\nengine", "\r\nanimal", "\r\nmount"}},
        BlockCase{"mount_bonuses_close_up",
                  [](UnitData& d) {
                      auto& u = d.units.at(0);
                      std::int32_t horse = d.lists.mount.add("horse");
                      u.mountEffectMount = {0, horse, 77};
                      // Each value belongs to the mount in the same slot. The 5 and the 9 go away
                      // with slots that name nothing, and only `horse -3` is left, without a
                      // leading comma.
                      u.mountEffectValue = {5, -3, 9};
                  },
                  {"mount_effect     horse -3"},
                  {}},
        BlockCase{"words_outside_their_lists_write_none_and_list_entries_are_left_out",
                  [](UnitData& d) {
                      auto& u = d.units.at(0);
                      u.priMissile = d.lists.missile.size(); // the extra "None" item of the window
                      u.category = -1;
                      u.priDefenceType = 12;
                      // The list already holds a valid entry from the text, so the lines stay and
                      // only the added index is dropped, in contrast to the category above.
                      u.ownership.push_back(-1);
                      u.attributes.push_back(99);
                  },
                  {"category         None",
                   "stat_pri         7, 2, None, 35, 2, thrown, blade, piercing, none, 25, 1",
                   "stat_pri_armour  7, 5, 5, None", "ownership        romans_julii",
                   "attributes       sea_faring"},
                  {}},
        BlockCase{"formation_styles_that_name_nothing_are_left_out",
                  [](UnitData& d) {
                      // With no valid style left, the line ends after its last number and has no
                      // trailing comma.
                      d.units.at(0).formationStyles = {-1, 44};
                  },
                  {"formation        1, 2, 2, 2.4, 3"},
                  {}},
        BlockCase{"no_attributes_leaves_an_empty_line_before_formation",
                  [](UnitData& d) { d.units.at(0).attributes.clear(); },
                  {"officer          roman_standard", "", "formation        1, 2, 2, 2.4, 3, square"},
                  {"attributes"}},
        BlockCase{"attributes_line_ends_at_formation",
                  [](UnitData&) {},
                  {"attributes       sea_faring", "formation        1, 2, 2, 2.4, 3, square"},
                  {}},
        BlockCase{"no_second_weapon_no_sec_lines",
                  [](UnitData& d) {
                      // hasSecondary alone decides whether the lines are written. Values left over
                      // in the other fields, such as an attack of 9, must not bring them back. The
                      // next case sets only the flag and gets both lines.
                      auto& u = d.units.at(0);
                      u.secAttack = 9;
                      u.secAttr.push_back(0);
                  },
                  {},
                  {"stat_sec ", "stat_sec_attr"}},
        BlockCase{
            "second_weapon_written_when_set",
            [](UnitData& d) { d.units.at(0).hasSecondary = true; },
            {"stat_sec         0, 0, pilum, 0, 0, thrown, blade, piercing, none, 0, 1", "stat_sec_attr    "},
            {}},
        BlockCase{"empty_weapon_attributes_key_alone",
                  [](UnitData& d) { d.units.at(0).priAttr.clear(); },
                  {"stat_pri_attr    "},
                  {}},
        BlockCase{"window_edits_are_written",
                  [](UnitData& d) {
                      auto& u = d.units.at(0);
                      u.soldierCount = 60;
                      // The mass is a float and must be written as 1.5, while the count beside it
                      // stays a whole number.
                      u.soldierMass = 1.5f;
                      u.cost = {2, 500, 110, 70, 90, 520};
                      // Negative values must survive in place: all four ground values are written
                      // in order with their signs.
                      u.ground = {1, -1, 2, -2};
                      u.fireDelay = -3;
                      u.food = {60, 300};
                  },
                  {"soldier          roman_hastati, 60, 0, 1.5", "stat_cost        2, 500, 110, 70, 90, 520",
                   "stat_ground      1, -1, 2, -2", "stat_fire_delay  -3", "stat_food        60, 300"},
                  {}},
        BlockCase{"type_written_without_trailing_blank",
                  [](UnitData&) {},
                  {"type             roman hastati", "stat_charge_dist 0"},
                  {"hastati \r"}}),
    [](const ::testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

TEST_F(TempFolder, StoreWritesBesideTheReadFileAndLeavesItUnchanged) {
    const fs::path in = folder_ / "export_descr_unit.txt";
    fs::copy_file(fixture("writer_input.txt"), in);
    const std::string original = slurp(in);
    UnitData data;
    ASSERT_TRUE(readUnitFile(in.string(), data).ok);

    // The canonical layout ignores how the input was formatted, so the result equals the fixture
    // that was also used for the text in memory.
    WriteResult result = writeUnitFile(in.string(), data, StoreLayout::Canonical);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.path, in.string() + ".OSTREL");
    EXPECT_EQ(slurp(result.path), slurp(fixture("writer_expected.txt")));
    EXPECT_EQ(slurp(in), original);

    // The store without an edit: the header (with the file's own line break) and then the file as read.
    result = writeUnitFile(in.string(), data);
    ASSERT_TRUE(result.ok) << result.error;
    const std::string stored = slurp(result.path);
    // Stops before the unsigned subtraction below could wrap and make substr throw.
    ASSERT_GE(stored.size(), original.size());
    EXPECT_EQ(stored.substr(stored.size() - original.size()), original);
    // The input uses `\n`, so the header does too, while the canonical store above uses `\r\n`.
    EXPECT_EQ(stored.substr(0, 3), ";\n;");

    // A second store replaces the whole file with the current state; no temporary file stays behind.
    data.units.at(0).heat = 9;
    ASSERT_TRUE(writeUnitFile(in.string(), data).ok);
    EXPECT_NE(slurp(result.path).find("stat_heat        9\n"), std::string::npos);
    // The two entries are the input and the output. A temporary file left by any of the three
    // stores would make it three.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 2);
}

TEST_F(TempFolder, StoreFailureIsReportedAndKeepsTheOldFile) {
    UnitData data;
    readUnitFile(fixture("writer_input.txt"), data);

    // The folder does not exist.
    WriteResult missing = writeUnitFile((folder_ / "gone" / "export_descr_unit.txt").string(), data);
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.error.empty());

    // The target is a folder: nothing is replaced, no temporary file stays behind.
    const fs::path in = folder_ / "export_descr_unit.txt";
    // Occupies the output name with a folder, which has to survive the failed store.
    fs::create_directory(in.string() + ".OSTREL");
    WriteResult blocked = writeUnitFile(in.string(), data);
    EXPECT_FALSE(blocked.ok);
    EXPECT_NE(blocked.error.find(".OSTREL"), std::string::npos) << blocked.error;
    EXPECT_TRUE(fs::is_directory(in.string() + ".OSTREL"));
    // The one entry is that folder. The input file itself is never created in this test, so
    // anything more would be a leftover of the store.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(TempFolder, StoreIntoReadOnlyFolderFails) {
    // Permission bits do not hold back the superuser, so the failure expected below would not be
    // caused by them.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "the superuser may write into read-only folders";
    }
    UnitData data;
    // Replaces the permissions instead of adding to them: the folder can be listed and entered,
    // but nothing can be created in it. TearDown gives the rights back.
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
    WriteResult result = writeUnitFile((folder_ / "export_descr_unit.txt").string(), data);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.empty());
}

} // namespace
} // namespace ostrel
