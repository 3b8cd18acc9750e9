#pragma once

// How the checks find and read the files of a data folder, which may be anything a modder (or a stranger)
// put there: names are looked up ignoring ASCII case as the game's file system does, only regular files
// are opened (a FIFO, a device or a socket is never read, so nothing hangs or streams without end), a file
// over kMaxDataFileSize is not read, and the bytes are sniffed for what they are before a reader sees
// them. Nothing here throws.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kit::checks::detail {

// No data file of the game comes near this; a larger file is reported, not read.
inline constexpr std::uintmax_t kMaxDataFileSize = 256ull << 20;

// The entry of the folder whose name equals the name ignoring ASCII case, the exact name preferred; empty
// when there is none.
std::filesystem::path findEntry(const std::filesystem::path& folder, std::string_view name);

// The same for a relative path of several components ("text/export_units.txt"), each looked up so.
std::filesystem::path findPath(const std::filesystem::path& folder, std::string_view relative);

// The sub-folders of a folder (links to folders included), sorted by name; none when it is absent.
std::vector<std::filesystem::path> subFolders(const std::filesystem::path& folder);

// What a file's bytes are, before any reader sees them.
enum class Content {
    Text,   // 8-bit text (or UTF-8)
    Utf16,  // UTF-16 with a byte-order mark, or without one where every other byte is NUL
    Binary, // a NUL byte or other control bytes that no text file holds
};

// Looks at the bytes; `why` says what was found when they are not Text.
Content sniff(std::string_view bytes, std::string& why);

struct Loaded {
    bool ok = false;
    std::string bytes;
    std::string error; // a sentence naming why, when !ok
};

// Reads a regular file of at most kMaxDataFileSize bytes (following links). Never throws.
Loaded loadRegularFile(const std::filesystem::path& path);

} // namespace kit::checks::detail
