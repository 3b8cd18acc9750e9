#include "lantrix/folder_changes.h"

#include "kit/files.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lantrix::changes {

namespace fs = std::filesystem;

namespace {

std::uint64_t made = 0;
std::uint64_t stopAt = 0;
void (*stopHandler)() = nullptr;

void change() {
    ++made;
    if (stopAt != 0 && made >= stopAt && stopHandler != nullptr) {
        stopHandler();
    }
}

int result(int rc) {
    return rc == 0 ? 0 : errno;
}

} // namespace

int createFile(const fs::path& file, int& fd) {
    change();
    fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    return fd < 0 ? errno : 0;
}

int writeAll(int fd, const char* data, std::size_t size) {
    change();
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            return EIO;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

int closeFile(int fd) {
    return result(::close(fd));
}

int renameNoReplace(const fs::path& from, const fs::path& to) {
    change();
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
#endif
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
        return EEXIST;
    }
    return result(std::rename(from.c_str(), to.c_str()));
}

int removeFile(const fs::path& file) {
    change();
    return result(::unlink(file.c_str()));
}

int removeFolder(const fs::path& folder) {
    change();
    return result(::rmdir(folder.c_str()));
}

int makeFolder(const fs::path& folder) {
    change();
    return result(::mkdir(folder.c_str(), 0777));
}

int flushFile(int fd) {
    change();
    return result(::fsync(fd));
}

int flushFolder(const fs::path& folder) {
    change();
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    const int rc = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return rc == EINVAL ? 0 : rc; // some file systems cannot flush a folder; their renames are durable anyway
}

int flushFileSystem(const fs::path& anyPath) {
    change();
    const int fd = ::open(anyPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    const int rc = ::syncfs(fd) == 0 ? 0 : errno;
    ::close(fd);
    return rc;
}

std::string replaceWholeFile(const fs::path& file, std::string_view bytes) {
    change();
    const kit::files::WriteResult written = kit::files::replaceFile(file, bytes);
    return written.ok ? std::string() : written.error;
}

void stopBeforeChange(std::uint64_t changeNumber, void (*stop)()) {
    stopAt = changeNumber == 0 ? 0 : made + changeNumber;
    stopHandler = stop;
}

std::uint64_t changesMade() {
    return made;
}

} // namespace lantrix::changes
