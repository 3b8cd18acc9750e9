/*
 * Tests the path from a mod's data folder to a finished package file. Most tests write files below
 * a temporary folder, let prepareBuild turn the options into a plan with a status and a message,
 * and then either check that plan or hand it to writePackageFile and read the result back. The
 * plan holds source paths, and contents are read at writing time, so tests can change the disk
 * between the two calls to provoke failures. Failure tests also check that an older package
 * survives and that no partial file remains.
 */
#include "lantrix/builder.h"

#include "test_support.h"

#include "kit/temporary_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lantrix {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

// Keeps the last values reported by the writer. Both start at -1, which no real report is expected
// to give, so a callback that was not called cannot pass for a report of 0.
struct RecordingProgress : Progress {
    void setRange(int, int maximum) override { this->maximum = maximum; }
    void setPosition(int position) override { last = position; }
    int maximum = -1;
    int last = -1;
};

// The fixture shares one path, data, between the files a test writes and the options it builds, so
// both refer to the same mod folder.
class BuilderTest : public ::testing::Test {
protected:
    // Sets the path without creating the folder; the first writeFile or create_directories below
    // it does that.
    void SetUp() override { data = dir / "my_mod" / "data"; }
    // Reads data at the time of the call, so a test that points data elsewhere must do so before
    // calling this.
    BuildOptions options() const {
        BuildOptions o;
        o.dataFolder = data.string();
        o.modName = "Mod";
        o.versionText = "1.0";
        return o;
    }
    // Flattens the plan to type and stored path in plan order. Nothing is sorted here, because the
    // order is itself under test in ProgramSlotsOrderTheTable; tests that do not care about it
    // sort the result themselves.
    std::vector<std::pair<std::uint32_t, std::string>> table(const BuildPreparation& prepared) {
        std::vector<std::pair<std::uint32_t, std::string>> out;
        for (const BuildEntry& e : prepared.plan.entries) {
            out.emplace_back(e.record.type, e.record.path);
        }
        return out;
    }

    testing::TempDir dir;
    fs::path data;
};

TEST_F(BuilderTest, StoredPathsStartAtData) {
    writeFile(data / "a.txt", "a");
    writeFile(data / "sub" / "b.txt", "bb");
    // Folders without files must add no records: neither empty nor deeper shows up in the expected
    // table.
    fs::create_directories(data / "empty" / "deeper");
    const BuildPreparation prepared = prepareBuild(options());
    ASSERT_EQ(prepared.status, BuildPreparation::Status::Ready) << prepared.message;
    auto records = table(prepared);
    // Directory listing order is not fixed, so the records are sorted before they are compared.
    std::sort(records.begin(), records.end());
    EXPECT_EQ(records, (decltype(records){{5, "data\\a.txt"}, {5, "data\\sub\\b.txt"}}));
}

TEST_F(BuilderTest, AFolderNamedLikeDataAboveTheModDoesNotCount) {
    // The path holds "data" twice: at the start of dataman and as the real last folder. Cutting at
    // the first match would store a path such as dataman\mods\legion\data\a.txt instead of
    // data\a.txt.
    data = dir / "dataman" / "mods" / "legion" / "data";
    writeFile(data / "a.txt", "a");
    const BuildPreparation prepared = prepareBuild(options());
    ASSERT_EQ(prepared.status, BuildPreparation::Status::Ready) << prepared.message;
    EXPECT_EQ(table(prepared), (decltype(table(prepared)){{5, "data\\a.txt"}}));
}

TEST_F(BuilderTest, NameAndVersion) {
    writeFile(data / "a.txt", "a");
    BuildOptions o = options();
    o.modName.clear();
    o.versionText = "1.5";
    const BuildPreparation prepared = prepareBuild(o);
    // An empty mod name is replaced by this exact fallback, spelling included.
    EXPECT_EQ(prepared.plan.modName, "unamedmod");
    EXPECT_EQ(prepared.plan.version, 1.5f);
    // parseVersion is lenient: it skips leading white space, reads the longest number at the front
    // and ignores the rest, so "  2.25beta" gives 2.25. Text with no number at the front, such as
    // "v2" or "", gives 0. The fractions used here are exact in binary, so comparing floats with
    // EXPECT_EQ is sound.
    const struct {
        const char* text;
        float version;
    } cases[] = {{"", 0.0f},    {"1.5", 1.5f}, {"  2.25beta", 2.25f}, {"v2", 0.0f}, {"+3", 3.0f},
                 {"-1", -1.0f}, {".5", 0.5f},  {"1e1", 10.0f},        {"\t7", 7.0f}};
    for (const auto& c : cases) {
        EXPECT_EQ(parseVersion(c.text), c.version) << c.text;
    }
}

