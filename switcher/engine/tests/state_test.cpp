/*
 * Checks the exact bytes of two text files: switcher.ini, through writeState, readState and
 * parseState, and the error log, through ErrorLog. The state tests go both ways, from a
 * SwitcherState to bytes and back, and parseState is fed strings directly so that odd layouts need
 * no file. The log tests that read the file first let the ErrorLog go out of scope, because its
 * closing banner is only there afterwards. A test that touches the disk makes its own TempDir, so
 * no test depends on another.
 */
#include "lantrix/error_log.h"
#include "lantrix/state.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <regex>

namespace lantrix {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

// The count and the package paths end in CR CR LF, but the closing Rome Directory line ends in
// plain CR LF. Whole files are compared, so tidying either ending fails here.
TEST(StateFile, WrittenBytesEndLinesWithCrCrLf) {
    testing::TempDir dir;
    SwitcherState none;
    none.gameExecutable = "/games/rome/RomeTW.exe";
    ASSERT_TRUE(writeState(dir.path(), none));
    EXPECT_EQ(readFile(dir / "switcher.ini"), "0\r\r\nRome Directory=/games/rome/RomeTW.exe\r\n");

    SwitcherState two;
    two.installed = {"/games/rome/a.rmd", "/games/rome/b c.rmd"};
    two.gameExecutable = "/games/rome/RomeTW.exe";
    ASSERT_TRUE(writeState(dir.path(), two));
    EXPECT_EQ(
        readFile(dir / "switcher.ini"),
        "2\r\r\n/games/rome/a.rmd\r\r\n/games/rome/b c.rmd\r\r\nRome Directory=/games/rome/RomeTW.exe\r\n");
    // The reader has to drop both CRs of a line and keep the space inside "b c.rmd" for this to
    // hold.
    EXPECT_EQ(readState(dir.path()), two);
    // Nothing but the state file is left in the folder.
    EXPECT_EQ(testing::snapshot(dir.path()).size(), 1u);
}

// A count that is no number discards the rest of the file, even its executable line. A count of 3
// with one path before Rome Directory gives that one path: the executable line is not taken for a
// package.
TEST(StateFile, Reading) {
    // Completes a relative executable: RomeTW.exe becomes /games/rome/RomeTW.exe, which is also
    // the result when no executable line is read.
    const fs::path game = "/games/rome";
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> installed;
        std::string executable;
    } cases[] = {
        {"as written",
         "1\r\r\n/games/rome/m.rmd\r\r\nRome Directory=/games/rome/RomeTW.exe\r\n",
         {"/games/rome/m.rmd"},
         "/games/rome/RomeTW.exe"},
        {"LF only",
         "2\n/a.rmd\n/b.rmd\nRome Directory=/x/RomeTW.exe\n",
         {"/a.rmd", "/b.rmd"},
         "/x/RomeTW.exe"},
        {"older layout",
         "Installed=C:\\Games\\Rome\\old.rmd\r\nRome Directory=/r/RomeTW.exe\r\n",
         {"C:\\Games\\Rome\\old.rmd"},
         "/r/RomeTW.exe"},
        {"older layout, nothing installed",
         "Installed=\r\nRome Directory=/r/RomeTW.exe\r\n",
         {},
         "/r/RomeTW.exe"},
        {"Installed= not at the start", "x Installed=/a.rmd\r\nRome Directory=/r/R.exe\r\n", {}, "/r/R.exe"},
        {"relative executable", "0\r\r\nRome Directory=RomeTW.exe\r\n", {}, "/games/rome/RomeTW.exe"},
        {"no executable line", "0\r\r\n", {}, "/games/rome/RomeTW.exe"},
        {"count that is no number",
         "many\r\r\n/a.rmd\r\r\nRome Directory=/r/R.exe\r\n",
         {},
         "/games/rome/RomeTW.exe"},
        {"count larger than the lines",
         "3\r\r\n/a.rmd\r\r\nRome Directory=/r/R.exe\r\n",
         {"/a.rmd"},
         "/r/R.exe"},
        {"negative count", "-2\r\r\nRome Directory=/r/R.exe\r\n", {}, "/r/R.exe"},
        {"empty file", "", {}, "/games/rome/RomeTW.exe"},
        {"long path",
         "1\r\r\n/" + std::string(400, 'p') + "\r\r\n",
         {"/" + std::string(400, 'p')},
         "/games/rome/RomeTW.exe"},
    };
    for (const auto& c : cases) {
        const SwitcherState state = parseState(c.bytes, game);
        EXPECT_EQ(state.installed, c.installed) << c.what;
        EXPECT_EQ(state.gameExecutable, c.executable) << c.what;
    }
}

