// lantrix-cli's stacked installs, uninstall --all and profiles end to end, and a real kill -9 of a profile
// switch: the built program is run as a user would run it.
#include "cli_run.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable. posix_spawn below takes it so that the
// child gets the test's own environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using lantrix::testing::CliRun;
using lantrix::testing::readFile;
using lantrix::testing::writeFile;

// The three mods are chosen for their overlaps: base shares the buildings file with economy and
// the units file with other, while economy and other share nothing. Each file's text names its
// source, so one read tells whose version is in place.
class LayerCommandsTest : public ::testing::Test {
protected:
    CliRun cli(const std::string& args) { return lantrix::testing::runCli(dir.path(), args); }
    void SetUp() override {
        writeFile(dir / "game/data/export_descr_buildings.txt", "game buildings");
        writeFile(dir / "game/data/export_descr_unit.txt", "game units");
        writeFile(dir / "game/RomeTW.exe", "MZ");
        writeFile(dir / "base/data/export_descr_buildings.txt", "base buildings");
        writeFile(dir / "base/data/export_descr_unit.txt", "base units");
        writeFile(dir / "economy/data/export_descr_buildings.txt", "economy buildings");
        writeFile(dir / "other/data/export_descr_unit.txt", "other units");
        for (const char* mod : {"base", "economy", "other"}) {
            // Packing goes through the program itself and puts the packages in the game folder,
            // where the tests name them without a path. No version is given, which is why the
            // output below shows v0.00.
            const CliRun r = cli(std::string("pack ") + mod + "/data game/" + mod + ".rmd --name " + mod);
            // A fatal failure in SetUp makes the framework skip the test body, so no test runs
            // with a package missing.
            ASSERT_EQ(r.status, 0) << r.err;
        }
        gameText = fs::canonical(dir / "game").string() + "/";
    }
    lantrix::testing::TempDir dir;
    std::string gameText;
};

TEST_F(LayerCommandsTest, OnTopPlanListUninstallInEitherOrder) {
    ASSERT_EQ(cli("install base.rmd --game game").status, 0);
    // Without --on-top a shared file is a refusal; the same package goes in further down once the
    // flag is given.
    CliRun r = cli("install economy.rmd --game game");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "The mod you are trying to install conflicts with " + gameText +
                         "base.rmd which is already installed!\n");
    r = cli("plan economy.rmd --on-top --game game");
    EXPECT_EQ(r.status, 0) << r.err;
    // The line names the package whose file would be covered, not a backup, because the file now
    // in place belongs to base and not to the game.
    EXPECT_EQ(r.out, gameText +
                         "economy.rmd\nreplaces\tdata\\export_descr_buildings.txt\t"
                         "data/export_descr_buildings.txt\tthe file of base v0.00\t" +
                         gameText + "base.rmd\ninstallable on top\n");
    r = cli("install economy.rmd --on-top --game game");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Installed economy v0.00\n");
    EXPECT_EQ(readFile(dir / "game/data/export_descr_buildings.txt"), "economy buildings");
    r = cli("list --game game");
    // Installed packages are listed from the bottom up: base first, then economy, which lies on
    // it.
    EXPECT_NE(r.out.find("Current mod:\n  base v0.00\t" + gameText + "base.rmd\n  economy v0.00\t" +
                         gameText + "economy.rmd\n"),
              std::string::npos)
        << r.out;
    r = cli("list --json --game game");
    // This matches the raw text, line breaks and indentation included, so a change to the JSON
    // layout alone would fail it.
    EXPECT_NE(r.out.find("\"on_top_of\": [\n        \"" + gameText + "base.rmd\"\n      ]"),
              std::string::npos)
        << r.out;
    // The base first: the submod's file stays, and the game's own units come back.
    r = cli("uninstall base.rmd --game game");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir / "game/data/export_descr_buildings.txt"), "economy buildings");
    EXPECT_EQ(readFile(dir / "game/data/export_descr_unit.txt"), "game units");
    r = cli("uninstall economy.rmd --game game");
    ASSERT_EQ(r.status, 0) << r.err;
    // With base already gone, removing economy has to bring back the game's own text, not base's.
    // The game's original must therefore outlast the uninstall of the package that first replaced
    // it.
    EXPECT_EQ(readFile(dir / "game/data/export_descr_buildings.txt"), "game buildings");
    // uninstall wants either a package or --all; naming neither or both is a usage error.
    EXPECT_EQ(cli("uninstall --game game").status, 2);
    EXPECT_EQ(cli("uninstall base.rmd --all --game game").status, 2);
}

