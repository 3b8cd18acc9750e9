#include "brennor/descriptions_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>

namespace brennor {

const char* const kDescriptionsHeader[5] = {
    "\xC2\xAC Text used for building names and descriptions",
    "\xC2\xAC Lines that begin with this character are comments",
    "\xC2\xAC and should not be translated or altered",
    "\xC2\xAC Edited with Brennor Building Editor",
    "\xC2\xAC",
};

namespace {

// The comment character, and the character the first byte of a UTF-16LE byte-order mark reads as in the
// 8-bit code page: lines beginning with either are skipped.
constexpr std::string_view kCommentMark = "\xC2\xAC"; // U+00AC
constexpr std::string_view kMarkByteFF = "\xC3\xBF";  // U+00FF

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

std::string quoted(const std::filesystem::path& path) {
    std::string text(1, '"');
    text.append(path.string()).push_back('"');
    return text;
}

std::string reasonOf(int error) {
    return std::strerror(error);
}

} // namespace

using descriptions_io::readWholeFile;
using descriptions_io::replaceFile;
using descriptions_text::appendUtf16Le;

// Reading rules. Every line is looked at, the first one included (its byte-order mark is gone by now);
// a line ends at CR LF, CR or LF:
// - a line beginning with the comment character (or with U+00FF) is skipped;
// - a line beginning with "{" is a key line: the text up to the first tab is the key, the text from there to
//   the next tab (or the end) is the title; it becomes the entry after the last one;
// - any other line that holds more than blanks replaces the description of the current entry (so only the
//   last such line after a key line counts);
// - blank lines are ignored.
DescriptionsReadResult readDescriptions(std::string_view fileBytes, DescriptionList& list) {
    DescriptionsReadResult result;
    if (fileBytes.empty()) {
        result.status = DescriptionsReadStatus::Empty;
        return result;
    }
    const std::string text = decodeDescriptionsText(fileBytes, &result.encoding);

    std::vector<DescriptionEntry> entries(1); // the last entry is the spare one that the next key line fills
    int current = list.currentIndex;
    const std::string_view all(text);
    std::size_t pos = 0;
    while (pos < all.size()) {
        // The line ends at the first CR or LF: find the LF, then a CR before it.
        const char* base = all.data() + pos;
        const std::size_t rest = all.size() - pos;
        const auto* lf = static_cast<const char*>(std::memchr(base, '\n', rest));
        const std::size_t toLf = lf ? static_cast<std::size_t>(lf - base) : rest;
        const auto* cr = static_cast<const char*>(std::memchr(base, '\r', toLf));
        const std::size_t length = cr ? static_cast<std::size_t>(cr - base) : toLf;
        const std::string_view line(base, length);
        pos += length;
        if (pos < all.size())
            pos += (all[pos] == '\r' && pos + 1 < all.size() && all[pos + 1] == '\n') ? 2 : 1;

        if (line.empty() || startsWith(line, kCommentMark) || startsWith(line, kMarkByteFF))
            continue;
        if (line.front() == '{') {
            if (entries.size() > DescriptionList::kMaxEntries) {
                result.status = DescriptionsReadStatus::TooManyEntries;
                result.error = "The file holds more than " + std::to_string(DescriptionList::kMaxEntries) +
                               " descriptions, more than Brennor can edit.";
                return result;
            }
            DescriptionEntry& spare = entries.back();
            const std::size_t tab = line.find('\t');
            spare.key.assign(line.substr(0, tab));
            if (tab != std::string_view::npos) {
                const std::string_view rest = line.substr(tab + 1);
                spare.title.assign(rest.substr(0, rest.find('\t')));
            }
            current = static_cast<int>(entries.size() - 1);
            entries.emplace_back();
            continue;
        }
        if (trimDescriptionBlanks(line).empty())
            continue;
        // Before the first key line the current index may still point into the list read before; the line
        // then goes to the spare entry, which the first key line completes.
        std::size_t target = static_cast<std::size_t>(current);
        if (current < 0 || target >= entries.size())
            target = entries.size() - 1;
        entries[target].description.assign(line);
    }
    entries.pop_back();
    list.entries = std::move(entries);
    list.currentIndex = current;
    return result;
}

DescriptionsReadResult readDescriptionsFile(const std::filesystem::path& path, DescriptionList& list) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) && !ec) {
        DescriptionsReadResult result;
        result.status = DescriptionsReadStatus::NotFound;
        return result;
    }
    std::string bytes;
    DescriptionsReadResult result;
    if (!readWholeFile(path, bytes, result.error)) {
        result.status = DescriptionsReadStatus::Unreadable;
        return result;
    }
    return readDescriptions(bytes, list);
}

