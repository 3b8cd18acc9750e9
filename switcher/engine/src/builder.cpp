#include "lantrix/builder.h"

#include "kit/temporary_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <ostream>
#include <streambuf>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace lantrix {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCopyPiece = 256u << 10;

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lowerAscii);
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return lower(a) == lower(b);
}

std::string withBackslashes(std::string text) {
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

// The text of a scanned path as on Windows: the native separator turned into '\'.
std::string windowsText(const fs::path& path) {
    return withBackslashes(path.string());
}

// Where the stored paths begin inside the scanned paths: just after the backslash of the data folder's own
// "\data" component (the last one of the folder), so that a parent folder such as /home/dataman does not
// count; a folder that only contains "\data" inside a name falls back to the first "\data" of each file.
std::optional<std::size_t> dataAnchor(std::string folderText) {
    while (folderText.size() > 1 && folderText.back() == '\\') {
        folderText.pop_back();
    }
    const std::string low = lower(folderText);
    for (std::size_t at = low.rfind("\\data"); at != std::string::npos;
         at = at == 0 ? std::string::npos : low.rfind("\\data", at - 1)) {
        const std::size_t after = at + 5;
        if (after == low.size() || low[after] == '\\') {
            return at + 1;
        }
        if (at == 0) {
            break;
        }
    }
    return std::nullopt;
}

std::optional<std::string> storedPathOf(const std::string& fileText, std::optional<std::size_t> anchor) {
    if (anchor && *anchor <= fileText.size()) {
        return fileText.substr(*anchor);
    }
    const std::size_t at = lower(fileText).find("\\data");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    return fileText.substr(at + 1);
}

BuildPreparation refused(std::string message) {
    BuildPreparation result;
    result.status = BuildPreparation::Status::Refused;
    result.message = std::move(message);
    return result;
}

// The folders being scanned, outermost first, by device and inode.
struct FolderStack {
    std::vector<std::pair<dev_t, ino_t>> open;
};

// Scans one folder: the names and types its listing gives (no stat for entries whose type it tells), read
// whole before any sub-folder is entered, so the order is the file system's own.
void scanInto(const std::string& folder, std::vector<std::string>& out, FolderStack& stack) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    struct stat own {};
    if (::fstat(::dirfd(dir), &own) != 0 ||
        std::find(stack.open.begin(), stack.open.end(), std::pair{own.st_dev, own.st_ino}) !=
            stack.open.end()) {
        ::closedir(dir); // a folder that links back into itself is not entered twice
        return;
    }
    std::string prefix = folder;
    if (prefix.empty() || prefix.back() != '/') {
        prefix.push_back('/');
    }
    struct Listed {
        std::string path;
        bool folder;
    };
    std::vector<Listed> listing;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat target {};
            isFolder = ::fstatat(::dirfd(dir), entry->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
        }
        std::string path; // sized exactly: a large mod keeps thousands of these
        path.reserve(prefix.size() + name.size());
        path.append(prefix).append(name);
        listing.push_back({std::move(path), isFolder});
    }
    ::closedir(dir);
    stack.open.emplace_back(own.st_dev, own.st_ino);
    for (Listed& entry : listing) {
        if (entry.folder) {
            scanInto(entry.path, out, stack);
        } else {
            out.push_back(std::move(entry.path));
        }
    }
    stack.open.pop_back();
}

int clampToInt(std::uint64_t n) {
    return n > static_cast<std::uint64_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                           : static_cast<int>(n);
}

// An open file descriptor, closed when it goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }
    ~FileDescriptor() { reset(); }
    explicit operator bool() const { return fd_ >= 0; }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = -1;
    }

private:
    int fd_;
};

