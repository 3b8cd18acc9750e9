#include "lantrix/package.h"

#include "lantrix/backup_name.h"

#include "kit/files.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <istream>
#include <limits>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string_view>
#include <unordered_set>

namespace lantrix {

namespace {

// Builds the value from the lowest byte up, whatever the host's byte order: bytes 01 02 00 00 give
// 513. The unsigned view keeps bytes above 127 from being sign-extended.
std::uint32_t getU32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

void putU32(char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<char>((v >> (8 * i)) & 0xFFu);
    }
}

void appendU32(std::string& out, std::uint32_t v) {
    char b[4];
    putU32(b, v);
    out.append(b, 4);
}

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

// A read-only stream over bytes in memory, so the reader works on buffers without a copy.
class MemoryBuffer : public std::streambuf {
public:
    // Holds pointers into the caller's bytes, which must outlive the stream. The const_cast is
    // there because setg takes plain char pointers; this class does not write through them.
    explicit MemoryBuffer(std::string_view bytes) {
        char* begin = const_cast<char*>(bytes.data());
        setg(begin, begin, begin + bytes.size());
    }

protected:
    // Makes tellg and seekg work on the buffer. With 10 bytes and the position at 4, moving on by
    // 6 lands on the end and is allowed; moving by 7 returns -1 and leaves the position alone.
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
        char* base = eback();
        off_type target = off;
        if (dir == std::ios_base::cur) {
            target += gptr() - base;
        } else if (dir == std::ios_base::end) {
            target += egptr() - base;
        }
        if (target < 0 || target > egptr() - base) {
            return pos_type(off_type(-1));
        }
        setg(base, base + target, egptr());
        return pos_type(target);
    }
    pos_type seekpos(pos_type pos, std::ios_base::openmode mode) override {
        return seekoff(off_type(pos), std::ios_base::beg, mode);
    }
};

PackageRead failed(std::string_view error) {
    PackageRead result;
    result.error = std::string(error);
    return result;
}

} // namespace

// Types other than the three special ones count as files, so an unknown type is installed and
// checked as a file.
bool isFileRecord(std::uint32_t type) {
    return type != kInstallRunRecord && type != kUninstallRunRecord && type != kRemovalRecord;
}

std::string displayText(std::string_view modName, float version) {
    std::string name(modName);
    char number[64];
    // The largest float needs 39 digits before the point, so 64 bytes are enough; version 1.5
    // appends " v1.50".
    std::snprintf(number, sizeof number, " v%.2f", static_cast<double>(version));
    return name + number;
}

std::string PackageHeader::name() const {
    const auto* end = static_cast<const char*>(std::memchr(modName.data(), '\0', modName.size()));
    // A name that fills the field has no NUL, and then the whole field is the name.
    return std::string(modName.data(), end ? static_cast<std::size_t>(end - modName.data()) : modName.size());
}

void PackageHeader::setName(std::string_view name) {
    modName.fill('\0');
    // One byte is held back so the stored name ends in a NUL; a longer name is cut without notice.
    const std::size_t n = std::min(name.size(), kModNameFieldSize - 1);
    std::memcpy(modName.data(), name.data(), n);
}

std::string PackageHeader::displayText() const {
    return lantrix::displayText(name(), version);
}

PackageHeader PackageHeader::fromBytes(const char (&bytes)[kHeaderSize]) {
    PackageHeader h;
    std::memcpy(h.magic.data(), bytes, 4);
    h.dataLengthPosition = getU32(bytes + 4);
    std::memcpy(h.modName.data(), bytes + 8, kModNameFieldSize);
    // The float travels as its 32-bit pattern, so it gets the same byte order as the integers.
    const std::uint32_t versionBits = getU32(bytes + 40);
    std::memcpy(&h.version, &versionBits, 4);
    // The count can come out negative here; readPackage refuses that before using it.
    h.recordCount = static_cast<std::int32_t>(getU32(bytes + 44));
    return h;
}

