#pragma once
// A file written beside its target and put in its place only when it is whole: the writer for files that
// are not written front to back (the package builder writes the contents first and the head last, at the
// start of the file). It follows the rule of replaceFile(): the temporary file lies in the target's folder,
// is flushed to disk, gets the replaced file's permissions (the usual ones for a new file), is renamed over
// the target, and the folder is flushed; on failure, or when it is dropped uncommitted, it is removed and
// the target is untouched.
//
// Its name is "." NAME ".kit-part-" and 16 hex digits. While it is open the writer holds an exclusive lock
// (flock) on it, so a leftover of a writer that was killed can be told from a file being written right now:
// removeAbandonedParts() takes only those nobody holds.
// Standard C++ and POSIX only; no Qt.

#include "kit/files.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kit::files {

class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&& other) noexcept;
    // Removes the temporary file unless it was committed.
    ~TemporaryFile();

    // Creates the temporary file beside `target`. False with error() "cannot write TARGET: REASON" when it
    // cannot be created, or the target is a folder or no regular file (a device such as /dev/null, a pipe).
    bool open(const std::filesystem::path& target);
    bool isOpen() const { return fd_ >= 0; }

    // The open file, for writers that copy into it themselves (copy_file_range); a failure they meet is
    // handed back with fail().
    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }
    const std::string& error() const { return error_; }

    // Writes all bytes at the current offset, or at `offset` without moving it; retried when a signal
    // interrupts. False (with error() set) when the file system refuses.
    bool write(std::string_view bytes);
    bool writeAt(std::uint64_t offset, std::string_view bytes);
    bool seek(std::uint64_t offset);
    // Remembers a failure of a write done through fd(); commit() then refuses.
    void fail(int errorNumber);

    // Flushes the file, gives it the replaced file's permissions, renames it over the target and flushes
    // the folder. On failure the temporary file is removed and the target is untouched.
    WriteResult commit();
    // Removes the temporary file now.
    void discard();

private:
    std::filesystem::path target_;
    std::filesystem::path path_;
    std::string error_;
    int fd_ = -1;
    int mode_ = -1; // the replaced file's permission bits; -1 for a new file
};

// True for the names TemporaryFile gives ("." NAME ".kit-part-" ...): never a finished file of their own.
bool isPartFileName(std::string_view fileName);

// Removes the files of `folder` that a TemporaryFile left when its writer was killed (no one holds their
// lock); files being written by a running writer stay. Returns the names removed.
std::vector<std::string> removeAbandonedParts(const std::filesystem::path& folder);

} // namespace kit::files
