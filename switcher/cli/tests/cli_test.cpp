// lantrix-cli end to end on temporary folders: the built program is run as a user would run it.
#include "cli_run.h"
#include "lantrix/installer.h"
#include "lantrix/switcher.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using lantrix::testing::readFile;
using lantrix::testing::writeFile;

using lantrix::testing::CliRun;

// Each test gets its own object and so its own folder. The files cover the three things an install
// does: export_descr_unit.txt is in both mod and game and gets replaced, sub/new.txt is only in
// the mod and gets added, and old.txt is only in the game, for a removal.
class CliTest : public ::testing::Test {
protected:
    // The text goes through the shell, so names with spaces need quotes inside it. The program
    // runs in the temporary folder, and paths in the arguments are relative to that. Its output
    // files lie there too, outside game/data, so they do not show up in the snapshots.
    CliRun cli(const std::string& args) { return lantrix::testing::runCli(dir.path(), args); }
    void SetUp() override {
        writeFile(dir / "mod/data/export_descr_unit.txt", "mod units");
        writeFile(dir / "mod/data/sub/new.txt", "new");
        writeFile(dir / "game/data/export_descr_unit.txt", "game units");
        writeFile(dir / "game/data/old.txt", "old");
    }
    lantrix::testing::TempDir dir;
};

TEST_F(CliTest, PackInfoInstallListUninstall) {
    CliRun r = cli("pack mod/data 'game/Legions of Bronze.rmd' --name 'Legions of Bronze' --version 1.0 "
                   "--remove data/old.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    // The success message comes on standard error, not on standard output.
    EXPECT_EQ(r.err, "Successfully created RMOD!\n");

    r = cli("info 'game/Legions of Bronze.rmd'");
    ASSERT_EQ(r.status, 0) << r.err;
    // Searching backwards from position 0 can only match at the start, so this checks a prefix.
    // The version typed as 1.0 shows as 1.00 in the display text.
    EXPECT_EQ(r.out.rfind("Legions of Bronze v1.00\n", 0), 0u) << r.out;
    // The removal was typed with a slash and is stored with a backslash, as a record without data.
    EXPECT_NE(r.out.find("8 removal\tsize 0\treserved FFFFFFFF\tdata\\old.txt\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(": ok\n"), std::string::npos) << r.out;

    // Taken before the install, to be compared with the folder after the uninstall.
    const lantrix::testing::Tree before = lantrix::testing::snapshot(dir / "game/data");
    // The program runs in the folder above game, where no such file lies: a bare package name is
    // found in the game folder. The second install below gives the path from the current folder
    // instead, and both must work.
    r = cli("install 'Legions of Bronze.rmd' --game game");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir / "game/data/export_descr_unit.txt"), "mod units");
    // The paths are recorded with links resolved, so the expected text needs the canonical folder;
    // an absolute one would differ where the temporary folder is reached through a link.
    const std::string game = fs::canonical(dir / "game").string() + "/";
    // Compares the file byte for byte, including \r\r\n after the first two lines and a plain \r\n
    // after the last.
    EXPECT_EQ(readFile(dir / "game/switcher.ini"),
              "1\r\r\n" + game + "Legions of Bronze.rmd\r\r\nRome Directory=RomeTW.exe\r\n");

    r = cli("list --game game");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Available mods:\n  Legions of Bronze v1.00\tLegions of Bronze.rmd\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Current mod:\n  Legions of Bronze v1.00\t" + game + "Legions of Bronze.rmd\n"),
              std::string::npos)
        << r.out;

    // The same package again shares its paths with itself, so it is refused as a conflict that
    // names the installed file.
    r = cli("install 'game/Legions of Bronze.rmd' --game game");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "The mod you are trying to install conflicts with " + game +
                         "Legions of Bronze.rmd which is already installed!\n");

    r = cli("uninstall 'Legions of Bronze.rmd' --game game");
    ASSERT_EQ(r.status, 0) << r.err;
    lantrix::testing::Tree after = lantrix::testing::snapshot(dir / "game/data");
    // The folder made for sub/new.txt may stay behind, so its entry is left out of the comparison;
    // the file itself would still count as a difference.
    after.erase("sub");
    EXPECT_EQ(after, before);
    r = cli("list --game game");
    EXPECT_NE(r.out.find("Current mod:\n  No mod currently installed\n"), std::string::npos) << r.out;
    const std::string log = readFile(dir / "game/errorLog.txt");
    EXPECT_NE(log.find("---Successfully installed rmd package\r\n"), std::string::npos);
    EXPECT_NE(log.find("---Successfully uninstalled rmd package\r\n"), std::string::npos);
}

