// Installs and uninstalls stopped before every single change to the game folder (as a kill would stop them),
// or with that change failing (a full disk), then recovered: the game folder must be byte for byte as before
// the install, or as after it, and switcher.ini must agree.
#include "lantrix/folder_changes.h"
#include "lantrix/game_operations.h"
#include "lantrix/inspection.h"
#include "lantrix/install_record.h"
#include "lantrix/installer.h"
#include "lantrix/package.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lantrix {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

constexpr int kStopped = 77;

Record rec(std::uint32_t type, std::string path) {
    return Record{type, 0, kReservedWord, std::move(path)};
}

// The game folder's files and folders, without the log and Lantrix's own lock file.
testing::Tree gameTree(const fs::path& game, bool filesOnly = false) {
    testing::Tree tree = testing::snapshot(game);
    tree.erase("errorLog.txt");
    tree.erase("lantrix/lock");
    tree.erase("lantrix");
    for (auto it = tree.begin(); it != tree.end();) {
        it = filesOnly && it->second == "<dir>" ? tree.erase(it) : std::next(it);
    }
    return tree;
}

class DurabilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        game = dir / "game";
        // Same-size replacements (the case a size rule gets wrong), another size, removals (one spelt in
        // another case), new files in new folders, and run records.
        writeFile(game / "data/text/a.txt", "original A");
        writeFile(game / "data/text/b.txt", "original B");
        writeFile(game / "data/world/c.txt", "original C, longer than its replacement");
        writeFile(game / "data/ui/d.txt", "original D");
        writeFile(game / "data/Sounds/e.txt", "original E");
        writeFile(game / "RomeTW.exe", "MZ");
        writeFile(game / "switcher.ini", "0\r\r\nRome Directory=" + (game / "RomeTW.exe").string() + "\r\n");
        records = {rec(kUninstallRunRecord, "data\\newmod\\x\\run.sh"),
                   rec(kFileRecord, "data\\text\\a.txt"),
                   rec(kFileRecord, "DATA\\Text\\B.TXT"),
                   rec(kFileRecord, "data\\world\\c.txt"),
                   rec(kFileRecord, "data\\newmod\\x\\run.sh"),
                   rec(kFileRecord, "data\\newmod\\x\\two.txt"),
                   rec(kFileRecord, "data\\newmod\\y\\z\\three.txt"),
                   rec(kInstallRunRecord, "data\\newmod\\x\\run.sh"),
                   rec(kRemovalRecord, "data\\ui\\d.txt"),
                   rec(kRemovalRecord, "data\\sounds\\E.TXT"),
                   rec(kRemovalRecord, "data\\ui\\not-there.txt")};
        contents = {"modded A!!", "modded B!!", "short C", "#!/bin/sh\nexit 0\n", "two", "three"};
        writeFile(game / "m.rmd", packageBytes("Mod", 1.0f, records, contents));
        pristine = gameTree(game);
        log.open(dir / "errorLog.txt");
    }

    bool listed() {
        const GameListing listing = listGame(game, log);
        return !listing.installed.empty();
    }

    // The folder after a plain install, for comparison.
    testing::Tree installedTree() {
        const fs::path copy = dir / "reference";
        fs::copy(game, copy, fs::copy_options::recursive);
        EXPECT_TRUE(installIntoGame(copy, copy / "m.rmd", log).ok);
        testing::Tree tree = gameTree(copy);
        // switcher.ini names the package by its full path, which differs in the copy.
        tree.erase("switcher.ini");
        tree.erase(tree.find("lantrix/" +
                             installRecordFile(copy, gameFolderText(copy) + "m.rmd").filename().string()));
        fs::remove_all(copy);
        return tree;
    }

    // Runs `operation` in a child process that is stopped right before change k; returns its exit status.
    template <typename Operation> int stoppedAt(std::uint64_t k, Operation operation) {
        const pid_t child = ::fork();
        if (child == 0) {
            changes::stopBeforeChange(k, [] { ::_exit(kStopped); });
            ::_exit(operation() ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::uint64_t changesOf(bool install) {
        const std::uint64_t before = changes::changesMade();
        if (install) {
            EXPECT_TRUE(installIntoGame(game, game / "m.rmd", log).ok);
        } else {
            EXPECT_TRUE(uninstallFromGame(game, game / "m.rmd", log).ok);
        }
        return changes::changesMade() - before;
    }

    testing::TempDir dir;
    fs::path game;
    std::vector<Record> records;
    std::vector<std::string> contents;
    testing::Tree pristine;
    ErrorLog log;
};

TEST_F(DurabilityTest, InstallStoppedBeforeAnyChangeIsRolledBackByRecovery) {
    const testing::Tree installed = installedTree();
    const std::uint64_t total = changesOf(true);
    ASSERT_TRUE(uninstallFromGame(game, game / "m.rmd", log).ok);
    fs::remove_all(game / "data/newmod"); // folders an install made stay after the uninstall
    ASSERT_EQ(gameTree(game), pristine);
    ASSERT_GT(total, 20u);
    for (std::uint64_t k = 1; k <= total; ++k) {
        SCOPED_TRACE("stopped before change " + std::to_string(k) + " of " + std::to_string(total));
        ASSERT_EQ(stoppedAt(k, [&] { return installIntoGame(game, game / "m.rmd", log).ok; }), kStopped);
        const RecoveryResult recovery = recoverGameFolder(game, log);
        ASSERT_TRUE(recovery.ok) << recovery.message;
        // The last three changes: the journal replaced by its committed form, removed, its folder flushed.
        if (k < total - 1) {
            // Until the journal is marked committed the install had not finished: everything is as before it.
            EXPECT_EQ(gameTree(game), pristine) << recovery.message;
            EXPECT_FALSE(listed());
        } else {
            testing::Tree now = gameTree(game);
            now.erase("switcher.ini");
            now.erase(now.find("lantrix/" +
                               installRecordFile(game, gameFolderText(game) + "m.rmd").filename().string()));
            EXPECT_EQ(now, installed);
            EXPECT_TRUE(listed());
            ASSERT_TRUE(uninstallFromGame(game, game / "m.rmd", log).ok);
            fs::remove_all(game / "data/newmod");
        }
        // Recovering again finds nothing to do, and installing afterwards works.
        EXPECT_FALSE(recoverGameFolder(game, log).recovered);
    }
    EXPECT_TRUE(installIntoGame(game, game / "m.rmd", log).ok);
}

TEST_F(DurabilityTest, UninstallStoppedBeforeAnyChangeIsCompletedByRecovery) {
    ASSERT_TRUE(installIntoGame(game, game / "m.rmd", log).ok);
    const std::uint64_t total = changesOf(false);
    const testing::Tree uninstalled = gameTree(game, true);
    EXPECT_EQ(uninstalled, gameTree(fs::path(game), true));
    testing::Tree pristineFiles = pristine;
    for (auto it = pristineFiles.begin(); it != pristineFiles.end();) {
        it = it->second == "<dir>" ? pristineFiles.erase(it) : std::next(it);
    }
    ASSERT_EQ(uninstalled, pristineFiles);
    bool completedBefore = false;
    for (std::uint64_t k = 1; k <= total; ++k) {
        SCOPED_TRACE("stopped before change " + std::to_string(k) + " of " + std::to_string(total));
        ASSERT_TRUE(installIntoGame(game, game / "m.rmd", log).ok);
        ASSERT_EQ(stoppedAt(k, [&] { return uninstallFromGame(game, game / "m.rmd", log).ok; }), kStopped);
        const RecoveryResult recovery = recoverGameFolder(game, log);
        ASSERT_TRUE(recovery.ok) << recovery.message;
        if (listed()) {
            // Stopped before its journal was written: nothing had changed, so it is still installed.
            EXPECT_FALSE(completedBefore)
                << "once recovery completes an uninstall, it does so at every later stop";
            ASSERT_TRUE(uninstallFromGame(game, game / "m.rmd", log).ok);
        } else {
            completedBefore = true;
        }
        EXPECT_EQ(gameTree(game, true), pristineFiles);
        // Uninstalling again deletes nothing.
        EXPECT_FALSE(uninstallFromGame(game, game / "m.rmd", log).ok);
        EXPECT_EQ(gameTree(game, true), pristineFiles);
    }
    EXPECT_TRUE(completedBefore);
}

TEST_F(DurabilityTest, FailedChangeRollsTheInstallBackAndSaysWhy) {
    const std::uint64_t total = changesOf(true);
    ASSERT_TRUE(uninstallFromGame(game, game / "m.rmd", log).ok);
    fs::remove_all(game / "data/newmod");
    for (std::uint64_t k = 1; k <= total; ++k) {
        SCOPED_TRACE("change " + std::to_string(k) + " of " + std::to_string(total) + " fails");
        changes::failChange(k, ENOSPC);
        const OperationResult result = installIntoGame(game, game / "m.rmd", log);
        changes::failChange(0, 0);
        if (result.message.rfind(kInstalledJournalLeft, 0) == 0) {
            // The journal's removal failed (InstallOrUninstallWhoseJournalStaysIsFinishedByRecovery): the
            // install is finished by recovery.
            ASSERT_TRUE(recoverGameFolder(game, log).ok);
            ASSERT_TRUE(uninstallFromGame(game, game / "m.rmd", log).ok);
            fs::remove_all(game / "data/newmod");
            continue;
        }
        if (result.ok) {
            // A change whose failure does not fail the install (a folder flush a file system refuses) must
            // still leave a complete install.
            EXPECT_TRUE(listed());
            EXPECT_TRUE(fs::exists(installRecordFile(game, gameFolderText(game) + "m.rmd")));
            ASSERT_TRUE(uninstallFromGame(game, game / "m.rmd", log).ok);
            fs::remove_all(game / "data/newmod");
            continue;
        }
        EXPECT_NE(result.message.find("No space left on device"), std::string::npos) << result.message;
        EXPECT_EQ(
            result.message.rfind("Failed to install mod package! Check errorlog.txt for more details.", 0),
            0u);
        if (result.outcome == OperationResult::Outcome::Incomplete) {
            ASSERT_TRUE(recoverGameFolder(game, log).ok);
        } else {
            EXPECT_NE(result.message.find(result.outcome == OperationResult::Outcome::RolledBack
                                              ? std::string(kRolledBack)
                                              : std::string(kNothingChanged)),
                      std::string::npos);
        }
        EXPECT_EQ(gameTree(game), pristine);
        EXPECT_FALSE(listed());
    }
}

// Once the record and switcher.ini are written the install is finished: a journal that then cannot be
// removed is an error naming it (not "Installed"), and the next recovery removes it without undoing
// anything. The same for an uninstall.
TEST_F(DurabilityTest, InstallOrUninstallWhoseJournalStaysIsFinishedByRecovery) {
    const testing::Tree installed = installedTree();
    for (bool install : {true, false}) {
        SCOPED_TRACE(install ? "install" : "uninstall");
        if (!install) {
            ASSERT_TRUE(installIntoGame(game, game / "m.rmd", log).ok);
        }
        const std::uint64_t total = changesOf(install);
        if (install) {
            ASSERT_TRUE(uninstallFromGame(game, game / "m.rmd", log).ok);
        } else {
            ASSERT_TRUE(installIntoGame(game, game / "m.rmd", log).ok);
        }
        bool journalLeft = false;
        for (std::uint64_t k = 1; k <= total; ++k) {
            changes::failChange(k, EIO);
            const OperationResult result = install ? installIntoGame(game, game / "m.rmd", log)
                                                   : uninstallFromGame(game, game / "m.rmd", log);
            changes::failChange(0, 0);
            const std::string_view left = install ? kInstalledJournalLeft : kUninstalledJournalLeft;
            if (result.message.rfind(left, 0) != 0) {
                // Another change failed: put the folder back as it was before this round.
                ASSERT_TRUE(recoverGameFolder(game, log).ok);
                if (listed() != !install) {
                    ASSERT_TRUE(install ? uninstallFromGame(game, game / "m.rmd", log).ok
                                        : installIntoGame(game, game / "m.rmd", log).ok);
                }
                continue;
            }
            SCOPED_TRACE("change " + std::to_string(k) + " of " + std::to_string(total) + " fails");
            journalLeft = true;
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.outcome, OperationResult::Outcome::Incomplete);
            const fs::path journal = game / "lantrix/journal";
            EXPECT_NE(result.message.find("Input/output error: " + journal.string()), std::string::npos)
                << result.message;
            EXPECT_TRUE(fs::exists(journal));
            // Even a read-only command's recovery finishes the operation instead of undoing it.
            const RecoveryResult recovery = recoverGameFolder(game, log);
            ASSERT_TRUE(recovery.ok) << recovery.message;
            EXPECT_FALSE(fs::exists(journal));
            EXPECT_EQ(listed(), install);
            testing::Tree now = gameTree(game);
            if (install) {
                now.erase("switcher.ini");
                now.erase(
                    now.find("lantrix/" +
                             installRecordFile(game, gameFolderText(game) + "m.rmd").filename().string()));
                EXPECT_EQ(now, installed);
                ASSERT_TRUE(uninstallFromGame(game, game / "m.rmd", log).ok);
            } else {
                fs::remove_all(game / "data/newmod");
                EXPECT_EQ(gameTree(game), pristine);
                ASSERT_TRUE(installIntoGame(game, game / "m.rmd", log).ok);
            }
        }
        EXPECT_TRUE(journalLeft);
        if (!install) {
            ASSERT_TRUE(uninstallFromGame(game, game / "m.rmd", log).ok);
        }
        fs::remove_all(game / "data/newmod");
        ASSERT_EQ(gameTree(game), pristine);
    }
}

// An uninstall reads every installed file and backup before it changes anything. What it cannot read or
// cannot trust stops it: the file is named, the record kept, nothing changed, nothing reported as "changed"
// that was not read. Changed and missing backups need the user's word; with it they are restored as they
// are, or passed over.
TEST_F(DurabilityTest, UninstallRefusesWhatItCannotReadOrTrustAndNamesIt) {
    const fs::path a = game / "data/text/a.txt";
    const fs::path aBackup = game / "data/text/a.txt_BACKUP_BY_INSTALLER_DONOT_DELETE";
    const fs::path two = game / "data/newmod/x/two.txt";
    const fs::path recordFile = installRecordFile(game, gameFolderText(game) + "m.rmd");
    struct Row {
        const char* what;
        std::function<void()> damage;
        std::string line; // the problem named
        bool needsWord;   // the user's word lets it go ahead
    };
    const Row rows[] = {
        {"an installed file that cannot be read (a socket stands there)",
         [&] {
             fs::remove(two);
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::snprintf(address.sun_path, sizeof address.sun_path, "%s", two.c_str());
             ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             ::close(fd);
         },
         "No such device or address: " + two.string(), false},
        {"a backup replaced since the install", [&] { writeFile(aBackup, "not the original A"); },
         std::string(kBackupChanged) + aBackup.string(), true},
        {"a missing backup", [&] { fs::remove(aBackup); }, std::string(kBackupMissing) + aBackup.string(),
         true},
        {"a backup the record places away from its file",
         [&] {
             InstallRecordRead read = readInstallRecord(recordFile);
             ASSERT_TRUE(read) << read.error;
             for (InstalledEntry& e : read.record->entries) {
                 if (e.target == "data/text/a.txt") {
                     e.backup = "data/world/c.txt_BACKUP_BY_INSTALLER_DONOT_DELETE";
                 }
             }
             writeFile(recordFile, formatInstallRecord(*read.record));
         },
         std::string(kBackupMisplaced) +
             (game / "data/world/c.txt_BACKUP_BY_INSTALLER_DONOT_DELETE").string(),
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(installIntoGame(game, game / "m.rmd", log).ok);
        row.damage();
        const testing::Tree damaged = gameTree(game);
        const OperationResult refused = uninstallFromGame(game, game / "m.rmd", log);
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.outcome, OperationResult::Outcome::NothingChanged);
        EXPECT_NE(refused.message.find(row.line), std::string::npos) << refused.message;
        EXPECT_EQ(refused.message.find(kKeptChangedFileLine), std::string::npos) << refused.message;
        EXPECT_EQ(refused.needsWordOnBackups, row.needsWord);
        EXPECT_EQ(gameTree(game), damaged);
        EXPECT_TRUE(listed());
        UninstallOptions word;
        word.restoreChangedBackups = true;
        const OperationResult withWord = uninstallFromGame(game, game / "m.rmd", log, nullptr, word);
        EXPECT_EQ(withWord.ok, row.needsWord) << withWord.message;
        if (!withWord.ok) {
            // Put the damage right by hand and uninstall.
            fs::remove(two);
            writeFile(two, "two");
            InstallRecordRead read = readInstallRecord(recordFile);
            ASSERT_TRUE(read) << read.error;
            for (InstalledEntry& e : read.record->entries) {
                if (e.target == "data/text/a.txt") {
                    e.backup = "data/text/a.txt_BACKUP_BY_INSTALLER_DONOT_DELETE";
                }
            }
            writeFile(recordFile, formatInstallRecord(*read.record));
            ASSERT_TRUE(uninstallFromGame(game, game / "m.rmd", log).ok);
        } else if (std::string(row.what) == "a missing backup") {
            EXPECT_EQ(withWord.missingBackups, std::vector<std::string>{a.string()});
            writeFile(a, "original A");
        } else {
            EXPECT_EQ(readFile(a), "not the original A"); // restored as it was, on the user's word
            writeFile(a, "original A");
        }
        fs::remove_all(game / "data/newmod");
        EXPECT_EQ(gameTree(game), pristine);
    }
}

// switcher.ini edited by hand to list the package twice: one uninstall takes out both lines and says nothing
// of files it did not install.
TEST_F(DurabilityTest, APackageListedTwiceLeavesWithOneUninstall) {
    ASSERT_TRUE(installIntoGame(game, game / "m.rmd", log).ok);
    std::string ini = readFile(game / "switcher.ini");
    const std::string line = gameFolderText(game) + "m.rmd\r\r\n";
    const std::size_t at = ini.find(line);
    ASSERT_NE(at, std::string::npos) << ini;
    ini.insert(at, line);
    ini[0] = '2';
    writeFile(game / "switcher.ini", ini);
    const OperationResult result = uninstallFromGame(game, game / "m.rmd", log);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_TRUE(result.keptChangedFiles.empty());
    EXPECT_FALSE(listed());
    const OperationResult again = uninstallFromGame(game, game / "m.rmd", log);
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.message.find(kKeptChangedFileLine), std::string::npos) << again.message;
    fs::remove_all(game / "data/newmod");
    EXPECT_EQ(gameTree(game), pristine);
}

