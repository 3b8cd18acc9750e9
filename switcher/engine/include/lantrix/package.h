#pragma once
// The mod package file (".rmd", an "RMOD" in the windows): a 48-byte header (magic "RMDV", data-length
// position, 32-byte mod name, single-precision version, record count), the record table, the data-length
// field and the raw contents of the file records in table order. Everything is little-endian; texts are
// 8-bit and NUL-terminated; stored paths use the backslash and are relative to the game folder.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lantrix {

inline constexpr std::size_t kHeaderSize = 48;
inline constexpr std::size_t kModNameFieldSize = 32;
inline constexpr std::size_t kRecordFixedSize = 12;
inline constexpr std::uint32_t kReservedWord = 0xFFFFFFFFu;
// The longest stored path a package may carry (before its NUL).
inline constexpr std::size_t kMaxStoredPathLength = 255;

// Record types. Any other type value is treated like a file record.
inline constexpr std::uint32_t kFileRecord = 5;
inline constexpr std::uint32_t kInstallRunRecord = 6;
inline constexpr std::uint32_t kUninstallRunRecord = 7;
inline constexpr std::uint32_t kRemovalRecord = 8;

// Error-log texts of the package reader.
inline constexpr std::string_view kBadHeaderFp = "Bad fp passed to read header fn";
inline constexpr std::string_view kBadRecordFp = "Bad fp passed to fileinfo read fn";
inline constexpr std::string_view kBadDataOffsets = "Bad data offsets when reading rmd file";
inline constexpr std::string_view kUnsafePath = "Unsafe path in rmd file: ";       // + stored path
inline constexpr std::string_view kDuplicatePath = "Duplicate path in rmd file: "; // + stored path
// One file or removal record below another one's target (a removed folder holding a file of the package):
// the single table order cannot serve install and uninstall alike for such a pair.
// A stored path longer than the 255 characters a package may carry (the builder refuses to write one).
inline constexpr std::string_view kPathTooLong =
    "Stored path longer than 255 characters in rmd file: "; // + its first 255 characters and "..."
inline constexpr std::string_view kNestedPath = "Nested path in rmd file: "; // + the inner stored path
// A path to one of Lantrix's own names (see isReservedStoredPath).
inline constexpr std::string_view kReservedPath = "Reserved path in rmd file: "; // + stored path

// One entry of the record table (a "fileinfo").
struct Record {
    std::uint32_t type = kFileRecord;
    std::uint32_t size = 0; // content bytes this record owns in the file data; 0 for every type but 5
    std::uint32_t reserved = kReservedWord;
    std::string path; // the stored path bytes, e.g. "data\\export_descr_unit.txt"

    bool operator==(const Record&) const = default;
};

// True for the types whose install writes content (every type but 6, 7 and 8).
bool isFileRecord(std::uint32_t type);

// "%s v%.2f", e.g. "unamedmod v0.00".
std::string displayText(std::string_view modName, float version);

// The 48-byte header exactly as stored.
struct PackageHeader {
    std::array<char, 4> magic{'R', 'M', 'D', 'V'};
    std::uint32_t dataLengthPosition = 0;
    std::array<char, kModNameFieldSize> modName{};
    float version = 0.0f;
    std::int32_t recordCount = 0;

    // The mod name up to its NUL (all 32 bytes when the field holds none).
    std::string name() const;
    // Copies at most 31 bytes of the name and zero-fills the rest of the field.
    void setName(std::string_view name);
    std::string displayText() const;

    static PackageHeader fromBytes(const char (&bytes)[kHeaderSize]);
    std::array<char, kHeaderSize> toBytes() const;
};

// A package read from a stream: header, table and where its file data lies.
struct Package {
    PackageHeader header;
    std::vector<Record> records;
    std::uint64_t fileSize = 0;
    std::uint64_t dataLengthPosition = 0; // P: where the reader found the data-length field
    std::uint64_t dataLength = 0;         // L as stored (0 when not read)

    // Offset of the first byte of record i's content: every record owns its `size` bytes, back to back
    // from P + 4 in table order.
    std::uint64_t contentOffset(std::size_t index) const;
};

// Result of a read: the package, or the error-log text that explains why it was refused.
struct PackageRead {
    std::optional<Package> package;
    std::string error;

    explicit operator bool() const { return package.has_value(); }
};

enum class ReadChecks {
    Layout,    // header and table as they stand, no further check (showing a package's contents)
    TableOnly, // header and table (the conflict check); stored paths are still checked
    Full,      // also the data-length field against the file size and the record sizes (install, uninstall)
};

// Reads a package from a stream holding `size` bytes, standing at its first byte. Never reads past the end:
// a negative record count or records that would run past the end fail with "Bad fp passed to fileinfo read
// fn"; every stored path must be safe and no two file or removal records may name the same target.
PackageRead readPackage(std::istream& in, std::uint64_t size, ReadChecks checks = ReadChecks::Full);
PackageRead readPackage(std::string_view bytes, ReadChecks checks = ReadChecks::Full);
// Opens the file; a file that cannot be opened or is empty fails with "Bad fp passed to read header fn".
PackageRead readPackageFile(const std::filesystem::path& file, ReadChecks checks = ReadChecks::Full);

// Reads only the 48-byte header (listing packages by their display text).
std::optional<PackageHeader> readHeader(const std::filesystem::path& file);

// Stored path checks, applied to every table before a package touches the disk.
// Unsafe: empty, absolute, with a drive letter or any ':', or with a ".." component ('\' and '/' alike).
// Also unsafe: a component that ends in the installer's backup suffix (ignoring case).
bool isSafeStoredPath(std::string_view storedPath);
// True when the path (after its "." and empty components are dropped, case folded by kit::files::foldName)
// names one of Lantrix's own names in the game folder: its folder "lantrix" or anything in it (the journal,
// the install records, the lock), "switcher.ini" or "errorLog.txt" (or a path through them). No package may
// write, remove or run them: a package that did could swap the lock, move the journal away, plant records or
// put back an old switcher.ini.
bool isReservedStoredPath(std::string_view path);
// The form two stored paths are compared in: folded by kit::files::foldName (Latin-1 case), '/' and '\'
// alike, empty and "." components dropped. The game's file system ignores case, so data\A.txt and data/a.txt
// name the same file.
std::string storedPathKey(std::string_view storedPath);
// The error-log line for the first unsafe path, duplicate or nested target of a table, or empty when it is
// sound.
std::string checkStoredPaths(const std::vector<Record>& records);

// Writes a whole package: header, table, data-length field and, for each file record in table order, its
// `size` bytes of content, which `writeContent(index, out)` appends. The header's data-length position and
// the data-length field are computed from the table. Returns false when a write or a content fails.
using ContentWriter = std::function<bool(std::size_t recordIndex, std::ostream& out)>;
bool writePackage(std::ostream& out, std::string_view modName, float version,
                  const std::vector<Record>& records, const ContentWriter& writeContent);

// A whole package in memory, the contents given in table order for the file records (sizes taken from them).
std::string packageBytes(std::string_view modName, float version, std::vector<Record> records,
                         const std::vector<std::string>& contents);

} // namespace lantrix
