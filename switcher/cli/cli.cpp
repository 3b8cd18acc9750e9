// lantrix-cli: what the switcher's windows do, on the command line.
#include "cli.h"

#include "lantrix/game_operations.h"
#include "lantrix/inspection.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <vector>

#ifndef LANTRIX_VERSION
// Used by --version when the build defines no version of its own.
#define LANTRIX_VERSION "0"
#endif

namespace lantrix::cli {

namespace fs = std::filesystem;

namespace {

// The map is a function-local static because registerCommand runs from static initialisers in
// other source files, whose order is not fixed. It is built on the first call, so no registration
// can reach it too early.
std::map<std::string, CommandEntry>& commands() {
    static std::map<std::string, CommandEntry> all;
    return all;
}

std::vector<std::pair<std::string, const CommandEntry*>> inOrder() {
    std::vector<std::pair<std::string, const CommandEntry*>> list;
    for (const auto& [name, entry] : commands()) {
        // Pointers into the map stay valid while entries are added, since std::map nodes do not
        // move.
        list.emplace_back(name, &entry);
    }
    // The map yields names alphabetically and the sort is stable, so commands with the same order
    // number stay in alphabetical order.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a.second->order < b.second->order; });
    return list;
}

// Puts the indent after each newline and leaves the first line alone, as the caller has already
// printed what stands before it: "a\nb" with two spaces becomes "a\n  b".
std::string indented(const std::string& text, const std::string& indent) {
    std::string out;
    for (char c : text) {
        out.push_back(c);
        if (c == '\n') {
            out += indent;
        }
    }
    return out;
}

std::string usageText() {
    std::string text;
    bool first = true;
    for (const auto& [name, entry] : inOrder()) {
        text += first ? "usage: lantrix-cli " : "       lantrix-cli ";
        text += indented(entry->usage, "                        ") + "\n";
        first = false;
    }
    text += "       lantrix-cli --help | --version\n\n";
    for (const auto& [name, entry] : inOrder()) {
        char head[32];
        // Pads the name to 12 columns, the same width as the indent of further summary lines:
        // "install" gets 5 spaces. A name of 12 or more characters would run into its summary, and
        // one above 31 is cut to fit the buffer.
        std::snprintf(head, sizeof head, "%-12s", name.c_str());
        text += head + indented(entry->summary, "            ") + "\n";
    }
    text +=
        "The game folder is the current folder unless --game names one; its errorLog.txt gets every step.\n"
        "Every command on a game folder first finishes an operation that was interrupted there.\n";
    return text;
}

// The help of every subcommand is the whole usage text: it is short, and it shows how the commands relate.
class UsageFormatter : public CLI::Formatter {
public:
    std::string make_help(const CLI::App*, std::string, CLI::AppFormatMode) const override {
        return usageText();
    }
};

int usage(const std::string& problem) {
    if (!problem.empty()) {
        std::cerr << "lantrix-cli: " << problem << "\n";
    }
    std::cerr << usageText();
    return kExitUsage;
}

} // namespace

bool registerCommand(const std::string& name, CommandEntry entry) {
    // Registering a name twice keeps the later entry.
    commands()[name] = std::move(entry);
    return true;
}

void GameFolderOption::addTo(CLI::App& command) {
    command.add_option("--game", text_, "the game folder (default: the current folder)");
}

fs::path GameFolderOption::folder() const {
    std::error_code ec;
    // Normalising turns the default "." under /games/x into "/games/x/", which has no file name,
    // so the step below takes the parent and gives "/games/x". A root such as "/" is its own
    // parent and stays as it is.
    fs::path absolute = fs::absolute(text_.empty() ? fs::path(".") : fs::path(text_), ec).lexically_normal();
    if (!absolute.has_filename() && absolute.has_parent_path() && absolute != absolute.root_path()) {
        absolute = absolute.parent_path();
    }
    return absolute;
}

std::optional<int> openGameSession(const GameFolderOption& option, GameSession& session) {
    session.gameFolder = option.folder();
    std::error_code ec;
    if (!fs::is_directory(session.gameFolder, ec)) {
        std::cerr << "lantrix-cli: no game folder " << session.gameFolder.string() << "\n";
        return kExitFailed;
    }
    // A folder that is no game folder gets no log (the commands that would change it refuse it).
    if (isGameFolder(session.gameFolder)) {
        session.log.open(session.gameFolder / kErrorLogFileName);
    }
    // Recovery comes after the log is opened, so its steps can be logged, and before the command,
    // which must not start on a half-finished operation.
    const RecoveryResult recovery = recoverGameFolder(session.gameFolder, session.log);
    if (!recovery.ok) {
        std::cerr << recovery.message << "\n";
        return kExitFailed;
    }
    if (recovery.recovered) {
        std::cerr << recovery.message << "\n";
    }
    return std::nullopt;
}

fs::path packageOf(const std::string& text, const fs::path& gameFolder) {
    const fs::path given(text);
    std::error_code ec;
    // The current folder wins; the game folder is tried only when the name is missing there. A
    // name found in neither resolves against the current folder.
    if (given.is_relative() && !fs::exists(given, ec) && fs::exists(gameFolder / given, ec)) {
        return gameFolder / given;
    }
    return fs::absolute(given, ec).lexically_normal();
}

} // namespace lantrix::cli

int main(int argc, char** argv) {
    using namespace lantrix::cli;
    CLI::App app("lantrix-cli", "lantrix-cli");
    app.formatter(std::make_shared<UsageFormatter>());
    app.set_help_flag("--help,-h");
    app.set_version_flag("--version", std::string("lantrix-cli ") + LANTRIX_VERSION);
    app.require_subcommand(1);
    std::vector<std::pair<CLI::App*, std::function<int()>>> runners;
    for (const auto& [name, entry] : inOrder()) {
        CLI::App* command = app.add_subcommand(name, entry->summary);
        // Setup runs for every command before parsing, so options exist when the parser needs
        // them; only the chosen runner is called later.
        runners.emplace_back(command, entry->setup(*command));
    }
    if (argc >= 2 && std::string(argv[1]) == "help") {
        std::cout << usageText();
        return kExitOk;
    }
    // Caught here to give a plain message; anything starting with '-' is left to the parser.
    if (argc >= 2 && argv[1][0] != '-' && commands().count(argv[1]) == 0) {
        return usage("unknown command '" + std::string(argv[1]) + "'");
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // Help and version requests derive from CLI::ParseError, so their handlers must stand
        // before the general one, or they would end as usage errors.
        std::cout << usageText();
        return kExitOk;
    } catch (const CLI::CallForVersion& e) {
        std::cout << e.what() << "\n";
        return kExitOk;
    } catch (const CLI::ParseError& e) {
        return usage(e.what());
    }
    // The parser demands exactly one subcommand, so the first match is the only one.
    for (const auto& [command, run] : runners) {
        if (command->parsed()) {
            return run();
        }
    }
    return usage("no command given");
}
