#include "lantrix/switcher.h"

#include "lantrix/installer.h"
#include "lantrix/package_install.h"

#include <algorithm>

namespace lantrix {

namespace fs = std::filesystem;

std::string conflictMessage(std::string_view installedPackagePath) {
    return "The mod you are trying to install conflicts with " + std::string(installedPackagePath) +
           " which is already installed!";
}

std::string notInstalledMessage(std::string_view packagePath) {
    return "Mod package is not installed: " + std::string(packagePath);
}

std::string packagePathText(const fs::path& gameFolder, std::string_view fileName) {
    return gameFolderText(gameFolder) + std::string(fileName);
}

std::vector<ListedPackage> listAvailablePackages(const fs::path& gameFolder, ErrorLog& log) {
    std::vector<ListedPackage> result;
    std::error_code ec;
    for (fs::directory_iterator it(gameFolder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statEc;
        if (it->is_directory(statEc)) {
            continue;
        }
        const std::string name = it->path().filename().string();
        if (name.find(".rmd") == std::string::npos) {
            continue;
        }
        ListedPackage listed;
        listed.fileName = name;
        listed.path = packagePathText(gameFolder, name);
        listed.header = readHeader(it->path());
        if (listed.header) {
            listed.displayText = listed.header->displayText();
        } else {
            log.error(kBadHeaderFp);
        }
        result.push_back(std::move(listed));
    }
    return result;
}

int findByDisplayText(const std::vector<ListedPackage>& available, std::string_view displayText) {
    for (std::size_t i = 0; i < available.size(); ++i) {
        if (available[i].header && available[i].displayText == displayText) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::vector<ListedPackage> listInstalledPackages(const SwitcherState& state,
                                                 const std::vector<ListedPackage>& available, ErrorLog& log) {
    std::vector<ListedPackage> result;
    for (const std::string& path : state.installed) {
        ListedPackage listed;
        listed.path = path;
        listed.fileName = fs::path(path).filename().string();
        listed.header = readHeader(path);
        if (listed.header) {
            listed.displayText = listed.header->displayText();
            listed.availableIndex = findByDisplayText(available, listed.displayText);
        } else {
            log.error(kBadHeaderFp);
        }
        result.push_back(std::move(listed));
    }
    return result;
}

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

} // namespace

GameOutcome installIntoGame(const fs::path& gameFolder, const fs::path& packagePath, ErrorLog& log,
                            Progress* progress) {
    GameOutcome outcome;
    SwitcherState state = readState(gameFolder);
    for (const std::string& installed : state.installed) {
        // An installed package whose file cannot be read is not listed by the window, so it is not checked.
        if (!readHeader(installed)) {
            log.error(kBadHeaderFp);
            continue;
        }
        if (packagesConflict(installed, packagePath, gameFolder, log)) {
            outcome.message = conflictMessage(installed);
            outcome.caption = kProgramName;
            return outcome;
        }
    }
    PackageHeader header;
    if (!installPackage(gameFolder, packagePath, log, progress, &header)) {
        outcome.message = kInstallFailedMessage;
        outcome.caption = kErrorCaptionBang;
        return outcome;
    }
    state.installed.push_back(storedPackagePath(gameFolder, packagePath));
    writeState(gameFolder, state);
    outcome.ok = true;
    outcome.displayText = header.displayText();
    return outcome;
}

GameOutcome uninstallFromGame(const fs::path& gameFolder, const fs::path& packagePath, ErrorLog& log,
                              Progress* progress) {
    GameOutcome outcome;
    SwitcherState state = readState(gameFolder);
    const std::string stored = storedPackagePath(gameFolder, packagePath);
    auto it = std::find_if(state.installed.begin(), state.installed.end(),
                           [&](const std::string& p) { return samePackageFile(p, stored); });
    if (it == state.installed.end()) {
        // The window ties an installed package to its file by display text.
        if (std::optional<PackageHeader> header = readHeader(packagePath)) {
            const std::string text = header->displayText();
            it = std::find_if(state.installed.begin(), state.installed.end(), [&](const std::string& p) {
                std::optional<PackageHeader> other = readHeader(p);
                return other && other->displayText() == text;
            });
        }
    }
    if (it == state.installed.end()) {
        outcome.message = notInstalledMessage(stored);
        outcome.caption = kErrorCaptionBang;
        log.error(outcome.message);
        return outcome;
    }
    PackageHeader header;
    if (!uninstallPackage(gameFolder, packagePath, log, progress, &header)) {
        outcome.message = kUninstallFailedMessage;
        outcome.caption = kErrorCaptionBang;
        return outcome;
    }
    state.installed.erase(it);
    writeState(gameFolder, state);
    outcome.ok = true;
    outcome.displayText = header.displayText();
    return outcome;
}

} // namespace lantrix
