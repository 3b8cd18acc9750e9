/*
 * Performs the file system changes the program makes in a folder, each a thin wrapper over a
 * system call or a kit helper. Apart from closing a file and starting writeback, every wrapper
 * first passes through change(), which counts it, logs it if asked, and may stop the program or
 * inject an error before anything is touched. The counter, the stop and fail points and the log
 * are shared by the whole process. Results are 0 or an errno value, except for replaceWholeFile,
 * which returns a message that is empty on success.
 */
#include "lantrix/folder_changes.h"

#include "kit/files.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace lantrix::changes {

namespace fs = std::filesystem;

namespace {

// Never reset, so stopAt and failAt hold absolute counts measured against it; 0 in either means
// off.
std::uint64_t made = 0;
std::uint64_t stopAt = 0;
void (*stopHandler)() = nullptr;
std::uint64_t failAt = 0;
int failWith = 0;
bool logging = false;
std::vector<Change> changeLog;

// Counts a change about to be made (and logs it while a test asks for the log); returns the error a test
// wants it to fail with, else 0.
int change(ChangeKind kind, std::string path) {
    if (logging) {
        changeLog.push_back({kind, std::move(path)});
    }
    ++made;
    // Once reached, the handler runs again at each later change if it returns, whereas the
    // injected failure below hits exactly one change.
    if (stopAt != 0 && made >= stopAt && stopHandler != nullptr) {
        stopHandler();
    }
    return failAt != 0 && made == failAt ? failWith : 0;
}

// Takes the return value straight from the system call, because errno is read here and another
// call in between could overwrite it.
int result(int rc) {
    return rc == 0 ? 0 : errno;
}

} // namespace

// On success the caller owns fd; on failure it is -1. O_EXCL makes an existing name fail with
// EEXIST, so no present file is ever opened or truncated.
int createFile(const fs::path& file, int& fd) {
    fd = -1;
    if (const int injected = change(ChangeKind::Create, file.string())) {
        return injected;
    }
    fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    return fd < 0 ? errno : 0;
}

int writeAll(int fd, const char* data, std::size_t size) {
    if (const int injected = change(ChangeKind::Write, {})) {
        return injected;
    }
    return kit::files::writeAll(fd, data, size);
}

int closeFile(int fd) {
    return result(::close(fd));
}

int renameNoReplace(const fs::path& from, const fs::path& to) {
    if (const int injected = change(ChangeKind::Rename, from.string() + " -> " + to.string())) {
        return injected;
    }
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // EINVAL and ENOSYS mean that the file system or kernel lacks the no-replace flag, so the
    // check below takes over; other errors are final.
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
#endif
    struct stat st {};
    // lstat does not follow links, so a dangling symlink at the new name also counts as taken.
    if (::lstat(to.c_str(), &st) == 0) {
        return EEXIST;
    }
    return result(std::rename(from.c_str(), to.c_str()));
}

int removeFile(const fs::path& file) {
    if (const int injected = change(ChangeKind::Remove, file.string())) {
        return injected;
    }
    return result(::unlink(file.c_str()));
}

int removeFolder(const fs::path& folder) {
    if (const int injected = change(ChangeKind::RemoveFolder, folder.string())) {
        return injected;
    }
    return result(::rmdir(folder.c_str()));
}

int makeFolder(const fs::path& folder) {
    if (const int injected = change(ChangeKind::MakeFolder, folder.string())) {
        return injected;
    }
    return result(::mkdir(folder.c_str(), 0777));
}

int flushFile(int fd) {
    if (const int injected = change(ChangeKind::FlushFile, {})) {
        return injected;
    }
    return result(::fsync(fd));
}

void startWriteback(int fd, std::uint64_t offset, std::uint64_t size) {
#ifdef SYNC_FILE_RANGE_WRITE
    ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
#else
    (void)fd;
    (void)offset;
    (void)size;
#endif
}

int flushFolder(const fs::path& folder) {
    if (const int injected = change(ChangeKind::FlushFolder, folder.string())) {
        return injected;
    }
    // The parent path of a bare file name is empty, which stands for the current folder.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    // errno is saved before close, which may overwrite it.
    const int rc = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return rc == EINVAL ? 0 : rc; // some file systems cannot flush a folder; their renames are durable anyway
}

int flushFileSystem(const fs::path& anyPath) {
    if (const int injected = change(ChangeKind::FlushFileSystem, anyPath.string())) {
        return injected;
    }
    const int fd = ::open(anyPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    const int rc = ::syncfs(fd) == 0 ? 0 : errno;
    ::close(fd);
    return rc;
}

std::string replaceWholeFile(const fs::path& file, std::string_view bytes) {
    if (const int injected = change(ChangeKind::ReplaceWhole, file.string())) {
        return "cannot write " + file.string() + ": " + kit::files::reasonOf(injected);
    }
    const kit::files::WriteResult written = kit::files::replaceFile(file, bytes);
    return written.ok ? std::string() : written.error;
}

void stopBeforeChange(std::uint64_t changeNumber, void (*stop)()) {
    // With made at 5, a changeNumber of 1 gives 6: the next change raises made to 6 and stops
    // before its system call.
    stopAt = changeNumber == 0 ? 0 : made + changeNumber;
    stopHandler = stop;
}

void failChange(std::uint64_t changeNumber, int error) {
    failAt = changeNumber == 0 ? 0 : made + changeNumber;
    failWith = error;
}

std::uint64_t changesMade() {
    return made;
}

void startChangeLog() {
    changeLog.clear();
    logging = true;
}

std::vector<Change> takeChangeLog() {
    logging = false;
    return std::exchange(changeLog, {});
}

} // namespace lantrix::changes
