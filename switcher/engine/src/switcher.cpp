/*
 * Builds the package lists shown to the user and the message texts used when a package or game
 * folder cannot be used. The available list comes from scanning the game folder, the installed
 * list from the paths held in the switcher state. The available list must be built first, because
 * each installed package is matched to it by display text. A package whose header cannot be read
 * stays in its list without display text, and the error goes to the log.
 */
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

namespace {
// With an error code, exists() gives false both for a missing file and for a failed query.
// Permission denied is singled out so that a file which may well be there is reported by its read
// error and not as "not found"; other failures count as not found.
bool noSuchFile(const fs::path& file) {
    std::error_code ec;
    return !fs::exists(file, ec) && ec != std::errc::permission_denied;
}
} // namespace

std::string packageProblem(const fs::path& file, std::string_view readError) {
    if (noSuchFile(file)) {
        return "Package not found: " + file.string();
    }
    return std::string(readError) + ": " + file.string();
}

std::string packageReadReason(const fs::path& file, std::string_view readError) {
    return noSuchFile(file) ? std::string("not found") : std::string(readError);
}

std::string missingGameFolderMessage(std::string_view folder) {
    return "The game folder " + std::string(folder) + " does not exist.";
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
    // A folder that cannot be opened gives the end iterator and so an empty list. A failure while
    // stepping ends the loop and returns what was gathered so far. Neither is logged.
    for (fs::directory_iterator it(gameFolder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statEc;
        if (it->is_directory(statEc)) {
            continue;
        }
        const std::string name = it->path().filename().string();
        // The text may stand anywhere in the name and its case counts: "a.rmd.bak" is listed,
        // "A.RMD" is not.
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

// Gives the index of the first match, so of two packages with equal display text the earlier one
// wins, and -1 when none matches. Entries without a header are passed over; their display text was
// never filled in.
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

} // namespace lantrix
