// Changes of several layers at once (install on top, uninstalling a package another one lies on, restoring
// the plain game, switching profiles) stopped before every single change to the game folder, as a kill
// would stop them, or with that change failing (a full disk, a folder without write permission), then
// recovered: the game folder, its records and switcher.ini must be byte for byte as before the change or as
// after it.
#include "lantrix/folder_changes.h"
#include "lantrix/game_operations.h"
#include "lantrix/install_record.h"
#include "lantrix/layers.h"
#include "lantrix/package.h"
#include "lantrix/profiles.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace lantrix {
namespace {

namespace fs = std::filesystem;
using testing::writeFile;

// Must differ from the 0 and 1 a child returns when the change runs to its end, and from the -1
// that stoppedAt gives for a child that did not exit by itself.
constexpr int kStopped = 77;

Record rec(std::uint32_t type, std::string path) {
    return Record{type, 0, kReservedWord, std::move(path)};
}

// Everything of the game folder but the log and the lock file.
testing::Tree gameTree(const fs::path& game) {
    testing::Tree tree = testing::snapshot(game);
    tree.erase("errorLog.txt");
    tree.erase("lantrix/lock");
    return tree;
}

// The paths where two trees differ, with both sides, for a message.
std::string differences(const testing::Tree& now, const testing::Tree& wanted) {
    std::string out;
    auto side = [](const testing::Tree& t, const std::string& key) {
        const auto it = t.find(key);
        return it == t.end() ? std::string("(none)") : it->second.substr(0, 60);
    };
    // The union of both key sets, so a path that only one of the trees has is listed too, and only
    // once.
    std::set<std::string> keys;
    for (const auto& [k, v] : now) {
        keys.insert(k);
    }
    for (const auto& [k, v] : wanted) {
        keys.insert(k);
    }
    for (const std::string& k : keys) {
        if (side(now, k) != side(wanted, k) || now.count(k) != wanted.count(k)) {
            out += "\n  " + k + ": is " + side(now, k) + ", wanted " + side(wanted, k);
        }
    }
    return out;
}

// One change under test. The preparation runs once per test and its result is copied; the change
// is then run again and again from that copy, in this process or in a forked child. It has to make
// the same changes in the same order on every run, because k is a position in that order.
struct Scenario {
    const char* name;
    std::function<void(const fs::path& game, ErrorLog& log)> before; // brings the folder to where it starts
    std::function<OperationResult(const fs::path& game, ErrorLog& log)> change;
};

// SetUp prepares the starting folder, keeps a copy of it, then runs the change once undisturbed to
// learn how many changes it makes and what the folder holds afterwards. The tests replay it from
// the copy for each k from 1 to total.
class LayerDurabilityTest : public ::testing::TestWithParam<Scenario> {
protected:
    void SetUp() override {
        game = dir / "game";
        writeFile(game / "data/a.txt", "game A");
        writeFile(game / "data/b.txt", "game B");
        writeFile(game / "data/c.txt", "game C, longer");
        writeFile(game / "data/d.txt", "game D");
        writeFile(game / "RomeTW.exe", "MZ");
        writeFile(game / "base.rmd",
                  packageBytes("Base", 1.0f,
                               {rec(kFileRecord, "data\\a.txt"), rec(kFileRecord, "data\\b.txt"),
                                rec(kFileRecord, "data\\new\\n1.txt"), rec(kRemovalRecord, "data\\d.txt")},
                               {"base A", "base B", "base N1"}));
        // "sub A!" is as long as "base A" and "game A", and "sub D!" as long as "game D", so a
        // file's length alone cannot tell whose bytes lie there.
        writeFile(game / "sub.rmd",
                  packageBytes("Sub", 1.0f,
                               {rec(kFileRecord, "DATA\\A.TXT"), rec(kFileRecord, "data\\New\\n1.txt"),
                                rec(kFileRecord, "data\\d.txt"), rec(kFileRecord, "data\\c.txt")},
                               {"sub A!", "sub N1", "sub D!", "sub C"}));
        writeFile(game / "other.rmd",
                  packageBytes("Other", 2.0f,
                               {rec(kFileRecord, "data\\a.txt"), rec(kFileRecord, "data\\other\\x.txt"),
                                rec(kRemovalRecord, "data\\b.txt")},
                               {"other A", "other X"}));
        // Kept beside the game folder, so restore() does not delete the open log and it is in
        // neither tree.
        log.open(dir / "errorLog.txt");
        GetParam().before(game, log);
        // A journal left by the preparation would make the recovery in the tests work on that
        // instead of on the change.
        ASSERT_FALSE(fs::exists(game / "lantrix/journal"));
        fs::copy(game, dir / "template", fs::copy_options::recursive);
        before = gameTree(game);
        // The counter runs on through the whole process, so only the difference counts: 40 before
        // and 65 after would give a total of 25.
        const std::uint64_t start = changes::changesMade();
        const OperationResult r = GetParam().change(game, log);
        ASSERT_TRUE(r.ok) << r.message;
        total = changes::changesMade() - start;
        after = gameTree(game);
        ASSERT_FALSE(before == after);
    }

