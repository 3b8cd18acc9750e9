// Stacked installs: three packages sharing files (one spelling a shared path in another case, one putting a
// file where a lower one removed the game's, one removing a lower one's file), installed on top of each other
// and uninstalled in every order. After each step every file must hold what the remaining packages, applied
// in order over the game, give.
#include "lantrix/game_operations.h"
#include "lantrix/inspection.h"
#include "lantrix/install_record.h"
#include "lantrix/layers.h"
#include "lantrix/package.h"
#include "lantrix/path_resolver.h"
#include "lantrix/switcher.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

namespace lantrix {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

// One record of a package in a form that both packageBytes and the model in expected() can use.
// The stored path keeps the package's own case and backslashes; only the model normalizes it.
struct FakeFile {
    std::uint32_t type;
    std::string stored;
    std::string content; // for a file record
};

// A package of the fixture, and the model of what it does: each lower-cased target -> bytes, or nothing for
// a removal.
struct FakePackage {
    std::string file;
    std::vector<FakeFile> records;
};

std::string native(std::string stored) {
    std::replace(stored.begin(), stored.end(), '\\', '/');
    return stored;
}

// Folds only the ASCII letters A to Z and passes other bytes through, so the result does not
// depend on the locale.
std::string lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return text;
}

// The keys are written in lower case already, so they can be compared directly with the
// lower-cased paths that dataFiles() and expected() return.
const std::map<std::string, std::string> kGame = {
    {"data/a.txt", "game A"}, {"data/b.txt", "game B"},     {"data/c.txt", "game C"},
    {"data/d.txt", "game D"}, {"data/ui/e.txt", "game E!"},
};

// Listed from the bottom layer to the top. The tests refer to a package by its index here, and the
// model applies packages in the order of the indexes it is given, so moving an entry changes what
// lies on what.
const std::vector<FakePackage> kPackages = {
    {"base.rmd",
     {{kFileRecord, "data\\a.txt", "base A"},
      {kFileRecord, "data\\b.txt", "base B"},
      {kFileRecord, "data\\new\\n1.txt", "base N1"},
      {kRemovalRecord, "data\\d.txt", ""},
      {kFileRecord, "data\\ui\\e.txt", "base E"}}},
    {"sub.rmd",
     {{kFileRecord, "DATA\\A.TXT", "sub A"},        // the base's file, spelt in another case
      {kFileRecord, "data\\NEW\\n1.txt", "sub N1"}, // a file the base added
      {kFileRecord, "data\\d.txt", "sub D"},        // where the base removed the game's file
      {kFileRecord, "data\\c.txt", "sub C"},        // shared with the game only
      {kFileRecord, "data\\ui\\e.txt", "sub E"}}},
    {"patch.rmd",
     {{kFileRecord, "data\\a.txt", "patch A"},
      {kRemovalRecord, "data\\new\\n1.txt", ""}, // removes the sub's file
      {kFileRecord, "data\\b.txt", "patch B"},
      {kRemovalRecord, "data\\ui\\e.txt", ""}}},
};

// Holds the same three packages twice: as package files in a real game folder, on which the
// operations work, and as the table above, from which expected() computes the result
// independently. A test passes when dataFiles() and expected() agree.
class LayersTest : public ::testing::Test {
protected:
    void SetUp() override {
        game = dir / "game";
        for (const auto& [path, bytes] : kGame) {
            writeFile(game / path, bytes);
        }
        writeFile(game / "RomeTW.exe", "MZ");
        for (const FakePackage& p : kPackages) {
            std::vector<Record> records;
            std::vector<std::string> contents;
            for (const FakeFile& f : p.records) {
                records.push_back(Record{f.type, 0, kReservedWord, f.stored});
                // A removal has no bytes, so base.rmd passes five records but four contents.
                if (f.type == kFileRecord) {
                    contents.push_back(f.content);
                }
            }
            // The file name doubles as the package's name, which is why its display text reads
            // "base.rmd v1.00" in the tests.
            writeFile(game / p.file, packageBytes(p.file, 1.0f, records, contents));
        }
        // Outside the game folder, because several tests compare snapshots of the whole folder
        // across operations that write to the log.
        log.open(dir / "errorLog.txt");
    }

