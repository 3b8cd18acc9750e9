#include "lantrix/installer.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <unistd.h>

namespace lantrix {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

class InstallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        game = dir / "game";
        fs::create_directories(game / "data");
        log.open(dir / "errorLog.txt");
    }
    std::string logText() { return readFile(dir / "errorLog.txt"); }
    bool install(const Record& record, const std::string& content, AppliedRecord* applied = nullptr) {
        std::istringstream in(content);
        return installRecord(record, resolveStoredPath(game, record.path), in, game, log, applied);
    }
    // `content` is the record's content in the package (by default `size` x's).
    bool uninstall(const Record& record, const std::string& content = {}) {
        std::istringstream in(content.empty() ? std::string(record.size, 'x') : content);
        return uninstallRecord(record, resolveStoredPath(game, record.path), in, game, log);
    }

    testing::TempDir dir;
    fs::path game;
    ErrorLog log;
};

Record file(std::string path, std::uint32_t size) {
    return Record{kFileRecord, size, kReservedWord, std::move(path)};
}
Record rec(std::uint32_t type, std::string path) {
    return Record{type, 0, kReservedWord, std::move(path)};
}

TEST_F(InstallerTest, BackupNameLiesBesideTheTarget) {
    EXPECT_EQ(backupName("/g/data/export_descr_unit.txt"),
              fs::path("/g/data/export_descr_unit.txt_BACKUP_BY_INSTALLER_DONOT_DELETE"));
    // Cut to 220 characters inside the file name.
    const std::string folder = "/g/data";
    const std::string longName(300, 'n');
    const fs::path cut = backupName(folder + "/" + longName);
    EXPECT_EQ(cut.string(), (folder + "/" + longName).substr(0, 220) + "_BACKUP_BY_INSTALLER_DONOT_DELETE");
    // A folder longer than the cut: the backup still lies in the target's own folder.
    const std::string deep = "/" + std::string(230, 'd');
    EXPECT_EQ(backupName(deep + "/a.txt").parent_path(), fs::path(deep));
    EXPECT_EQ(backupName(deep + "/a.txt").filename(), "a.txt_BACKUP_BY_INSTALLER_DONOT_DELETE");
}

TEST_F(InstallerTest, NewFileIsWrittenWithoutBackupAndDeletedAtUninstall) {
    ASSERT_TRUE(install(file("data\\new.txt", 3), "abc"));
    EXPECT_EQ(readFile(game / "data/new.txt"), "abc");
    EXPECT_FALSE(fs::exists(backupName(game / "data/new.txt")));
    ASSERT_TRUE(uninstall(file("data\\new.txt", 3), "abc"));
    EXPECT_FALSE(fs::exists(game / "data/new.txt"));
    const std::string target = (game / "data/new.txt").string();
    EXPECT_NE(logText().find("---Installing file " + target +
                             "\r\n---Successfully installed file\r\n"
                             "---Uninstalling file " +
                             target + "\r\n---Successfully uninstalled file\r\n"),
              std::string::npos)
        << logText();
}

TEST_F(InstallerTest, GameFileIsBackedUpAndRestoredByteForByte) {
    const std::string original("orig\0\r\n\xFF", 8);
    writeFile(game / "data/unit.txt", original);
    ASSERT_TRUE(install(file("data\\unit.txt", 4), "mod!"));
    EXPECT_EQ(readFile(game / "data/unit.txt"), "mod!");
    EXPECT_EQ(readFile(backupName(game / "data/unit.txt")), original);
    ASSERT_TRUE(uninstall(file("data\\unit.txt", 4)));
    EXPECT_EQ(testing::snapshot(game), (testing::Tree{{"data", "<dir>"}, {"data/unit.txt", original}}));
}

TEST_F(InstallerTest, TakenBackupNameIsNeverOverwritten) {
    writeFile(game / "data/unit.txt", "game");
    writeFile(backupName(game / "data/unit.txt"), "older backup");
    const testing::Tree before = testing::snapshot(game);
    EXPECT_FALSE(install(file("data\\unit.txt", 3), "mod"));
    EXPECT_EQ(testing::snapshot(game), before);
    EXPECT_NE(logText().find(
                  "---Error: Backup fail: failed backup file for writing\r\n---Failed installed file\r\n"),
              std::string::npos);
    // The same for a removal record.
    EXPECT_FALSE(install(rec(kRemovalRecord, "data\\unit.txt"), ""));
    EXPECT_EQ(testing::snapshot(game), before);
}

