/*
 * Serialises work on one game folder across programs with an flock that has a time limit. acquire
 * makes the data folder and lock file if missing, polls until the deadline, and hands the locked
 * descriptor to the returned object, whose destructor closes it.
 */
#include "game_lock.h"

#include "lantrix/game_operations.h"
#include "lantrix/install_record.h"

#include "kit/files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace lantrix {

namespace fs = std::filesystem;

GameFolderLock::~GameFolderLock() {
    if (fd_ >= 0) {
        ::close(fd_); // releases the flock
    }
}

std::optional<GameFolderLock> GameFolderLock::acquire(const fs::path& gameFolder,
                                                      std::chrono::milliseconds wait, std::string& error) {
    const fs::path folder = lantrixFolder(gameFolder);
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        error = kit::files::reasonOf(errno) + ": " + folder.string();
        return std::nullopt;
    }
    const fs::path file = folder / "lock";
    // An flock belongs to the open file, so a started program that inherited the descriptor could
    // keep the lock; O_CLOEXEC prevents that.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && (errno == EROFS || errno == EACCES)) {
        // A lock file that exists can be locked through a read-only descriptor (a read-only game folder).
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd < 0) {
        error = kit::files::reasonOf(errno) + ": " + file.string();
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // The try comes before the deadline check, so a wait of 0 still tries once. EINTR counts as
    // busy and is tried again.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            error = kit::files::reasonOf(errno) + ": " + file.string();
            ::close(fd);
            return std::nullopt;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            error = std::string(kGameFolderBusy);
            ::close(fd);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return GameFolderLock(fd);
}

} // namespace lantrix