    // The game's files as the packages (indexes into kPackages), applied in order over the game, give them.
    std::map<std::string, std::string> expected(const std::vector<std::size_t>& order) const {
        // An empty optional marks a path that some package removed; a later file record can fill
        // it again. For all three packages a.txt ends as "patch A", b.txt as "patch B", c.txt as
        // "sub C" and d.txt as "sub D", while n1.txt and e.txt are gone. Without the sub, c.txt is
        // "game C" again and d.txt is missing, since the base's removal counts once more.
        std::map<std::string, std::optional<std::string>> files;
        std::map<std::string, std::string> spelling;
        for (const auto& [path, bytes] : kGame) {
            files[lower(path)] = bytes;
            spelling[lower(path)] = path;
        }
        for (std::size_t i : order) {
            for (const FakeFile& f : kPackages[i].records) {
                // Lower-casing the key makes DATA\A.TXT overwrite the entry of data/a.txt instead
                // of adding a second file.
                const std::string key = lower(native(f.stored));
                spelling.emplace(key, native(f.stored));
                files[key] = f.type == kFileRecord ? std::optional<std::string>(f.content) : std::nullopt;
            }
        }
        std::map<std::string, std::string> out;
        for (const auto& [key, bytes] : files) {
            if (bytes) {
                out[key] = *bytes;
            }
        }
        return out;
    }

    // Every file below data/, by its lower-cased path (folders left out: an install's folders stay), without
    // the backups unless asked for.
    std::map<std::string, std::string> dataFiles(bool withBackups = false) const {
        std::map<std::string, std::string> out;
        // The snapshot's keys are relative to data, so the prefix is put back to match the keys of
        // the model. Searching for the suffix anywhere in the name also catches numbered backups
        // such as a.txt~2_BACKUP_BY_INSTALLER_DONOT_DELETE.
        for (const auto& [path, bytes] : testing::snapshot(game / "data")) {
            if (bytes != "<dir>" &&
                (withBackups || lower(path).find("_backup_by_installer_donot_delete") == std::string::npos)) {
                out[lower("data/" + path)] = bytes;
            }
        }
        return out;
    }

    // Keeps the order in which the state lists the packages, so a test can check the stacking as
    // well as the set.
    std::vector<std::string> installedNames() {
        std::vector<std::string> names;
        for (const std::string& p : readState(game).installed) {
            names.push_back(fs::path(p).filename().string());
        }
        return names;
    }

    testing::TempDir dir;
    fs::path game;
    ErrorLog log;
};

