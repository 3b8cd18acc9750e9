#include "lantrix/game_operations.h"

#include "game_lock.h"
#include "lantrix/installer.h"
#include "lantrix/package_install.h"

#include <algorithm>

namespace lantrix {

namespace fs = std::filesystem;

namespace {

// The text stored for a package: game folder + name for a package of the game folder, else its full path.
std::string storedPackagePath(const fs::path& gameFolder, const fs::path& packagePath) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(packagePath, ec).lexically_normal();
    if (fs::equivalent(absolute.parent_path(), gameFolder, ec)) {
        return packagePathText(gameFolder, absolute.filename().string());
    }
    return absolute.string();
}

bool samePackageFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return a == b || fs::equivalent(a, b, ec);
}

OperationResult refused(std::string message, std::string caption) {
    OperationResult result;
    result.message = std::move(message);
    result.caption = std::move(caption);
    return result;
}

} // namespace

OperationResult installIntoGame(const fs::path& gameFolder, const fs::path& packagePath, ErrorLog& log,
                                Progress* progress) {
    std::string lockError;
    std::optional<GameFolderLock> lock = GameFolderLock::acquire(gameFolder, kLockWait, lockError);
    if (!lock) {
        log.error(lockError);
        return refused(lockError, std::string(kErrorCaptionBang));
    }
    SwitcherState state = readState(gameFolder);
    for (const std::string& installed : state.installed) {
        if (!readHeader(installed)) {
            log.error(kBadHeaderFp);
            continue;
        }
        if (packagesConflict(installed, packagePath, log)) {
            return refused(conflictMessage(installed), std::string(kProgramName));
        }
    }
    PackageHeader header;
    if (!installPackage(gameFolder, packagePath, log, progress, &header)) {
        return refused(std::string(kInstallFailedMessage), std::string(kErrorCaptionBang));
    }
    state.installed.push_back(storedPackagePath(gameFolder, packagePath));
    writeState(gameFolder, state);
    OperationResult result;
    result.ok = true;
    result.outcome = OperationResult::Outcome::Done;
    result.packagePath = state.installed.back();
    result.displayText = header.displayText();
    return result;
}

OperationResult uninstallFromGame(const fs::path& gameFolder, const fs::path& packagePath, ErrorLog& log,
                                  Progress* progress) {
    std::string lockError;
    std::optional<GameFolderLock> lock = GameFolderLock::acquire(gameFolder, kLockWait, lockError);
    if (!lock) {
        log.error(lockError);
        return refused(lockError, std::string(kErrorCaptionBang));
    }
    SwitcherState state = readState(gameFolder);
    const std::string stored = storedPackagePath(gameFolder, packagePath);
    auto it = std::find_if(state.installed.begin(), state.installed.end(),
                           [&](const std::string& p) { return samePackageFile(p, stored); });
    if (it == state.installed.end()) {
        OperationResult result = refused(notInstalledMessage(stored), std::string(kErrorCaptionBang));
        log.error(result.message);
        return result;
    }
    PackageHeader header;
    if (!uninstallPackage(gameFolder, packagePath, log, progress, &header)) {
        return refused(std::string(kUninstallFailedMessage), std::string(kErrorCaptionBang));
    }
    state.installed.erase(it);
    writeState(gameFolder, state);
    OperationResult result;
    result.ok = true;
    result.outcome = OperationResult::Outcome::Done;
    result.packagePath = stored;
    result.displayText = header.displayText();
    return result;
}

ConflictResult checkInstallConflicts(const fs::path& gameFolder, const fs::path& packagePath, ErrorLog& log) {
    ConflictResult result;
    std::string lockError;
    std::optional<GameFolderLock> lock = GameFolderLock::acquire(gameFolder, kLockWait, lockError);
    if (!lock) {
        result.message = lockError;
        result.caption = kErrorCaptionBang;
        return result;
    }
    result.checked = true;
    for (const std::string& installed : readState(gameFolder).installed) {
        if (!readHeader(installed)) {
            continue;
        }
        if (packagesConflict(installed, packagePath, log, &result.sharedPath)) {
            result.conflict = true;
            result.installedPackage = installed;
            result.message = conflictMessage(installed);
            result.caption = kProgramName;
            return result;
        }
    }
    return result;
}

GameListing listGame(const fs::path& gameFolder, ErrorLog& log) {
    GameListing listing;
    listing.available = listAvailablePackages(gameFolder, log);
    listing.state = readState(gameFolder);
    listing.installed = listInstalledPackages(listing.state, listing.available, log);
    return listing;
}

OperationResult setGameExecutable(const fs::path& gameFolder, const std::string& executable, ErrorLog& log) {
    std::string lockError;
    std::optional<GameFolderLock> lock = GameFolderLock::acquire(gameFolder, kLockWait, lockError);
    if (!lock) {
        log.error(lockError);
        return refused(lockError, std::string(kErrorCaptionBang));
    }
    SwitcherState state = readState(gameFolder);
    state.gameExecutable = executable;
    if (!writeState(gameFolder, state)) {
        return refused("Could not write " + (gameFolder / kStateFileName).string(),
                       std::string(kErrorCaption));
    }
    OperationResult result;
    result.ok = true;
    result.outcome = OperationResult::Outcome::Done;
    return result;
}

RecoveryResult recoverGameFolder(const fs::path& /*gameFolder*/, ErrorLog& /*log*/) {
    return RecoveryResult{};
}

StartResult launchGame(const std::string& gameExecutable) {
    const fs::path program(gameExecutable);
    return startProgram(program, program.parent_path(), WaitForProgram::No);
}

} // namespace lantrix
