#pragma once
// The game folder's lock: an exclusive flock on "lantrix/lock", held by an operation from reading
// switcher.ini to writing it. The lock goes with the process, so a killed program never leaves it taken.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace lantrix {

class GameFolderLock {
public:
    GameFolderLock(GameFolderLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    GameFolderLock& operator=(GameFolderLock&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    GameFolderLock(const GameFolderLock&) = delete;
    ~GameFolderLock();

    // Waits up to `wait` for the lock. On failure `error` is kGameFolderBusy when another program holds it,
    // else the reason the lock file could not be made ("Read-only file system: PATH").
    static std::optional<GameFolderLock> acquire(const std::filesystem::path& gameFolder,
                                                 std::chrono::milliseconds wait, std::string& error);

private:
    explicit GameFolderLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

} // namespace lantrix
