#include "lantrix/backup_name.h"
#include "lantrix/installer.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace lantrix {

namespace fs = std::filesystem;

namespace {

bool entryExists(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

// Renames without ever replacing an existing destination.
bool renameNoReplace(const fs::path& from, const fs::path& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
#endif
    if (entryExists(to)) {
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

} // namespace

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

bool makeBackup(const fs::path& target, ErrorLog& log, bool* moved) {
    if (moved != nullptr) {
        *moved = false;
    }
    if (!entryExists(target)) {
        return true;
    }
    if (!renameNoReplace(target, backupName(target))) {
        log.error(kBackupFailed);
        return false;
    }
    if (moved != nullptr) {
        *moved = true;
    }
    return true;
}

bool restoreBackup(const fs::path& target, ErrorLog& log) {
    const fs::path backup = backupName(target);
    if (entryExists(target)) {
        std::error_code ec;
        fs::remove(target, ec);
    }
    if (entryExists(backup)) {
        if (std::rename(backup.c_str(), target.c_str()) != 0) {
            log.error(kRestoreFailed);
            return false;
        }
    }
    return true;
}

} // namespace lantrix
