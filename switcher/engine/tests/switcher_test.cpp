/*
 * Runs listing, installing, uninstalling, launching and setting the executable on real folders,
 * and checks the results, the message texts and the files left behind. SwitcherTest supplies a
 * game folder with one data file and an open error log, and its package() writes small packages
 * there. Operations hand state to each other through the folder: an install is recorded in
 * switcher.ini, which later calls read, so the order of calls within a test matters. Snapshots of
 * the data folder taken before an operation show whether a refusal, a rollback or an uninstall
 * brought everything back. The last test does the same with real game files and is skipped where
 * they are absent.
 */
#include "lantrix/game_operations.h"
#include "lantrix/switcher.h"

#include "lantrix/builder.h"

#include "lantrix/inspection.h"
#include "lantrix/installer.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace lantrix {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

// The path is in the package's own form, with backslashes, such as data\a.txt; the checks on disk
// use forward slashes.
Record file(std::string path) {
    return Record{kFileRecord, 0, kReservedWord, std::move(path)};
}

// GoogleTest builds a new fixture object for each test, so packages, state file and log never
// carry over from one test to the next.
class SwitcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        game = dir / "game";
        // The base game's copy. Packages overwrite it with their mod name, so reading "game" again
        // proves that the backup was put back.
        writeFile(game / "data/export_descr_unit.txt", "game");
        log.open(game / "errorLog.txt");
    }
    fs::path package(const std::string& name, const std::string& mod, float version,
                     std::vector<Record> records) {
        // One content per record, each the mod's name, so an installed file tells which package it
        // came from. This has to come before the next line, which moves records away.
        std::vector<std::string> contents(records.size(), mod);
        writeFile(game / name, packageBytes(mod, version, std::move(records), contents));
        return game / name;
    }
    // File names are appended to this text directly, as in g() + "mod.rmd", so it must end in a
    // separator.
    std::string g() const { return gameFolderText(game); }

    // Declared before log so that it is destroyed after it: the log file is closed before its
    // folder is deleted.
    testing::TempDir dir;
    fs::path game;
    ErrorLog log;
};

// The match is case-sensitive and looks anywhere in the name: b.RMD is left out and x.rmd.bak is
// listed. A folder is not listed even when its name fits.
TEST_F(SwitcherTest, ListsFilesWhoseNameContainsRmd) {
    package("a.rmd", "Alpha", 1.0f, {});
    package("b.RMD", "Upper", 1.0f, {});
    package("x.rmd.bak", "Backup", 2.5f, {});
    // Four bytes are too short for a header. The package is still listed, with an empty display
    // text, and the reason goes to the log.
    writeFile(game / "broken.rmd", "RMDV");
    fs::create_directories(game / "folder.rmd");
    std::vector<ListedPackage> listed = listAvailablePackages(game, log);
    std::vector<std::pair<std::string, std::string>> names;
    for (const ListedPackage& p : listed) {
        names.emplace_back(p.fileName, p.displayText);
        EXPECT_EQ(p.path, g() + p.fileName);
    }
    // A directory iteration has no defined order, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (decltype(names){{"a.rmd", "Alpha v1.00"}, {"broken.rmd", ""}, {"x.rmd.bak", "Backup v2.50"}}));
    // The log is still open here, so an error line must reach the disk when it is written and not
    // only at close.
    EXPECT_NE(readFile(game / "errorLog.txt").find("---Error: Bad fp passed to read header fn\r\n"),
              std::string::npos);
}

