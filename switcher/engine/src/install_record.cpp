/*
 * Keeps the lasting account of an install as checked text and computes the content hashes it
 * holds. Writing escapes each free text, joins fields with tabs and closes with an entry count and
 * a checksum; reading undoes this in the same order and gives back either a whole record or an
 * error. Format and parser must therefore change together, with older first lines still accepted.
 * File contents go through a streaming hasher whose update routine is chosen once per process. A
 * record's file name comes from a hash of the package's key, so it is found without an index.
 */
#include "lantrix/install_record.h"

#include "hash_wide.h"
#include "lantrix/installer.h"
#include "lantrix/package.h"
#include "text_fields.h"

#include "kit/files.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

namespace lantrix {

namespace fs = std::filesystem;

namespace {

// Limits the memory used for a file of whatever size, and is also the point from which read-ahead
// advice is given.
constexpr std::size_t kHashReadPiece = 256 * 1024;
// Longer targets than this cannot be a resolved stored path of at most 255 characters plus its backup suffix.
constexpr std::size_t kMaxRecordedPath = 1024;

// v has to be 0 to 15. Escapes come out in upper case and content hashes in lower case; hexValue
// reads both.
char hexDigit(unsigned v) {
    return static_cast<char>(v < 10 ? '0' + v : 'A' + (v - 10));
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// Tab and LF separate fields and lines, so neither may appear raw in a field; '%' is escaped too,
// or unescaping would be ambiguous. A '%' followed by a tab becomes "%25%09".
std::string escapeField(std::string_view text) {
    // The cast keeps bytes from 0x80 up, as in UTF-8 names, from counting as negative and so as
    // control characters where char is signed.
    auto needsEscape = [](char c) { return c == '%' || static_cast<unsigned char>(c) < 0x20; };
    const auto first = std::find_if(text.begin(), text.end(), needsEscape);
    if (first == text.end()) {
        return std::string(text); // the usual field: nothing to escape
    }
    std::string out;
    out.reserve(text.size() + 8);
    out.append(text.begin(), first);
    for (char c : text.substr(static_cast<std::size_t>(first - text.begin()))) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '%' || u < 0x20) {
            out.push_back('%');
            out.push_back(hexDigit(u >> 4));
            out.push_back(hexDigit(u & 0xFu));
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Undoes escapeField and refuses a '%' without two hex digits after it, so a damaged field is not
// taken literally.
std::optional<std::string> unescapeField(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Both digits must lie inside the text: "%4" has size 2 and is refused at i = 0, while
        // "%41" has size 3 and passes.
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int hi = hexValue(text[i + 1]);
        const int lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) {
            return std::nullopt;
        }
        out.push_back(static_cast<char>(hi * 16 + lo));
        // Skips the two digits; the loop's own step passes the '%'.
        i += 2;
    }
    return out;
}

// Empty fields are kept, so the count is one more than the number of tabs: "a\t\tb" gives three
// fields and an empty line gives one. The parser's field counts depend on this. The views point
// into the line's bytes.
std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(
            line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

namespace {

template <typename T> bool readNumber(std::string_view text, T& value) {
    if (text.empty()) {
        return false;
    }
    // The number must fill the whole text. "12x", a leading space or '+', and a value too large
    // for T all fail, though value may already be changed when trailing text is the cause.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// A recorded target or backup: relative, inside the game folder, no empty, "." or ".." component.
bool isRelativeInside(std::string_view path) {
    // targetPath joins a target to the game folder as plain text without a check of its own, so a
    // recorded path that leads outside has to be stopped here.
    if (path.empty() || path.size() > kMaxRecordedPath || path.front() == '/') {
        return false;
    }
    for (std::string_view part : kit::files::splitPath(path)) {
        if (part == "." || part == "..") {
            return false;
        }
    }
    // Looks for "//" in the text itself, so an empty component in the middle is refused whatever
    // splitPath does with it.
    return path.find('\\') == std::string_view::npos && path.find("//") == std::string_view::npos;
}

InstallRecordRead damaged(std::string_view why) {
    InstallRecordRead read;
    read.error = "damaged install record (" + std::string(why) + ")";
    return read;
}

} // namespace

std::string ContentHash::hex() const {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(32, '0');
    for (int i = 0; i < 16; ++i) {
        // i counts hex digits from the low end, so digit 0 of high lands at index 15 and digit 0
        // of low at 31. With high 1 and low 10 the text is fifteen zeros, "1", fifteen zeros, "a".
        text[static_cast<std::size_t>(15 - i)] = kDigits[(high >> (4 * i)) & 0xF];
        text[static_cast<std::size_t>(31 - i)] = kDigits[(low >> (4 * i)) & 0xF];
    }
    return text;
}

std::optional<ContentHash> ContentHash::fromHex(std::string_view text) {
    if (text.size() != 32) {
        return std::nullopt;
    }
    ContentHash hash;
    for (std::size_t i = 0; i < 32; ++i) {
        const int v = hexValue(text[i]);
        if (v < 0) {
            return std::nullopt;
        }
        // The first 16 digits go to high and the rest to low, the order hex() writes. Sixteen
        // shifts of four bits fill each half exactly, so nothing overflows.
        std::uint64_t& half = i < 16 ? hash.high : hash.low;
        half = (half << 4) | static_cast<std::uint64_t>(v);
    }
    return hash;
}

namespace {

using UpdateFunction = void (*)(void*, const void*, std::size_t);

// Gives the library's own update the signature of UpdateFunction, so it can stand beside the wider
// builds.
void updateBaseline(void* state, const void* data, std::size_t size) {
    XXH3_128bits_update(static_cast<XXH3_state_t*>(state), data, size);
}

// The widest build of XXH3's bulk update this processor runs.
UpdateFunction widestUpdate() {
#if defined(LANTRIX_WIDE_HASH) && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();
    // Asked before AVX2 because processors with AVX-512 have AVX2 as well; in the other order this
    // branch would not be reached on them.
    if (__builtin_cpu_supports("avx512f")) {
        return wide_hash::updateAvx512;
    }
    if (__builtin_cpu_supports("avx2")) {
        return wide_hash::updateAvx2;
    }
#endif
    // XXH3 gives the same hash whatever vector width computes it, so a record written on one
    // processor can be compared on another.
    return updateBaseline;
}

UpdateFunction hashUpdate() {
    // A local static is set on the first call, even with several threads calling, and the
    // processor is not asked again for each piece of data.
    static const UpdateFunction chosen = widestUpdate();
    return chosen;
}

} // namespace

ContentHasher::ContentHasher() : state_(XXH3_createState()) {
    // A new XXH3 state has to be reset before the first update.
    XXH3_128bits_reset(static_cast<XXH3_state_t*>(state_));
}

ContentHasher::~ContentHasher() {
    XXH3_freeState(static_cast<XXH3_state_t*>(state_));
}

void ContentHasher::update(const void* data, std::size_t size) {
    hashUpdate()(state_, data, size);
}

// Reading the digest leaves the state as it was, so more data may follow. How the data was cut
// into update calls does not affect the result.
ContentHash ContentHasher::digest() const {
    const XXH128_hash_t h = XXH3_128bits_digest(static_cast<XXH3_state_t*>(state_));
    return ContentHash{h.high64, h.low64};
}

// Gives the same value as a ContentHasher fed the same bytes, so hashes from memory and from files
// can be compared.
ContentHash hashBytes(std::string_view bytes) {
    const XXH128_hash_t h = XXH3_128bits(bytes.data(), bytes.size());
    return ContentHash{h.high64, h.low64};
}

FileHash hashFile(const fs::path& file) {
    FileHash result;
    // O_NOFOLLOW makes a symbolic link as the last component fail to open, so the file it points
    // to is not hashed in its place.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        result.error = kit::files::reasonOf(errno) + ": " + file.string();
        return result;
    }
    struct stat st {};
    // Asks about the open descriptor and not the path, so the check concerns the very file that is
    // read even if the name is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        result.error = "not a file: " + file.string();
        ::close(fd);
        return result;
    }
    // A small file (most game files) gets a buffer of its own size and no read-ahead advice.
    const auto pieceSize = static_cast<std::size_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size) + 1, kHashReadPiece));
    // The byte added to the size lets an empty file have a buffer, since a read of length zero
    // could not be told from the end. A 100-byte file gets 101 bytes; from 262143 bytes on the cap
    // is reached and the advice is given.
    if (pieceSize == kHashReadPiece) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    ContentHasher hasher;
    const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(pieceSize);
    // Counts the bytes actually read, so size and hash describe the same content even if the file
    // grows or shrinks after fstat.
    std::uint64_t total = 0;
    while (true) {
        const ssize_t n = kit::files::readSome(fd, buffer.get(), pieceSize);
        if (n < 0) {
            // The reason is taken before close, which may overwrite errno.
            result.error = kit::files::reasonOf(errno) + ": " + file.string();
            ::close(fd);
            return result;
        }
        if (n == 0) {
            break;
        }
        hasher.update(buffer.get(), static_cast<std::size_t>(n));
        total += static_cast<std::uint64_t>(n);
    }
    ::close(fd);
    result.ok = true;
    result.size = total;
    result.hash = hasher.digest();
    return result;
}