TEST_F(LayerCommandsTest, ProfilesAndRestorePlainGame) {
    // Taken before anything is installed, so the comparison after uninstall --all also catches
    // backups or extra files left in data.
    const lantrix::testing::Tree plain = lantrix::testing::snapshot(dir / "game/data");
    ASSERT_EQ(cli("install base.rmd --game game").status, 0);
    ASSERT_EQ(cli("install economy.rmd --on-top --game game").status, 0);
    // The quotes keep the name with spaces a single argument.
    CliRun r = cli("profile save 'Base and economy' --game game");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Saved profile \"Base and economy\" (2 packages).\n");
    r = cli("uninstall --all --game game");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Restored the plain game.\n");
    EXPECT_EQ(lantrix::testing::snapshot(dir / "game/data"), plain);
    ASSERT_EQ(cli("install other.rmd --game game").status, 0);
    ASSERT_EQ(cli("profile save other --game game").status, 0);

    r = cli("profile list --game game");
    EXPECT_EQ(r.out, "Base and economy\t2 packages\nother\t1 package\n");
    r = cli("profile show 'Base and economy' --game game");
    EXPECT_EQ(r.out, "Base and economy\n  base v0.00\t" + gameText + "base.rmd\n  economy v0.00\t" +
                         gameText + "economy.rmd\n");
    r = cli("profile show other --json --game game");
    EXPECT_NE(r.out.find("\"name\": \"other\""), std::string::npos) << r.out;

    r = cli("profile switch 'Base and economy' --game game");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Switched to profile Base and economy\n");
    // Buildings from economy and units from base show that the switch put both packages back in
    // their saved order, with economy on top.
    EXPECT_EQ(readFile(dir / "game/data/export_descr_buildings.txt"), "economy buildings");
    EXPECT_EQ(readFile(dir / "game/data/export_descr_unit.txt"), "base units");

    // A profile refers to its package files by path and holds no copy of them, so deleting one
    // makes the profile unusable.
    fs::remove(dir / "game/other.rmd");
    r = cli("profile switch other --game game");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("The profile names a package file that is gone: " + gameText + "other.rmd"),
              std::string::npos)
        << r.err;
    // The failed switch must leave the current set in place, not a game with its old mods already
    // taken out.
    EXPECT_EQ(readFile(dir / "game/data/export_descr_buildings.txt"), "economy buildings");
    ASSERT_EQ(cli("profile delete other --game game").status, 0);
    EXPECT_EQ(cli("profile list --game game").out, "Base and economy\t2 packages\n");
    EXPECT_EQ(cli("profile delete other --game game").status, 1);
    EXPECT_EQ(cli("profile --game game").status, 2);
}

