#pragma once
// Starting the game executable for "Launch Game". On Linux a Windows program (.exe, .bat, .cmd, .com) is
// started through wine; anything else is started directly. The game runs on its own: the switcher does not
// wait for it.

#include <QString>

namespace lantrix {

struct LaunchResult {
    enum class Status {
        Started,
        NotFound,    // no such file: the window asks where RomeTW.exe is
        CannotStart, // the file exists but could not be started; `reason` says why
    };
    Status status = Status::NotFound;
    QString reason;
};

// True for the programs that need wine outside Windows.
bool isWindowsProgram(const QString& path);

// Starts `executable` with no arguments in `startFolder` (the game folder when empty).
LaunchResult launchGame(const QString& executable, const QString& startFolder);

} // namespace lantrix
