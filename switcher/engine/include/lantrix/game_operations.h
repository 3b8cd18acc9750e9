#pragma once
// The operations on a game folder, one each for install, uninstall, the conflict check, listing, setting the
// game executable and recovery. The switcher's window and lantrix-cli both call these and nothing else to
// change a game folder, so each rule lives here once.
//
// Every operation that reads switcher.ini in order to change something holds the game folder's lock (the
// file "lantrix/lock", flock) from reading switcher.ini to writing it, and reads the state afresh under it: a
// list the window showed earlier is never written back. A second program waits up to kLockWait for the lock,
// then gets kGameFolderBusy.
//
// Install and uninstall are journalled (the file "lantrix/journal"): the operation and its plan are written
// and flushed before the first change to the game folder, so that after a kill or a power cut
// recoverGameFolder() rolls an unfinished install back and completes an unfinished uninstall. The window
// calls recoverGameFolder() at start-up; lantrix-cli before every command. An install writes an install
// record (lantrix/install_record.h) before the package enters switcher.ini; an uninstall works from that
// record and removes or replaces a target only when its bytes still hash to what was installed.
//
// Results carry the window's own message texts; the engine never shows anything itself. Every step also goes
// to the error log. No operation throws.

#include "lantrix/error_log.h"
#include "lantrix/package.h"
#include "lantrix/program_start.h"
#include "lantrix/progress.h"
#include "lantrix/state.h"
#include "lantrix/switcher.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lantrix {

inline constexpr std::chrono::milliseconds kLockWait{3000};

// Messages of the operations (besides the window texts of switcher.h).
inline constexpr std::string_view kGameFolderBusy =
    "The game folder is busy: another Lantrix is installing or uninstalling there. Try again when it has "
    "finished.";
inline constexpr std::string_view kNothingChanged = "Nothing was changed.";
inline constexpr std::string_view kRolledBack = "Everything it had changed was rolled back.";
// The cause of an operation the user stopped (Progress::stopRequested()).
inline constexpr std::string_view kCancelledByUser = "Cancelled.";
// "The mod's program PATH could not start: REASON": an install-run record that could not run. The install
// goes on (as the format's programs always did); OperationResult::programsNotStarted names them.
std::string programFailedMessage(const std::filesystem::path& program, const std::string& reason);
inline constexpr std::string_view kNotRolledBack =
    "It could not all be rolled back; Lantrix will finish that the next time it starts (or run "
    "\"lantrix-cli recover\").";
// The operation is done, but its journal could not be removed (the cause follows): the next recovery removes
// it, finishing the operation without undoing anything.
inline constexpr std::string_view kInstalledJournalLeft =
    "The package is installed, but Lantrix could not remove its journal:";
inline constexpr std::string_view kUninstalledJournalLeft =
    "The package is uninstalled, but Lantrix could not remove its journal:";
inline constexpr std::string_view kJournalLeftFinish =
    "Lantrix will finish that the next time it starts (or run \"lantrix-cli recover\"); nothing will be "
    "undone.";
// Refusals of an install's plan (+ the path).
inline constexpr std::string_view kSymlinkedFolder =
    "A folder in the game folder is a symbolic link, which Lantrix does not follow: ";
inline constexpr std::string_view kPathThroughFile = "A stored path goes through a file of the game folder: ";
inline constexpr std::string_view kBackupNameTaken = "The backup name is taken: ";
inline constexpr std::string_view kLineBreakInPackagePath =
    "A package path may not hold a line break: "; // + the path, escaped
// "Kept changed file " + kept path + " (it was changed after the install)"
inline constexpr std::string_view kKeptChangedFileLine = "Kept changed file ";

// The result of an operation that may change the game folder.
struct OperationResult {
    enum class Outcome {
        Done,           // it did what was asked
        NothingChanged, // refused or failed before anything in the game folder changed
        RolledBack,     // failed after changes, and everything it had changed was undone
        Incomplete,     // failed and could not undo everything: the journal stays, recovery finishes it
    };

    bool ok = false;
    Outcome outcome = Outcome::NothingChanged;
    // What the window shows in its message box (on failure, and on success when changed files were kept);
    // empty on a plain success. The first line is the window's own text, e.g. kInstallFailedMessage.
    std::string message;
    std::string caption;
    // Further lines for the user, in order: the cause ("No space left on device: PATH"), kNothingChanged or
    // kRolledBack, the kept changed files. `message` already ends with them; the CLI prints them one a line.
    std::vector<std::string> details;

    std::string packagePath; // as switcher.ini holds it
    std::string displayText; // of the package
    std::size_t filesWritten = 0;
    std::size_t backupsMade = 0;
    std::size_t restored = 0;         // backups put back
    std::size_t filesRemoved = 0;     // files the install had written, deleted by the uninstall
    std::size_t changedFilesKept = 0; // targets changed since the install, kept (see keptChangedFiles)
    // Full paths under which changed files were kept: beside the restored original, named
    // TARGET + "_CHANGED_AFTER_INSTALL" (a number added when taken), or the target itself when the package
    // had added it (no original to put back).
    std::vector<std::string> keptChangedFiles;
    // Targets whose backup was missing at uninstall: kept as they were.
    std::vector<std::string> missingBackups;
    // An uninstall refused because backups changed since the install or are missing: with the user's word
    // (UninstallOptions::restoreChangedBackups) it restores them as they are and passes over missing ones.
    bool needsWordOnBackups = false;
    // An install that succeeded although programs of the package could not start: programFailedMessage()
    // of each, in table order. `message` then says so (caption kProgramName); lantrix-cli exits with 3.
    std::vector<std::string> programsNotStarted;

