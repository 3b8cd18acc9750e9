// What the record does not hold is kept: comments in every position, officers and mount bonuses beyond the
// slots, unknown keys, `soldiers` blocks, indented lines and a Remastered `rebalance_statblock`. A store
// writes them back where they stood, none of them changes a field, and storing the stored file again gives
// the same bytes.
#include "ostrel/unit_reader.h"
#include "ostrel/unit_writer.h"

#include "unit_view.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ostrel {
namespace {

using testing::fieldOf;
using testing::viewUnit;

// Binary mode keeps the CR LF pairs as they are on disk, so a comparison with the written text
// also checks the line ends. A file that can't be opened gives an empty string, which shows up as
// a failed comparison rather than an error here.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The folder comes from the build as a macro, so the tests don't depend on the directory they are
// run from.
std::string fixture(const std::string& name) {
    return std::string(KIT_TEST_DATA_DIR) + "/" + name;
}

// Must follow the number of lines the store puts at the top of a file. If that header grows or
// shrinks, afterHeader cuts at the wrong line and the comparisons that use it fail.
constexpr std::size_t kHeaderSize = 10;

// The written file without the ten header lines of the store.
std::string afterHeader(const std::string& written) {
    // `at` is the start of the next line: each round finds the line's CR LF and steps over its two
    // bytes. The text must hold at least ten such line ends, as text from unitFileText does.
    std::size_t at = 0;
    for (std::size_t line = 0; line < kHeaderSize; ++line) {
        at = written.find("\r\n", at) + 2;
    }
    return written.substr(at);
}

// One full pass from text to record to text. The read result is dropped, so a caller learns about
// lines that were not kept only from the text. It also prepares the input of one case below, where
// a stored file is read again.
std::string rewritten(const std::string& text) {
    UnitData data;
    readUnitText(text, data);
    return unitFileText(data);
}

TEST(KeptText, EveryLineOfTheFileIsWrittenBackInItsPlace) {
    UnitData data;
    const ReadResult read = readUnitFile(fixture("kept_everywhere.txt"), data);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.notKeptLines(), 0);
    EXPECT_TRUE(read.notKept.empty());
    ASSERT_EQ(data.units.size(), 2);
    // Line for line the file read, in the store's layout: CR LF, keys padded to 17 columns, ", " between
    // values, "+4" written as 4, and two blank lines between units.
    EXPECT_EQ(afterHeader(unitFileText(data)), slurp(fixture("kept_everywhere_written.txt")));
}