// Every number without a name of its own is called "file". The parser works the name out again
// from the number, so a line where the two disagree is refused.
std::string_view recordKindName(std::uint32_t type) {
    switch (type) {
    case kInstallRunRecord:
        return "install-run";
    case kUninstallRunRecord:
        return "uninstall-run";
    case kRemovalRecord:
        return "removal";
    default:
        return "file";
    }
}

// A record line has nine fields: the word "record", type number, kind, stored path, target,
// written content, backup, backup content and below. A missing value is "-", which keeps the field
// count fixed.
std::string formatInstallRecord(const InstallRecord& record) {
    std::string out;
    out.reserve(256 + record.entries.size() * 200);
    out.append(kInstallRecordFirstLine).push_back('\n');
    out.append("package\t").append(escapeField(record.packagePath)).push_back('\n');
    out.append("display\t").append(escapeField(record.displayText)).push_back('\n');
    out.append("package-hash\t").append(record.packageHash.hex()).push_back('\n');
    for (const InstalledEntry& e : record.entries) {
        out.append("record\t").append(std::to_string(e.type)).push_back('\t');
        out.append(recordKindName(e.type)).push_back('\t');
        out.append(escapeField(e.storedPath)).push_back('\t');
        out.append(escapeField(e.target)).push_back('\t');
        // A written file of 1024 bytes gives "1024:" and 32 hex digits.
        if (e.wroteFile) {
            out.append(std::to_string(e.size)).append(":").append(e.hash.hex());
        } else {
            out.push_back('-');
        }
        out.push_back('\t');
        out.append(e.backup.empty() ? std::string("-") : escapeField(e.backup)).push_back('\t');
        // The backup's hash is written only beside a backup name, because the parser refuses one
        // without the other.
        if (!e.backup.empty() && e.backupHashed) {
            out.append(std::to_string(e.backupSize)).append(":").append(e.backupHash.hex());
        } else {
            out.push_back('-');
        }
        out.push_back('\t');
        out.append(e.below.empty() ? std::string("-") : escapeField(e.below)).push_back('\n');
    }
    out.append("end\t").append(std::to_string(record.entries.size())).push_back('\n');
    // Has to be taken before the checksum line is appended: it covers everything up to and
    // including the LF of the end line, the range the parser hashes again.
    const std::string checksum = hashBytes(out).hex();
    out.append("checksum\t").append(checksum).push_back('\n');
    return out;
}

