/*
 * Runs the file, pipe and name helpers against real files in a scratch folder and compares both
 * results and exact error texts. The fixture gives each of its tests a fresh folder: a test puts
 * files there, calls a helper, then often lists the folder again, so that a forgotten temporary
 * file shows up as an extra name. The size-limit and signal tests change settings of the whole
 * process and put them back at their end, because later tests run in the same process. The folding
 * and splitting tests touch no files and compare literal names only.
 */
#include "kit/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace kit::files;

namespace {

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps two runs at the same time apart, and the test's name keeps the
        // tests of one run apart.
        folder_ =
            fs::temp_directory_path() / ("kit-files-test-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed may have left a folder of the same name; its files would spoil the
        // checks that list the folder.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code ignored;
        // A test may have taken the write permission from the folder, and then nothing inside
        // could be deleted. The error_code overloads keep a failed cleanup from throwing.
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(folder_, ignored);
    }
    fs::path at(const std::string& name) const { return folder_ / name; }
    void put(const fs::path& path, const std::string& bytes) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the bytes are there for the next read.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Lists hidden names too, so a leftover temporary file with its leading dot is seen. Directory
    // order is unspecified, hence the sort before any comparison.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(folder_))
            out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    fs::path folder_;
};

TEST_F(FilesTest, ReadsEveryByteOfAFile) {
    std::string bytes;
    // As 7 and 256 share no factor, each run of 256 steps yields every byte value once, among them
    // zero, line ends and 0xFF. A reader that stopped at a zero byte or translated line ends would
    // be caught.
    for (int i = 0; i < 200000; ++i)
        bytes.push_back(static_cast<char>(i * 7));
    put(at("data.bin"), bytes);
    const ReadResult read = readWholeFile(at("data.bin"));
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.bytes, bytes);
    EXPECT_TRUE(readWholeFile(at("data.bin")).ok);
    put(at("empty"), "");
    // An empty file is a success with no bytes; only `ok` tells it from a failed read.
    EXPECT_TRUE(readWholeFile(at("empty")).ok);
    EXPECT_EQ(readWholeFile(at("empty")).bytes, "");
}

TEST_F(FilesTest, AFolderOrAMissingFileIsAnErrorWithItsReason) {
    fs::create_directory(at("sub"));
    const ReadResult folder = readWholeFile(at("sub"));
    EXPECT_FALSE(folder.ok);
    EXPECT_EQ(folder.error, "cannot read " + at("sub").string() + ": it is a folder");
    const ReadResult missing = readWholeFile(at("none"));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, "cannot read " + at("none").string() + ": No such file or directory");
}

TEST_F(FilesTest, ReadsAFileInPiecesOfAtMostTheGivenSize) {
    std::string bytes;
    for (int i = 0; i < 200000; ++i)
        bytes.push_back(static_cast<char>(i * 7));
    put(at("data.bin"), bytes);
    // One byte forces the most calls; 4096 and 65536 both leave a last short piece of 3392 bytes
    // (200000 - 196608); 1 << 20 is more than the whole file.
    for (std::size_t pieceSize :
         {std::size_t{1}, std::size_t{4096}, std::size_t{65536}, std::size_t{1} << 20}) {
        std::string gathered;
        std::size_t largest = 0;
        const StreamResult read = readFileInPieces(at("data.bin"), pieceSize, [&](std::string_view piece) {
            gathered += piece;
            largest = std::max(largest, piece.size());
        });
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_EQ(gathered, bytes) << pieceSize;
        // Only the upper bound is promised, so a shorter piece in the middle of the file is no
        // failure.
        EXPECT_LE(largest, pieceSize);
    }
    put(at("empty"), "");
    int pieces = 0;
    EXPECT_TRUE(readFileInPieces(at("empty"), 16, [&](std::string_view) { ++pieces; }).ok);
    // An empty file means no call at all, not one call with an empty piece. The same counter runs
    // on through the two failing reads below and must still be 0.
    EXPECT_EQ(pieces, 0);

    fs::create_directory(at("sub"));
    const StreamResult folder = readFileInPieces(at("sub"), 16, [&](std::string_view) { ++pieces; });
    EXPECT_FALSE(folder.ok);
    EXPECT_EQ(folder.error, "cannot read " + at("sub").string() + ": it is a folder");
    const StreamResult missing = readFileInPieces(at("none"), 16, [&](std::string_view) { ++pieces; });
    EXPECT_EQ(missing.error, "cannot read " + at("none").string() + ": No such file or directory");
    EXPECT_EQ(pieces, 0);
}

