/*
 * Feeds small unit file texts to the name parser and compares the returned names, including their
 * order and repeats. Each row of the table holds a label, the input and the expected names, and
 * one shared test body runs them all.
 */
#include "brennor/unit_names.h"

#include <gtest/gtest.h>

namespace {

struct UnitNamesCase {
    const char* name;
    std::string text;
    std::vector<std::string> names;
};

// GoogleTest finds this overload by the argument's type and prints the label in place of the
// struct's raw bytes.
void PrintTo(const UnitNamesCase& c, std::ostream* out) {
    *out << c.name;
}

class UnitNames : public ::testing::TestWithParam<UnitNamesCase> {};

TEST_P(UnitNames, TakesTheTypeLines) {
    EXPECT_EQ(brennor::unitNamesFromText(GetParam().text), GetParam().names);
}

// The label becomes part of the test's name, so it must be unique and use only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Lines, UnitNames,
    ::testing::Values(
        UnitNamesCase{
            "CrLf",
            "type             roman hastati\r\ndictionary      roman_hastati\r\ntype  roman princeps\r\n",
            {"roman hastati", "roman princeps"}},
        UnitNamesCase{"LfAndCrAlone", "type a\nsoldier x\rtype b\rtype c", {"a", "b", "c"}},
        UnitNamesCase{"IndentedAndTrailingBlanks", "   type   greek hoplite   \r\n", {"greek hoplite"}},
        UnitNamesCase{"CommentsAndKeywordAlone", ";type commented\r\ntype\r\ntype   \r\n  ; type x\r\n", {}},
        UnitNamesCase{"TabAfterKeywordIsNoTypeLine", "type\troman velites\r\n", {}},
        UnitNamesCase{"CaseSensitiveKeyword", "Type roman\r\nTYPE roman\r\n", {}},
        UnitNamesCase{"DuplicatesKept", "type a\r\ntype a\r\n", {"a", "a"}},
        UnitNamesCase{"EightBitBytesKept", "type h\xe9ros\r\n", {"h\xe9ros"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