TEST_F(SwitcherTest, InstallAndUninstallKeepTheStateFile) {
    const fs::path mod = package("mod.rmd", "unamedmod", 1.5f, {file("data\\export_descr_unit.txt")});
    const OperationResult installed = installIntoGame(game, mod, log);
    ASSERT_TRUE(installed.ok) << installed.message;
    EXPECT_EQ(installed.displayText, "unamedmod v1.50");
    // No state file existed before, so the executable is the bare default name that readState
    // gives for a missing file.
    EXPECT_EQ(readFile(game / "switcher.ini"),
              "1\r\r\n" + g() + "mod.rmd\r\r\nRome Directory=RomeTW.exe\r\n");

    const std::vector<ListedPackage> available = listAvailablePackages(game, log);
    // The installed list is matched against the available one; availableIndex is the position
    // there, 0 for the only package.
    const std::vector<ListedPackage> current = listInstalledPackages(readState(game), available, log);
    ASSERT_EQ(current.size(), 1u);
    EXPECT_EQ(current[0].displayText, "unamedmod v1.50");
    EXPECT_EQ(current[0].availableIndex, 0);

    // Installing it again conflicts with itself.
    const OperationResult again = installIntoGame(game, mod, log);
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.message, "The mod you are trying to install conflicts with " + g() +
                                 "mod.rmd which is already installed!");

    const OperationResult removed = uninstallFromGame(game, mod, log);
    ASSERT_TRUE(removed.ok) << removed.message;
    // The executable now has its full path: the uninstall read the file written by the install,
    // and reading completes a relative name with the game folder. The bare RomeTW.exe therefore
    // does not survive a second write.
    EXPECT_EQ(readFile(game / "switcher.ini"), "0\r\r\nRome Directory=" + g() + "RomeTW.exe\r\n");
    EXPECT_EQ(readFile(game / "data/export_descr_unit.txt"), "game");
}

TEST_F(SwitcherTest, ConflictingPackageIsRefusedAndInstallsNothing) {
    const fs::path first = package("first.rmd", "First", 1.0f, {file("data\\export_descr_unit.txt")});
    // Only the second record clashes with first.rmd, and only when case is ignored. The first one,
    // data\a.txt, would install, so the unchanged snapshot below shows that all records are
    // checked before a file is written.
    const fs::path second =
        package("second.rmd", "Second", 1.0f, {file("data\\a.txt"), file("DATA\\Export_Descr_Unit.txt")});
    const fs::path third = package("third.rmd", "Third", 1.0f, {file("data\\b.txt")});
    ASSERT_TRUE(installIntoGame(game, first, log).ok);
    const testing::Tree before = testing::snapshot(game / "data");
    const OperationResult outcome = installIntoGame(game, second, log);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message, conflictMessage(g() + "first.rmd"));
    EXPECT_EQ(outcome.caption, "Lantrix");
    EXPECT_EQ(testing::snapshot(game / "data"), before);
    // A package that does not conflict installs beside it.
    ASSERT_TRUE(installIntoGame(game, third, log).ok);
    // The state lists packages in the order in which they were installed.
    EXPECT_EQ(readState(game).installed, (std::vector<std::string>{g() + "first.rmd", g() + "third.rmd"}));
}

// Asks the install to stop once it has reported `after` positions: Cancel in the window.
struct StoppingProgress : Progress {
    explicit StoppingProgress(int after) : after(after) {}
    void setRange(int, int) override {}
    // Counts the calls and ignores the position passed, so the limit does not depend on the range
    // the operation reports.
    void setPosition(int) override { ++positions; }
    // With after = 0 this is true from the start, since 0 >= 0; with after = 2 it turns true once
    // two positions were reported.
    bool stopRequested() const override { return positions >= after; }
    int after;
    int positions = 0;
};

// The package replaces two files of the game and adds data\b.txt, so a rollback has to restore old
// bytes as well as delete a new file.
TEST_F(SwitcherTest, CancelStopsBeforeTheNextChangeAndRollsBackLikeAFailure) {
    writeFile(game / "data/a.txt", "game a");
    const fs::path mod =
        package("mod.rmd", "Mod", 1.0f,
                {file("data\\a.txt"), file("data\\b.txt"), file("data\\export_descr_unit.txt")});
    const testing::Tree before = testing::snapshot(game / "data");
    // Before the first change, and after the first two records.
    for (const int after : {0, 2}) {
        StoppingProgress cancel(after);
        const OperationResult result = installIntoGame(game, mod, log, &cancel);
        EXPECT_FALSE(result.ok) << after;
        // rfind with position 0 can only match at the start, so this tests the beginning of the
        // message and leaves its ending open.
        EXPECT_EQ(result.message.rfind(
                      std::string(kInstallFailedMessage) + "\n" + std::string(kCancelledByUser), 0),
                  0u)
            << result.message;
        EXPECT_EQ(testing::snapshot(game / "data"), before) << after;
        // A cancelled install leaves no record of itself: neither a state file, which did not
        // exist before, nor a journal of the changes made so far.
        EXPECT_FALSE(fs::exists(game / "switcher.ini")) << after;
        EXPECT_FALSE(fs::exists(game / "lantrix/journal")) << after;
    }
    EXPECT_NE(readFile(game / "errorLog.txt").find("---Error: " + std::string(kCancelledByUser) + "\r\n"),
              std::string::npos);

    // An uninstall stops before its next file; the package stays installed and a new uninstall finishes.
    ASSERT_TRUE(installIntoGame(game, mod, log).ok);
    // Lets one position be reported before the stop, so the uninstall is broken off partway rather
    // than refused at once.
    StoppingProgress cancel(1);
    const OperationResult stopped = uninstallFromGame(game, mod, log, &cancel);
    EXPECT_FALSE(stopped.ok);
    EXPECT_NE(stopped.message.find(std::string(kCancelledByUser)), std::string::npos) << stopped.message;
    // The package has to stay in the state, because an uninstall of a package that is not listed
    // is refused and the rest could not be finished.
    EXPECT_EQ(readState(game).installed.size(), 1u);
    ASSERT_TRUE(uninstallFromGame(game, mod, log).ok);
    EXPECT_EQ(testing::snapshot(game / "data"), before);
}

