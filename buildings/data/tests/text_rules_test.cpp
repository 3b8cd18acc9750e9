// The line scanner and the word splitter look at sixteen or eight bytes at a time; they must give what a
// byte-by-byte look gives, wherever the line ends and the bytes they look for stand.
#include "text_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace brennor::detail {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// Gives positions in the whole input, not within the line, and needs from to be at most
// input.size(), as substr throws beyond that. For "ppp\ta\tb" with from 3: end is 7, first is 4,
// tab is 5.
LineScan byteByByte(std::string_view input, std::size_t from) {
    LineScan scan;
    std::size_t i = from;
    // Either byte ends the line, so "\r\r\n" ends it at its first '\r'; without a line end it runs
    // to the end of the input.
    while (i < input.size() && input[i] != '\r' && input[i] != '\n')
        ++i;
    scan.end = i;
    scan.first = from;
    while (scan.first < scan.end && (input[scan.first] == ' ' || input[scan.first] == '\t'))
        ++scan.first;
    // Cut at the line end, so that a ';' or tab of the next line is not found.
    const std::string_view line = input.substr(from, scan.end - from);
    if (const std::size_t at = line.find(';'); at != npos)
        scan.semicolon = from + at;
    // The search starts after the indentation, so a tab there is not reported; on a blank line it
    // starts at the line's end and finds nothing.
    if (const std::size_t at = line.find('\t', scan.first - from); at != npos)
        scan.tab = from + at;
    return scan;
}

TEST(TextRulesTest, ScanLineFindsTheLineEndTheTextTheCommentAndTheTabsAsAByteByByteLook) {
    const std::vector<std::string> pieces = {"",   " ",       "                ",
                                             "\t", "\t  \t",  "x",
                                             "ab", "recruit", "one two three four five six",
                                             ";",  " ; c",    "a\tb",
                                             "{",  "}"};
    const std::vector<std::string> ends = {"", "\r\n", "\n", "\r", "\r\r\n"};
    for (const std::string& indentation : pieces)
        for (const std::string& text : pieces)
            for (const std::string& tail : pieces)
                for (const std::string& end : ends)
                    for (std::size_t from : {std::size_t{0}, std::size_t{3}}) {
                        // The 'p's shift where the line starts. The bytes after the line end hold
                        // a ';' and a tab that must not be reported, except when end is empty and
                        // they belong to the line.
                        const std::string input =
                            std::string(from, 'p') + indentation + text + tail + end + "n;\tx;";
                        const LineScan expected = byteByByte(input, from);
                        const LineScan scan = scanLine(input, from);
                        const std::string what = ::testing::PrintToString(input);
                        ASSERT_EQ(scan.end, expected.end) << what;
                        ASSERT_EQ(scan.first, expected.first) << what;
                        ASSERT_EQ(scan.semicolon, expected.semicolon) << what;
                        // A tab in the indentation may be named; none after it may be missed.
                        if (expected.tab == npos)
                            ASSERT_TRUE(scan.tab == npos || scan.tab < scan.first) << what;
                        else
                            ASSERT_LE(scan.tab, expected.tab) << what;
                    }
}

TEST(TextRulesTest, SplitWordsCutsAtEveryBlankAndBarAsAByteByByteLook) {
    for (std::string line :
         {"", " ", "a", "a b", "a  b", "|a|b|", "recruit \"x\"  0  requires factions { a, }",
          "                sixteen blanks before", "word|with|bars and blanks  at|the end "}) {
        // Each text is checked at 20 successive lengths, so its end falls at every offset within a
        // block of eight or sixteen bytes.
        for (int grow = 0; grow < 20; ++grow, line += grow % 3 ? "x" : " ") {
            // There is one word more than there are separators: "" gives one empty word, "|a|b|"
            // gives "", "a", "b", "".
            std::vector<std::string_view> expected(1);
            const char* start = line.data();
            // By reference, because the address of c is its position in line.
            for (const char& c : line)
                if (c == ' ' || c == '|') {
                    expected.back() = std::string_view(start, static_cast<std::size_t>(&c - start));
                    expected.emplace_back();
                    start = &c + 1;
                }
            expected.back() =
                std::string_view(start, static_cast<std::size_t>(line.data() + line.size() - start));
            std::vector<std::string_view> words;
            splitWords(line, words);
            ASSERT_EQ(words, expected) << ::testing::PrintToString(line);
        }
    }
}

} // namespace
} // namespace brennor::detail