// Opens the mod's files relative to their folder, which is opened once for all its files in a row (the
// scan lists a folder's files together), so no file open walks the whole path again. FIFOs and devices
// open without blocking and are refused as no regular file.
class SourceOpener {
public:
    int open(const std::string& path) {
        constexpr int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos || slash == 0 || slash + 1 == path.size()) {
            return ::open(path.c_str(), flags);
        }
        const std::string_view folder(path.data(), slash);
        if (!folder_ || folder != folderPath_) {
            folderPath_.assign(folder);
            folder_ = FileDescriptor(::open(folderPath_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        }
        if (!folder_) {
            return ::open(path.c_str(), flags);
        }
        return ::openat(folder_.get(), path.c_str() + slash + 1, flags);
    }

private:
    std::string folderPath_;
    FileDescriptor folder_;
};

// The package's contents, written in order at the package file's offset. Small files gather in one buffer
// that is written in pieces of kCopyPiece (pieces of 1 MiB and more write several times slower on common
// file systems); a file of a piece or more is copied by the kernel (copy_file_range) where the two file
// systems allow it, else through the buffer.
class ContentOutput {
public:
    enum class Copy { Done, SourceShort, WriteFailed };

    explicit ContentOutput(kit::files::TemporaryFile& file)
        : file_(file), buffer_(std::make_unique<char[]>(kCopyPiece)) {}

    // Appends exactly `size` bytes of the source, read from its start.
    Copy copy(int source, std::uint64_t size) {
        if (size < kCopyPiece) {
            if (size > kCopyPiece - fill_ && !flush()) {
                return Copy::WriteFailed;
            }
            if (!readFully(source, buffer_.get() + fill_, static_cast<std::size_t>(size))) {
                return Copy::SourceShort;
            }
            fill_ += static_cast<std::size_t>(size);
            return Copy::Done;
        }
        if (!flush()) {
            return Copy::WriteFailed;
        }
        std::uint64_t left = size;
#ifdef __linux__
        while (kernelCopy_ && left > 0) {
            const ssize_t n =
                ::copy_file_range(source, nullptr, file_.fd(), nullptr,
                                  static_cast<std::size_t>(std::min<std::uint64_t>(left, 1u << 30)), 0);
            if (n > 0) {
                left -= static_cast<std::uint64_t>(n);
            } else if (n == 0) {
                return Copy::SourceShort;
            } else if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                       errno == EBADF || errno == EPERM) {
                kernelCopy_ =
                    false; // both offsets stand after the bytes copied so far; go on through the buffer
            } else if (errno != EINTR) {
                file_.fail(errno);
                return Copy::WriteFailed;
            }
        }
#endif
        while (left > 0) {
            const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, kCopyPiece));
            if (!readFully(source, buffer_.get(), piece)) {
                return Copy::SourceShort;
            }
            fill_ = piece;
            if (!flush()) {
                return Copy::WriteFailed;
            }
            left -= piece;
        }
        return Copy::Done;
    }

    bool flush() {
        const bool written = file_.write(std::string_view(buffer_.get(), fill_));
        fill_ = 0;
        return written;
    }

private:
    static bool readFully(int source, char* into, std::size_t size) {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::read(source, into + done, size - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    kit::files::TemporaryFile& file_;
    std::unique_ptr<char[]> buffer_;
    std::size_t fill_ = 0;
    bool kernelCopy_ = true;
};

// The stream the package's head is written through: straight into the start of the package file, in front
// of the contents already written there.
class HeadWriter : public std::streambuf {
public:
    explicit HeadWriter(kit::files::TemporaryFile& file) : file_(file) {}
    std::uint64_t written() const { return offset_; }
    bool failed() const { return failed_; }

protected:
    std::streamsize xsputn(const char* bytes, std::streamsize count) override {
        if (failed_ || !file_.writeAt(offset_, std::string_view(bytes, static_cast<std::size_t>(count)))) {
            failed_ = true;
            return 0;
        }
        offset_ += static_cast<std::uint64_t>(count);
        return count;
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        const char byte = traits_type::to_char_type(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }

private:
    kit::files::TemporaryFile& file_;
    std::uint64_t offset_ = 0;
    bool failed_ = false;
};

} // namespace

std::string sourceFailedMessage(std::string_view path) {
    return "Failed to open file " + std::string(path) + " Aborting.";
}

std::string sourceTooBigMessage(std::string_view path, std::uint64_t size) {
    return "File " + std::string(path) + " is " + std::to_string(size) +
           " bytes, over the RMOD format's limit of " + std::to_string(kMaxPackageBytes) +
           " bytes (4 GiB) for one file.";
}

std::string packageTooBigMessage(std::string_view path, std::uint64_t total) {
    return "With file " + std::string(path) + " the RMOD would be " + std::to_string(total) +
           " bytes, over the RMOD format's limit of " + std::to_string(kMaxPackageBytes) + " bytes (4 GiB).";
}

float parseVersion(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    if (i < text.size() && text[i] == '+') {
        ++i;
    }
    float value = 0.0f;
    const auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) {
        return 0.0f;
    }
    return ec == std::errc{} ? value : 0.0f;
}

