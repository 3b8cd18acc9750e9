/*
 * Turns stored paths, written with either slash and in any letter case, into paths on a
 * case-sensitive disk. Each part is tried as written first, and only on a miss is the folder's
 * listing searched by folded name. Listings are kept per folder under its device and inode
 * numbers, so code that adds or removes entries has to report it through entryChanged or
 * folderCreated, or a later lookup can miss a new name. forgetAll drops all that was kept.
 */
#include "lantrix/path_resolver.h"

#include "kit/files.h"

#include <algorithm>
#include <sys/stat.h>

namespace lantrix {

namespace fs = std::filesystem;

namespace {

bool entryExists(const fs::path& p) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link whose target is missing still counts as an
    // entry.
    return ::lstat(p.c_str(), &st) == 0;
}

} // namespace

std::string gameFolderText(const fs::path& gameFolder) {
    std::string text = gameFolder.string();
    if (text.empty() || text.back() != '/') {
        text.push_back('/');
    }
    return text;
}

fs::path resolveStoredPath(const fs::path& gameFolder, std::string_view storedPath) {
    return PathResolver(gameFolder).resolve(storedPath);
}

namespace {

// stat follows links, so two routes to one folder give the same key and share one listing.
std::optional<std::pair<std::uint64_t, std::uint64_t>> folderKey(const fs::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return std::pair<std::uint64_t, std::uint64_t>(static_cast<std::uint64_t>(st.st_dev),
                                                   static_cast<std::uint64_t>(st.st_ino));
}

} // namespace

PathResolver::PathResolver(fs::path gameFolder) : gameFolder_(std::move(gameFolder)) {}

// If the game folder holds only Data, "data\New/x.txt" becomes Data/New/x.txt: the first part
// takes its spelling from the disk, the others stay as written.
fs::path PathResolver::resolve(std::string_view storedPath) {
    fs::path current = gameFolder_;
    bool stillOnDisk = true;
    std::size_t start = 0;
    while (start <= storedPath.size()) {
        std::size_t end = start;
        while (end < storedPath.size() && storedPath[end] != '\\' && storedPath[end] != '/') {
            ++end;
        }
        const std::string part(storedPath.substr(start, end - start));
        start = end + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        fs::path next = current / part;
        if (stillOnDisk && !entryExists(next)) {
            if (std::optional<std::string> match = matchIgnoringCase(current, part)) {
                next = current / *match;
            } else {
                // Nothing can exist below a missing folder, so the remaining parts are taken as
                // written without touching the disk.
                stillOnDisk = false;
            }
        }
        current = std::move(next);
    }
    return current;
}

// Gives the name as the folder spells it, or nothing. An exact hit returns before the listing is
// searched, so it wins over other spellings.
std::optional<std::string> PathResolver::entryName(const fs::path& folder, const std::string& name) {
    std::string exact = folder.native();
    if (!exact.empty() && exact.back() != '/') {
        exact.push_back('/');
    }
    exact += name;
    struct stat st {};
    if (::lstat(exact.c_str(), &st) == 0) {
        return name;
    }
    return matchIgnoringCase(folder, name);
}

std::optional<std::string> PathResolver::matchIgnoringCase(const fs::path& folder, const std::string& name) {
    const std::optional<FolderKey> key = folderKey(folder);
    if (!key) {
        return std::nullopt; // a folder that cannot be read has no names
    }
    auto read = [&folder] {
        Listing listing;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), last; !ec && it != last; it.increment(ec)) {
            std::string entry = it->path().filename().string();
            listing[kit::files::foldName(entry)].push_back(std::move(entry));
        }
        return listing;
    };
    const std::string lower = kit::files::foldName(name);
    auto smallest = [&lower](const Listing& listing) -> std::optional<std::string> {
        const auto names = listing.find(lower);
        if (names == listing.end() || names->second.empty()) {
            return std::nullopt;
        }
        // Several entries can differ only in case; taking the smallest makes the answer
        // independent of directory order. Of "File.txt" and "file.txt" the first wins, as 'F'
        // sorts before 'f'.
        return *std::min_element(names->second.begin(), names->second.end());
    };
    auto kept = listings_.find(*key);
    if (kept == listings_.end()) {
        kept = listings_.emplace(*key, read()).first;
    }
    // A name absent from a kept listing is answered as absent without a new read; only a listed
    // name that is gone from disk causes one.
    std::optional<std::string> match = smallest(kept->second);
    if (match && !entryExists(folder / *match)) {
        // Something outside the operation took the name away: read the folder again.
        kept->second = read();
        match = smallest(kept->second);
    }
    return match;
}

// Call this after the disk has changed: what lstat finds at that moment decides whether the name
// is added or dropped.
void PathResolver::entryChanged(const fs::path& path) {
    if (listings_.empty()) {
        return;
    }
    const std::optional<FolderKey> key = folderKey(path.parent_path());
    if (!key) {
        return;
    }
    const auto kept = listings_.find(*key);
    if (kept == listings_.end()) {
        return; // never searched: it is read when it first is
    }
    const std::string name = path.filename().string();
    const std::string lower = kit::files::foldName(name);
    std::vector<std::string>& names = kept->second[lower];
    const auto at = std::find(names.begin(), names.end(), name);
    const bool onDisk = entryExists(path);
    if (onDisk && at == names.end()) {
        names.push_back(name);
    } else if (!onDisk && at != names.end()) {
        names.erase(at);
    }
    // The lookup with [] above may have created an empty list for this name, which must not stay
    // behind as a key.
    if (names.empty()) {
        kept->second.erase(lower);
    }
}

void PathResolver::folderCreated(const fs::path& folder) {
    entryChanged(folder);
    // A new folder is empty; names kept under its key belong to a deleted folder whose inode it reuses.
    if (const std::optional<FolderKey> key = folderKey(folder)) {
        listings_.erase(*key);
    }
}

void PathResolver::forgetAll() {
    listings_.clear();
}

} // namespace lantrix
