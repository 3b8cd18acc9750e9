#include "lantrix/installer.h"

#include "lantrix/program_start.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <istream>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace lantrix {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCopyChunk = 1u << 20;

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool entryExists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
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

std::string pathText(const fs::path& p) {
    return p.string();
}

// A temporary name beside the target, short enough for any file-name limit.
fs::path temporaryBeside(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    return target.parent_path() /
           (".lantrix-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".part");
}

// Copies exactly `size` bytes from the package stream into a new file; false on any short read or write.
bool writeContent(std::istream& in, std::uint64_t size, const fs::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return false;
    }
    std::string buffer(static_cast<std::size_t>(std::min<std::uint64_t>(size, kCopyChunk)), '\0');
    bool ok = true;
    std::uint64_t left = size;
    while (ok && left > 0) {
        const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
        if (!in.read(buffer.data(), static_cast<std::streamsize>(chunk))) {
            ok = false;
            break;
        }
        std::size_t done = 0;
        while (done < chunk) {
            const ssize_t n = ::write(fd, buffer.data() + done, chunk - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                ok = false;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        left -= chunk;
    }
    if (::close(fd) != 0) {
        ok = false;
    }
    return ok;
}

void removeCreatedFolders(const std::vector<fs::path>& created) {
    for (auto it = created.rbegin(); it != created.rend(); ++it) {
        std::error_code ec;
        fs::remove(*it, ec); // only ever removes an empty folder
    }
}

} // namespace

std::string gameFolderText(const fs::path& gameFolder) {
    std::string text = gameFolder.string();
    if (text.empty() || text.back() != '/') {
        text.push_back('/');
    }
    return text;
}

fs::path resolveStoredPath(const fs::path& gameFolder, std::string_view storedPath) {
    return PathResolver(gameFolder).resolve(storedPath);
}

namespace {

std::string lowerAsciiText(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), lowerAscii);
    return lower;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> folderKey(const fs::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return std::pair<std::uint64_t, std::uint64_t>(static_cast<std::uint64_t>(st.st_dev),
                                                   static_cast<std::uint64_t>(st.st_ino));
}

} // namespace

PathResolver::PathResolver(fs::path gameFolder) : gameFolder_(std::move(gameFolder)) {}

fs::path PathResolver::resolve(std::string_view storedPath) {
    fs::path current = gameFolder_;
    bool stillOnDisk = true;
    std::size_t start = 0;
    while (start <= storedPath.size()) {
        std::size_t end = start;
        while (end < storedPath.size() && storedPath[end] != '\\' && storedPath[end] != '/') {
            ++end;
        }
        const std::string part(storedPath.substr(start, end - start));
        start = end + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        fs::path next = current / part;
        if (stillOnDisk && !entryExists(next)) {
            if (std::optional<std::string> match = matchIgnoringCase(current, part)) {
                next = current / *match;
            } else {
                stillOnDisk = false;
            }
        }
        current = std::move(next);
    }
    return current;
}

std::optional<std::string> PathResolver::matchIgnoringCase(const fs::path& folder, const std::string& name) {
    const std::optional<FolderKey> key = folderKey(folder);
    if (!key) {
        return std::nullopt; // a folder that cannot be read has no names
    }
    auto read = [&folder] {
        Listing listing;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), last; !ec && it != last; it.increment(ec)) {
            std::string entry = it->path().filename().string();
            listing[lowerAsciiText(entry)].push_back(std::move(entry));
        }
        return listing;
    };
    const std::string lower = lowerAsciiText(name);
    auto smallest = [&lower](const Listing& listing) -> std::optional<std::string> {
        const auto names = listing.find(lower);
        if (names == listing.end() || names->second.empty()) {
            return std::nullopt;
        }
        return *std::min_element(names->second.begin(), names->second.end());
    };
    auto kept = listings_.find(*key);
    if (kept == listings_.end()) {
        kept = listings_.emplace(*key, read()).first;
    }
    std::optional<std::string> match = smallest(kept->second);
    if (match && !entryExists(folder / *match)) {
        // Something outside the operation took the name away: read the folder again.
        kept->second = read();
        match = smallest(kept->second);
    }
    return match;
}

void PathResolver::entryChanged(const fs::path& path) {
    if (listings_.empty()) {
        return;
    }
    const std::optional<FolderKey> key = folderKey(path.parent_path());
    if (!key) {
        return;
    }
    const auto kept = listings_.find(*key);
    if (kept == listings_.end()) {
        return; // never searched: it is read when it first is
    }
    const std::string name = path.filename().string();
    const std::string lower = lowerAsciiText(name);
    std::vector<std::string>& names = kept->second[lower];
    const auto at = std::find(names.begin(), names.end(), name);
    const bool onDisk = entryExists(path);
    if (onDisk && at == names.end()) {
        names.push_back(name);
    } else if (!onDisk && at != names.end()) {
        names.erase(at);
    }
    if (names.empty()) {
        kept->second.erase(lower);
    }
}

void PathResolver::folderCreated(const fs::path& folder) {
    entryChanged(folder);
    // A new folder is empty; names kept under its key belong to a deleted folder whose inode it reuses.
    if (const std::optional<FolderKey> key = folderKey(folder)) {
        listings_.erase(*key);
    }
}

