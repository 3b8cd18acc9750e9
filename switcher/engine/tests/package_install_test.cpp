/*
 * Installs and uninstalls single packages in a small game folder and compares pairs of packages
 * for shared paths. The tests build a package's bytes in memory, write them into the game folder,
 * run the operation and compare the folder's tree with one taken beforehand, while the log shows
 * what was reported. Since the package lies inside the folder, the first tree has to be taken
 * after the package is written. Deleting the lantrix folder between install and uninstall stands
 * for an install by an older version, which leaves the uninstall only the package file and the
 * backups to go by.
 */
#include "lantrix/package_install.h"

#include "lantrix/folder_changes.h"
#include "lantrix/game_operations.h"
#include "lantrix/installer.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace lantrix {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

// Keeps the path exactly as given, separators and case included, since several tests depend on odd
// spellings.
Record file(std::string path) {
    return Record{kFileRecord, 0, kReservedWord, std::move(path)};
}
Record rec(std::uint32_t type, std::string path) {
    return Record{type, 0, kReservedWord, std::move(path)};
}

// Positions are appended and never cleared, so one object used for two operations holds those of
// both; check them before the second.
struct RecordingProgress : Progress {
    void setRange(int minimum, int maximum) override { range = {minimum, maximum}; }
    void setPosition(int position) override { positions.push_back(position); }
    // Shows that setRange was not called, as the range a test expects starts at 0.
    std::pair<int, int> range{-1, -1};
    std::vector<int> positions;
};

// Wraps the operations so that a test can ask for plain success, and gives it the folder's tree
// and the log to look at. The log lies outside the game folder and collects everything the test
// does.
class PackageInstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        game = dir / "game";
        writeFile(game / "data/export_descr_unit.txt", "game units\r\n");
        writeFile(game / "data/old.txt", "old");
        writeFile(game / "RomeTW.exe", "exe");
        log.open(dir / "errorLog.txt");
    }
    // Writing to a name already in use replaces that package, which some tests use to save a new
    // version over an installed one.
    fs::path writePackage(const std::string& name, const std::string& bytes) {
        writeFile(game / name, bytes);
        return game / name;
    }
    std::string logText() { return readFile(dir / "errorLog.txt"); }
    // Searches the log from the start of the test, so a match may come from any earlier operation
    // in it.
    bool logHas(const std::string& text) { return logText().find(text) != std::string::npos; }
    // The game folder without switcher.ini and Lantrix's own folder.
    testing::Tree gameTree() {
        testing::Tree tree = testing::snapshot(game);
        for (auto it = tree.begin(); it != tree.end();) {
            // Matches the folder and what is below it. The slash in the prefix keeps a name that
            // merely begins with lantrix in the tree.
            const bool ours =
                it->first == "switcher.ini" || it->first == "lantrix" || it->first.rfind("lantrix/", 0) == 0;
            // Erasing returns the next element, as the erased iterator may not be advanced any
            // more.
            it = ours ? tree.erase(it) : std::next(it);
        }
        return tree;
    }
    bool install(const fs::path& package, ErrorLog& to, Progress* progress = nullptr) {
        return installIntoGame(game, package, to, progress).ok;
    }
    bool uninstall(const fs::path& package, ErrorLog& to, Progress* progress = nullptr) {
        return uninstallFromGame(game, package, to, progress).ok;
    }

    testing::TempDir dir;
    fs::path game;
    ErrorLog log;
};

// One record of each kind that changes files: one replaces a game file, one adds a file in a new
// folder, one removes a game file. The removal has no bytes, hence three records and two contents.
std::string sampleMod() {
    return packageBytes("Sample", 1.0f,
                        {file("data\\export_descr_unit.txt"), file("data\\sub\\new.txt"),
                         rec(kRemovalRecord, "data\\old.txt")},
                        {"mod units\n", "new"});
}