TEST_F(InstallerTest, RemovalRecords) {
    // A missing file: nothing to do either way.
    EXPECT_TRUE(install(rec(kRemovalRecord, "data\\none.txt"), ""));
    EXPECT_TRUE(uninstall(rec(kRemovalRecord, "data\\none.txt")));
    EXPECT_EQ(testing::snapshot(game), (testing::Tree{{"data", "<dir>"}}));
    // A file and a folder go to their backup names and come back.
    writeFile(game / "data/old.txt", "old");
    writeFile(game / "data/maps/m.txt", "map");
    const testing::Tree before = testing::snapshot(game);
    ASSERT_TRUE(install(rec(kRemovalRecord, "data\\old.txt"), ""));
    ASSERT_TRUE(install(rec(kRemovalRecord, "data\\maps"), ""));
    EXPECT_FALSE(fs::exists(game / "data/old.txt"));
    EXPECT_EQ(readFile(backupName(game / "data/maps") / "m.txt"), "map");
    ASSERT_TRUE(uninstall(rec(kRemovalRecord, "data\\maps")));
    ASSERT_TRUE(uninstall(rec(kRemovalRecord, "data\\old.txt")));
    EXPECT_EQ(testing::snapshot(game), before);
}

TEST_F(InstallerTest, MissingFoldersAreCreatedForEveryRecordType) {
    for (const Record& r :
         {file("data\\a\\b\\f.txt", 1), rec(kRemovalRecord, "data\\c\\d\\x.txt"),
          rec(kInstallRunRecord, "data\\e\\f\\run.sh"), rec(kUninstallRunRecord, "data\\g\\h\\u.sh")}) {
        EXPECT_TRUE(install(r, "1")) << r.path;
        EXPECT_TRUE(fs::is_directory(resolveStoredPath(game, r.path).parent_path())) << r.path;
    }
}

TEST_F(InstallerTest, FolderThatCannotBeCreatedFailsAndLeavesNothing) {
    writeFile(game / "data/blocker", "a file where a folder is needed");
    const testing::Tree before = testing::snapshot(game);
    EXPECT_FALSE(install(file("data\\blocker\\sub\\f.txt", 1), "1"));
    EXPECT_EQ(testing::snapshot(game), before);
    EXPECT_NE(logText().find("---Error: Failed to create directory\r\n"), std::string::npos);
}

TEST_F(InstallerTest, UnwritableFolderLeavesTheGameFileUntouched) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind the superuser";
    }
    writeFile(game / "data/unit.txt", "game");
    fs::permissions(game / "data", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(install(file("data\\unit.txt", 3), "mod"));
    fs::permissions(game / "data", fs::perms::owner_all);
    EXPECT_EQ(testing::snapshot(game), (testing::Tree{{"data", "<dir>"}, {"data/unit.txt", "game"}}));
    EXPECT_NE(logText().find("---Error: Failed to write file "), std::string::npos);
}

TEST_F(InstallerTest, ShortContentLeavesTheGameFileUntouched) {
    writeFile(game / "data/unit.txt", "game");
    EXPECT_FALSE(install(file("data\\unit.txt", 10), "abc"));
    EXPECT_EQ(testing::snapshot(game), (testing::Tree{{"data", "<dir>"}, {"data/unit.txt", "game"}}));
    EXPECT_NE(logText().find("---Error: Bad fp passed to fileinfo install fn\r\n"), std::string::npos);
}

TEST_F(InstallerTest, UndoPutsTheGameFolderBack) {
    writeFile(game / "data/unit.txt", "game");
    writeFile(game / "data/old.txt", "old");
    const testing::Tree before = testing::snapshot(game);
    std::vector<AppliedRecord> applied(3);
    ASSERT_TRUE(install(file("data\\unit.txt", 3), "mod", &applied[0]));
    ASSERT_TRUE(install(file("data\\new\\deep\\n.txt", 3), "new", &applied[1]));
    ASSERT_TRUE(install(rec(kRemovalRecord, "data\\old.txt"), "", &applied[2]));
    for (auto it = applied.rbegin(); it != applied.rend(); ++it) {
        EXPECT_TRUE(undoRecord(*it, log));
    }
    EXPECT_EQ(testing::snapshot(game), before);
    EXPECT_NE(logText().find("---Rolling back file " + (game / "data/unit.txt").string() + "\r\n"),
              std::string::npos);
}