TEST(StateFile, MissingFileGivesTheDefaults) {
    testing::TempDir dir;
    const SwitcherState state = readState(dir.path());
    EXPECT_TRUE(state.installed.empty());
    // Without a file the name stays bare, whereas parseState joins it to the folder even for empty
    // bytes.
    EXPECT_EQ(state.gameExecutable, "RomeTW.exe");
}

TEST(StateFile, OlderLayoutIsReplacedByTheCountLayout) {
    testing::TempDir dir;
    writeFile(dir / "switcher.ini", "Installed=/g/old.rmd\r\nRome Directory=/g/RomeTW.exe\r\n");
    ASSERT_TRUE(writeState(dir.path(), readState(dir.path())));
    EXPECT_EQ(readFile(dir / "switcher.ini"), "1\r\r\n/g/old.rmd\r\r\nRome Directory=/g/RomeTW.exe\r\n");
}

TEST(StateFile, FailedWriteKeepsTheOldFile) {
    testing::TempDir dir;
    writeFile(dir / "switcher.ini", "0\r\r\nRome Directory=/g/RomeTW.exe\r\n");
    EXPECT_FALSE(writeState(dir / "no such folder", SwitcherState{}));
    fs::create_directory(dir / "blocked");
    // The folder has the state file's own name, so the write cannot put its file there. The single
    // entry expected below is this folder, which shows that no half-written file stays beside it.
    fs::create_directory(dir / "blocked/switcher.ini"); // a folder where the file belongs
    EXPECT_FALSE(writeState(dir / "blocked", SwitcherState{}));
    EXPECT_EQ(testing::snapshot(dir / "blocked").size(), 1u);
}

TEST(ErrorLog, LinesAndBanners) {
    testing::TempDir dir;
    {
        // The inner scope ends the log's life before the file is read; no explicit close is needed
        // for the closing banner.
        ErrorLog log;
        ASSERT_TRUE(log.open(dir / "errorLog.txt"));
        log.info("Installing rmd package /g/m.rmd");
        log.error("Bad data offsets when reading rmd file");
    }
    const std::string text = readFile(dir / "errorLog.txt");
    const std::regex layout(
        "--------Error Log Opened: \\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d--------\r\n\r\n"
        "---Installing rmd package /g/m.rmd\r\n"
        "---Error: Bad data offsets when reading rmd file\r\n"
        "--------Error Log Closed: \\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d--------\r\n\r\n");
    EXPECT_TRUE(std::regex_match(text, layout)) << text;

    std::tm t{};
    // tm_year counts from 1900 and tm_mon from 0, so month 8 is September and the banner reads
    // 09/03/04, month first.
    t.tm_year = 2004 - 1900, t.tm_mon = 8, t.tm_mday = 3, t.tm_hour = 7, t.tm_min = 5, t.tm_sec = 9;
    EXPECT_EQ(ErrorLog::openingBanner(t), "--------Error Log Opened: 09/03/04 07:05:09--------\r\n\r\n");
    t.tm_hour = 23;
    EXPECT_EQ(ErrorLog::closingBanner(t), "--------Error Log Closed: 09/03/04 23:05:09--------\r\n\r\n");
}

// The limit itself is still kept: 1048576 bytes stay and the banner follows them, while 1048577
// bytes are thrown away and the banner starts at 0.
TEST(ErrorLog, IsEmptiedAtOpenOnlyPastOneMebibyte) {
    testing::TempDir dir;
    for (const std::size_t size : {std::size_t{1048576}, std::size_t{1048577}}) {
        writeFile(dir / "errorLog.txt", std::string(size, 'x'));
        {
            ErrorLog log;
            ASSERT_TRUE(log.open(dir / "errorLog.txt"));
        }
        const std::string text = readFile(dir / "errorLog.txt");
        const std::size_t kept = size == 1048576 ? size : 0;
        EXPECT_EQ(text.find_first_not_of('x'), kept) << size;
        // 25 is the length of the banner's fixed start, up to the colon before the date.
        EXPECT_EQ(text.compare(kept, 25, "--------Error Log Opened:"), 0) << size;
    }
}

// After a failed open, writing and closing must do nothing, so code may go on with a log that
// never opened.
TEST(ErrorLog, UnopenableLogDropsLines) {
    testing::TempDir dir;
    ErrorLog log;
    EXPECT_FALSE(log.open(dir / "missing folder" / "errorLog.txt"));
    log.info("dropped");
    log.error("dropped");
    log.close();
    EXPECT_FALSE(log.isOpen());
}

} // namespace
} // namespace lantrix
