#pragma once
// Where a stored path of a package lands in the game folder. The game's own file system ignores case, so a
// stored path names an existing file or folder of any case (kit::files::foldName).

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lantrix {

// The game folder as text with a separator at its end, the prefix of every full path the switcher shows.
std::string gameFolderText(const std::filesystem::path& gameFolder);

// Resolves a stored path below the game folder component by component: an existing entry of the exact name,
// else an existing entry that matches ignoring case by kit::files::foldName (the smallest name when several
// do), else the package's spelling. For one path; an operation that resolves many uses a PathResolver.
std::filesystem::path resolveStoredPath(const std::filesystem::path& gameFolder, std::string_view storedPath);

// Resolves stored paths as resolveStoredPath() does, for the length of one operation (a package install or
// uninstall). A folder that has to be searched ignoring case is read once and its names kept, so a folder of
// thousands of files costs one listing rather than one per file. The exact name is always looked up on disk
// first; the kept names are consulted only when it is missing. The operation keeps them true: it reports
// every entry it made, moved or deleted (entryChanged), every folder it made (folderCreated), and after a
// program of the package has run, which may have changed anything, it calls forgetAll().
class PathResolver {
public:
    explicit PathResolver(std::filesystem::path gameFolder);

    std::filesystem::path resolve(std::string_view storedPath);
    // The name on disk of `name` in `folder`: the exact name when it exists, else one that matches ignoring
    // case (foldName); nothing when neither does.
    std::optional<std::string> entryName(const std::filesystem::path& folder, const std::string& name);

    // The entry at `path` may have appeared or vanished (a file written, a name moved to or from its backup,
    // a file deleted): the kept names of its folder follow what is on disk now.
    void entryChanged(const std::filesystem::path& path);
    // A folder the operation made: it is empty, and it is a new name in its own folder.
    void folderCreated(const std::filesystem::path& folder);
    void forgetAll();

private:
    // The names of one folder: folded name (foldName) -> the names on disk that fold to it.
    using Listing = std::unordered_map<std::string, std::vector<std::string>>;
    // A folder is known by its device and inode, so it keeps its names when it is moved to its backup name
    // and two spellings (or a symbolic link) of one folder share them.
    using FolderKey = std::pair<std::uint64_t, std::uint64_t>;

    std::optional<std::string> matchIgnoringCase(const std::filesystem::path& folder,
                                                 const std::string& name);

    std::filesystem::path gameFolder_;
    std::map<FolderKey, Listing> listings_;
};

} // namespace lantrix
