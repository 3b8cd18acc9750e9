/*
 * Answers questions about a game folder without changing it: what an install would do and what it
 * conflicts with, whether installed packages are still as installed, which records and backups are
 * left over, and which package a path belongs to. The list of installed packages in switcher.ini
 * drives these answers, and each package's install record supplies the details. For a package
 * without a record, the conflict check and the owner search fall back on the package file's table,
 * while verification only reports a problem. Paths are mostly compared as stored path keys, so
 * that different spellings of one name meet.
 */
#include "lantrix/inspection.h"

#include "lantrix/backup_name.h"
#include "lantrix/game_operations.h"
#include "lantrix/install_record.h"
#include "lantrix/installer.h"
#include "lantrix/layers.h"
#include "lantrix/switcher.h"

#include "game_folder_access.h"
#include "install_plan.h"

#include "kit/files.h"

#include <algorithm>
#include <set>
#include <unordered_set>

namespace lantrix {

namespace fs = std::filesystem;

namespace {

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
    return storedPathKey(a) == storedPathKey(b);
}

// Equal text is enough even if the file is gone; otherwise both must exist and be the same file on
// disk, since an error yields false.
bool samePackageFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return a == b || fs::equivalent(a, b, ec);
}

// Looks at the name itself without following a link, so a dangling symlink exists too.
bool entryExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

} // namespace

