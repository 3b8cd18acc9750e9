#include "brennor/descriptions_file.h"

#include "file_messages.h"
#include "kit/files.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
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

using descriptions_text::appendReplacement;
using descriptions_text::appendUtf16Le;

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
std::vector<bool> headerMask(const std::vector<std::string>& lines, std::size_t count) {
    const std::size_t n = std::min(count, kHeaderSearchLines);
    // longest[i][j]: the length of the longest common subsequence of lines i.. and header lines j..
    std::array<std::array<unsigned char, kHeaderLines + 1>, kHeaderSearchLines + 1> longest{};
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = kHeaderLines; j-- > 0;)
            longest[i][j] = lines[i] == kDescriptionsHeader[j]
                                ? static_cast<unsigned char>(longest[i + 1][j + 1] + 1)
                                : std::max(longest[i + 1][j], longest[i][j + 1]);
    std::vector<bool> isHeader(count, false);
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

// Finds the next line end (CR or LF) at or after a position, remembering where the next CR and the next LF
// are, so that each byte is searched once even in a file whose lines end in CR alone. Positions are those of
// the code units: bytes in UTF-8, pairs of bytes in UTF-16LE, where a CR or LF byte is a line end only as the
// low byte of a unit whose high byte is 0.
template <std::size_t kUnit> class LineEnds {
public:
    LineEnds(const char* data, std::size_t units) : data_(data), units_(units) {}

    std::size_t next(std::size_t from) {
        if (nextLf_ < from || !lfFound_)
            find('\n', from, nextLf_, lfFound_);
        if (nextCr_ < from || !crFound_)
            find('\r', from, nextCr_, crFound_);
        return std::min(nextLf_, nextCr_);
    }

private:
    void find(char byte, std::size_t from, std::size_t& at, bool& found) {
        found = true; // a search that finds nothing need not run again: at is then the end
        std::size_t b = from * kUnit;
        const std::size_t limit = units_ * kUnit;
        while (b < limit) {
            const void* hit = std::memchr(data_ + b, byte, limit - b);
            if (!hit)
                break;
            const auto offset = static_cast<std::size_t>(static_cast<const char*>(hit) - data_);
            if (kUnit == 1 || (offset % 2 == 0 && data_[offset + 1] == '\0')) {
                at = offset / kUnit;
                return;
            }
            b = offset + 1;
        }
        at = units_;
    }

    const char* data_;
    std::size_t units_;
    std::size_t nextLf_ = 0;
    std::size_t nextCr_ = 0;
    bool lfFound_ = false;
    bool crFound_ = false;
};

// The lines of UTF-8 text, a line ending at CR LF, CR or LF. A line stays valid as long as the text.
class TextLines {
public:
    explicit TextLines(std::string_view text) : text_(text), ends_(text.data(), text.size()) {}

    bool next(std::string_view& line) {
        if (pos_ >= text_.size())
            return false;
        const std::size_t end = ends_.next(pos_);
        line = text_.substr(pos_, end - pos_);
        pos_ = end;
        if (pos_ < text_.size())
            pos_ += (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ? 2 : 1;
        return true;
    }

private:
    std::string_view text_;
    LineEnds<1> ends_;
    std::size_t pos_ = 0;
};

// The lines of UTF-16LE text (its byte-order mark left out), decoded to UTF-8 one at a time: a line stays
// valid until the next one is read. Gives what decodeDescriptionsText would give, line for line: an odd last
// byte is U+FFFD at the end of the last line.
class Utf16Lines {
public:
    explicit Utf16Lines(std::string_view bytes)
        : data_(bytes.data()), units_(bytes.size() / 2), oddByte_(bytes.size() % 2 != 0),
          ends_(bytes.data(), bytes.size() / 2) {}

