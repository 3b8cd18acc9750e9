#pragma once
// lantrix-cli's frame: every subcommand lives in its own source file and registers itself here with its
// usage line, its summary and a setup function that adds its options to the parser (CLI11) and returns what
// runs it. Messages are the switcher's own texts, written to stderr; exit status 0 on success, 1 on failure,
// 2 on wrong usage (with the usage text).
//
// A new subcommand is a new source file in this folder, listed in CMakeLists.txt, holding
//     static const bool registered = lantrix::cli::registerCommand("name", {order, usage, summary, setup});

#include "lantrix/error_log.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace lantrix::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
// install: the package is installed, but a program of it could not start (it is named on stderr).
inline constexpr int kExitProgramsNotStarted = 3;

struct CommandEntry {
    int order = 0;     // place in the help text
    std::string usage; // after "lantrix-cli ", e.g. "info PKG"; several lines allowed (indented by the frame)
    std::string summary; // what it does; further lines start with a newline
    // Adds the subcommand's options and positionals to `command` and returns the function that runs it
    // once the command line has been parsed. The returned function gives the exit status.
    std::function<std::function<int()>(CLI::App& command)> setup;
};

// Registers a subcommand; returns true so that it can initialise a static.
bool registerCommand(const std::string& name, CommandEntry entry);

// The "--game DIR" option of the commands that work on a game folder (the current folder by default).
class GameFolderOption {
public:
    void addTo(CLI::App& command);
    // The folder as an absolute path without a separator at its end.
    std::filesystem::path folder() const;
    // A folder that does not exist is an error for every command: the message on stderr (and, with
    // `json`, one object {"error": message} on stdout), and the exit status to stop with.
    std::optional<int> refuseMissing(bool json) const;

private:
    std::string text_ = ".";
};

// What a game-folder command works with: the game folder and its error log ("errorLog.txt", opened there).
struct GameSession {
    std::filesystem::path gameFolder;
    ErrorLog log;
};

// Checks the game folder, opens its log and finishes an unfinished operation first (printing what recovery
// did on stderr). Returns an exit status to stop with, or nothing to go on.
std::optional<int> openGameSession(const GameFolderOption& option, GameSession& session, bool json = false);

// A package named relative to the current folder, or else to the game folder; always absolute.
std::filesystem::path packageOf(const std::string& text, const std::filesystem::path& gameFolder);

} // namespace lantrix::cli