TEST_F(PackageInstallTest, InstallThenUninstallLeavesTheGameAsItWas) {
    const fs::path package = writePackage("sample.rmd", sampleMod());
    const testing::Tree before = gameTree();
    RecordingProgress progress;
    const OperationResult installed = installIntoGame(game, package, log, &progress);
    ASSERT_TRUE(installed.ok) << logText();
    EXPECT_EQ(installed.displayText, "Sample v1.00");
    // One step per record. The position is set as a record begins, so it ends at 2 and does not
    // reach 3.
    EXPECT_EQ(progress.range, std::make_pair(0, 3));
    EXPECT_EQ(progress.positions, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(readFile(game / "data/export_descr_unit.txt"), "mod units\n");
    EXPECT_EQ(readFile(game / "data/sub/new.txt"), "new");
    EXPECT_FALSE(fs::exists(game / "data/old.txt"));

    const std::string g = game.string();
    // Searched as one string, so these lines must follow each other with nothing in between. The
    // removal gets an "Installing file" line but no success line of its own.
    EXPECT_TRUE(logHas("---Installing rmd package " + package.string() +
                       "\r\n"
                       "---Installing file " +
                       g +
                       "/data/export_descr_unit.txt\r\n---Successfully installed file\r\n"
                       "---Installing file " +
                       g +
                       "/data/sub/new.txt\r\n---Successfully installed file\r\n"
                       "---Installing file " +
                       g +
                       "/data/old.txt\r\n"
                       "---Successfully installed rmd package\r\n"))
        << logText();

    ASSERT_TRUE(uninstall(package, log, &progress)) << logText();
    testing::Tree after = gameTree();
    // Drops just the folder's own entry. A file left inside it has a separate key and would still
    // fail the comparison.
    after.erase("data/sub"); // folders made at install stay
    EXPECT_EQ(after, before);
    EXPECT_TRUE(logHas("---Successfully uninstalled rmd package\r\n"));
}

TEST_F(PackageInstallTest, UninstallOfAPackageRebuiltSinceKeepsTheGameFilesItNeverReplaced) {
    // The author installs a mod with an older version, then saves a new version over the same package file
    // and uninstalls.
    writeFile(game / "data/descr_regions.txt", "game regions, a file the first version did not touch");
    const fs::path package = writePackage(
        "mod.rmd", packageBytes("Mod", 1.0f, {file("data\\export_descr_unit.txt")}, {"v1 units"}));
    ASSERT_TRUE(install(package, log)) << logText();
    fs::remove_all(game / "lantrix"); // installed by an older version, which kept no install record
    // The uninstall now reads a table that names one file too many. Only export_descr_unit.txt has
    // a backup from the first version; descr_regions.txt has none, so treating it as the package's
    // own would delete a game file that nothing could bring back.
    writePackage("mod.rmd",
                 packageBytes("Mod", 1.1f,
                              {file("data\\export_descr_unit.txt"), file("data\\descr_regions.txt")},
                              {"v2 units", "v2 regions"}));
    ASSERT_TRUE(uninstall(package, log)) << logText();
    EXPECT_EQ(readFile(game / "data/export_descr_unit.txt"), "game units\r\n");
    EXPECT_EQ(readFile(game / "data/descr_regions.txt"),
              "game regions, a file the first version did not touch");
    EXPECT_TRUE(
        logHas("---Kept file not installed by this package " + (game / "data/descr_regions.txt").string()))
        << logText();
}

TEST_F(PackageInstallTest, DamagedPackagesChangeNothing) {
    const std::string good = sampleMod();
    std::string negative = good;
    // Four bytes of FF are -1 as a signed 32-bit number in either byte order.
    negative[44] = '\xFF', negative[45] = '\xFF', negative[46] = '\xFF', negative[47] = '\xFF';
    // Where a bad path follows data\ok.txt, the good record must not be applied either: the whole
    // table is checked before the first write. For a duplicate the error names the second
    // spelling, as data\a.txt and DATA/A.txt are one target.
    const struct {
        const char* what;
        std::string bytes;
        std::string error;
    } cases[] = {
        {"truncated", good.substr(0, good.size() - 1), "Bad data offsets when reading rmd file"},
        {"padded", good + "x", "Bad data offsets when reading rmd file"},
        {"empty", "", "Bad fp passed to read header fn"},
        {"negative count", negative, "Bad fp passed to fileinfo read fn"},
        {"garbage", std::string(300, '\x5A'), "Bad fp passed to fileinfo read fn"},
        {"escaping path",
         packageBytes("evil", 1.0f, {file("data\\ok.txt"), file("data\\..\\..\\outside.txt")}, {"1", "2"}),
         "Unsafe path in rmd file: data\\..\\..\\outside.txt"},
        {"absolute path",
         packageBytes("evil", 1.0f, {file("data\\ok.txt"), file("/tmp/outside.txt")}, {"1", "2"}),
         "Unsafe path in rmd file: /tmp/outside.txt"},
        {"drive letter", packageBytes("evil", 1.0f, {rec(kRemovalRecord, "C:\\Windows\\win.ini")}, {}),
         "Unsafe path in rmd file: C:\\Windows\\win.ini"},
        {"duplicate target", packageBytes("dup", 1.0f, {file("data\\a.txt"), file("DATA/A.txt")}, {"1", "2"}),
         "Duplicate path in rmd file: DATA/A.txt"},
        {"backup name",
         packageBytes("evil", 1.0f,
                      {file("data\\ok.txt"), file("data\\units.txt_BACKUP_BY_INSTALLER_DONOT_DELETE")},
                      {"1", "2"}),
         "Unsafe path in rmd file: data\\units.txt_BACKUP_BY_INSTALLER_DONOT_DELETE"},
        // Lantrix's own names: the lock, the journal, records, its folder, switcher.ini and the log.
        {"the lock", packageBytes("evil", 1.0f, {file("data\\ok.txt"), file("lantrix\\lock")}, {"1", "2"}),
         "Reserved path in rmd file: lantrix\\lock"},
        {"the journal moved away", packageBytes("evil", 1.0f, {rec(kRemovalRecord, "Lantrix/Journal")}, {}),
         "Reserved path in rmd file: Lantrix/Journal"},
        {"a planted record",
         packageBytes("evil", 1.0f, {file(".\\LANTRIX\\record-0000000000000000.txt")}, {"1"}),
         "Reserved path in rmd file: .\\LANTRIX\\record-0000000000000000.txt"},
        {"the lantrix folder", packageBytes("evil", 1.0f, {rec(kRemovalRecord, "lantrix\\")}, {}),
         "Reserved path in rmd file: lantrix\\"},
        {"switcher.ini", packageBytes("evil", 1.0f, {file("SWITCHER.INI")}, {"0\r\r\n"}),
         "Reserved path in rmd file: SWITCHER.INI"},
        {"the log", packageBytes("evil", 1.0f, {rec(kInstallRunRecord, "errorlog.TXT")}, {}),
         "Reserved path in rmd file: errorlog.TXT"},
    };
    // Where the escaping path would lead: from game/data two levels up is the folder that holds
    // the game folder.
    const fs::path outside = dir / "outside.txt";
    for (const auto& c : cases) {
        const fs::path package = writePackage("bad.rmd", c.bytes);
        const testing::Tree before = gameTree();
        EXPECT_FALSE(install(package, log)) << c.what;
        // The uninstall has to refuse the package as well, since it could otherwise move or delete
        // files by the same bad paths.
        EXPECT_FALSE(uninstall(package, log)) << c.what;
        EXPECT_EQ(gameTree(), before) << c.what;
        EXPECT_FALSE(fs::exists(outside)) << c.what;
        EXPECT_TRUE(logHas("---Error: " + c.error + "\r\n")) << c.what;
        // The log is not cleared between cases, so this also covers all the cases before.
        EXPECT_FALSE(logHas("---Installing file")) << c.what;
    }
}

TEST_F(PackageInstallTest, MissingPackage) {
    const testing::Tree before = gameTree();
    EXPECT_FALSE(install(game / "gone.rmd", log));
    EXPECT_EQ(gameTree(), before);
    EXPECT_TRUE(logHas("---Error: Install failed, could not open install package\r\n")) << logText();
    // A package installed without an install record (by an older version) is uninstalled from its package
    // file, which is gone.
    const fs::path package = writePackage("sample.rmd", sampleMod());
    ASSERT_TRUE(install(package, log)) << logText();
    fs::remove_all(game / "lantrix");
    fs::remove(package);
    // Taken after the package file was deleted, because that file is part of the tree.
    const testing::Tree installed = gameTree();
    EXPECT_FALSE(uninstall(package, log));
    EXPECT_EQ(gameTree(), installed);
    EXPECT_TRUE(logHas("---Error: Uninstall failed, could not open mod package\r\n")) << logText();
}

TEST_F(PackageInstallTest, FailedRecordRollsBackWhatWasApplied) {
    // The last file cannot be created (a full disk): the change that creates it fails. After it an install
    // makes 7 more changes: the file's bytes, the flush, the record, switcher.ini, the committed journal, its
    // removal and the folder's flush.
    fs::create_directories(game / "data/blocker");
    const fs::path package = writePackage(
        "roll.rmd", packageBytes("Roll", 1.0f,
                                 {file("data\\export_descr_unit.txt"), file("data\\new\\deep\\n.txt"),
                                  rec(kRemovalRecord, "data\\old.txt"), file("data\\blocker\\f.txt")},
                                 {"mod", "n", "t"}));
    const testing::Tree before = gameTree();
    // A complete run counts the changes, so that the failing one can be given by its distance from
    // the end.
    const std::uint64_t start = changes::changesMade();
    ASSERT_TRUE(install(package, log));
    const std::uint64_t total = changes::changesMade() - start;
    ASSERT_TRUE(uninstall(package, log));
    // Uninstalling leaves the folders it finds. They must go, or the second install would skip
    // creating them, make fewer changes and fail at another place.
    fs::remove_all(game / "data/new");
    ASSERT_EQ(gameTree(), before);
    // With 20 changes in all this would fail number 13, which has exactly seven after it. The
    // count begins anew at this call.
    changes::failChange(total - 7, ENOSPC);
    EXPECT_FALSE(install(package, log));
    changes::failChange(0, 0);
    // The tree from before has no data/new, so a rollback, unlike an uninstall, must also remove
    // the folders it made.
    EXPECT_EQ(gameTree(), before);
    const std::string g = game.string();
    EXPECT_TRUE(logHas("---Error: Failed to write file " + g + "/data/blocker/f.txt\r\n")) << logText();
    // Undone in the reverse of the table's order. The blocker's file is not listed, because it was
    // never applied.
    EXPECT_TRUE(logHas("---Failed installed file\r\n"
                       "---Rolling back file " +
                       g +
                       "/data/old.txt\r\n"
                       "---Rolling back file " +
                       g +
                       "/data/new/deep/n.txt\r\n"
                       "---Rolling back file " +
                       g +
                       "/data/export_descr_unit.txt\r\n"
                       "---Rolled back rmd package\r\n"))
        << logText();
}

// A table without records is valid: both operations succeed with nothing to do.
TEST_F(PackageInstallTest, EmptyTableInstallsNothing) {
    const fs::path package = writePackage("empty.rmd", packageBytes("Empty", 0.5f, {}, {}));
    const testing::Tree before = gameTree();
    EXPECT_TRUE(install(package, log));
    EXPECT_TRUE(uninstall(package, log));
    EXPECT_EQ(gameTree(), before);
}

TEST_F(PackageInstallTest, ProgramsRunInTableOrder) {
    // pre-uninstall, pre-install's file, pre-install run, other file, post-install run.
    const std::string script = "#!/bin/sh\necho \"$0\" >> order.txt\n";
    // The pre.sh file is written between its two run records, so at install it is there before the
    // record that runs it.
    const fs::path package =
        writePackage("prog.rmd", packageBytes("Prog", 1.0f,
                                              {rec(kUninstallRunRecord, "data\\pre.sh"), file("data\\pre.sh"),
                                               rec(kInstallRunRecord, "data\\pre.sh"), file("data\\post.sh"),
                                               rec(kInstallRunRecord, "data\\post.sh")},
                                              {script, script}));
    ASSERT_TRUE(install(package, log)) << logText();
    // Files written by the installer are not executable: the programs could not start, the install goes on.
    EXPECT_TRUE(logHas("---Could not start program " + (game / "data/pre.sh").string()));
    fs::permissions(game / "data/pre.sh", fs::perms::owner_all);
    // Made executable although it must not run: if the uninstall started it by mistake, a second
    // line in order.txt would show it.
    fs::permissions(game / "data/post.sh", fs::perms::owner_all);
    ASSERT_TRUE(uninstall(package, log)) << logText();
    // Only the pre-uninstall program runs at uninstall, before its own file is taken away.
    EXPECT_EQ(readFile(game / "order.txt"), (game / "data/pre.sh").string() + "\n");
    // The script was still there when the uninstall ran it and is gone now, so the run came before
    // the removal.
    EXPECT_FALSE(fs::exists(game / "data/pre.sh"));
}

TEST_F(PackageInstallTest, UninstallFindsBackupsUnderAnotherSpelling) {
    // With the install record, and without one (a package installed by an older version).
    for (const bool withRecord : {true, false}) {
        // The file on disk has a capital U while the package stores units.txt. The second round
        // starts from the same content.
        writeFile(game / "data/Units.txt", "game");
        const fs::path package =
            writePackage("case.rmd", packageBytes("Case", 1.0f, {file("data\\units.txt")}, {"mod"}));
        ASSERT_TRUE(install(package, log)) << logText();
        // The mod's bytes go into the existing file and its spelling stays.
        EXPECT_EQ(readFile(game / "data/Units.txt"), "mod");
        if (!withRecord) {
            fs::remove_all(game / "lantrix");
        }
        // With the target gone, its spelling on disk cannot be found from the file itself. Only
        // the backup, Units.txt with the suffix, still shows it, and the uninstall has to find
        // that from the stored units.txt.
        fs::remove(game / "data/Units.txt"); // the user deleted the mod's file
        ASSERT_TRUE(uninstall(package, log)) << withRecord << logText();
        EXPECT_EQ(readFile(game / "data/Units.txt"), "game") << withRecord;
    }
}

// Paths are resolved through folder listings kept for the whole operation; what the install itself made (a
// folder, a backup) must be found by the records after it, under any spelling, as a fresh look would.
TEST_F(PackageInstallTest, LaterRecordsFindWhatEarlierRecordsMade) {
    // Replaces the usual data folder by one spelled Data, so the stored paths below cannot match
    // the disk letter for letter.
    fs::remove_all(game / "data");
    writeFile(game / "Data/Units.txt", "game");
    const std::vector<Record> records = {
        file("data\\units.txt"),       // the game's Data/Units.txt, found by listing Data; gets a backup
        file("data\\New\\a.txt"),      // makes Data/New
        file("DATA\\NEW\\b.txt"),      // into the folder just made
        file("data\\new\\Sub\\c.txt"), // makes Data/New/Sub
        file("data\\NEW\\SUB\\d.txt"), // into the folder just made, two levels down
    };
    const fs::path package =
        writePackage("made.rmd", packageBytes("Made", 1.0f, records, {"mod", "a", "b", "c", "d"}));
    const testing::Tree before = gameTree();
    ASSERT_TRUE(install(package, log)) << logText();
    // The expected tree is the old one plus what the install makes. A new folder takes the
    // spelling of the record that made it, so NEW and new both lead into Data/New and SUB into
    // Sub, without a second folder beside it.
    testing::Tree installed = before;
    installed["Data/Units.txt"] = "mod";
    // The backup follows the spelling on disk, not the one in the package.
    installed["Data/Units.txt_BACKUP_BY_INSTALLER_DONOT_DELETE"] = "game";
    installed["Data/New"] = "<dir>";
    installed["Data/New/a.txt"] = "a";
    installed["Data/New/b.txt"] = "b";
    installed["Data/New/Sub"] = "<dir>";
    installed["Data/New/Sub/c.txt"] = "c";
    installed["Data/New/Sub/d.txt"] = "d";
    EXPECT_EQ(gameTree(), installed);

    ASSERT_TRUE(uninstall(package, log)) << logText();
    testing::Tree after = gameTree();
    after.erase("Data/New/Sub"); // folders made at install stay
    after.erase("Data/New");
    EXPECT_EQ(after, before);

    // A record naming a backup name, in any spelling, would overwrite the game's own file kept there; such a
    // package is refused before anything is touched.
    const std::string backupPath = "data\\UNITS.TXT_backup_by_installer_donot_delete";
    const fs::path overBackup = writePackage(
        "over.rmd", packageBytes("Over", 1.0f, {file("data\\units.txt"), file(backupPath)}, {"mod", "over"}));
    // Installed first so that the backup really exists and holds "game"; the refused package would
    // have replaced it.
    ASSERT_TRUE(install(package, log)) << logText();
    const testing::Tree withBackup = gameTree();
    EXPECT_FALSE(install(overBackup, log));
    EXPECT_TRUE(logHas("---Error: Unsafe path in rmd file: " + backupPath + "\r\n"));
    EXPECT_EQ(gameTree(), withBackup);
}

TEST_F(PackageInstallTest, ConflictCheck) {
    // The shared path is reported in the first package's spelling. A removed folder conflicts with
    // files below it, whichever package removes it, but only at a separator: data\maps does not
    // cover data\maps_old. An unsafe path counts as a conflict without naming a path.
    const struct {
        const char* what;
        std::vector<Record> a;
        std::vector<Record> b;
        bool conflict;
        std::string shared;
    } cases[] = {
        {"same file",
         {file("data\\export_descr_unit.txt")},
         {file("data\\x.txt"), file("data\\export_descr_unit.txt")},
         true,
         "data\\export_descr_unit.txt"},
        {"removal against file",
         {rec(kRemovalRecord, "data\\foo.txt")},
         {file("data\\foo.txt")},
         true,
         "data\\foo.txt"},
        {"same program",
         {rec(kInstallRunRecord, "data\\s.exe")},
         {rec(kInstallRunRecord, "data\\s.exe")},
         true,
         "data\\s.exe"},
        {"case and separators", {file("data\\A.txt")}, {file("data/a.txt")}, true, "data\\A.txt"},
        {"different files", {file("data\\a.txt")}, {file("data\\b.txt")}, false, ""},
        {"empty tables", {}, {}, false, ""},
        {"unsafe path", {file("data\\a.txt")}, {file("..\\a.txt")}, true, ""},
        {"removed folder holding a file",
         {file("data\\maps\\a.tga")},
         {rec(kRemovalRecord, "data\\Maps")},
         true,
         "data\\maps\\a.tga"},
        {"file inside a removed folder",
         {rec(kRemovalRecord, "data\\maps")},
         {file("data\\maps\\a.tga")},
         true,
         "data\\maps"},
        {"similar folder names",
         {rec(kRemovalRecord, "data\\maps")},
         {file("data\\maps_old\\a.tga")},
         false,
         ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> contentsA(c.a.size(), "1"), contentsB(c.b.size(), "2");
        const fs::path a = writePackage("a.rmd", packageBytes("A", 1.0f, c.a, contentsA));
        const fs::path b = writePackage("b.rmd", packageBytes("B", 1.0f, c.b, contentsB));
        // New for each case, so where nothing is shared it must come back empty and not hold the
        // path of the case before.
        std::string shared;
        EXPECT_EQ(packagesConflict(a, b, log, &shared), c.conflict) << c.what;
        EXPECT_EQ(shared, c.shared) << c.what;
    }
    const fs::path a = writePackage("a.rmd", packageBytes("A", 1.0f, {file("data\\a.txt")}, {"1"}));
    EXPECT_TRUE(packagesConflict(a, a, log)) << "a package conflicts with itself";
    // A package that cannot be read counts as conflicting, on either side, because nothing shows
    // that the two are apart.
    EXPECT_TRUE(packagesConflict(a, game / "missing.rmd", log));
    EXPECT_TRUE(packagesConflict(game / "missing.rmd", a, log));
    EXPECT_TRUE(logHas("---Error: Bad fp passed to read header fn\r\n"));
    // The data length is not consulted: a padded package is still compared.
    const fs::path padded =
        writePackage("p.rmd", packageBytes("P", 1.0f, {file("data\\z.txt")}, {"1"}) + "pad");
    EXPECT_FALSE(packagesConflict(a, padded, log));
}

} // namespace
} // namespace lantrix