// The second mod's file differs from the first mod's only in upper and lower case, so the test
// shows that paths are compared without regard to case. The third shares nothing and must give
// empty output.
TEST_F(CliTest, Conflicts) {
    writeFile(dir / "other/data/Export_Descr_Unit.TXT", "x");
    writeFile(dir / "third/data/x.txt", "x");
    ASSERT_EQ(cli("pack mod/data a.rmd").status, 0);
    ASSERT_EQ(cli("pack other/data b.rmd").status, 0);
    ASSERT_EQ(cli("pack third/data c.rmd").status, 0);
    CliRun r = cli("conflicts a.rmd b.rmd");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "data\\export_descr_unit.txt\n");
    r = cli("conflicts a.rmd c.rmd");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    // A package that cannot be read also gives 1, so the status alone does not tell a conflict
    // from a failure.
    EXPECT_EQ(cli("conflicts a.rmd missing.rmd").status, 1);
}

TEST_F(CliTest, FailuresAndUsage) {
    // An empty file is there but has no header, so it must get another message than a missing one.
    writeFile(dir / "broken.rmd", "");
    // An empty err does not mean silence: it marks the wrong calls, which exit with 2 and must
    // print the usage. The other rows exit with 1 and must match to the last byte.
    const struct {
        const char* args;
        int status;
        std::string err;
    } cases[] = {
        {"pack mod a.rmd", 1, "You must first select the mod \"DATA\" folder!\n"},
        {"pack mod/data a.rmd --remove old.txt", 1, "All filenames to be deleted must start at data\\\n"},
        {"pack mod/data nofolder/a.rmd", 1,
         "Failed to open file!\ncannot write nofolder/a.rmd: No such file or directory\n"},
        {"install missing.rmd --game game", 1,
         "Failed to install mod package! Check errorlog.txt for more details.\nPackage not found: " +
             fs::absolute(dir / "missing.rmd").lexically_normal().string() + "\nNothing was changed.\n"},
        // Every message about a file names it; a package that is not there is "not found".
        {"info missing.rmd", 1, "Package not found: missing.rmd\n"},
        {"info broken.rmd", 1, "Bad fp passed to read header fn: broken.rmd\n"},
        // Packages hold Latin-1 text: what the window refuses, pack refuses with the same words.
        {"pack mod/data a.rmd --name 罗马", 1,
         "The mod name holds characters that a package cannot store: \"罗\", \"马\". Use letters, digits and "
         "signs of the Western European (Latin-1) set instead.\n"},
        {"pack mod/data a.rmd --version v1.2", 1,
         "The mod version \"v1.2\" is not a number; type it as digits, such as 1.5.\n"},
        {"frobnicate", 2, ""},
        {"pack mod/data", 2, ""},
        {"pack mod/data a.rmd --colour red", 2, ""},
        {"conflicts a.rmd", 2, ""},
        {"install", 2, ""},
        {"list extra", 2, ""},
        {"recover --game", 2, ""},
        {"", 2, ""},
    };
    for (const auto& c : cases) {
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err) << c.args;
        } else {
            EXPECT_NE(r.err.find("usage: lantrix-cli"), std::string::npos) << c.args;
        }
    }
    // Asked-for help goes to standard output with status 0, unlike the usage printed after a wrong
    // call. Since "usage:" must stand right before pack, pack has to be the first command listed.
    for (const char* asking : {"--help", "help"}) {
        const CliRun help = cli(asking);
        EXPECT_EQ(help.status, 0) << asking;
        EXPECT_NE(help.out.find("usage: lantrix-cli pack DATA_DIR OUT.rmd"), std::string::npos) << asking;
        EXPECT_NE(help.out.find("lantrix-cli recover [--game DIR]"), std::string::npos) << asking;
    }
    // A command's --help is that command's own: its usage, what it does, its arguments and options.
    const struct {
        const char* asking;
        std::string usage;
        std::string option;
    } commandHelps[] = {
        {"install --help", "usage: lantrix-cli install PKG [--on-top] [--game DIR]\n", "  --game "},
        {"verify --help", "usage: lantrix-cli verify [PKG] [--game DIR] [--all] [--json]\n", "  --json "},
        {"pack -h", "usage: lantrix-cli pack DATA_DIR OUT.rmd", "  --remove "},
    };
    // The usage must be the very start of the output, and the absence of recover shows that the
    // list of all commands was not printed instead.
    for (const auto& c : commandHelps) {
        const CliRun help = cli(c.asking);
        EXPECT_EQ(help.status, 0) << c.asking;
        EXPECT_EQ(help.out.rfind(c.usage, 0), 0u) << c.asking << ": " << help.out;
        EXPECT_NE(help.out.find(c.option), std::string::npos) << c.asking << ": " << help.out;
        EXPECT_EQ(help.out.find("lantrix-cli recover"), std::string::npos) << c.asking << ": " << help.out;
    }
    // One version: the About box's.
    const CliRun version = cli("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "lantrix-cli " + std::string(lantrix::kProgramVersion) + "\n");
    // The number is also written out, so a change of the program's version has to be made here
    // too.
    EXPECT_EQ(std::string(lantrix::kProgramVersion), "1.0");
    // The reason comes first and the usage after it.
    EXPECT_EQ(cli("frobnicate").err.rfind("lantrix-cli: unknown command 'frobnicate'\n", 0), 0u);
}

