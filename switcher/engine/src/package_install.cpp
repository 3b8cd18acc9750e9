#include "lantrix/package_install.h"

#include "lantrix/inspection.h"
#include "lantrix/installer.h"

#include <fstream>
#include <limits>
#include <unordered_set>
#include <vector>

namespace lantrix {

namespace fs = std::filesystem;

namespace {

int clampToInt(std::size_t n) {
    return n > static_cast<std::size_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                         : static_cast<int>(n);
}

// Opens and reads the whole package before anything is touched; logs the reason when it is refused.
std::optional<Package> openPackage(const fs::path& packagePath, std::ifstream& in,
                                   std::string_view openFailed, ErrorLog& log) {
    std::error_code ec;
    in.open(packagePath, std::ios::binary);
    if (!in || !fs::is_regular_file(packagePath, ec)) {
        log.error(openFailed);
        return std::nullopt;
    }
    const std::uintmax_t size = fs::file_size(packagePath, ec);
    if (ec || size == 0) {
        log.error(kBadHeaderFp);
        return std::nullopt;
    }
    PackageRead read = readPackage(in, size, ReadChecks::Full);
    if (!read) {
        log.error(read.error);
        return std::nullopt;
    }
    return std::move(read.package);
}

// On uninstall a target that no longer exists under the package's spelling may still have its backup under
// another spelling of the same name (the game's file system ignores case).
fs::path uninstallTarget(PathResolver& resolver, const std::string& storedPath) {
    fs::path target = resolver.resolve(storedPath);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(target, ec)) ||
        fs::exists(fs::symlink_status(backupName(target), ec))) {
        return target;
    }
    const fs::path backup = resolver.resolve(storedPath + std::string(kBackupSuffix));
    const std::string name = backup.filename().string();
    if (fs::exists(fs::symlink_status(backup, ec)) && name.size() > kBackupSuffix.size() &&
        backupName(backup.parent_path() / name.substr(0, name.size() - kBackupSuffix.size())) == backup) {
        return backup.parent_path() / name.substr(0, name.size() - kBackupSuffix.size());
    }
    return target;
}

// Tells the resolver what a record that succeeded changed on disk. A program may have changed anything. A
// file record's temporary file is gone again once the record is done (renamed into place, or removed when
// the record failed), so no listing ever sees it. A record that failed needs no report: nothing is resolved
// after it, only the records already applied are undone, by the targets they kept.
void reportChanges(PathResolver& resolver, const Record& record, const fs::path& target,
                   const std::vector<fs::path>& createdFolders) {
    if (record.type == kInstallRunRecord || record.type == kUninstallRunRecord) {
        resolver.forgetAll();
        return;
    }
    for (const fs::path& folder : createdFolders) {
        resolver.folderCreated(folder);
    }
    resolver.entryChanged(target);
    resolver.entryChanged(backupName(target));
}

} // namespace

bool installPackage(const fs::path& gameFolder, const fs::path& packagePath, ErrorLog& log,
                    Progress* progress, PackageHeader* header) {
    log.info(std::string(kInstallingPackage) + packagePath.string());
    std::ifstream in;
    std::optional<Package> package = openPackage(packagePath, in, kInstallOpenFailed, log);
    if (!package) {
        return false;
    }
    if (progress != nullptr) {
        progress->setRange(0, clampToInt(package->records.size()));
    }
    std::vector<AppliedRecord> applied;
    applied.reserve(package->records.size());
    PathResolver resolver(gameFolder);
    std::uint64_t offset = package->dataLengthPosition + 4;
    for (std::size_t i = 0; i < package->records.size(); ++i) {
        const Record& record = package->records[i];
        in.seekg(static_cast<std::streamoff>(offset));
        offset += record.size;
        AppliedRecord done;
        const fs::path target = resolver.resolve(record.path);
        if (!installRecord(record, target, in, gameFolder, log, &done)) {
            // Undo the records applied so far, newest first, so the game folder ends as it was.
            for (auto it = applied.rbegin(); it != applied.rend(); ++it) {
                undoRecord(*it, log);
            }
            if (!applied.empty()) {
                log.info(kRolledBackPackage);
            }
            return false;
        }
        reportChanges(resolver, record, target, done.createdFolders);
        applied.push_back(std::move(done));
        if (progress != nullptr) {
            progress->setPosition(clampToInt(i));
        }
    }
    if (header != nullptr) {
        *header = package->header;
    }
    log.info(kInstalledPackage);
    return true;
}

bool uninstallPackage(const fs::path& gameFolder, const fs::path& packagePath, ErrorLog& log,
                      Progress* progress, PackageHeader* header) {
    log.info(std::string(kUninstallingPackage) + packagePath.string());
    std::ifstream in;
    std::optional<Package> package = openPackage(packagePath, in, kUninstallOpenFailed, log);
    if (!package) {
        return false;
    }
    if (progress != nullptr) {
        progress->setRange(0, clampToInt(package->records.size()));
    }
    in.seekg(static_cast<std::streamoff>(package->dataLengthPosition + 4));
    PathResolver resolver(gameFolder);
    for (std::size_t i = 0; i < package->records.size(); ++i) {
        const Record& record = package->records[i];
        const fs::path target = uninstallTarget(resolver, record.path);
        if (!uninstallRecord(record, target, in, gameFolder, log)) {
            return false;
        }
        reportChanges(resolver, record, target, {});
        if (progress != nullptr) {
            progress->setPosition(clampToInt(i));
        }
    }
    if (header != nullptr) {
        *header = package->header;
    }
    log.info(kUninstalledPackage);
    return true;
}

bool tablesConflict(const std::vector<Record>& a, const std::vector<Record>& b, std::string* sharedPath) {
    // The one rule of what two packages share lives with the plan, which lists every shared path.
    const std::vector<std::string> shared = sharedStoredPaths(a, b);
    if (shared.empty()) {
        return false;
    }
    if (sharedPath != nullptr) {
        *sharedPath = shared.front();
    }
    return true;
}

bool packagesConflict(const fs::path& packageA, const fs::path& packageB, ErrorLog& log,
                      std::string* sharedPath) {
    std::optional<Package> packages[2];
    const fs::path* paths[2] = {&packageA, &packageB};
    for (int i = 0; i < 2; ++i) {
        std::error_code ec;
        if (!fs::is_regular_file(*paths[i], ec) || fs::file_size(*paths[i], ec) == 0 || ec) {
            log.error(kBadHeaderFp);
            return true;
        }
    }
    for (int i = 0; i < 2; ++i) {
        PackageRead read = readPackageFile(*paths[i], ReadChecks::TableOnly);
        if (!read) {
            // An unreadable table answers conflict; a refused path is worth its own line.
            if (read.error.rfind(kUnsafePath, 0) == 0 || read.error.rfind(kDuplicatePath, 0) == 0 ||
                read.error == kBadHeaderFp) {
                log.error(read.error);
            }
            return true;
        }
        packages[i] = std::move(read.package);
    }
    return tablesConflict(packages[0]->records, packages[1]->records, sharedPath);
}

} // namespace lantrix
