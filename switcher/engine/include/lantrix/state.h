#pragma once
// The switcher state file, "switcher.ini" in the game folder: the installed packages (full paths, in the
// order of the current-mod list) and the game executable path. The switcher has always written it in text
// mode on Windows, so lines end with CR CR LF on disk and the last line with CR LF; the reader takes any run
// of CR and LF as one line end. It also reads the older layout whose first line is "Installed=" + one path.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lantrix {

inline constexpr const char* kStateFileName = "switcher.ini";
inline constexpr const char* kDefaultGameExecutable = "RomeTW.exe";

struct SwitcherState {
    std::vector<std::string> installed; // full package paths
    std::string gameExecutable = kDefaultGameExecutable;

    bool operator==(const SwitcherState&) const = default;
};

// Parses the bytes of a state file. A relative game executable path gets the game folder put in front.
SwitcherState parseState(std::string_view bytes, const std::filesystem::path& gameFolder);
// Reads game folder + "switcher.ini"; a missing file gives the defaults (executable "RomeTW.exe", relative).
SwitcherState readState(const std::filesystem::path& gameFolder);

// The bytes written: "%d\r\r\n", each path "%s\r\r\n", then "Rome Directory=%s\r\n".
std::string formatState(const SwitcherState& state);
// Replaces "switcher.ini" safely (kit::files::replaceFile). Returns false (and leaves the old file) when that
// fails.
bool writeState(const std::filesystem::path& gameFolder, const SwitcherState& state);

} // namespace lantrix
