/*
 * Gives the game folder operations their shared path checks and their access to switcher.ini.
 * Reading treats a file that does not exist as a valid blank state and an unreadable one as an
 * error. An operation that changes the folder goes through lockAndRead, which takes the lock
 * before reading, so the state it works from cannot be altered meanwhile by another holder of that
 * lock.
 */
#include "game_folder_access.h"

#include "lantrix/game_operations.h"
#include "lantrix/install_record.h"
#include "lantrix/package_install.h"
#include "lantrix/switcher.h"

#include "kit/files.h"

#include <sys/stat.h>

namespace lantrix::detail {

namespace fs = std::filesystem;

bool onDisk(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

std::optional<fs::path> symlinkOnTheWay(const fs::path& game, std::string_view relativeTarget) {
    std::string path = game.native();
    const std::vector<std::string_view> parts = kit::files::splitPath(relativeTarget);
    // The last part is left out because only the folders leading to the target matter: for
    // "data/models/a.cas" it looks at data, then data/models. A part that does not exist is passed
    // over.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        path.append("/").append(parts[i]);
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            return fs::path(path);
        }
    }
    return std::nullopt;
}

std::string relativeTo(const fs::path& game, const fs::path& p) {
    return p.lexically_relative(game).generic_string();
}

std::string causeLine(int error, const fs::path& path) {
    return kit::files::reasonOf(error) + ": " + path.string();
}

bool hasLineBreak(std::string_view text) {
    return text.find('\r') != std::string_view::npos || text.find('\n') != std::string_view::npos;
}

std::string storedPackagePath(const fs::path& gameFolder, const fs::path& packagePath) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(packagePath, ec).lexically_normal();
    // Compares the folders on disk, so a parent reached through a link or spelled differently
    // still counts as the game folder. If the comparison fails, the full path is stored.
    if (fs::equivalent(absolute.parent_path(), gameFolder, ec)) {
        return packagePathText(gameFolder, absolute.filename().string());
    }
    return absolute.string();
}

bool samePackageFile(const fs::path& game, const std::string& installed, const std::string& wanted) {
    if (installed == wanted || packageKey(game, installed) == packageKey(game, wanted)) {
        return true;
    }
    std::error_code ec;
    // Catches two spellings or links that lead to one file; when either file is gone this is false
    // and only the text comparisons above can match.
    return fs::equivalent(installed, wanted, ec);
}

StateRead readStateChecked(const fs::path& game) {
    StateRead read;
    const fs::path file = game / kStateFileName;
    if (!onDisk(file)) {
        // bytes stays unset here, which lets a caller tell a missing switcher.ini from an empty
        // one.
        read.ok = true;
        return read;
    }
    kit::files::ReadResult bytes = kit::files::readWholeFile(file);
    if (!bytes.ok) {
        read.error = bytes.error;
        return read;
    }
    read.ok = true;
    read.state = parseState(bytes.bytes, game);
    read.bytes = std::move(bytes.bytes);
    return read;
}

LockedState lockAndRead(const fs::path& game, ErrorLog& log) {
    LockedState locked;
    locked.lock = GameFolderLock::acquire(game, kLockWait, locked.error);
    if (!locked.lock) {
        log.error(locked.error);
        return locked;
    }
    locked.state = readStateChecked(game);
    if (!locked.state.ok) {
        locked.error = locked.state.error;
        log.error(locked.error);
        // Releasing the lock leaves callers one test for both failures: no lock means error is
        // set.
        locked.lock.reset();
    }
    return locked;
}

} // namespace lantrix::detail