TEST(KeptText, WhatIsKeptChangesNoField) {
    UnitData data;
    ASSERT_TRUE(readUnitFile(fixture("kept_everywhere.txt"), data).ok);
    ASSERT_EQ(data.units.size(), 2);
    const auto general = viewUnit(data.units.at(0), data.lists);
    const auto warband = viewUnit(data.units.at(1), data.lists);
    // The views are held by reference, so `general` and `warband` must outlive the table. A field
    // with several parts is one string joined by '|'. The rows also show where the slots end: four
    // officers fill `officers` and the fifth goes to `extra.officer`; three mount bonuses fill
    // `mount_effect` and the fourth goes to `extra.mount_effect`. In the same way the eleventh
    // value of `stat_pri`, 0.73, is found in `extra.stat_pri`.
    const struct {
        const testing::UnitView& unit;
        const char* field;
        const char* value;
    } cases[] = {
        {general, "type", "roman general"},
        {general, "dictionary", "roman_general"},
        {general, "english_name", "General's Cavalry"},
        {general, "voice_type", "General_1"},
        {general, "officers", "roman_centurion|roman_standard|roman_officer_3|roman_officer_4"},
        {general, "extra.officer", "roman_officer_5"},
        {general, "mount", "generals horse"},
        {general, "mount_effect", "elephant 4|chariot 2|camel -2"},
        {general, "extra.mount_effect", "heavy horse +1"},
        {general, "attributes", "sea_faring|general_unit|general_unit_upgrade \"marian_reforms\""},
        {general, "pri_armour", "10|8|5|metal"},
        {general, "extra.stat_pri", "0.73"},
        {general, "ownership", "romans_julii|romans_brutii"},
        {general, "has_soldier", "true"},
        // The `soldiers` block names the men: no soldier line of its own.
        {warband, "has_soldier", "false"},
        {warband, "soldier_count", "0"},
        {warband, "soldier_mass", "0"},
        {warband, "english_name", "Warband"},
        // The rebalanced values after `rebalance_statblock` leave the unit's own as they were.
        {warband, "attributes", "sea_faring|hide_forest"},
        {warband, "mount_effect", "None 0|None 0|None 0"},
        {warband, "health", "1|0"},
        {warband, "pri", "6|4|no|0|0|melee|simple|piercing|spear|25"},
        {warband, "extra.stat_pri", "1"},
        {warband, "cost", "1|220|130|30|40|220"},
        {warband, "has_secondary", "false"},
        {warband, "ownership", "gauls"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fieldOf(c.unit, c.field), c.value) << c.field;
    }
    // The rebalanced block is a record of its own: its words join the lists, the unit's own stay.
    const UnitRecord& unit = data.units.at(1);
    // An assertion that stops the test, because the lines after it go through this pointer.
    ASSERT_NE(unit.rebalancedBlock(), nullptr);
    // The record holds an index, not the word, so the expected value is looked up in the list that
    // both records share. The next check makes sure that reading the block did not overwrite the
    // unit's own model.
    EXPECT_EQ(unit.rebalancedBlock()->soldierModel, data.lists.soldierModel.indexOf("barb_warband_rr"));
    EXPECT_NE(unit.soldierModel, unit.rebalancedBlock()->soldierModel);
    EXPECT_EQ(unit.rebalancedBlock()->priRange, 65);
    EXPECT_EQ(unit.rebalancedBlock()->healthSoldier, 2);
    EXPECT_EQ(unit.rebalancedBlock()->cost[1], 320);
    // A unit without a `rebalance_statblock` has no second record at all, rather than an empty
    // one.
    EXPECT_EQ(data.units.at(0).rebalancedBlock(), nullptr);
    EXPECT_EQ(data.headLines.front(), "; Units of a mod, with comments everywhere the game's files put them");
    // Compared as a whole, so a second line at the end, even a blank one, would fail. Of the head
    // lines only the first is looked at.
    EXPECT_EQ(data.tailLines, std::vector<std::string>{"; the last comment of the file"});
}

TEST(KeptText, AStoredFileStoresToTheSameBytesAndTheSameUnits) {
    UnitData first;
    ASSERT_TRUE(readUnitFile(fixture("kept_everywhere.txt"), first).ok);
    const std::string once = unitFileText(first);
    UnitData second;
    // Reads the stored text from memory, header included, so this also covers the store
    // recognising its own header.
    const ReadResult read = readUnitText(once, second);
    EXPECT_EQ(read.notKeptLines(), 0);
    EXPECT_EQ(unitFileText(second), once);
    ASSERT_EQ(second.units.size(), first.units.size());
    for (std::int32_t i = 0; i < first.units.size(); ++i) {
        // The two files have lists of their own, and an index means something only in the list it
        // was given by. Each unit is therefore viewed with its own file's lists, and the resulting
        // views are compared.
        EXPECT_EQ(viewUnit(second.units.at(i), second.lists), viewUnit(first.units.at(i), first.lists));
        EXPECT_EQ(testing::keptOf(second.units.at(i)), testing::keptOf(first.units.at(i))) << "unit " << i;
    }
    // The store's own header is not kept as a comment of the file.
    EXPECT_EQ(second.headLines, first.headLines);
}

// Input lines end in a bare LF, while `written` holds lines without any ending; the test adds the
// CR LF. An empty string in `written` stands for a blank line, so the number of blank lines is
// part of what is expected.
struct SettleCase {
    const char* name;
    std::string text;
    std::vector<std::string> written; // lines expected in the written file, after its header, in order
};

// Found by the test library through the namespace of SettleCase. Without it a failure would print
// the raw bytes of the struct instead of the case's name.
void PrintTo(const SettleCase& c, std::ostream* os) {
    *os << c.name;
}

class StoreSettles : public ::testing::TestWithParam<SettleCase> {};

