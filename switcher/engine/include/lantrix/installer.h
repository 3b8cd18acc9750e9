#pragma once
// The file installer: applies one record of a package to the game folder at install and at uninstall, and
// owns the backup scheme. Before a mod's file takes the place of a game file, the game file is moved aside
// under its backup name in the same folder; at uninstall the mod's file is deleted and the backup moved back.
// Every step is written to the error log.

#include "lantrix/error_log.h"
#include "lantrix/package.h"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lantrix {

inline constexpr std::string_view kBackupSuffix = "_BACKUP_BY_INSTALLER_DONOT_DELETE";
// The target path is cut to this many characters before the suffix is appended.
inline constexpr std::size_t kBackupNameCut = 220;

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
// or a file whose size differs from the package's content: replaced since, or the package file is another
// one now) is left in place rather than deleted.
inline constexpr std::string_view kKeptChangedFile = "Kept file not installed by this package "; // + path

// The game folder as text with a separator at its end, the prefix of every full path the switcher shows.
std::string gameFolderText(const std::filesystem::path& gameFolder);

// Resolves a stored path below the game folder component by component: an existing entry of the exact name,
// else an existing entry that matches ignoring ASCII case (the smallest name when several do), else the
// package's spelling. For one path; an operation that resolves many uses a PathResolver.
std::filesystem::path resolveStoredPath(const std::filesystem::path& gameFolder, std::string_view storedPath);

// Resolves stored paths as resolveStoredPath() does, for the length of one operation (a package install or
// uninstall). A folder that has to be searched ignoring case is read once and its names kept, so a folder of
// thousands of files costs one listing rather than one per file. The exact name is always looked up on disk
// first; the kept names are consulted only when it is missing. The operation keeps them true: it reports
// every entry it made, moved or deleted (entryChanged), every folder it made (folderCreated), and after a
// program of the package has run, which may have changed anything, it calls forgetAll().
class PathResolver {
public:
    explicit PathResolver(std::filesystem::path gameFolder);

    std::filesystem::path resolve(std::string_view storedPath);

    // The entry at `path` may have appeared or vanished (a file written, a name moved to or from its backup,
    // a file deleted): the kept names of its folder follow what is on disk now.
    void entryChanged(const std::filesystem::path& path);
    // A folder the operation made: it is empty, and it is a new name in its own folder.
    void folderCreated(const std::filesystem::path& folder);
    void forgetAll();

private:
    // The names of one folder: ASCII-lowercased name -> the names on disk that lower to it.
    using Listing = std::unordered_map<std::string, std::vector<std::string>>;
    // A folder is known by its device and inode, so it keeps its names when it is moved to its backup name
    // and two spellings (or a symbolic link) of one folder share them.
    using FolderKey = std::pair<std::uint64_t, std::uint64_t>;

    std::optional<std::string> matchIgnoringCase(const std::filesystem::path& folder,
                                                 const std::string& name);

    std::filesystem::path gameFolder_;
    std::map<FolderKey, Listing> listings_;
};

// The backup name beside a target: the target path cut to 220 characters, then
// "_BACKUP_BY_INSTALLER_DONOT_DELETE". The cut never reaches into the target's folder, so the backup always
// lies beside the target.
std::filesystem::path backupName(const std::filesystem::path& target);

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
// deleted only when it can be what the record installed: a file of the record's size (the game's own files
// and files changed since the install are never deleted without a backup to take their place).
bool uninstallRecord(const Record& record, const std::filesystem::path& target, std::istream& package,
                     const std::filesystem::path& gameFolder, ErrorLog& log);
// Undoes what installRecord did: deletes the file it added, moves the backup back, removes the folders it
// created. Writes the info line "Rolling back file " + target.
bool undoRecord(const AppliedRecord& applied, ErrorLog& log);

} // namespace lantrix