TEST_F(LayersTest, EveryUninstallOrderLeavesWhatTheRemainingLayersGive) {
    // Must start sorted: next_permutation returns false after 2, 1, 0, so the loop runs through
    // all six orders, the first one included.
    std::vector<std::size_t> order = {0, 1, 2};
    const std::map<std::string, std::string> pristine = dataFiles(true);
    // Checks the model against the untouched folder first, so a later mismatch comes from an
    // operation and not from the fixture.
    ASSERT_EQ(pristine, expected({}));
    do {
        SCOPED_TRACE("uninstall order " + kPackages[order[0]].file + ", " + kPackages[order[1]].file + ", " +
                     kPackages[order[2]].file);
        std::vector<std::size_t> remaining;
        // The install order is the same in every round; only the order of uninstalling varies.
        for (std::size_t i = 0; i < kPackages.size(); ++i) {
            const OperationResult r = installOnTop(game, game / kPackages[i].file, log);
            ASSERT_TRUE(r.ok) << r.message;
            remaining.push_back(i);
            EXPECT_EQ(dataFiles(), expected(remaining));
        }
        EXPECT_EQ(installedNames(), (std::vector<std::string>{"base.rmd", "sub.rmd", "patch.rmd"}));
        for (std::size_t gone : order) {
            // The layer may lie at the top, in the middle or at the bottom. If the sub goes first,
            // d.txt has to vanish, because the base below it removed that file; if the base goes
            // first, d.txt stays "sub D".
            const OperationResult r = uninstallLayer(game, game / kPackages[gone].file, log);
            ASSERT_TRUE(r.ok) << r.message;
            // No file was edited here, so a count above 0 would mean that the package's own bytes
            // were taken for a user's change.
            EXPECT_EQ(r.changedFilesKept, 0u) << r.message;
            // The indexes stay in ascending order, which is the stacking order expected() needs.
            remaining.erase(std::find(remaining.begin(), remaining.end(), gone));
            EXPECT_EQ(dataFiles(), expected(remaining)) << "after uninstalling " << kPackages[gone].file;
        }
        // Backups are included this time, so one left behind fails the test. It would also distort
        // the next round, which installs into the same folder.
        EXPECT_EQ(dataFiles(true), pristine);
        EXPECT_TRUE(readState(game).installed.empty());
        // Nothing of the change is left: no journal, no record, no stashed file.
        EXPECT_FALSE(fs::exists(game / "lantrix/journal"));
        // The lantrix folder itself stays. Calling rfind with position 0 tests for a prefix only.
        for (const auto& entry : fs::directory_iterator(game / "lantrix")) {
            EXPECT_EQ(entry.path().filename().string().rfind("record-", 0), std::string::npos)
                << entry.path();
        }
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(LayersTest, RecordsSayWhoseBytesEachBackupHolds) {
    ASSERT_TRUE(installIntoGame(game, game / "base.rmd", log).ok);
    // Without --on-top a shared path is refused as before, naming the installed package.
    const OperationResult refused = installIntoGame(game, game / "sub.rmd", log);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, conflictMessage(gameFolderText(game) + "base.rmd"));
    // The plan says which package's file each shared path replaces.
    const LayerPlan plan = planOnTop(game, game / "sub.rmd");
    ASSERT_TRUE(plan.problem.empty()) << plan.problem;
    std::vector<std::string> shared;
    // Files that only the game has are not shared, so data\c.txt is absent from the list below
    // although the sub replaces it.
    for (const SharedLayerPath& s : plan.shared) {
        shared.push_back(s.storedPath + (s.removedThere ? " removed by " : " from ") + s.displayText);
    }
    EXPECT_EQ(shared, (std::vector<std::string>{
                          "DATA\\A.TXT from base.rmd v1.00", "data\\NEW\\n1.txt from base.rmd v1.00",
                          "data\\d.txt removed by base.rmd v1.00", "data\\ui\\e.txt from base.rmd v1.00"}));

    ASSERT_TRUE(installOnTop(game, game / "sub.rmd", log).ok);
    const std::string base = gameFolderText(game) + "base.rmd";
    const InstallRecordRead baseRecord = readInstallRecord(installRecordFile(game, base));
    ASSERT_TRUE(baseRecord) << baseRecord.error;
    const std::string subFile = readFile(installRecordFile(game, gameFolderText(game) + "sub.rmd"));
    // The header is 25 bytes long with its line feed. The same text is parsed next, so both checks
    // look at the same bytes.
    EXPECT_EQ(subFile.substr(0, 25), "lantrix install record 3\n");
    const InstallRecordRead sub = parseInstallRecord(subFile);
    ASSERT_TRUE(sub) << sub.error;
    EXPECT_EQ(sub.record->packageHash, hashFile(game / "sub.rmd").hash);
    std::map<std::string, std::pair<std::string, std::string>> below; // target -> (below, backup)
    for (const InstalledEntry& e : sub.record->entries) {
        below[e.target] = {e.below, e.backup};
    }
    // The plain backup name already holds "game A" for the base, so the sub's backup of "base A"
    // gets the ~2 name. The entry is found under data/a.txt although the package stores
    // DATA\A.TXT.
    EXPECT_EQ(below["data/a.txt"],
              std::make_pair(base, std::string("data/a.txt~2_BACKUP_BY_INSTALLER_DONOT_DELETE")));
    // The game never had this file, so the base made no backup and the plain name was free for the
    // sub.
    EXPECT_EQ(below["data/new/n1.txt"],
              std::make_pair(base, std::string("data/new/n1.txt_BACKUP_BY_INSTALLER_DONOT_DELETE")));
    // The base had removed the file, so nothing lay there to back up. The entry still names the
    // base as the layer below, because the game's bytes are in the base's backup.
    EXPECT_EQ(below["data/d.txt"], std::make_pair(base, std::string()));
    // An empty layer below means that the backup holds the game's own file.
    EXPECT_EQ(below["data/c.txt"],
              std::make_pair(std::string(), std::string("data/c.txt_BACKUP_BY_INSTALLER_DONOT_DELETE")));
    EXPECT_EQ(readFile(game / "data/a.txt~2_BACKUP_BY_INSTALLER_DONOT_DELETE"), "base A");
    EXPECT_EQ(readFile(game / "data/a.txt_BACKUP_BY_INSTALLER_DONOT_DELETE"), "game A");
    EXPECT_TRUE(hasLayerAbove(game, base));
    EXPECT_FALSE(hasLayerAbove(game, gameFolderText(game) + "sub.rmd"));

    // The base leaves: the sub takes over the base's backups, and its record says they hold the game's files.
    ASSERT_TRUE(uninstallLayer(game, game / "base.rmd", log).ok);
    const InstallRecordRead after =
        readInstallRecord(installRecordFile(game, gameFolderText(game) + "sub.rmd"));
    ASSERT_TRUE(after) << after.error;
    for (const InstalledEntry& e : after.record->entries) {
        EXPECT_EQ(e.below, "") << e.target;
    }
    // "base A" is no longer needed once its package is gone, so the numbered backup disappears and
    // the plain one passes to the sub.
    EXPECT_EQ(readFile(game / "data/a.txt_BACKUP_BY_INSTALLER_DONOT_DELETE"), "game A");
    EXPECT_FALSE(fs::exists(game / "data/a.txt~2_BACKUP_BY_INSTALLER_DONOT_DELETE"));
    // The sub had no backup of its own for this path and now inherits the one the base made for
    // its removal.
    EXPECT_EQ(readFile(game / "data/d.txt_BACKUP_BY_INSTALLER_DONOT_DELETE"), "game D");
    EXPECT_EQ(readFile(game / "data/d.txt"), "sub D");
    // Uninstalling the sub now is a plain uninstall: the game's files come back.
    ASSERT_TRUE(uninstallFromGame(game, game / "sub.rmd", log).ok);
    EXPECT_EQ(dataFiles(), expected({}));
}

TEST_F(LayersTest, VerifyAndOwnerLookWhereEachLayersBytesLie) {
    ASSERT_TRUE(installOnTop(game, game / "base.rmd", log).ok);
    ASSERT_TRUE(installOnTop(game, game / "sub.rmd", log).ok);
    ASSERT_TRUE(installOnTop(game, game / "patch.rmd", log).ok);
    Verification v = verifyInstalled(game);
    EXPECT_TRUE(v.asInstalled());
    // Covered layers verify as well: the base's a.txt is looked up in the sub's backup, not at
    // data/a.txt, which holds "patch A".
    for (const PackageVerification& p : v.packages) {
        EXPECT_EQ(p.differences(), 0u) << p.packagePath;
    }
    Ownership owner = findOwner(game, "data/a.txt");
    EXPECT_EQ(owner.packagePath, gameFolderText(game) + "patch.rmd");
    // A backup belongs to the package that made it, not to the one whose bytes it holds: here the
    // sub, with "base A" inside.
    owner = findOwner(game, "data/a.txt~2_BACKUP_BY_INSTALLER_DONOT_DELETE");
    EXPECT_EQ(owner.packagePath, gameFolderText(game) + "sub.rmd");
    EXPECT_TRUE(owner.backup);
    // The base's bytes, held under the sub's backup name, changed by hand: the base no longer verifies.
    writeFile(game / "data/a.txt~2_BACKUP_BY_INSTALLER_DONOT_DELETE", "hand A");
    v = verifyInstalled(game, game / "base.rmd");
    ASSERT_EQ(v.packages.size(), 1u);
    // Just a.txt differs. The base's b.txt lies unchanged in the backup the patch made.
    EXPECT_EQ(v.packages[0].differences(), 1u);
    const auto changed = std::find_if(v.packages[0].entries.begin(), v.packages[0].entries.end(),
                                      [](const VerifiedEntry& e) { return e.state == EntryState::Changed; });
    ASSERT_NE(changed, v.packages[0].entries.end());
    EXPECT_EQ(changed->entry.target, "data/a.txt");
    // Names the layer directly above the base on this path, whose backup was looked at, and not
    // the patch at the top.
    EXPECT_EQ(changed->coveredBy, gameFolderText(game) + "sub.rmd");
}

TEST_F(LayersTest, FilesChangedByHandAreNeverDeleted) {
    ASSERT_TRUE(installOnTop(game, game / "base.rmd", log).ok);
    ASSERT_TRUE(installOnTop(game, game / "sub.rmd", log).ok);
    // The sub's file edited by hand, and the base's bytes in the sub's backup edited too.
    writeFile(game / "data/c.txt", "hand C");
    writeFile(game / "data/a.txt~2_BACKUP_BY_INSTALLER_DONOT_DELETE", "hand A");
    // The sub's backup should hold "base A", which could be dropped with the base. It holds "hand
    // A", which exists nowhere else, so it is moved to a name of its own. The edited c.txt is not
    // reported, since the base has no record for it.
    OperationResult r = uninstallLayer(game, game / "base.rmd", log);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.keptChangedFiles,
              (std::vector<std::string>{(game / "data/a.txt_CHANGED_AFTER_INSTALL").string()}));
    EXPECT_NE(r.message.find((game / "data/a.txt_CHANGED_AFTER_INSTALL").string()), std::string::npos);
    EXPECT_EQ(readFile(game / "data/a.txt_CHANGED_AFTER_INSTALL"), "hand A");
    EXPECT_EQ(readFile(game / "data/a.txt"), "sub A");
    EXPECT_EQ(readFile(game / "data/c.txt"), "hand C");
    // Now c.txt is the sub's own file. The edit moves aside and "game C" takes its place; a.txt
    // still holds "sub A", so it is simply replaced.
    r = uninstallLayer(game, game / "sub.rmd", log);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(readFile(game / "data/c.txt"), "game C");
    EXPECT_EQ(readFile(game / "data/c.txt_CHANGED_AFTER_INSTALL"), "hand C");
    EXPECT_EQ(readFile(game / "data/a.txt"), "game A");
}