    bool next(std::string_view& line) {
        if (unit_ >= units_) {
            if (!oddByte_)
                return false;
            oddByte_ = false;
            line = std::string_view(buffer_.data(),
                                    static_cast<std::size_t>(appendReplacement(room(1)) - buffer_.data()));
            return true;
        }
        const std::size_t end = ends_.next(unit_);
        char* d = descriptions_text::decodeUtf16LeUnits(data_ + 2 * unit_, end - unit_, room(end - unit_));
        unit_ = end;
        if (unit_ < units_) {
            const bool crLf =
                this->unit(unit_) == '\r' && unit_ + 1 < units_ && this->unit(unit_ + 1) == '\n';
            unit_ += crLf ? 2 : 1;
        } else if (oddByte_) {
            oddByte_ = false;
            d = appendReplacement(d);
        }
        line = std::string_view(buffer_.data(), static_cast<std::size_t>(d - buffer_.data()));
        return true;
    }

private:
    char16_t unit(std::size_t i) const {
        return static_cast<char16_t>(static_cast<unsigned char>(data_[2 * i]) |
                                     (static_cast<unsigned char>(data_[2 * i + 1]) << 8));
    }
    // Room for the UTF-8 of this many units and a replacement character; the buffer only grows.
    char* room(std::size_t units) {
        const std::size_t need = 3 * units + 3;
        if (buffer_.size() < need)
            buffer_.resize(std::max(need, 2 * buffer_.size()));
        return buffer_.data();
    }

