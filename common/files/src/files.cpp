/*
 * Reads files with a reason on failure and replaces them through a temporary file that is renamed
 * into place. Both readers start at openForReading() and loop on readSome(); replaceFile() only
 * wraps its bytes in a callback for replaceFileWith(), which lends that callback an OutputSink and
 * then finishes the file in a fixed order. System failures travel as errno values and become text
 * in failure(), so errno has to be taken before another call can change it. The case folding and
 * path splitting at the end keep no state and touch no files.
 */
#include "kit/files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace kit::files {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTemporaryMark = ".kit-tmp-";
constexpr std::size_t kSinkBuffer = 256 * 1024;

std::string failure(std::string_view verb, const fs::path& path, std::string_view reason) {
    std::string text(verb);
    text.append(" ").append(path.string()).append(": ").append(reason);
    return text;
}

// Overwrites error, with 0 on success, so callers have to test for an earlier failure first or it
// would be lost.
bool writeAll(int fd, const char* data, std::size_t size, int& error) {
    error = files::writeAll(fd, data, size);
    return error == 0;
}

// A rename is durable only once its folder is flushed. An empty folder means a target without a
// directory part, hence ".". Nothing is reported from here; the target has already been replaced
// by then.
void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

std::string reasonOf(int errorNumber) {
    return std::strerror(errorNumber);
}