namespace {

// SIZE ":" HASH, as the WRITTEN and BACKED-UP fields hold them.
bool readSizeAndHash(std::string_view field, std::uint64_t& size, ContentHash& hash) {
    const std::size_t colon = field.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    // fromHex wants exactly 32 digits, so extra text after the hash, a second colon included,
    // refuses the field.
    const std::optional<ContentHash> read = ContentHash::fromHex(field.substr(colon + 1));
    if (!read || !readNumber(field.substr(0, colon), size)) {
        return false;
    }
    hash = *read;
    return true;
}

} // namespace

// Entries are parsed before the checksum is compared, and the two older versions have none, so
// each field is checked on its own. The first failure ends the parse and no partial record is
// returned.
InstallRecordRead parseInstallRecord(std::string_view bytes) {
    InstallRecord record;
    std::size_t pos = 0;
    auto nextLine = [&](std::string_view& line) {
        if (pos >= bytes.size()) {
            return false;
        }
        const std::size_t end = bytes.find('\n', pos);
        if (end == std::string_view::npos) {
            return false; // a last line without its LF was cut short
        }
        line = bytes.substr(pos, end - pos);
        pos = end + 1;
        return true;
    };
    std::string_view line;
    const bool ok = nextLine(line);
    const bool version1 = ok && line == kInstallRecordFirstLineVersion1;
    const bool version2 = ok && line == kInstallRecordFirstLineVersion2;
    const bool version3 = ok && line == kInstallRecordFirstLine;
    if (!ok || (!version3 && !version2 && !version1)) {
        // A first line with the right beginning but an unfamiliar ending gets its own message, so
        // a record in another format is not reported as damaged.
        if (line.rfind("lantrix install record ", 0) == 0) {
            InstallRecordRead read;
            read.error = "install record of an unknown version (" + std::string(line) + ")";
            return read;
        }
        return damaged("first line");
    }
    // Reads the next line as exactly KEY and VALUE. The lines must come in the writer's order, and
    // a raw tab in the value makes a third field and is refused.
    auto keyed = [&](std::string_view key, std::string& value) {
        std::string_view l;
        if (!nextLine(l)) {
            return false;
        }
        const std::vector<std::string_view> f = splitFields(l);
        if (f.size() != 2 || f[0] != key) {
            return false;
        }
        std::optional<std::string> text = unescapeField(f[1]);
        if (!text) {
            return false;
        }
        value = std::move(*text);
        return true;
    };
    std::string hashText;
    if (!keyed("package", record.packagePath) || !keyed("display", record.displayText) ||
        !keyed("package-hash", hashText)) {
        return damaged("package lines");
    }
    const std::optional<ContentHash> packageHash = ContentHash::fromHex(hashText);
    if (!packageHash) {
        return damaged("package hash");
    }
    record.packageHash = *packageHash;
    while (true) {
        if (!nextLine(line)) {
            return damaged("no end line");
        }
        const std::vector<std::string_view> f = splitFields(line);
        if (f.size() == 2 && f[0] == "end") {
            std::size_t count = 0;
            // The count catches record lines lost or added. In versions 1 and 2 the end line must
            // also be the last in the file; version 3 has its checksum line after it.
            if (!readNumber(f[1], count) || count != record.entries.size() ||
                (!version3 && pos != bytes.size())) {
                return damaged("end line");
            }
            if (version3) {
                // Saved before nextLine moves pos. It stands just past the end line's LF, where
                // the writer took its checksum.
                const std::size_t checked = pos;
                std::string_view last;
                if (!nextLine(last) || pos != bytes.size()) {
                    return damaged("no checksum line");
                }
                const std::vector<std::string_view> c = splitFields(last);
                const std::optional<ContentHash> sum =
                    c.size() == 2 && c[0] == "checksum" ? ContentHash::fromHex(c[1]) : std::nullopt;
                if (!sum) {
                    return damaged("checksum line");
                }
                if (*sum != hashBytes(bytes.substr(0, checked))) {
                    return damaged("its checksum does not match its content");
                }
            }
            break;
        }
        // Each version added one field at the end: version 2 the backup's content, version 3
        // below. The earlier fields keep their indexes, so one body reads all three.
        if (f.size() != (version1 ? 7u : version2 ? 8u : 9u) || f[0] != "record") {
            return damaged("record line " + std::to_string(record.entries.size() + 1));
        }
        InstalledEntry e;
        std::optional<std::string> stored = unescapeField(f[3]);
        std::optional<std::string> target = unescapeField(f[4]);
        // The stored path is checked only for length and emptiness, while the target must also be
        // relative and inside the game folder.
        if (!readNumber(f[1], e.type) || f[2] != recordKindName(e.type) || !stored || !target ||
            stored->size() > kMaxStoredPathLength || stored->empty() || !isRelativeInside(*target)) {
            return damaged("record line " + std::to_string(record.entries.size() + 1));
        }
        e.storedPath = std::move(*stored);
        e.target = std::move(*target);
        if (f[5] != "-") {
            if (!readSizeAndHash(f[5], e.size, e.hash)) {
                return damaged("record line " + std::to_string(record.entries.size() + 1));
            }
            e.wroteFile = true;
        }
        if (f[6] != "-") {
            std::optional<std::string> backup = unescapeField(f[6]);
            if (!backup || !isRelativeInside(*backup)) {
                return damaged("record line " + std::to_string(record.entries.size() + 1));
            }
            e.backup = std::move(*backup);
        }
        // The version is tested first because a version 1 line has no f[7]; the same holds for
        // f[8] further down.
        if (!version1 && f[7] != "-") {
            if (e.backup.empty() || !readSizeAndHash(f[7], e.backupSize, e.backupHash)) {
                return damaged("record line " + std::to_string(record.entries.size() + 1));
            }
            e.backupHashed = true;
        }
        if (version3 && f[8] != "-") {
            std::optional<std::string> below = unescapeField(f[8]);
            // The writer puts "-" for an empty value, so an empty field here cannot come from it.
            if (!below || below->empty()) {
                return damaged("record line " + std::to_string(record.entries.size() + 1));
            }
            e.below = std::move(*below);
        }
        record.entries.push_back(std::move(e));
    }
    InstallRecordRead read;
    read.record = std::move(record);
    return read;
}