TEST_F(FilesTest, ReplaceWritesTheBytesKeepsPermissionsAndLeavesNoTemporaryFile) {
    put(at("target.txt"), "old");
    // This is mode 0640, which differs from the 0644 a new file gets under the common umask 022,
    // so permissions that were not carried over would show.
    fs::permissions(at("target.txt"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The length 9 (3 + 1 + 5) is needed: without it the string would end at the zero byte, as
    // "new".
    const WriteResult written = replaceFile(at("target.txt"), std::string("new\0bytes", 9));
    ASSERT_TRUE(written.ok) << written.error;
    EXPECT_EQ(readWholeFile(at("target.txt")).bytes, std::string("new\0bytes", 9));
    EXPECT_EQ(fs::status(at("target.txt")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(names(), std::vector<std::string>{"target.txt"});
}

TEST_F(FilesTest, StreamedOutputLargerThanTheBufferArrivesInOrder) {
    std::string expected;
    // Each piece goes to the sink and to `expected` in the same order, through all three ways of
    // writing, so bytes that overtake buffered ones make the two differ.
    const WriteResult written = replaceFileWith(at("big.txt"), [&](OutputSink& sink) {
        for (int i = 0; i < 100000; ++i) {
            const std::string line = "line " + std::to_string(i) + "\r\n";
            sink << line;
            expected += line;
            // Every thousandth line is followed by one 300000-byte block, 100 blocks in all,
            // written while small pieces may still wait in the buffer. The letter changes with i
            // (0 gives 'a', 1000 gives 'm'), so swapped blocks are noticed.
            if (i % 1000 == 0) {
                const std::string block(300000, static_cast<char>('a' + i % 26));
                sink.write(block);
                expected += block;
            }
            sink.put('.');
            expected += '.';
        }
    });
    ASSERT_TRUE(written.ok) << written.error;
    EXPECT_EQ(readWholeFile(at("big.txt")).bytes, expected);
}

TEST_F(FilesTest, AFailedReplaceLeavesTheTargetAndNoTemporaryFile) {
    fs::create_directory(at("folder"));
    const WriteResult onFolder = replaceFile(at("folder"), "x");
    EXPECT_FALSE(onFolder.ok);
    EXPECT_EQ(onFolder.error, "cannot write " + at("folder").string() + ": it is a folder");

    // A missing parent folder is reported, not created; the listing below still shows only
    // "folder".
    const WriteResult noFolder = replaceFile(at("missing/file.txt"), "x");
    EXPECT_FALSE(noFolder.ok);
    EXPECT_EQ(noFolder.error,
              "cannot write " + at("missing/file.txt").string() + ": No such file or directory");
    EXPECT_EQ(names(), std::vector<std::string>{"folder"});
}

TEST_F(FilesTest, AReplaceRefusedByTheFolderKeepsTheOldFile) {
    put(at("kept.txt"), "kept");
    if (::geteuid() != 0) { // root writes into a read-only folder
        // Without write permission on the folder no new name can be made in it, although the old
        // file itself stays writable.
        fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(replaceFile(at("kept.txt"), "new").ok);
        fs::permissions(folder_, fs::perms::owner_all);
        EXPECT_EQ(readWholeFile(at("kept.txt")).bytes, "kept");
    }
    // A full disk, as the file-size limit makes it for root too: the write of the temporary file fails.
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // The default action of SIGXFSZ ends the process. Ignored, the write past the limit fails with
    // EFBIG instead, whose text is checked below.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    // Only the soft limit is lowered; the hard one stays, so the old value can be set again
    // without privileges. Two bytes are too few for the nine of "new bytes".
    small.rlim_cur = 2;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is checked only after limit and handler are restored, as the limit would also cut
    // off any file the test program itself writes.
    const WriteResult full = replaceFile(at("kept.txt"), "new bytes");
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(full.ok);
    EXPECT_NE(full.error.find("File too large"), std::string::npos) << full.error;
    EXPECT_EQ(readWholeFile(at("kept.txt")).bytes, "kept");
    EXPECT_EQ(names(), std::vector<std::string>{"kept.txt"});
}

TEST_F(FilesTest, ATargetThatIsNoRegularFileIsRefusedAndKept) {
    ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
    const WriteResult pipe = replaceFile(at("pipe"), "bytes");
    EXPECT_FALSE(pipe.ok);
    EXPECT_EQ(pipe.error, "cannot write " + at("pipe").string() + ": it is no regular file");
    struct stat info {};
    ASSERT_EQ(::lstat(at("pipe").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(names(), std::vector<std::string>{"pipe"});
    // /dev/null as an output stays the device it is.
    EXPECT_FALSE(replaceFile("/dev/null", "bytes").ok);
    ASSERT_EQ(::stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

TEST_F(FilesTest, TemporaryNamesAreRecognised) {
    const WriteResult written = replaceFileWith(at("state.ini"), [&](OutputSink& sink) {
        sink << "x";
        const auto here = names();
        // While the callback runs, the target does not exist yet, so the single entry is the
        // temporary file. A failing ASSERT leaves only this lambda, not the test.
        ASSERT_EQ(here.size(), 1u);
        EXPECT_TRUE(isTemporaryName(here[0])) << here[0];
        EXPECT_EQ(here[0].rfind(".state.ini.kit-tmp-", 0), 0u) << here[0];
    });
    EXPECT_TRUE(written.ok);
    EXPECT_FALSE(isTemporaryName("state.ini"));
    EXPECT_FALSE(isTemporaryName("kit-tmp-"));
}

TEST_F(FilesTest, ReadExactlyAtReadsTheRangeAndSaysWhenTheFileEndsFirst) {
    put(at("f"), "0123456789");
    const int fd = ::open(at("f").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string got(4, '\0');
    // Four bytes from offset 3, so "3456".
    EXPECT_EQ(readExactlyAt(fd, got.data(), 4, 3), 0);
    EXPECT_EQ(got, "3456");
    EXPECT_EQ(readExactlyAt(fd, got.data(), 4, 8), EIO); // two bytes left
    // Asking for nothing succeeds even beyond the end, since no byte is lacking.
    EXPECT_EQ(readExactlyAt(fd, got.data(), 0, 100), 0);
    ::close(fd);
    // readExactlyAt() and writeAll() return the error number itself, with 0 for success;
    // readSome() returns -1 on failure, as its other results are byte counts.
    EXPECT_EQ(readExactlyAt(-1, got.data(), 4, 0), EBADF);
    char byte = 0;
    EXPECT_EQ(readSome(-1, &byte, 1), -1);
    EXPECT_EQ(writeAll(-1, "x", 1), EBADF);
}

volatile std::sig_atomic_t timerFired = 0;
extern "C" void onTimer(int) {
    timerFired = timerFired + 1;
}

// A signal that interrupts a read or a write of a pipe is no failure: the call is made again and every
// byte arrives. The timer fires every millisecond on the test's thread (the other thread blocks it), with
// no automatic restart, while the other end of the pipe waits before it reads or writes.
TEST(InterruptedCalls, ReadsAndWritesGoOnAfterASignal) {
    struct sigaction action {};
    action.sa_handler = onTimer;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a blocked call fails with EINTR
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGALRM, &action, &before), 0);
    // Interval and first delay are both 1000 microseconds. The all-zero value below disarms the
    // timer.
    const itimerval every{{0, 1000}, {0, 1000}};
    const itimerval off{};
    auto quietThread = [](auto work) {
        return std::thread([work] {
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, SIGALRM);
            // SIGALRM goes to the process, and the kernel may pick any thread that does not block
            // it. Blocking it here leaves the test's own thread to be interrupted.
            pthread_sigmask(SIG_BLOCK, &set, nullptr);
            // At one tick each millisecond, the test's thread is interrupted some 30 times while
            // it waits for this one.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            work();
        });
    };
    const std::string payload(1 << 20, 'p'); // larger than a pipe holds: the writer blocks
    {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        std::thread writer =
            quietThread([&] { EXPECT_EQ(writeAll(ends[1], payload.data(), payload.size()), 0); });
        ASSERT_EQ(::setitimer(ITIMER_REAL, &every, nullptr), 0);
        std::string got;
        char piece[4096];
        // Counts bytes instead of waiting for the end of the stream: the write end stays open in
        // this process, so a further read would block forever.
        while (got.size() < payload.size()) {
            const ssize_t n = readSome(ends[0], piece, sizeof piece);
            ASSERT_GT(n, 0);
            got.append(piece, static_cast<std::size_t>(n));
        }
        ::setitimer(ITIMER_REAL, &off, nullptr);
        writer.join();
        EXPECT_EQ(got, payload);
        ::close(ends[0]);
        ::close(ends[1]);
    }
    {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        std::string got;
        std::thread reader = quietThread([&] {
            char piece[4096];
            while (got.size() < payload.size()) {
                const ssize_t n = readSome(ends[0], piece, sizeof piece);
                if (n <= 0)
                    break;
                got.append(piece, static_cast<std::size_t>(n));
            }
        });
        ASSERT_EQ(::setitimer(ITIMER_REAL, &every, nullptr), 0);
        EXPECT_EQ(writeAll(ends[1], payload.data(), payload.size()), 0);
        ::setitimer(ITIMER_REAL, &off, nullptr);
        // The reader fills `got` on its own thread; only after the join may it be read here.
        reader.join();
        EXPECT_EQ(got, payload);
        ::close(ends[0]);
        ::close(ends[1]);
    }
    ::sigaction(SIGALRM, &before, nullptr);
    // Without this check the test could pass with no signal ever delivered.
    EXPECT_GT(timerFired, 0);
}

struct CaseRow {
    std::string_view a, b;
    bool equal;
};

TEST(CaseFolding, ComparesIgnoringAsciiCaseOnly) {
    // The bytes C4 and E4 are Ä and ä in Latin-1; they stay different here because only A to Z
    // fold.
    const CaseRow rows[] = {
        {"Data\\World", "data\\world", true},
        {"abc", "abd", false},
        {"abc", "abcd", false},
        {"\xC4", "\xE4", false},
        {"", "", true},
        {"ROME_TW.EXE", "rome_tw.exe", true},
    };
    for (const CaseRow& row : rows)
        EXPECT_EQ(equalsIgnoringAsciiCase(row.a, row.b), row.equal) << row.a << " vs " << row.b;
    EXPECT_EQ(lowerAscii("MiXeD \xC4Z"), "mixed \xC4z");
}

// Game file names fold as the game's file system folds them: ASCII and the Latin-1 letters with a
// one-byte upper case; the rest stands.
TEST(CaseFolding, FileNamesFoldLatin1LettersAsTheGamesFileSystemDoes) {
    // Upper and lower case lie 0x20 apart, as C9 + 20 = E9. The same sum turns D7 into F7 and DF
    // into FF, which are no pairs of letters, so a plain range check is not enough.
    const CaseRow rows[] = {
        {"\xC9T\xC9.TXT", "\xE9t\xE9.txt", true}, // ÉTÉ.TXT, été.txt
        {"\xC0\xDE", "\xE0\xFE", true},           // À Þ, à þ
        {"\xC4rger", "\xE4rger", true},           // Ärger
        {"\xD7", "\xF7", false},                  // × and ÷ are no letters
        {"\xDF", "SS", false},                    // ß has no upper case of one byte
        {"\xFF", "\x9F", false},                  // nor has ÿ
        {"\xB5", "\xCC", false},                  // µ
        {"Data\\World", "data\\world", true},
        {"a", "ab", false},
    };
    for (const CaseRow& row : rows)
        EXPECT_EQ(equalsFoldedName(row.a, row.b), row.equal) << row.a << " vs " << row.b;
    EXPECT_EQ(foldName("\xC9T\xC9 \xD7 \xDF"), "\xE9t\xE9 \xD7 \xDF");
    // The counter is an int because a one-byte counter would wrap before reaching 256 and never
    // end the loop.
    for (int c = 0; c < 256; ++c) {
        const char folded = foldName(static_cast<char>(c));
        EXPECT_EQ(foldName(folded), folded) << c; // folding twice changes nothing
    }
}

TEST(PathSplitting, BothSeparatorsAndNoEmptyComponents) {
    using V = std::vector<std::string_view>;
    // The doubled backslash yields no empty part between "maps" and "x.txt". The parentheses
    // around V{...} keep the macro from splitting its arguments at the commas.
    EXPECT_EQ(splitPath("data\\world/maps\\\\x.txt"), (V{"data", "world", "maps", "x.txt"}));
    EXPECT_EQ(splitPath("\\a\\"), (V{"a"}));
    EXPECT_EQ(splitPath(""), V{});
}

} // namespace
