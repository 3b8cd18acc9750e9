#pragma once
// The file installer: applies one record of a package to the game folder at install and at uninstall, and
// owns the backup scheme. Before a mod's file takes the place of a game file, the game file is moved aside
// under its backup name in the same folder; at uninstall the mod's file is deleted and the backup moved back.
// Every step is written to the error log.

#include "lantrix/backup_name.h"
#include "lantrix/error_log.h"
#include "lantrix/package.h"
#include "lantrix/path_resolver.h"

#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace lantrix {

// Error-log texts of the installer.
inline constexpr std::string_view kBadInstallFp = "Bad fp passed to fileinfo install fn";
inline constexpr std::string_view kFolderFailed = "Failed to create directory";
inline constexpr std::string_view kBackupFailed = "Backup fail: failed backup file for writing";
inline constexpr std::string_view kRestoreFailed = "Back up restore failed";
inline constexpr std::string_view kInstallingFile = "Installing file ";     // + target path
inline constexpr std::string_view kUninstallingFile = "Uninstalling file "; // + target path
inline constexpr std::string_view kInstalledFile = "Successfully installed file";
inline constexpr std::string_view kInstallFileFailed = "Failed installed file";
inline constexpr std::string_view kUninstalledFile = "Successfully uninstalled file";
inline constexpr std::string_view kUninstallFileFailed = "Failed to uninstall file";
inline constexpr std::string_view kWriteFailed = "Failed to write file ";      // + target path
inline constexpr std::string_view kCouldNotStart = "Could not start program "; // + program path
inline constexpr std::string_view kRollingBack = "Rolling back file ";         // + target path
// At uninstall, a target without a backup that is not what the package put there (a removal record's target,
// or a file whose bytes differ from the package's content: changed since, or the package file is another one
// now) is left in place rather than deleted.
inline constexpr std::string_view kKeptChangedFile = "Kept file not installed by this package "; // + path

// Moves an existing target (file or folder) to its backup name; a missing target needs no backup. Fails with
// "Backup fail: failed backup file for writing" when the move fails or the backup name is already taken (an
// existing backup may be the game's only copy of its file and is never overwritten).
bool makeBackup(const std::filesystem::path& target, ErrorLog& log, bool* moved = nullptr);
// Deletes the target (result ignored) and moves its backup back, if there is one; fails with
// "Back up restore failed".
bool restoreBackup(const std::filesystem::path& target, ErrorLog& log);
// Creates a folder and its missing ancestors; the folders it created are appended to `created` (outermost
// first).
bool createFolderChain(const std::filesystem::path& folder,
                       std::vector<std::filesystem::path>* created = nullptr);

// What one installed record changed, so that a failed package install can be undone.
struct AppliedRecord {
    std::filesystem::path target;
    bool wroteFile = false;     // the package's content was put at the target
    bool movedToBackup = false; // the game's entry at the target was moved to its backup name
    std::vector<std::filesystem::path> createdFolders;
};

// Installs one record. `package` must stand at the record's content; a file record consumes exactly its
// `size` bytes. The content goes to a temporary file beside the target first, then the game's file moves to
// its backup name, then the temporary file is renamed into place, so the game's bytes always exist under the
// target name or the backup name.
bool installRecord(const Record& record, const std::filesystem::path& target, std::istream& package,
                   const std::filesystem::path& gameFolder, ErrorLog& log, AppliedRecord* applied = nullptr);
// Uninstalls one record; the package stream moves past the record's content. A target that has no backup is
// deleted only when it holds exactly the record's bytes (the game's own files and files changed since the
// install are never deleted without a backup to take their place).
bool uninstallRecord(const Record& record, const std::filesystem::path& target, std::istream& package,
                     const std::filesystem::path& gameFolder, ErrorLog& log);
// Undoes what installRecord did: deletes the file it added, moves the backup back, removes the folders it
// created. Writes the info line "Rolling back file " + target.
bool undoRecord(const AppliedRecord& applied, ErrorLog& log);

} // namespace lantrix