TEST_F(BuilderTest, VersionThatIsNoNumberIsRefused) {
    writeFile(data / "a.txt", "a");
    // isVersionNumber is stricter than parseVersion: a sign, digits and one point are accepted,
    // with blanks around them, but no exponent, hex or trailing text. "1e1" is therefore refused
    // here although parseVersion reads it as 10. The long run of nines has the right form but
    // exceeds the largest float, about 3.4e38, so form alone is not enough. Empty text counts as
    // acceptable.
    const struct {
        const char* text;
        bool number;
    } cases[] = {{"", true},       {"1.5", true},
                 {" 2 ", true},    {"-1", true},
                 {".5", true},     {"10.", true},
                 {"+3", true},     {"v1.2", false},
                 {"1.2b", false},  {"1,5", false},
                 {"1.2.3", false}, {".", false},
                 {"-", false},     {"1e1", false},
                 {"0x10", false},  {"inf", false},
                 {"nan", false},   {"1 2", false},
                 {"1e99", false},  {"999999999999999999999999999999999999999999", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(isVersionNumber(c.text), c.number) << c.text;
        BuildOptions o = options();
        o.versionText = c.text;
        // Runs the same text through prepareBuild, so the check and the build cannot drift apart
        // on what they accept.
        const BuildPreparation prepared = prepareBuild(o);
        if (c.number) {
            EXPECT_EQ(prepared.status, BuildPreparation::Status::Ready) << c.text << ": " << prepared.message;
        } else {
            EXPECT_EQ(prepared.status, BuildPreparation::Status::Refused) << c.text;
            EXPECT_EQ(prepared.message, versionNotNumberMessage(c.text));
        }
    }
    EXPECT_EQ(versionNotNumberMessage("v1.2"),
              "The mod version \"v1.2\" is not a number; type it as digits, such as 1.5.");
}

TEST_F(BuilderTest, FolderMustBeADataFolder) {
    // None of these folders exists on disk. The first row is a prompt rather than a path, and
    // "mydata" merely ends in data, so both ask for another folder. "DATA" passes the name check
    // because case is ignored, and is then refused for having nothing to pack.
    const struct {
        std::string folder;
        BuildPreparation::Status status;
    } cases[] = {
        {"Drag the \"data\" folder of the mod onto this window or navigate to it",
         BuildPreparation::Status::SelectFolder},
        {(dir / "mods" / "mydata").string(), BuildPreparation::Status::SelectFolder},
        {(dir / "mods" / "DATA").string(), BuildPreparation::Status::Refused}, // accepted, but empty
    };
    for (const auto& c : cases) {
        BuildOptions o = options();
        o.dataFolder = c.folder;
        const BuildPreparation prepared = prepareBuild(o);
        EXPECT_EQ(prepared.status, c.status) << c.folder;
        EXPECT_EQ(prepared.message, c.status == BuildPreparation::Status::SelectFolder
                                        ? std::string(kSelectDataFolder)
                                        : std::string(kEmptyDataFolder))
            << c.folder;
    }
}

TEST_F(BuilderTest, ProgramSlotsOrderTheTable) {
    // Only x.txt is an ordinary file, since the two programs are claimed by slots below. That
    // makes the table's order independent of the directory listing, and it can be compared
    // unsorted.
    writeFile(data / "setup.exe", "s");
    writeFile(data / "x.txt", "x");
    writeFile(data / "cleanup.exe", "c");
    BuildOptions o = options();
    // The slots mix slashes and letter case on purpose. setup.exe and Cleanup.exe match files on
    // disk, while preun.exe and postinst.exe have none.
    o.preInstall = "data/setup.exe";
    o.preUninstall = "data\\preun.exe";
    o.postInstall = "data\\postinst.exe";
    o.postUninstall = "DATA\\Cleanup.exe";
    // Mixes CRLF and LF line ends with a blank line; the blank line must not become a removal
    // record.
    o.filesToRemove = "data/old.txt\r\n\r\ndata\\maps\\old_map.tga\n";
    const BuildPreparation prepared = prepareBuild(o);
    ASSERT_EQ(prepared.status, BuildPreparation::Status::Ready) << prepared.message;
    // Type 5 is a packed file, 6 a program run at install, 7 one run at uninstall and 8 a removal.
    // A slot's file moves out of the ordinary group to stand beside its run record and is packed
    // once: setup.exe comes just before its type 6 record, so it is there when it has to run. The
    // type 7 record keeps the typed spelling DATA\Cleanup.exe, while the file record keeps the one
    // on disk.
    EXPECT_EQ(table(prepared), (decltype(table(prepared)){
                                   {7, "data\\preun.exe"},
                                   {5, "data\\setup.exe"},
                                   {6, "data\\setup.exe"},
                                   {5, "data\\x.txt"},
                                   {7, "DATA\\Cleanup.exe"},
                                   {5, "data\\cleanup.exe"},
                                   {6, "data\\postinst.exe"},
                                   {8, "data\\old.txt"},
                                   {8, "data\\maps\\old_map.tga"},
                               }));
}

TEST_F(BuilderTest, ProgramSlotsWithoutTheirFile) {
    writeFile(data / "x.txt", "x");
    BuildOptions o = options();
    // A slot naming a program that is not in the folder is no error: the run record is still
    // written, without a type 5 record beside it.
    o.preInstall = "data\\missing.exe";
    o.postUninstall = "data\\gone.exe";
    const BuildPreparation prepared = prepareBuild(o);
    ASSERT_EQ(prepared.status, BuildPreparation::Status::Ready) << prepared.message;
    EXPECT_EQ(table(prepared), (decltype(table(prepared)){
                                   {6, "data\\missing.exe"}, {5, "data\\x.txt"}, {7, "data\\gone.exe"}}));
}

TEST_F(BuilderTest, RefusedInput) {
    writeFile(data / "a.txt", "a");
    // An empty removals or preInstall leaves that option unused, so each row has one cause of
    // refusal. "DATA/A.TXT" collides with the packed data\a.txt once slashes are converted and
    // case is ignored, and the message shows the converted path. "data\\..\\..\\boot.ini" does
    // begin at data, but its parent steps lead out again, so it gets the same answer as a path
    // outside.
    const struct {
        const char* what;
        std::string removals;
        std::string preInstall;
        std::string message;
    } cases[] = {
        {"removal outside data", "old.txt", "", std::string(kRemovalMustStartAtData)},
        {"removal climbing out", "data\\..\\..\\boot.ini", "", std::string(kRemovalMustStartAtData)},
        {"absolute removal", "C:\\Games\\data\\x.txt", "", std::string(kRemovalMustStartAtData)},
        {"removal of a packed file", "DATA/A.TXT", "",
         std::string(kDuplicatePath) + "data\\a.txt and DATA\\A.TXT"},
        {"removal twice", "data\\x.txt\ndata/x.txt", "",
         std::string(kDuplicatePath) + "data\\x.txt and data\\x.txt"},
        {"removal of the folder of a packed file", "data\\", "", std::string(kNestedPath) + "data\\a.txt"},
        {"program climbing out", "", "data\\..\\..\\evil.exe",
         std::string(kUnsafePath) + "data\\..\\..\\evil.exe"},
    };
    for (const auto& c : cases) {
        BuildOptions o = options();
        o.filesToRemove = c.removals;
        o.preInstall = c.preInstall;
        const BuildPreparation prepared = prepareBuild(o);
        EXPECT_EQ(prepared.status, BuildPreparation::Status::Refused) << c.what;
        EXPECT_EQ(prepared.message, c.message) << c.what;
    }
}

TEST_F(BuilderTest, TwoFilesForOneTargetAreRefusedByName) {
    // The two names differ only in case, so the test needs a file system that tells them apart.
    // Both would land on one target where case is ignored, as the package's path comparison does.
    writeFile(data / "Units.txt", "1");
    writeFile(data / "units.txt", "2");
    const BuildPreparation prepared = prepareBuild(options());
    EXPECT_EQ(prepared.status, BuildPreparation::Status::Refused);
    // rfind with position 0 is a starts-with test. The two names are looked for separately because
    // the listing order decides which one the message gives first.
    EXPECT_EQ(prepared.message.rfind(std::string(kDuplicatePath), 0), 0u) << prepared.message;
    EXPECT_NE(prepared.message.find("data\\Units.txt"), std::string::npos);
    EXPECT_NE(prepared.message.find("data\\units.txt"), std::string::npos);
}

TEST_F(BuilderTest, BackupLeftInTheModFolderIsRefused) {
    writeFile(data / "units.txt", "1");
    // The suffix is the one an install gives the game files it sets aside. Finding it in a mod
    // folder refuses the whole build rather than skipping the file.
    writeFile(data / "units.txt_BACKUP_BY_INSTALLER_DONOT_DELETE", "the game's own file");
    const BuildPreparation prepared = prepareBuild(options());
    EXPECT_EQ(prepared.status, BuildPreparation::Status::Refused);
    EXPECT_EQ(prepared.message,
              std::string(kUnsafePath) + "data\\units.txt_BACKUP_BY_INSTALLER_DONOT_DELETE");
}

TEST_F(BuilderTest, FileNameWithAColonIsRefused) {
    // A colon is legal in a Linux file name, so such a file can exist here, but a package path
    // with one is refused as unsafe.
    writeFile(data / "a:b.txt", "1");
    const BuildPreparation prepared = prepareBuild(options());
    EXPECT_EQ(prepared.status, BuildPreparation::Status::Refused);
    EXPECT_EQ(prepared.message, std::string(kUnsafePath) + "data\\a:b.txt");
}

TEST_F(BuilderTest, WritesThePackageAndReplacesAnOldOne) {
    writeFile(data / "a.txt", "abc");
    // 3 MiB of one byte value, far larger than a.txt, so the package mixes a tiny file with a
    // large one.
    writeFile(data / "sub" / "big.bin", std::string(3u << 20, '\x7F'));
    const fs::path out = dir / "out.rmd";
    writeFile(out, "an older package");
    BuildOptions o = options();
    o.filesToRemove = "data\\old.txt";
    const BuildPreparation prepared = prepareBuild(o);
    ASSERT_EQ(prepared.status, BuildPreparation::Status::Ready);
    RecordingProgress progress;
    const BuildResult result = writePackageFile(prepared.plan, out, &progress);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.messages, std::vector<std::string>{std::string(kPackageCreated)});
    // Position and maximum end at the same value, so progress finishes full; a writer that ignored
    // the progress object would leave both at -1.
    EXPECT_EQ(progress.maximum, 10);
    EXPECT_EQ(progress.last, 10);
    const PackageRead read = readPackageFile(out);
    ASSERT_TRUE(read) << read.error;
    EXPECT_EQ(read.package->header.displayText(), "Mod v1.00");
    const std::string bytes = readFile(out);
    // Records follow the listing order, so they are recognised by path. Content is cut from the
    // raw file bytes at the offset the reader computes, which checks the offsets against what was
    // really written.
    for (std::size_t i = 0; i < read.package->records.size(); ++i) {
        const Record& r = read.package->records[i];
        const std::string content = bytes.substr(read.package->contentOffset(i), r.size);
        if (r.path == "data\\a.txt") {
            EXPECT_EQ(content, "abc");
        } else if (r.path == "data\\sub\\big.bin") {
            EXPECT_EQ(content, std::string(3u << 20, '\x7F'));
        } else {
            EXPECT_EQ(r, (Record{kRemovalRecord, 0, kReservedWord, "data\\old.txt"}));
        }
    }
    EXPECT_EQ(testing::snapshot(dir.path()).count("out.rmd"), 1u);
}

