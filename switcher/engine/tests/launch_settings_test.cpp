// Launch settings: what Launch Game starts for each way of starting the game, the settings file, and that
// the game really starts with its arguments in its own folder.
#include "lantrix/launch_settings.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <thread>

namespace lantrix {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

// Each row is built into a command but nothing is started, so neither wine nor the folders named
// here need to exist.
TEST(LaunchSettings, TheCommandOfEachWayOfStarting) {
    const fs::path game = "/games/rome";
    using Runner = LaunchSettings::Runner;
    const struct {
        // The values are positional: runner, program, prefix, command, arguments, mod. A row of {}
        // leaves the defaults, which give plain wine.
        LaunchSettings settings;
        // The text is for reading: a word with a space is shown in quotes, while an environment
        // word has only its value quoted. Runs of spaces between arguments count as one, and the
        // mod comes last as a single -mod: word.
        std::string command; // LaunchCommand::text(), or the error
        // For a native program this is the program's own folder, so bin/RomeTW-linux starts in
        // /games/rome/bin. It stays blank in the error rows, where it is not compared.
        std::string folder;
    } cases[] = {
        // The switcher's own way: the game executable of switcher.ini through wine.
        {{}, "wine /games/rome/RomeTW.exe", "/games/rome"},
        {{Runner::Wine, "", "", "", "-show_err  -nm", "Imperium"},
         "wine /games/rome/RomeTW.exe -show_err -nm -mod:Imperium",
         "/games/rome"},
        {{Runner::WinePrefix, "", "/home/me/pfx", "", "", ""},
         "WINEPREFIX=/home/me/pfx wine /games/rome/RomeTW.exe",
         "/games/rome"},
        {{Runner::WinePrefix, "", "/home/me/my pfx", "", "", "mods/my mod"},
         "WINEPREFIX=\"/home/me/my pfx\" wine /games/rome/RomeTW.exe \"-mod:mods/my mod\"",
         "/games/rome"},
        {{Runner::WinePrefix, "", "", "", "", ""},
         "No wine prefix is set: choose the prefix folder in the launch settings.",
         ""},
        {{Runner::Native, "bin/RomeTW-linux", "", "", "-nm", ""},
         "/games/rome/bin/RomeTW-linux -nm",
         "/games/rome/bin"},
        {{Runner::Native, "", "", "", "", ""},
         "No program is set: choose the game's native executable in the launch settings.",
         ""},
        // Proton: environment words first, %GAME% the game folder; no shell is involved.
        {{Runner::Command, "", "",
          "STEAM_COMPAT_DATA_PATH=/home/me/compat \"/opt/Proton 8.0/proton\" run %GAME%/RomeTW.exe",
          "-show_err", "Imperium"},
         "STEAM_COMPAT_DATA_PATH=/home/me/compat \"/opt/Proton 8.0/proton\" run /games/rome/RomeTW.exe "
         "-show_err "
         "-mod:Imperium",
         "/games/rome"},
        {{Runner::Command, "", "", "my-launcher \"unclosed", "", ""},
         "The command line has a quote that is not closed: my-launcher \"unclosed",
         ""},
        {{Runner::Command, "", "", "   ", "", ""},
         "No command line is set: type the command that starts the game in the launch settings.",
         ""},
    };
    for (const auto& c : cases) {
        const LaunchCommand command = launchCommand(game, c.settings, "/games/rome/RomeTW.exe");
        EXPECT_EQ(command.error.empty() ? command.text() : command.error, c.command) << c.command;
        if (command.error.empty()) {
            EXPECT_EQ(command.folder.string(), c.folder) << c.command;
        }
    }
}

TEST(LaunchSettings, NoShellActsOnTheCommandLine) {
    const LaunchSettings settings{LaunchSettings::Runner::Command, "", "",
                                  "echo $(rm -rf ~) ; `x` | y",    "", ""};
    const LaunchCommand command = launchCommand("/games/rome", settings, "RomeTW.exe");
    // Only spaces split this line, so "$(rm", "~)" and the backquoted x arrive as plain words for
    // echo, with nothing expanded or run.
    EXPECT_EQ(command.argv, (std::vector<std::string>{"echo", "$(rm", "-rf", "~)", ";", "`x`", "|", "y"}));
    EXPECT_TRUE(command.environment.empty());
}

TEST(LaunchSettings, FileRoundTripsAndIsKeptInTheGameFolderOnly) {
    testing::TempDir dir;
    // The data folder matters: the home folder further down has none and is refused.
    writeFile(dir / "game/data/x.txt", "x");
    // Tab, percent sign and LF are the characters that would break a file of one tab-separated
    // field per line. They are written as %09, %25 and %0A, while spaces and quotes stay as they
    // are.
    LaunchSettings settings{
        LaunchSettings::Runner::Command, "p\trog", "/pfx%", "a \"b c\"\nd", "-nm", "Imperium"};
    ASSERT_EQ(writeLaunchSettings(dir / "game", settings), "");
    EXPECT_EQ(readFile(dir / "game/lantrix/launch.txt"),
              "lantrix launch settings 1\nrunner\tcommand\nprogram\tp%09rog\nprefix\t/pfx%25\ncommand\ta \"b "
              "c\"%0Ad\narguments\t-nm\nmod\tImperium\n");
    const LaunchSettingsRead read = readLaunchSettings(dir / "game");
    EXPECT_EQ(read.error, "");
    EXPECT_EQ(read.settings, settings);

    // No file: the defaults. A damaged one: the defaults, and why.
    EXPECT_EQ(readLaunchSettings(dir / "other").settings, LaunchSettings{});
    // The first line is right but "steam" is no known runner, which is enough to drop the whole
    // file.
    writeFile(dir / "game/lantrix/launch.txt", "lantrix launch settings 1\nrunner\tsteam\n");
    EXPECT_EQ(readLaunchSettings(dir / "game").settings, LaunchSettings{});
    EXPECT_NE(readLaunchSettings(dir / "game").error.find("cannot be read"), std::string::npos);

    // A folder that is no game folder gets nothing.
    writeFile(dir / "home/notes.txt", "n");
    EXPECT_NE(writeLaunchSettings(dir / "home", settings), "");
    // The refusal must also leave no empty lantrix folder behind.
    EXPECT_FALSE(fs::exists(dir / "home/lantrix"));
}

// The script writes its working folder, its arguments and one environment variable, a line each,
// to started.txt in the folder it was started in. Where that file turns up therefore also shows
// the folder.
TEST(LaunchSettings, TheGameStartsWithItsArgumentsInItsOwnFolder) {
    testing::TempDir dir;
    const fs::path game = dir / "game";
    writeFile(game / "bin/game.sh", "#!/bin/sh\npwd > started.txt\necho \"$@\" >> started.txt\n"
                                    "echo \"$LANTRIX_TEST_VALUE\" >> started.txt\n");
    // The script is started directly as a program, so it needs the execute permission.
    fs::permissions(game / "bin/game.sh", fs::perms::owner_all);
    LaunchSettings native{LaunchSettings::Runner::Native, "bin/game.sh", "", "",
                          "-show_err \"two words\"",      "Imperium"};
    LaunchResult result = launchWith(game, native, "RomeTW.exe");
    ASSERT_TRUE(result.start.started()) << result.message;
    EXPECT_EQ(result.command, (game / "bin/game.sh").string() + " -show_err \"two words\" -mod:Imperium");
    // The launch does not wait for the program to end, so the test looks every 10 ms, for about 5
    // seconds at most, until the first line is there.
    for (int i = 0; i < 500 && readFile(game / "bin/started.txt").find('\n', 0) == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // That first line is only the output of pwd; the pause leaves time for the two echo lines.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The quoted pair arrives as one argument, though echo prints it without quotes. The last line
    // is blank because a native start sets no variable here. The folder is compared in its
    // canonical form, since pwd can print a path with links resolved.
    EXPECT_EQ(readFile(game / "bin/started.txt"),
              fs::canonical(game / "bin").string() + "\n-show_err two words -mod:Imperium\n\n");

    // A command line starts in the game folder; its environment words reach the program.
    LaunchSettings own{
        LaunchSettings::Runner::Command, "", "", "LANTRIX_TEST_VALUE=%GAME% %GAME%/bin/game.sh", "", ""};
    result = launchWith(game, own, "RomeTW.exe");
    ASSERT_TRUE(result.start.started()) << result.message;
    const std::string expected = fs::canonical(game).string() + "\n\n" + game.string() + "\n";
    // Waiting for the whole expected text needs no extra pause. The middle line is blank for want
    // of arguments, and the last is %GAME% filled in with the path as given, not its canonical
    // form.
    for (int i = 0; i < 500 && readFile(game / "started.txt") != expected; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(readFile(game / "started.txt"), expected);

    // What cannot start says what it tried and why.
    const LaunchSettings missing{LaunchSettings::Runner::Native, "bin/none", "", "", "", ""};
    result = launchWith(game, missing, "RomeTW.exe");
    EXPECT_EQ(result.start.status, StartResult::Status::NotFound);
    // The path appears twice, first as the command tried and then in the reason.
    EXPECT_EQ(result.message, "Could not start " + (game / "bin/none").string() + ": no program at " +
                                  (game / "bin/none").string());
    // A bare name is looked up on PATH instead of in the game folder. The message shows the full
    // command with "run", but its reason names the program alone.
    const LaunchSettings unknown{LaunchSettings::Runner::Command, "", "", "no-such-launcher-xyz run", "", ""};
    result = launchWith(game, unknown, "RomeTW.exe");
    EXPECT_FALSE(result.start.started());
    EXPECT_EQ(result.message, "Could not start no-such-launcher-xyz run: no-such-launcher-xyz is not "
                              "installed (no such program on PATH)");
}

} // namespace
} // namespace lantrix