TEST_F(InstallerTest, StoredPathsResolveIgnoringCase) {
    writeFile(game / "Data/Export_Descr_Unit.txt", "game");
    fs::remove(game / "data");
    EXPECT_EQ(resolveStoredPath(game, "data\\export_descr_unit.txt"), game / "Data/Export_Descr_Unit.txt");
    EXPECT_EQ(resolveStoredPath(game, "DATA/new/File.txt"), game / "Data/new/File.txt");
    ASSERT_TRUE(install(file("data\\EXPORT_DESCR_UNIT.TXT", 3), "mod"));
    EXPECT_EQ(readFile(game / "Data/Export_Descr_Unit.txt"), "mod");
    EXPECT_EQ(readFile(backupName(game / "Data/Export_Descr_Unit.txt")), "game");
    // The exact name wins over a case-insensitive match.
    writeFile(game / "Data/x.txt", "lower");
    writeFile(game / "Data/X.txt", "upper");
    EXPECT_EQ(resolveStoredPath(game, "data\\X.txt"), game / "Data/X.txt");
}

// A resolver kept for a whole operation answers as a fresh look at the folders would, once it is told of
// every change the operation made.
TEST_F(InstallerTest, ResolverFollowsTheChangesItIsTold) {
    fs::remove(game / "data");
    writeFile(game / "Data/units.txt", "game");
    PathResolver resolver(game);
    struct Step {
        const char* what;
        std::function<void()> change;
        std::string storedPath;
        fs::path expected;
    };
    const std::vector<Step> steps = {
        {"first look", [] {}, "data\\UNITS.TXT", "Data/units.txt"},
        {"a smaller spelling appears",
         [&] {
             writeFile(game / "Data/UNITS.txt", "new");
             resolver.entryChanged(game / "Data/UNITS.txt");
         },
         "data\\Units.txt", "Data/UNITS.txt"},
        {"it goes again",
         [&] {
             fs::remove(game / "Data/UNITS.txt");
             resolver.entryChanged(game / "Data/UNITS.txt");
         },
         "DATA\\units.TXT", "Data/units.txt"},
        {"the folder moves to its backup name, keeping its files",
         [&] {
             fs::rename(game / "Data", backupName(game / "Data"));
             resolver.entryChanged(game / "Data");
             resolver.entryChanged(backupName(game / "Data"));
         },
         "data_backup_by_installer_donot_delete\\UNITS.txt",
         "Data_BACKUP_BY_INSTALLER_DONOT_DELETE/units.txt"},
        {"the old name is gone", [] {}, "data\\units.txt", "data/units.txt"},
        {"a new folder of another spelling is empty",
         [&] {
             fs::create_directory(game / "DATA");
             resolver.folderCreated(game / "DATA");
         },
         "data\\Units.txt", "DATA/Units.txt"},
        {"a program changed the folder behind the resolver's back",
         [&] {
             writeFile(game / "DATA/UNITS.TXT", "by a program");
             resolver.forgetAll();
         },
         "data\\units.txt", "DATA/UNITS.TXT"},
    };
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(resolver.resolve(step.storedPath), game / step.expected) << step.what;
        EXPECT_EQ(resolveStoredPath(game, step.storedPath), game / step.expected) << step.what;
    }
}

TEST_F(InstallerTest, ProgramsRunDirectlyInTheGameFolder) {
    // The script records its working folder and its argv[0]; a shell would not be asked.
    testing::writeScript(game / "data/my setup.sh", "pwd > ran.txt; echo \"$0\" >> ran.txt");
    ASSERT_TRUE(install(rec(kInstallRunRecord, "data\\my setup.sh"), ""));
    const std::string expected =
        fs::canonical(game).string() + "\n" + (game / "data/my setup.sh").string() + "\n";
    EXPECT_EQ(readFile(game / "ran.txt"), expected);
    fs::remove(game / "ran.txt");
    // Install-run records are skipped at uninstall; uninstall-run records at install.
    EXPECT_TRUE(uninstall(rec(kInstallRunRecord, "data\\my setup.sh")));
    EXPECT_TRUE(install(rec(kUninstallRunRecord, "data\\my setup.sh"), ""));
    EXPECT_FALSE(fs::exists(game / "ran.txt"));
    EXPECT_TRUE(uninstall(rec(kUninstallRunRecord, "data\\my setup.sh")));
    EXPECT_EQ(readFile(game / "ran.txt"), expected);
}