TEST_F(BuilderTest, VanishedSourceFailsCleanly) {
    writeFile(data / "a.txt", "abc");
    writeFile(data / "b.txt", "def");
    const BuildPreparation prepared = prepareBuild(options());
    ASSERT_EQ(prepared.status, BuildPreparation::Status::Ready);
    // The plan still lists b.txt when it disappears, so the failure arises while writing, after
    // prepareBuild reported Ready.
    fs::remove(data / "b.txt");
    const fs::path out = dir / "out.rmd";
    writeFile(out, "an older package");
    const BuildResult result = writePackageFile(prepared.plan, out);
    EXPECT_FALSE(result.ok);
    // Order matters: the cause with its path comes first, the general failure line last.
    EXPECT_EQ(result.messages, (std::vector<std::string>{sourceFailedMessage((data / "b.txt").string()),
                                                         std::string(kPackageFailed)}));
    EXPECT_EQ(sourceFailedMessage("/m/data/b.txt"), "Failed to open file /m/data/b.txt Aborting.");
    // The older package stays, and no partial file is left behind.
    const testing::Tree tree = testing::snapshot(dir.path());
    EXPECT_EQ(readFile(out), "an older package");
    // Searches the whole snapshot, whose keys are paths, so the file name is split off before it
    // is tested.
    EXPECT_EQ(std::count_if(tree.begin(), tree.end(),
                            [](const auto& e) {
                                return kit::files::isPartFileName(fs::path(e.first).filename().string());
                            }),
              0);
}