// An install whose program could not start says so and exits with 3: installed, but not all of it ran.
TEST_F(CliTest, AProgramThatCouldNotStartIsSaidWithItsOwnExitStatus) {
    // The script is not made executable here, unlike game.sh in the launch test, so the install
    // puts it in place but cannot start it.
    writeFile(dir / "mod/data/setup.sh", "#!/bin/sh\n");
    ASSERT_EQ(cli("pack mod/data game/p.rmd --name P --version 1 --post-install data/setup.sh").status, 0);
    const CliRun r = cli("install p.rmd --game game");
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.out, "Installed P v1.00\n");
    const std::string program = fs::absolute(dir / "game/data/setup.sh").lexically_normal().string();
    EXPECT_NE(r.err.find("The mod's program " + program + " could not start: "), std::string::npos) << r.err;
    // The installed files must still verify, which shows that status 3 reports the program and not
    // a broken install.
    EXPECT_EQ(cli("verify --game game").status, 0);
}

// launch starts the game as Launch Game does, with the game folder's launch settings; options change them for
// one start, --save keeps them.
TEST_F(CliTest, LaunchUsesTheGameFoldersSettings) {
    // A folder with neither RomeTW.exe nor a data folder, for the refusal at the end of the test.
    writeFile(dir / "nogame/readme.txt", "r");
    // The script writes its arguments to a relative path. Finding started.txt in game/bin later
    // shows both what was passed and that the program was started in its own folder.
    writeFile(dir / "game/bin/game.sh", "#!/bin/sh\necho \"$@\" > started.txt\n");
    fs::permissions(dir / "game/bin/game.sh", fs::perms::owner_all);
    const std::string script = fs::absolute(dir / "game/bin/game.sh").lexically_normal().string();
    const std::string game = fs::absolute(dir / "game").lexically_normal().string();
    // Nothing is kept yet, so this shows the defaults: wine with RomeTW.exe.
    CliRun r = cli("launch --game game --dry-run");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "wine " + game + "/RomeTW.exe\n");
    // Saves without starting: the next call has no options and must still give this command, so it
    // can only come from the kept settings. The -mod: part is put after the other arguments.
    r = cli("launch --game game --runner native --program bin/game.sh --args '-nm -show_err' --mod Imperium "
            "--save "
            "--dry-run");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, script + " -nm -show_err -mod:Imperium\n");
    r = cli("launch --game game");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Started: " + script + " -nm -show_err -mod:Imperium\n");
    // launch does not wait for the game, so the script may still be running. This looks up to 500
    // times, 10 ms apart, about 5 seconds in all, and stops as soon as the file has content.
    for (int i = 0; i < 500 && readFile(dir / "game/bin/started.txt").empty(); ++i) {
        ::usleep(10000);
    }
    EXPECT_EQ(readFile(dir / "game/bin/started.txt"), "-nm -show_err -mod:Imperium\n");

    // These rows build on the settings saved above: the first changes only the program and still
    // shows the kept arguments and mod. None of the rows for the real game folder saves, so their
    // order does not matter.
    const struct {
        const char* args;
        int status;
        std::string err;
    } cases[] = {
        {"launch --game game --program bin/none", 1,
         "Could not start " + game + "/bin/none -nm -show_err -mod:Imperium: no program at " + game +
             "/bin/none\n"},
        {"launch --game game --runner wine-prefix --dry-run", 1,
         "No wine prefix is set: choose the prefix folder in the launch settings.\n"},
        {"launch --game game --runner steam", 2,
         "lantrix-cli: --runner takes wine, wine-prefix, native or command, not steam\n"},
        {"launch --game nogame --save --dry-run", 1,
         fs::absolute(dir / "nogame").lexically_normal().string() +
             " holds neither RomeTW.exe nor a data folder, so it is no game folder of Rome: Total War.\n"},
    };
    for (const auto& c : cases) {
        r = cli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
    }
    // A refused --save must not leave a settings folder in a place that is no game folder.
    EXPECT_FALSE(fs::exists(dir / "nogame/lantrix"));
}

