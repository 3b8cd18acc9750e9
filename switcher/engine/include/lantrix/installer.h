#pragma once
// The error-log texts of installing and uninstalling single records. Before a mod's file takes the place of a
// game file, the game file is moved aside under its backup name (backup_name.h) in the same folder; at
// uninstall the mod's file is deleted and the backup moved back.

#include "lantrix/backup_name.h"
#include "lantrix/error_log.h"
#include "lantrix/package.h"
#include "lantrix/path_resolver.h"

#include <filesystem>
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

} // namespace lantrix
