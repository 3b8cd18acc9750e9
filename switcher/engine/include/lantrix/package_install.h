#pragma once
// Installing a whole mod package into the game folder, uninstalling it again from the same package file, and
// the conflict check between two packages. Records are processed in table order; every step goes to the log.

#include "lantrix/error_log.h"
#include "lantrix/package.h"
#include "lantrix/progress.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lantrix {

inline constexpr std::string_view kInstallingPackage = "Installing rmd package ";     // + package path
inline constexpr std::string_view kUninstallingPackage = "Uninstalling rmd package "; // + package path
inline constexpr std::string_view kInstalledPackage = "Successfully installed rmd package";
inline constexpr std::string_view kUninstalledPackage = "Successfully uninstalled rmd package";
inline constexpr std::string_view kInstallOpenFailed = "Install failed, could not open install package";
inline constexpr std::string_view kUninstallOpenFailed = "Uninstall failed, could not open mod package";
inline constexpr std::string_view kRolledBackPackage = "Rolled back rmd package";

// Installs the package. The package is read and checked whole before anything is touched. When a record
// fails, the records applied before it are undone in reverse order, so the game folder ends as it was.
// Progress: range 0 .. record count, position i after record i. On success `header` (if given) receives
// the package's header, for its display text.
bool installPackage(const std::filesystem::path& gameFolder, const std::filesystem::path& packagePath,
                    ErrorLog& log, Progress* progress = nullptr, PackageHeader* header = nullptr);

// Uninstalls the package: the same walk in the same order, restoring backups and running the uninstall
// programs. A failure stops the walk and leaves the records before it restored.
bool uninstallPackage(const std::filesystem::path& gameFolder, const std::filesystem::path& packagePath,
                      ErrorLog& log, Progress* progress = nullptr, PackageHeader* header = nullptr);

// True when the two packages share a target (compared ignoring ASCII case, '/' and '\' alike) or cannot be
// compared (unreadable, or refused for an unsafe or duplicate path). `sharedPath`, if given, receives the
// first shared stored path of A.
// The same for two record tables: A's records against B's.
bool tablesConflict(const std::vector<Record>& a, const std::vector<Record>& b,
                    std::string* sharedPath = nullptr);

bool packagesConflict(const std::filesystem::path& packageA, const std::filesystem::path& packageB,
                      ErrorLog& log, std::string* sharedPath = nullptr);

} // namespace lantrix
