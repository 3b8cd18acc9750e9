#include "lantrix/inspection.h"

#include "lantrix/installer.h"

#include <algorithm>
#include <set>
#include <unordered_set>

namespace lantrix {

namespace fs = std::filesystem;

namespace {

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
    return storedPathKey(a) == storedPathKey(b);
}

bool samePackageFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return a == b || fs::equivalent(a, b, ec);
}

bool entryExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

} // namespace

bool isGameFolder(const fs::path& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code statEc;
        if (sameNameIgnoringCase(name, "data") && it->is_directory(statEc)) {
            return true;
        }
        if (sameNameIgnoringCase(name, kDefaultGameExecutable) && !it->is_directory(statEc)) {
            return true;
        }
    }
    return false;
}

std::string notGameFolderMessage(std::string_view folder) {
    return std::string(folder) + " holds neither RomeTW.exe nor a data folder, so it is no game folder of "
                                 "Rome: Total War.";
}

std::vector<std::string> sharedStoredPaths(const std::vector<Record>& a, const std::vector<Record>& b) {
    // Targets of b, and every folder above them: a record of a meets b where it names one of b's targets, a
    // folder holding one of them, or something inside one of them (a removed folder).
    std::unordered_set<std::string> targetsOfB;
    std::unordered_set<std::string> foldersOfB;
    for (const Record& record : b) {
        const std::string key = storedPathKey(record.path);
        for (std::size_t at = key.find('\\'); at != std::string::npos; at = key.find('\\', at + 1)) {
            foldersOfB.insert(key.substr(0, at));
        }
        targetsOfB.insert(key);
    }
    std::vector<std::string> shared;
    std::unordered_set<std::string> seen;
    for (const Record& record : a) {
        const std::string key = storedPathKey(record.path);
        bool meets = targetsOfB.count(key) != 0 || foldersOfB.count(key) != 0;
        for (std::size_t at = key.find('\\'); !meets && at != std::string::npos;
             at = key.find('\\', at + 1)) {
            meets = targetsOfB.count(key.substr(0, at)) != 0;
        }
        if (meets && seen.insert(key).second) {
            shared.push_back(record.path);
        }
    }
    return shared;
}

std::string_view actionName(PlannedAction action) {
    switch (action) {
    case PlannedAction::Add:
        return "add";
    case PlannedAction::Replace:
        return "replace";
    case PlannedAction::Remove:
        return "remove";
    case PlannedAction::Run:
        return "run";
    case PlannedAction::AtUninstall:
        return "uninstall-run";
    }
    return "add";
}

bool InstallPlan::alreadyInstalled() const {
    return std::any_of(conflicts.begin(), conflicts.end(),
                       [](const PlannedConflict& c) { return c.samePackage; });
}

InstallPlan planInstall(const fs::path& gameFolder, const fs::path& packagePath, const SwitcherState& state) {
    InstallPlan plan;
    plan.packagePath = packagePath;
    PackageRead read = readPackageFile(packagePath, ReadChecks::Full);
    if (!read) {
        plan.problem = read.error;
        return plan;
    }
    const Package& package = *read.package;
    plan.displayText = package.header.displayText();
    if (!isGameFolder(gameFolder)) {
        plan.problem = notGameFolderMessage(gameFolderText(gameFolder));
    }

    PathResolver resolver(gameFolder);
    std::set<fs::path> plannedFolders;
    for (const Record& record : package.records) {
        PlannedRecord planned;
        planned.record = record;
        planned.target = resolver.resolve(record.path);
        if (record.type == kInstallRunRecord) {
            planned.action = PlannedAction::Run;
        } else if (record.type == kUninstallRunRecord) {
            planned.action = PlannedAction::AtUninstall;
        } else {
            const bool exists = entryExists(planned.target);
            planned.action = record.type == kRemovalRecord ? PlannedAction::Remove
                             : exists                      ? PlannedAction::Replace
                                                           : PlannedAction::Add;
            if (exists) {
                planned.backup = backupName(planned.target);
                if (plan.problem.empty() && entryExists(*planned.backup)) {
                    // The install never overwrites a backup: it may be the game's only copy of its file.
                    plan.problem = "The backup name is taken already: " + planned.backup->string();
                }
            }
        }
        // The install makes the folder of every record's target, whatever its type.
        std::vector<fs::path> missing;
        for (fs::path folder = planned.target.parent_path();
             !folder.empty() && folder != gameFolder && folder.string().size() > gameFolder.string().size() &&
             plannedFolders.count(folder) == 0 && !entryExists(folder);
             folder = folder.parent_path()) {
            missing.push_back(folder);
        }
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            plannedFolders.insert(*it);
            plan.folders.push_back(*it);
        }
        plan.records.push_back(std::move(planned));
    }

    for (const std::string& installed : state.installed) {
        PlannedConflict conflict;
        conflict.packagePath = installed;
        conflict.samePackage = samePackageFile(installed, packagePath);
        PackageRead other = readPackageFile(installed, ReadChecks::TableOnly);
        if (!other) {
            // An installed package whose file cannot be read is not checked, as the install does not.
            if (conflict.samePackage) {
                plan.conflicts.push_back(std::move(conflict));
            }
            continue;
        }
        conflict.displayText = other.package->header.displayText();
        conflict.paths = sharedStoredPaths(package.records, other.package->records);
        if (!conflict.paths.empty() || conflict.samePackage) {
            plan.conflicts.push_back(std::move(conflict));
        }
    }
    return plan;
}

InstallPlan planInstall(const fs::path& gameFolder, const fs::path& packagePath) {
    return planInstall(gameFolder, packagePath, readState(gameFolder));
}

} // namespace lantrix