// A package that is not there is "not found", not a conflict with what is installed.
TEST_F(SwitcherTest, InstallingAMissingPackageSaysItIsNotFound) {
    // With one package installed, the conflict check has something to compare against, so a wrong
    // "conflict" answer could show up here.
    const fs::path mod = package("mod.rmd", "Mod", 1.0f, {file("data\\new.txt")});
    ASSERT_TRUE(installIntoGame(game, mod, log).ok);
    // The answer is the same for a missing file inside the game folder and for one in a folder
    // that does not exist.
    for (const fs::path& missing : {game / "gone.rmd", dir / "elsewhere/gone.rmd"}) {
        const OperationResult result = installIntoGame(game, missing, log);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, std::string(kInstallFailedMessage) +
                                      "\nPackage not found: " + missing.string() + "\nNothing was changed.");
    }
    // A file that exists but is cut short gives the header error instead of "not found", again
    // with its path.
    writeFile(game / "cut.rmd", "RMDV");
    const OperationResult damaged = installIntoGame(game, game / "cut.rmd", log);
    EXPECT_EQ(damaged.message, std::string(kInstallFailedMessage) + "\n" + std::string(kBadHeaderFp) + ": " +
                                   (game / "cut.rmd").string() + "\nNothing was changed.");
}

// A program of the package that cannot be started is said in the result of the install (it used to be
// reported as a plain "Installed", with only the error log telling); the install itself goes on, as the
// format's programs always did.
TEST_F(SwitcherTest, AProgramThatCannotStartIsSaidInTheResult) {
    // The second record asks to run data\setup.sh, but no file record delivers that script, so
    // there is nothing to start.
    const fs::path mod = package(
        "prog.rmd", "Prog", 1.0f,
        {file("data\\export_descr_unit.txt"), Record{kInstallRunRecord, 0, kReservedWord, "data\\setup.sh"}});
    const OperationResult result = installIntoGame(game, mod, log);
    // ok stays true although the program did not run; a caller has to look at programsNotStarted
    // or the message to learn of it.
    ASSERT_TRUE(result.ok) << result.message;
    const std::string line = "The mod's program " + (game / "data/setup.sh").string() +
                             " could not start: no program at " + (game / "data/setup.sh").string();
    EXPECT_EQ(result.programsNotStarted, std::vector<std::string>{line});
    EXPECT_EQ(result.message, "Installed Prog v1.00, but not all of the mod's programs ran:\n" + line +
                                  "\nThe mod may need them: run them yourself, or uninstall the mod.");
    EXPECT_EQ(result.caption, "Lantrix");
    EXPECT_EQ(readState(game).installed.size(), 1u);

    // A program that starts is not named, whatever it returns.
    ASSERT_TRUE(uninstallFromGame(game, mod, log).ok);
    const fs::path quiet = package("quiet.rmd", "Quiet", 1.0f, {file("data\\export_descr_unit.txt")});
    const OperationResult plain = installIntoGame(game, quiet, log);
    ASSERT_TRUE(plain.ok);
    EXPECT_TRUE(plain.programsNotStarted.empty());
    // A plain success has an empty message, so text in a successful result means there is
    // something to tell.
    EXPECT_EQ(plain.message, "");
}

