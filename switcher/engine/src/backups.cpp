#include "lantrix/backup_name.h"

namespace lantrix {

namespace fs = std::filesystem;

fs::path backupName(const fs::path& target) {
    const std::string text = target.string();
    if (text.size() <= kBackupNameCut) {
        return fs::path(text + std::string(kBackupSuffix));
    }
    const std::string folder = target.parent_path().string();
    const std::size_t prefix = folder.size() + 1;
    if (prefix < kBackupNameCut) {
        return fs::path(text.substr(0, kBackupNameCut) + std::string(kBackupSuffix));
    }
    // A folder that is itself longer than the cut: keep the backup beside the target anyway, with a name
    // that still fits the file-name limit.
    const std::string name = target.filename().string();
    return target.parent_path() / (name.substr(0, kBackupNameCut + 2) + std::string(kBackupSuffix));
}

} // namespace lantrix
