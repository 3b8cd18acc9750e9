#pragma once
// Looking at a game folder and its packages without changing anything: whether a folder is a game folder,
// which stored paths two packages share, and what installing a package would do (its plan). The window's
// Details view and lantrix-cli's plan command show the same plan.

#include "lantrix/install_record.h"
#include "lantrix/package.h"
#include "lantrix/state.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lantrix {

// A game folder holds the game's executable "RomeTW.exe" or its "data" folder (names compared ignoring
// ASCII case, as the game's file system does). Nothing is installed into a folder that holds neither.
bool isGameFolder(const std::filesystem::path& folder);
// folder + " holds neither RomeTW.exe nor a data folder, so it is no game folder of Rome: Total War."
std::string notGameFolderMessage(std::string_view folder);

// The stored paths of `a` whose targets meet a target of `b`: the same target (case ignored by foldName, '/'
// and
// '\' alike), a folder holding one of b's targets, or a path inside one of them. In a's table order, each
// once. Linear in the two tables' sizes and the depth of their paths.
std::vector<std::string> sharedStoredPaths(const std::vector<Record>& a, const std::vector<Record>& b);

// What installing does with one record.
enum class PlannedAction {
    Add,         // a file record whose target does not exist yet
    Replace,     // a file record whose target exists: the game's file moves to its backup name first
    Remove,      // a removal record: the game's file moves to its backup name (none when it is missing)
    Run,         // an install-run record: the program is run and waited for
    AtUninstall, // an uninstall-run record: nothing at install, the program runs at uninstall
};
// "add", "replace", "remove", "run", "uninstall-run".
std::string_view actionName(PlannedAction action);

struct PlannedRecord {
    Record record;
    std::filesystem::path target; // resolved below the game folder as the install resolves it
    PlannedAction action = PlannedAction::Add;
    std::optional<std::filesystem::path> backup; // where the game's file goes; empty when nothing moves
};

// An installed package the new one conflicts with.
struct PlannedConflict {
    std::string packagePath;        // as the state file names it
    std::string displayText;        // "%s v%.2f"; empty when its file cannot be read
    std::vector<std::string> paths; // the new package's stored paths that meet it (all of them)
    bool samePackage = false;       // it is the very package file being planned: already installed
};

struct InstallPlan {
    std::filesystem::path packagePath;
    std::string displayText; // empty when the package cannot be read
    std::string problem; // why it cannot be installed, other than conflicts (and what a conflict explains,
                         // such as the backup name its package's backup takes)
    std::vector<PlannedRecord> records;         // in table order
    std::vector<std::filesystem::path> folders; // folders the install creates, outermost first
    std::vector<PlannedConflict> conflicts;     // in the state file's order

    bool alreadyInstalled() const;
    // The install would go ahead: a game folder, a sound package, free backup names, no conflict.
    bool installable() const { return problem.empty() && conflicts.empty(); }
};

// Why the install would be refused, in one sentence: the first conflict ("PKG is already installed.", or the
// conflict message with the first shared path), else the problem; empty when it would go ahead.
std::string refusalReason(const InstallPlan& plan);

// The plan of installing `packagePath` into the game folder whose state is `state`. Reads only.
InstallPlan planInstall(const std::filesystem::path& gameFolder, const std::filesystem::path& packagePath,
                        const SwitcherState& state);
// The same with the state read from the game folder's switcher.ini.
InstallPlan planInstall(const std::filesystem::path& gameFolder, const std::filesystem::path& packagePath);

// ---- what an install did: verify and owner ----

// How one recorded entry stands now against what its install recorded.
enum class EntryState {
    AsInstalled, // a written file that still hashes to what was written; a removed file still away
    Changed,     // a written file whose bytes differ now; a removed game file that is there again
    Missing,     // a written file that is gone
    Program,     // a run record: nothing of its own to compare
};
// "as installed", "changed", "missing", "program".
std::string_view entryStateName(EntryState state);

struct VerifiedEntry {
    InstalledEntry entry;
    std::filesystem::path target;
    EntryState state = EntryState::AsInstalled;
    std::optional<std::filesystem::path> backup; // where the game's file was set aside, when it was
    bool backupMissing = false;
    // The backup is there but its size or bytes are not those of the game's file set aside (only known when
    // the install record holds them: not for records of version 1 nor for folders).
    bool backupChanged = false;
    // The backup's contents were compared (the record holds them), so an unchanged one is proved so.
    bool backupChecked = false;
    // Another installed package lies on this one at the target (stacked installs): this package's bytes are
    // then checked where they lie, under that package's backup name.
    std::string coveredBy;

    bool differs() const {
        return state == EntryState::Changed || state == EntryState::Missing || backupMissing || backupChanged;
    }
};

struct PackageVerification {
    std::string packagePath; // as switcher.ini holds it
    std::string displayText;
    // Why the package cannot be checked: no install record (installed by an older version), or a record
    // that cannot be read. Such a package does not count as being as installed.
    std::string problem;
    std::vector<VerifiedEntry> entries; // in table order

    std::size_t differences() const;
    bool asInstalled() const { return problem.empty() && differences() == 0; }
};

struct Verification {
    std::string problem; // switcher.ini unreadable, or the package named is not installed
    std::vector<PackageVerification> packages;

    bool asInstalled() const;
};

// Checks each installed package (or only `package`, when given: any path naming the installed file) against
// its install record: written files changed or missing, removed game files back, backups missing or changed
// (changed: only where the record holds the backup's size and hash). Reads only.
Verification verifyInstalled(const std::filesystem::path& gameFolder,
                             const std::optional<std::filesystem::path>& package = std::nullopt);

// What switcher.ini and the records no longer account for (lantrix-cli verify --all).
struct OrphanRecord {
    std::filesystem::path file; // lantrix/record-....txt
    std::string packagePath;    // as the record holds it; empty when the record cannot be read
    std::string displayText;
    std::string problem; // why the record cannot be read (damaged), else empty
};
struct Orphans {
    std::vector<OrphanRecord> records;          // install records of packages switcher.ini does not list
    std::vector<std::filesystem::path> backups; // files named with the backup suffix that no record names
    bool any() const { return !records.empty() || !backups.empty(); }
};
// Finds the orphans of the game folder: records in lantrix/ whose package switcher.ini does not list, and
// backup files (name ending in the backup suffix, below the game folder, symbolic links not followed) that
// no install record names, listed or not. Reads only.
Orphans findOrphans(const std::filesystem::path& gameFolder);

struct Ownership {
    std::filesystem::path path; // the file asked about, absolute
    bool owned = false;
    std::string packagePath; // the installed package that put it there, as switcher.ini holds it
    std::string displayText;
    std::string storedPath; // the package's record that names it
    bool backup = false;    // it is the game's own file, set aside by that package's install
};

// Which installed package put the file at `path` (absolute, or relative to the game folder) there: a file
// it wrote, or a backup its install made, as its install record says (its package file's table, for a
// package installed by an older version without a record). Names are compared as the game's file system does
// (case ignored by kit::files::foldName). Reads only.
Ownership findOwner(const std::filesystem::path& gameFolder, const std::filesystem::path& path);

} // namespace lantrix