// The game executable is kept in switcher.ini of a game folder only: a folder that is no game folder (the
// home folder, when Lantrix was started from the menu) gets no switcher.ini and no lantrix/lock.
TEST_F(SwitcherTest, TheGameExecutableIsNeverRecordedInAFolderThatIsNoGameFolder) {
    writeFile(dir / "home/notes.txt", "mine");
    const OperationResult result = setGameExecutable(dir / "home", "/games/rome/RomeTW.exe", log);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message.rfind(notGameFolderMessage(gameFolderText(dir / "home")), 0), 0u)
        << result.message;
    // Comparing the whole tree catches any extra entry, be it a state file, a folder or a lock.
    EXPECT_EQ(testing::snapshot(dir / "home"), (testing::Tree{{"notes.txt", "mine"}}));
    // The same call on the real game folder succeeds, so the refusal above comes from the folder
    // and not from the path of the executable.
    EXPECT_TRUE(setGameExecutable(game, "/games/rome/RomeTW.exe", log).ok);
    EXPECT_EQ(readState(game).gameExecutable, "/games/rome/RomeTW.exe");
}

TEST_F(SwitcherTest, FailuresShowTheWindowsMessages) {
    writeFile(game / "bad.rmd", "RMDV and nothing more of a package");
    const OperationResult install = installIntoGame(game, game / "bad.rmd", log);
    EXPECT_FALSE(install.ok);
    // The message names the package and what is wrong with it.
    EXPECT_EQ(install.message, "Failed to install mod package! Check errorlog.txt for more details.\nBad fp "
                               "passed to read header fn: " +
                                   (game / "bad.rmd").string() + "\nNothing was changed.");
    // The same fact as the message's last line, in a form that code can test without reading the
    // text.
    EXPECT_EQ(install.outcome, OperationResult::Outcome::NothingChanged);
    EXPECT_EQ(install.caption, "Error!");
    EXPECT_FALSE(fs::exists(game / "switcher.ini"));

    // A package whose file was deleted after the install uninstalls from its install record.
    const fs::path mod = package("mod.rmd", "Mod", 1.0f, {file("data\\new.txt")});
    ASSERT_TRUE(installIntoGame(game, mod, log).ok);
    // From here on only the path identifies the package; the display text expected below can no
    // longer come from its header.
    fs::remove(mod);
    const OperationResult uninstall = uninstallFromGame(game, mod, log);
    EXPECT_TRUE(uninstall.ok) << uninstall.message;
    EXPECT_EQ(uninstall.displayText, "Mod v1.00");
    EXPECT_EQ(readState(game).installed, std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(game / "data/new.txt"));

    // A package that was never installed is not uninstalled: its files would be deleted without backups.
    const fs::path other = package("other.rmd", "Other", 1.0f, {file("data\\export_descr_unit.txt")});
    const OperationResult notInstalled = uninstallFromGame(game, other, log);
    EXPECT_FALSE(notInstalled.ok);
    EXPECT_EQ(notInstalled.message, notInstalledMessage(g() + "other.rmd"));
    EXPECT_EQ(readFile(game / "data/export_descr_unit.txt"), "game");
}

} // namespace
} // namespace lantrix

