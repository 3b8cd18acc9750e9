#pragma once
// Every change the engine makes to a game folder goes through these few calls: create a file, write to it,
// rename, remove, make a folder, flush. Each returns 0 or the errno value of the failure. Counting them in
// one place lets a test stop the process right before the k-th change and check that recovery puts the
// folder back, for every k.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lantrix::changes {

// Creates a new file (never opens an existing one); `fd` receives the descriptor.
int createFile(const std::filesystem::path& file, int& fd);
int writeAll(int fd, const char* data, std::size_t size);
int closeFile(int fd);
// Renames without ever replacing an existing destination.
int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);
int removeFile(const std::filesystem::path& file);
// Removes an empty folder.
int removeFolder(const std::filesystem::path& folder);
int makeFolder(const std::filesystem::path& folder);
int flushFile(int fd);
// Asks the kernel to start writing a range of a file to disk now, without waiting for it (sync_file_range),
// so that the disk works while the next pieces are copied. Only a head start for the flush at the end of the
// operation, which alone makes the bytes durable; it changes nothing a kill could see, so it is not counted
// and its failure is left to that flush to report.
void startWriteback(int fd, std::uint64_t offset, std::uint64_t size);
int flushFolder(const std::filesystem::path& folder);
// Flushes everything of the file system that holds `anyPath` (syncfs): the files, folders and renames of a
// whole operation in one call.
int flushFileSystem(const std::filesystem::path& anyPath);
// Replaces a whole small file (switcher.ini, an install record, the journal) through a temporary file
// beside it that is flushed and renamed over it; the folder is flushed too. Counts as one change. Returns
// empty, or "cannot write PATH: REASON".
std::string replaceWholeFile(const std::filesystem::path& file, std::string_view bytes);

// Tests only: right before change number `changeNumber` (counted from 1 from now on) `stop` is called; it
// is meant to end the process (_exit), as a kill at that moment would. 0 turns the stop off.
void stopBeforeChange(std::uint64_t changeNumber, void (*stop)());
// Tests only: change number `changeNumber` (counted from 1 from now on) fails with `error` without being
// made, as a full disk or a read-only folder would make it fail. 0 turns it off.
void failChange(std::uint64_t changeNumber, int error);
// Changes made since the process started.
std::uint64_t changesMade();

// Tests only: the changes in the order they are made, so that a test can hold the flush points themselves
// (each file and folder flushed before what relies on it). A replaceWholeFile() is one entry: it writes a
// temporary file, flushes it, renames it over the file and flushes the folder, all inside kit::files.
enum class ChangeKind {
    Create,
    Write,
    Rename,
    Remove,
    RemoveFolder,
    MakeFolder,
    FlushFile,
    FlushFolder,
    FlushFileSystem,
    ReplaceWhole
};
struct Change {
    ChangeKind kind;
    std::string path; // the file or folder; "FROM -> TO" for a rename; empty for a write or a file's flush
};
void startChangeLog();
std::vector<Change> takeChangeLog();

} // namespace lantrix::changes