TEST_F(LayersTest, UninstallAllRestoresThePlainGameInOneStep) {
    const std::map<std::string, std::string> pristine = dataFiles(true);
    ASSERT_TRUE(installIntoGame(game, game / "base.rmd", log).ok);
    ASSERT_TRUE(installOnTop(game, game / "sub.rmd", log).ok);
    ASSERT_TRUE(installOnTop(game, game / "patch.rmd", log).ok);
    const OperationResult r = uninstallAll(game, log);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(dataFiles(true), pristine);
    EXPECT_TRUE(readState(game).installed.empty());
    // Compared byte for byte, the differing line ends included: no package line may remain.
    EXPECT_EQ(readFile(game / "switcher.ini"),
              "0\r\r\nRome Directory=" + gameFolderText(game) + "RomeTW.exe\r\n");
    const std::string logText = readFile(dir / "errorLog.txt");
    // Layers come off in the reverse of the order they were stacked, so the patch is logged before
    // the base.
    EXPECT_LT(logText.rfind("Uninstalling rmd package " + gameFolderText(game) + "patch.rmd"),
              logText.rfind("Uninstalling rmd package " + gameFolderText(game) + "base.rmd"))
        << "top first";
    // With nothing installed it succeeds and changes nothing.
    const testing::Tree before = testing::snapshot(game);
    EXPECT_TRUE(uninstallAll(game, log).ok);
    testing::Tree now = testing::snapshot(game);
    EXPECT_EQ(now, before);
}