TEST_F(InstallerTest, ProgramNamesAreNeverInterpretedByAShell) {
    // A name full of shell syntax is just a file name; the record still succeeds when it cannot start.
    EXPECT_TRUE(install(rec(kInstallRunRecord, "data\\x; touch pwned"), ""));
    EXPECT_TRUE(install(rec(kInstallRunRecord, "data\\$(touch pwned)"), ""));
    EXPECT_FALSE(fs::exists(game / "pwned"));
    EXPECT_FALSE(fs::exists(game / "data/pwned"));
    EXPECT_NE(
        logText().find("---Could not start program " + (game / "data/x; touch pwned").string() + "\r\n"),
        std::string::npos);
    // A failing program does not fail its record.
    testing::writeScript(game / "data/fail.sh", "exit 3");
    EXPECT_TRUE(install(rec(kInstallRunRecord, "data\\fail.sh"), ""));
}

TEST_F(InstallerTest, WindowsProgramsRunThroughWineWhenItIsOnPath) {
    // A stand-in for wine that records what it was asked to run.
    testing::writeScript(dir / "bin/wine", "echo \"$@\" > \"$(pwd)/wine.txt\"");
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", ((dir / "bin").string() + ":" + oldPath).c_str(), 1);
    writeFile(game / "data/Setup.EXE", "MZ");
    const bool ran = install(rec(kInstallRunRecord, "data\\setup.exe"), "");
    ::setenv("PATH", oldPath.c_str(), 1);
    EXPECT_TRUE(ran);
    EXPECT_EQ(readFile(game / "wine.txt"), (game / "data/Setup.EXE").string() + "\n");
}

TEST_F(InstallerTest, UninstallDeletesOnlyWhatTheRecordCanHaveAdded) {
    // Targets without a backup at uninstall: only a file holding the record's own bytes (here "abc") can be
    // the one it added.
    struct Case {
        const char* what;
        Record record;
        std::function<void(const fs::path&)> lay; // what lies at the target when the uninstall runs
        bool deleted;
    };
    const auto fileOf = [](std::string bytes) { return [bytes](const fs::path& p) { writeFile(p, bytes); }; };
    const Case cases[] = {
        {"file the record added", file("data\\added.txt", 3), fileOf("abc"), true},
        {"added file changed since", file("data\\added.txt", 3), fileOf("abcdef"), false},
        {"added file changed since, same size", file("data\\added.txt", 3), fileOf("xyz"), false},
        {"game file of another size (the package file is another one now)", file("data\\added.txt", 3),
         fileOf("the game's own file"), false},
        {"folder where the file was", file("data\\added.txt", 3),
         [](const fs::path& p) { fs::create_directories(p / "sub"); }, false},
        {"file where a removal found nothing", rec(kRemovalRecord, "data\\added.txt"), fileOf("new"), false},
    };
    for (const Case& c : cases) {
        fs::remove_all(game / "data");
        fs::create_directories(game / "data");
        const fs::path target = game / "data/added.txt";
        c.lay(target);
        const testing::Tree before = testing::snapshot(game);
        EXPECT_TRUE(uninstall(c.record, c.record.size == 3 ? "abc" : "")) << c.what;
        if (c.deleted) {
            EXPECT_FALSE(fs::exists(target)) << c.what;
        } else {
            EXPECT_EQ(testing::snapshot(game), before) << c.what;
            EXPECT_NE(logText().find("---Kept file not installed by this package " + target.string() +
                                     "\r\n---Successfully uninstalled file\r\n"),
                      std::string::npos)
                << c.what;
        }
    }
}

TEST_F(InstallerTest, RestoreWithoutBackupDeletesTheTarget) {
    writeFile(game / "data/added.txt", "mod");
    EXPECT_TRUE(restoreBackup(game / "data/added.txt", log));
    EXPECT_FALSE(fs::exists(game / "data/added.txt"));
}

} // namespace
} // namespace lantrix
