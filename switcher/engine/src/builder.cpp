#include "lantrix/builder.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <limits>
#include <set>
#include <unistd.h>
#include <unordered_map>

namespace lantrix {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCopyChunk = 1u << 20;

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

void scanInto(const fs::path& folder, std::vector<fs::path>& out, std::set<fs::path>& open) {
    std::error_code ec;
    const fs::path canonical = fs::canonical(folder, ec);
    if (ec || !open.insert(canonical).second) {
        return; // a folder that links back into itself is not entered twice
    }
    std::vector<fs::path> listing;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        listing.push_back(it->path());
    }
    for (const fs::path& entry : listing) {
        std::error_code statEc;
        if (fs::is_directory(entry, statEc)) {
            scanInto(entry, out, open);
        } else {
            out.push_back(entry);
        }
    }
    open.erase(canonical);
}

int clampToInt(std::uint64_t n) {
    return n > static_cast<std::uint64_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                           : static_cast<int>(n);
}

} // namespace

std::string sourceFailedMessage(std::string_view path) {
    return "Failed to open file " + std::string(path) + " Aborting.";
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

bool containsDataFolder(std::string_view path) {
    return lower(withBackslashes(std::string(path))).find("\\data") != std::string::npos;
}

std::vector<fs::path> scanFolder(const fs::path& folder) {
    std::vector<fs::path> out;
    std::set<fs::path> open;
    scanInto(folder, out, open);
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
    const std::vector<fs::path> files = scanFolder(options.dataFolder);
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
    list.reserve(files.size() + 4);
    for (const fs::path& file : files) {
        BuildEntry entry;
        entry.source = file;
        entry.record.type = kFileRecord;
        const std::string text = windowsText(file);
        // A path without "\data" gets no stored path; the write refuses it with "Bad path!!".
        entry.record.path = storedPathOf(text, anchor).value_or(std::string());
        list.push_back(std::move(entry));
    }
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

    // Every stored path must be usable at install: safe, and no two files or removals for one target.
    for (const BuildEntry& entry : list) {
        const bool badPath = !entry.source.empty() && entry.record.path.empty(); // refused at the write
        if (!badPath && !isSafeStoredPath(entry.record.path)) {
            return refused(std::string(kUnsafePath) + entry.record.path);
        }
    }
    std::unordered_map<std::string, std::string> targets;
    for (const BuildEntry& entry : list) {
        if ((entry.record.type != kFileRecord && entry.record.type != kRemovalRecord) ||
            entry.record.path.empty()) {
            continue;
        }
        auto [it, fresh] = targets.emplace(storedPathKey(entry.record.path), entry.record.path);
        if (!fresh) {
            return refused(std::string(kDuplicatePath) + it->second + " and " + entry.record.path);
        }
    }

    // A removed folder that holds a file of the package, or another removal.
    std::vector<Record> records;
    for (const BuildEntry& entry : list) {
        if (!entry.record.path.empty()) {
            records.push_back(entry.record);
        }
    }
    if (std::string error = checkStoredPaths(records); !error.empty()) {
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
        result.messages = {std::string(kPackageOpenFailed)};
        return result;
    }
    const fs::path temporary = packagePath.parent_path() / ("." + packagePath.filename().string() + ".part-" +
                                                            std::to_string(::getpid()));
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
        result.messages = {std::string(kPackageOpenFailed)};
        return result;
    }
    auto fail = [&](std::vector<std::string> messages) {
        out.close();
        std::error_code removeEc;
        fs::remove(temporary, removeEc);
        result.ok = false;
        result.messages = std::move(messages);
        return result;
    };

    const int maximum = clampToInt(5ull * listed);
    int position = 0;
    if (progress != nullptr) {
        progress->setRange(0, maximum);
        progress->setPosition(0);
    }
    std::vector<Record> records;
    records.reserve(plan.entries.size());
    for (const BuildEntry& entry : plan.entries) {
        Record record = entry.record;
        record.reserved = kReservedWord;
        if (entry.source.empty()) {
            record.size = 0;
        } else {
            std::error_code statEc;
            const fs::file_status status = fs::status(entry.source, statEc);
            const std::uintmax_t size = statEc ? 0 : fs::file_size(entry.source, statEc);
            if (statEc || !fs::is_regular_file(status) || size > std::numeric_limits<std::uint32_t>::max()) {
                return fail({sourceFailedMessage(entry.source.string()), std::string(kPackageFailed)});
            }
            if (record.path.empty()) {
                return fail({std::string(kBadPath), std::string(kPackageFailed)});
            }
            record.size = static_cast<std::uint32_t>(size);
            if (progress != nullptr) {
                progress->setPosition(++position);
            }
        }
        if (record.path.size() > kMaxStoredPathLength) {
            return fail({std::string(kBadPath), std::string(kPackageFailed)});
        }
        records.push_back(std::move(record));
    }

    std::string failedSource;
    std::string buffer;
    const bool written =
        writePackage(out, plan.modName, plan.version, records, [&](std::size_t i, std::ostream& o) {
            const BuildEntry& entry = plan.entries[i];
            std::ifstream in(entry.source, std::ios::binary);
            std::uint64_t left = records[i].size;
            buffer.resize(static_cast<std::size_t>(
                std::min<std::uint64_t>(std::max<std::uint64_t>(left, 1), kCopyChunk)));
            while (in && left > 0) {
                const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
                if (!in.read(buffer.data(), static_cast<std::streamsize>(chunk))) {
                    break;
                }
                o.write(buffer.data(), static_cast<std::streamsize>(chunk));
                left -= chunk;
            }
            if (!in || left > 0) {
                // The file vanished or shrank since it was examined.
                failedSource = entry.source.string();
                return false;
            }
            if (progress != nullptr) {
                position = std::min(maximum, position + 4);
                progress->setPosition(position);
            }
            return static_cast<bool>(o);
        });
    if (!written) {
        if (!failedSource.empty()) {
            return fail({sourceFailedMessage(failedSource), std::string(kPackageFailed)});
        }
        return fail({std::string(kPackageFailed)});
    }
    out.close();
    if (!out || std::rename(temporary.c_str(), packagePath.c_str()) != 0) {
        return fail({std::string(kPackageFailed)});
    }
    if (progress != nullptr) {
        progress->setPosition(maximum);
    }
    result.ok = true;
    result.messages = {std::string(kPackageCreated)};
    return result;
}

} // namespace lantrix