// Declared ahead because the tests below call it before its definition further down.
bool partialFileLeft(const fs::path& folder);

TEST_F(BuilderTest, ReplacingAPackageKeepsItsPermissions) {
    writeFile(data / "a.txt", "abc");
    const BuildPreparation prepared = prepareBuild(options());
    const fs::path out = dir / "out.rmd";
    writeFile(out, "an older package");
    // 0600 is tighter than the mode a new file usually gets, so a replacement created with default
    // permissions would be noticed.
    ASSERT_EQ(::chmod(out.c_str(), 0600), 0);
    ASSERT_TRUE(writePackageFile(prepared.plan, out).ok);
    struct stat status {};
    ASSERT_EQ(::stat(out.c_str(), &status), 0);
    // The mask drops the file type bits that st_mode also carries and keeps the permission bits.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    // Shows that the file was really replaced; an untouched old package would keep its mode as
    // well.
    EXPECT_NE(readFile(out), "an older package");
}

TEST_F(BuilderTest, LeftoversOfAKilledPackAreRemovedByTheNextPackIntoTheFolder) {
    writeFile(data / "a.txt", "abc");
    const BuildPreparation prepared = prepareBuild(options());
    // The output gets a folder of its own, so the listing at the end holds nothing but packages
    // and temporary files.
    const fs::path out = dir / "out" / "mod.rmd";
    fs::create_directories(out.parent_path());
    // A pack killed in the middle of its write: its temporary file stays, nobody holds it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        kit::files::TemporaryFile part;
        // SIGKILL ends the child without running destructors, so the temporary file cannot clean
        // up after itself. If open or write fails, the child exits with 1 instead, and the
        // WIFSIGNALED check in the parent reports it.
        if (part.open(dir / "out" / "other.rmd") && part.write("half a package")) {
            ::kill(::getpid(), SIGKILL);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    // Confirms the leftover exists before the pack; without it the test could pass with nothing to
    // clean up.
    ASSERT_TRUE(partialFileLeft(out.parent_path()));
    // A pack that is running meanwhile keeps its file.
    kit::files::TemporaryFile running;
    ASSERT_TRUE(running.open(dir / "out" / "running.rmd"));

    ASSERT_TRUE(writePackageFile(prepared.plan, out).ok);
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(out.parent_path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    // The killed child's file must be gone, leaving the one still held open and the new package.
    // The check by index relies on the temporary name sorting before mod.rmd.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], running.path().filename().string());
    EXPECT_EQ(names[1], "mod.rmd");
}

TEST_F(BuilderTest, TextsBeyondLatin1AreRefusedNamingTheFieldAndCharacters) {
    // The pointer to member lets one loop type into different option fields. The stored text is
    // compared only for accepted rows.
    struct Case {
        std::string BuildOptions::*field;
        std::string typed;
        std::string message; // empty: accepted
        std::string stored;
    };
    // Each character that cannot be stored is named once, in order of appearance: "罗 罗" lists it a
    // single time, and 𝔸, four bytes in UTF-8, counts as one character. In "ü€" only the euro sign
    // is named, since ü is in Latin-1. For accepted text, é changes from the bytes C3 A9 to the
    // single byte E9; a lone E9 before "g" is not valid UTF-8 and passes unchanged.
    const std::vector<Case> cases = {
        {&BuildOptions::modName, "罗马",
         "The mod name holds characters that a package cannot store: \"罗\", \"马\". "
         "Use letters, digits and signs of the Western European (Latin-1) set instead.",
         ""},
        {&BuildOptions::modName, "Rome 𝔸 and 罗 罗",
         "The mod name holds characters that a package cannot store: \"𝔸\", "
         "\"罗\". Use letters, digits and signs of the Western European "
         "(Latin-1) set instead.",
         ""},
        {&BuildOptions::postInstall, "data\\ü€.exe",
         "The post-install executable holds characters that a package "
         "cannot store: \"€\". Use letters, digits and signs of the "
         "Western European (Latin-1) set instead.",
         ""},
        // Latin-1 letters become the package's 8-bit text; bytes that are no UTF-8 stay as they are.
        {&BuildOptions::modName, "Légion", "", "L\xE9gion"},
        {&BuildOptions::modName, "L\xE9gion", "", "L\xE9gion"},
    };
    for (const Case& c : cases) {
        BuildOptions o = options();
        o.*c.field = c.typed;
        // Converts the fields in place and returns an empty string on success.
        const std::string message = takeTypedTexts(o);
        EXPECT_EQ(message, c.message) << c.typed;
        // A refusal must leave the field exactly as typed.
        EXPECT_EQ(o.*c.field, c.message.empty() ? c.stored : c.typed) << c.typed;
    }
}

TEST_F(BuilderTest, PackageFileThatCannotBeCreated) {
    writeFile(data / "a.txt", "abc");
    const BuildPreparation prepared = prepareBuild(options());
    // Two ways to fail at opening: the parent folder does not exist, and the output path is itself
    // a folder.
    for (const fs::path& out : {dir / "no such folder" / "out.rmd", dir.path()}) {
        const BuildResult result = writePackageFile(prepared.plan, out);
        EXPECT_FALSE(result.ok) << out;
        // The window's words, then which file and why.
        ASSERT_EQ(result.messages.size(), 1u) << out;
        // Compares the start only, up to the colon, because the reason after it comes from the
        // system.
        EXPECT_EQ(result.messages[0].rfind(
                      std::string(kPackageOpenFailed) + "\ncannot write " + out.string() + ": ", 0),
                  0u)
            << result.messages[0];
    }
}

// A file of `size` bytes that takes no disk space (a hole), for sizes at the format's 4 GiB limit.
void makeSparseFile(const fs::path& file, std::uint64_t size) {
    fs::create_directories(file.parent_path());
    // O_TRUNC lets a later call reuse the same path with a smaller size.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // ASSERT macros need a function returning void, and a failure here leaves this helper, not the
    // calling test.
    ASSERT_GE(fd, 0) << file;
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0) << file;
    ::close(fd);
}

// Names only: the folder may hold sparse files of several GiB.
bool partialFileLeft(const fs::path& folder) {
    // Looks at the folder itself and not below it, so pass the folder that holds the output.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (kit::files::isPartFileName(entry.path().filename().string())) {
            return true;
        }
    }
    return false;
}