// Whatever a command prints, on success or failure, ends its last line, so a shell prompt or the next
// command's output never runs on after it.
TEST_F(CliTest, EveryMessageEndsTheLine) {
    writeFile(dir / "game/broken.rmd", "RMDV garbage");
    // The order matters, since the runs share one game folder. The list is printed both before and
    // after the install; the second install meets the package already there, and the second
    // uninstall finds it gone.
    const char* const runs[] = {
        "pack mod/data game/a.rmd --name A --version 1.0",
        "pack mod/data game/a.rmd --remove old.txt",
        "pack mod a.rmd",
        "info game/a.rmd",
        "info game/broken.rmd",
        "list --game game",
        "install a.rmd --game game",
        "install a.rmd --game game",
        "install broken.rmd --game game",
        "conflicts game/a.rmd game/broken.rmd",
        "conflicts game/a.rmd game/a.rmd",
        "list --game game",
        "uninstall a.rmd --game game",
        "uninstall a.rmd --game game",
        "install a.rmd --game nowhere",
        "frobnicate",
        "--help",
    };
    for (const char* args : runs) {
        const CliRun r = cli(args);
        // Statuses are not checked, as successes and failures are mixed; each run must print
        // something on at least one stream, and a stream left empty passes the checks below.
        EXPECT_FALSE(r.out.empty() && r.err.empty()) << args;
        EXPECT_TRUE(r.out.empty() || r.out.back() == '\n') << args << ": " << r.out;
        EXPECT_TRUE(r.err.empty() || r.err.back() == '\n') << args << ": " << r.err;
    }
}