// The window's Cancel: the change stops before its next step and is rolled back.
TEST_F(LayersTest, ACancelledChangeIsRolledBack) {
    ASSERT_TRUE(installOnTop(game, game / "base.rmd", log).ok);
    const testing::Tree before = testing::snapshot(game);
    // Lets the change ask a set number of times before it says stop: with after = 2 the first two
    // calls return false and the third returns true. The counter is mutable because stopRequested
    // is const.
    struct Stopping : Progress {
        int after = 0;
        mutable int asked = 0;
        void setRange(int, int) override {}
        void setPosition(int) override {}
        bool stopRequested() const override { return ++asked > after; }
    };
    // sub.rmd has five records, so with 5 the stop comes at the sixth question and must still undo
    // everything.
    for (const int after : {0, 2, 4, 5}) {
        SCOPED_TRACE("stopped after " + std::to_string(after) + " steps");
        // A new object for each round, because its count of questions would otherwise run on.
        Stopping stop;
        stop.after = after;
        const OperationResult r = installOnTop(game, game / "sub.rmd", log, &stop);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.message.find(kStoppedByUser), std::string::npos) << r.message;
        // Covers switcher.ini and the lantrix folder too. The next round relies on it, as it
        // starts from the same folder.
        EXPECT_EQ(testing::snapshot(game), before);
    }
}