// A folder of the game that is a symbolic link (here to a folder outside it) is never written, replaced or
// deleted through: install and uninstall refuse, naming it, and change nothing on either side. The log is
// never appended through a symbolic link. A stored path through a file of the game is refused the same way.
TEST_F(DurabilityTest, NothingIsWrittenThroughASymbolicLinkOrBelowAFile) {
    const fs::path outside = dir / "outside";
    fs::create_directories(outside);
    writeFile(outside / "a.txt", "outside A");
    writeFile(outside / "log.txt", "outside log");
    const testing::Tree outsideBefore = testing::snapshot(outside);
    // errorLog.txt is a link out of the game folder.
    fs::create_symlink(outside / "log.txt", game / "errorLog.txt");
    ErrorLog linked;
    EXPECT_FALSE(linked.open(game / "errorLog.txt"));
    linked.error("through the link");
    fs::remove(game / "errorLog.txt");

    fs::rename(game / "data/text", dir / "text");
    fs::create_symlink(outside, game / "data/text");
    const testing::Tree before = gameTree(game);
    const OperationResult install = installIntoGame(game, game / "m.rmd", log);
    EXPECT_FALSE(install.ok);
    EXPECT_EQ(install.outcome, OperationResult::Outcome::NothingChanged);
    EXPECT_NE(install.message.find(std::string(kSymlinkedFolder) + (game / "data/text").string()),
              std::string::npos)
        << install.message;
    EXPECT_EQ(gameTree(game), before);
    EXPECT_EQ(testing::snapshot(outside), outsideBefore);
    fs::remove(game / "data/text");
    fs::rename(dir / "text", game / "data/text");

    // Installed, then the folder is swapped for a link: the uninstall refuses before it changes anything.
    ASSERT_TRUE(installIntoGame(game, game / "m.rmd", log).ok);
    fs::rename(game / "data/text", dir / "text");
    fs::create_symlink(outside, game / "data/text");
    const testing::Tree installed = gameTree(game);
    const OperationResult uninstall = uninstallFromGame(game, game / "m.rmd", log);
    EXPECT_FALSE(uninstall.ok);
    EXPECT_EQ(uninstall.outcome, OperationResult::Outcome::NothingChanged);
    EXPECT_NE(uninstall.message.find(std::string(kSymlinkedFolder) + (game / "data/text").string()),
              std::string::npos)
        << uninstall.message;
    EXPECT_EQ(gameTree(game), installed);
    EXPECT_EQ(testing::snapshot(outside), outsideBefore);
    fs::remove(game / "data/text");
    fs::rename(dir / "text", game / "data/text");
    ASSERT_TRUE(uninstallFromGame(game, game / "m.rmd", log).ok);
    fs::remove_all(game / "data/newmod");
    EXPECT_EQ(gameTree(game), pristine);

    // A stored path through a file of the game.
    writeFile(game / "through.rmd",
              packageBytes("Through", 1.0f, {rec(kFileRecord, "data\\text\\a.txt\\x.txt")}, {"x"}));
    const testing::Tree withPackage = gameTree(game);
    const OperationResult through = installIntoGame(game, game / "through.rmd", log);
    EXPECT_FALSE(through.ok);
    EXPECT_NE(through.message.find(std::string(kPathThroughFile) + (game / "data/text/a.txt").string()),
              std::string::npos)
        << through.message;
    EXPECT_EQ(gameTree(game), withPackage);
}