std::array<char, kHeaderSize> PackageHeader::toBytes() const {
    std::array<char, kHeaderSize> b{};
    std::memcpy(b.data(), magic.data(), 4);
    putU32(b.data() + 4, dataLengthPosition);
    std::memcpy(b.data() + 8, modName.data(), kModNameFieldSize);
    std::uint32_t versionBits = 0;
    std::memcpy(&versionBits, &version, 4);
    putU32(b.data() + 40, versionBits);
    putU32(b.data() + 44, static_cast<std::uint32_t>(recordCount));
    return b;
}

std::uint64_t Package::contentOffset(std::size_t index) const {
    // Contents start after the 4-byte length. With the length at 100 and sizes 10 and 20, index 0
    // gives 104, index 1 gives 114 and index 2 gives 134, the end of the contents.
    std::uint64_t offset = dataLengthPosition + 4;
    for (std::size_t i = 0; i < index && i < records.size(); ++i) {
        offset += records[i].size;
    }
    return offset;
}

PackageRead readPackage(std::istream& in, std::uint64_t size, ReadChecks checks) {
    if (!in || size == 0) {
        return failed(kBadHeaderFp);
    }
    char headerBytes[kHeaderSize];
    if (size < kHeaderSize || !in.read(headerBytes, kHeaderSize)) {
        return failed(kBadHeaderFp);
    }
    Package package;
    package.fileSize = size;
    package.header = PackageHeader::fromBytes(headerBytes);
    const std::int32_t count = package.header.recordCount;
    // Counted from the start of the package and kept at or below `size`, so that `size - position`
    // cannot wrap around.
    std::uint64_t position = kHeaderSize;
    // Every record needs at least its 12 fixed bytes: a count the file cannot hold is refused before any
    // memory is set aside for it.
    if (count < 0 || static_cast<std::uint64_t>(count) > (size - position) / kRecordFixedSize) {
        return failed(kBadRecordFp);
    }
    package.records.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        char fixed[kRecordFixedSize];
        if (size - position < kRecordFixedSize || !in.read(fixed, kRecordFixedSize)) {
            return failed(kBadRecordFp);
        }
        position += kRecordFixedSize;
        Record record;
        record.type = getU32(fixed);
        record.size = getU32(fixed + 4);
        record.reserved = getU32(fixed + 8);
        // A path that runs to the end of the file without a NUL ends there.
        std::getline(in, record.path, '\0');
        position += record.path.size();
        // End of file here means the closing NUL was absent. The flags are cleared so that the
        // stream stays usable, and no byte is counted for the NUL.
        if (in.eof()) {
            in.clear(in.rdstate() & ~(std::ios::eofbit | std::ios::failbit));
        } else {
            position += 1;
        }
        // Guards against a stream that holds more bytes than `size` claims, where a path could run
        // past the stated end.
        if (position > size) {
            return failed(kBadRecordFp);
        }
        package.records.push_back(std::move(record));
    }
    package.dataLengthPosition = position;
    if (checks == ReadChecks::Full) {
        char lengthBytes[4];
        if (size - position < 4 || !in.read(lengthBytes, 4)) {
            return failed(kBadDataOffsets);
        }
        package.dataLength = getU32(lengthBytes);
        // The stored length includes its own 4 bytes: with the length at 100 and 30 bytes of
        // contents it must be 34, for a size of 134.
        if (package.dataLength + position != size) {
            return failed(kBadDataOffsets);
        }
        // The contents of all records must lie inside the file data (L >= 4 here: P + 4 <= size).
        std::uint64_t contents = 0;
        // The sum is 64-bit, so many large 32-bit sizes cannot wrap round to a small total.
        for (const Record& record : package.records) {
            contents += record.size;
        }
        if (contents > package.dataLength - 4) {
            return failed(kBadDataOffsets);
        }
    }
    // Layout callers get the table with its paths unchecked, so they must not use those paths as
    // targets without checkStoredPaths.
    if (checks == ReadChecks::Layout) {
        PackageRead layout;
        layout.package = std::move(package);
        return layout;
    }
    if (std::string error = checkStoredPaths(package.records); !error.empty()) {
        return failed(error);
    }
    PackageRead result;
    result.package = std::move(package);
    return result;
}