TEST_F(LayersTest, RefusalsChangeNothing) {
    ASSERT_TRUE(installOnTop(game, game / "base.rmd", log).ok);
    const testing::Tree before = testing::snapshot(game);
    struct Case {
        const char* what;
        std::function<OperationResult()> run;
        std::string says;
    } cases[] = {
        {"the same package again", [&] { return installOnTop(game, game / "base.rmd", log); },
         conflictMessage(gameFolderText(game) + "base.rmd")},
        {"a package file that is gone", [&] { return installOnTop(game, game / "gone.rmd", log); },
         (game / "gone.rmd").string()},
        {"a package not installed", [&] { return uninstallLayer(game, game / "sub.rmd", log); },
         notInstalledMessage(gameFolderText(game) + "sub.rmd")},
    };
    for (const Case& c : cases) {
        const OperationResult r = c.run();
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_NE(r.message.find(c.says), std::string::npos) << c.what << ": " << r.message;
        EXPECT_EQ(testing::snapshot(game), before) << c.what;
    }
    // A folder of the game that is a symbolic link is not followed (it may lead out of the game folder).
    fs::create_directories(dir / "elsewhere");
    // sub.rmd writes data/ui/e.txt, so this install would have to go through the link. Both sides
    // are snapshotted, because a write through it would show up only in the folder outside.
    fs::rename(game / "data/ui", dir / "elsewhere/ui");
    fs::create_directory_symlink(dir / "elsewhere/ui", game / "data/ui");
    const testing::Tree linked = testing::snapshot(game);
    const testing::Tree outside = testing::snapshot(dir / "elsewhere");
    OperationResult r = installOnTop(game, game / "sub.rmd", log);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find(std::string(kSymlinkedFolder) + (game / "data/ui").string()), std::string::npos)
        << r.message;
    EXPECT_EQ(testing::snapshot(game), linked);
    EXPECT_EQ(testing::snapshot(dir / "elsewhere"), outside);
    // Removes the link itself and not the folder it points to, which is then moved back so that
    // the next case fails for its own reason.
    fs::remove(game / "data/ui");
    fs::rename(dir / "elsewhere/ui", game / "data/ui");

    // A damaged record of an installed package: nothing is stacked on it.
    const fs::path record = installRecordFile(game, gameFolderText(game) + "base.rmd");
    // The record is read completely before writeFile opens it again. What stays is a file that
    // exists but ends after 40 bytes.
    writeFile(record, readFile(record).substr(0, 40));
    const testing::Tree damaged = testing::snapshot(game);
    r = installOnTop(game, game / "sub.rmd", log);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("damaged install record"), std::string::npos) << r.message;
    // The damaged record must be left as it is too, neither repaired nor deleted.
    EXPECT_EQ(testing::snapshot(game), damaged);
}

} // namespace
} // namespace lantrix