// The flush points, held on the ordered log of changes: each row says that the last change of one kind comes
// before the first of another (a file or folder is on disk before anything that relies on it).
TEST_F(DurabilityTest, EachFlushPointComesBeforeWhatReliesOnIt) {
    using Kind = changes::ChangeKind;
    const std::string lantrix = (game / "lantrix").string();
    const std::string journal = lantrix + "/journal";
    const std::string ini = (game / "switcher.ini").string();
    const std::string record = installRecordFile(game, gameFolderText(game) + "m.rmd").string();
    using Match = std::function<bool(const changes::Change&)>;
    auto is = [](Kind kind, std::string path) -> Match {
        return [kind, path](const changes::Change& c) { return c.kind == kind && c.path == path; };
    };
    // A change of the game's own files (not Lantrix's folder, not switcher.ini, not a flush).
    const Match gameFile = [&](const changes::Change& c) {
        const bool changesFiles = c.kind == Kind::Create || c.kind == Kind::Write || c.kind == Kind::Rename ||
                                  c.kind == Kind::Remove || c.kind == Kind::RemoveFolder ||
                                  c.kind == Kind::MakeFolder;
        return changesFiles && c.path.rfind(lantrix, 0) != 0 && c.path != ini;
    };
    const Match syncfs = [](const changes::Change& c) { return c.kind == Kind::FlushFileSystem; };
    enum Which { First, Last };
    struct Order {
        const char* what;
        Match before;
        Which beforeWhich; // which occurrence of `before`
        Match after;
        Which afterWhich;
    };
    struct Row {
        const char* operation;
        std::function<void()> setUp;
        std::function<void()> run;
        std::vector<Order> orders;
    };
    auto stoppedInstall = [&] {
        // An install stopped half way, for the recovery row.
        const std::uint64_t total = changesOf(true);
        ASSERT_TRUE(uninstallFromGame(game, game / "m.rmd", log).ok);
        fs::remove_all(game / "data/newmod");
        ASSERT_EQ(stoppedAt(total / 2, [&] { return installIntoGame(game, game / "m.rmd", log).ok; }),
                  kStopped);
    };
    const Row rows[] = {
        {"install",
         [] {},
         [&] { ASSERT_TRUE(installIntoGame(game, game / "m.rmd", log).ok); },
         {{"the journal before the first change of a game file", is(Kind::ReplaceWhole, journal), First,
           gameFile, First},
          {"every game file before the file system's flush", gameFile, Last, syncfs, First},
          {"the file system's flush before the record", syncfs, Last, is(Kind::ReplaceWhole, record), First},
          {"the record before switcher.ini", is(Kind::ReplaceWhole, record), Last,
           is(Kind::ReplaceWhole, ini), First},
          {"switcher.ini before the committed journal", is(Kind::ReplaceWhole, ini), Last,
           is(Kind::ReplaceWhole, journal), Last},
          {"the committed journal before its removal", is(Kind::ReplaceWhole, journal), Last,
           is(Kind::Remove, journal), First},
          {"the removal before its folder's flush", is(Kind::Remove, journal), Last,
           is(Kind::FlushFolder, lantrix), Last}}},
        {"uninstall",
         [&] { ASSERT_TRUE(installIntoGame(game, game / "m.rmd", log).ok); },
         [&] { ASSERT_TRUE(uninstallFromGame(game, game / "m.rmd", log).ok); },
         {{"the journal before the first change of a game file", is(Kind::ReplaceWhole, journal), First,
           gameFile, First},
          {"every game file before the file system's flush", gameFile, Last, syncfs, First},
          {"the file system's flush before switcher.ini", syncfs, Last, is(Kind::ReplaceWhole, ini), First},
          {"switcher.ini before the record's removal", is(Kind::ReplaceWhole, ini), Last,
           is(Kind::Remove, record), First},
          {"the record's removal before the journal's", is(Kind::Remove, record), Last,
           is(Kind::Remove, journal), First},
          {"the removal before its folder's flush", is(Kind::Remove, journal), Last,
           is(Kind::FlushFolder, lantrix), Last}}},
        {"recovery of an interrupted install",
         stoppedInstall,
         [&] { ASSERT_TRUE(recoverGameFolder(game, log).ok); },
         {{"every undo before the file system's flush", gameFile, Last, syncfs, First},
          {"the file system's flush before the journal's removal", syncfs, Last, is(Kind::Remove, journal),
           First}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.operation);
        row.setUp();
        changes::startChangeLog();
        row.run();
        const std::vector<changes::Change> changes = changes::takeChangeLog();
        ASSERT_FALSE(changes.empty());
        auto at = [&](const Match& match, Which which) {
            std::optional<std::size_t> found;
            for (std::size_t i = 0; i < changes.size(); ++i) {
                if (match(changes[i]) && (which == Last || !found)) {
                    found = i;
                }
            }
            return found;
        };
        for (const Order& order : row.orders) {
            const std::optional<std::size_t> before = at(order.before, order.beforeWhich);
            const std::optional<std::size_t> after = at(order.after, order.afterWhich);
            ASSERT_TRUE(before && after) << order.what;
            EXPECT_LT(*before, *after) << order.what;
        }
        // Put the folder back for the next row.
        if (listed()) {
            ASSERT_TRUE(uninstallFromGame(game, game / "m.rmd", log).ok);
        }
        fs::remove_all(game / "data/newmod");
        ASSERT_EQ(gameTree(game), pristine);
    }
}

// A record whose switcher.ini line was removed by hand, and a backup no record names, are orphans; the
// backups the records name are not.
TEST_F(DurabilityTest, OrphanRecordsAndBackupsAreFound) {
    EXPECT_FALSE(findOrphans(game).any());
    ASSERT_TRUE(installIntoGame(game, game / "m.rmd", log).ok);
    EXPECT_FALSE(findOrphans(game).any()) << "an install leaves no orphans";
    writeFile(game / "data/world/stray.txt_BACKUP_BY_INSTALLER_DONOT_DELETE", "someone's");
    writeFile(game / "switcher.ini", "0\r\r\nRome Directory=" + (game / "RomeTW.exe").string() + "\r\n");
    const Orphans orphans = findOrphans(game);
    ASSERT_EQ(orphans.records.size(), 1u);
    EXPECT_EQ(orphans.records[0].file, installRecordFile(game, gameFolderText(game) + "m.rmd"));
    EXPECT_EQ(orphans.records[0].packagePath, gameFolderText(game) + "m.rmd");
    EXPECT_EQ(orphans.records[0].problem, "");
    EXPECT_EQ(orphans.backups,
              std::vector<fs::path>{game / "data/world/stray.txt_BACKUP_BY_INSTALLER_DONOT_DELETE"});
}

// Another program takes a name the install's plan found free, while the install runs.
fs::path takenName;
bool nameTaken = false;
void takeName() {
    if (nameTaken || !fs::is_directory(takenName.parent_path())) {
        return;
    }
    const int fd = ::open(takenName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
        nameTaken = ::write(fd, "not ours", 8) == 8;
        ::close(fd);
    }
}

// A new file's name or a backup name taken by another program during the install: the create or the move
// onto it fails, the install rolls back what it did, and the other program's file stays as it wrote it (the
// game's own file beside that backup name too).
TEST_F(DurabilityTest, ANameTakenDuringTheInstallKeepsTheFileThatTookIt) {
    const std::uint64_t total = changesOf(true);
    ASSERT_TRUE(uninstallFromGame(game, game / "m.rmd", log).ok);
    fs::remove_all(game / "data/newmod");
    for (const char* name : {"data/newmod/x/two.txt", "data/text/a.txt_BACKUP_BY_INSTALLER_DONOT_DELETE"}) {
        for (std::uint64_t k = 1; k <= total; ++k) {
            SCOPED_TRACE(std::string(name) + " taken before change " + std::to_string(k));
            takenName = game / name;
            nameTaken = false;
            changes::stopBeforeChange(k, takeName);
            const OperationResult result = installIntoGame(game, game / "m.rmd", log);
            changes::stopBeforeChange(0, nullptr);
            if (!nameTaken) { // the install had made the name its own first
                ASSERT_TRUE(result.ok) << result.message;
                ASSERT_TRUE(uninstallFromGame(game, game / "m.rmd", log).ok);
                fs::remove_all(game / "data/newmod");
                continue;
            }
            EXPECT_FALSE(result.ok);
            EXPECT_NE(result.message.find("File exists"), std::string::npos) << result.message;
            EXPECT_EQ(readFile(takenName), "not ours");
            EXPECT_FALSE(listed());
            EXPECT_FALSE(recoverGameFolder(game, log).recovered);
            fs::remove(takenName);
            fs::remove_all(game / "data/newmod");
            EXPECT_EQ(gameTree(game), pristine);
        }
    }
}

TEST_F(DurabilityTest, UninstallKeepsWhatItCannotProveItWrote) {
    ASSERT_TRUE(installIntoGame(game, game / "m.rmd", log).ok);
    // A replaced game file and an added file edited after the install, same sizes as the mod's.
    writeFile(game / "data/text/a.txt", "edited A!!");
    writeFile(game / "data/newmod/x/two.txt", "TWO");
    // The package rebuilt under the same file name, now naming a game file of the same size it never had.
    std::vector<Record> rebuilt = records;
    rebuilt.push_back(rec(kFileRecord, "data\\ui\\keep.txt"));
    writeFile(game / "data/ui/keep.txt", "game file!");
    std::vector<std::string> rebuiltContents = contents;
    rebuiltContents.push_back("mod file!!");
    writeFile(game / "m.rmd", packageBytes("Mod", 1.0f, rebuilt, rebuiltContents));

    const OperationResult result = uninstallFromGame(game, game / "m.rmd", log);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(readFile(game / "data/text/a.txt"), "original A");
    EXPECT_EQ(readFile(game / "data/text/a.txt_CHANGED_AFTER_INSTALL"), "edited A!!");
    EXPECT_EQ(readFile(game / "data/newmod/x/two.txt"), "TWO");
    EXPECT_EQ(readFile(game / "data/ui/keep.txt"), "game file!");
    EXPECT_EQ(readFile(game / "data/text/b.txt"), "original B");
    EXPECT_EQ(readFile(game / "data/ui/d.txt"), "original D");
    EXPECT_EQ(result.changedFilesKept, 2u);
    EXPECT_EQ(result.keptChangedFiles,
              (std::vector<std::string>{(game / "data/text/a.txt_CHANGED_AFTER_INSTALL").string(),
                                        (game / "data/newmod/x/two.txt").string()}));
    EXPECT_NE(result.message.find((game / "data/text/a.txt_CHANGED_AFTER_INSTALL").string()),
              std::string::npos);
    EXPECT_EQ(result.restored, 5u);
    EXPECT_EQ(result.filesRemoved, 4u) << "b, c, run.sh and three; a and two were changed";
}

TEST_F(DurabilityTest, PackageInstalledWithoutARecordComparesBytesWithThePackage) {
    ASSERT_TRUE(installIntoGame(game, game / "m.rmd", log).ok);
    // The package's hash, taken while it was copied, is the hash of the whole file.
    const InstallRecordRead record =
        readInstallRecord(installRecordFile(game, gameFolderText(game) + "m.rmd"));
    ASSERT_TRUE(record) << record.error;
    EXPECT_EQ(record.record->packageHash, hashFile(game / "m.rmd").hash);
    // An older version kept no record.
    fs::remove_all(game / "lantrix");
    writeFile(game / "data/newmod/x/two.txt", "TWO"); // same size, other bytes: not the package's
    const OperationResult result = uninstallFromGame(game, game / "m.rmd", log);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(readFile(game / "data/newmod/x/two.txt"), "TWO");
    EXPECT_FALSE(fs::exists(game / "data/newmod/y/z/three.txt"));
    EXPECT_EQ(readFile(game / "data/text/b.txt"), "original B");
    EXPECT_EQ(readFile(game / "data/Sounds/e.txt"), "original E");
}

TEST_F(DurabilityTest, BadStateAndBadNamesAreRefusedBeforeAnythingChanges) {
    // switcher.ini a folder
    fs::remove(game / "switcher.ini");
    fs::create_directory(game / "switcher.ini");
    OperationResult result = installIntoGame(game, game / "m.rmd", log);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find("switcher.ini"), std::string::npos) << result.message;
    EXPECT_NE(result.message.find("is a folder"), std::string::npos) << result.message;
    GameListing listing = listGame(game, log);
    EXPECT_FALSE(listing.stateOk);
    EXPECT_EQ(listing.available.size(), 1u);
    fs::remove(game / "switcher.ini");
    testing::Tree before = gameTree(game);

    // A package path holding a line break would split switcher.ini's lines.
    writeFile(game / "bad\nname.rmd", packageBytes("Mod", 1.0f, records, contents));
    before = gameTree(game);
    result = installIntoGame(game, game / "bad\nname.rmd", log);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find(kLineBreakInPackagePath), std::string::npos) << result.message;
    EXPECT_EQ(gameTree(game), before);

    // A damaged install record is reported, and nothing is uninstalled by guessing.
    ASSERT_TRUE(installIntoGame(game, game / "m.rmd", log).ok);
    const fs::path record = installRecordFile(game, gameFolderText(game) + "m.rmd");
    const std::string bytes = readFile(record);
    writeFile(record, bytes.substr(0, bytes.size() / 2));
    before = gameTree(game);
    result = uninstallFromGame(game, game / "m.rmd", log);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find("damaged install record"), std::string::npos) << result.message;
    EXPECT_EQ(result.outcome, OperationResult::Outcome::NothingChanged);
    EXPECT_EQ(gameTree(game), before);
    // The conflict check cannot compare with it either.
    EXPECT_TRUE(checkInstallConflicts(game, game / "bad\nname.rmd", log).conflict);
}

