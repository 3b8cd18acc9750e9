// What each kind of record does to the game folder at install and at uninstall, through the one install and
// uninstall operation: backups, removals, folders, programs, the log lines of every step.
#include "lantrix/folder_changes.h"
#include "lantrix/installer.h"

#include "lantrix/game_operations.h"
#include "lantrix/package.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <algorithm>

#include <cstdlib>
#include <functional>
#include <unistd.h>

namespace lantrix {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

// Size stays 0 in these tests; the bytes of a file record go to packageBytes separately, matched
// to the file records in table order.
Record file(std::string path, std::uint32_t size = 0) {
    return Record{kFileRecord, size, kReservedWord, std::move(path)};
}
// For removal and program records, which take no entry in the contents list.
Record rec(std::uint32_t type, std::string path) {
    return Record{type, 0, kReservedWord, std::move(path)};
}

// Gives each test a fresh temporary folder holding a game folder and, beside it, the log. Tests
// lay out game files, run install() and uninstall(), then compare gameTree() or single files with
// what they expect.
class InstallerTest : public ::testing::Test {
protected:
    // The log lies beside the game folder, not in it, so it never shows up in a snapshot. The
    // empty data folder is why expected trees contain {"data", "<dir>"}.
    void SetUp() override {
        game = dir / "game";
        fs::create_directories(game / "data");
        log.open(dir / "errorLog.txt");
    }
    // Reads the whole log again on each call. It holds the lines of every operation run so far in
    // the test, so a match may come from an earlier step.
    std::string logText() { return readFile(dir / "errorLog.txt"); }
    bool logHas(const std::string& text) { return logText().find(text) != std::string::npos; }
    // The game folder without switcher.ini, Lantrix's own folder and the package files.
    testing::Tree gameTree() {
        testing::Tree tree = testing::snapshot(game);
        // erase() returns the next valid iterator, so the loop header must not advance it as well.
        // rfind(..., 0) == 0 is a prefix test: "lantrix/x" is dropped, "data/lantrix/x" stays.
        for (auto it = tree.begin(); it != tree.end();) {
            const bool ours = it->first == "switcher.ini" || it->first == "lantrix" ||
                              it->first.rfind("lantrix/", 0) == 0 || it->first.ends_with(".rmd");
            it = ours ? tree.erase(it) : std::next(it);
        }
        return tree;
    }
    // Writes the package into the game folder, replacing one of the same name. The default name is
    // the one uninstall() reads, so a test that passes another name must uninstall by itself.
    fs::path package(const std::vector<Record>& records, const std::vector<std::string>& contents,
                     const std::string& name = "p.rmd") {
        writeFile(game / name, packageBytes("P", 1.0f, records, contents));
        return game / name;
    }
    // Rewrites p.rmd on each call, so a later uninstall() works with the package of the latest
    // install().
    bool install(const std::vector<Record>& records, const std::vector<std::string>& contents = {}) {
        return installIntoGame(game, package(records, contents), log).ok;
    }
    bool uninstall() { return uninstallFromGame(game, game / "p.rmd", log).ok; }