PackageRead readPackage(std::string_view bytes, ReadChecks checks) {
    MemoryBuffer buffer(bytes);
    std::istream in(&buffer);
    return readPackage(in, bytes.size(), checks);
}

PackageRead readPackageFile(const std::filesystem::path& file, ReadChecks checks) {
    std::ifstream in(file, std::ios::binary);
    std::error_code ec;
    // Opening a folder as a stream can succeed on Linux, hence the separate test for a regular
    // file.
    if (!in || !std::filesystem::is_regular_file(file, ec)) {
        return failed(kBadHeaderFp);
    }
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) {
        return failed(kBadHeaderFp);
    }
    return readPackage(in, size, checks);
}

std::optional<PackageHeader> readHeader(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    char bytes[kHeaderSize];
    // A file shorter than the header gives no result; the record table is not looked at.
    if (!in || !in.read(bytes, kHeaderSize)) {
        return std::nullopt;
    }
    return PackageHeader::fromBytes(bytes);
}

bool isSafeStoredPath(std::string_view path) {
    // A leading separator would make the path absolute, and a colon could bring in a drive letter.
    if (path.empty() || isSeparator(path.front()) || path.find(':') != std::string_view::npos) {
        return false;
    }
    bool named = false;
    std::size_t start = 0;
    // Running up to and including size() handles the last part as well: "data\a.txt" has 10
    // characters, so `start` goes 0, 5, 11 and the loop ends.
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !isSeparator(path[end])) {
            ++end;
        }
        const std::string_view part = path.substr(start, end - start);
        // Compares the whole part, so "..\a" is refused while "a..b" passes.
        if (part == "..") {
            return false;
        }
        named = named || (!part.empty() && part != ".");
        // A backup name belongs to the installer: a package that wrote or removed one would overwrite the
        // game's only copy of a file, or leave it under the backup name at uninstall.
        if (part.size() >= kBackupSuffix.size()) {
            const std::string_view tail = part.substr(part.size() - kBackupSuffix.size());
            bool isBackup = true;
            // Letter case is ignored because targets are matched without case on disk. Folder
            // parts are tested as well as the file name.
            for (std::size_t i = 0; i < tail.size() && isBackup; ++i) {
                isBackup = kit::files::lowerAscii(tail[i]) == kit::files::lowerAscii(kBackupSuffix[i]);
            }
            if (isBackup) {
                return false;
            }
        }
        start = end + 1;
    }
    // A path of nothing but "." components names the game folder itself.
    return named;
}

std::string storedPathKey(std::string_view path) {
    std::string key;
    key.reserve(path.size());
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !isSeparator(path[end])) {
            ++end;
        }
        const std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".") {
            if (!key.empty()) {
                key.push_back('\\');
            }
            for (char c : part) {
                key.push_back(kit::files::foldName(c));
            }
        }
        start = end + 1;
    }
    return key;
}

bool isReservedStoredPath(std::string_view path) {
    const std::string key = storedPathKey(path);
    const std::string_view first = std::string_view(key).substr(0, key.find('\\'));
    return first == "lantrix" || first == "switcher.ini" || first == "errorlog.txt";
}