InstallRecordRead readInstallRecord(const fs::path& file) {
    const kit::files::ReadResult bytes = kit::files::readWholeFile(file);
    if (!bytes.ok) {
        InstallRecordRead read;
        read.error = bytes.error;
        return read;
    }
    InstallRecordRead read = parseInstallRecord(bytes.bytes);
    if (!read) {
        // The parser sees only bytes, so the file's name is added here; a failed read passes on
        // its error unchanged.
        read.error += ": " + file.string();
    }
    return read;
}

fs::path lantrixFolder(const fs::path& gameFolder) {
    return gameFolder / std::string(kLantrixFolderName);
}

// A package directly in the game folder is known by its bare name, so its key stays the same when
// the whole folder moves. If the folder's text is "/games/x/", then "/games/x/a.pkg" becomes
// "a.pkg", but "/games/x/sub/a.pkg" keeps its full path.
std::string packageKey(const fs::path& gameFolder, std::string_view packagePath) {
    const std::string prefix = gameFolderText(gameFolder);
    if (packagePath.size() > prefix.size() && packagePath.substr(0, prefix.size()) == prefix &&
        packagePath.find('/', prefix.size()) == std::string_view::npos) {
        return std::string(packagePath.substr(prefix.size()));
    }
    return std::string(packagePath);
}

// Existing records are found only while the key, the hash and this name pattern stay the same. The
// name takes 27 characters plus the terminator, which fits the buffer.
fs::path installRecordFile(const fs::path& gameFolder, std::string_view packagePath) {
    const std::string key = packageKey(gameFolder, packagePath);
    char name[40];
    std::snprintf(name, sizeof name, "record-%016llx.txt",
                  static_cast<unsigned long long>(XXH3_64bits(key.data(), key.size())));
    return lantrixFolder(gameFolder) / name;
}

fs::path targetPath(const fs::path& gameFolder, std::string_view relativeTarget) {
    // Joined as text and made a path once (targets are relative: the record reader refuses others).
    std::string full = gameFolder.native();
    if (!full.empty() && full.back() != '/') {
        full.push_back('/');
    }
    // Appending text keeps the game folder in front in every case, whereas the path operator '/'
    // would drop it for an absolute right side.
    full.append(relativeTarget);
    return fs::path(std::move(full));
}

} // namespace lantrix
