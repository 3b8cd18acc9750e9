#pragma once
// What every operation on a game folder uses to find its way in it: whether a name is on disk, paths
// relative to the game folder, a failure's cause line, the text a package is stored under in switcher.ini,
// and switcher.ini read (under the game folder's lock when the operation changes anything).

#include "game_lock.h"
#include "lantrix/error_log.h"
#include "lantrix/state.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lantrix::detail {

// The piece in which files are read, copied and hashed.
inline constexpr std::size_t kCopyPiece = 256 * 1024;

// True when the name exists (a dangling symlink too).
bool onDisk(const std::filesystem::path& p);
// `p` relative to the game folder, '/' separators.
std::string relativeTo(const std::filesystem::path& game, const std::filesystem::path& p);
// REASON ": " PATH.
std::string causeLine(int error, const std::filesystem::path& path);
bool hasLineBreak(std::string_view text);
// The first folder on the way from the game folder to `relativeTarget` ('/' separators) that is a symbolic
// link, or nothing.
std::optional<std::filesystem::path> symlinkOnTheWay(const std::filesystem::path& game,
                                                     std::string_view relativeTarget);

// The text stored for a package: game folder + name for a package of the game folder, else its full path.
std::string storedPackagePath(const std::filesystem::path& gameFolder,
                              const std::filesystem::path& packagePath);
// True when the installed package (as switcher.ini holds it) and `wanted` are the same package file.
bool samePackageFile(const std::filesystem::path& game, const std::string& installed,
                     const std::string& wanted);

struct StateRead {
    bool ok = false;
    std::string error;
    std::optional<std::string> bytes; // nothing when there is no switcher.ini
    SwitcherState state;
};
StateRead readStateChecked(const std::filesystem::path& game);

struct LockedState {
    std::optional<GameFolderLock> lock;
    StateRead state;
    std::string error;
};
// Takes the game folder's lock and reads switcher.ini under it; on failure the lock is not held and `error`
// says why (also logged).
LockedState lockAndRead(const std::filesystem::path& game, ErrorLog& log);

} // namespace lantrix::detail