bool isVersionNumber(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) {
        ++begin;
    }
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    if (begin == end) {
        return true;
    }
    std::size_t i = begin;
    if (text[i] == '+' || text[i] == '-') {
        ++i;
    }
    std::size_t digits = 0;
    std::size_t points = 0;
    for (std::size_t j = i; j < end; ++j) {
        if (text[j] >= '0' && text[j] <= '9') {
            ++digits;
        } else if (text[j] == '.') {
            ++points;
        } else {
            return false;
        }
    }
    if (digits == 0 || points > 1) {
        return false;
    }
    float value = 0.0f;
    const auto [last, ec] = std::from_chars(text.data() + i, text.data() + end, value);
    return ec == std::errc{} && last == text.data() + end;
}

std::string versionNotNumberMessage(std::string_view text) {
    return "The mod version \"" + std::string(text) + "\" is not a number; type it as digits, such as 1.5.";
}

namespace {

// The code points of a UTF-8 text with the bytes each takes; nothing when the text is no valid UTF-8.
std::optional<std::vector<std::pair<char32_t, std::string_view>>> codePoints(std::string_view text) {
    std::vector<std::pair<char32_t, std::string_view>> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t follow = 0;
        char32_t code = c;
        if (c >= 0x80) {
            if ((c & 0xE0) == 0xC0) {
                follow = 1;
                code = c & 0x1F;
            } else if ((c & 0xF0) == 0xE0) {
                follow = 2;
                code = c & 0x0F;
            } else if ((c & 0xF8) == 0xF0) {
                follow = 3;
                code = c & 0x07;
            } else {
                return std::nullopt;
            }
        }
        if (follow > 0 && i + follow >= text.size()) {
            return std::nullopt;
        }
        for (std::size_t k = 1; k <= follow; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return std::nullopt;
            }
            code = (code << 6) | (next & 0x3F);
        }
        constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (code < least[follow] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
            return std::nullopt;
        }
        out.emplace_back(code, text.substr(i, follow + 1));
        i += follow + 1;
    }
    return out;
}

// The field as Latin-1 bytes, or nothing when it holds a character beyond Latin-1.
std::optional<std::string> latin1Of(std::string_view utf8) {
    const auto points = codePoints(utf8);
    if (!points) {
        return std::string(utf8);
    }
    std::string out;
    out.reserve(utf8.size());
    for (const auto& [code, bytes] : *points) {
        if (code > 0xFF) {
            return std::nullopt;
        }
        out.push_back(static_cast<char>(static_cast<unsigned char>(code)));
    }
    return out;
}

} // namespace

std::string unstorableTextMessage(std::string_view fieldLabel, std::string_view utf8Text) {
    const auto points = codePoints(utf8Text);
    if (!points) {
        return std::string();
    }
    std::vector<std::string_view> found;
    for (const auto& [code, bytes] : *points) {
        if (code > 0xFF && std::find(found.begin(), found.end(), bytes) == found.end()) {
            found.push_back(bytes);
        }
    }
    if (found.empty()) {
        return std::string();
    }
    std::string message =
        "The " + std::string(fieldLabel) + " holds characters that a package cannot store: ";
    for (std::size_t i = 0; i < found.size(); ++i) {
        message.append(i == 0 ? "\"" : ", \"").append(found[i]).append("\"");
    }
    message += ". Use letters, digits and signs of the Western European (Latin-1) set instead.";
    return message;
}