    // Members are destroyed in reverse order, so the temporary folder outlives the log that was
    // opened inside it.
    testing::TempDir dir;
    fs::path game;
    ErrorLog log;
};

TEST_F(InstallerTest, BackupNameLiesBesideTheTarget) {
    EXPECT_EQ(backupName("/g/data/export_descr_unit.txt"),
              fs::path("/g/data/export_descr_unit.txt_BACKUP_BY_INSTALLER_DONOT_DELETE"));
    // Cut to 220 characters inside the file name.
    const std::string folder = "/g/data";
    // "/g/data/" takes 8 of the 220 characters, which leaves 212 of the 300 n's. With the 33
    // character suffix the name is 245 long, under the 255 bytes that common Linux file systems
    // allow.
    const std::string longName(300, 'n');
    const fs::path cut = backupName(folder + "/" + longName);
    EXPECT_EQ(cut.string(), (folder + "/" + longName).substr(0, 220) + "_BACKUP_BY_INSTALLER_DONOT_DELETE");
    // A folder longer than the cut: the backup still lies in the target's own folder.
    const std::string deep = "/" + std::string(230, 'd');
    // The folder alone is 231 characters, so a plain cut at 220 would fall inside it and name
    // another folder. Here the file name is kept whole instead.
    EXPECT_EQ(backupName(deep + "/a.txt").parent_path(), fs::path(deep));
    EXPECT_EQ(backupName(deep + "/a.txt").filename(), "a.txt_BACKUP_BY_INSTALLER_DONOT_DELETE");
}

TEST_F(InstallerTest, NewFileIsWrittenWithoutBackupAndDeletedAtUninstall) {
    ASSERT_TRUE(install({file("data\\new.txt")}, {"abc"})) << logText();
    EXPECT_EQ(readFile(game / "data/new.txt"), "abc");
    // Nothing stood at the target, so there was nothing to save, and uninstall has to delete the
    // file rather than restore one.
    EXPECT_FALSE(fs::exists(backupName(game / "data/new.txt")));
    ASSERT_TRUE(uninstall()) << logText();
    EXPECT_FALSE(fs::exists(game / "data/new.txt"));
    const std::string target = (game / "data/new.txt").string();
    EXPECT_TRUE(logHas("---Installing file " + target + "\r\n---Successfully installed file\r\n"))
        << logText();
    EXPECT_TRUE(logHas("---Uninstalling file " + target + "\r\n---Successfully uninstalled file\r\n"))
        << logText();
}

TEST_F(InstallerTest, GameFileIsBackedUpAndRestoredByteForByte) {
    // The length is given because the text holds a zero byte, where a plain C string would end: 4
    // letters, the zero, CR, LF and 0xFF make 8. A text-mode copy or a string-length copy would
    // change these bytes.
    const std::string original("orig\0\r\n\xFF", 8);
    writeFile(game / "data/unit.txt", original);
    ASSERT_TRUE(install({file("data\\unit.txt")}, {"mod!"})) << logText();
    EXPECT_EQ(readFile(game / "data/unit.txt"), "mod!");
    EXPECT_EQ(readFile(backupName(game / "data/unit.txt")), original);
    ASSERT_TRUE(uninstall()) << logText();
    // Comparing the whole tree also proves that the backup is gone after the restore; a leftover
    // would be an extra entry.
    EXPECT_EQ(gameTree(), (testing::Tree{{"data", "<dir>"}, {"data/unit.txt", original}}));
}

TEST_F(InstallerTest, TakenBackupNameIsNeverOverwritten) {
    writeFile(game / "data/unit.txt", "game");
    // The name the installer needs is already taken. Overwriting it could destroy the only copy of
    // an earlier original, so the install has to fail instead.
    writeFile(backupName(game / "data/unit.txt"), "older backup");
    const testing::Tree before = gameTree();
    // A file record and a removal record alike.
    for (const Record& r : {file("data\\unit.txt"), rec(kRemovalRecord, "data\\unit.txt")}) {
        // Only the file record gets contents; a removal record has none to store. The package is
        // rewritten for each record, so each is tried alone.
        const OperationResult result =
            installIntoGame(game,
                            package({r}, r.type == kFileRecord ? std::vector<std::string>{"mod"}
                                                               : std::vector<std::string>{}),
                            log);
        EXPECT_FALSE(result.ok) << r.type;
        EXPECT_EQ(gameTree(), before) << r.type;
    }
    EXPECT_TRUE(logHas("---Error: Backup fail: failed backup file for writing\r\n")) << logText();
}

TEST_F(InstallerTest, RemovalRecords) {
    // A missing file: nothing to do either way.
    ASSERT_TRUE(install({rec(kRemovalRecord, "data\\none.txt")})) << logText();
    // Uninstall has no backup to bring back here, and that counts as success, not as an error.
    ASSERT_TRUE(uninstall()) << logText();
    EXPECT_EQ(gameTree(), (testing::Tree{{"data", "<dir>"}}));
    // A file and a folder go to their backup names and come back.
    writeFile(game / "data/old.txt", "old");
    writeFile(game / "data/maps/m.txt", "map");
    const testing::Tree before = gameTree();
    ASSERT_TRUE(install({rec(kRemovalRecord, "data\\old.txt"), rec(kRemovalRecord, "data\\maps")}))
        << logText();
    EXPECT_FALSE(fs::exists(game / "data/old.txt"));
    EXPECT_FALSE(fs::exists(game / "data/maps"));
    // The folder is moved as a whole: only its own name gets the suffix, and the files inside keep
    // theirs.
    EXPECT_EQ(readFile(backupName(game / "data/maps") / "m.txt"), "map");
    ASSERT_TRUE(uninstall()) << logText();
    EXPECT_EQ(gameTree(), before);
}

TEST_F(InstallerTest, MissingFoldersAreCreatedForEveryRecordType) {
    // One record of each type, each with its own missing folders two levels deep, so no record can
    // profit from folders made for another. Only the first is a file record, hence the single
    // content "1".
    const std::vector<Record> records = {file("data\\a\\b\\f.txt"), rec(kRemovalRecord, "data\\c\\d\\x.txt"),
                                         rec(kInstallRunRecord, "data\\e\\f\\run.sh"),
                                         rec(kUninstallRunRecord, "data\\g\\h\\u.sh")};
    // Neither script exists, and the install still succeeds; a program that cannot start does not
    // fail its record.
    ASSERT_TRUE(install(records, {"1"})) << logText();
    for (const Record& r : records) {
        // The parent of the target is checked, such as data/g/h for the uninstall-run record,
        // whose folder is made at install although its program is not run then.
        EXPECT_TRUE(fs::is_directory(resolveStoredPath(game, r.path).parent_path())) << r.path;
    }
}

TEST_F(InstallerTest, FolderThatCannotBeCreatedFailsAndLeavesNothing) {
    writeFile(game / "data/blocker", "a file where a folder is needed");
    package({file("data\\blocker\\sub\\f.txt")}, {"1"});
    const testing::Tree before = gameTree();
    EXPECT_FALSE(installIntoGame(game, game / "p.rmd", log).ok);
    EXPECT_EQ(gameTree(), before);
    // The plan finds it before anything changes.
    EXPECT_TRUE(
        logHas("---Error: " + std::string(kPathThroughFile) + (game / "data/blocker").string() + "\r\n"))
        << logText();
}

TEST_F(InstallerTest, UnwritableFolderLeavesTheGameFileUntouched) {
    writeFile(game / "data/unit.txt", "game");
    package({file("data\\unit.txt")}, {"mod"});
    if (::geteuid() == 0) {
        // Permissions do not bind the superuser: the folder refuses the install's first file through the
        // change layer instead, as a read-only folder would.
        changes::startChangeLog();
        ASSERT_TRUE(installIntoGame(game, game / "p.rmd", log).ok);
        const std::vector<changes::Change> made = changes::takeChangeLog();
        ASSERT_TRUE(uninstallFromGame(game, game / "p.rmd", log).ok);
        const auto create = std::find_if(made.begin(), made.end(), [](const changes::Change& c) {
            return c.kind == changes::ChangeKind::Create;
        });
        ASSERT_NE(create, made.end());
        changes::failChange(static_cast<std::uint64_t>(create - made.begin()) + 1, EACCES);
    } else {
        fs::permissions(game / "data", fs::perms::owner_read | fs::perms::owner_exec);
    }
    EXPECT_FALSE(installIntoGame(game, game / "p.rmd", log).ok);
    changes::failChange(0, 0);
    fs::permissions(game / "data", fs::perms::owner_all);
    EXPECT_EQ(gameTree(), (testing::Tree{{"data", "<dir>"}, {"data/unit.txt", "game"}}));
    EXPECT_TRUE(logHas("---Error: Failed to write file ")) << logText();
}

TEST_F(InstallerTest, StoredPathsResolveIgnoringCase) {
    writeFile(game / "Data/Export_Descr_Unit.txt", "game");
    // The lowercase folder made by SetUp has to go, because an exact match on "data" would win
    // over "Data". This needs a file system that tells the two apart.
    fs::remove(game / "data");
    EXPECT_EQ(resolveStoredPath(game, "data\\export_descr_unit.txt"), game / "Data/Export_Descr_Unit.txt");
    // Parts that exist take the spelling on disk (DATA becomes Data); parts that do not exist keep
    // the stored spelling. Both kinds of separator are accepted.
    EXPECT_EQ(resolveStoredPath(game, "DATA/new/File.txt"), game / "Data/new/File.txt");
    ASSERT_TRUE(install({file("data\\EXPORT_DESCR_UNIT.TXT")}, {"mod"})) << logText();
    EXPECT_EQ(readFile(game / "Data/Export_Descr_Unit.txt"), "mod");
    EXPECT_EQ(readFile(backupName(game / "Data/Export_Descr_Unit.txt")), "game");
    // The exact name wins over a case-insensitive match.
    writeFile(game / "Data/x.txt", "lower");
    writeFile(game / "Data/X.txt", "upper");
    EXPECT_EQ(resolveStoredPath(game, "data\\X.txt"), game / "Data/X.txt");
}

// A resolver kept for a whole operation answers as a fresh look at the folders would, once it is told of
// every change the operation made.
// Latin-1 names fold as the game's file system folds them: a package's ÉTÉ.TXT is the game's été.txt, which
// it replaces (and puts back at uninstall) instead of lying beside it.
TEST_F(InstallerTest, Latin1NamesResolveIgnoringCase) {
    writeFile(game / "data/\xE9t\xE9.txt", "game summer");
    package({file("DATA\\\xC9T\xC9.TXT")}, {"mod summer"});
    ASSERT_TRUE(installIntoGame(game, game / "p.rmd", log).ok);
    EXPECT_EQ(readFile(game / "data/\xE9t\xE9.txt"), "mod summer");
    EXPECT_FALSE(fs::exists(game / "data/\xC9T\xC9.TXT"));
    EXPECT_EQ(readFile(game / "data/\xE9t\xE9.txt_BACKUP_BY_INSTALLER_DONOT_DELETE"), "game summer");
    ASSERT_TRUE(uninstallFromGame(game, game / "p.rmd", log).ok);
    EXPECT_EQ(readFile(game / "data/\xE9t\xE9.txt"), "game summer");
    EXPECT_EQ(storedPathKey("Data\\\xC9T\xC9.TXT"), storedPathKey("data/\xE9t\xE9.txt"));
    EXPECT_NE(checkStoredPaths({file("data\\\xC9t\xE9.txt"), file("data\\\xE9T\xC9.TXT")}), "");
}

// A resolver kept for a whole operation answers as a fresh look at the folders would, once it is told of
// every change the operation made.
TEST_F(InstallerTest, ResolverFollowsTheChangesItIsTold) {
    fs::remove(game / "data");
    writeFile(game / "Data/units.txt", "game");
    // The same resolver serves all steps, so what it remembers from one step can go stale in the
    // next unless it is told of the change.
    PathResolver resolver(game);
    struct Step {
        const char* what;
        std::function<void()> change;
        std::string storedPath;
        fs::path expected;
    };
    // The steps build on each other: each starts from the folder the one before left behind, so
    // their order matters.
    const std::vector<Step> steps = {
        {"first look", [] {}, "data\\UNITS.TXT", "Data/units.txt"},
        {"a smaller spelling appears",
         [&] {
             // No exact match exists for "Units.txt", so two spellings compete. The smaller in
             // byte order wins: 'N' (0x4E) sorts before 'n' (0x6E), hence UNITS.txt over
             // units.txt.
             writeFile(game / "Data/UNITS.txt", "new");
             resolver.entryChanged(game / "Data/UNITS.txt");
         },
         "data\\Units.txt", "Data/UNITS.txt"},
        {"it goes again",
         [&] {
             // The resolver is told after the removal, with a path that no longer exists.
             fs::remove(game / "Data/UNITS.txt");
             resolver.entryChanged(game / "Data/UNITS.txt");
         },
         "DATA\\units.TXT", "Data/units.txt"},
        {"the folder moves to its backup name, keeping its files",
         [&] {
             // A rename changes two names, the one that vanished and the one that appeared, so
             // both are reported.
             fs::rename(game / "Data", backupName(game / "Data"));
             resolver.entryChanged(game / "Data");
             resolver.entryChanged(backupName(game / "Data"));
         },
         "data_backup_by_installer_donot_delete\\UNITS.txt",
         "Data_BACKUP_BY_INSTALLER_DONOT_DELETE/units.txt"},
        {"the old name is gone", [] {}, "data\\units.txt", "data/units.txt"},
        {"a new folder of another spelling is empty",
         [&] {
             // The answer keeps the stored "Units.txt" because the new folder is empty; a listing
             // left over from the old Data would wrongly offer units.txt.
             fs::create_directory(game / "DATA");
             resolver.folderCreated(game / "DATA");
         },
         "data\\Units.txt", "DATA/Units.txt"},
        {"a program changed the folder behind the resolver's back",
         [&] {
             // No single path can be reported when a program has made the change, so everything
             // remembered is dropped.
             writeFile(game / "DATA/UNITS.TXT", "by a program");
             resolver.forgetAll();
         },
         "data\\units.txt", "DATA/UNITS.TXT"},
    };
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(resolver.resolve(step.storedPath), game / step.expected) << step.what;
        // The fresh look confirms that the expected path is right in itself, not merely what the
        // long-lived resolver happens to answer.
        EXPECT_EQ(resolveStoredPath(game, step.storedPath), game / step.expected) << step.what;
    }
}