namespace lantrix {
namespace {

// The expansion's data files packed as a mod and installed over the base game's files, then uninstalled.
TEST_F(SwitcherTest, LaunchGameStartsTheExecutableInItsOwnFolder) {
    // A native program stands in for the game: it notes the folder it was started in and what it read.
    testing::writeScript(game / "bin/game.sh", "pwd > started.txt; cat >> started.txt");
    struct Case {
        const char* what;
        std::string executable;
    };
    const Case cases[] = {{"absolute path", (game / "bin/game.sh").string()},
                          {"relative path", "bin/game.sh"}};
    for (const Case& c : cases) {
        // Removes the note of the previous case, which would otherwise satisfy the loop below
        // before the new start has written anything.
        fs::remove(game / "bin/started.txt");
        const StartResult started = launchGame(game, c.executable);
        ASSERT_TRUE(started.started()) << c.what << ": " << started.reason;
        std::string noted;
        // The script runs on its own after the launch, so its file is polled for up to 500 times
        // 10 ms, about five seconds. Waiting for the newline avoids reading the file while it is
        // created but still empty.
        for (int i = 0; i < 500 && noted.find('\n') == std::string::npos; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            noted = fs::exists(game / "bin/started.txt") ? readFile(game / "bin/started.txt") : "";
        }
        // canonical() resolves links in the temporary folder's path to match the folder the shell
        // prints. The script's cat would append whatever it was given as input, so an exact match
        // expects none.
        EXPECT_EQ(noted, fs::canonical(game / "bin").string() + "\n") << c.what;
    }
}

TEST_F(SwitcherTest, LaunchGameSaysWhyTheGameDidNotStart) {
    writeFile(game / "RomeTW.exe", "MZ");
    fs::create_directories(game / "folder.exe");
    // Copied into a string because the pointer from getenv may go stale once setenv changes the
    // variable.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir / "no-bin").string().c_str(), 1);
    // All three launches run while PATH names a folder without wine, so the result is the same on
    // machines that have it. PATH belongs to the whole process and is put back before the checks.
    const StartResult noWine = launchGame(game, "RomeTW.exe");
    // NotFound is expected although wine is missing too: whether the file exists is decided before
    // the search for wine.
    const StartResult missing = launchGame(game, (game / "Missing.exe").string());
    const StartResult folder = launchGame(game, "folder.exe");
    ::setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(noWine.status, StartResult::Status::CannotStart);
    EXPECT_EQ(noWine.reason, "wine is not installed (it is needed to run RomeTW.exe)");
    EXPECT_EQ(missing.status, StartResult::Status::NotFound);
    EXPECT_EQ(folder.status, StartResult::Status::NotFound);
}

TEST(GameFiles, ExpansionDataInstallsOverTheBaseGameAndComesOff) {
    const fs::path corpus = KIT_CORPUS_DIR;
    if (!fs::is_directory(corpus / "rtw-bi") || !fs::is_directory(corpus / "rtw-classic")) {
        GTEST_SKIP() << "no game files in " << corpus;
    }
    testing::TempDir dir;
    const fs::path game = dir / "Rome - Total War";
    fs::create_directories(game / "data");
    fs::create_directories(dir / "mod" / "data");
    // copy_file does not copy folders, so both corpus folders are expected to hold plain files
    // only.
    for (const auto& entry : fs::directory_iterator(corpus / "rtw-classic")) {
        fs::copy_file(entry.path(), game / "data" / entry.path().filename());
    }
    for (const auto& entry : fs::directory_iterator(corpus / "rtw-bi")) {
        fs::copy_file(entry.path(), dir / "mod" / "data" / entry.path().filename());
    }
    BuildOptions options;
    options.dataFolder = (dir / "mod" / "data").string();
    options.modName = "Barbarian Invasion";
    // Comes back as v1.60 below, since a version is shown with two decimals.
    options.versionText = "1.6";
    const BuildPreparation prepared = prepareBuild(options);
    ASSERT_EQ(prepared.status, BuildPreparation::Status::Ready) << prepared.message;
    // The package goes beside the data folder, not into it, so it does not appear in the
    // snapshots.
    ASSERT_TRUE(writePackageFile(prepared.plan, game / "bi.rmd").ok);

    const testing::Tree before = testing::snapshot(game / "data");
    ErrorLog log;
    log.open(game / kErrorLogFileName);
    const OperationResult installed = installIntoGame(game, game / "bi.rmd", log);
    ASSERT_TRUE(installed.ok) << installed.message;
    EXPECT_EQ(installed.displayText, "Barbarian Invasion v1.60");
    for (const auto& entry : fs::directory_iterator(corpus / "rtw-bi")) {
        EXPECT_EQ(readFile(game / "data" / entry.path().filename()), readFile(entry.path())) << entry.path();
    }
    ASSERT_TRUE(uninstallFromGame(game, game / "bi.rmd", log).ok);
    // Covers both kinds of file: those of the base game have their old bytes again, and those only
    // the expansion has are gone.
    EXPECT_EQ(testing::snapshot(game / "data"), before);
}

} // namespace
} // namespace lantrix
