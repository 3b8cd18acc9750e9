/*
 * Keeps the player's choice of how to start the game in a small text file of tab-separated lines,
 * and turns that choice into a program start. Writing and reading use one pair of escaping
 * functions, so a value with tabs or line breaks still fits on its line. launchWith has
 * launchCommand build the environment, the argument list and the working folder, checks that the
 * program is there for the runners that name one, and then starts it without waiting. Refusals
 * come back as text in the result, and a settings file that does not read leaves the defaults in
 * force.
 */
#include "lantrix/launch_settings.h"

#include "lantrix/inspection.h"

#include "kit/files.h"

#include <cstdio>

namespace lantrix {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFirstLine = "lantrix launch settings 1";

// Escapes a value so that it fits on one line behind a tab: control bytes, DEL and the percent
// sign itself become a percent sign and two hex digits. A tab turns into %09 and 50% into 50%25,
// while bytes from 0x80 up, such as UTF-8 text, pass unchanged.
std::string escaped(std::string_view text) {
    std::string out;
    for (const char ch : text) {
        // char may be signed; without the cast, bytes from 0x80 up would compare as negative and
        // be taken for control characters.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '%' || c < 0x20 || c == 0x7F) {
            // Room for the percent sign, two digits and the terminating zero that snprintf adds.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else {
            out += ch;
        }
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Undoes escaped(). A percent sign that is not followed by two hex digits makes the whole value
// unreadable; it is not kept as text.
std::optional<std::string> unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // For %4 the size is 2 and i + 2 is 2, so it is refused; %41 has size 3 and goes on.
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = hexDigit(text[i + 1]);
        const int low = hexDigit(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

fs::path settingsFile(const fs::path& gameFolder) {
    return gameFolder / "lantrix" / std::string(kLaunchSettingsFileName);
}

// A word as a shell user would type it: quoted when it holds white space, quotes or backslashes.
std::string quotedWord(const std::string& word) {
    // An empty word is quoted too, or it would vanish from the printed command.
    if (!word.empty() && word.find_first_of(" \t\"\\'") == std::string::npos) {
        return word;
    }
    std::string out = "\"";
    for (const char c : word) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

// True for NAME=value with a name as a shell allows it: letters, digits and underscores, no digit
// first. WINEDEBUG=-all counts; 2X=1, =x and ./run=fast do not, so such a word begins the command
// proper.
bool isEnvironmentWord(const std::string& word) {
    const std::size_t equals = word.find('=');
    if (equals == std::string::npos || equals == 0) {
        return false;
    }
    for (std::size_t i = 0; i < equals; ++i) {
        const char c = word[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        if (!letter && !(i > 0 && c >= '0' && c <= '9')) {
            return false;
        }
    }
    return true;
}

// Goes on searching behind the inserted text, so a replacement that itself holds the searched text
// cannot make the loop endless.
void replaceAll(std::string& text, std::string_view what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
}

} // namespace

// These names are what the settings file holds, and runnerNamed searches through them: renaming
// one makes files saved with it unreadable.
std::string_view runnerName(LaunchSettings::Runner runner) {
    switch (runner) {
    case LaunchSettings::Runner::Wine:
        return "wine";
    case LaunchSettings::Runner::WinePrefix:
        return "wine-prefix";
    case LaunchSettings::Runner::Native:
        return "native";
    case LaunchSettings::Runner::Command:
        return "command";
    }
    return "wine";
}

// Asks runnerName for each runner, so the names stand in one place only. A new runner must be
// added to this list, or its saved settings will not read back.
std::optional<LaunchSettings::Runner> runnerNamed(std::string_view name) {
    for (const auto runner : {LaunchSettings::Runner::Wine, LaunchSettings::Runner::WinePrefix,
                              LaunchSettings::Runner::Native, LaunchSettings::Runner::Command}) {
        if (runnerName(runner) == name) {
            return runner;
        }
    }
    return std::nullopt;
}

std::string formatLaunchSettings(const LaunchSettings& s) {
    std::string text(kFirstLine);
    text += "\n";
    // The array fixes the order of the lines. A key added here needs its branch in
    // parseLaunchSettings, which otherwise drops the value without a word.
    const std::pair<const char*, std::string> lines[] = {
        {"runner", std::string(runnerName(s.runner))},
        {"program", s.program},
        {"prefix", s.prefix},
        {"command", s.command},
        {"arguments", s.arguments},
        {"mod", s.mod},
    };
    for (const auto& [key, value] : lines) {
        text.append(key).append("\t").append(escaped(value)).append("\n");
    }
    return text;
}

// Tolerates hand edits: a carriage return at a line's end, lines without a tab and unknown keys
// are passed over, missing keys keep their defaults, and the last of repeated keys counts. A wrong
// first line, a broken escape (even under an unknown key) or an unknown runner refuses the whole
// text.
std::optional<LaunchSettings> parseLaunchSettings(std::string_view text) {
    LaunchSettings settings;
    bool first = true;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (first) {
            if (line != kFirstLine) {
                return std::nullopt;
            }
            first = false;
            continue;
        }
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) {
            continue;
        }
        const std::string_view key = line.substr(0, tab);
        const std::optional<std::string> value = unescaped(line.substr(tab + 1));
        if (!value) {
            return std::nullopt;
        }
        if (key == "runner") {
            const auto runner = runnerNamed(*value);
            if (!runner) {
                return std::nullopt;
            }
            settings.runner = *runner;
        } else if (key == "program") {
            settings.program = *value;
        } else if (key == "prefix") {
            settings.prefix = *value;
        } else if (key == "command") {
            settings.command = *value;
        } else if (key == "arguments") {
            settings.arguments = *value;
        } else if (key == "mod") {
            settings.mod = *value;
        }
    }
    // The first line was never met, so the text was empty.
    if (first) {
        return std::nullopt;
    }
    return settings;
}

LaunchSettingsRead readLaunchSettings(const fs::path& gameFolder) {
    LaunchSettingsRead result;
    const fs::path file = settingsFile(gameFolder);
    std::error_code ec;
    // The link itself is looked at, so a dangling symbolic link goes on to be read instead of
    // passing for a folder without settings. With no file at all the defaults are returned and no
    // error.
    if (!fs::exists(fs::symlink_status(file, ec))) {
        return result;
    }
    const kit::files::ReadResult read = kit::files::readWholeFile(file);
    if (!read.ok) {
        result.error = read.error;
        return result;
    }
    if (const std::optional<LaunchSettings> parsed = parseLaunchSettings(read.bytes)) {
        result.settings = *parsed;
    } else {
        result.error = "The launch settings in " + file.string() + " cannot be read; the defaults apply.";
    }
    return result;
}

std::string writeLaunchSettings(const fs::path& gameFolder, const LaunchSettings& settings) {
    if (!isGameFolder(gameFolder)) {
        return notGameFolderMessage(gameFolder.string());
    }
    const fs::path file = settingsFile(gameFolder);
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) {
        return "cannot write " + file.string() + ": " + ec.message();
    }
    const kit::files::WriteResult written = kit::files::replaceFile(file, formatLaunchSettings(settings));
    return written.ok ? std::string() : written.error;
}

// Splits at white space outside double quotes. A backslash escapes only a quote or another
// backslash and is plain text otherwise, so C:\Games keeps its backslash; single quotes mean
// nothing special. An unclosed quote gives no result at all.
std::optional<std::vector<std::string>> splitCommandLine(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    // Set by quotes as well as by characters, so a pair of empty quotes yields an empty word while
    // white space alone yields none.
    bool inWord = false;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) {
            word += text[++i];
            inWord = true;
        } else if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
            if (inWord) {
                words.push_back(std::move(word));
                // A moved-from string has no promised value; clearing it makes the next word start
                // empty.
                word.clear();
                inWord = false;
            }
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted) {
        return std::nullopt;
    }
    if (inWord) {
        words.push_back(std::move(word));
    }
    return words;
}

