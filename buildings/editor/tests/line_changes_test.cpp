/*
 * Runs compareLines on a table of before and after texts, one test per row, and checks the changed
 * lines it returns. Each result is flattened to strings, so a row states its expected lines, in
 * order, as plain text.
 */
#include "brennor/line_changes.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace brennor {
namespace {

// A change as "-3 text" or "+3 text".
std::vector<std::string> shown(const ChangedLines& changes) {
    std::vector<std::string> lines;
    for (const ChangedLine& change : changes.lines)
        lines.push_back((change.added ? "+" : "-") + std::to_string(change.lineNumber) + " " + change.text);
    return lines;
}

struct Case {
    const char* name;
    std::string before;
    std::string after;
    std::vector<std::string> expected;
    // Stays last so that rows can leave it out and get 1500.
    int maxEdits = 1500;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class CompareLines : public ::testing::TestWithParam<Case> {};

TEST_P(CompareLines, GivesTheLinesTakenOutAndPutIn) {
    const Case& c = GetParam();
    const ChangedLines changes = compareLines(c.before, c.after, c.maxEdits);
    EXPECT_EQ(shown(changes), c.expected);
    // Recounts from the lines, so the totals must agree with the list.
    int removed = 0;
    int added = 0;
    for (const ChangedLine& change : changes.lines)
        ++(change.added ? added : removed);
    EXPECT_EQ(changes.removed, removed);
    EXPECT_EQ(changes.added, added);
}

// Removed lines carry their number in the old text, added ones in the new. Line ends count as
// content but are not shown, hence "-2 b", "+2 b". The last row needs four edits against a limit
// of 2, so the unchanged "2" is listed both ways, while "a" and "z" stay out. Row names become
// test names: unique, letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Lines, CompareLines,
    ::testing::Values(
        Case{"Same", "a\r\nb\r\n", "a\r\nb\r\n", {}}, Case{"BothEmpty", "", "", {}},
        Case{"OneValue",
             "a\r\ncost  400\r\nc\r\n",
             "a\r\ncost  450\r\nc\r\n",
             {"-2 cost  400", "+2 cost  450"}},
        Case{"LineAddedInTheMiddle", "a\nb\nc\n", "a\nb\nnew\nc\n", {"+3 new"}},
        Case{"LineTakenOut", "a\nb\nc\n", "a\nc\n", {"-2 b"}},
        Case{"LineEndChanged", "a\r\nb\r\n", "a\r\nb\n", {"-2 b", "+2 b"}},
        Case{"FinalLineEndAdded", "a\nb", "a\nb\n", {"-2 b", "+2 b"}},
        Case{"NumbersFollowEachFile", "x\na\nb\nc\n", "a\nb\nc\ny\n", {"-1 x", "+4 y"}},
        Case{"TakenOutBeforePutIn", "a\nb\nc\nd\n", "a\nB\nC\nd\n", {"-2 b", "-3 c", "+2 B", "+3 C"}},
        Case{"NewFile", "", "a\r\nb\r\n", {"+1 a", "+2 b"}},
        Case{"PastTheLimitTheStretchIsWhole",
             "a\n1\n2\n3\nz\n",
             "a\nx\n2\ny\nz\n",
             {"-2 1", "-3 2", "-4 3", "+2 x", "+3 2", "+4 y"},
             2}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
} // namespace brennor
