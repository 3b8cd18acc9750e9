#pragma once
// Install records: what an install put into the game folder, kept so that the uninstall can undo exactly
// that, whatever has become of the package file since (gone, moved, rebuilt, updated).
//
// They lie in the folder "lantrix" beside switcher.ini, one file per installed package, named
// "record-" + 16 hex digits + ".txt" (the XXH3-64 hash of the package's key: its file name when it lies in
// the game folder, else its full path as switcher.ini holds it). A record is written, flushed to disk, before
// the package enters switcher.ini, and removed after it has left it.
//
// Format: text, lines ended by LF, fields separated by one TAB. Text fields are escaped: '%', TAB, CR, LF
// and every other byte below 0x20 are written as '%' + two upper-case hex digits; other bytes stand as they
// are (paths are the game's 8-bit text).
//
//   lantrix install record 3
//   package<TAB>PATH                       the package path as switcher.ini holds it
//   display<TAB>TEXT                       the package's display text ("%s v%.2f")
//   package-hash<TAB>HASH                  XXH3-128 of the whole package file, 32 hex digits
//   record<TAB>TYPE<TAB>KIND<TAB>STORED<TAB>TARGET<TAB>WRITTEN<TAB>BACKUP<TAB>BACKED-UP<TAB>BELOW
//                                          one line per table record
//   end<TAB>N                              N = the number of record lines; a record without it is damaged
//   checksum<TAB>HASH                      XXH3-128 of every byte of the record before this line
//
// TYPE is the record's type number, KIND one of "file", "install-run", "uninstall-run", "removal". STORED is
// the path as the package stores it (at most 255 characters). TARGET is where it resolved to, relative to
// the game folder with '/' separators. WRITTEN is "-" when the record wrote no file, else SIZE ":" HASH of
// the bytes it wrote (HASH is XXH3-128, 32 hex digits). BACKUP is "-" when no game entry was moved aside,
// else the backup's path relative to the game folder. BACKED-UP is SIZE ":" HASH of the game's file as it was
// set aside under BACKUP, or "-" when there is no backup or it is no regular file (a folder). BELOW is "-"
// when the bytes the entry replaced or removed are the game's own, else the (escaped) path, as switcher.ini
// holds it, of the installed package whose file lay there. The record lines are in table order. The checksum
// line is the last: a record whose checksum does not match its bytes (a byte changed, a line lost) is
// damaged, and a damaged record is refused by uninstall and verify (naming it) and never deleted.
//
// Only the first line's number changes when the format does; a reader refuses a number it does not know.
// Version 2 records (first line "lantrix install record 2") have no BELOW field and no checksum line; version
// 1 records ("lantrix install record 1") have no BACKED-UP field either: seven fields to a record line. Both
// are still read (without a checksum to check); version 1 backups can then only be checked for presence.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lantrix {

inline constexpr std::string_view kLantrixFolderName = "lantrix";
inline constexpr std::string_view kInstallRecordFirstLine = "lantrix install record 3";
// The first line of records written before records carried a checksum.
inline constexpr std::string_view kInstallRecordFirstLineVersion2 = "lantrix install record 2";
// The first line of records written before the backups' contents were recorded.
inline constexpr std::string_view kInstallRecordFirstLineVersion1 = "lantrix install record 1";

// A 128-bit XXH3 hash of a file's bytes.
struct ContentHash {
    std::uint64_t high = 0;
    std::uint64_t low = 0;

    bool operator==(const ContentHash&) const = default;
    // 32 lower-case hex digits, high half first.
    std::string hex() const;
    static std::optional<ContentHash> fromHex(std::string_view text);
};

// Hashes bytes given in pieces.
class ContentHasher {
public:
    ContentHasher();
    ~ContentHasher();
    ContentHasher(const ContentHasher&) = delete;
    ContentHasher& operator=(const ContentHasher&) = delete;
    void update(const void* data, std::size_t size);
    ContentHash digest() const;

private:
    void* state_;
};

ContentHash hashBytes(std::string_view bytes);

struct FileHash {
    bool ok = false;
    std::uint64_t size = 0;
    ContentHash hash;
    std::string error; // "REASON: PATH" when !ok
};
// Hashes a regular file (a folder or an unreadable file is an error).
FileHash hashFile(const std::filesystem::path& file);

// One record of the package table as it was installed.
struct InstalledEntry {
    std::uint32_t type = 5;
    std::string storedPath;
    std::string target; // relative to the game folder, '/' separators
    bool wroteFile = false;
    std::uint64_t size = 0; // of the written bytes
    ContentHash hash;       // of the written bytes
    std::string backup;     // relative to the game folder; empty when no backup was made
    // The game's file as it was set aside under `backup`: unknown for a folder and in version 1 records.
    bool backupHashed = false;
    std::uint64_t backupSize = 0;
    ContentHash backupHash;
    // The installed package whose file the entry replaced or removed, as switcher.ini holds it; empty: the
    // game's own file (always so in records of versions 1 and 2).
    std::string below;

    bool operator==(const InstalledEntry&) const = default;
};

struct InstallRecord {
    std::string packagePath; // as switcher.ini holds it
    std::string displayText;
    ContentHash packageHash;
    std::vector<InstalledEntry> entries; // table order

    bool operator==(const InstallRecord&) const = default;
};

// "file", "install-run", "uninstall-run" or "removal" (any other type installs as a file).
std::string_view recordKindName(std::uint32_t type);

std::string formatInstallRecord(const InstallRecord& record);

struct InstallRecordRead {
    std::optional<InstallRecord> record;
    std::string error; // why the record was refused (damaged, unknown version, unreadable)

    explicit operator bool() const { return record.has_value(); }
};
// Refuses a record with another first line, a missing or short "end" line, a field that does not read, an
// escaped text that is not well formed, a stored path over 255 characters or a target that is absolute or
// leaves the game folder.
InstallRecordRead parseInstallRecord(std::string_view bytes);
// Reads a record file; a missing file, a folder or an unreadable file is refused with the reason and path.
InstallRecordRead readInstallRecord(const std::filesystem::path& file);

// game folder / "lantrix"
std::filesystem::path lantrixFolder(const std::filesystem::path& gameFolder);
// The key a package's record is found by: the file name when the package path lies directly in the game
// folder (so a copied or moved game folder keeps its records), else the path as it stands.
std::string packageKey(const std::filesystem::path& gameFolder, std::string_view packagePath);
// Where the record of the package (its path as switcher.ini holds it) lies, whether or not it exists.
std::filesystem::path installRecordFile(const std::filesystem::path& gameFolder,
                                        std::string_view packagePath);

// The absolute path of a game-folder-relative target of a record.
std::filesystem::path targetPath(const std::filesystem::path& gameFolder, std::string_view relativeTarget);

} // namespace lantrix