TEST_F(InstallerTest, ProgramsRunDirectlyInTheGameFolder) {
    // The script records its working folder and its argv[0]; a shell would not be asked. Install-run
    // records run at install only, uninstall-run records at uninstall only.
    testing::writeScript(game / "data/my setup.sh", "pwd > ran.txt; echo \"$0\" >> ran.txt");
    // First the working folder, then the full script path. The folder is made canonical in case
    // the temporary folder is reached through a symbolic link. The space in the name shows that
    // the path is not split into arguments.
    const std::string expected =
        fs::canonical(game).string() + "\n" + (game / "data/my setup.sh").string() + "\n";
    ASSERT_TRUE(install({rec(kInstallRunRecord, "data\\my setup.sh")})) << logText();
    EXPECT_EQ(readFile(game / "ran.txt"), expected);
    // Cleared so that a second run, at uninstall, would show as a new ran.txt.
    fs::remove(game / "ran.txt");
    ASSERT_TRUE(uninstall()) << logText();
    EXPECT_FALSE(fs::exists(game / "ran.txt"));

    ASSERT_TRUE(install({rec(kUninstallRunRecord, "data\\my setup.sh")})) << logText();
    EXPECT_FALSE(fs::exists(game / "ran.txt"));
    ASSERT_TRUE(uninstall()) << logText();
    EXPECT_EQ(readFile(game / "ran.txt"), expected);
}

