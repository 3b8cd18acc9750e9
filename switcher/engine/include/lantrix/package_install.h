#pragma once
// The log texts of a package install and uninstall, and the conflict check between two packages.

#include "lantrix/error_log.h"
#include "lantrix/package.h"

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

// True when the two packages share a target (compared ignoring ASCII case, '/' and '\' alike) or cannot be
// compared (unreadable, or refused for an unsafe or duplicate path). `sharedPath`, if given, receives the
// first shared stored path of A.
// The same for two record tables: A's records against B's.
bool tablesConflict(const std::vector<Record>& a, const std::vector<Record>& b,
                    std::string* sharedPath = nullptr);

bool packagesConflict(const std::filesystem::path& packageA, const std::filesystem::path& packageB,
                      ErrorLog& log, std::string* sharedPath = nullptr);

} // namespace lantrix