std::string takeTypedTexts(BuildOptions& options) {
    const std::pair<const char*, std::string*> fields[] = {
        {"mod name", &options.modName},
        {"mod version", &options.versionText},
        {"list of files to remove", &options.filesToRemove},
        {"pre-install executable", &options.preInstall},
        {"post-install executable", &options.postInstall},
        {"pre-uninstall executable", &options.preUninstall},
        {"post-uninstall executable", &options.postUninstall},
    };
    for (const auto& [label, field] : fields) {
        std::string message = unstorableTextMessage(label, *field);
        if (!message.empty()) {
            return message;
        }
    }
    for (const auto& [label, field] : fields) {
        *field = latin1Of(*field).value_or(*field);
    }
    return std::string();
}

bool containsDataFolder(std::string_view path) {
    return lower(withBackslashes(std::string(path))).find("\\data") != std::string::npos;
}

std::vector<std::string> scanFolderTexts(const std::string& folder) {
    std::vector<std::string> out;
    FolderStack stack;
    scanInto(folder, out, stack);
    return out;
}

std::vector<fs::path> scanFolder(const fs::path& folder) {
    std::vector<fs::path> out;
    for (std::string& text : scanFolderTexts(folder.string())) {
        out.emplace_back(std::move(text));
    }
    return out;
}