    const char* data_;
    std::size_t units_;
    bool oddByte_;
    LineEnds<2> ends_;
    std::size_t unit_ = 0;
    std::string buffer_;
};

// A kept line that reads back as nothing wherever it stands: a comment or a blank line.
bool isInertLine(std::string_view line) {
    return isCommentLine(line) || trimDescriptionBlanks(line).empty();
}

// A growing byte buffer written through a pointer, so text is encoded straight into it, never zero-filled
// first.
class ByteBuffer {
public:
    char* room(std::size_t bytes) {
        if (capacity_ - size_ < bytes) {
            const std::size_t capacity = std::max(size_ + bytes, 2 * capacity_);
            auto grown = std::make_unique_for_overwrite<char[]>(capacity);
            if (size_ > 0)
                std::memcpy(grown.get(), data_.get(), size_);
            data_ = std::move(grown);
            capacity_ = capacity;
        }
        return data_.get() + size_;
    }
    void commit(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
    void raw(std::string_view bytes) {
        std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
        size_ += bytes.size();
    }
    void utf16(std::string_view utf8) {
        commit(descriptions_text::encodeUtf16Le(utf8, room(2 * utf8.size())));
    }

    std::size_t size() const { return size_; }
    std::string_view view() const { return {data_.get(), size_}; }
    void clear() { size_ = 0; }

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Writes the list as UTF-16LE into out; spill(out) is called after every entry and at the end, and may hand
// out's bytes on and empty it.
template <typename Spill> void writeList(const DescriptionList& list, ByteBuffer& out, Spill&& spill) {
    auto endLine = [&out] { out.raw(std::string_view("\r\0\n\0", 4)); };
    auto line = [&](std::string_view utf8) {
        out.utf16(utf8);
        endLine();
    };
    // A kept line that is no comment gives an entry its description unless a description line follows it
    // before the next key line (harmless), and a line beginning with "{" is a key line wherever it stands:
    // those are written behind the comment character.
    auto kept = [&](const std::string& text, bool harmless) {
        if (isInertLine(text) || (harmless && text.front() != '{')) {
            line(text);
        } else {
            out.utf16(kCommentMark);
            line(text);
        }
    };

    out.raw("\xFF\xFE");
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
            out.utf16(entry.key);
            out.raw(std::string_view("\t\0", 2));
            out.utf16(entry.title);
            out.utf16(entry.keyLineRest);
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
namespace {

// The reading rules above over the lines that lines.next() gives.
template <typename Lines>
DescriptionsReadResult readLines(Lines& lines, DescriptionList& list, DescriptionsReadResult result) {
    std::vector<DescriptionEntry> entries;
    int current = list.currentIndex;

    // The kept lines and description lines since the last key line (or the file's start): the first
    // regionSize strings of region, whose strings are reused from one region to the next. regionDescription
    // is the index of the last description line among them.
    std::vector<std::string> region;
    std::size_t regionSize = 0;
    std::size_t regionDescription = 0;
    bool regionHasDescription = false;
    bool leadingComments = true; // nothing but comments read so far: they may be the file's header
    // A description line before the first key line goes to the first entry, unless its own lines hold one;
    // it is the early line at this index of the first entry's lines before.
    std::size_t earlyIndex = 0;
    bool hasEarly = false;

    // The line being read (from 0), and the line of each string of region.
    int lineIndex = -1;
    std::vector<int> regionLines;
    std::vector<int> afterLines; // the lines of what closeRegion gives back
    int earlyLine = -1;
    auto keep = [&](std::string_view line) {
        if (regionSize < region.size()) {
            region[regionSize].assign(line);
            regionLines[regionSize] = lineIndex;
        } else {
            region.emplace_back(line);
            regionLines.push_back(lineIndex);
        }
        ++regionSize;
    };
    auto take = [&](std::size_t from, std::size_t to) {
        return std::vector<std::string>(
            std::make_move_iterator(region.begin() + static_cast<std::ptrdiff_t>(from)),
            std::make_move_iterator(region.begin() + static_cast<std::ptrdiff_t>(to)));
    };
    auto dropHeader = [&] {
        leadingComments = false;
        const std::vector<bool> isHeader = headerMask(region, regionSize);
        std::size_t kept = 0;
        for (std::size_t i = 0; i < regionSize; ++i)
            if (!isHeader[i]) {
                std::swap(regionLines[kept], regionLines[i]);
                std::swap(region[kept++], region[i]);
            }
        regionSize = kept;
    };
    // Ends the lines of the last entry (or those before the first) at a key line or at the end of the file;
    // the lines that followed the last description line are the next entry's lines before, given back.
    auto closeRegion = [&]() -> std::vector<std::string> {
        std::vector<std::string> after;
        afterLines.clear();
        const auto linesOf = [&](std::size_t from, std::size_t to) {
            afterLines.assign(regionLines.begin() + static_cast<std::ptrdiff_t>(from),
                              regionLines.begin() + static_cast<std::ptrdiff_t>(to));
        };
        if (entries.empty()) {
            linesOf(0, regionSize);
            after = take(0, regionSize);
            earlyIndex = regionDescription;
            hasEarly = regionHasDescription;
            if (hasEarly)
                earlyLine = regionLines[regionDescription];
        } else {
            DescriptionEntry& entry = entries.back();
            if (regionHasDescription) {
                entry.description = std::move(region[regionDescription]);
                entry.origin.descriptionLine = regionLines[regionDescription];
                entry.origin.lastLine = std::max(entry.origin.lastLine, entry.origin.descriptionLine);
                if (regionDescription > 0) {
                    entry.linesInside = take(0, regionDescription);
                    entry.origin.insideLines.assign(regionLines.begin(),
                                                    regionLines.begin() +
                                                        static_cast<std::ptrdiff_t>(regionDescription));
                }
                if (regionDescription + 1 < regionSize) {
                    linesOf(regionDescription + 1, regionSize);
                    after = take(regionDescription + 1, regionSize);
                }
            } else {
                if (regionSize > 0) {
                    linesOf(0, regionSize);
                    after = take(0, regionSize);
                }
                if (entries.size() == 1 && hasEarly) {
                    entry.origin.descriptionLine = earlyLine;
                    entry.description = std::move(entry.linesBefore[earlyIndex]);
                    entry.linesBefore.erase(entry.linesBefore.begin() +
                                            static_cast<std::ptrdiff_t>(earlyIndex));
                    if (earlyIndex < entry.origin.beforeLines.size())
                        entry.origin.beforeLines.erase(entry.origin.beforeLines.begin() +
                                                       static_cast<std::ptrdiff_t>(earlyIndex));
                }
            }
        }
        regionSize = 0;
        regionHasDescription = false;
        return after;
    };

    std::string_view line;
    while (lines.next(line)) {
        ++lineIndex;
        if (!line.empty() && isCommentLine(line)) {
            keep(line);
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
            std::vector<int> beforeLines = afterLines;
            DescriptionEntry& entry = entries.emplace_back();
            entry.linesBefore = std::move(before);
            entry.origin.beforeLines = std::move(beforeLines);
            entry.origin.keyLine = lineIndex;
            entry.origin.lastLine = lineIndex;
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
        regionDescription = regionSize;
        regionHasDescription = true;
        keep(line);
    }
    if (leadingComments)
        dropHeader();
    list.linesAtEnd = closeRegion();
    for (DescriptionEntry& entry : entries) {
        entry.origin.key = entry.key;
        entry.origin.title = entry.title;
        entry.origin.keyLineRest = entry.keyLineRest;
        entry.origin.description = entry.description;
    }
    list.entries = std::move(entries);
    list.currentIndex = current;
    return result;
}

} // namespace

DescriptionsReadResult readDescriptions(std::string_view fileBytes, DescriptionList& list) {
    DescriptionsReadResult result;
    if (fileBytes.empty()) {
        result.status = DescriptionsReadStatus::Empty;
        return result;
    }
    // The game's files are UTF-16LE: decoded line by line (big end first: swapped first). Other text is
    // looked at in place when it is UTF-8, and decoded as a whole when it needs repair or comes in the
    // 8-bit code page. The list keeps the bytes, for a save that writes only what an edit changed.
    const DescriptionsEncoding encoding = detectDescriptionsEncoding(fileBytes);
    const auto keepSource = [&](DescriptionsReadResult read) {
        if (read.status == DescriptionsReadStatus::Read) {
            list.sourceBytes = std::make_shared<const std::string>(fileBytes);
            list.sourceEncoding = static_cast<int>(encoding);
        }
        return read;
    };
    if (isUtf16(encoding)) {
        result.encoding = encoding;
        const bool marked =
            encoding == DescriptionsEncoding::Utf16Le || encoding == DescriptionsEncoding::Utf16Be;
        const std::string_view units = fileBytes.substr(marked ? 2 : 0);
        const bool big =
            encoding == DescriptionsEncoding::Utf16Be || encoding == DescriptionsEncoding::Utf16BeUnmarked;
        const std::string swapped = big ? descriptions_text::swappedUnits(units) : std::string();
        Utf16Lines lines(big ? std::string_view(swapped) : units);
        return keepSource(readLines(lines, list, std::move(result)));
    }
    const bool marked = fileBytes.substr(0, 3) == "\xEF\xBB\xBF";
    const std::string_view unmarked = marked ? fileBytes.substr(3) : fileBytes;
    if (descriptions_text::isValidUtf8(unmarked)) {
        result.encoding = marked ? DescriptionsEncoding::Utf8Bom : DescriptionsEncoding::Utf8;
        TextLines lines(unmarked);
        return keepSource(readLines(lines, list, std::move(result)));
    }
    const std::string text = decodeDescriptionsText(fileBytes, &result.encoding);
    TextLines lines(text);
    return keepSource(readLines(lines, list, std::move(result)));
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

// --- The save that keeps the file as read ---------------------------------------------------------------

namespace {

struct LineSpan {
    std::size_t begin = 0;
    std::size_t contentEnd = 0;
    std::size_t next = 0;
};

// The file's lines as the reader counts them, in bytes: a line ends at CR LF, CR or LF (in UTF-16 a unit that
// is one of them); an odd last byte of UTF-16 text belongs to the last line, or is one of its own after a
// last line end. `start` is where the first line begins (after a byte-order mark).
std::vector<LineSpan> physicalLines(std::string_view bytes, DescriptionsEncoding encoding,
                                    std::size_t& start) {
    const bool utf16 = isUtf16(encoding);
    const bool big =
        encoding == DescriptionsEncoding::Utf16Be || encoding == DescriptionsEncoding::Utf16BeUnmarked;
    start = encoding == DescriptionsEncoding::Utf16Le || encoding == DescriptionsEncoding::Utf16Be ? 2
            : encoding == DescriptionsEncoding::Utf8Bom                                            ? 3
                                                                                                   : 0;
    const std::size_t unit = utf16 ? 2 : 1;
    const auto is = [&](std::size_t at, char c) {
        if (!utf16)
            return bytes[at] == c;
        return big ? bytes[at] == '\0' && bytes[at + 1] == c : bytes[at] == c && bytes[at + 1] == '\0';
    };
    std::vector<LineSpan> lines;
    std::size_t at = start;
    while (at < bytes.size()) {
        std::size_t end = at;
        while (end + unit <= bytes.size() && !is(end, '\r') && !is(end, '\n'))
            end += unit;
        LineSpan line{at, end, end};
        if (end + unit > bytes.size()) {
            line.contentEnd = line.next = bytes.size();
        } else if (is(end, '\r') && end + 2 * unit <= bytes.size() && is(end + unit, '\n')) {
            line.next = end + 2 * unit;
        } else {
            line.next = end + unit;
        }
        lines.push_back(line);
        at = line.next;
    }
    return lines;
}

// The save that writes anew only the lines whose texts an edit changed (see descriptions_file.h); none when
// the list was not read from a file, or when an edited text holds characters the file's 8-bit code page
// cannot hold (the canonical layout, UTF-16LE, is written then, so that nothing typed is lost).
std::optional<std::string> savedAsRead(const DescriptionList& list) {
    if (!list.sourceBytes)
        return std::nullopt;
    const std::string_view bytes = *list.sourceBytes;
    const auto encoding = static_cast<DescriptionsEncoding>(list.sourceEncoding);
    std::size_t start = 0;
    const std::vector<LineSpan> lines = physicalLines(bytes, encoding, start);
    const auto count = static_cast<int>(lines.size());
    bool unencodable = false;
    const auto encode = [&](std::string_view utf8) {
        std::string out;
        switch (encoding) {
        case DescriptionsEncoding::Utf16Le:
        case DescriptionsEncoding::Utf16LeUnmarked:
            appendUtf16Le(out, utf8);
            break;
        case DescriptionsEncoding::Utf16Be:
        case DescriptionsEncoding::Utf16BeUnmarked:
            appendUtf16Le(out, utf8);
            out = descriptions_text::swappedUnits(out);
            break;
        case DescriptionsEncoding::Utf8:
        case DescriptionsEncoding::Utf8Bom:
            out.assign(utf8);
            break;
        case DescriptionsEncoding::Windows1252: {
            std::size_t replaced = 0;
            out = descriptions_text::utf8ToWindows1252(utf8, &replaced);
            unencodable = unencodable || replaced > 0;
            break;
        }
        }
        return out;
    };
    std::string defaultEnd = encode("\r\n");
    for (const LineSpan& line : lines)
        if (line.next > line.contentEnd) {
            defaultEnd.assign(bytes.substr(line.contentEnd, line.next - line.contentEnd));
            break;
        }

    std::map<int, std::vector<std::string>> replaced; // line -> the lines written in its place (UTF-8)
    std::map<int, std::vector<std::string>> after;    // line -> lines put in after it (-1: before the first)
    const auto keyLine = [](const DescriptionEntry& entry) {
        return entry.key + "\t" + entry.title + entry.keyLineRest;
    };
    // A kept line inside an entry that is no comment was a description line a later one replaced: once the
    // entry or its description goes, it would give an entry its description, so it goes behind the comment
    // character, as the canonical layout writes it.
    const auto hideInside = [&](const DescriptionEntry& entry) {
        for (std::size_t i = 0; i < entry.origin.insideLines.size() && i < entry.linesInside.size(); ++i)
            if (!isInertLine(entry.linesInside[i]))
                replaced[entry.origin.insideLines[i]] = {std::string(kCommentMark) + entry.linesInside[i]};
    };
    int anchor = count - 1;
    for (const DescriptionEntry& entry : list.entries)
        if (entry.origin.keyLine >= 0) {
            anchor = entry.origin.keyLine - 1;
            break;
        }
    // Before the first key line a kept line that is no comment gives the first entry its description: it may
    // stay so only while that entry keeps its key line and has no description line of its own (as the
    // canonical layout writes it); else it goes behind the comment character.
    bool keyWritten = false;
    for (const DescriptionEntry& entry : list.entries) {
        const DescriptionOrigin& origin = entry.origin;
        const bool harmless = !keyWritten && !entry.isRemoved() && !entry.description.empty();
        for (std::size_t i = 0; i < origin.beforeLines.size() && i < entry.linesBefore.size(); ++i)
            if (!isInertLine(entry.linesBefore[i]) && (!harmless || entry.linesBefore[i].front() == '{'))
                replaced[origin.beforeLines[i]] = {std::string(kCommentMark) + entry.linesBefore[i]};
        keyWritten = keyWritten || !entry.isRemoved();
        if (origin.keyLine < 0 || origin.keyLine >= count) {
            if (entry.isRemoved())
                continue;
            std::vector<std::string>& lines = after[anchor];
            lines.emplace_back();
            lines.push_back(keyLine(entry));
            if (!entry.description.empty())
                lines.push_back(entry.description);
            continue;
        }
        anchor = std::max(origin.lastLine, origin.descriptionLine);
        if (entry.isRemoved()) {
            replaced[origin.keyLine] = {};
            if (origin.descriptionLine >= 0)
                replaced[origin.descriptionLine] = {};
            hideInside(entry);
            continue;
        }
        if (entry.key != origin.key || entry.title != origin.title || entry.keyLineRest != origin.keyLineRest)
            replaced[origin.keyLine] = {keyLine(entry)};
        if (entry.description != origin.description) {
            if (origin.descriptionLine >= 0 && entry.description.empty()) {
                replaced[origin.descriptionLine] = {};
                hideInside(entry);
            } else if (origin.descriptionLine >= 0) {
                replaced[origin.descriptionLine] = {entry.description};
            } else if (!entry.description.empty()) {
                after[origin.lastLine].push_back(entry.description);
            }
        }
    }

    // UTF-16 that ends in an odd byte: nothing can follow that byte without shifting every unit after it,
    // so an edit of the last line, or a line put in after it, gives the canonical layout.
    if (isUtf16(encoding) && start < bytes.size() && (bytes.size() - start) % 2 != 0 && count > 0 &&
        (after.count(count - 1) > 0 || replaced.count(count - 1) > 0))
        return std::nullopt;
    std::string out;
    out.reserve(bytes.size() + 1024);
    out.append(bytes.substr(0, std::min(start, bytes.size())));
    bool endsLine = true;
    const auto putLines = [&](const std::vector<std::string>& texts, std::string_view lastEnd) {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (!endsLine)
                out += defaultEnd;
            out += encode(texts[i]);
            const std::string_view end =
                i + 1 < texts.size() && lastEnd.empty() ? std::string_view(defaultEnd) : lastEnd;
            out += end;
            endsLine = !end.empty();
        }
    };
    if (const auto first = after.find(-1); first != after.end())
        putLines(first->second, defaultEnd);
    for (int i = 0; i < count; ++i) {
        const LineSpan& line = lines[static_cast<std::size_t>(i)];
        if (const auto in = replaced.find(i); in != replaced.end()) {
            putLines(in->second, bytes.substr(line.contentEnd, line.next - line.contentEnd));
        } else {
            if (!endsLine)
                out += defaultEnd;
            out.append(bytes.substr(line.begin, line.next - line.begin));
            endsLine = line.next > line.contentEnd;
        }
        if (const auto put = after.find(i); put != after.end())
            putLines(put->second, defaultEnd);
    }
    if (unencodable)
        return std::nullopt;
    // What is written must read back in the file's encoding. An edit can change what the bytes say of it: an
    // 8-bit file left without its last byte that is no UTF-8 reads as UTF-8, removed lines can leave bytes
    // FF FE at the start (a UTF-16 mark) or change the share of 0 bytes that tells unmarked UTF-16. The
    // canonical layout (UTF-16LE) keeps the texts then. An 8-bit file left all ASCII reads the same either
    // way.
    const DescriptionsEncoding readBackAs = detectDescriptionsEncoding(out);
    const bool allAscii =
        std::none_of(out.begin(), out.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (readBackAs != encoding && !(encoding == DescriptionsEncoding::Windows1252 &&
                                    readBackAs == DescriptionsEncoding::Utf8 && allAscii))
        return std::nullopt;
    return out;
}

} // namespace

std::string saveDescriptions(const DescriptionList& list) {
    if (std::optional<std::string> kept = savedAsRead(list))
        return std::move(*kept);
    return writeDescriptions(list);
}

std::string writeDescriptions(const DescriptionList& list) {
    ByteBuffer out;
    writeList(list, out, [](ByteBuffer&) {});
    return std::string(out.view());
}

DescriptionsWriteResult writeDescriptionsFile(const std::filesystem::path& path, const DescriptionList& list,
                                              DescriptionsLayout layout) {
    std::optional<std::string> kept;
    if (layout == DescriptionsLayout::KeptAsRead)
        kept = savedAsRead(list);
    const kit::files::WriteResult written =
        kit::files::replaceFileWith(path, [&list, &kept](kit::files::OutputSink& sink) {
            if (kept) {
                sink.write(*kept);
                return;
            }
            ByteBuffer piece;
            writeList(list, piece, [&sink](ByteBuffer& out) {
                if (out.size() >= kWritePiece) {
                    sink.write(out.view());
                    out.clear();
                }
            });
            sink.write(piece.view());
        });
    DescriptionsWriteResult result;
    result.ok = written.ok;
    if (!written.ok)
        result.error = descriptions_detail::sentenceOf(written.error);
    return result;
}

} // namespace brennor