// The written lines are as expected, in order and with nothing between them, and the written file stores to
// the same bytes again.
TEST_P(StoreSettles, WrittenLinesAndASecondStoreGivesTheSameBytes) {
    const SettleCase& c = GetParam();
    const std::string once = rewritten(c.text);
    std::string expected;
    for (const std::string& line : c.written) {
        expected += line + "\r\n";
    }
    // The expected lines are searched for as one run, so a stray line between two of them fails
    // the case. What the store writes before or after the run is not looked at, which lets a case
    // leave out the default lines of a unit.
    EXPECT_NE(afterHeader(once).find(expected), std::string::npos) << afterHeader(once);
    EXPECT_EQ(rewritten(once), once);
}

// The `stat_pri` line has ten values for the weapon's fields and an eleventh that is kept as an
// extra. The text ends in a line feed and starts with `formation`, so a case can put its blank or
// kept lines directly in front of it.
const std::string kStats =
    "formation 1, 2, 3, 4, 5\nstat_pri 1, 2, no, 0, 0, melee, simple, blunt, none, 25, 1\n";

// Blank lines decide which unit a comment belongs to. In `comments_above_a_unit_stay_above_it`, ";
// part two" is followed by a blank line and stays with unit a; "; about b" runs straight into
// `type b`, so it goes below the two blank lines that part the units. Blank lines at the end of a
// block are not added to those two: four before `type b` still come out as two. For officers, a
// later name takes the slot of None and joins both comments, while a None after the last name
// leaves only its comment, on its own line.
INSTANTIATE_TEST_SUITE_P(
    Layouts, StoreSettles,
    ::testing::Values(
        SettleCase{"comment_on_a_line_without_values",
                   "type a\nstat_pri_attr      ; none at all\n",
                   {"stat_pri_attr      ; none at all"}},
        SettleCase{"comment_on_a_word_the_store_does_not_write",
                   "type a\nship None   ; no ship\nstat_heat 2\n",
                   {"; no ship", "", "formation        0, 0, 0, 0, 0"}},
        SettleCase{"comments_of_one_officer_slot_join",
                   "type a\nofficer None ; nobody\nofficer b ; b\n",
                   {"officer          b ; nobody ; b"}},
        SettleCase{"comment_of_an_officer_that_names_nothing",
                   "type a\nofficer b\nofficer None ; nobody\n",
                   {"officer          b", "; nobody"}},
        SettleCase{"blank_line_before_formation_without_attributes",
                   "type a\nmount horse\n\n" + kStats,
                   {"mount            horse", "", "formation        1, 2, 3, 4, 5"}},
        SettleCase{"kept_lines_before_formation_without_attributes",
                   "type a\nattributes\nera 1\n\n\n" + kStats,
                   {"era 1", "", "", "formation        1, 2, 3, 4, 5"}},
        SettleCase{"comment_directly_after_a_unit_stays_with_it",
                   "type a\nownership x\n; about a\n\n\ntype b\n",
                   {"ownership        x", "; about a", "", "", "type             b"}},
        SettleCase{"comments_above_a_unit_stay_above_it",
                   "type a\nownership x\n\n; part two\n\n; about b\n; more about b\ntype b\n",
                   {"ownership        x", "", "; part two", "", "", "; about b", "; more about b",
                    "type             b"}},
        SettleCase{"blank_kept_lines_at_the_end_of_a_block",
                   "type a\nownership x\n\n \nstat_cost 1\n\n\n\n\ntype b\n",
                   {"ownership        x", "", "", "type             b"}},
        SettleCase{"kept_comment_at_the_end_of_the_written_block",
                   "type a\nownership x\n; c\nstat_cost 1\n",
                   {"ownership        x", "; c", "", ""}},
        SettleCase{"indented_lines_and_unknown_keys",
                   "type a\n  indented\nType b\n\tx\n{\n}\n",
                   {"type             a", "  indented", "Type b", "\tx", "{", "}"}},
        SettleCase{"only_comments", "; nothing but\n\n; comments\n", {"; nothing but", "", "; comments"}},
        SettleCase{"keyed_lines_before_the_first_unit",
                   "stat_heat 9\n; c\ntype a\n",
                   {"stat_heat 9", "; c", "type             a"}},
        SettleCase{"a_file_that_starts_with_the_store_header_has_it_once",
                   rewritten("; c\ntype a\n"),
                   {"; c", "type             a"}},
        SettleCase{"rebalanced_block_after_everything_else",
                   "type a\nrebalance_statblock\nownership y\ntype b\n",
                   {"stat_cost        0, 0, 0, 0, 0, 0", "rebalance_statblock", "ownership y", "", "",
                    "type             b"}},
        SettleCase{"comment_on_the_type_line_of_an_empty_type",
                   "type   ; nameless\n",
                   {"type   ; nameless", "dictionary       "}}),
    [](const ::testing::TestParamInfo<SettleCase>& info) { return std::string(info.param.name); });