TEST_F(BuilderTest, ContentsAroundTheCopyPieceSizeReadBack) {
    // Small files gather in one buffer, larger ones are copied whole; sizes on both sides of the piece size,
    // in several folders, mixed in listing order, and the output on another file system when there is one
    // (the copy then goes through the buffer).
    const std::size_t piece = 256u << 10;
    // With a piece of 262144 bytes, the sizes cover an empty file, one byte either side of a whole
    // piece, exactly three pieces, both sides of half a piece, and 1048579 bytes, which is four
    // pieces and 3 bytes.
    const std::vector<std::size_t> sizes = {0,         1, piece - 1, piece,         piece + 1,
                                            3 * piece, 5, piece / 2, piece / 2 + 1, (1u << 20) + 3};
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        std::string bytes(sizes[i], '\0');
        for (std::size_t j = 0; j < bytes.size(); ++j) {
            // The pattern repeats every 251 bytes, which does not divide the piece size, so a
            // repeated or misplaced piece shows. In file 0, byte 0 is 0 but byte 262144, the first
            // of the second piece, is 48. The i * 7 term makes files start differently: file 1 at
            // 7, file 2 at 14.
            bytes[j] = static_cast<char>((j * 131 + i * 7) % 251);
        }
        writeFile(data / ("f" + std::to_string(i % 3)) / ("file" + std::to_string(i) + ".bin"), bytes);
    }
    std::vector<fs::path> outputs = {dir / "out.rmd"};
    if (fs::is_directory("/dev/shm")) {
        // This folder is shared by the whole machine, so the process id keeps parallel runs from
        // writing the same file.
        outputs.push_back(fs::path("/dev/shm") /
                          ("lantrix-builder-test-" + std::to_string(::getpid()) + ".rmd"));
    }
    const BuildPreparation prepared = prepareBuild(options());
    ASSERT_EQ(prepared.status, BuildPreparation::Status::Ready) << prepared.message;
    for (const fs::path& out : outputs) {
        const BuildResult result = writePackageFile(prepared.plan, out);
        ASSERT_TRUE(result.ok) << out << ": " << result.messages.front();
        const PackageRead read = readPackageFile(out);
        ASSERT_TRUE(read) << out << ": " << read.error;
        const std::string bytes = readFile(out);
        // Removed before the checks, since a failing ASSERT would leave the test and strand the
        // copy in /dev/shm.
        fs::remove(out);
        ASSERT_EQ(read.package->records.size(), sizes.size());
        for (std::size_t i = 0; i < read.package->records.size(); ++i) {
            const Record& r = read.package->records[i];
            // Record i belongs to plan entry i, so the source is found by index and the comparison
            // also covers the record order.
            EXPECT_EQ(bytes.substr(read.package->contentOffset(i), r.size),
                      readFile(prepared.plan.entries[i].source))
                << out << " " << r.path;
        }
    }
}

