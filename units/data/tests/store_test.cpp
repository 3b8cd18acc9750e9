// The store writes the file as read: a line keeps its bytes unless the values it holds were edited, and an
// edited line is written in the writer's layout where it stood.
#include "ostrel/unit_messages.h"
#include "ostrel/unit_reader.h"
#include "ostrel/unit_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>

namespace ostrel {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so that `\r\n` reaches the comparisons untranslated on any platform. A file
// that cannot be opened gives an empty string rather than an error, so a wrong path shows up as a
// content mismatch in the caller.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What the store writes after its ten header lines.
std::string afterHeader(const std::string& stored) {
    // Steps past ten `\n` characters and returns what follows. Only `\n` is counted, so the same
    // loop works for a header written with `\r\n`. A text with fewer than ten breaks gives an
    // empty string.
    std::size_t at = 0;
    for (int line = 0; line < 10 && at != std::string::npos; ++line) {
        at = stored.find('\n', at);
        // The check for npos comes before the step because npos + 1 wraps to 0, which would
        // restart the search at the top and return a wrong tail instead of nothing.
        at = at == std::string::npos ? at : at + 1;
    }
    return at == std::string::npos ? std::string() : stored.substr(at);
}

// Input with details that the writer's own layout would lose: a value with a plus sign, `25 ,1`
// with the blank on the wrong side, comments after values, a line of blanks only, one `\r\n` among
// `\n` breaks, and no break at the end. Unit b also has a rebalance_statblock with its own heat
// and cost. The edit cases quote these lines exactly, so a change here must be carried over to
// them.
const char* const kUnits = "; units\n"
                           "type             a\n"
                           "dictionary       a      ; A\n"
                           "category         infantry\n"
                           "class            light\n"
                           "voice_type       Light_1\n"
                           "soldier          a_model, 40, 0, 1\n"
                           "mount_effect     elephant +4\n"
                           "formation        1.2, 1.8, 2.4, 2.4, 6, square\n"
                           "stat_health      1, 0\n"
                           "stat_pri         7, 2, no, 0, 0, melee, blade, piercing, sword, 25 ,1\n"
                           "stat_pri_attr    no\n"
                           "stat_pri_armour  r, 5, 5, metal\n"
                           "stat_heat        +2\n"
                           "stat_cost        1, 460, 100, 60, 80, 460   ; cost\n"
                           "ownership        romans_julii,romans_brutii\n"
                           "  \n"
                           "\n"
                           "type             b\n"
                           "dictionary       b\n"
                           "stat_heat        3\r\n"
                           "stat_cost        1, 2, 3, 4, 5, 6\n"
                           "rebalance_statblock\n"
                           "stat_heat        4\n"
                           "stat_cost        1, 20, 3, 4, 5, 6\n"
                           "; the end";

// One edit and its expected effect on the text. The expectation is given as replacements in the
// input instead of a full output, so each byte outside the named lines is checked to be untouched.
struct EditCase {
    const char* name;
    std::function<void(UnitData&)> edit;
    // The lines of the input that change, and what each becomes (empty: nothing changes).
    std::vector<std::pair<std::string, std::string>> changes;
};

class StoreEdits : public ::testing::TestWithParam<EditCase> {};

// Reads the text, applies the edit to the record, then makes the expected text by applying the
// replacements to the raw input. The header is cut from the stored text before the comparison, as
// the input has none.
TEST_P(StoreEdits, ChangeOnlyTheEditedLines) {
    const EditCase& c = GetParam();
    UnitData data;
    ASSERT_TRUE(readUnitText(kUnits, data).ok);
    c.edit(data);
    std::string expected = kUnits;
    for (const auto& [from, to] : c.changes) {
        // Finds the first match only, so a `from` text must be unique in kUnits or be the earlier
        // of its duplicates. The assertion stops a mistyped case here, before replace throws on
        // npos.
        const std::size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    }
    EXPECT_EQ(afterHeader(storedUnitText(data)), expected);
}

// The expected lines show how far an edit reaches. In one_value the comment after the values keeps
// its place and spacing. In typo_line_edited the unreadable `r` comes out as 0, because the whole
// line is written from the record. In sign_kept_elsewhere `25 ,1` becomes `25, 1` on the edited
// line while `+2` on the heat line stays. In new_line the added line takes `\r\n` from the line
// before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoreEdits,
    ::testing::Values(
        EditCase{"no_edit", [](UnitData&) {}, {}},
        // Values set to what they were: nothing is edited.
        EditCase{"same_values",
                 [](UnitData& d) {
                     // The text says `+2`, which the record holds as 2. Assigning 2 must not count
                     // as an edit, or the line would be laid out anew and lose its sign.
                     d.units.at(0).heat = 2;
                     // Index 1 is the second number on the stat_cost line, here 460.
                     d.units.at(0).cost[1] = 460;
                 },
                 {}},
        EditCase{"one_value",
                 [](UnitData& d) { d.units.at(0).cost[1] = 500; },
                 {{"stat_cost        1, 460, 100, 60, 80, 460   ; cost\n",
                   "stat_cost        1, 500, 100, 60, 80, 460   ; cost\n"}}},
        // The `r` the field could not hold stays until its line is edited; then the line is laid out.
        EditCase{"typo_line_edited",
                 [](UnitData& d) { d.units.at(0).priSkill = 6; },
                 {{"stat_pri_armour  r, 5, 5, metal\n", "stat_pri_armour  0, 6, 5, metal\n"}}},
        EditCase{"sign_kept_elsewhere",
                 [](UnitData& d) { d.units.at(0).priAttack = 8; },
                 {{"stat_pri         7, 2, no, 0, 0, melee, blade, piercing, sword, 25 ,1\n",
                   "stat_pri         8, 2, no, 0, 0, melee, blade, piercing, sword, 25, 1\n"}}},
        // A line break other than the file's first is kept for its line.
        EditCase{"crlf_line",
                 [](UnitData& d) { d.units.at(1).heat = 5; },
                 {{"stat_heat        3\r\n", "stat_heat        5\r\n"}}},
        // The rebalanced block's values are edited in its own lines, the unit's own stay.
        EditCase{"rebalanced_value",
                 [](UnitData& d) { d.units.at(1).rebalancedBlock()->cost[1] = 30; },
                 {{"stat_cost        1, 20, 3, 4, 5, 6\n", "stat_cost        1, 30, 3, 4, 5, 6\n"}}},
        // A piece the block had no line for is written after the lines before it.
        EditCase{"new_line",
                 [](UnitData& d) { d.units.at(1).chargeDist = 40; },
                 {{"stat_heat        3\r\nstat_cost        1, 2, 3, 4, 5, 6\n",
                   "stat_heat        3\r\nstat_charge_dist 40\r\nstat_cost        1, 2, 3, 4, 5, 6\n"}}}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

// Both edits are needed for the full picture: the last line is rewritten and another one follows
// it. `type a` was not edited and keeps its single blank, while the two written lines have their
// values at column 18, after a key padded to 17 characters.
TEST(Store, ALineAddedAfterTheLastLineOfAFileWithoutAFinalBreakGetsOne) {
    UnitData data;
    readUnitText("type a\nstat_heat 2", data);
    data.units.at(0).chargeDist = 5;
    data.units.at(0).heat = 3;
    EXPECT_EQ(afterHeader(storedUnitText(data)), "type a\nstat_heat        3\nstat_charge_dist 5\n");
}

// Checks three properties of the header: its line break follows the input, reading and storing
// again is stable, and a byte order mark does not end up between the header and the first line.
TEST(Store, TheHeaderTakesTheFilesLineBreakAndAStoredFileIsNotHeaderedTwice) {
    UnitData data;
    readUnitText("type a\r\nstat_heat 2\r\n", data);
    const std::string stored = storedUnitText(data);
    // The first header line is a lone semicolon and the second begins with one, so these four
    // bytes show which line break was used.
    EXPECT_EQ(stored.substr(0, 4), ";\r\n;");
    EXPECT_EQ(afterHeader(stored), "type a\r\nstat_heat 2\r\n");
    UnitData again;
    readUnitText(stored, again);
    // The stored text, header included, is read as input here. Equality means that its header was
    // recognized and written once, not put on top of a second copy.
    EXPECT_EQ(storedUnitText(again), stored);
    UnitData bom;
    // The last hex escape ends at `t` because that is no hex digit. A text beginning with a letter
    // from a to f would be swallowed by the escape and would need a split literal. The input has
    // no final break, and none is added without an edit.
    readUnitText("\xEF\xBB\xBFtype a\nstat_heat 2", bom);
    EXPECT_EQ(afterHeader(storedUnitText(bom)), "type a\nstat_heat 2");
}

// Gives each test an empty folder of its own, since the store puts its output beside the input and
// the tests look at what is there.
class StoreFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ostrel-store-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so the string must be writable, and it holds the
        // real folder name only after the call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << pattern;
        folder_ = pattern;
    }
    void TearDown() override {
        // With an error code the removal does not throw, so a failed clean-up cannot turn a passed
        // test into a failed one.
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    fs::path folder_;
};

// The file is read again by the store: a file changed since it was read is not mixed into the output.
TEST_F(StoreFolder, AFileChangedSinceItWasReadIsNotStored) {
    const fs::path in = folder_ / "export_descr_unit.txt";
    // The stream is a temporary, so it is flushed and closed at the end of the statement, before
    // the file is read below.
    std::ofstream(in, std::ios::binary) << kUnits;
    UnitData data;
    ASSERT_TRUE(readUnitFile(in.string(), data).ok);
    WriteResult first = writeUnitFile(in.string(), data);
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(afterHeader(slurp(first.path)), kUnits);
    // Replaces the input on disk while `data` still describes the old text. The edit that follows
    // gives the second store something real to write, yet it has to refuse.
    std::ofstream(in, std::ios::binary) << "type z\nstat_heat 1\n";
    data.units.at(0).heat = 7;
    const WriteResult second = writeUnitFile(in.string(), data);
    EXPECT_FALSE(second.ok);
    EXPECT_NE(second.error.find("changed since it was read"), std::string::npos) << second.error;
    // The refused store must leave the earlier output whole, not truncated or partly rewritten.
    EXPECT_EQ(afterHeader(slurp(first.path)), kUnits);
}

// Every real unit file, single and in whole data folders: a store without an edit is the header and then
// the input, byte for byte; one edited value changes one line.
TEST_F(StoreFolder, RealFilesComeBackByteForByte) {
    std::vector<fs::path> files;
    std::error_code ec;
    // A folder that is absent sets `ec` and gives the end iterator instead of throwing. The list
    // then stays empty and the test is skipped.
    for (auto it = fs::recursive_directory_iterator(KIT_CORPUS_DIR, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        if (it->path().filename() == "export_descr_unit.txt") {
            files.push_back(it->path());
        }
    }
    if (files.empty()) {
        GTEST_SKIP() << "no corpus at " << KIT_CORPUS_DIR;
    }
    for (const fs::path& file : files) {
        const fs::path in = folder_ / "export_descr_unit.txt";
        // copy_file fails by default when the target exists, so the copy from the previous round
        // is removed first.
        fs::remove(in);
        fs::copy_file(file, in);
        const std::string original = slurp(in);
        UnitData data;
        ASSERT_TRUE(readUnitFile(in.string(), data).ok) << file;
        const WriteResult stored = writeUnitFile(in.string(), data);
        ASSERT_TRUE(stored.ok) << stored.error;
        EXPECT_EQ(afterHeader(slurp(stored.path)), original) << file;

        // Picks a unit from the middle: with 5 units index 2, with 1 unit index 0. A corpus file
        // without units would make at() throw.
        data.units.at(data.units.size() / 2).cost[1] += 1;
        const std::string edited = afterHeader(storedUnitText(data));
        std::size_t differing = 0;
        // Each text has its own offset because the edited line may change length, for example from
        // 99 to 100, after which equal lines no longer start at equal positions.
        std::size_t a = 0, b = 0;
        while (a < original.size() && b < edited.size()) {
            const std::size_t ea = original.find('\n', a), eb = edited.find('\n', b);
            // On a last line without a break the end is npos, and the oversized length makes
            // substr take the rest of the text. Lines are paired by position, so an inserted line
            // would shift those after it and raise the count.
            differing += original.substr(a, ea - a) != edited.substr(b, eb - b) ? 1 : 0;
            if (ea == std::string::npos || eb == std::string::npos) {
                break;
            }
            a = ea + 1;
            b = eb + 1;
        }
        EXPECT_EQ(differing, 1u) << file;
    }
}

// A unit that lacks lines or values: the read report names them, the record says which lines it has, and
// the store writes the block as read - nothing is made up from another unit.
TEST(Store, MissingLinesAndValuesAreReportedAndWrittenAsRead) {
    // A unit with nothing left out, used both as the control that reports nothing and as the first
    // unit of the shortened text. It is 24 lines long with its blank line, which fixes the line
    // numbers expected below.
    const std::string full = "type             a\n"
                             "dictionary       a\n"
                             "category         infantry\n"
                             "class            light\n"
                             "voice_type       Light_1\n"
                             "soldier          a_model, 40, 0, 1\n"
                             "attributes       sea_faring\n"
                             "formation        1, 2, 2, 2, 3, square\n"
                             "stat_health      1, 0\n"
                             "stat_pri         7, 2, no, 0, 0, melee, blade, piercing, sword, 25, 1\n"
                             "stat_pri_attr    no\n"
                             "stat_sec         0, 0, no, 0, 0, no, no, no, none, 25, 1\n"
                             "stat_sec_attr    no\n"
                             "stat_pri_armour  1, 2, 3, metal\n"
                             "stat_sec_armour  0, 0, flesh\n"
                             "stat_heat        2\n"
                             "stat_ground      0, 0, 0, 0\n"
                             "stat_mental      5, normal, trained\n"
                             "stat_charge_dist 30\n"
                             "stat_fire_delay  0\n"
                             "stat_food        60, 300\n"
                             "stat_cost        1, 2, 3, 4, 5, 6\n"
                             "ownership        romans_julii\n"
                             "\n";
    const std::string cut = full + "type             b\n"
                                   "dictionary       b\n"
                                   "category         cavalry\n"
                                   "voice_type       Light_1\n"
                                   "soldier          a_model, 40, 0, 1\n"
                                   "attributes       sea_faring\n"
                                   "formation        1, 2, 2, 2, 3, square\n"
                                   "stat_health      1\n"
                                   "stat_pri         7, 2, no, 0, 0, melee, blade, piercing, sword, 25, 1\n"
                                   "stat_pri_attr    no\n"
                                   "stat_sec         0, 0, no, 0, 0, no, no, no, none, 25, 1\n"
                                   "stat_sec_attr    no\n"
                                   "stat_pri_armour  1, 2, 3, metal\n"
                                   "stat_sec_armour  0, 0, flesh\n"
                                   "stat_heat        2\n"
                                   "stat_ground      0, 0, 0, 0\n"
                                   "stat_mental      5, normal, trained\n"
                                   "stat_charge_dist 30\n"
                                   "stat_fire_delay  0\n"
                                   "stat_food        60, 300\n"
                                   "stat_cost        1, 2, 3, 4, 5, 6\n"
                                   "ownership        romans_julii\n";
    UnitData whole;
    EXPECT_EQ(readUnitText(full, whole).missingCount, 0);
    UnitData data;
    const ReadResult read = readUnitText(cut, data);
    ASSERT_EQ(read.missingCount, 2);
    EXPECT_EQ(read.missing[0], (MissingPart{"b", "stat_health", 32, 1, 2}));
    // An absent line has no position of its own, so the report points to the type line of the
    // unit, 25, and carries -1 as the number of values found.
    EXPECT_EQ(read.missing[1], (MissingPart{"b", "class", 25, -1, 1}));
    const UnitRecord& b = data.units.at(1);
    // linesRead holds one bit for each piece, at the position given by its enum value. The shift
    // binds tighter than `&`, so the result is 0 or 1: 0 for the absent class, 1 for category.
    EXPECT_EQ(b.linesRead >> static_cast<unsigned>(UnitPiece::unit_class) & 1u, 0u);
    EXPECT_EQ(b.linesRead >> static_cast<unsigned>(UnitPiece::category) & 1u, 1u);
    EXPECT_EQ(afterHeader(storedUnitText(data)), cut);
    // An edit elsewhere in the unit leaves the missing line missing and the short line as it was.
    data.units.at(1).heat = 3;
    std::string expected = cut;
    // Both units have the same heat line, so the search runs from the end to reach the one in unit
    // b. The 18 is the length of the replaced text: 9 for the key, 8 blanks and 1 digit.
    expected.replace(expected.rfind("stat_heat        2"), 18, "stat_heat        3");
    EXPECT_EQ(afterHeader(storedUnitText(data)), expected);
}

// The output beside the file: what may be replaced unasked and what holds earlier work.
TEST_F(StoreFolder, TheOutputIsCheckedBeforeItIsReplaced) {
    const fs::path in = folder_ / "export_descr_unit.txt";
    std::ofstream(in, std::ios::binary) << kUnits;
    UnitData data;
    ASSERT_TRUE(readUnitFile(in.string(), data).ok);
    // The states are walked through in order, each depending on the store or edit before it, so
    // these steps cannot be rearranged.
    EXPECT_EQ(checkOutput(in.string(), data).state, OutputState::Absent);
    ASSERT_TRUE(writeUnitFile(in.string(), data).ok);
    EXPECT_EQ(checkOutput(in.string(), data).state, OutputState::AsRead);
    data.units.at(0).heat = 7;
    // The edit exists only in memory. The output still holds the text as read, so it carries no
    // work that could be lost.
    EXPECT_EQ(checkOutput(in.string(), data).state, OutputState::AsRead);
    const WriteResult edited = writeUnitFile(in.string(), data);
    ASSERT_TRUE(edited.ok);
    EXPECT_EQ(checkOutput(in.string(), data).state, OutputState::SameAsStore);
    data.units.at(0).heat = 8;
    // The output now holds heat 7 while a store would write 8, and it is not the plain input
    // either, so it may be somebody's work.
    EXPECT_EQ(checkOutput(in.string(), data).state, OutputState::Differs);
    // The same file is judged differently once the caller passes the hash of its last store: the
    // content is recognized as this run's own output.
    EXPECT_EQ(checkOutput(in.string(), data, edited.contentHash).state, OutputState::WrittenThisRun);
    EXPECT_FALSE(mayReplaceUnasked(OutputState::Differs));
    const WriteResult backup = backupOutput(in.string());
    ASSERT_TRUE(backup.ok) << backup.error;
    // Both paths can be read afterwards, so the backup is a copy and the output stays in place.
    EXPECT_EQ(slurp(backup.path), slurp(edited.path));
    EXPECT_EQ(backup.path, in.string() + ".OSTREL.bak");
}

// UTF-16 text and bytes with NUL in them are refused, with nothing taken.
TEST_F(StoreFolder, Utf16AndBinaryFilesAreRefused) {
    // The lengths are given explicitly because the texts contain NUL, at which construction from a
    // plain literal would stop. The first two begin with the little-endian and big-endian UTF-16
    // marks. The third is readable text, 19 bytes, followed by 3 NULs, so valid lines at the start
    // do not save a file.
    const struct {
        std::string bytes;
        ReadProblem problem;
    } cases[] = {
        {std::string("\xFF\xFEt\0y\0p\0e\0 \0a\0", 14), ReadProblem::Utf16},
        {std::string("\xFE\xFF\0t\0y\0p\0e", 10), ReadProblem::Utf16},
        {std::string("type a\nstat_heat 2\n\0\0\0", 22), ReadProblem::Binary},
    };
    for (const auto& c : cases) {
        const fs::path in = folder_ / "export_descr_unit.txt";
        std::ofstream(in, std::ios::binary | std::ios::trunc) << c.bytes;
        UnitData data;
        const ReadResult read = readUnitFile(in.string(), data);
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.problem, c.problem);
        EXPECT_TRUE(data.units.empty());
        // The expected fragment is Chinese for "cannot read", so this also checks that the message
        // follows the requested language.
        EXPECT_NE(readErrorText(read, in.string(), Language::Chinese).find("无法读取"), std::string::npos);
    }
}

} // namespace
} // namespace ostrel