    void restore() {
        fs::remove_all(game);
        fs::copy(dir / "template", game, fs::copy_options::recursive);
    }

    // Runs the change in a child process that is stopped right before change k; returns its exit status.
    int stoppedAt(std::uint64_t k) {
        // The child works on its own copy of the memory, so the stop set there never reaches the
        // parent. It leaves by _exit on every way out, which runs no destructors: the fixture's
        // objects, dir among them, still belong to the parent, and as after a kill nothing is
        // tidied up.
        const pid_t child = ::fork();
        if (child == 0) {
            changes::stopBeforeChange(k, [] { ::_exit(kStopped); });
            ErrorLog childLog;
            ::_exit(GetParam().change(game, childLog).ok ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    testing::TempDir dir;
    fs::path game;
    ErrorLog log;
    testing::Tree before;
    testing::Tree after;
    std::uint64_t total = 0;
};

TEST_P(LayerDurabilityTest, StoppedBeforeAnyChangeRecoversToTheOldOrTheNewSet) {
    // Until the commit is on disk recovery goes back, afterwards it goes forward. If the commit
    // were change 9 of 12, the stops at 1 to 9 would give the old tree and those at 10 to 12 the
    // new one, never the old one again.
    bool reachedNew = false;
    for (std::uint64_t k = 1; k <= total; ++k) {
        SCOPED_TRACE("stopped before change " + std::to_string(k) + " of " + std::to_string(total));
        restore();
        ASSERT_EQ(stoppedAt(k), kStopped);
        const RecoveryResult recovery = recoverGameFolder(game, log);
        ASSERT_TRUE(recovery.ok) << recovery.message;
        const testing::Tree now = gameTree(game);
        if (now == after) {
            reachedNew = true;
        } else {
            EXPECT_TRUE(now == before) << recovery.message << differences(now, before);
            EXPECT_FALSE(reachedNew) << "once a stop recovers to the new set, every later one does";
        }
        // The first recovery must have finished its work and left nothing for a second one to do.
        EXPECT_FALSE(recoverGameFolder(game, log).recovered);
    }
    // The last k leaves a single change undone, so by then the commit must have been reached.
    EXPECT_TRUE(reachedNew);
}

TEST_P(LayerDurabilityTest, AFailedChangeLeavesTheOldSetAndSaysWhy) {
    for (const int error : {ENOSPC, EACCES}) {
        for (std::uint64_t k = 1; k <= total; ++k) {
            SCOPED_TRACE("change " + std::to_string(k) + " of " + std::to_string(total) + " fails with " +
                         std::to_string(error));
            restore();
            // Here k counts from this call on, not from the start of the process. The error's
            // system text is looked for in the message below.
            changes::failChange(k, error);
            const OperationResult r = GetParam().change(game, log);
            // Changes count from 1, so 0 matches none. Without this the recovery below could run
            // into the fault as well.
            changes::failChange(0, 0);
            if (r.ok) {
                // A change whose failure does not fail the operation (a folder flush, the journal's removal
                // once all is written) must still leave the new set.
                EXPECT_TRUE(recoverGameFolder(game, log).ok);
                EXPECT_TRUE(gameTree(game) == after) << differences(gameTree(game), after);
                continue;
            }
            EXPECT_NE(r.message.find(error == ENOSPC ? "No space left on device" : "Permission denied"),
                      std::string::npos)
                << r.message;
            const RecoveryResult recovery = recoverGameFolder(game, log);
            ASSERT_TRUE(recovery.ok) << recovery.message;
            if (r.outcome == OperationResult::Outcome::Incomplete) {
                // Failed after its commit: recovery finishes it.
                EXPECT_TRUE(gameTree(game) == after) << r.message << differences(gameTree(game), after);
            } else {
                // Failed before its commit, whether the operation rolled back by itself or left
                // that to the recovery.
                EXPECT_TRUE(gameTree(game) == before) << r.message << differences(gameTree(game), before);
            }
        }
    }
}

// The sub shares paths with the base, which installIntoGame refuses, so it has to go on top.
// Returns void because ASSERT_TRUE needs that, which also lets it serve as a scenario's
// preparation.
void installBaseAndSub(const fs::path& game, ErrorLog& log) {
    ASSERT_TRUE(installIntoGame(game, game / "base.rmd", log).ok);
    ASSERT_TRUE(installOnTop(game, game / "sub.rmd", log).ok);
}

// The last argument turns each scenario's name into part of the test's name, so names must be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Changes, LayerDurabilityTest,
    ::testing::Values(
        Scenario{
            "InstallOnTop",
            [](const fs::path& game, ErrorLog& log) {
                ASSERT_TRUE(installIntoGame(game, game / "base.rmd", log).ok);
            },
            [](const fs::path& game, ErrorLog& log) { return installOnTop(game, game / "sub.rmd", log); }},
        Scenario{"UninstallTheLowerLayer", installBaseAndSub,
                 [](const fs::path& game, ErrorLog& log) {
                     return uninstallFromGame(game, game / "base.rmd", log);
                 }},
        Scenario{"UninstallAllOfThreeLayers",
                 [](const fs::path& game, ErrorLog& log) {
                     installBaseAndSub(game, log);
                     ASSERT_TRUE(installOnTop(game, game / "other.rmd", log).ok);
                 },
                 [](const fs::path& game, ErrorLog& log) { return uninstallAll(game, log); }},
        Scenario{"SwitchFromBaseAndSubToOther",
                 [](const fs::path& game, ErrorLog& log) {
                     // Each profile is saved while exactly its own packages are installed, so the
                     // folder passes through the target set first and ends in the set the switch
                     // starts from.
                     ASSERT_TRUE(installIntoGame(game, game / "other.rmd", log).ok);
                     ASSERT_TRUE(saveProfile(game, "other", log).ok);
                     ASSERT_TRUE(uninstallFromGame(game, game / "other.rmd", log).ok);
                     installBaseAndSub(game, log);
                     ASSERT_TRUE(saveProfile(game, "base and sub", log).ok);
                 },
                 [](const fs::path& game, ErrorLog& log) { return switchProfile(game, "other", log); }},
        Scenario{
            "SwitchFromOtherToBaseAndSub",
            [](const fs::path& game, ErrorLog& log) {
                installBaseAndSub(game, log);
                ASSERT_TRUE(saveProfile(game, "base and sub", log).ok);
                ASSERT_TRUE(uninstallAll(game, log).ok);
                ASSERT_TRUE(installIntoGame(game, game / "other.rmd", log).ok);
            },
            [](const fs::path& game, ErrorLog& log) { return switchProfile(game, "base and sub", log); }},
        Scenario{
            "SwitchKeepingTheBaseAndDroppingTheSubUnderOther",
            [](const fs::path& game, ErrorLog& log) {
                // This target set is never installed here, so its profile is written by hand. Each
                // entry pairs the package file with its display text, name and version as
                // packageBytes got them: "Other" and 2.0f give "Other v2.00". The switch has to
                // take the sub out from between two layers that stay.
                installBaseAndSub(game, log);
                ASSERT_TRUE(installOnTop(game, game / "other.rmd", log).ok);
                Profile p{"base and other", {{"base.rmd", "Base v1.00"}, {"other.rmd", "Other v2.00"}}};
                writeFile(profileFile(game, p.name), formatProfile(p));
            },
            [](const fs::path& game, ErrorLog& log) { return switchProfile(game, "base and other", log); }}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

} // namespace
} // namespace lantrix
