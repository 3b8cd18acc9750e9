#pragma once
// The one rule for starting a program, used for the game (Launch Game) and for the programs a package runs
// at install and uninstall. A program is started directly, never through a shell, with argv[0] its native
// path and the given working folder. Outside Windows a program with a Windows extension (.exe, .bat, .cmd,
// .com, ignoring case) is started through wine, found on PATH; without wine it is not started and the reason
// says so.

#include <filesystem>
#include <string>
#include <vector>

namespace lantrix {

struct StartResult {
    enum class Status {
        Started,     // the program runs (or, when waited for, ran to its end; its exit status is ignored)
        NotFound,    // no file at the program's path, or a folder there
        CannotStart, // the file is there but could not be started; `reason` says why
    };
    Status status = Status::CannotStart;
    std::string reason; // e.g. "wine is not installed (it is needed to run RomeTW.exe)", "Permission denied"

    bool started() const { return status == Status::Started; }
};

enum class WaitForProgram { No, Yes };

// True for the programs that are started through wine outside Windows.
bool isWindowsProgram(const std::filesystem::path& program);

// Starts the program in `workingFolder` (the program's own folder when empty). With WaitForProgram::Yes it
// returns when the program has ended; otherwise the program runs on its own.
StartResult startProgram(const std::filesystem::path& program, const std::filesystem::path& workingFolder,
                         WaitForProgram wait);

// Starts the words of a command directly (no shell): argv[0] a path, or a bare name looked up on PATH, with
// `environment` (NAME=VALUE each) set besides the inherited variables, in `workingFolder`.
StartResult startCommand(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                         const std::filesystem::path& workingFolder, WaitForProgram wait);

} // namespace lantrix