std::string writeDescriptions(const DescriptionList& list) {
    std::size_t estimate = 400;
    for (const DescriptionEntry& entry : list.entries)
        estimate += 2 * (entry.key.size() + entry.title.size() + entry.description.size()) + 16;
    std::string out;
    out.reserve(estimate);
    out.append("\xFF\xFE", 2);
    auto endLine = [&out] { out.append("\r\0\n\0", 4); };
    for (const char* line : kDescriptionsHeader) {
        appendUtf16Le(out, line);
        endLine();
    }
    for (const DescriptionEntry& entry : list.entries) {
        if (!entry.isRemoved()) {
            appendUtf16Le(out, entry.key);
            out.append("\t\0", 2);
            appendUtf16Le(out, entry.title);
            endLine();
        }
        if (!entry.description.empty()) {
            appendUtf16Le(out, entry.description);
            endLine();
        }
        endLine();
    }
    return out;
}

DescriptionsWriteResult writeDescriptionsFile(const std::filesystem::path& path,
                                              const DescriptionList& list) {
    return replaceFile(path, writeDescriptions(list));
}

namespace descriptions_io {

bool readWholeFile(const std::filesystem::path& path, std::string& bytes, std::string& error) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        error = "Cannot read " + quoted(path) + ": it is a folder.";
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "Cannot open " + quoted(path) + ": " + reasonOf(errno) + ".";
        return false;
    }
    bytes.clear();
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(path, sizeError);
    if (!sizeError)
        bytes.reserve(static_cast<std::size_t>(size));
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, got);
    const bool failed = std::ferror(file) != 0;
    const int readError = errno;
    std::fclose(file);
    if (failed) {
        error = "Cannot read " + quoted(path) + ": " + reasonOf(readError) + ".";
        return false;
    }
    return true;
}

DescriptionsWriteResult replaceFile(const std::filesystem::path& path, std::string_view bytes) {
    DescriptionsWriteResult result;
    auto fail = [&result](std::string message) {
        result.ok = false;
        result.error = std::move(message);
        return result;
    };
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        return fail("Cannot write " + quoted(path) + ": it is a folder.");

    const std::filesystem::path folder = path.parent_path();
    std::random_device seed;
    std::mt19937_64 random(seed());
    std::filesystem::path temporary;
    std::FILE* file = nullptr;
    for (int attempt = 0; attempt < 16 && !file; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(random()));
        std::string name(1, '.');
        name.append(path.filename().string()).append(suffix);
        temporary = folder / name;
        file = std::fopen(temporary.c_str(), "wbx"); // exclusive: never reuse a name that exists
        if (!file && errno != EEXIST)
            break;
    }
    if (!file)
        return fail("Cannot create a file in " + quoted(folder.empty() ? "." : folder) + ": " +
                    reasonOf(errno) + ".");

    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    written = std::fflush(file) == 0 && written;
    const int writeError = errno;
    written = std::fclose(file) == 0 && written;
    if (!written) {
        std::filesystem::remove(temporary, ec);
        return fail("Cannot write " + quoted(path) + ": " + reasonOf(writeError) + ".");
    }
    // The replaced file keeps its permissions.
    const auto status = std::filesystem::status(path, ec);
    if (!ec && std::filesystem::exists(status))
        std::filesystem::permissions(temporary, status.permissions(), ec);
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return fail("Cannot write " + quoted(path) + ": " + ec.message() + ".");
    }
    return result;
}

} // namespace descriptions_io
} // namespace brennor
