#pragma once
// The name of a game file's backup: beside the file, named by its path followed by a fixed suffix. Packages
// may not name such a file (the package reader refuses them), so a backup is only ever the installer's.

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace lantrix {

inline constexpr std::string_view kBackupSuffix = "_BACKUP_BY_INSTALLER_DONOT_DELETE";
// The target path is cut to this many characters before the suffix is appended.
inline constexpr std::size_t kBackupNameCut = 220;

// The backup name beside a target: the target path cut to 220 characters, then
// "_BACKUP_BY_INSTALLER_DONOT_DELETE". The cut never reaches into the target's folder, so the backup always
// lies beside the target.
std::filesystem::path backupName(const std::filesystem::path& target);

} // namespace lantrix
