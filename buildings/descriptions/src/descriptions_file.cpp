#include "brennor/descriptions_file.h"

#include "file_messages.h"
#include "kit/files.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <system_error>
#include <vector>

namespace brennor {

const char* const kDescriptionsHeader[5] = {
    "\xC2\xAC Text used for building names and descriptions",
    "\xC2\xAC Lines that begin with this character are comments",
    "\xC2\xAC and should not be translated or altered",
    "\xC2\xAC Edited with Brennor Building Editor",
    "\xC2\xAC",
};

namespace {

constexpr std::size_t kHeaderLines = std::size(kDescriptionsHeader);

// The comment character, and the character the first byte of a UTF-16LE byte-order mark reads as in the
// 8-bit code page: lines beginning with either are comments.
constexpr std::string_view kCommentMark = "\xC2\xAC"; // U+00AC
constexpr std::string_view kMarkByteFF = "\xC3\xBF";  // U+00FF

// Only the file's first lines can be its header; a longer run of comments at the top is kept as it stands.
constexpr std::size_t kHeaderSearchLines = 64;

// The streamed writer hands the file over in pieces of this size.
constexpr std::size_t kWritePiece = 256 * 1024;

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool isCommentLine(std::string_view line) {
    return startsWith(line, kCommentMark) || startsWith(line, kMarkByteFF);
}

// Which of the file's first comment lines are its header: the longest run of them, in order, that are lines
// of the header Brennor writes, taking the earliest lines where there is a choice. A file Brennor wrote
// begins with its header line for line, so that is what is found again, and a save settles.
std::vector<bool> headerMask(const std::vector<std::string_view>& lines) {
    const std::size_t n = std::min(lines.size(), kHeaderSearchLines);
    // longest[i][j]: the length of the longest common subsequence of lines i.. and header lines j..
    std::array<std::array<unsigned char, kHeaderLines + 1>, kHeaderSearchLines + 1> longest{};
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = kHeaderLines; j-- > 0;)
            longest[i][j] = lines[i] == kDescriptionsHeader[j]
                                ? static_cast<unsigned char>(longest[i + 1][j + 1] + 1)
                                : std::max(longest[i + 1][j], longest[i][j + 1]);
    std::vector<bool> isHeader(lines.size(), false);
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < n && j < kHeaderLines) {
        if (lines[i] == kDescriptionsHeader[j]) {
            isHeader[i++] = true;
            ++j;
        } else if (longest[i + 1][j] == longest[i][j]) {
            ++i;
        } else {
            ++j;
        }
    }
    return isHeader;
}

std::vector<std::string> copyLines(const std::vector<std::string_view>& lines, std::size_t from,
                                   std::size_t to) {
    return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(from),
                                    lines.begin() + static_cast<std::ptrdiff_t>(to));
}

// A kept line that reads back as nothing wherever it stands: a comment or a blank line.
bool isInertLine(std::string_view line) {
    return isCommentLine(line) || trimDescriptionBlanks(line).empty();
}

using descriptions_text::appendUtf16Le;

// Writes the list as UTF-16LE into out; spill(out) is called after every entry and at the end, and may hand
// out's bytes on and empty it.
template <typename Spill> void writeList(const DescriptionList& list, std::string& out, Spill&& spill) {
    auto endLine = [&out] { out.append("\r\0\n\0", 4); };
    auto line = [&](std::string_view utf8) {
        appendUtf16Le(out, utf8);
        endLine();
    };
    // A kept line that is no comment gives an entry its description unless a description line follows it
    // before the next key line (harmless), and a line beginning with "{" is a key line wherever it stands:
    // those are written behind the comment character.
    auto kept = [&](const std::string& text, bool harmless) {
        if (isInertLine(text) || (harmless && text.front() != '{')) {
            line(text);
        } else {
            appendUtf16Le(out, kCommentMark);
            line(text);
        }
    };

    out.append("\xFF\xFE", 2);
    for (const char* header : kDescriptionsHeader)
        line(header);
    bool keyWritten = false;
    for (const DescriptionEntry& entry : list.entries) {
        const bool writesKey = !entry.isRemoved();
        const bool writesDescription = !entry.description.empty();
        // Before the first key line a description line goes to the entry that key line opens.
        for (const std::string& text : entry.linesBefore)
            kept(text, !keyWritten && writesKey && writesDescription);
        if (writesKey) {
            appendUtf16Le(out, entry.key);
            out.append("\t\0", 2);
            appendUtf16Le(out, entry.title);
            appendUtf16Le(out, entry.keyLineRest);
            endLine();
            keyWritten = true;
        }
        for (const std::string& text : entry.linesInside)
            kept(text, writesDescription);
        if (writesDescription)
            line(entry.description);
        endLine();
        spill(out);
    }
    // After the last key line a description line would replace the last entry's description; with no key
    // line at all it belongs to no entry.
    for (const std::string& text : list.linesAtEnd)
        kept(text, !keyWritten);
    spill(out);
}

} // namespace