TEST_F(BuilderTest, ScanFollowsLinksButEntersNoFolderTwice) {
    writeFile(data / "a.txt", "a");
    writeFile(data / "sub" / "b.txt", "b");
    writeFile(dir / "outside.txt", "o");
    fs::create_directory_symlink(data, data / "sub" / "back"); // leads back to a folder being scanned
    // The link dangles until the next line creates its target, which is fine because the scan runs
    // later.
    fs::create_directory_symlink(dir / "elsewhere", data / "linked");
    writeFile(dir / "elsewhere" / "c.txt", "c");
    fs::create_symlink(dir / "outside.txt", data / "link.txt");
    std::vector<std::string> files = scanFolderTexts(data.string());
    std::sort(files.begin(), files.end());
    // Files reached through a link are listed under the link's path, not the target's. The link
    // back to data adds nothing, so a.txt and b.txt appear once each.
    EXPECT_EQ(files, (std::vector<std::string>{(data / "a.txt").string(), (data / "link.txt").string(),
                                               (data / "linked" / "c.txt").string(),
                                               (data / "sub" / "b.txt").string()}));
    // A trailing slash on the folder must give the same four files.
    std::vector<fs::path> paths = scanFolder(data.string() + "/");
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths.front(), data / "a.txt");
    EXPECT_EQ(paths.size(), 4u);
}

