#pragma once
// How the game is started (Launch Game, `lantrix-cli launch`), remembered per game folder in
// "lantrix/launch.txt" beside switcher.ini. Players on Linux run RomeTW.exe through wine, through wine
// in a prefix of their own, the native Remastered build, or a command line of their own (Steam's Proton,
// a script); each with arguments such as -show_err or -nm, and -mod:NAME for a mod folder.
//
// The file: a first line "lantrix launch settings 1", then one "KEY<TAB>VALUE" line each for runner
// (wine, wine-prefix, native, command), program, prefix, command, arguments and mod; values are escaped as
// the install record escapes its fields (%XX for %, TAB, CR, LF and other control bytes). Unknown keys are
// skipped, so a later version may add some.
//
// Nothing is started through a shell: a command line is split into words here (double quotes group words,
// a backslash before a quote or a backslash keeps it), leading NAME=VALUE words set environment variables,
// and every "%GAME%" is replaced by the game folder. The program then starts directly: a command line in
// the game folder, the others in the program's own folder (RomeTW.exe's, as the game expects).

#include "lantrix/program_start.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lantrix {

inline constexpr std::string_view kLaunchSettingsFileName = "launch.txt";

struct LaunchSettings {
    enum class Runner {
        Wine,       // wine PROGRAM (PROGRAM: the game executable of switcher.ini unless set; one that is no
                    // Windows program starts as it is)
        WinePrefix, // WINEPREFIX=PREFIX wine PROGRAM
        Native,     // PROGRAM itself (the Remastered build's native executable)
        Command,    // the user's command line
    };
    Runner runner = Runner::Wine;
    std::string program;   // empty: the game executable switcher.ini names (RomeTW.exe)
    std::string prefix;    // the wine prefix folder, for Runner::WinePrefix
    std::string command;   // the command line, for Runner::Command
    std::string arguments; // more arguments, split into words like the command line
    std::string mod;       // when set, "-mod:" + mod is the last argument

    bool operator==(const LaunchSettings&) const = default;
};

// "wine", "wine-prefix", "native", "command".
std::string_view runnerName(LaunchSettings::Runner runner);
std::optional<LaunchSettings::Runner> runnerNamed(std::string_view name);

struct LaunchSettingsRead {
    LaunchSettings settings; // the defaults (wine, the game executable) when there is no file
    std::string error;       // "cannot read PATH: REASON", or what is wrong with the file; settings are then
                             // the defaults
};
LaunchSettingsRead readLaunchSettings(const std::filesystem::path& gameFolder);
std::string formatLaunchSettings(const LaunchSettings& settings);
std::optional<LaunchSettings> parseLaunchSettings(std::string_view text);
// Writes the settings (through the kit's safe replace) into the game folder's lantrix/ folder. Refused for a
// folder that is no game folder. Returns the reason on failure, empty on success.
std::string writeLaunchSettings(const std::filesystem::path& gameFolder, const LaunchSettings& settings);

// The words of a command line or argument text; nothing when a quote is not closed.
std::optional<std::vector<std::string>> splitCommandLine(std::string_view text);

struct LaunchCommand {
    std::vector<std::string> environment; // NAME=VALUE set for the program, besides the inherited ones
    std::vector<std::string> argv;        // argv[0] the program (a path, or a name looked up on PATH)
    std::filesystem::path folder;         // where it starts
    std::string error;                    // why there is nothing to start (empty command, open quote ...)

    // The command as the user would type it: environment, then the words, quoted where they need it.
    std::string text() const;
};
// What Launch Game starts with these settings. `gameExecutable`: switcher.ini's game executable path.
LaunchCommand launchCommand(const std::filesystem::path& gameFolder, const LaunchSettings& settings,
                            const std::string& gameExecutable);

struct LaunchResult {
    StartResult start;
    std::string command; // what was started, or would have been (LaunchCommand::text())
    // Why it did not start, for the window and the CLI: "Could not start COMMAND: REASON".
    std::string message;
};
// Starts the game by the settings, without waiting for it.
LaunchResult launchWith(const std::filesystem::path& gameFolder, const LaunchSettings& settings,
                        const std::string& gameExecutable);

} // namespace lantrix
