// Lines the descriptions format gives no meaning to (comments, replaced description lines, the rest of a key
// line) are kept at their place through reading, editing and writing.
#include "brennor/description_editing.h"
#include "brennor/descriptions_file.h"

#include "test_files.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace brennor {
namespace {

using testing::fileBytes;

// The game's own header: three lines of Brennor's, then the comment character alone twice.
const std::string kGameHeader = "\u00AC Text used for building names and descriptions\r\n"
                                "\u00AC Lines that begin with this character are comments\r\n"
                                "\u00AC and should not be translated or altered\r\n"
                                "\u00AC\r\n"
                                "\u00AC\r\n";

// The bytes Brennor writes for these lines (its header first), each followed by CR LF.
std::string written(const std::vector<std::string>& lines) {
    std::string out("\xFF\xFE", 2);
    std::vector<std::string> all(std::begin(kDescriptionsHeader), std::end(kDescriptionsHeader));
    all.insert(all.end(), lines.begin(), lines.end());
    for (const std::string& line : all) {
        descriptions_text::appendUtf16Le(out, line);
        out.append("\r\0\n\0", 4);
    }
    return out;
}

// The lines of written bytes after the header, for a readable failure message.
std::vector<std::string> linesOf(const std::string& bytes) {
    const std::string text = decodeDescriptionsText(bytes);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 2;
    }
    if (lines.size() >= std::size(kDescriptionsHeader))
        lines.erase(lines.begin(), lines.begin() + std::size(kDescriptionsHeader));
    return lines;
}

DescriptionList read(const std::string& bytes) {
    DescriptionList list;
    EXPECT_EQ(readDescriptions(bytes, list).status, DescriptionsReadStatus::Read);
    return list;
}

struct PlaceCase {
    const char* name;
    std::string input; // unmarked UTF-8
    std::vector<std::string> output;
};

void PrintTo(const PlaceCase& c, std::ostream* os) {
    *os << c.name;
}

class KeptLinePlace : public ::testing::TestWithParam<PlaceCase> {};