TEST_F(DurabilityTest, TargetsSharingTheirFirst220CharactersGetTheirOwnBackups) {
    const std::string folder = "data\\" + std::string(150, 'f');
    const std::string a = folder + "\\" + std::string(40, 'n') + "_first.txt";
    const std::string b = folder + "\\" + std::string(40, 'n') + "_second.txt";
    auto native = [](std::string p) {
        std::replace(p.begin(), p.end(), '\\', '/');
        return p;
    };
    const fs::path root = dir / "g"; // short, so the 220-character cut falls inside the file names
    writeFile(root / native(a), "game one");
    writeFile(root / native(b), "game two");
    writeFile(root / "p.rmd",
              packageBytes("Long", 1.0f, {rec(kFileRecord, a), rec(kFileRecord, b)}, {"mod one", "mod two"}));
    const testing::Tree before = testing::snapshot(root / "data");
    ASSERT_EQ(backupName(root / native(a)), backupName(root / native(b)));
    ASSERT_TRUE(installIntoGame(root, root / "p.rmd", log).ok);
    const InstallRecordRead record =
        readInstallRecord(installRecordFile(root, gameFolderText(root) + "p.rmd"));
    ASSERT_TRUE(record) << record.error;
    ASSERT_EQ(record.record->entries.size(), 2u);
    EXPECT_NE(record.record->entries[0].backup, record.record->entries[1].backup);
    EXPECT_EQ(readFile(root / native(b)), "mod two");
    ASSERT_TRUE(uninstallFromGame(root, root / "p.rmd", log).ok);
    EXPECT_EQ(testing::snapshot(root / "data"), before);
}

