/*
 * Checks how a building descriptions file is turned into a DescriptionList and back into bytes.
 * Reading takes bytes or a path, works out the encoding and fills the list with UTF-8 entries. Two
 * ways lead back: writeDescriptions gives one canonical UTF-16LE layout with a header, while
 * saveDescriptions reuses what was read and changes just the edited lines, so it depends on the
 * list having come from a read. Inputs are small fixture files, texts built in memory, temporary
 * folders and, where a corpus is present, real game files. Most checks compare whole entries or
 * whole bytes, so a change in blanks, line ends or kept lines shows up.
 */
#include "brennor/descriptions_file.h"

#include "test_files.h"

#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace brennor {
namespace {

using testing::dataFile;
using testing::fileBytes;
using testing::TemporaryFolder;

// Builds an entry from its three visible texts and leaves the remaining members at their defaults.
// Cases that expect kept text, such as the rest of a key line, spell out DescriptionEntry instead.
DescriptionEntry entry(std::string key, std::string title = {}, std::string description = {}) {
    return DescriptionEntry{std::move(key), std::move(title), std::move(description)};
}

// Reduces the result to its ok flag so that a test can assert on its setup in one expression.
bool replaceFile(const std::filesystem::path& path, std::string_view bytes) {
    return kit::files::replaceFile(path, bytes).ok;
}

// The three entries that every fixture of the same content holds, whatever its encoding and line ends.
const std::vector<DescriptionEntry> kFixtureEntries = {
    entry("{barracks}", "Barracks"),
    entry("{barracks_desc}", "The barracks ", "Soldiers sleep here."),
    entry("{temple_of_jupiter}", "", "Temple of Jupiter \u2014 \u201Choly\u201D ground, 5 \u20AC, caf\u00E9"),
};

// Pairs a fixture file with the encoding the reader must report for it. The expected entries are
// not part of the case, because they are the same for all of these files.
struct FixtureCase {
    const char* file;
    DescriptionsEncoding encoding;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the type. Without it a failing case would be shown as raw bytes.
void PrintTo(const FixtureCase& c, std::ostream* os) {
    *os << c.file;
}

class ReadFixture : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(ReadFixture, GivesTheSameEntries) {
    DescriptionList list;
    const DescriptionsReadResult result = readDescriptionsFile(dataFile(GetParam().file), list);
    // Asserted rather than expected, since the comparisons below say nothing useful about a list
    // that was not filled.
    ASSERT_EQ(result.status, DescriptionsReadStatus::Read) << result.error;
    EXPECT_EQ(result.encoding, GetParam().encoding);
    // The dash, curly quotes and euro sign of the third entry have Windows-1252 codes between 0x80
    // and 0x9F, where Latin-1 has control characters. A reader that took the 8-bit fixture for
    // Latin-1 would therefore fail here, although é would still come out right.
    EXPECT_EQ(list.entries, kFixtureEntries);
    EXPECT_EQ(list.currentIndex, 2) << "left at the last entry read";
}

// Encoding and line ends vary while the expected entries stay fixed, so a new fixture must hold
// the same three entries to be added here.
INSTANTIATE_TEST_SUITE_P(EncodingsAndLineEnds, ReadFixture,
                         ::testing::Values(FixtureCase{"utf16le_bom.txt", DescriptionsEncoding::Utf16Le},
                                           FixtureCase{"utf8_bom.txt", DescriptionsEncoding::Utf8Bom},
                                           // read as 8-bit text its comment lines would begin with "Â¬"
                                           FixtureCase{"utf8_unmarked.txt", DescriptionsEncoding::Utf8},
                                           FixtureCase{"windows1252.txt", DescriptionsEncoding::Windows1252},
                                           FixtureCase{"lf_line_ends.txt", DescriptionsEncoding::Utf8},
                                           FixtureCase{"cr_line_ends.txt", DescriptionsEncoding::Utf16Le},
                                           FixtureCase{"mixed_line_ends.txt", DescriptionsEncoding::Utf16Le}),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so the name is cut at the first dot: "utf8_bom.txt" becomes
                             // "utf8_bom". Two files that differ only after the dot would clash.
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

TEST(ReadDescriptions, KeepsAKeyOnTheFirstLine) {
    // The second file also has é in its description, so the conversion of 8-bit text to UTF-8 is
    // checked together with the key on the first line.
    const struct {
        const char* file;
        const char* firstDescription;
    } cases[] = {{"key_on_first_line_utf16.txt", "One"}, {"key_on_first_line_8bit.txt", "One caf\u00E9"}};
    for (const auto& c : cases) {
        DescriptionList list;
        ASSERT_EQ(readDescriptionsFile(dataFile(c.file), list).status, DescriptionsReadStatus::Read)
            << c.file;
        // The first key must compare equal to "{first}" exactly, so nothing from the start of the
        // file may stick to it, and its line must not be passed over as a header.
        EXPECT_EQ(list.entries, (std::vector<DescriptionEntry>{entry("{first}", "First", c.firstDescription),
                                                               entry("{second}", "", "Two")}))
            << c.file;
    }
}

// One reading rule as a small text and the entries it must give, in file order.
struct RuleCase {
    // Also used as the GoogleTest parameter name, so it must be unique and made of letters, digits
    // and underscores.
    const char* name;
    std::string text; // unmarked UTF-8
    std::vector<DescriptionEntry> entries;
};

void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadingRule : public ::testing::TestWithParam<RuleCase> {};

// Reads from memory, so a failure here lies in the parsing rules and not in file access.
TEST_P(ReadingRule, Holds) {
    DescriptionList list;
    ASSERT_EQ(readDescriptions(GetParam().text, list).status, DescriptionsReadStatus::Read);
    EXPECT_EQ(list.entries, GetParam().entries);
}

// A line starting with a brace opens an entry. In "{a}\tTitle \tkept\tkept" the first tab ends the
// key and the second ends the title, giving "Title " with its blank, and "\tkept\tkept" is held
// apart with its leading tab. Other text becomes the description, and a later such line replaces
// it: "first" then "second" leaves "second", with "first" among the kept lines. A line of spaces
// is skipped but a line of tabs counts as text, and " {b}\tx" is text because its first character
// is a blank, not a brace.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReadingRule,
    ::testing::Values(
        RuleCase{"KeyWithoutTab", "{a}\r\n", {entry("{a}")}},
        RuleCase{"OnlyTheLastDescriptionCounts",
                 "{a}\r\nfirst\r\nsecond\r\n",
                 {DescriptionEntry{"{a}", "", "second", "", {}, {"first"}}}},
        RuleCase{"TitleEndsAtTheSecondTab",
                 "{a}\tTitle \tkept\tkept\r\n",
                 {DescriptionEntry{"{a}", "Title ", "", "\tkept\tkept"}}},
        RuleCase{"TabsAreNotBlanks", "{a}\r\n\t\t\r\n", {entry("{a}", "", "\t\t")}},
        RuleCase{"BlankLinesAreIgnored", "{a}\r\ntext\r\n   \r\n\r\n", {entry("{a}", "", "text")}},
        RuleCase{"DescriptionKeepsItsBlanks", "{a}\r\n  text  \r\n", {entry("{a}", "", "  text  ")}},
        RuleCase{"LeadingBlankMakesADescription", "{a}\r\n {b}\tx\r\n", {entry("{a}", "", " {b}\tx")}},
        RuleCase{"CommentsAndMarkBytesAreNoText", "{a}\r\n\u00AC note\r\n\u00FF\u00FE\r\n", {entry("{a}")}},
        RuleCase{"TextBeforeTheFirstKeyGoesToIt",
                 "early\r\n{a}\tA\r\n{b}\r\n",
                 {entry("{a}", "A", "early"), entry("{b}")}},
        RuleCase{
            "LastLineNeedsNoLineEnd", "{a}\r\n{b}\tB\r\nlast", {entry("{a}"), entry("{b}", "B", "last")}},
        RuleCase{"KeysMayRepeat", "{a}\r\n{a}\r\n", {entry("{a}"), entry("{a}")}},
        RuleCase{"NoKeysNoEntries", "\u00AC only\r\ntext\r\n", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadDescriptions, LeavesTheListAloneWhenThereIsNothingToRead) {
    DescriptionList list;
    list.entries = {entry("{kept}")};
    // Deliberately not a valid index for a list of one entry, so any reset or clamping by a failed
    // read would be noticed.
    list.currentIndex = 7;
    EXPECT_EQ(readDescriptions("", list).status, DescriptionsReadStatus::Empty);
    EXPECT_EQ(readDescriptionsFile(dataFile("no_such_file.txt"), list).status,
              DescriptionsReadStatus::NotFound);
    // A folder exists, so NotFound would be the wrong answer. It has a status of its own, and the
    // error text has to mention the folder.
    const DescriptionsReadResult folder = readDescriptionsFile(dataFile(""), list);
    EXPECT_EQ(folder.status, DescriptionsReadStatus::Unreadable);
    EXPECT_NE(folder.error.find("folder"), std::string::npos) << folder.error;
    // Checked after three reads in a row without success, so none of them may have touched the
    // list.
    EXPECT_EQ(list.entries, std::vector<DescriptionEntry>{entry("{kept}")});
    EXPECT_EQ(list.currentIndex, 7);

    // A byte-order mark alone is a file without entries.
    EXPECT_EQ(readDescriptions("\xFF\xFE", list).status, DescriptionsReadStatus::Read);
    // The two bytes of the mark make the input non-empty, so this counts as a successful read and
    // the old entries are replaced by none. The index moves when a key is read, which is why it
    // still holds 7.
    EXPECT_TRUE(list.entries.empty());
    EXPECT_EQ(list.currentIndex, 7) << "no key was read";
}

TEST(ReadDescriptions, TextBeforeTheFirstKeyIsKeptWhateverListWasReadBefore) {
    DescriptionList list;
    list.currentIndex = 2791; // left by a larger file read before
    ASSERT_EQ(readDescriptions("early\r\n{a}\r\n{b}\r\nlate\r\n", list).status, DescriptionsReadStatus::Read);
    // "early" arrives before any key and must wait for {a}, whatever index the list held
    // beforehand. "late" follows {b} and belongs to it, and the index ends at 1, the second of two
    // entries.
    EXPECT_EQ(list.entries,
              (std::vector<DescriptionEntry>{entry("{a}", "", "early"), entry("{b}", "", "late")}));
    EXPECT_EQ(list.currentIndex, 1);
}

TEST(ReadDescriptions, RefusesMoreKeysThanTheListCanIndex) {
    std::string text;
    for (std::size_t i = 0; i < DescriptionList::kMaxEntries; ++i)
        text += "{k" + std::to_string(i) + "}\n";
    DescriptionList list;
    // Exactly kMaxEntries keys, {k0} upwards, must still be accepted, which fixes the limit as
    // inclusive.
    ASSERT_EQ(readDescriptions(text, list).status, DescriptionsReadStatus::Read);
    EXPECT_EQ(list.entries.size(), DescriptionList::kMaxEntries);

    // Swaps the full list for a single marker entry, so that the check below can tell an untouched
    // list from one that was partly filled before the refusal.
    list.entries = {entry("{kept}")};
    const DescriptionsReadResult result = readDescriptions(text + "{one_too_many}\n", list);
    EXPECT_EQ(result.status, DescriptionsReadStatus::TooManyEntries);
    EXPECT_NE(result.error.find("32768"), std::string::npos) << result.error;
    EXPECT_EQ(list.entries, std::vector<DescriptionEntry>{entry("{kept}")});
}

TEST(WriteDescriptions, MatchesTheLayoutByteForByte) {
    DescriptionList list;
    // Covers a title alone, a description alone, a removed entry, a blank key and non-ASCII text.
    // U+10330 lies beyond 16 bits and must be written as the surrogate pair D800 DF30. The tab
    // inside the last description is plain text and must not be treated as a separator.
    list.entries = {
        entry("{barracks}", "Barracks"),
        entry("{barracks_desc}", "", "Soldiers sleep here."),
        entry(""),                       // removed: an empty line only
        entry("   ", "", "Orphan text"), // a blank key: no key line, the description stays
        entry("{\u0445\u0440\u0430\u043C}", "\u0425\u0440\u0430\u043C \U00010330",
              "\u041E\u043F\u0438\u0441\u0430\u043D\u0438\u0435\t\u0441 \u0442\u0430\u0431\u043E\u043C"),
    };
    EXPECT_EQ(writeDescriptions(list), fileBytes(dataFile("expected_written.txt")));

    // An empty list still produces the header, not an empty file.
    list.entries.clear();
    EXPECT_EQ(writeDescriptions(list), fileBytes(dataFile("expected_header_only.txt")));
}

TEST(WriteDescriptions, WhatIsWrittenReadsBack) {
    DescriptionList list;
    // {a} has neither title nor description, so its key line alone has to bring the entry back.
    list.entries = {entry("{a}", "", ""), entry("{b}", "B", "b text"), entry("{c}", "", "c text")};
    DescriptionList again;
    ASSERT_EQ(readDescriptions(writeDescriptions(list), again).status, DescriptionsReadStatus::Read);
    EXPECT_EQ(again.entries, list.entries);

    // A removed entry disappears on the next reading.
    list.entries[1] = entry("");
    // Reads into the same list again, so this also shows that a read replaces the earlier entries
    // instead of adding to them.
    ASSERT_EQ(readDescriptions(writeDescriptions(list), again).status, DescriptionsReadStatus::Read);
    EXPECT_EQ(again.entries, (std::vector<DescriptionEntry>{entry("{a}"), entry("{c}", "", "c text")}));
}

TEST(DescriptionsFile, ReplacesTheTargetAndLeavesNoTemporaryFile) {
    TemporaryFolder folder;
    const auto target = folder / "export_buildings.txt";
    ASSERT_TRUE(replaceFile(target, "old contents that are longer"));
    // Owner read and write plus group read is mode 0640. The writer has to carry it over to the
    // file that ends up in the target's place.
    std::filesystem::permissions(target, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_write |
                                             std::filesystem::perms::group_read);
    DescriptionList list;
    list.entries = {entry("{a}", "A")};
    const DescriptionsWriteResult result = writeDescriptionsFile(target, list);
    ASSERT_TRUE(result.ok) << result.error;
    // This list was built here and not read from a file, so there is nothing to preserve and the
    // default layout gives the same bytes as writeDescriptions.
    EXPECT_EQ(fileBytes(target), writeDescriptions(list));
    EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
    // Counts what is in the folder. One entry means that the target is there and that nothing used
    // during the write was left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(DescriptionsFile, AFailedWriteSaysWhyAndKeepsWhatWasThere) {
    TemporaryFolder folder;
    DescriptionList list;
    list.entries = {entry("{a}")};

    // The writer does not create missing parent folders; it reports the system's own error text.
    const DescriptionsWriteResult missing =
        writeDescriptionsFile(folder / "no_folder" / "export_buildings.txt", list);
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("No such file or directory"), std::string::npos) << missing.error;

    std::filesystem::create_directory(folder / "a_folder");
    // The path exists but is a folder, which must be refused with an error that mentions it.
    const DescriptionsWriteResult onFolder = writeDescriptionsFile(folder / "a_folder", list);
    EXPECT_FALSE(onFolder.ok);
    EXPECT_NE(onFolder.error.find("folder"), std::string::npos) << onFolder.error;

    if (::geteuid() != 0) { // permissions do not stop root
        const auto target = folder / "locked" / "export_buildings.txt";
        std::filesystem::create_directory(folder / "locked");
        ASSERT_TRUE(replaceFile(target, "precious"));
        // Read and execute without write lets files in the folder be found and opened, but not
        // created, renamed or removed. The target itself remains writable, so overwriting it in
        // place would succeed. The expected failure therefore shows that the writer needs to put a
        // new file into the folder, which is what keeps the old contents whole when it cannot.
        std::filesystem::permissions(folder / "locked",
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        const DescriptionsWriteResult locked = writeDescriptionsFile(target, list);
        EXPECT_FALSE(locked.ok);
        EXPECT_NE(locked.error.find("Permission denied"), std::string::npos) << locked.error;
        EXPECT_EQ(fileBytes(target), "precious");
        // The file inside cannot be deleted while its folder lacks write permission, so this has
        // to run before the temporary folder is cleaned up.
        std::filesystem::permissions(folder / "locked", std::filesystem::perms::owner_all);
    }
}

// The game's own file: about 900 KB of UTF-16LE with 2,792 entries.
TEST(DescriptionsFile, GameFileReadsBackUnchangedAfterWriting) {
    // The corpus is optional; without the file the test is skipped and does not fail.
    const auto path = std::filesystem::path(KIT_CORPUS_DIR) / "rtw-bi" / "export_buildings.txt";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "no corpus at " << path;
    DescriptionList first;
    const DescriptionsReadResult read = readDescriptionsFile(path, first);
    ASSERT_EQ(read.status, DescriptionsReadStatus::Read) << read.error;
    EXPECT_EQ(read.encoding, DescriptionsEncoding::Utf16Le);
    EXPECT_EQ(first.entries.size(), 2792u);
    EXPECT_EQ(first.entries.front().key, "{generic_repair}");
    EXPECT_FALSE(first.entries.front().title.empty());
    EXPECT_EQ(first.currentIndex, 2791);
    std::size_t withDescription = 0;
    // Counts the entries that have a description; the check below expects 2792 - 764 = 2028.
    for (const DescriptionEntry& e : first.entries)
        withDescription += e.description.empty() ? 0 : 1;
    EXPECT_EQ(withDescription, 2792u - 764u) << "every key line without a title is followed by its text";

    TemporaryFolder folder;
    const auto copy = folder / "export_buildings.txt";
    // Canonical is requested explicitly because the last check compares the copy with
    // writeDescriptions, which produces that layout.
    ASSERT_TRUE(writeDescriptionsFile(copy, first, DescriptionsLayout::Canonical).ok);
    DescriptionList second;
    ASSERT_EQ(readDescriptionsFile(copy, second).status, DescriptionsReadStatus::Read);
    EXPECT_EQ(second.entries, first.entries);
    // Writing what was read from a canonical file must give the same bytes again, so repeated
    // writing settles after the first time.
    EXPECT_EQ(writeDescriptions(second), fileBytes(copy));
}

} // namespace
} // namespace brennor

namespace brennor {
namespace {

// The demo game's descriptions file is kept in the layout Save Descr writes, so saving it changes nothing.
TEST(DescriptionsFile, DemoFileIsInTheWrittenLayout) {
    // Part of the source tree, so unlike the corpus test there is no skip, and a missing file is a
    // failure.
    const auto path =
        std::filesystem::path(KIT_SOURCE_DIR) / "samples" / "game" / "data" / "export_buildings.txt";
    DescriptionList list;
    const DescriptionsReadResult read = readDescriptionsFile(path, list);
    ASSERT_EQ(read.status, DescriptionsReadStatus::Read) << read.error;
    EXPECT_EQ(read.encoding, DescriptionsEncoding::Utf16Le);
    // A lower bound, so that entries can be added to the demo without touching this test while a
    // nearly empty file is still caught.
    EXPECT_GT(list.entries.size(), 30u);
    // Compared with the canonical writer, so a change to the written header or layout also
    // requires this sample file to be written anew.
    EXPECT_EQ(writeDescriptions(list), testing::fileBytes(path));
}

} // namespace
} // namespace brennor

namespace brennor {
namespace {

using testing::dataFile;
using testing::fileBytes;

// Save Descr keeps the file as read: without an edit every file gives its bytes back, header, blank lines,
// byte-order mark, encoding and line ends included.
TEST(SaveDescriptions, WithoutAnEditEveryFileComesBackByteForByte) {
    std::vector<std::filesystem::path> files;
    for (const char* name : {"utf16le_bom.txt", "utf8_bom.txt", "utf8_unmarked.txt", "windows1252.txt",
                             "lf_line_ends.txt", "cr_line_ends.txt", "mixed_line_ends.txt",
                             "key_on_first_line_8bit.txt", "key_on_first_line_utf16.txt"})
        files.push_back(dataFile(name));
    // With an error code the iterator does not throw. If the corpus folder is missing, ec is set,
    // the loop does not run and the fixtures above are still checked.
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(KIT_CORPUS_DIR, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->path().filename() == "export_buildings.txt")
            files.push_back(it->path());
    for (const auto& path : files) {
        // Adds the path to any failure below, which otherwise would not tell which file of the
        // loop it was.
        SCOPED_TRACE(path.string());
        const std::string bytes = fileBytes(path);
        DescriptionList list;
        ASSERT_EQ(readDescriptions(bytes, list).status, DescriptionsReadStatus::Read);
        // A plain comparison inside EXPECT_TRUE keeps a failure from printing two whole files, as
        // EXPECT_EQ would.
        EXPECT_TRUE(saveDescriptions(list) == bytes);
    }
}

// UTF-16 without a byte-order mark, and big end first, are found by their bytes, read as text (not as 8-bit
// bytes full of 0s) and written back as they came.
TEST(SaveDescriptions, Utf16WithoutMarkOrBigEndIsReadAndWrittenBackAsRead) {
    const std::string marked = fileBytes(dataFile("utf16le_bom.txt"));
    // Drops the two bytes of the mark, FF FE, leaving bare little-endian code units.
    const std::string unmarked = marked.substr(2);
    // Puts the big-endian mark before the same units with their bytes swapped, so "{" changes from
    // 7B 00 to 00 7B. All three variants thus carry the text of one fixture and must give the same
    // entries.
    const std::string bigEnd = "\xFE\xFF" + descriptions_text::swappedUnits(unmarked);
    const std::string bigUnmarked = bigEnd.substr(2);
    const struct {
        // Points at the strings above, which have to outlive the loop.
        const std::string* bytes;
        DescriptionsEncoding encoding;
    } cases[] = {{&unmarked, DescriptionsEncoding::Utf16LeUnmarked},
                 {&bigEnd, DescriptionsEncoding::Utf16Be},
                 {&bigUnmarked, DescriptionsEncoding::Utf16BeUnmarked}};
    for (const auto& c : cases) {
        SCOPED_TRACE(encodingName(c.encoding));
        DescriptionList list;
        const DescriptionsReadResult read = readDescriptions(*c.bytes, list);
        ASSERT_EQ(read.status, DescriptionsReadStatus::Read);
        EXPECT_EQ(read.encoding, c.encoding);
        EXPECT_EQ(list.entries, kFixtureEntries);
        EXPECT_TRUE(saveDescriptions(list) == *c.bytes);
        // Chosen to be as long as the text it replaces: "Soldiers sleep here." and "Soldiers drill
        // here." both have 20 characters, 40 bytes in UTF-16. The size check below relies on this,
        // since an added mark or header would then change the total.
        list.entries[1].description = "Soldiers drill here.";
        DescriptionList back;
        const std::string saved = saveDescriptions(list);
        ASSERT_EQ(readDescriptions(saved, back).status, DescriptionsReadStatus::Read);
        EXPECT_EQ(back.entries[1].description, "Soldiers drill here.");
        EXPECT_EQ(saved.size(), c.bytes->size()) << "the one line, in the same encoding";
    }
}

// An edit writes only its line, in the file's encoding with that line's own end; a new entry goes after the
// entry before it; a removed entry's lines go.
TEST(SaveDescriptions, AnEditWritesOnlyItsLines) {
    // LF and CR LF are mixed and the last line has no end, so the expected results show which line
    // end each written line takes. Entries 0, 1 and 2 are {barracks}, {barracks_desc} and
    // {temple}; "Old words." is replaced by "A temple." as the description of the last.
    const std::string text = "\xC2\xAC a comment of the file\n"
                             "{barracks}\tBarracks\n"
                             "\n"
                             "{barracks_desc}\tThe barracks \r\n"
                             "Soldiers sleep here.\r\n"
                             "\n"
                             "{temple}\n"
                             "Old words.\n"
                             "A temple.";
    // Reads the text afresh for each edit, so edits do not build up. The status is checked with
    // EXPECT_EQ because ASSERT_EQ cannot be used in a function that returns a value.
    const auto saved = [&](const std::function<void(DescriptionList&)>& edit) {
        DescriptionList list;
        EXPECT_EQ(readDescriptions(text, list).status, DescriptionsReadStatus::Read);
        edit(list);
        return saveDescriptions(list);
    };
    // Gives the original text with the first occurrence of one piece exchanged, so everything
    // outside that piece must match byte for byte. The piece must occur in the text: otherwise
    // find returns npos and replace throws.
    const auto with = [&](const std::string& from, const std::string& to) {
        std::string changed = text;
        changed.replace(changed.find(from), from.size(), to);
        return changed;
    };
    // The edited line ended in CR LF and keeps it, although most lines of the text end in LF.
    EXPECT_EQ(saved([](DescriptionList& l) { l.entries[1].description = "Soldiers drill."; }),
              with("Soldiers sleep here.\r\n", "Soldiers drill.\r\n"));
    EXPECT_EQ(saved([](DescriptionList& l) { l.entries[0].title = "Big barracks"; }),
              with("{barracks}\tBarracks\n", "{barracks}\tBig barracks\n"));
    // A description where there was none goes after the key line; the last line gets its line end first.
    EXPECT_EQ(saved([](DescriptionList& l) { l.entries[0].description = "Where soldiers live."; }),
              with("{barracks}\tBarracks\n", "{barracks}\tBarracks\nWhere soldiers live.\n"));
    // Of the two line ends before {new}, the first closes "A temple." and the second makes the
    // empty line that separates the entries.
    EXPECT_EQ(saved([](DescriptionList& l) {
                  l.entries.push_back({"{new}", "New", "A new one."});
              }),
              text + "\n\n{new}\tNew\nA new one.\n");
    // Removed: its key and description lines go, and the line a later one replaced goes behind the comment
    // character, so that it gives no entry a description.
    EXPECT_EQ(saved([](DescriptionList& l) { l.entries[2].key.clear(); }),
              with("{temple}\nOld words.\nA temple.", "\xC2\xAC"
                                                      "Old words.\n"));
    // Brennor's header is written only in the canonical layout.
    EXPECT_EQ(saved([](DescriptionList&) {}).find("Edited with Brennor"), std::string::npos);
}

// A list made in the editor, and an edit an 8-bit file cannot hold, are written in the canonical layout
// (UTF-16LE), so that nothing typed is lost.
TEST(SaveDescriptions, WhatTheFileCannotHoldIsWrittenCanonically) {
    DescriptionList fresh;
    fresh.entries.push_back({"{a}", "A", "a"});
    EXPECT_EQ(saveDescriptions(fresh), writeDescriptions(fresh));
    const std::string bytes = fileBytes(dataFile("windows1252.txt"));
    DescriptionList list;
    ASSERT_EQ(readDescriptions(bytes, list).status, DescriptionsReadStatus::Read);
    // Windows-1252 has no codes for these characters, so the whole file moves to the canonical
    // layout instead of this one line being written with substitutes.
    list.entries[1].description = "\xE5\x85\xB5\xE8\x90\xA5"; // two Chinese characters
    EXPECT_EQ(saveDescriptions(list), writeDescriptions(list));
}

} // namespace
} // namespace brennor