// lantrix-cli killed with SIGKILL at some moment of a switch between two sets of many files; recovery (run
// by the next command) leaves one set or the other, byte for byte, and list agrees.
TEST_F(LayerCommandsTest, KilledSwitchRecoversToOneSetOrTheOther) {
    // The many files make a switch long enough to be interrupted. Lengths run from 2000 to 2299
    // for base and from 3000 to 3299 for other, so every file differs between the sets and a
    // mixture cannot equal either snapshot.
    for (int i = 0; i < 300; ++i) {
        // substr(1) drops the slash again below: appending a name that starts with a slash would
        // replace the whole path in front of it.
        const std::string name = "/f" + std::to_string(i) + ".txt";
        writeFile(dir / "game/data/many" / name.substr(1), "game " + std::to_string(i));
        writeFile(dir / "base/data/many" / name.substr(1), std::string(2000 + i, 'b'));
        writeFile(dir / "other/data/many" / name.substr(1), std::string(3000 + i, 'o'));
    }
    // Packs again over the packages SetUp made, which do not yet hold the many files.
    for (const char* mod : {"base", "other"}) {
        ASSERT_EQ(cli(std::string("pack ") + mod + "/data game/" + mod + ".rmd --name " + mod).status, 0);
    }
    ASSERT_EQ(cli("install other.rmd --game game").status, 0);
    ASSERT_EQ(cli("profile save other --game game").status, 0);
    const lantrix::testing::Tree otherSet = lantrix::testing::snapshot(dir / "game/data");
    ASSERT_EQ(cli("uninstall --all --game game").status, 0);
    ASSERT_EQ(cli("install base.rmd --game game").status, 0);
    ASSERT_EQ(cli("install economy.rmd --on-top --game game").status, 0);
    ASSERT_EQ(cli("profile save two --game game").status, 0);
    // This set is installed when the loop starts, which is why the first switch goes to other.
    const lantrix::testing::Tree twoSet = lantrix::testing::snapshot(dir / "game/data");

    int killedMidway = 0;
    std::string to = "other";
    // The delays double for the most part, so the kills fall anywhere from before the program has
    // begun its work to after a fast switch has finished.
    for (int delay : {0, 2, 5, 10, 20, 40, 80, 160, 320, 640}) {
        SCOPED_TRACE("killed after " + std::to_string(delay) + " ms switching to " + to);
        const std::string game = (dir / "game").string();
        const std::string cliPath = LANTRIX_CLI;
        // The child inherits the test's own current folder, not the temporary one, so the game
        // folder is passed as a full path.
        std::vector<std::string> words = {cliPath, "profile", "switch", to, "--game", game};
        // Holds pointers into words, so words must not change or go away before the spawn.
        // posix_spawn needs the null pointer at the end.
        std::vector<char*> argv;
        for (std::string& w : words) {
            argv.push_back(w.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        // Started directly and not through cli, because the test needs the process id to kill the
        // child while it runs.
        ASSERT_EQ(posix_spawn(&child, cliPath.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // If the child ends during the sleep, its process id stays reserved until waitpid collects
        // it, so the kill cannot hit another process.
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Counts a kill as midway when the signal ended the child and a journal was left. A child
        // that finished first exits normally, and one killed before it had a journal leaves none.
        if (WIFSIGNALED(status) && fs::exists(dir / "game/lantrix/journal")) {
            ++killedMidway;
        }
        // This command does the recovery, so it has to come before the snapshot.
        const CliRun list = cli("list --game game");
        ASSERT_EQ(list.status, 0) << list.err;
        const lantrix::testing::Tree now = lantrix::testing::snapshot(dir / "game/data");
        const bool isOther = now == otherSet;
        const bool isTwo = now == twoSet;
        EXPECT_TRUE(isOther || isTwo) << list.err;
        // Cuts off what is printed before this heading, so a package named there is not taken for
        // an installed one.
        const std::string current = list.out.substr(list.out.find("Current mod:"));
        EXPECT_EQ(current.find("other.rmd") != std::string::npos, isOther) << current;
        EXPECT_EQ(current.find("economy.rmd") != std::string::npos, isTwo) << current;
        // Aims at the set that is not in place, so each round has a real switch to interrupt. If a
        // kill at 0 ms leaves "two" installed, the next round tries "other" again.
        to = isOther ? "two" : "other";
    }
    // Whether a kill lands inside a switch depends on the machine's speed; it is reported, not required.
    std::printf("kills that landed inside a switch: %d of 10\n", killedMidway);
}

} // namespace