TEST_F(DurabilityTest, ASecondProgramWaitsThenHearsTheFolderIsBusy) {
    fs::create_directories(game / "lantrix");
    const int fd = ::open((game / "lantrix/lock").c_str(), O_RDWR | O_CREAT, 0666);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // Another process: flock locks belong to the open file, so the test's own lock would not count.
        ErrorLog childLog;
        const OperationResult result = installIntoGame(game, game / "m.rmd", childLog);
        ::_exit(!result.ok && result.message.rfind(std::string(kGameFolderBusy), 0) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(fd);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(gameTree(game), pristine);
}

// While another Lantrix runs an operation (its journal there, its lock held), a read-only command's recovery
// waits for the lock like the others, then says the folder is busy: not "Recovery failed".
TEST_F(DurabilityTest, RecoveryWhileAnotherOperationRunsSaysBusy) {
    fs::create_directories(game / "lantrix");
    writeFile(game / "lantrix/journal", "lantrix journal 1\n"); // the running operation's, being written
    const int fd = ::open((game / "lantrix/lock").c_str(), O_RDWR | O_CREAT, 0666);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ErrorLog childLog;
        const RecoveryResult result = recoverGameFolder(game, childLog);
        ::_exit(!result.ok && result.busy && result.message == kGameFolderBusy ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(fd);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(fs::exists(game / "lantrix/journal"));
}

// A version 3 record as a version 2 record holds it: no BELOW field, no checksum line.
std::string asVersion2(const std::string& text) {
    std::string out = std::string(kInstallRecordFirstLineVersion2) + "\n";
    std::size_t pos = text.find('\n') + 1;
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.rfind("checksum\t", 0) == 0) {
            continue;
        }
        if (line.rfind("record\t", 0) == 0) {
            line.erase(line.rfind('\t'));
        }
        out += line + "\n";
    }
    return out;
}

