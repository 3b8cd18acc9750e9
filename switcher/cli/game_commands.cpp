// lantrix-cli list, install, uninstall, conflicts and recover: the main window's commands on a game folder.
#include "cli.h"

#include "inspect_commands.h"

#include "lantrix/game_operations.h"
#include "lantrix/inspection.h"
#include "lantrix/layers.h"
#include "lantrix/package_install.h"
#include "lantrix/switcher.h"

#include <cstdio>
#include <iostream>
#include <memory>

namespace lantrix::cli {

namespace fs = std::filesystem;

namespace {

// Prints the listing as plain text, with names and their files parted by a tab. One call to
// listGame gives both halves, so the available and the installed packages come from the same look
// at the folder. Entries that cannot be shown go to stderr, and stdout keeps only usable lines.
int list(GameSession& session) {
    const GameListing listing = listGame(session.gameFolder, session.log);
    std::cout << "Available mods:\n";
    for (const ListedPackage& p : listing.available) {
        // A package without a header has no text to show. It is named on stderr and passed over,
        // and by itself it does not change the exit status.
        if (!p.header) {
            std::cerr << kFailedToOpenPackage << ": " << p.path << "\n";
            continue;
        }
        std::cout << "  " << p.displayText << "\t" << p.fileName << "\n";
    }
    // This check comes after the available packages are printed, so they are shown even when the
    // state cannot be read. The installed packages and the executable are part of that state and
    // are left out then.
    if (!listing.stateOk) {
        std::cerr << listing.stateError << "\n";
        return kExitFailed;
    }
    std::cout << "Current mod:\n";
    bool any = false;
    for (const ListedPackage& p : listing.installed) {
        if (p.displayText.empty()) {
            std::cerr << kFailedToOpenCurrentMod << ": " << p.path << "\n";
            continue;
        }
        any = true;
        std::cout << "  " << p.displayText << "\t" << p.path << "\n";
    }
    if (!any) {
        std::cout << "  " << kNoModInstalled << "\n";
    }
    std::cout << "Game executable: " << listing.state.gameExecutable << "\n";
    return kExitOk;
}

// Shared by install and uninstall. `done` must end with a space because the display text follows
// it directly: "Installed " and "X" give "Installed X". Kept files and missing backups are
// reported on stderr although the operation succeeded. The exit status is left to the caller.
void printResult(const OperationResult& result, std::string_view done) {
    if (result.ok) {
        std::cout << done << result.displayText << "\n";
        for (const std::string& kept : result.keptChangedFiles) {
            std::cerr << kKeptChangedFileLine << kept << "\n";
        }
        for (const std::string& missing : result.missingBackups) {
            std::cerr << "Backup missing, kept " << missing << "\n";
        }
        return;
    }
    std::cerr << result.message << "\n";
}

// For the benchmark: where the time of an install or uninstall went.
void printTimings(const OperationResult& result) {
    // Three decimals give milliseconds: 1.2346 prints as 1.235 s. The line goes to stderr, so the
    // result on stdout reads the same with and without --timings.
    std::fprintf(stderr, "timings: journal and record %.3f s, hashing %.3f s, flush to disk %.3f s\n",
                 result.journalSeconds, result.hashSeconds, result.flushSeconds);
}

const bool listRegistered = registerCommand(
    "list", {30, "list [--game DIR] [--json]", "lists the packages of the game folder and the installed ones",
             [](CLI::App& command) -> std::function<int()> {
                 // The parser keeps references to these objects and writes to them when it parses,
                 // which is after this setup function has returned. The returned lambda holds the
                 // shared pointers by value and so keeps them alive until the command has run.
                 // Plain locals would dangle.
                 auto game = std::make_shared<GameFolderOption>();
                 auto json = std::make_shared<bool>(false);
                 game->addTo(command);
                 command.add_flag("--json", *json, "print one JSON object");
                 return [game, json] {
                     GameSession session;
                     // This has to come before listGame: finishing an interrupted operation can
                     // change which packages are installed. `*json` is passed so that a missing
                     // folder is reported as an object on stdout too.
                     if (std::optional<int> stop = openGameSession(*game, session, *json)) {
                         return *stop;
                     }
                     if (*json) {
                         return printListJson(listGame(session.gameFolder, session.log), session.gameFolder);
                     }
                     return list(session);
                 };
             }});

// One set of arguments for install and uninstall, each of which binds only the options it offers.
// A flag that is not given leaves its field as initialised here, so the defaults decide what a
// bare command does.
struct LayeredArguments {
    GameFolderOption game;
    std::string package;
    bool timings = false;
    bool layered = false;               // --on-top for install, --all for uninstall
    bool restoreChangedBackups = false; // uninstall only
};

const bool installRegistered = registerCommand(
    "install", {40, "install PKG [--on-top] [--game DIR]",
                "checks for conflicts with every installed package, installs, records it in switcher.ini;\n"
                "with --on-top paths shared with installed packages are allowed: it goes on top of them;\n"
                "exits 3 when it installed but a program of the package could not start",
                [](CLI::App& command) -> std::function<int()> {
                    auto args = std::make_shared<LayeredArguments>();
                    // Because PKG is required, the parser refuses a command line without it before
                    // the returned function runs, and install needs no check of its own as
                    // uninstall does.
                    command.add_option("PKG", args->package, "the package file")->required();
                    args->game.addTo(command);
                    command.add_flag("--on-top", args->layered,
                                     "install on top of the installed packages it shares paths with");
                    // An empty group name makes CLI11 leave the option out of the help text while
                    // still accepting it.
                    command.add_flag("--timings", args->timings, "also print where the time went")->group("");
                    return [args] {
                        GameSession session;
                        if (std::optional<int> stop = openGameSession(args->game, session)) {
                            return *stop;
                        }
                        // The session must be open by now, since a package not found from the
                        // current folder is looked for in session.gameFolder, which
                        // openGameSession fills in.
                        const fs::path package = packageOf(args->package, session.gameFolder);
                        const OperationResult result =
                            args->layered ? installOnTop(session.gameFolder, package, session.log)
                                          : installIntoGame(session.gameFolder, package, session.log);
                        printResult(result, "Installed ");
                        // Timings are printed whether or not the install succeeded, after the
                        // result and before the exit status is chosen.
                        if (args->timings) {
                            printTimings(result);
                        }
                        // Status 3 is kept for an install that is in place. With ok true and one
                        // line in programsNotStarted the command prints that line and returns 3;
                        // with ok true and no lines it returns 0. When ok is false it returns 1,
                        // whatever the list holds.
                        if (result.ok && !result.programsNotStarted.empty()) {
                            for (const std::string& line : result.programsNotStarted) {
                                std::cerr << line << "\n";
                            }
                            return kExitProgramsNotStarted;
                        }
                        return result.ok ? kExitOk : kExitFailed;
                    };
                }});

const bool uninstallRegistered = registerCommand(
    "uninstall",
    {50, "uninstall PKG|--all [--game DIR] [--restore-changed-backups]",
     "uninstalls an installed package (wherever it lies in the stack) and removes it from\n"
     "switcher.ini; --all restores the plain game: every package, top first, in one step",
     [](CLI::App& command) -> std::function<int()> {
         auto args = std::make_shared<LayeredArguments>();
         // PKG is not marked as required because --all can take its place. The option pointer is
         // kept only to tie the two together below.
         CLI::Option* package = command.add_option("PKG", args->package, "the package file");
         args->game.addTo(command);
         // The parser refuses --all together with PKG. With the check at the start of the returned
         // function, which refuses neither, exactly one of the two reaches the uninstall code.
         command.add_flag("--all", args->layered, "uninstall every package")->excludes(package);
         command.add_flag("--restore-changed-backups", args->restoreChangedBackups,
                          "restore backups changed since the install as they are, pass over missing ones");
         command.add_flag("--timings", args->timings, "also print where the time went")->group("");
         return [args] {
             // Tested before the session is opened, so a wrong command line neither opens the log
             // nor starts a recovery. An empty PKG argument counts as none. This is wrong usage,
             // hence status 2 and not 1.
             if (!args->layered && args->package.empty()) {
                 std::cerr << "lantrix-cli: uninstall needs PKG or --all\n";
                 return kExitUsage;
             }
             GameSession session;
             if (std::optional<int> stop = openGameSession(args->game, session)) {
                 return *stop;
             }
             // Uninstalling everything has no single display text to show, so the success line is
             // a fixed text and printResult is not used.
             if (args->layered) {
                 const OperationResult result = uninstallAll(session.gameFolder, session.log);
                 if (!result.ok) {
                     std::cerr << result.message << "\n";
                     return kExitFailed;
                 }
                 std::cout << kRestoredPlainGame << "\n";
                 for (const std::string& kept : result.keptChangedFiles) {
                     std::cerr << kKeptChangedFileLine << kept << "\n";
                 }
                 return kExitOk;
             }
             // Starts from the defaults of UninstallOptions and changes only what the command line
             // can set.
             UninstallOptions options;
             options.restoreChangedBackups = args->restoreChangedBackups;
             const OperationResult result =
                 uninstallFromGame(session.gameFolder, packageOf(args->package, session.gameFolder),
                                   session.log, nullptr, options);
             printResult(result, "Uninstalled ");
             if (args->timings) {
                 printTimings(result);
             }
             return result.ok ? kExitOk : kExitFailed;
         };
     }});

struct ConflictArguments {
    GameFolderOption game;
    std::string a;
    std::string b;
};

const bool conflictsRegistered = registerCommand(
    "conflicts", {60, "conflicts A B [--game DIR]",
                  "exits 0 when the two packages do not conflict, 1 when they do or cannot be compared,\n"
                  "and prints the first shared path",
                  [](CLI::App& command) -> std::function<int()> {
                      auto args = std::make_shared<ConflictArguments>();
                      command.add_option("A", args->a, "a package file")->required();
                      command.add_option("B", args->b, "another package file")->required();
                      args->game.addTo(command);
                      return [args] {
                          GameSession session;
                          if (std::optional<int> stop = openGameSession(args->game, session)) {
                              return *stop;
                          }
                          // Stays empty unless packagesConflict names a path, and the output below
                          // depends on that difference.
                          std::string shared;
                          const fs::path a = packageOf(args->a, session.gameFolder);
                          const fs::path b = packageOf(args->b, session.gameFolder);
                          // A package that cannot be read cannot be compared: that is said, not a
                          // conflict with the other one.
                          for (const fs::path& p : {a, b}) {
                              // Only the table is asked for here. The loop stops at the first
                              // package it cannot read, so when both are unreadable only the first
                              // is named. The status is 1, as for a conflict, and the text on
                              // stderr tells the two cases apart.
                              const PackageRead read = readPackageFile(p, ReadChecks::TableOnly);
                              if (!read) {
                                  std::cerr << "Cannot compare " << p.string() << ": "
                                            << packageReadReason(p, read.error) << "\n";
                                  return kExitFailed;
                              }
                          }
                          if (packagesConflict(a, b, session.log, &shared)) {
                              // The path goes to stdout alone on its line, so a script can take it
                              // as it is. With no path to name, stdout stays empty and the
                              // sentence on stderr ends after "conflict".
                              if (!shared.empty()) {
                                  std::cout << shared << "\n";
                              }
                              // Neither need be installed: the text says what the two have in common, not
                              // that one is being installed over the other.
                              std::cerr << "The packages " << a.string() << " and " << b.string()
                                        << " conflict"
                                        << (shared.empty() ? "." : ": both change " + shared + ".") << "\n";
                              return kExitFailed;
                          }
                          return kExitOk;
                      };
                  }});

const bool recoverRegistered = registerCommand(
    "recover", {70, "recover [--game DIR]",
                "finishes an install or uninstall that was interrupted (an install is rolled back, an\n"
                "uninstall completed) and says what it did",
                [](CLI::App& command) -> std::function<int()> {
                    // Does not go through openGameSession, which would finish the interrupted
                    // operation itself and report it on stderr. Here the recovery is the command's
                    // own result, so its message belongs on stdout and its outcome sets the exit
                    // status.
                    auto game = std::make_shared<GameFolderOption>();
                    game->addTo(command);
                    return [game] {
                        GameSession session;
                        session.gameFolder = game->folder();
                        if (std::optional<int> stop = game->refuseMissing(false)) {
                            return *stop;
                        }
                        // Nothing is written into a folder that is no game folder, not even the log.
                        if (isGameFolder(session.gameFolder)) {
                            // When this is skipped the log stays unopened, but it is still handed
                            // to recoverGameFolder, which runs in either case.
                            session.log.open(session.gameFolder / kErrorLogFileName);
                        }
                        const RecoveryResult result = recoverGameFolder(session.gameFolder, session.log);
                        // The message is printed on stdout for success and failure alike; only the
                        // exit status differs.
                        std::cout << result.message << "\n";
                        return result.ok ? kExitOk : kExitFailed;
                    };
                }});

} // namespace

} // namespace lantrix::cli
