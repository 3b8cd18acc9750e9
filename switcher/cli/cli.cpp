// lantrix-cli: what the switcher's windows do, on the command line.
#include "cli.h"

#include "inspect_commands.h"
#include "lantrix/game_operations.h"
#include "lantrix/inspection.h"
#include "lantrix/switcher.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <vector>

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

const CommandEntry* entryOf(const std::string& name) {
    const auto found = commands().find(name);
    return found == commands().end() ? nullptr : &found->second;
}

// One command's help: its usage, what it does, and each of its arguments and options.
std::string commandHelp(const CLI::App& command) {
    const CommandEntry* entry = entryOf(command.get_name());
    if (entry == nullptr) {
        return usageText();
    }
    std::string text = "usage: lantrix-cli " + indented(entry->usage, "                   ") + "\n\n" +
                       entry->summary + "\n\n";
    std::vector<std::pair<std::string, std::string>> rows;
    std::size_t width = 0;
    for (const CLI::Option* option : command.get_options()) {
        if (option->get_group().empty()) {
            continue; // hidden
        }
        const std::string name =
            option->get_positional() ? option->get_name(true, false) : option->get_name(false, true);
        width = std::max(width, name.size());
        rows.emplace_back(name, option == command.get_help_ptr() ? std::string("shows this help")
                                                                 : option->get_description());
    }
    for (const auto& [name, description] : rows) {
        text += "  " + name + std::string(width - name.size() + 2, ' ') + description + "\n";
    }
    return text;
}

// The global help is the usage of every command (it shows how the commands relate); `CMD --help` gives
// that command's own help.
class UsageFormatter : public CLI::Formatter {
public:
    std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override {
        if (app != nullptr && app->get_parent() != nullptr) {
            return commandHelp(*app);
        }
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

std::optional<int> GameFolderOption::refuseMissing(bool json) const {
    const fs::path game = folder();
    std::error_code ec;
    if (fs::is_directory(game, ec)) {
        return std::nullopt;
    }
    const std::string message = missingGameFolderMessage(game.string());
    if (json) {
        std::cout << nlohmann::json{{"error", utf8Text(message)}}.dump(2) << "\n";
    }
    std::cerr << message << "\n";
    return kExitFailed;
}

std::optional<int> openGameSession(const GameFolderOption& option, GameSession& session, bool json) {
    session.gameFolder = option.folder();
    if (std::optional<int> stop = option.refuseMissing(json)) {
        return stop;
    }
    // A folder that is no game folder gets no log (the commands that would change it refuse it).
    if (isGameFolder(session.gameFolder)) {
        session.log.open(session.gameFolder / kErrorLogFileName);
    }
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
    app.set_version_flag("--version", "lantrix-cli " + std::string(lantrix::kProgramVersion));
    app.require_subcommand(1);
    std::vector<std::pair<CLI::App*, std::function<int()>>> runners;
    for (const auto& [name, entry] : inOrder()) {
        CLI::App* command = app.add_subcommand(name, entry->summary);
        runners.emplace_back(command, entry->setup(*command));
    }
    if (argc >= 2 && std::string(argv[1]) == "help") {
        std::cout << usageText();
        return kExitOk;
    }
    if (argc >= 2 && argv[1][0] != '-' && commands().count(argv[1]) == 0) {
        return usage("unknown command '" + std::string(argv[1]) + "'");
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // `CMD --help` gives that command's own help.
        for (const auto& [command, run] : runners) {
            if (command->parsed()) {
                std::cout << commandHelp(*command);
                return kExitOk;
            }
        }
        std::cout << usageText();
        return kExitOk;
    } catch (const CLI::CallForVersion& e) {
        std::cout << e.what() << "\n";
        return kExitOk;
    } catch (const CLI::ParseError& e) {
        return usage(e.what());
    }
    for (const auto& [command, run] : runners) {
        if (command->parsed()) {
            return run();
        }
    }
    return usage("no command given");
}