BuildPreparation prepareBuild(const BuildOptions& options) {
    BuildPlan plan;
    plan.version = parseVersion(options.versionText);
    plan.modName = options.modName.empty() ? std::string(kUnnamedMod) : options.modName;

    if (!containsDataFolder(options.dataFolder)) {
        BuildPreparation result;
        result.status = BuildPreparation::Status::SelectFolder;
        result.message = kSelectDataFolder;
        return result;
    }
    if (!isVersionNumber(options.versionText)) {
        return refused(versionNotNumberMessage(options.versionText));
    }
    std::vector<std::string> files = scanFolderTexts(options.dataFolder);
    if (files.empty()) {
        return refused(std::string(kEmptyDataFolder));
    }
    const std::optional<std::size_t> anchor = dataAnchor(windowsText(fs::path(options.dataFolder)));

    // Program slots in slot order: pre-install, pre-uninstall, post-install, post-uninstall.
    const std::string preInstall = withBackslashes(options.preInstall);
    const std::string preUninstall = withBackslashes(options.preUninstall);
    const std::string postInstall = withBackslashes(options.postInstall);
    const std::string postUninstall = withBackslashes(options.postUninstall);

    std::vector<BuildEntry> list;
    // The files, up to four program slots and at most one removal per line of the box.
    list.reserve(
        files.size() + 4 + 1 +
        static_cast<std::size_t>(std::count_if(options.filesToRemove.begin(), options.filesToRemove.end(),
                                               [](char c) { return c == '\r' || c == '\n'; })));
    for (std::string& file : files) {
        BuildEntry entry;
        entry.record.type = kFileRecord;
        // A path without "\data" gets no stored path; the write refuses it with "Bad path!!".
        entry.record.path = storedPathOf(withBackslashes(file), anchor).value_or(std::string());
        entry.source = std::move(file); // each scanned path is kept once, in its entry
        list.push_back(std::move(entry));
    }
    std::vector<std::string>().swap(files);
    auto findFile = [&](const std::string& slot) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (equalsIgnoringCase(list[i].record.path, slot)) {
                return i;
            }
        }
        return std::nullopt;
    };
    auto runEntry = [](std::uint32_t type, const std::string& text) {
        BuildEntry entry;
        entry.record.type = type;
        entry.record.path = text;
        return entry;
    };
    bool preInstallMoved = false;
    bool postUninstallMoved = false;
    if (!preInstall.empty()) {
        if (auto found = findFile(preInstall)) {
            std::swap(list[*found], list.front());
            preInstallMoved = true;
        }
    }
    if (!postUninstall.empty()) {
        if (auto found = findFile(postUninstall)) {
            std::swap(list[*found], list.back());
            postUninstallMoved = true;
        }
    }
    if (!preInstall.empty()) {
        list.insert(list.begin() + (preInstallMoved ? 1 : 0), runEntry(kInstallRunRecord, preInstall));
    }
    if (!preUninstall.empty()) {
        list.insert(list.begin(), runEntry(kUninstallRunRecord, preUninstall));
    }
    if (!postUninstall.empty()) {
        list.insert(postUninstallMoved ? list.end() - 1 : list.end(),
                    runEntry(kUninstallRunRecord, postUninstall));
    }
    if (!postInstall.empty()) {
        list.push_back(runEntry(kInstallRunRecord, postInstall));
    }

    // Files to remove: one per line, each starting at data\ and never leaving the game folder.
    const std::string removals = withBackslashes(options.filesToRemove);
    std::size_t start = 0;
    while (start < removals.size()) {
        std::size_t end = removals.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            end = removals.size();
        }
        const std::string line = removals.substr(start, end - start);
        start = end + 1;
        if (line.empty()) {
            continue;
        }
        if (lower(line).find("data\\") == std::string::npos || !isSafeStoredPath(line) ||
            line.size() > kMaxStoredPathLength) {
            return refused(std::string(kRemovalMustStartAtData));
        }
        list.push_back(runEntry(kRemovalRecord, line));
    }

    // Every stored path must be usable at install: safe, no two files or removals for one target, and no
    // removed folder holding a file of the package or another removal. The records are lent to the check
    // and taken back, so a large mod's paths are not copied for it.
    std::vector<Record> records;
    std::vector<std::size_t> lentFrom;
    records.reserve(list.size());
    lentFrom.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list[i].record.path.empty()) { // a file without a stored path is refused at the write
            records.push_back(std::move(list[i].record));
            lentFrom.push_back(i);
        }
    }
    std::string error = checkStoredPaths(records);
    for (std::size_t i = 0; i < records.size(); ++i) {
        list[lentFrom[i]].record = std::move(records[i]);
    }
    std::vector<Record>().swap(records);
    std::vector<std::size_t>().swap(lentFrom);
    if (error.rfind(kDuplicatePath, 0) == 0) {
        // Name both files of the pair, the one met first and the one that repeats its target.
        std::unordered_map<std::string, std::size_t> targets;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Record& record = list[i].record;
            if ((record.type != kFileRecord && record.type != kRemovalRecord) || record.path.empty()) {
                continue;
            }
            auto [it, fresh] = targets.emplace(storedPathKey(record.path), i);
            if (!fresh) {
                return refused(std::string(kDuplicatePath) + list[it->second].record.path + " and " +
                               record.path);
            }
        }
    }
    if (!error.empty()) {
        return refused(error);
    }

    BuildPreparation result;
    result.status = BuildPreparation::Status::Ready;
    plan.entries = std::move(list);
    result.plan = std::move(plan);
    return result;
}