    // Where the time went (for the benchmark): writing and removing the journal and the install record,
    // hashing file contents, and flushing the game's files to disk.
    double journalSeconds = 0;
    double hashSeconds = 0;
    double flushSeconds = 0;
};

// Installs the package: the conflict check against every installed package, the journalled install, the
// install record, then the package joins switcher.ini. A failure at any point (a record, the record file,
// switcher.ini) rolls everything back.
OperationResult installIntoGame(const std::filesystem::path& gameFolder,
                                const std::filesystem::path& packagePath, ErrorLog& log,
                                Progress* progress = nullptr);

// Uninstalls an installed package, named by its path (as switcher.ini holds it, or any path naming the same
// file). A package with an install record is uninstalled from the record alone; one installed by an older
// version without a record needs its package file, and a target is then deleted only when its bytes equal
// the package's. On success the package leaves switcher.ini and its record is removed.
//
// Before it changes anything it reads every recorded file and backup: an installed file that cannot be read,
// a backup that is not beside its file, that cannot be read, that changed since the install or that is
// missing stops it (nothing changed, the record kept, each such file named); changed and missing backups
// only until the user gives their word (restoreChangedBackups).
struct UninstallOptions {
    bool restoreChangedBackups = false; // restore changed backups as they are, pass over missing ones
};
OperationResult uninstallFromGame(const std::filesystem::path& gameFolder,
                                  const std::filesystem::path& packagePath, ErrorLog& log,
                                  Progress* progress = nullptr, const UninstallOptions& options = {});
inline constexpr std::string_view kBackupChanged = "Backup changed since the install: "; // + backup path
inline constexpr std::string_view kBackupMissing = "Backup missing: ";                   // + backup path
inline constexpr std::string_view kBackupMisplaced = "Backup not beside its file: ";     // + backup path
inline constexpr std::string_view kRestoreChangedBackupsHint =
    "To restore changed backups as they are and pass over missing ones, uninstall with "
    "--restore-changed-backups.";

struct ConflictResult {
    bool checked = false;  // false: the check could not run (busy, switcher.ini unreadable); see message
    bool conflict = false; // a conflict, or a package that cannot be compared
    std::string installedPackage; // the installed package it conflicts with, as switcher.ini holds it
    std::string sharedPath;       // the first shared stored path of the new package, when one is known
    std::string message;          // conflictMessage(installedPackage), or why the check could not run
    std::string caption;
};
// The check install runs first: the new package against every installed package (its install record, or
// its package file for a package installed without one).
ConflictResult checkInstallConflicts(const std::filesystem::path& gameFolder,
                                     const std::filesystem::path& packagePath, ErrorLog& log);

// The table an installed package (its path as switcher.ini holds it) is compared by: its install record's,
// else its package file's. Empty when neither can be read; `unreadableRecord` is set when a record is there
// but refused (it then counts as conflicting with every package).
std::optional<std::vector<Record>> installedTable(const std::filesystem::path& gameFolder,
                                                  const std::string& installed, ErrorLog& log,
                                                  bool& unreadableRecord);

struct GameListing {
    bool stateOk = true;    // false when switcher.ini could not be read; `stateError` says why
    std::string stateError; // e.g. "switcher.ini is a folder: PATH"
    SwitcherState state;
    std::vector<ListedPackage> available;
    std::vector<ListedPackage> installed; // in switcher.ini's order
    bool recoveryPending = false;         // an unfinished operation's journal is there
};
// The packages of the game folder and the installed ones, read afresh (switcher.ini is only ever replaced
// whole, so it is read without waiting for the lock).
GameListing listGame(const std::filesystem::path& gameFolder, ErrorLog& log);

// Sets the game executable path in switcher.ini (Locate RomeTW.exe), under the lock.
OperationResult setGameExecutable(const std::filesystem::path& gameFolder, const std::string& executable,
                                  ErrorLog& log);

struct RecoveryResult {
    bool ok = true;         // false when recovery failed; `message` says why and the journal stays
    bool recovered = false; // an unfinished operation was found and finished
    // Another Lantrix holds the game folder's lock (its operation is running): not a failure of recovery,
    // but nothing can be read or done meanwhile; `message` is kGameFolderBusy and `ok` is false.
    bool busy = false;
    std::string message;            // what was done, for the window's message box and lantrix-cli recover
    std::vector<std::string> lines; // the same, one step a line (also in the error log)
};
// Finishes what an interrupted operation left: an unfinished install is rolled back (the game folder and
// switcher.ini as before it), an unfinished uninstall is completed, leftover temporary files are removed.
// Programs of the package are not run again. With nothing to do it succeeds at once with recovered false.
// A recovery that is itself interrupted is finished by the next one.
RecoveryResult recoverGameFolder(const std::filesystem::path& gameFolder, ErrorLog& log);

// Starts the game executable (Launch Game) by the rule of startProgram, in the executable's own folder,
// without waiting. A relative executable path (as switcher.ini may hold it) is taken below the game folder.
StartResult launchGame(const std::filesystem::path& gameFolder, const std::string& gameExecutable);

} // namespace lantrix