TEST_F(BuilderTest, SourceThatIsNoRegularFileFailsWithoutWaiting) {
    writeFile(data / "a.txt", "abc");
    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here,
    // so a plain open would hang the test.
    ASSERT_EQ(::mkfifo((data / "pipe").c_str(), 0644), 0);
    const BuildPreparation prepared = prepareBuild(options());
    ASSERT_EQ(prepared.status, BuildPreparation::Status::Ready) << prepared.message;
    const BuildResult result = writePackageFile(prepared.plan, dir / "out.rmd");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.messages, (std::vector<std::string>{sourceFailedMessage((data / "pipe").string()),
                                                         std::string(kPackageFailed)}));
    EXPECT_FALSE(fs::exists(dir / "out.rmd"));
    EXPECT_FALSE(partialFileLeft(dir.path()));
}

TEST_F(BuilderTest, TheFormatsFourGibLimitIsNamedWithTheFile) {
    // The largest value of an unsigned 32-bit field, 4294967295, one byte short of 4 GiB.
    const std::uint64_t limit = 0xFFFFFFFFull;
    EXPECT_EQ(kMaxPackageBytes, limit);
    EXPECT_EQ(
        sourceTooBigMessage("/m/data/big.bin", 5368709120ull),
        "File /m/data/big.bin is 5368709120 bytes, over the RMOD format's limit of 4294967295 bytes (4 GiB) "
        "for one file.");
    EXPECT_EQ(packageTooBigMessage("/m/data/big.bin", 4294967296ull),
              "With file /m/data/big.bin the RMOD would be 4294967296 bytes, over the RMOD format's limit of "
              "4294967295 bytes (4 GiB).");

    // The head of a package holding data\a.txt and data\big.bin: header, two records, data-length field.
    const std::uint64_t head = kHeaderSize + 4 + (kRecordFixedSize + 11) + (kRecordFixedSize + 13);
    const std::string big = (data / "big.bin").string();
    // The first two files are too big by themselves, so the source is named as failed as well.
    // Both limit + 1 and 8 GiB have all low 32 bits zero, so a size cut to 32 bits would look like
    // an empty file. The last two fit alone and fail on the total: in the final row, head + 3 +
    // (limit - head - 3 + 1) is limit + 1, the smallest overflow.
    const struct {
        const char* what;
        std::uint64_t size; // of data\big.bin, written after data\a.txt (3 bytes)
        std::vector<std::string> messages;
    } cases[] = {
        {"one file past the limit",
         limit + 1,
         {sourceFailedMessage(big), sourceTooBigMessage(big, limit + 1), std::string(kPackageFailed)}},
        {"a file of 8 GiB",
         8ull << 30,
         {sourceFailedMessage(big), sourceTooBigMessage(big, 8ull << 30), std::string(kPackageFailed)}},
        {"a file at the limit, which the head takes past it",
         limit,
         {packageTooBigMessage(big, head + 3 + limit), std::string(kPackageFailed)}},
        {"one byte too many in all",
         limit - head - 3 + 1,
         {packageTooBigMessage(big, limit + 1), std::string(kPackageFailed)}},
    };
    writeFile(data / "a.txt", "abc");
    const fs::path out = dir / "out.rmd";
    writeFile(out, "an older package");
    for (const auto& c : cases) {
        makeSparseFile(big, c.size);
        BuildPreparation prepared = prepareBuild(options());
        ASSERT_EQ(prepared.status, BuildPreparation::Status::Ready) << c.what << ": " << prepared.message;
        // The small file first, so the limit is met on the second one, before its bytes are copied.
        auto& entries = prepared.plan.entries;
        std::sort(entries.begin(), entries.end(),
                  [](const BuildEntry& a, const BuildEntry& b) { return a.record.path < b.record.path; });
        RecordingProgress progress;
        const BuildResult result = writePackageFile(prepared.plan, out, &progress);
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_EQ(result.messages, c.messages) << c.what;
        // The old package is written once, before the loop, so it has to survive each failed
        // round.
        EXPECT_EQ(readFile(out), "an older package") << c.what;
        EXPECT_FALSE(partialFileLeft(dir.path())) << c.what;
    }
}

} // namespace
} // namespace lantrix
