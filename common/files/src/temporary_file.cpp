#include "kit/temporary_file.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kit::files {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPartMark = ".kit-part-";

std::string failure(const fs::path& path, std::string_view reason) {
    return "cannot write " + path.string() + ": " + std::string(reason);
}

// Flushes a folder's entries (a rename into it) to disk; the reason when that fails.
int syncFolderOf(const fs::path& file) {
    const fs::path folder = file.parent_path();
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

} // namespace

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : target_(std::move(other.target_)), path_(std::move(other.path_)), error_(std::move(other.error_)),
      fd_(std::exchange(other.fd_, -1)), mode_(other.mode_) {}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
    if (this != &other) {
        discard();
        target_ = std::move(other.target_);
        path_ = std::move(other.path_);
        error_ = std::move(other.error_);
        fd_ = std::exchange(other.fd_, -1);
        mode_ = other.mode_;
    }
    return *this;
}

TemporaryFile::~TemporaryFile() {
    discard();
}

bool TemporaryFile::open(const fs::path& target) {
    discard();
    error_.clear();
    target_ = target;
    struct stat existing {};
    mode_ = -1;
    if (::stat(target.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            error_ = failure(target, "it is a folder");
            return false;
        }
        // A device, a pipe or a socket (/dev/null given as the output) is written to by no rename over it.
        if (!S_ISREG(existing.st_mode)) {
            error_ = failure(target, "it is no regular file");
            return false;
        }
        mode_ = static_cast<int>(existing.st_mode & 07777);
    }
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
        std::string name = ".";
        name.append(target.filename().string()).append(kPartMark).append(suffix);
        const fs::path candidate = target.parent_path() / name;
        // Made with the usual permissions (less the umask) for a new file; a replaced file's are set at
        // commit, so no one else can read the new bytes before the target's own permissions apply.
        const int fd =
            ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode_ >= 0 ? 0600 : 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            error_ = failure(target, reasonOf(errno));
            return false;
        }
        // The lock marks the file as being written. A cleaner that took it between the open and the lock
        // has removed the name: then start again with another one.
        struct stat own {};
        if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &own) != 0 || own.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        fd_ = fd;
        path_ = candidate;
        return true;
    }
    error_ = failure(target, "no free temporary name");
    return false;
}

bool TemporaryFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t done = ::write(fd_, bytes.data(), bytes.size());
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            fail(done < 0 ? errno : EIO);
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(done));
    }
    return true;
}

bool TemporaryFile::writeAt(std::uint64_t offset, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t done = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            fail(done < 0 ? errno : EIO);
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(done));
        offset += static_cast<std::uint64_t>(done);
    }
    return true;
}

bool TemporaryFile::seek(std::uint64_t offset) {
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
        fail(errno);
        return false;
    }
    return true;
}

void TemporaryFile::fail(int errorNumber) {
    if (error_.empty())
        error_ = failure(target_, reasonOf(errorNumber));
}

WriteResult TemporaryFile::commit() {
    WriteResult result;
    if (fd_ < 0) {
        result.error = error_.empty() ? failure(target_, "it was not opened") : error_;
        return result;
    }
    int error = 0;
    if (mode_ >= 0 && ::fchmod(fd_, static_cast<mode_t>(mode_)) != 0)
        error = errno;
    if (error == 0 && ::fsync(fd_) != 0)
        error = errno;
    if (error == 0 && error_.empty() && ::rename(path_.c_str(), target_.c_str()) != 0)
        error = errno;
    if (error != 0 || !error_.empty()) {
        fail(error);
        result.error = error_;
        discard();
        return result;
    }
    ::close(fd_); // the lock goes with it; the name is the target's now
    fd_ = -1;
    path_.clear();
    if (const int folderError = syncFolderOf(target_); folderError != 0) {
        // The file is in place and whole; only its entry may not have reached the disk yet.
        result.error = failure(target_, "its folder could not be flushed: " + reasonOf(folderError));
        return result;
    }
    result.ok = true;
    return result;
}

void TemporaryFile::discard() {
    if (fd_ < 0)
        return;
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
    path_.clear();
}

bool isPartFileName(std::string_view fileName) {
    return fileName.size() > 1 && fileName.front() == '.' &&
           fileName.find(kPartMark) != std::string_view::npos;
}

std::vector<std::string> removeAbandonedParts(const fs::path& folder) {
    std::vector<std::string> removed;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr)
        return removed;
    std::vector<std::string> candidates;
    while (const dirent* entry = ::readdir(dir))
        if (isPartFileName(entry->d_name))
            candidates.emplace_back(entry->d_name);
    ::closedir(dir);
    for (const std::string& name : candidates) {
        const fs::path path = folder / name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat own {};
        // Held by nobody: its writer is gone. Removed while the lock is held, so no writer can start on it.
        if (::fstat(fd, &own) == 0 && S_ISREG(own.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::unlink(path.c_str()) == 0)
            removed.push_back(name);
        ::close(fd);
    }
    return removed;
}

} // namespace kit::files
