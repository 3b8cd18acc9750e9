/*
 * Finds files and folders under a given folder without regard to ASCII case, loads regular files
 * up to a size limit, and judges from their bytes whether the content is text. Nothing is shared
 * between calls, and the filesystem queries made here take error codes, so a failed lookup comes
 * back as an empty path or a shorter list. A failed load carries its message in the result.
 */
#include "folder_files.h"

#include "kit/files.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace kit::checks::detail {

namespace fs = std::filesystem;

fs::path findEntry(const fs::path& folder, std::string_view name) {
    std::error_code ec;
    const fs::path exact = folder / std::string(name);
    // symlink_status does not follow links, so a link whose target is gone still counts as an
    // entry. The exact spelling wins over entries that differ only in case.
    if (fs::exists(fs::symlink_status(exact, ec)))
        return exact;
    // Directory order is unspecified, so if several entries match apart from case, which one is
    // returned is not fixed.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (files::equalsIgnoringAsciiCase(entry, name))
            return it->path();
    }
    return {};
}

// Resolves one part at a time, so each level may differ in case from what was asked; the first
// part without a match ends the search with an empty path.
fs::path findPath(const fs::path& folder, std::string_view relative) {
    fs::path at = folder;
    for (std::string_view part : files::splitPath(relative)) {
        at = findEntry(at, part);
        if (at.empty())
            return {};
    }
    return at;
}

std::vector<fs::path> subFolders(const fs::path& folder) {
    std::vector<fs::path> folders;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statError;
        // Follows links, so a link to a folder is listed too; an entry that cannot be queried is
        // left out.
        if (fs::is_directory(it->path(), statError))
            folders.push_back(it->path());
    }
    // Sorting makes the result independent of the directory's own order.
    std::sort(folders.begin(), folders.end());
    return folders;
}

// Sets why only for a result other than Text. The UTF-16 tests come before the binary verdict
// because UTF-16 text normally holds NUL bytes.
Content sniff(std::string_view bytes, std::string& why) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 2 && ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) == 0xFE && at(1) == 0xFF))) {
        why = at(0) == 0xFF ? "UTF-16LE text (it begins with the byte-order mark FF FE)"
                            : "UTF-16BE text (it begins with the byte-order mark FE FF)";
        return Content::Utf16;
    }
    const void* nul = bytes.empty() ? nullptr : std::memchr(bytes.data(), 0, bytes.size());
    if (nul) {
        // UTF-16 without a mark: in its first bytes every other byte is NUL.
        const std::size_t look = std::min<std::size_t>(bytes.size() & ~std::size_t{1}, 512);
        std::size_t evenNul = 0, oddNul = 0;
        for (std::size_t i = 0; i < look; i += 2) {
            evenNul += at(i) == 0;
            oddNul += at(i + 1) == 0;
        }
        const std::size_t pairs = look / 2;
        // At least four pairs, with NUL in nine tenths of the even or of the odd positions: 256
        // pairs need 231. Equal counts, as in a block of zeros, are not taken for UTF-16.
        if (pairs >= 4 && (oddNul * 10 >= pairs * 9 || evenNul * 10 >= pairs * 9) && evenNul != oddNul) {
            why = "UTF-16 text without a byte-order mark (every other byte is NUL)";
            return Content::Utf16;
        }
        why = "binary data, not text (a NUL byte at offset " +
              std::to_string(static_cast<const char*>(nul) - bytes.data()) + ")";
        return Content::Binary;
    }
    // Control bytes other than tab, line ends, form feed and the end-of-file mark of old editors: text holds
    // few or none, random bytes about one in ten.
    const std::size_t look = std::min<std::size_t>(bytes.size(), 65536);
    std::size_t control = 0;
    for (std::size_t i = 0; i < look; ++i) {
        const unsigned char c = at(i);
        control += c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1A;
    }
    // More than one byte in 50 must be a control byte: in 64 bytes two suffice (100 > 64), one
    // does not. Shorter input is too small a sample and passes as text.
    if (look >= 64 && control * 50 > look) {
        why = "binary data, not text (" + std::to_string(control) + " control bytes in its first " +
              std::to_string(look) + " bytes)";
        return Content::Binary;
    }
    return Content::Text;
}

Loaded loadRegularFile(const fs::path& path) {
    Loaded loaded;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec) {
        loaded.error = "cannot read " + path.string() + ": " + ec.message();
        return loaded;
    }
    // Tested before opening, since reading a FIFO or a device could block or never end.
    if (!fs::is_regular_file(status)) {
        const char* what = fs::is_directory(status)        ? "a folder"
                           : fs::is_fifo(status)           ? "a FIFO"
                           : fs::is_socket(status)         ? "a socket"
                           : fs::is_character_file(status) ? "a character device"
                           : fs::is_block_file(status)     ? "a block device"
                                                           : "no regular file";
        loaded.error = "cannot read " + path.string() + ": it is " + what + ", not a regular file";
        return loaded;
    }
    const std::uintmax_t size = fs::file_size(path, ec);
    // If the size query fails, the read still goes ahead and the limit is applied to the bytes it
    // returned.
    if (!ec && size > kMaxDataFileSize) {
        loaded.error = "not read: " + path.string() + " is " + std::to_string(size >> 20) +
                       " MiB, more than the " + std::to_string(kMaxDataFileSize >> 20) +
                       " MiB that a data file of the game can be";
        return loaded;
    }
    files::ReadResult read = files::readWholeFile(path);
    if (!read.ok) {
        loaded.error = read.error;
        return loaded;
    }
    if (read.bytes.size() > kMaxDataFileSize) { // it grew while it was read
        loaded.error = "not read: " + path.string() + " is more than the " +
                       std::to_string(kMaxDataFileSize >> 20) + " MiB that a data file of the game can be";
        return loaded;
    }
    loaded.bytes = std::move(read.bytes);
    loaded.ok = true;
    return loaded;
}

} // namespace kit::checks::detail