// The case above looks at the text; this one looks at the record. A header taken for comments
// would stand in `headLines` before "; c" and be written again below the new header.
TEST(KeptText, AFileThatStartsWithTheStoreHeaderKeepsNoCopyOfIt) {
    const std::string once = rewritten("; c\ntype a\n");
    UnitData data;
    readUnitText(once, data);
    EXPECT_EQ(data.headLines, std::vector<std::string>{"; c"});
}

// An expected entry holds the key, how many of its lines were affected, the reason and the first
// such line, counted from 1. `lines` is not the sum of those counts: a line hit for two reasons
// has two entries but is one line, as in `one_line_counted_once`.
struct NotKeptCase {
    const char* name;
    std::string text;
    std::vector<NotKeptKey> expected;
    std::int32_t lines;
};

void PrintTo(const NotKeptCase& c, std::ostream* os) {
    *os << c.name;
}

class NotKeptLines : public ::testing::TestWithParam<NotKeptCase> {};

TEST_P(NotKeptLines, AreListedWithTheirReasonAndFirstLine) {
    const NotKeptCase& c = GetParam();
    UnitData data;
    const ReadResult result = readUnitText(c.text, data);
    // Order counts too: entries stand by their first line, and for the same line Value comes
    // before Replaced.
    EXPECT_EQ(result.notKept, c.expected);
    EXPECT_EQ(result.notKeptLines(), c.lines);
    // Counts entries, so one key with two reasons counts twice. It equals the size of the list
    // only while a case stays within the listing limit; the test after these cases goes beyond it.
    EXPECT_EQ(result.notKeptKeys, static_cast<std::int32_t>(c.expected.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, NotKeptLines,
    ::testing::Values(
        NotKeptCase{
            "nothing", "type a\nera 1\n; c\nofficer a\nofficer b\nattributes x\nattributes y\n", {}, 0},
        NotKeptCase{"repeated_line",
                    "type a\nstat_heat 2\nstat_heat 3\nstat_heat 4\ntype b\nstat_heat 1\n",
                    {{"stat_heat", 2, NotKeptReason::Replaced, 2}},
                    2},
        NotKeptCase{"values_a_field_cannot_hold",
                    "type a\nstat_heat 2.5\nstat_health x, 1\nsoldier m, 40, 0, 1.5e99\nstat_food 60.5, 300\n"
                    "stat_cost 1, 2.0, 3e0, +4, 99999999999, 6\n",
                    {{"stat_heat", 1, NotKeptReason::Value, 2},
                     {"stat_health", 1, NotKeptReason::Value, 3},
                     {"soldier", 1, NotKeptReason::Value, 4},
                     {"stat_food", 1, NotKeptReason::Value, 5},
                     {"stat_cost", 1, NotKeptReason::Value, 6}},
                    5},
        NotKeptCase{"words_the_store_does_not_write",
                    "type a\nofficer None\nship None\nmount_effect None +2\nstat_sec_attr ap\n",
                    {{"officer", 1, NotKeptReason::NotWritten, 2},
                     {"ship", 1, NotKeptReason::NotWritten, 3},
                     {"mount_effect", 1, NotKeptReason::NotWritten, 4},
                     {"stat_sec_attr", 1, NotKeptReason::NotWritten, 5}},
                    4},
        NotKeptCase{"one_line_counted_once",
                    "type a\nstat_cost x, y\nstat_cost 1\n",
                    {{"stat_cost", 1, NotKeptReason::Value, 2}, {"stat_cost", 1, NotKeptReason::Replaced, 2}},
                    1}),
    [](const ::testing::TestParamInfo<NotKeptCase>& info) { return std::string(info.param.name); });

TEST(KeptText, OnlyTheFirstKeysNotKeptAreListedWithTheCountOfAll) {
    std::string text = "type a\n";
    for (std::string_view key : unitKeys()) {
        // A second `type` line would start a new unit, and the repeated keys would no longer meet
        // in one block.
        if (key != "type") {
            // Two lines for each key, so that a key which accepts both words as text can still be
            // reported, because its second line replaces the first.
            text += std::string(key) + " x\n" + std::string(key) + " 1.5\n";
        }
    }
    UnitData data;
    const ReadResult result = readUnitText(text, data);
    EXPECT_EQ(result.notKept.size(), ReadResult::kNotKeptListed);
    // Shows that the limit was really reached: the list stops there while the counter goes on.
    EXPECT_GT(result.notKeptKeys, static_cast<std::int32_t>(ReadResult::kNotKeptListed));
    EXPECT_EQ(result.notKept.front().key, "dictionary");
}

// Each known key is taken as written; a key that differs from it in one byte at any position, or has one
// byte more or less, is a key the record does not hold, and its line is kept whole.
TEST(KeptText, KeysThatDifferFromAKnownKeyInOneByteAreKeptLines) {
    for (std::string_view key : unitKeys()) {
        // A `type` line would open another unit, and the lines after it would be missing from unit
        // 0, the one examined below.
        if (key == "type") {
            continue;
        }
        // None of these neighbours may be a known key itself: it would be read into a field and be
        // missing from the kept lines. A new key one byte away from an existing one would
        // therefore fail here. For `soldier` the first neighbour is `soldiers`, which is kept text
        // as well.
        std::vector<std::string> others{std::string(key) + "s", std::string(key.substr(0, key.size() - 1))};
        for (std::size_t at = 0; at < key.size(); ++at) {
            std::string other(key);
            // The second choice is for a byte that is already 'x'; replacing it with itself would
            // give back the known key.
            other[at] = other[at] == 'x' ? 'y' : 'x';
            others.push_back(other);
        }
        // The known key comes first, so if its line were kept by mistake it would stand at the
        // front of the result and break the comparison.
        std::string text = "type a\n" + std::string(key) + " 1\n";
        for (const std::string& other : others) {
            text += other + " 1\n";
        }
        UnitData data;
        readUnitText(text, data);
        std::vector<std::string> keptLines;
        for (const testing::KeptView& kept : testing::keptOf(data.units.at(0))) {
            // Other kinds of kept text, such as extra values, may come from the known key's own
            // line and say nothing about how the neighbours were read.
            if (kept.kind == KeptKind::Line) {
                // Cuts off the value, leaving the key for the comparison.
                keptLines.push_back(kept.text.substr(0, kept.text.find(' ')));
            }
        }
        // Equal vectors mean that no neighbour was taken for the known key, none was lost, and
        // their file order was kept.
        EXPECT_EQ(keptLines, others) << key;
    }
}

TEST(KeptText, ManyDistinctUnknownKeysAreAllKept) {
    // Large enough that work which grows with the number of keys already seen would show as a very
    // slow test.
    constexpr int kCount = 100000;
    std::string text = "type a\n";
    for (int i = 0; i < kCount; ++i) {
        text += "key_" + std::to_string(i) + " 1\n";
    }
    UnitData data;
    const ReadResult result = readUnitText(text, data);
    EXPECT_EQ(result.notKeptLines(), 0);
    // One kept entry for each line, with none joined or dropped. The assertion also makes sure
    // there is a last entry before the next line takes it.
    ASSERT_EQ(data.units.at(0).kept.size(), static_cast<std::size_t>(kCount));
    // Keys are numbered from 0, so the last of 100000 is key_99999; finding it at the back shows
    // that the end of the file order was kept.
    EXPECT_EQ(testing::keptOf(data.units.at(0)).back().text, "key_99999 1");
}

} // namespace
} // namespace ostrel