TEST_F(InstallerTest, ProgramNamesAreNeverInterpretedByAShell) {
    // A name full of shell syntax is just a file name; the record still succeeds when it cannot start, and
    // a failing program does not fail its record.
    testing::writeScript(game / "data/fail.sh", "exit 3");
    ASSERT_TRUE(
        install({rec(kInstallRunRecord, "data\\x; touch pwned"),
                 rec(kInstallRunRecord, "data\\$(touch pwned)"), rec(kInstallRunRecord, "data\\fail.sh")}))
        << logText();
    // Had a shell read the names, touch would have made "pwned" in its working folder; the game
    // folder and data are both checked.
    EXPECT_FALSE(fs::exists(game / "pwned"));
    EXPECT_FALSE(fs::exists(game / "data/pwned"));
    EXPECT_TRUE(logHas("---Could not start program " + (game / "data/x; touch pwned").string() + "\r\n"))
        << logText();
}

TEST_F(InstallerTest, WindowsProgramsRunThroughWineWhenItIsOnPath) {
    // A stand-in for wine that records what it was asked to run.
    testing::writeScript(dir / "bin/wine", "echo \"$@\" > \"$(pwd)/wine.txt\"");
    // Copied into a string at once, because the pointer from getenv may become invalid when setenv
    // changes the variable. Putting the test's folder first makes its wine win over an installed
    // one.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", ((dir / "bin").string() + ":" + oldPath).c_str(), 1);
    writeFile(game / "data/Setup.EXE", "MZ");
    // The result is kept instead of asserted here, so that PATH is restored before any check can
    // end the test.
    const bool ran = install({rec(kInstallRunRecord, "data\\setup.exe")});
    ::setenv("PATH", oldPath.c_str(), 1);
    EXPECT_TRUE(ran) << logText();
    // The script prints all its arguments, so this also proves that wine got nothing but the full
    // path, in the spelling on disk (Setup.EXE) rather than the stored one.
    EXPECT_EQ(readFile(game / "wine.txt"), (game / "data/Setup.EXE").string() + "\n");
}