// Every input line is in the output, at its place; writing what was read again gives the same bytes.
TEST_P(KeptLinePlace, SurvivesARewriteAndSettles) {
    const std::string first = writeDescriptions(read(GetParam().input));
    EXPECT_EQ(linesOf(first), GetParam().output);
    EXPECT_EQ(first, written(GetParam().output));
    const DescriptionList again = read(first);
    EXPECT_EQ(writeDescriptions(again), first) << "the second write changes nothing";
    EXPECT_EQ(again.entries, read(GetParam().input).entries);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, KeptLinePlace,
    ::testing::Values(
        PlaceCase{"GameHeaderThenACommentBeforeTheFirstEntry",
                  kGameHeader + "\u00AC section\r\n{a}\tA\r\ntext\r\n",
                  {"\u00AC", "\u00AC section", "{a}\tA", "text", ""}},
        PlaceCase{"BrennorsHeaderIsNotRepeated",
                  written({"\u00AC mine", "{a}\tA", ""}),
                  {"\u00AC mine", "{a}\tA", ""}},
        PlaceCase{"HeaderLinesOutOfOrderAreKept",
                  "\u00AC\r\n\u00AC Text used for building names and descriptions\r\n{a}\r\n",
                  {"\u00AC", "{a}\t", ""}},
        PlaceCase{"BetweenEntries",
                  "{a}\tA\r\ntext a\r\n\r\n\r\n\u00AC****\r\n\u00AC* section\r\n{b}\tB\r\ntext b\r\n",
                  {"{a}\tA", "text a", "", "\u00AC****", "\u00AC* section", "{b}\tB", "text b", ""}},
        PlaceCase{"InsideAnEntryBeforeItsDescription",
                  "{a}\tA\r\n\u00AC about a\r\ntext a\r\n{b}\r\n",
                  {"{a}\tA", "\u00AC about a", "text a", "", "{b}\t", ""}},
        PlaceCase{"AfterAKeyLineWithoutDescriptionStandsBeforeTheNextEntry",
                  "{a}\tA\r\n\u00AC note\r\n{b}\r\n",
                  {"{a}\tA", "", "\u00AC note", "{b}\t", ""}},
        PlaceCase{
            "AtTheEnd", "{a}\r\ntext\r\n\u00AC end\r\n\u00AC", {"{a}\t", "text", "", "\u00AC end", "\u00AC"}},
        PlaceCase{"ReplacedDescriptionLines",
                  "{a}\r\nfirst\r\n\u00AC c\r\nsecond\r\nthird\r\n",
                  {"{a}\t", "first", "\u00AC c", "second", "third", ""}},
        PlaceCase{"TextBeforeTheFirstKeyThatALaterLineReplaces",
                  "early\r\n\u00AC c\r\n{a}\r\nlate\r\n",
                  {"early", "\u00AC c", "{a}\t", "late", ""}},
        PlaceCase{"TextBeforeTheFirstKeyIsItsDescription",
                  "\u00AC c\r\nearly\r\n{a}\r\n\u00AC d\r\n",
                  {"\u00AC c", "{a}\t", "early", "", "\u00AC d"}},
        PlaceCase{"RestOfTheKeyLine", "{a}\tTitle\tmore\t\r\n", {"{a}\tTitle\tmore\t", ""}},
        PlaceCase{
            "MarkByteLines", "\u00FF\u00FE\r\n{a}\r\n\u00FFx\r\n", {"\u00FF\u00FE", "{a}\t", "", "\u00FFx"}},
        PlaceCase{"NoEntries", "\u00AC one\r\ntext\r\n\u00AC two", {"\u00AC one", "text", "\u00AC two"}},
        PlaceCase{"OnlyTheHeader", kGameHeader, {"\u00AC"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeptLines, AreKeptInUtf16AndEightBitFilesAlike) {
    std::string utf16("\xFF\xFE", 2);
    descriptions_text::appendUtf16Le(utf16, kGameHeader + "{a}\r\n\u00AC caf\u00E9\r\n{b}\r\n");
    const std::string cp1252 =
        "\xAC Text used for building names and descriptions\r\n{a}\r\n\xAC caf\xE9\r\n{b}";
    for (const std::string& input : {utf16, cp1252}) {
        const std::vector<std::string> lines = linesOf(writeDescriptions(read(input)));
        EXPECT_NE(std::find(lines.begin(), lines.end(), "\u00AC caf\u00E9"), lines.end());
    }
}

// A UTF-16LE file is decoded a line at a time; it reads as its whole text decoded at once does, whatever
// its line ends, characters whose code units hold a CR or LF byte, broken surrogates and odd last byte.
TEST(KeptLines, AUtf16FileReadsAsItsDecodedText) {
    const std::u16string cases[] = {
        u"\u00AC\r{a}\tA\rtext\r\r\u00AC c\r{b}",               // CR alone
        u"{a}\n\u040A\u0D0A\u0A0D\n\u00AC\u040D\r\n{b}\tB\r\n", // U+040A: 0A 04, U+0D0A: 0A 0D
        u"{a}\r\n\xD800\r\n\xDC00x\r\n{b}\xD800",               // lone surrogates, one at the end
        u"{a}\r\ntext\r\n",
        u"{a}\r\ntext",
    };
    for (const std::u16string& units : cases) {
        for (const bool oddByte : {false, true}) {
            std::string bytes("\xFF\xFE", 2);
            for (const char16_t u : units) {
                bytes.push_back(static_cast<char>(u & 0xFF));
                bytes.push_back(static_cast<char>(u >> 8));
            }
            if (oddByte)
                bytes.push_back('x');
            const DescriptionList utf16 = read(bytes);
            const DescriptionList text = read("\xEF\xBB\xBF" + decodeDescriptionsText(bytes));
            EXPECT_EQ(utf16.entries, text.entries) << linesOf(bytes).size() << (oddByte ? " odd" : "");
            EXPECT_EQ(utf16.linesAtEnd, text.linesAtEnd);
            EXPECT_FALSE(utf16.entries.empty());
        }
    }
}

// Edits change what the boxes show; the lines kept with every entry stay where they were.
TEST(KeptLines, StayAtTheirPlaceThroughAddEditAndRemove) {
    DescriptionList list =
        read("\u00AC before a\r\n{a}\tA\r\n\u00AC inside a\r\ntext a\r\n\u00AC before b\r\n{b}\tB\tkept\r\n"
             "\u00AC inside b\r\ntext b\r\n\u00AC before c\r\n{c}\r\ntext c\r\n\u00AC end\r\n");

    list.currentIndex = 1;
    ASSERT_TRUE(editCurrentDescription(list, {"{b2}", "B2", "edited"}));
    list.currentIndex = 2;
    ASSERT_TRUE(removeCurrentDescription(list));
    ASSERT_TRUE(addDescription(list, {"{d}", "D", "text d"}));

    EXPECT_EQ(linesOf(writeDescriptions(list)),
              (std::vector<std::string>{"\u00AC before a", "{a}\tA", "\u00AC inside a", "text a", "",
                                        "\u00AC before b", "{b2}\tB2\tkept", "\u00AC inside b", "edited", "",
                                        "\u00AC before c", "", "{d}\tD", "text d", "", "\u00AC end"}))
        << "the removed entry's comment stays before the empty line in its place; a new entry goes before "
           "the lines at the end";
}

// A description line that a later one replaced means nothing while it is followed by that one. When an edit
// empties the description or removes the entry, it is written as a comment, so that it does not become a
// description.
TEST(KeptLines, AReplacedDescriptionNeverComesBackAsOne) {
    const std::string input = "early\r\n{a}\tA\r\nfirst a\r\ntext a\r\n{b}\r\nfirst b\r\ntext b\r\n{c}\r\n";
    struct Case {
        const char* name;
        void (*edit)(DescriptionList&);
        std::vector<std::string> lines;
        std::vector<DescriptionEntry> entriesAfter;
    };
    const Case cases[] = {
        {"nothing edited",
         [](DescriptionList&) {},
         {"early", "{a}\tA", "first a", "text a", "", "{b}\t", "first b", "text b", "", "{c}\t", ""},
         {{"{a}", "A", "text a"}, {"{b}", "", "text b"}, {"{c}"}}},
        {"a's description emptied",
         [](DescriptionList& list) {
             list.currentIndex = 0;
             editCurrentDescription(list, {"{a}", "A", ""});
         },
         {"\u00ACearly", "{a}\tA", "\u00ACfirst a", "", "{b}\t", "first b", "text b", "", "{c}\t", ""},
         {{"{a}", "A", ""}, {"{b}", "", "text b"}, {"{c}"}}},
        {"a removed",
         [](DescriptionList& list) {
             list.currentIndex = 0;
             removeCurrentDescription(list);
         },
         {"\u00ACearly", "\u00ACfirst a", "", "{b}\t", "first b", "text b", "", "{c}\t", ""},
         {{"{b}", "", "text b"}, {"{c}"}}},
        {"b removed",
         [](DescriptionList& list) {
             list.currentIndex = 1;
             removeCurrentDescription(list);
         },
         {"early", "{a}\tA", "first a", "text a", "", "\u00ACfirst b", "", "{c}\t", ""},
         {{"{a}", "A", "text a"}, {"{c}"}}},
    };
    for (const Case& c : cases) {
        DescriptionList list = read(input);
        c.edit(list);
        const std::string bytes = writeDescriptions(list);
        EXPECT_EQ(linesOf(bytes), c.lines) << c.name;
        std::vector<DescriptionEntry> entries;
        for (DescriptionEntry& e : read(bytes).entries)
            entries.push_back({e.key, e.title, e.description});
        EXPECT_EQ(entries, c.entriesAfter) << c.name;
    }
}

TEST(KeptLines, AKeptLineThatWouldBeAKeyLineIsWrittenAsAComment) {
    DescriptionList list;
    list.entries = {{"{a}", "", "text"}};
    list.entries[0].linesInside = {"{not_a_key}"};
    list.linesAtEnd = {"{nor_this}"};
    EXPECT_EQ(linesOf(writeDescriptions(list)),
              (std::vector<std::string>{"{a}\t", "\u00AC{not_a_key}", "text", "", "\u00AC{nor_this}"}));
}

// The descriptions files of the game's expansion and of a mod: every line the file holds is written back, in
// its order; only blank lines and the header lines that Brennor's own header stands for are the writer's.
class CorpusDescriptions : public ::testing::TestWithParam<const char*> {};

std::vector<std::string> nonBlankLines(const std::string& bytes) {
    std::vector<std::string> lines;
    const std::string text = decodeDescriptionsText(bytes);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!trimDescriptionBlanks(line).empty()) {
            if (line.front() == '{' && line.find('\t') == std::string::npos)
                line.push_back('\t'); // the writer's layout: a key line always has its tab
            lines.push_back(std::move(line));
        }
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

TEST_P(CorpusDescriptions, KeepEveryLineInItsOrderAndSettle) {
    const auto path = std::filesystem::path(KIT_CORPUS_DIR) / GetParam() / "export_buildings.txt";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "no corpus at " << path;
    const std::string input = fileBytes(path);
    const std::string first = writeDescriptions(read(input));

    std::vector<std::string> expected(std::begin(kDescriptionsHeader), std::end(kDescriptionsHeader));
    std::vector<std::string> inputLines = nonBlankLines(input);
    ASSERT_EQ(decodeDescriptionsText(input).substr(0, kGameHeader.size()), kGameHeader);
    // The game's header: its first three lines and one of its lone comment characters are Brennor's.
    inputLines.erase(inputLines.begin(), inputLines.begin() + 4);
    expected.insert(expected.end(), inputLines.begin(), inputLines.end());
    EXPECT_EQ(nonBlankLines(first), expected);

    EXPECT_EQ(writeDescriptions(read(first)), first);
}

INSTANTIATE_TEST_SUITE_P(GameAndMod, CorpusDescriptions, ::testing::Values("rtw-bi", "mod-darth"),
                         [](const auto& info) {
                             return std::string(info.param == std::string("rtw-bi") ? "Expansion" : "Mod");
                         });

} // namespace
} // namespace brennor