// Looks only at the top level and needs just one of two signs: a folder named data or a non-folder
// with the default executable's name, in any letter case. A folder that cannot be listed is no
// game folder.
bool isGameFolder(const fs::path& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Kept apart from ec, because a failed look at one entry must not end the loop.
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

// Returns paths as spelled in a, in the order of a, each key once. Swapping the arguments
// therefore changes the spelling and can change which paths are named.
std::vector<std::string> sharedStoredPaths(const std::vector<Record>& a, const std::vector<Record>& b) {
    // Targets of b, and every folder above them: a record of a meets b where it names one of b's targets, a
    // folder holding one of them, or something inside one of them (a removed folder).
    std::unordered_set<std::string> targetsOfB;
    std::unordered_set<std::string> foldersOfB;
    for (const Record& record : b) {
        const std::string key = storedPathKey(record.path);
        // Each backslash ends one folder prefix: the key data\models\a.cas adds data and
        // data\models.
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
        // Finds a record of a that lies inside a target of b: if b removes data\models, then
        // data\models\a.cas in a meets it at its second prefix.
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

// Relies on planInstall adding a conflict for the same package even when the two share no path.
bool InstallPlan::alreadyInstalled() const {
    return std::any_of(conflicts.begin(), conflicts.end(),
                       [](const PlannedConflict& c) { return c.samePackage; });
}

// Builds a preview without making any change. Only an unreadable package ends it early; in a
// folder that is no game folder the planning and conflict check still run, so the result can hold
// a problem along with records and conflicts.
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

    // The install's own plan: every refusal the install can meet before its first change is found here too.
    const std::string stored = detail::storedPackagePath(gameFolder, packagePath);
    // A blank state goes to the step planning; the state passed in by the caller serves only the
    // conflict check further down.
    detail::StateRead unchanged;
    unchanged.ok = true;
    const detail::Planned planned = detail::planInstallSteps(
        gameFolder, package, stored, installRecordFile(gameFolder, stored).filename().string(), unchanged);
    // A backup name taken by an installed package's own backup is that conflict, not a problem of its own.
    const bool backupTaken = planned.refusal.rfind(kBackupNameTaken, 0) == 0;
    const std::string takenBy = planned.refusalStoredPath;
    // The first problem found wins, so a refusal of the steps does not replace the message about
    // the folder.
    if (plan.problem.empty()) {
        plan.problem = planned.refusal;
    }
    // Entry i describes package record i, so both lists must keep the same order. The loop is
    // bounded by the planned entries.
    for (std::size_t i = 0; i < planned.record.entries.size(); ++i) {
        const InstalledEntry& e = planned.record.entries[i];
        PlannedRecord p;
        p.record = package.records[i];
        p.target = targetPath(gameFolder, e.target);
        // The record type decides first: a removal that sets a file aside has a backup too, yet
        // must show as Remove. For the remaining types, a backup means that a file already there
        // is replaced.
        p.action = p.record.type == kInstallRunRecord     ? PlannedAction::Run
                   : p.record.type == kUninstallRunRecord ? PlannedAction::AtUninstall
                   : p.record.type == kRemovalRecord      ? PlannedAction::Remove
                   : e.backup.empty()                     ? PlannedAction::Add
                                                          : PlannedAction::Replace;
        if (!e.backup.empty()) {
            p.backup = targetPath(gameFolder, e.backup);
        }
        plan.records.push_back(std::move(p));
    }
    for (const detail::Step& step : planned.journal.steps) {
        if (step.kind == detail::StepKind::MakeFolder) {
            plan.folders.push_back(targetPath(gameFolder, step.target));
        }
    }

    // Each installed package is compared by what its install record holds (its package file's table for a
    // package installed without a record), as the install compares it.
    ErrorLog quiet;
    for (const std::string& installed : state.installed) {
        PlannedConflict conflict;
        conflict.packagePath = installed;
        // The same package file, as the install tells it: by its key (its name in the game folder), or the
        // very file.
        conflict.samePackage =
            samePackageFile(installed, packagePath) ||
            packageKey(gameFolder, installed) == packageKey(gameFolder, packagePath.string());
        bool damagedRecord = false;
        // The quiet log has no file open, so messages written to it are dropped; a damaged record
        // shows up through the flag instead.
        const std::optional<std::vector<Record>> table =
            installedTable(gameFolder, installed, quiet, damagedRecord);
        // The record's text comes first, as it outlives the package file. If neither source can be
        // read, the text stays empty and refusalReason names the package by its path.
        const InstallRecordRead record = readInstallRecord(installRecordFile(gameFolder, installed));
        if (record) {
            conflict.displayText = record.record->displayText;
        } else if (const std::optional<PackageHeader> header = readHeader(installed)) {
            conflict.displayText = header->displayText();
        }
        if (table) {
            // The new package goes first, so the paths reported are spelled as in its own records.
            conflict.paths = sharedStoredPaths(package.records, *table);
        }
        // A record that cannot be read counts as conflicting with every package.
        if (!conflict.paths.empty() || conflict.samePackage || damagedRecord) {
            plan.conflicts.push_back(std::move(conflict));
        }
    }
    // A backup name taken by the conflicting package's own backup is explained by that conflict: it is
    // not a problem of its own.
    if (backupTaken &&
        std::any_of(plan.conflicts.begin(), plan.conflicts.end(), [&](const PlannedConflict& c) {
            return std::find(c.paths.begin(), c.paths.end(), takenBy) != c.paths.end();
        })) {
        plan.problem.clear();
    }
    return plan;
}

// A conflict outranks the plan's own problem, and only the first conflict is named. An empty
// result means the plan found nothing against the install.
std::string refusalReason(const InstallPlan& plan) {
    if (!plan.conflicts.empty()) {
        const PlannedConflict& first = plan.conflicts.front();
        const std::string named = first.displayText.empty()
                                      ? first.packagePath
                                      : first.displayText + " (" + first.packagePath + ")";
        if (first.samePackage) {
            return named + " is already installed.";
        }
        // Without shared paths, a conflict that is not the same package can only stem from a
        // damaged record, so there is no path to name.
        return first.paths.empty() ? conflictMessage(named)
                                   : conflictMessage(named) + " Both change " + first.paths.front() + ".";
    }
    return plan.problem;
}

// Uses the state as it is on disk now and takes no lock, so the plan is a snapshot that a later
// install may find outdated.
InstallPlan planInstall(const fs::path& gameFolder, const fs::path& packagePath) {
    return planInstall(gameFolder, packagePath, readState(gameFolder));
}

std::string_view entryStateName(EntryState state) {
    switch (state) {
    case EntryState::AsInstalled:
        return "as installed";
    case EntryState::Changed:
        return "changed";
    case EntryState::Missing:
        return "missing";
    case EntryState::Program:
        return "program";
    }
    return "as installed";
}

std::size_t PackageVerification::differences() const {
    return static_cast<std::size_t>(
        std::count_if(entries.begin(), entries.end(), [](const VerifiedEntry& e) { return e.differs(); }));
}

// An empty package list counts as installed properly unless problem is set, which verifyInstalled
// does when a requested package is not found.
bool Verification::asInstalled() const {
    return problem.empty() && std::all_of(packages.begin(), packages.end(),
                                          [](const PackageVerification& p) { return p.asInstalled(); });
}

namespace {

// Compares each recorded entry with the disk. A missing or unreadable record sets problem and
// leaves the entries empty, so callers must look at problem before trusting a count of zero
// differences.
PackageVerification verifyPackage(const fs::path& gameFolder, const std::string& installed) {
    PackageVerification result;
    result.packagePath = installed;
    const fs::path recordFile = installRecordFile(gameFolder, installed);
    if (!entryExists(recordFile)) {
        if (const std::optional<PackageHeader> header = readHeader(installed)) {
            result.displayText = header->displayText();
        }
        result.problem =
            "Installed without an install record (by an older version), so it cannot be verified";
        return result;
    }
    const InstallRecordRead read = readInstallRecord(recordFile);
    if (!read) {
        result.problem = read.error;
        return result;
    }
    result.displayText = read.record->displayText;
    // Holds the targets over which another installed package has put its own file, keyed by
    // lower-case target; the lookup below must lower the name in the same way.
    const std::map<std::string, LayerCover> covers = coveredTargets(gameFolder, installed);
    for (const InstalledEntry& entry : read.record->entries) {
        VerifiedEntry verified;
        verified.entry = entry;
        verified.target = targetPath(gameFolder, entry.target);
        // Program records are kept out of the lookup, so that they always end up in the Program
        // state.
        const auto cover = entry.type == kInstallRunRecord || entry.type == kUninstallRunRecord
                               ? covers.end()
                               : covers.find(kit::files::lowerAscii(entry.target));
        if (cover != covers.end()) {
            // The file there is the upper package's; this package's bytes lie under its backup name.
            verified.coveredBy = cover->second.package;
            const fs::path held = targetPath(gameFolder, cover->second.backup);
            // This package put no file of its own here, so there are no bytes of it to look for
            // under the upper package.
            if (!entry.wroteFile) {
                verified.state = EntryState::AsInstalled;
            } else if (cover->second.backup.empty() || !entryExists(held)) {
                // The upper package kept no copy, or its copy is gone, so this package's bytes are
                // nowhere to be found.
                verified.state = EntryState::Missing;
            } else {
                const FileHash now = hashFile(held);
                // A file that cannot be read counts as changed, because its content cannot be
                // confirmed.
                verified.state = now.ok && now.size == entry.size && now.hash == entry.hash
                                     ? EntryState::AsInstalled
                                     : EntryState::Changed;
            }
        } else if (entry.wroteFile) {
            if (!entryExists(verified.target)) {
                verified.state = EntryState::Missing;
            } else {
                const FileHash now = hashFile(verified.target);
                verified.state = now.ok && now.size == entry.size && now.hash == entry.hash
                                     ? EntryState::AsInstalled
                                     : EntryState::Changed;
            }
        } else if (entry.type == kInstallRunRecord || entry.type == kUninstallRunRecord) {
            verified.state = EntryState::Program;
        } else if (entry.type == kRemovalRecord && !entry.backup.empty()) {
            // The install took the game's file away; one that is there again is a change.
            verified.state = entryExists(verified.target) ? EntryState::Changed : EntryState::AsInstalled;
        }
        // Done whatever the state above: an intact installed file may still have lost the backup
        // needed to restore the earlier one.
        if (!entry.backup.empty()) {
            verified.backup = targetPath(gameFolder, entry.backup);
            verified.backupMissing = !entryExists(*verified.backup);
            // Without a recorded hash only the presence of the backup can be told, and
            // backupChecked stays unset to show that.
            if (!verified.backupMissing && entry.backupHashed) {
                const FileHash now = hashFile(*verified.backup);
                verified.backupChecked = true;
                verified.backupChanged =
                    !now.ok || now.size != entry.backupSize || now.hash != entry.backupHash;
            }
        }
        result.entries.push_back(std::move(verified));
    }
    return result;
}

// A path below the game folder in the form stored paths are compared in.
std::optional<std::string> keyBelow(const fs::path& gameFolder, const fs::path& path) {
    // Works on the text alone, so the path need not exist. With game folder /g, "data/a.txt"
    // becomes /g/data/a.txt and then "data/a.txt", while "../x" becomes /x, whose relative form
    // starts with ".." and gives nothing.
    const fs::path absolute =
        path.is_absolute() ? path.lexically_normal() : (gameFolder / path).lexically_normal();
    const fs::path relative = absolute.lexically_relative(gameFolder.lexically_normal());
    // An empty result means the two paths cannot be related, such as an absolute path and a
    // relative game folder.
    if (relative.empty() || *relative.begin() == "..") {
        return std::nullopt;
    }
    return storedPathKey(relative.generic_string());
}

} // namespace

// Without a package it verifies every listed one. With a package it keeps those that match by file
// or by key, so a package whose file has been deleted can still be found.
Verification verifyInstalled(const fs::path& gameFolder, const std::optional<fs::path>& package) {
    Verification result;
    const SwitcherState state = readState(gameFolder);
    for (const std::string& installed : state.installed) {
        if (package && !samePackageFile(installed, *package) &&
            packageKey(gameFolder, installed) != packageKey(gameFolder, package->string())) {
            continue;
        }
        result.packages.push_back(verifyPackage(gameFolder, installed));
    }
    if (package && result.packages.empty()) {
        result.problem = notInstalledMessage(package->string());
    }
    return result;
}

// Works in two passes, and the order matters: the records are read first to learn which backups
// are accounted for, then the folder tree is searched for backup files that no record names.
Orphans findOrphans(const fs::path& gameFolder) {
    Orphans orphans;
    const SwitcherState state = readState(gameFolder);
    std::set<fs::path> listedRecords;
    for (const std::string& installed : state.installed) {
        listedRecords.insert(installRecordFile(gameFolder, installed));
    }
    std::set<fs::path> namedBackups;
    std::error_code ec;
    std::vector<fs::path> recordFiles;
    for (fs::directory_iterator it(lantrixFolder(gameFolder), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("record-", 0) == 0 && name.size() > 4 && name.ends_with(".txt")) {
            recordFiles.push_back(it->path());
        }
    }
    // Directory order is unspecified; sorting keeps the report the same from run to run.
    std::sort(recordFiles.begin(), recordFiles.end());
    for (const fs::path& file : recordFiles) {
        const InstallRecordRead read = readInstallRecord(file);
        // Comes before the test for listed records, because backups named by any readable record,
        // listed or orphaned, are accounted for. An unreadable record names none, so its backups
        // are reported by themselves.
        if (read) {
            for (const InstalledEntry& e : read.record->entries) {
                if (!e.backup.empty()) {
                    namedBackups.insert(targetPath(gameFolder, e.backup));
                }
            }
        }
        if (listedRecords.count(file) != 0) {
            continue;
        }
        OrphanRecord orphan;
        orphan.file = file;
        if (read) {
            orphan.packagePath = read.record->packagePath;
            orphan.displayText = read.record->displayText;
        } else {
            orphan.problem = read.error;
        }
        orphans.records.push_back(std::move(orphan));
    }
    const fs::path lantrix = lantrixFolder(gameFolder);
    for (fs::recursive_directory_iterator it(gameFolder, fs::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end; it.increment(ec)) {
        if (it->path() == lantrix) {
            // Has to be called before the iterator advances, or the walk would enter the program's
            // own folder.
            it.disable_recursion_pending();
            continue;
        }
        const std::string name = it->path().filename().string();
        // The name must be longer than the suffix, so a file called just the suffix is not taken
        // for a backup.
        if (name.size() > kBackupSuffix.size() && name.ends_with(kBackupSuffix) &&
            namedBackups.count(it->path()) == 0) {
            orphans.backups.push_back(it->path());
        }
    }
    std::sort(orphans.backups.begin(), orphans.backups.end());
    return orphans;
}

// Finds the package that wrote the file at this path or set aside the backup there. A path outside
// the game folder, or one no package accounts for, comes back with owned unset and only the
// normalized path filled in.
Ownership findOwner(const fs::path& gameFolder, const fs::path& path) {
    Ownership owner;
    owner.path = path.is_absolute() ? path.lexically_normal() : (gameFolder / path).lexically_normal();
    const std::optional<std::string> key = keyBelow(gameFolder, owner.path);
    if (!key) {
        return owner;
    }
    // Top first: of stacked packages sharing a path, the upper one's file is the one there.
    const std::vector<std::string> installedPackages = readState(gameFolder).installed;
    // The last package in the list is the topmost, hence the reverse walk that ends at the first
    // match.
    for (auto it = installedPackages.rbegin(); it != installedPackages.rend(); ++it) {
        const std::string& installed = *it;
        const fs::path recordFile = installRecordFile(gameFolder, installed);
        if (!entryExists(recordFile)) {
            // Installed by an older version, without a record: its package file's table, resolved as the
            // install resolved it, says what it put there.
            const PackageRead package = readPackageFile(installed, ReadChecks::TableOnly);
            if (!package) {
                continue;
            }
            PathResolver resolver(gameFolder);
            for (const Record& record : package.package->records) {
                if (record.type == kInstallRunRecord || record.type == kUninstallRunRecord) {
                    continue;
                }
                const fs::path target = resolver.resolve(record.path);
                const std::optional<std::string> targetKey = keyBelow(gameFolder, target);
                const std::optional<std::string> backupKey = keyBelow(gameFolder, backupName(target));
                // key is known to hold a value here, so a target outside the game folder, which
                // has no key, cannot match it.
                const bool wrote = record.type != kRemovalRecord && targetKey == key;
                // The table does not tell whether a file was replaced at install, so the backup
                // must be on disk to count.
                const bool setAside = backupKey == key && entryExists(backupName(target));
                if (wrote || setAside) {
                    owner.owned = true;
                    owner.packagePath = installed;
                    owner.displayText = package.package->header.displayText();
                    owner.storedPath = record.path;
                    owner.backup = setAside;
                    return owner;
                }
            }
            continue;
        }
        const InstallRecordRead read = readInstallRecord(recordFile);
        if (!read) {
            // A record that cannot be read proves nothing about the path, so the search goes on to
            // the package below.
            continue;
        }
        for (const InstalledEntry& entry : read.record->entries) {
            // A record states outright what was written and set aside, so unlike the table case
            // above, nothing is looked up on disk; a file deleted since still has its owner.
            const bool wrote = entry.wroteFile && storedPathKey(entry.target) == *key;
            const bool setAside = !entry.backup.empty() && storedPathKey(entry.backup) == *key;
            if (!wrote && !setAside) {
                continue;
            }
            owner.owned = true;
            owner.packagePath = installed;
            owner.displayText = read.record->displayText;
            owner.storedPath = entry.storedPath;
            owner.backup = setAside;
            return owner;
        }
    }
    return owner;
}

} // namespace lantrix