BuildResult writePackageFile(const BuildPlan& plan, const fs::path& packagePath, Progress* progress) {
    BuildResult result;
    std::size_t listed = 0;
    for (const BuildEntry& entry : plan.entries) {
        if (entry.record.type != kRemovalRecord) {
            ++listed;
        }
    }
    if (listed == 0) {
        result.messages = {std::string(kPackageFailed)};
        return result;
    }
    std::error_code ec;
    if (fs::is_directory(packagePath, ec)) {
        result.messages = {std::string(kPackageOpenFailed) + "\ncannot write " + packagePath.string() +
                           ": it is a folder"};
        return result;
    }
    // What a pack that was killed left in this folder goes first; a pack running meanwhile keeps its file.
    kit::files::removeAbandonedParts(packagePath.parent_path());
    kit::files::TemporaryFile out;
    if (!out.open(packagePath)) {
        result.messages = {std::string(kPackageOpenFailed) + "\n" + out.error()};
        return result;
    }
    auto fail = [&](std::vector<std::string> messages) {
        out.discard();
        result.ok = false;
        result.messages = std::move(messages);
        return result;
    };

    // The contents go behind the place of the header, the table and the data-length field, whose size the
    // stored paths alone decide; the head is written last, when every record's size is known.
    std::uint64_t headSize = kHeaderSize + 4;
    for (const BuildEntry& entry : plan.entries) {
        headSize += kRecordFixedSize + entry.record.path.size() + 1;
    }
    if (!out.seek(headSize)) {
        return fail({out.error(), std::string(kPackageFailed)});
    }

    const int maximum = clampToInt(5ull * listed);
    int position = 0;
    if (progress != nullptr) {
        progress->setRange(0, maximum);
        progress->setPosition(0);
    }
    std::vector<Record> records;
    records.reserve(plan.entries.size());
    SourceOpener sources;
    ContentOutput output(out);
    std::uint64_t total = headSize;
    for (const BuildEntry& entry : plan.entries) {
        Record record = entry.record;
        record.reserved = kReservedWord;
        if (entry.source.empty()) {
            record.size = 0;
        } else {
            // The size is the open file's, so it is the size of the very bytes copied below.
            FileDescriptor source(sources.open(entry.source));
            struct stat status {};
            if (!source || ::fstat(source.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
                return fail({sourceFailedMessage(entry.source), std::string(kPackageFailed)});
            }
            const auto size = static_cast<std::uint64_t>(status.st_size);
            if (size > kMaxPackageBytes) {
                return fail({sourceFailedMessage(entry.source), sourceTooBigMessage(entry.source, size),
                             std::string(kPackageFailed)});
            }
            if (record.path.empty()) {
                return fail({std::string(kBadPath), std::string(kPackageFailed)});
            }
            if (record.path.size() > kMaxStoredPathLength) {
                return fail({std::string(kBadPath), std::string(kPackageFailed)});
            }
            if (total + size > kMaxPackageBytes) {
                return fail({packageTooBigMessage(entry.source, total + size), std::string(kPackageFailed)});
            }
            record.size = static_cast<std::uint32_t>(size);
            if (progress != nullptr) {
                progress->setPosition(++position);
            }
            switch (output.copy(source.get(), size)) {
            case ContentOutput::Copy::Done:
                break;
            case ContentOutput::Copy::SourceShort: // the file shrank or became unreadable since it was opened
                return fail({sourceFailedMessage(entry.source), std::string(kPackageFailed)});
            case ContentOutput::Copy::WriteFailed:
                return fail({out.error(), std::string(kPackageFailed)});
            }
            total += size;
            if (progress != nullptr) {
                position = std::min(maximum, position + 4);
                progress->setPosition(position);
            }
        }
        if (record.path.size() > kMaxStoredPathLength) {
            return fail({std::string(kBadPath), std::string(kPackageFailed)});
        }
        records.push_back(std::move(record));
    }
    if (!output.flush()) {
        return fail({out.error(), std::string(kPackageFailed)});
    }

    // The package's own writer lays out the head; the contents it asks for already stand behind it.
    HeadWriter headBuffer(out);
    std::ostream head(&headBuffer);
    const bool written = writePackage(head, plan.modName, plan.version, records,
                                      [](std::size_t, std::ostream&) { return true; });
    if (!written || headBuffer.failed() || headBuffer.written() != headSize) {
        return fail(
            {out.error().empty() ? std::string(kPackageFailed) : out.error(), std::string(kPackageFailed)});
    }
    // Flushed, permissions of the package it replaces, renamed into place, folder flushed.
    if (const kit::files::WriteResult committed = out.commit(); !committed.ok) {
        return fail({committed.error, std::string(kPackageFailed)});
    }
    if (progress != nullptr) {
        progress->setPosition(maximum);
    }
    result.ok = true;
    result.messages = {std::string(kPackageCreated)};
    return result;
}

} // namespace lantrix