// For showing only: the start uses argv and environment, not this text. In an assignment just the
// value is quoted, which gives WINEPREFIX="/my games/p".
std::string LaunchCommand::text() const {
    std::string out;
    for (const std::string& e : environment) {
        const std::size_t equals = e.find('=');
        out += e.substr(0, equals + 1) + quotedWord(e.substr(equals + 1)) + " ";
    }
    for (std::size_t i = 0; i < argv.size(); ++i) {
        out += (i == 0 ? "" : " ") + quotedWord(argv[i]);
    }
    return out;
}

// A choice that cannot be started comes back with error set and argv possibly empty, so error has
// to be looked at first. Whatever the runner, the player's arguments follow its own words and the
// mod option comes last.
LaunchCommand launchCommand(const fs::path& gameFolder, const LaunchSettings& settings,
                            const std::string& gameExecutable) {
    LaunchCommand command;
    command.folder = gameFolder;
    const std::string game = gameFolder.string();
    // No choice means the game's executable. A relative path counts from the game folder, not from
    // the process's current folder.
    auto programPath = [&](const std::string& given) {
        fs::path program(given.empty() ? gameExecutable : given);
        if (program.is_relative()) {
            program = gameFolder / program;
        }
        return program.lexically_normal().string();
    };
    switch (settings.runner) {
    case LaunchSettings::Runner::Wine: {
        // A game executable that is no Windows program (a script, the native build named in switcher.ini)
        // starts as it is, as the switcher has always started it.
        const std::string program = programPath(settings.program);
        command.argv = isWindowsProgram(program) ? std::vector<std::string>{"wine", program}
                                                 : std::vector<std::string>{program};
        command.folder = fs::path(program).parent_path();
        break;
    }
    case LaunchSettings::Runner::WinePrefix:
        if (settings.prefix.empty()) {
            command.error = "No wine prefix is set: choose the prefix folder in the launch settings.";
            return command;
        }
        command.environment.push_back("WINEPREFIX=" + settings.prefix);
        // Unlike the plain Wine runner, this one puts wine in front whatever kind of program it
        // is.
        command.argv = {"wine", programPath(settings.program)};
        command.folder = fs::path(command.argv[1]).parent_path();
        break;
    case LaunchSettings::Runner::Native:
        if (settings.program.empty()) {
            command.error = "No program is set: choose the game's native executable in the launch settings.";
            return command;
        }
        command.argv = {programPath(settings.program)};
        command.folder = fs::path(command.argv[0]).parent_path();
        break;
    case LaunchSettings::Runner::Command: {
        const std::optional<std::vector<std::string>> words = splitCommandLine(settings.command);
        if (!words) {
            command.error = "The command line has a quote that is not closed: " + settings.command;
            return command;
        }
        std::size_t i = 0;
        // Only the leading assignments go to the environment, as in a shell: in A=1 run B=2 the
        // word B=2 is an argument of run.
        for (; i < words->size() && isEnvironmentWord((*words)[i]); ++i) {
            std::string assignment = (*words)[i];
            // Filled in after the split, so a game folder with spaces in its path stays within one
            // word.
            replaceAll(assignment, "%GAME%", game);
            command.environment.push_back(std::move(assignment));
        }
        for (; i < words->size(); ++i) {
            std::string word = (*words)[i];
            replaceAll(word, "%GAME%", game);
            command.argv.push_back(std::move(word));
        }
        // Reached by an empty command line and by one that holds assignments only.
        if (command.argv.empty()) {
            command.error = "No command line is set: type the command that starts the game in the launch "
                            "settings.";
            return command;
        }
        break;
    }
    }
    const std::optional<std::vector<std::string>> arguments = splitCommandLine(settings.arguments);
    if (!arguments) {
        command.error = "The arguments have a quote that is not closed: " + settings.arguments;
        return command;
    }
    for (std::string word : *arguments) {
        replaceAll(word, "%GAME%", game);
        command.argv.push_back(std::move(word));
    }
    if (!settings.mod.empty()) {
        // Added as one argument after the split, so spaces in the mod's name need no quotes.
        command.argv.push_back("-mod:" + settings.mod);
    }
    return command;
}