namespace {

// Opens a file for reading and takes its status; a folder is refused. Returns -1 with the error set.
int openForReading(const fs::path& path, struct stat& info, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = failure("cannot read", path, reasonOf(errno));
        return -1;
    }
    // open() with O_RDONLY succeeds on a folder, so the type is tested here. Callers pass a zeroed
    // info: if fstat() fails, S_ISDIR is false and the errno text is used. The message is built
    // before close(), which may change errno.
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        error = failure("cannot read", path, S_ISDIR(info.st_mode) ? "it is a folder" : reasonOf(errno));
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

ssize_t readSome(int fd, char* data, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd, data, size);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

ssize_t readSomeAt(int fd, char* data, std::size_t size, std::uint64_t offset) {
    for (;;) {
        const ssize_t got = ::pread(fd, data, size, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

int readExactlyAt(int fd, char* data, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        const ssize_t got = readSomeAt(fd, data, size, offset);
        if (got < 0)
            return errno;
        if (got == 0)
            return EIO;
        data += got;
        size -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return 0;
}

int writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t done = ::write(fd, data, size);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (done == 0)
            return EIO;
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return 0;
}

ReadResult readWholeFile(const fs::path& path) {
    ReadResult result;
    struct stat info {};
    const int fd = openForReading(path, info, result.error);
    if (fd < 0)
        return result;
    std::size_t capacity = S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) : 0;
    std::string bytes;
    bytes.resize(capacity + 1); // one spare byte tells a file that grew from one read exactly
    std::size_t used = 0;
    for (;;) {
        // A read into no room returns 0, which would look like the end of the file, so a full
        // buffer grows first. A regular file of 100 bytes gets 101: the first read takes 100, the
        // second returns 0, and nothing grows.
        if (used == bytes.size())
            bytes.resize(bytes.size() < 65536 ? 65536 : bytes.size() * 2);
        const ssize_t got = readSome(fd, bytes.data() + used, bytes.size() - used);
        if (got < 0) {
            result.error = failure("cannot read", path, reasonOf(errno));
            ::close(fd);
            return result;
        }
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    ::close(fd);
    bytes.resize(used);
    result.bytes = std::move(bytes);
    result.ok = true;
    return result;
}

StreamResult readFileInPieces(const fs::path& path, std::size_t pieceSize,
                              const std::function<void(std::string_view)>& consume) {
    StreamResult result;
    struct stat info {};
    const int fd = openForReading(path, info, result.error);
    if (fd < 0)
        return result;
    // A piece size of 0 is raised to 1, because an empty read returns 0 and would pass for the end
    // of the file.
    std::string piece(pieceSize == 0 ? 1 : pieceSize, '\0');
    for (;;) {
        const ssize_t got = readSome(fd, piece.data(), piece.size());
        if (got < 0) {
            result.error = failure("cannot read", path, reasonOf(errno));
            ::close(fd);
            return result;
        }
        if (got == 0)
            break;
        // The view points into piece, which the next read overwrites, so consume has to copy what
        // it wants to keep.
        consume(std::string_view(piece.data(), static_cast<std::size_t>(got)));
    }
    ::close(fd);
    result.ok = true;
    return result;
}

OutputSink::OutputSink(int fd) : fd_(fd) {
    buffer_.reserve(kSinkBuffer);
}

bool OutputSink::flushBuffer() {
    if (error_ == 0 && !buffer_.empty())
        writeAll(fd_, buffer_.data(), buffer_.size(), error_);
    buffer_.clear();
    return error_ == 0;
}

void OutputSink::write(std::string_view bytes) {
    if (error_ != 0)
        return;
    // With 200 KiB held, 100 more would exceed 256, so the 200 are flushed and the 100 buffered;
    // 300 more would be written directly after the flush. Flushing first keeps the bytes in order.
    if (buffer_.size() + bytes.size() > kSinkBuffer) {
        flushBuffer();
        if (bytes.size() >= kSinkBuffer) {
            if (error_ == 0)
                writeAll(fd_, bytes.data(), bytes.size(), error_);
            return;
        }
    }
    buffer_.append(bytes);
}

void OutputSink::put(char c) {
    if (buffer_.size() >= kSinkBuffer)
        flushBuffer();
    if (error_ == 0)
        buffer_.push_back(c);
}

bool isTemporaryName(std::string_view fileName) {
    return fileName.size() > 1 && fileName.front() == '.' &&
           fileName.find(kTemporaryMark) != std::string_view::npos;
}

WriteResult replaceFileWith(const fs::path& target, const std::function<void(OutputSink&)>& produce) {
    WriteResult result;
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        result.error = failure("cannot write", target, "it is a folder");
        return result;
    }
    // A device or a pipe (/dev/null given as an output) is written to by nobody here: a rename over it would
    // put a plain file in its place.
    if (exists && !S_ISREG(existing.st_mode)) {
        result.error = failure("cannot write", target, "it is no regular file");
        return result;
    }

    const fs::path folder = target.parent_path();
    std::random_device seed;
    std::mt19937_64 random(seed());
    fs::path temporary;
    int fd = -1;
    // O_EXCL makes open() fail rather than reuse an existing file; only on that failure (EEXIST)
    // is another random name tried, up to 16 in all.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
        std::string name = ".";
        name.append(target.filename().string()).append(kTemporaryMark).append(suffix);
        temporary = folder / name;
        // Created with the replaced file's permissions, or the usual ones (less the umask) for a new file.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        result.error = failure("cannot write", target, reasonOf(errno));
        return result;
    }

    int error = 0;
    {
        OutputSink sink(fd);
        produce(sink);
        // The sink has no flushing destructor, so the remainder must be written here before error_
        // is read.
        sink.flushBuffer();
        error = sink.error_;
    }
    // The order matters: permissions and content are settled and flushed before rename() makes
    // them visible under the target's name. The tests of error == 0 keep the first failure and
    // skip the later steps, except close(), which must run in any case.
    if (error == 0 && exists && ::fchmod(fd, existing.st_mode & 07777) != 0)
        error = errno;
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        result.error = failure("cannot write", target, reasonOf(error));
        return result;
    }
    syncFolder(folder);
    result.ok = true;
    return result;
}

WriteResult replaceFile(const fs::path& target, std::string_view bytes) {
    return replaceFileWith(target, [bytes](OutputSink& sink) { sink.write(bytes); });
}

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = lowerAscii(c);
    return lower;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // Folding maps one byte to one byte, so texts of different length cannot be equal.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

std::string foldName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded)
        c = foldName(c);
    return folded;
}

bool equalsFoldedName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldName(a[i]) != foldName(b[i]))
            return false;
    return true;
}

std::vector<std::string_view> splitPath(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // The loop runs one step past the last character so that the final component is closed too.
    // For "a//b", i = 2 finds start = 2 and adds nothing. The views point into path, whose text
    // must outlive them.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\' || path[i] == '/') {
            if (i > start)
                parts.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

} // namespace kit::files