// A real kill -9 of lantrix-cli at varying moments of an install and of an uninstall: the next command
// recovers, and the data folder is then exactly as before the install or exactly as after it.
TEST_F(CliTest, KilledInstallsAndUninstallsRecover) {
    // Builds an install with many steps for a kill to fall between: 300 game files in 7 folders,
    // of which the 150 with an even number are replaced, and 300 new files in 5 folders.
    for (int i = 0; i < 300; ++i) {
        const std::string name = "data/set" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".txt";
        // The lengths vary with i: for 52 the text is the 12 characters "game file 52" and two g,
        // and the mod's file is 14 times m. With equal sizes, only the content tells a replaced
        // file from an original one.
        const std::string original =
            "game file " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 50), 'g');
        writeFile(dir / "game" / name, original);
        if (i % 2 == 0) { // a replacement of the same size
            writeFile(dir / "mod" / name, std::string(original.size(), 'm'));
        }
        writeFile(dir / "mod/data/new" / std::to_string(i % 5) / ("n" + std::to_string(i) + ".txt"), "new");
    }
    ASSERT_EQ(cli("pack mod/data game/k.rmd --name Killed").status, 0);
    // One undisturbed install and uninstall gives the two trees that every recovery below is
    // measured against.
    const lantrix::testing::Tree pristine = lantrix::testing::snapshot(dir / "game/data");
    ASSERT_EQ(cli("install k.rmd --game game").status, 0);
    const lantrix::testing::Tree installed = lantrix::testing::snapshot(dir / "game/data");
    ASSERT_EQ(cli("uninstall k.rmd --game game").status, 0);
    // Leaves out the folder entries, since an uninstall may leave empty folders behind. The tree
    // is passed by value, so the snapshot itself stays whole, and erase returns the next entry, so
    // the loop does not step over one.
    auto filesOf = [](lantrix::testing::Tree tree) {
        for (auto it = tree.begin(); it != tree.end();) {
            it = it->second == "<dir>" ? tree.erase(it) : std::next(it);
        }
        return tree;
    };
    ASSERT_EQ(filesOf(lantrix::testing::snapshot(dir / "game/data")), filesOf(pristine));
    // Starts the program directly and not through the shell as cli does, so the signal hits
    // lantrix-cli itself. The child enters the game folder first and needs no --game; _exit ends
    // it without the test's own clean-up if the program cannot be started.
    auto killedAfter = [&](const char* command, int micros) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::chdir((dir / "game").c_str());
            ::execl(LANTRIX_CLI, LANTRIX_CLI, command, "k.rmd", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::usleep(static_cast<useconds_t>(micros));
        ::kill(child, SIGKILL);
        // The result is not looked at, because the child may have finished before the signal.
        // Waiting still matters: the next command must not start while this one is alive.
        int status = 0;
        ::waitpid(child, &status, 0);
    };
    // Searches only from "Current mod:" on, because the package also stands among the available
    // mods. If the heading is missing, the search starts at npos, finds nothing and gives false.
    auto listed = [&] {
        const std::string out = cli("list --game game").out;
        return out.find("/k.rmd\n", out.find("Current mod:")) != std::string::npos;
    };
    int sawPristine = 0;
    int sawInstalled = 0;
    // The delays run from an immediate kill to 160 ms, to catch different stages; where each one
    // falls depends on the machine.
    for (int micros : {0, 2000, 5000, 10000, 20000, 40000, 80000, 160000}) {
        SCOPED_TRACE("killed after " + std::to_string(micros) + " us");
        killedAfter("install", micros);
        // Recovery has to succeed before the files are judged; without it a half-done install
        // would be compared.
        const CliRun recovered = cli("recover --game game");
        ASSERT_EQ(recovered.status, 0) << recovered.out << recovered.err;
        const auto now = filesOf(lantrix::testing::snapshot(dir / "game/data"));
        // The program's own listing picks the tree that must match, so a mixture of both fails,
        // and so does a listing that disagrees with the files.
        if (listed()) {
            ++sawInstalled;
            EXPECT_EQ(now, filesOf(installed));
        } else {
            ++sawPristine;
            EXPECT_EQ(now, filesOf(pristine));
            // Installs again where the killed install was undone, so the uninstall below has a
            // package to work on in either case.
            ASSERT_EQ(cli("install k.rmd --game game").status, 0);
        }
        killedAfter("uninstall", micros);
        // Uninstalling again, as a user would, first completes what the kill left.
        cli("uninstall k.rmd --game game");
        // Whatever the kill left, the round ends with nothing installed and the original files,
        // which is also the state the next round starts from.
        EXPECT_FALSE(listed());
        EXPECT_EQ(filesOf(lantrix::testing::snapshot(dir / "game/data")), filesOf(pristine));
    }
    // Either count alone may be zero, as the timing decides which outcome a kill gives.
    EXPECT_GT(sawPristine + sawInstalled, 0);
}

} // namespace
