#pragma once
// What the switcher's main window does with the game folder, shared by the window and lantrix-cli: list the
// packages of the game folder by their display texts, install a package after the conflict check against
// every installed one, uninstall one, and keep the state file up to date. Also the texts the window shows.

#include "lantrix/error_log.h"
#include "lantrix/package.h"
#include "lantrix/progress.h"
#include "lantrix/state.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lantrix {

inline constexpr std::string_view kProgramName = "Lantrix";
// Lantrix's version, as the About box ("Lantrix Version 1.0 ") and `lantrix-cli --version` give it.
inline constexpr std::string_view kProgramVersion = "1.0";
inline constexpr std::string_view kWindowCaption = "Rome:Total War Lantrix";
inline constexpr std::string_view kNoModInstalled = "No mod currently installed";
inline constexpr std::string_view kCheckingConflicts = "Checking if mods conflict...";
inline constexpr std::string_view kInstallingStatus = "Installing...";
inline constexpr std::string_view kUninstallingStatus = "Uninstalling...";
inline constexpr std::string_view kFailedToOpenPackage = "failed to open rmd file";
inline constexpr std::string_view kFailedToOpenCurrentMod = "failed to open current mod";
inline constexpr std::string_view kInstallFailedMessage =
    "Failed to install mod package! Check errorlog.txt for more details.";
inline constexpr std::string_view kUninstallFailedMessage =
    "Failed to uninstall mod package! Check errorlog.txt for more details.";
inline constexpr std::string_view kLaunchFailedMessage =
    "Failied to launch the game, please specify where RomeTW.exe is";
inline constexpr std::string_view kErrorCaption = "Error";
inline constexpr std::string_view kErrorCaptionBang = "Error!";
// "The mod you are trying to install conflicts with " + path + " which is already installed!"
std::string conflictMessage(std::string_view installedPackagePath);
// What is wrong with a package file that could not be read, naming it: "Package not found: PATH" when
// there is no such file, else the reader's reason and the path ("Bad fp passed to read header fn: PATH").
std::string packageProblem(const std::filesystem::path& file, std::string_view readError);
// The reason alone: "not found" when there is no such file, else the reader's.
std::string packageReadReason(const std::filesystem::path& file, std::string_view readError);
// "The game folder PATH does not exist." (also when PATH is no folder)
std::string missingGameFolderMessage(std::string_view folder);
// For an uninstall of a package that the state file does not list.
std::string notInstalledMessage(std::string_view packagePath);

// The full path the switcher shows and stores for a package file of the game folder: game folder + name.
std::string packagePathText(const std::filesystem::path& gameFolder, std::string_view fileName);

struct ListedPackage {
    std::string fileName;                // for available packages: the name in the game folder
    std::string path;                    // full path
    std::optional<PackageHeader> header; // empty when the header could not be read
    std::string displayText;             // "%s v%.2f", empty when unreadable
    int availableIndex = -1; // for installed packages: first available package of equal display text
};

// The entries of the game folder that are not folders and whose name contains ".rmd" (case-sensitive), in
// the order the file system lists them. An unreadable one is returned without header and logs
// "Bad fp passed to read header fn"; the window then shows "failed to open rmd file" and skips it.
std::vector<ListedPackage> listAvailablePackages(const std::filesystem::path& gameFolder, ErrorLog& log);

// The installed packages named by the state, with their display texts and the index of the first available
// package of equal display text (-1 when none). Unreadable ones log "Bad fp passed to read header fn".
std::vector<ListedPackage> listInstalledPackages(const SwitcherState& state,
                                                 const std::vector<ListedPackage>& available, ErrorLog& log);

// Index of the first readable available package with this display text, or -1.
int findByDisplayText(const std::vector<ListedPackage>& available, std::string_view displayText);

} // namespace lantrix