TEST_F(InstallerTest, UninstallWithoutARecordDeletesOnlyWhatThePackageCanHaveAdded) {
    // A package installed by an older version, which kept no install record: a target without a backup is
    // deleted only when it holds the package's own bytes (here "abc").
    struct Case {
        const char* what;
        const char* at; // the target laid out before the uninstall
        std::function<void(const fs::path&)> lay;
        bool deleted;
        bool keptLine = true; // the log says the file was kept (a removal record never put a file there)
    };
    // The inner lambda holds its own copy of the bytes, since the parameter is gone by the time a
    // case runs.
    const auto fileOf = [](std::string bytes) { return [bytes](const fs::path& p) { writeFile(p, bytes); }; };
    // "xyz" has the same 3 bytes of length as "abc", so a size comparison alone would delete it;
    // only comparing the contents tells them apart.
    const Case cases[] = {
        {"file the record added", "data/added.txt", fileOf("abc"), true},
        {"added file changed since", "data/added.txt", fileOf("abcdef"), false},
        {"added file changed since, same size", "data/added.txt", fileOf("xyz"), false},
        {"game file of another size (the package file is another one now)", "data/added.txt",
         fileOf("the game's own file"), false},
        {"folder where the file was", "data/added.txt",
         [](const fs::path& p) { fs::create_directories(p / "sub"); }, false},
        {"file where a removal found nothing", "data/gone.txt", fileOf("new"), false, false},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty game folder, so no backup, package or install record
        // carries over.
        fs::remove_all(game);
        fs::create_directories(game / "data");
        ASSERT_TRUE(install({file("data\\added.txt"), rec(kRemovalRecord, "data\\gone.txt")}, {"abc"}))
            << logText();
        fs::remove_all(game / "lantrix"); // no install record
        const fs::path target = game / c.at;
        // Replaces what the install left at the target with the layout of the case. For
        // data/gone.txt there is nothing to remove yet.
        fs::remove_all(target);
        c.lay(target);
        const testing::Tree laid = gameTree();
        EXPECT_TRUE(uninstall()) << c.what << logText();
        if (c.deleted) {
            EXPECT_FALSE(fs::exists(target)) << c.what;
        } else {
            testing::Tree expected = laid;
            // In the case about data/gone.txt, added.txt still holds the installed "abc", so the
            // uninstall rightly deletes it and it must not be expected.
            if (std::string(c.at) != "data/added.txt") {
                expected.erase("data/added.txt");
            }
            EXPECT_EQ(gameTree(), expected) << c.what;
            // The log runs on through all cases, but the line names the target, so lines about
            // data/added.txt cannot match in the data/gone.txt case.
            EXPECT_EQ(logHas("---Kept file not installed by this package " + target.string() +
                             "\r\n---Successfully uninstalled file\r\n"),
                      c.keptLine)
                << c.what;
        }
    }
}

} // namespace
} // namespace lantrix
