// lantrix-cli launch: Launch Game on the command line, with the launch settings the window keeps for the game
// folder (lantrix/launch.txt); options change them for this start, --save keeps the change.
#include "cli.h"

#include "lantrix/game_operations.h"
#include "lantrix/inspection.h"
#include "lantrix/launch_settings.h"

#include <iostream>
#include <memory>

namespace lantrix::cli {

namespace fs = std::filesystem;

namespace {

// The fields of std::optional type tell an option that was not given from one given empty: without
// --mod the kept mod stays, while --mod "" replaces it with an empty one. The runner needs no such
// difference, so a plain string does, and empty means the kept runner stays.
struct LaunchArguments {
    GameFolderOption game;
    std::string runner;
    std::optional<std::string> program;
    std::optional<std::string> prefix;
    std::optional<std::string> command;
    std::optional<std::string> arguments;
    std::optional<std::string> mod;
    bool save = false;
    bool dryRun = false;
};

// Lays the given options over the settings kept for the game folder, saves the result if asked,
// then prints the command or starts it. Both ends use the same merged settings and the same
// executable from the listing, so a dry run shows what a start with the same options would use.
int launch(const LaunchArguments& args) {
    if (std::optional<int> stop = args.game.refuseMissing(false)) {
        return *stop;
    }
    const fs::path gameFolder = args.game.folder();
    ErrorLog quiet;
    const GameListing listing = listGame(gameFolder, quiet);
    const LaunchSettingsRead read = readLaunchSettings(gameFolder);
    // A problem in reading the kept settings is reported but does not stop the launch; it goes on
    // with the settings the read returned.
    if (!read.error.empty()) {
        std::cerr << read.error << "\n";
    }
    LaunchSettings settings = read.settings;
    if (!args.runner.empty()) {
        // The name is checked before anything is written, so a wrong --runner together with --save
        // leaves the kept settings as they were.
        const std::optional<LaunchSettings::Runner> runner = runnerNamed(args.runner);
        if (!runner) {
            std::cerr << "lantrix-cli: --runner takes wine, wine-prefix, native or command, not "
                      << args.runner << "\n";
            return kExitUsage;
        }
        settings.runner = *runner;
    }
    // Each pair points to an option and to the setting it overrides. The first * in **given
    // reaches the optional, the second its text.
    for (const auto& [given, field] :
         {std::pair{&args.program, &settings.program}, std::pair{&args.prefix, &settings.prefix},
          std::pair{&args.command, &settings.command}, std::pair{&args.arguments, &settings.arguments},
          std::pair{&args.mod, &settings.mod}}) {
        if (*given) {
            *field = **given;
        }
    }
    // Saving comes before the dry run and the start: --save --dry-run keeps the settings without
    // starting anything, a failed write stops the launch, and a game that then fails to start
    // leaves the new settings kept.
    if (args.save) {
        if (const std::string error = writeLaunchSettings(gameFolder, settings); !error.empty()) {
            std::cerr << error << "\n";
            return kExitFailed;
        }
    }
    if (args.dryRun) {
        const LaunchCommand command = launchCommand(gameFolder, settings, listing.state.gameExecutable);
        if (!command.error.empty()) {
            std::cerr << command.error << "\n";
            return kExitFailed;
        }
        std::cout << command.text() << "\n";
        return kExitOk;
    }
    const LaunchResult result = launchWith(gameFolder, settings, listing.state.gameExecutable);
    if (!result.start.started()) {
        std::cerr << result.message << "\n";
        return kExitFailed;
    }
    std::cout << "Started: " << result.command << "\n";
    return kExitOk;
}

// Initialising this constant is what registers the command; its value is not read here.
const bool launchRegistered = registerCommand(
    "launch",
    {68,
     "launch [--game DIR] [--runner wine|wine-prefix|native|command] [--program P] [--prefix DIR]\n"
     "[--command LINE] [--args TEXT] [--mod NAME] [--save] [--dry-run]",
     "starts the game as Launch Game does, with the game folder's launch settings; the options\n"
     "change them for this start (--save keeps them); --dry-run prints the command instead",
     [](CLI::App& command) -> std::function<int()> {
         // The parser writes into these fields after this function has returned, so they live in a
         // shared object that the returned function also holds.
         auto args = std::make_shared<LaunchArguments>();
         args->game.addTo(command);
         command.add_option("--runner", args->runner,
                            "how the game is started: wine, wine-prefix, native, command");
         command.add_option("--program", args->program, "the program (RomeTW.exe, or the native game)");
         command.add_option("--prefix", args->prefix, "the wine prefix folder (runner wine-prefix)");
         command.add_option("--command", args->command,
                            "the command line (runner command; %GAME% = game folder)");
         command.add_option("--args", args->arguments, "more arguments, e.g. \"-show_err -nm\"");
         command.add_option("--mod", args->mod, "adds -mod:NAME (an empty NAME: none)");
         command.add_flag("--save", args->save, "keep these settings for the game folder");
         command.add_flag("--dry-run", args->dryRun, "print the command instead of starting it");
         return [args] { return launch(*args); };
     }});

} // namespace

} // namespace lantrix::cli