LaunchResult launchWith(const fs::path& gameFolder, const LaunchSettings& settings,
                        const std::string& gameExecutable) {
    LaunchResult result;
    const LaunchCommand command = launchCommand(gameFolder, settings, gameExecutable);
    result.command = command.text();
    if (!command.error.empty()) {
        result.start.status = StartResult::Status::CannotStart;
        result.start.reason = command.error;
        result.message = command.error;
        return result;
    }
    // The program that wine (or the player's own launcher) is to run must be there, so that a missing
    // RomeTW.exe is said as such rather than as wine's own error in a terminal nobody sees.
    if (settings.runner != LaunchSettings::Runner::Command) {
        // launchCommand puts the program straight behind wine, so argv[1] is there whenever
        // argv[0] is wine.
        const fs::path program = command.argv[0] == "wine" ? command.argv[1] : command.argv[0];
        std::error_code ec;
        // With ec passed, a path that cannot be looked at counts as no program instead of
        // throwing.
        if (!fs::is_regular_file(program, ec)) {
            result.start.status = StartResult::Status::NotFound;
            result.start.reason = "no program at " + program.string();
            result.message = "Could not start " + result.command + ": " + result.start.reason;
            return result;
        }
    }
    result.start = startCommand(command.argv, command.environment, command.folder, WaitForProgram::No);
    if (!result.start.started()) {
        result.message = "Could not start " + result.command + ": " + result.start.reason;
    }
    return result;
}

} // namespace lantrix
