#pragma once
// Looking at a game folder and its packages without changing anything: whether a folder is a game folder,
// which stored paths two packages share, and what installing a package would do (its plan). The window's
// Details view and lantrix-cli's plan command show the same plan.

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

// The stored paths of `a` whose targets meet a target of `b`: the same target (ASCII case ignored, '/' and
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
    std::string displayText;                    // empty when the package cannot be read
    std::string problem;                        // why it cannot be installed, other than conflicts
    std::vector<PlannedRecord> records;         // in table order
    std::vector<std::filesystem::path> folders; // folders the install creates, outermost first
    std::vector<PlannedConflict> conflicts;     // in the state file's order

    bool alreadyInstalled() const;
    // The install would go ahead: a game folder, a sound package, free backup names, no conflict.
    bool installable() const { return problem.empty() && conflicts.empty(); }
};

// The plan of installing `packagePath` into the game folder whose state is `state`. Reads only.
InstallPlan planInstall(const std::filesystem::path& gameFolder, const std::filesystem::path& packagePath,
                        const SwitcherState& state);
// The same with the state read from the game folder's switcher.ini.
InstallPlan planInstall(const std::filesystem::path& gameFolder, const std::filesystem::path& packagePath);

} // namespace lantrix