std::string checkStoredPaths(const std::vector<Record>& records) {
    for (const Record& record : records) {
        // Checked first: every later check, and the install's folder chains, cost more the longer a path is.
        if (record.path.size() > kMaxStoredPathLength) {
            return std::string(kPathTooLong) + record.path.substr(0, kMaxStoredPathLength) + "...";
        }
    }
    for (const Record& record : records) {
        if (!isSafeStoredPath(record.path)) {
            return std::string(kUnsafePath) + record.path;
        }
        if (isReservedStoredPath(record.path)) {
            return std::string(kReservedPath) + record.path;
        }
    }
    // Each target's key is made once; the set looks at the keys in place (`keys` never grows after this).
    std::vector<std::string> keys;
    std::vector<const Record*> targetRecords;
    keys.reserve(records.size());
    targetRecords.reserve(records.size());
    for (const Record& record : records) {
        if (isFileRecord(record.type) || record.type == kRemovalRecord) {
            keys.push_back(storedPathKey(record.path));
            targetRecords.push_back(&record);
        }
    }
    std::unordered_set<std::string_view> targets;
    targets.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!targets.insert(keys[i]).second) {
            return std::string(kDuplicatePath) + targetRecords[i]->path;
        }
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::string_view key = keys[i];
        for (std::size_t at = key.find('\\'); at != std::string_view::npos; at = key.find('\\', at + 1)) {
            if (targets.count(key.substr(0, at)) != 0) {
                return std::string(kNestedPath) + targetRecords[i]->path;
            }
        }
    }
    return {};
}

// Record sizes must be final before the call, and the content writer must put out exactly that
// many bytes for its record, since the sizes go out first and the output is not measured here.
bool writePackage(std::ostream& out, std::string_view modName, float version,
                  const std::vector<Record>& records, const ContentWriter& writeContent) {
    if (records.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return false;
    }
    std::uint64_t tableSize = 0;
    std::uint64_t contents = 0;
    for (const Record& record : records) {
        tableSize += kRecordFixedSize + record.path.size() + 1;
        contents += record.size;
    }
    const std::uint64_t position = kHeaderSize + tableSize;
    // The 4 is the length field itself, matching the test in readPackage.
    const std::uint64_t dataLength = 4 + contents;
    // Both offsets are 32-bit fields: a package past 4 GiB cannot be described.
    if (position + dataLength > std::numeric_limits<std::uint32_t>::max()) {
        return false;
    }
    PackageHeader header;
    header.setName(modName);
    header.version = version;
    header.recordCount = static_cast<std::int32_t>(records.size());
    header.dataLengthPosition = static_cast<std::uint32_t>(position);

    std::string head;
    head.reserve(static_cast<std::size_t>(position) + 4);
    const auto headerBytes = header.toBytes();
    head.append(headerBytes.data(), headerBytes.size());
    for (const Record& record : records) {
        appendU32(head, record.type);
        appendU32(head, record.size);
        appendU32(head, record.reserved);
        head.append(record.path);
        head.push_back('\0');
    }
    appendU32(head, static_cast<std::uint32_t>(dataLength));
    out.write(head.data(), static_cast<std::streamsize>(head.size()));
    if (!out) {
        return false;
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Run and removal records without content are skipped, but a file record is passed to the
        // writer even when empty.
        if (!isFileRecord(records[i].type) && records[i].size == 0) {
            continue;
        }
        if (!writeContent(i, out) || !out) {
            return false;
        }
    }
    // Flushing brings out write errors still held back by buffering before the result is reported.
    out.flush();
    return static_cast<bool>(out);
}

std::string packageBytes(std::string_view modName, float version, std::vector<Record> records,
                         const std::vector<std::string>& contents) {
    // contents.size() is no valid index, so it marks a record without content of its own.
    std::vector<std::size_t> contentOf(records.size(), contents.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Contents go to file records in order: with file, removal, file and two contents, the
        // first and third records get them. Sizes are filled in here, ahead of writePackage.
        if (isFileRecord(records[i].type) && next < contents.size()) {
            contentOf[i] = next;
            records[i].size = static_cast<std::uint32_t>(contents[next].size());
            ++next;
        }
    }
    std::ostringstream out;
    writePackage(out, modName, version, records, [&](std::size_t i, std::ostream& o) {
        if (contentOf[i] < contents.size()) {
            o.write(contents[contentOf[i]].data(),
                    static_cast<std::streamsize>(contents[contentOf[i]].size()));
        }
        return static_cast<bool>(o);
    });
    return out.str();
}

} // namespace lantrix