void PathResolver::forgetAll() {
    listings_.clear();
}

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

bool createFolderChain(const fs::path& folder, std::vector<fs::path>* created) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) {
        return true;
    }
    std::vector<fs::path> missing;
    for (fs::path p = folder; !p.empty() && !entryExists(p); p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path()) {
            break;
        }
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (!fs::create_directory(*it, ec) || ec) {
            return false;
        }
        if (created != nullptr) {
            created->push_back(*it);
        }
    }
    return fs::is_directory(folder, ec);
}

bool installRecord(const Record& record, const fs::path& target, std::istream& package,
                   const fs::path& gameFolder, ErrorLog& log, AppliedRecord* applied) {
    AppliedRecord local;
    AppliedRecord& done = applied != nullptr ? *applied : local;
    done = AppliedRecord{};
    done.target = target;
    log.info(std::string(kInstallingFile) + pathText(target));
    if (!package) {
        log.error(kBadInstallFp);
        return false;
    }
    const fs::path folder = target.parent_path();
    if (!entryExists(folder)) {
        if (!createFolderChain(folder, &done.createdFolders)) {
            removeCreatedFolders(done.createdFolders);
            done.createdFolders.clear();
            log.error(kFolderFailed);
            return false;
        }
    }
    auto fail = [&] {
        removeCreatedFolders(done.createdFolders);
        done.createdFolders.clear();
        return false;
    };
    switch (record.type) {
    case kInstallRunRecord:
        if (const StartResult started = startProgram(target, gameFolder, WaitForProgram::Yes);
            !started.started()) {
            log.info(std::string(kCouldNotStart) + pathText(target));
            log.info(started.reason);
        }
        return true;
    case kUninstallRunRecord:
        return true;
    case kRemovalRecord:
        if (!makeBackup(target, log, &done.movedToBackup)) {
            return fail();
        }
        return true;
    default:
        break;
    }
    // File record: the content goes to a temporary file first, so that a failed write leaves the game's
    // file untouched; only then does the game's file move to its backup name.
    const fs::path temporary = temporaryBeside(target);
    if (!writeContent(package, record.size, temporary)) {
        std::error_code ec;
        fs::remove(temporary, ec);
        if (!package) {
            log.error(kBadInstallFp);
        } else {
            log.error(std::string(kWriteFailed) + pathText(target));
        }
        log.info(kInstallFileFailed);
        return fail();
    }
    if (!makeBackup(target, log, &done.movedToBackup)) {
        std::error_code ec;
        fs::remove(temporary, ec);
        log.info(kInstallFileFailed);
        return fail();
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::error_code ec;
        fs::remove(temporary, ec);
        if (done.movedToBackup) {
            std::rename(backupName(target).c_str(), target.c_str());
            done.movedToBackup = false;
        }
        log.error(std::string(kWriteFailed) + pathText(target));
        log.info(kInstallFileFailed);
        return fail();
    }
    done.wroteFile = true;
    log.info(kInstalledFile);
    return true;
}

bool uninstallRecord(const Record& record, const fs::path& target, std::istream& package,
                     const fs::path& gameFolder, ErrorLog& log) {
    log.info(std::string(kUninstallingFile) + pathText(target));
    if (!package) {
        log.error(kBadInstallFp);
        return false;
    }
    package.seekg(static_cast<std::streamoff>(record.size), std::ios::cur);
    switch (record.type) {
    case kUninstallRunRecord:
        if (const StartResult started = startProgram(target, gameFolder, WaitForProgram::Yes);
            !started.started()) {
            log.info(std::string(kCouldNotStart) + pathText(target));
            log.info(started.reason);
        }
        return true;
    case kInstallRunRecord:
        return true;
    default:
        break;
    }
    if (entryExists(target) && !entryExists(backupName(target))) {
        // Without a backup the target can only be a file this record added; anything else there (a removal
        // record never leaves a file behind without a backup) is not the package's to delete.
        std::error_code ec;
        const bool added = isFileRecord(record.type) && fs::is_regular_file(fs::symlink_status(target, ec)) &&
                           fs::file_size(target, ec) == record.size && !ec;
        if (!added) {
            log.info(std::string(kKeptChangedFile) + pathText(target));
            log.info(kUninstalledFile);
            return true;
        }
    }
    if (!restoreBackup(target, log)) {
        log.info(kUninstallFileFailed);
        return false;
    }
    log.info(kUninstalledFile);
    return true;
}

bool undoRecord(const AppliedRecord& applied, ErrorLog& log) {
    log.info(std::string(kRollingBack) + pathText(applied.target));
    bool ok = true;
    std::error_code ec;
    if (applied.wroteFile) {
        fs::remove(applied.target, ec);
        if (ec) {
            ok = false;
        }
    }
    if (applied.movedToBackup) {
        if (!renameNoReplace(backupName(applied.target), applied.target)) {
            log.error(kRestoreFailed);
            ok = false;
        }
    }
    removeCreatedFolders(applied.createdFolders);
    return ok;
}

} // namespace lantrix
