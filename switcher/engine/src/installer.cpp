/*
 * Applies one package record to a game folder, reverses it at uninstall, or rolls it back.
 * installRecord notes in an AppliedRecord which folders it made, whether it moved a file to backup
 * and whether it wrote one, and undoRecord works from those notes. Installing and uninstalling
 * read the record's content from the stream's current position, so the caller must place the
 * stream there first. The backup name is the shared state on disk: its presence tells a replaced
 * game file from an added one.
 */
#include "lantrix/installer.h"

#include "lantrix/install_record.h"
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
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace lantrix {

namespace fs = std::filesystem;

namespace {

// 256 KiB pieces: larger ones are markedly slower on common file systems.
constexpr std::size_t kCopyChunk = 256u << 10;

// A link is looked at itself, not its target, so a dangling link counts as an existing entry.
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
    // EINVAL and ENOSYS mean the file system or kernel lacks the flag, so the checked rename below
    // takes over; another error, such as EEXIST for a taken name, is final.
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
    // The process id separates processes and the counter separates calls: process 812 gets
    // .lantrix-812-0.part, then .lantrix-812-1.part. Staying in the target's folder keeps the
    // later rename on one file system.
    static std::atomic<unsigned> counter{0};
    return target.parent_path() /
           (".lantrix-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".part");
}

// Copies exactly `size` bytes from the package stream into a new file; false on any short read or write.
bool writeContent(std::istream& in, std::uint64_t size, const fs::path& file) {
    // O_EXCL makes the open fail if the name is taken, and O_CLOEXEC keeps the descriptor out of
    // started programs.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return false;
    }
    std::string buffer(static_cast<std::size_t>(std::min<std::uint64_t>(size, kCopyChunk)), '\0');
    bool ok = true;
    std::uint64_t left = size;
    while (ok && left > 0) {
        // 600 KiB goes through as 256, 256 and 88 KiB; size 0 skips the loop and leaves an empty
        // file.
        const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
        if (!in.read(buffer.data(), static_cast<std::streamsize>(chunk))) {
            ok = false;
            break;
        }
        std::size_t done = 0;
        while (done < chunk) {
            // write may accept fewer bytes than asked, so the loop resumes at `done`.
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
    // A delayed write error may surface only at close, so its result counts too.
    if (::close(fd) != 0) {
        ok = false;
    }
    return ok;
}

// Walks backwards because createFolderChain lists parents before children, and a parent cannot be
// removed while its child is there.
void removeCreatedFolders(const std::vector<fs::path>& created) {
    for (auto it = created.rbegin(); it != created.rend(); ++it) {
        std::error_code ec;
        fs::remove(*it, ec); // only ever removes an empty folder
    }
}

} // namespace

bool createFolderChain(const fs::path& folder, std::vector<fs::path>* created) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) {
        return true;
    }
    std::vector<fs::path> missing;
    // Collects from the deepest folder up: for a/b/c with only a present, `missing` holds a/b/c,
    // then a/b, and the next loop creates them in reverse.
    for (fs::path p = folder; !p.empty() && !entryExists(p); p = p.parent_path()) {
        missing.push_back(p);
        // The root is its own parent, so the walk would not end there without this stop.
        if (p == p.parent_path()) {
            break;
        }
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // Also false when the folder has appeared in the meantime. Folders made so far stay in
        // `created` for the caller to remove.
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
        // A program that cannot start is logged, but the record still counts as installed.
        if (const StartResult started = startProgram(target, gameFolder, WaitForProgram::Yes);
            !started.started()) {
            log.info(std::string(kCouldNotStart) + pathText(target));
            log.info(started.reason);
        }
        return true;
    case kUninstallRunRecord:
        return true;
    case kRemovalRecord:
        // Removal is just the move to the backup name, which lets uninstall bring the file back.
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
        // A short read leaves the stream in a failed state, which tells a damaged package from a
        // failed write.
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
    // The record's content is hashed on the way past it: a file without a backup is deleted only when its
    // bytes are the package's.
    ContentHasher content;
    {
        std::string buffer(static_cast<std::size_t>(std::min<std::uint64_t>(record.size, kCopyChunk)), '\0');
        std::uint64_t left = record.size;
        // Run and removal records are read past too, so a successful return leaves the stream just
        // after this record's content.
        while (left > 0) {
            const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
            if (!package.read(buffer.data(), static_cast<std::streamsize>(piece))) {
                log.error(kBadInstallFp);
                return false;
            }
            content.update(buffer.data(), piece);
            left -= piece;
        }
    }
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
        const FileHash onDisk = isFileRecord(record.type) ? hashFile(target) : FileHash{};
        // A file edited since the install fails this test and is kept, which still counts as a
        // successful uninstall.
        const bool added = onDisk.ok && onDisk.size == record.size && onDisk.hash == content.digest();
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
    // The written file must go first, since renameNoReplace refuses to move the backup onto an
    // existing name.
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
    // Comes last because a folder that still holds the file could not be removed.
    removeCreatedFolders(applied.createdFolders);
    return ok;
}

} // namespace lantrix