TEST(InstallRecordFormat, ReadsWhatItWritesAndRefusesDamage) {
    InstallRecord record;
    record.packagePath = "/games/rome/a\tb%.rmd";
    record.displayText = "Mod v1.00";
    record.packageHash = hashBytes("package");
    InstalledEntry e;
    e.storedPath = "data\\text\\a.txt";
    e.target = "data/text/a.txt";
    e.wroteFile = true;
    e.size = 10;
    e.hash = hashBytes("modded A!!");
    e.backup = "data/text/a.txt_BACKUP_BY_INSTALLER_DONOT_DELETE";
    e.backupHashed = true;
    e.backupSize = 10;
    e.backupHash = hashBytes("original A");
    e.below = "/games/rome/lower\t.rmd"; // it replaced a file of an installed package
    record.entries.push_back(e);
    // A removed folder: its backup is recorded without contents.
    e.type = kRemovalRecord;
    e.wroteFile = false;
    e.size = 0;
    e.hash = {};
    e.backupHashed = false;
    e.backupSize = 0;
    e.backupHash = {};
    e.below.clear();
    record.entries.push_back(e);
    const std::string text = formatInstallRecord(record);
    EXPECT_EQ(text.substr(0, text.find('\n')), "lantrix install record 3");
    EXPECT_NE(text.find("\t10:" + hashBytes("original A").hex() + "\t/games/rome/lower%09.rmd\n"),
              std::string::npos)
        << text;
    const std::size_t checksumLine = text.rfind("checksum\t");
    ASSERT_NE(checksumLine, std::string::npos);
    EXPECT_EQ(text.substr(checksumLine), "checksum\t" + hashBytes(text.substr(0, checksumLine)).hex() + "\n");
    const InstallRecordRead read = parseInstallRecord(text);
    ASSERT_TRUE(read) << read.error;
    EXPECT_EQ(*read.record, record);

    // A version 2 record: eight fields to a record line, no checksum; nothing lies below.
    InstallRecord expectedV2 = record;
    expectedV2.entries[0].below.clear();
    const std::string v2 = asVersion2(text);
    const InstallRecordRead readV2 = parseInstallRecord(v2);
    ASSERT_TRUE(readV2) << readV2.error << "\n" << v2;
    EXPECT_EQ(*readV2.record, expectedV2);

    // A version 1 record: seven fields to a record line, backups without contents.
    std::string older = v2;
    older.replace(0, older.find('\n'), "lantrix install record 1");
    older.erase(older.find("\t10:" + hashBytes("original A").hex()), 1 + 3 + 32);
    older.erase(older.rfind("\t-\nend"), 2);
    const InstallRecordRead readOlder = parseInstallRecord(older);
    ASSERT_TRUE(readOlder) << readOlder.error << "\n" << older;
    InstallRecord expectedOlder = expectedV2;
    expectedOlder.entries[0].backupHashed = false;
    expectedOlder.entries[0].backupSize = 0;
    expectedOlder.entries[0].backupHash = {};
    EXPECT_EQ(*readOlder.record, expectedOlder);

    auto replaced = [](std::string t, const std::string& from, const std::string& to) {
        const std::size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? t : t.replace(at, from.size(), to);
    };
    const struct {
        const char* what;
        std::string bytes;
        std::string error; // empty: any refusal
    } damaged[] = {
        {"cut short", text.substr(0, text.size() - 3), ""},
        {"no end line", text.substr(0, text.rfind("end\t")), ""},
        {"another version", "lantrix install record 4" + text.substr(text.find('\n')),
         "install record of an unknown version (lantrix install record 4)"},
        {"version 1 with the field of version 2", "lantrix install record 1" + v2.substr(v2.find('\n')), ""},
        {"version 2 without it", "lantrix install record 2" + older.substr(older.find('\n')), ""},
        {"version 2 with the field of version 3", "lantrix install record 2" + text.substr(text.find('\n')),
         ""},
        {"version 3 without its checksum", text.substr(0, checksumLine),
         "damaged install record (no checksum line)"},
        {"version 3 without BELOW", "lantrix install record 3" + v2.substr(v2.find('\n')), ""},
        {"one byte of a backup field changed", replaced(text, "a.txt_BACKUP", "b.txt_BACKUP"),
         "damaged install record (its checksum does not match its content)"},
        {"one byte of a removal's target changed",
         [&] {
             std::string t = text;
             t[t.rfind("data/text/a.txt\t-\t")] = 'D';
             return t;
         }(),
         "damaged install record (its checksum does not match its content)"},
        {"a record line lost",
         [&] {
             std::string t = text;
             const std::size_t line = t.find("\nrecord\t") + 1;
             return t.erase(line, t.find('\n', line) + 1 - line);
         }(),
         ""},
        {"a wrong end count", replaced(text, "end\t2\n", "end\t3\n"), ""},
        {"version 2: a record line lost",
         [&] {
             std::string t = v2;
             const std::size_t line = t.find("\nrecord\t") + 1;
             return t.erase(line, t.find('\n', line) + 1 - line);
         }(),
         "damaged install record (end line)"},
        {"version 2: a wrong end count", replaced(v2, "end\t2\n", "end\t1\n"),
         "damaged install record (end line)"},
        {"a line after the checksum", text + "end\t2\n", "damaged install record (no checksum line)"},
        {"a checksum that is no hash", text.substr(0, checksumLine) + "checksum\tnope\n",
         "damaged install record (checksum line)"},
        {"backup contents without a backup",
         replaced(v2, "\tdata/text/a.txt_BACKUP_BY_INSTALLER_DONOT_DELETE\t-\nend",
                  "\t-\t1:" + hashBytes("x").hex() + "\nend"),
         ""},
        {"bad backup contents", replaced(v2, "\t10:" + hashBytes("original A").hex(), "\tx:"), ""},
        {"stored path over 255", replaced(v2, "data\\text\\a.txt", std::string(300, 'x')), ""},
        {"target outside", replaced(v2, "\tdata/text/a.txt\t", "\t../../etc/passwd\t"), ""},
        {"bad escape", replaced(v2, "%09", "%G9"), ""},
        {"empty", "", ""},
    };
    for (const auto& c : damaged) {
        const InstallRecordRead refused = parseInstallRecord(c.bytes);
        EXPECT_FALSE(refused) << c.what;
        if (!c.error.empty()) {
            EXPECT_EQ(refused.error, c.error) << c.what;
        }
    }
}

