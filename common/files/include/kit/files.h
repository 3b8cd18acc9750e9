#pragma once
// The file rules every engine of the kit follows: a whole file is read into memory with a reason on failure
// (a folder or an unreadable file is an error, never an exception), and a file is replaced only through a
// temporary file in the same folder that is flushed to disk and then renamed over it, keeping the replaced
// file's permissions, so an interrupted or failed write never destroys what was there.
// Standard C++ and POSIX only; no Qt.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace kit::files {

struct ReadResult {
    bool ok = false;
    std::string bytes;
    std::string error; // "cannot read PATH: REASON" when !ok
};

// Reads the whole file. The buffer is sized once from the file's size.
ReadResult readWholeFile(const std::filesystem::path& path);

struct StreamResult {
    bool ok = false;
    std::string error; // "cannot read PATH: REASON" when !ok
};

// Reads the file in pieces of at most `pieceSize` bytes, handing each to `consume` in file order, so a
// reader holds one piece at a time whatever the size of the file. The same failures as readWholeFile(); a
// read that fails part way is reported after the pieces already handed on.
StreamResult readFileInPieces(const std::filesystem::path& path, std::size_t pieceSize,
                              const std::function<void(std::string_view)>& consume);

struct WriteResult {
    bool ok = false;
    std::string error; // "cannot write PATH: REASON" when !ok
};

// A buffered writer handed to replaceFileWith(): output is streamed to the temporary file in pieces, so
// a writer never has to build the whole file in memory. A failed write is remembered and reported by
// replaceFileWith(); later writes are ignored.
class OutputSink {
public:
    void write(std::string_view bytes);
    void put(char c);
    OutputSink& operator<<(std::string_view bytes) {
        write(bytes);
        return *this;
    }

private:
    friend WriteResult replaceFileWith(const std::filesystem::path&, const std::function<void(OutputSink&)>&);
    explicit OutputSink(int fd);
    bool flushBuffer();

    int fd_;
    int error_ = 0;
    std::string buffer_;
};

// Replaces (or creates) target with bytes: a temporary file beside it, flushed to disk, renamed over it,
// the folder flushed too. The replaced file's permissions are kept. On failure the target is untouched
// and no temporary file is left behind. A target that exists and is no regular file (a folder, a device
// such as /dev/null, a pipe) is refused: a rename would put a plain file in its place.
WriteResult replaceFile(const std::filesystem::path& target, std::string_view bytes);

// As replaceFile(), with the content produced by a callback that writes into the sink.
WriteResult replaceFileWith(const std::filesystem::path& target,
                            const std::function<void(OutputSink&)>& produce);

// The prefix of the temporary files replaceFile() makes beside a target named NAME is "." NAME ".kit-tmp-".
// A program that finds such a file after a crash may remove it.
bool isTemporaryName(std::string_view fileName);

// Reading and writing a descriptor: the one place a call interrupted by a signal (EINTR) is made again.
// One read() of at most `size` bytes: the number read (0 at the end of the file), or -1 with errno set.
ssize_t readSome(int fd, char* data, std::size_t size);
// One pread() of at most `size` bytes at `offset`, likewise.
ssize_t readSomeAt(int fd, char* data, std::size_t size, std::uint64_t offset);
// Reads exactly `size` bytes at `offset`: 0, the errno value of the failure, or EIO when the file ends first.
int readExactlyAt(int fd, char* data, std::size_t size, std::uint64_t offset);
// Writes all `size` bytes, continuing short writes: 0, or the errno value (EIO when write() makes no
// progress).
int writeAll(int fd, const char* data, std::size_t size);

// The operating system's text for an errno value ("No space left on device").
std::string reasonOf(int errorNumber);

// ASCII case folding: game paths and keywords compare ignoring ASCII case only; other bytes are kept.
constexpr char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string lowerAscii(std::string_view text);
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// The one case fold of game file names: names compare as the game's file system (NTFS, and the long names of
// FAT) compares them, through its table of upper-case letters. Game paths are 8-bit Latin-1 text, and for
// the code points of Latin-1 that table pairs exactly A-Z with a-z and À-Þ (0xC0-0xDE, but not × 0xD7) with
// à-þ (0xE0-0xFE, but not ÷ 0xF7); ß (0xDF), µ (0xB5) and ÿ (0xFF) have no upper case of one byte and stand
// for themselves. So "ÉTÉ.TXT" and "été.txt" name one file, as they do for the game. Bytes are folded to the
// lower-case letter. (Keywords inside game text files are compared by lowerAscii, as the game's readers do.)
constexpr char foldName(char c) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7)) {
        return static_cast<char>(u + 0x20);
    }
    return c;
}
std::string foldName(std::string_view name);
bool equalsFoldedName(std::string_view a, std::string_view b);

// Splits a path written with '\' or '/' separators into its components, leaving out empty ones
// ("a\\b//c\\" gives a, b, c).
std::vector<std::string_view> splitPath(std::string_view path);

} // namespace kit::files