// Reading rules. Every line is looked at, the first one included (its byte-order mark is gone by now);
// a line ends at CR LF, CR or LF:
// - a line beginning with "{" is a key line: the text up to the first tab is the key, the text from there to
//   the next tab (or the end) is the title, and the rest of the line from that tab on is kept as it is; it
//   becomes the entry after the last one;
// - any other line that holds more than blanks and does not begin with the comment character (or with U+00FF)
//   is a description line: the last one after a key line is that entry's description (before the first key
//   line, the first entry's, unless its own lines hold one);
// - blank lines are the layout's: the writer puts its own;
// - every other line (comments, and description lines that a later one replaces) is kept where it stood:
//   before the key line of the entry it came before, inside the entry when it came before the entry's
//   description line, or at the end after the last entry's description. The file's first comment lines, as
//   far as they are lines of Brennor's header, are the header and are not kept.
DescriptionsReadResult readDescriptions(std::string_view fileBytes, DescriptionList& list) {
    DescriptionsReadResult result;
    if (fileBytes.empty()) {
        result.status = DescriptionsReadStatus::Empty;
        return result;
    }
    const std::string text = decodeDescriptionsText(fileBytes, &result.encoding);

    std::vector<DescriptionEntry> entries;
    std::vector<std::string> linesAtEnd;
    int current = list.currentIndex;

    // The kept lines and description lines since the last key line (or the file's start), and the index of
    // the last description line among them.
    std::vector<std::string_view> region;
    std::size_t regionDescription = 0;
    bool regionHasDescription = false;
    bool leadingComments = true; // nothing but comments read so far: they may be the file's header
    // A description line before the first key line goes to the first entry, unless its own lines hold one;
    // it is the early line at this index of the first entry's lines before.
    std::size_t earlyIndex = 0;
    bool hasEarly = false;

    auto dropHeader = [&] {
        leadingComments = false;
        const std::vector<bool> isHeader = headerMask(region);
        std::size_t kept = 0;
        for (std::size_t i = 0; i < region.size(); ++i)
            if (!isHeader[i])
                region[kept++] = region[i];
        region.resize(kept);
    };
    // Ends the lines of the last entry (or those before the first) at a key line or at the end of the file;
    // the lines that followed the last description line are the next entry's lines before, given back.
    auto closeRegion = [&]() -> std::vector<std::string> {
        std::vector<std::string> after;
        if (entries.empty()) {
            after = copyLines(region, 0, region.size());
            earlyIndex = regionDescription;
            hasEarly = regionHasDescription;
        } else {
            DescriptionEntry& entry = entries.back();
            if (regionHasDescription) {
                entry.description.assign(region[regionDescription]);
                if (regionDescription > 0)
                    entry.linesInside = copyLines(region, 0, regionDescription);
                after = copyLines(region, regionDescription + 1, region.size());
            } else {
                after = copyLines(region, 0, region.size());
                if (entries.size() == 1 && hasEarly) {
                    entry.description = std::move(entry.linesBefore[earlyIndex]);
                    entry.linesBefore.erase(entry.linesBefore.begin() +
                                            static_cast<std::ptrdiff_t>(earlyIndex));
                }
            }
        }
        region.clear();
        regionHasDescription = false;
        return after;
    };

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

        if (!line.empty() && isCommentLine(line)) {
            region.push_back(line);
            continue;
        }
        if (leadingComments)
            dropHeader();
        if (line.empty())
            continue;
        if (line.front() == '{') {
            if (entries.size() >= DescriptionList::kMaxEntries) {
                result.status = DescriptionsReadStatus::TooManyEntries;
                result.error = "The file holds more than " + std::to_string(DescriptionList::kMaxEntries) +
                               " descriptions, more than Brennor can edit.";
                return result;
            }
            std::vector<std::string> before = closeRegion();
            DescriptionEntry& entry = entries.emplace_back();
            entry.linesBefore = std::move(before);
            const std::size_t tab = line.find('\t');
            entry.key.assign(line.substr(0, tab));
            if (tab != std::string_view::npos) {
                const std::string_view afterTab = line.substr(tab + 1);
                const std::size_t titleEnd = afterTab.find('\t');
                entry.title.assign(afterTab.substr(0, titleEnd));
                if (titleEnd != std::string_view::npos)
                    entry.keyLineRest.assign(afterTab.substr(titleEnd));
            }
            current = static_cast<int>(entries.size() - 1);
            continue;
        }
        if (trimDescriptionBlanks(line).empty())
            continue;
        regionDescription = region.size();
        regionHasDescription = true;
        region.push_back(line);
    }
    if (leadingComments)
        dropHeader();
    linesAtEnd = closeRegion();
    list.entries = std::move(entries);
    list.linesAtEnd = std::move(linesAtEnd);
    list.currentIndex = current;
    return result;
}

DescriptionsReadResult readDescriptionsFile(const std::filesystem::path& path, DescriptionList& list) {
    DescriptionsReadResult result;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) && !ec) {
        result.status = DescriptionsReadStatus::NotFound;
        return result;
    }
    const kit::files::ReadResult read = kit::files::readWholeFile(path);
    if (!read.ok) {
        result.status = DescriptionsReadStatus::Unreadable;
        result.error = descriptions_detail::sentenceOf(read.error);
        return result;
    }
    return readDescriptions(read.bytes, list);
}

std::string writeDescriptions(const DescriptionList& list) {
    std::size_t estimate = 400;
    for (const DescriptionEntry& entry : list.entries)
        estimate += 2 * (entry.key.size() + entry.title.size() + entry.description.size()) + 16;
    std::string out;
    out.reserve(estimate);
    writeList(list, out, [](std::string&) {});
    return out;
}

DescriptionsWriteResult writeDescriptionsFile(const std::filesystem::path& path,
                                              const DescriptionList& list) {
    const kit::files::WriteResult written =
        kit::files::replaceFileWith(path, [&list](kit::files::OutputSink& sink) {
            std::string piece;
            piece.reserve(kWritePiece + 64 * 1024);
            writeList(list, piece, [&sink](std::string& out) {
                if (out.size() >= kWritePiece) {
                    sink.write(out);
                    out.clear();
                }
            });
            sink.write(piece);
        });
    DescriptionsWriteResult result;
    result.ok = written.ok;
    if (!written.ok)
        result.error = descriptions_detail::sentenceOf(written.error);
    return result;
}

} // namespace brennor