// A damaged record (one byte of a backup field changed) is found by verify and uninstall, which name it; the
// uninstall changes nothing and the record stays.
TEST_F(DurabilityTest, ADamagedRecordIsNamedAndNeverDeleted) {
    ASSERT_TRUE(installIntoGame(game, game / "m.rmd", log).ok);
    const fs::path recordFile = installRecordFile(game, gameFolderText(game) + "m.rmd");
    std::string bytes = readFile(recordFile);
    const std::size_t at = bytes.find("a.txt_BACKUP");
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'b';
    writeFile(recordFile, bytes);
    const testing::Tree damaged = gameTree(game);
    const Verification verification = verifyInstalled(game);
    EXPECT_FALSE(verification.asInstalled());
    ASSERT_EQ(verification.packages.size(), 1u);
    EXPECT_NE(verification.packages[0].problem.find(recordFile.string()), std::string::npos)
        << verification.packages[0].problem;
    const OperationResult result = uninstallFromGame(game, game / "m.rmd", log);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find("(its checksum does not match its content): " + recordFile.string()),
              std::string::npos)
        << result.message;
    EXPECT_EQ(gameTree(game), damaged);
    EXPECT_TRUE(listed());
}

// Records written on one machine are checked on another: the hash of a file is XXH3-128 whatever vector unit
// computed it, and whatever pieces it was fed in (installs feed copy pieces, a small file one piece).
TEST(ContentHashes, AreXxh3Of128BitsWhateverThePieces) {
    std::string bytes(1000003, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>((i * 131 + 7) % 251);
    }
    const std::string expected = "245d1df8b9d56632b776b22c7d603729";
    EXPECT_EQ(hashBytes(bytes).hex(), expected);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{240},
                                    std::size_t{1024}, std::size_t{256 * 1024}, bytes.size()}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        ContentHasher hasher;
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            hasher.update(bytes.data() + at, std::min(piece, bytes.size() - at));
        }
        EXPECT_EQ(hasher.digest().hex(), expected);
    }
    const std::string empty;
    ContentHasher none;
    EXPECT_EQ(none.digest(), hashBytes(empty));
}

} // namespace
} // namespace lantrix
