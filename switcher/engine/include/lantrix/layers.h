#pragma once
// Stacked installs: packages installed as layers over the game, in switcher.ini's order (bottom first). A
// package installed on top of others may share paths with them: on a shared path it sets the lower
// package's file aside under a backup name of its own (the next free numbered one when the plain backup name
// holds the game's file), and its install record names whose bytes that backup holds (the BELOW field of
// lantrix/install_record.h). So every file holds what the remaining layers, applied in order over the game,
// give:
//   - uninstalling the top package puts the lower package's file back;
//   - uninstalling a lower package while upper ones stay leaves the upper package's file in place, deletes
//   the
//     lower package's bytes from the upper one's backup (kept as TARGET_CHANGED_AFTER_INSTALL when they are
//     not what the lower package wrote) and hands the lower package's own backup (the game's file, or the
//     next lower package's) to the upper package, whose record is rewritten;
//   - a file changed by hand is never deleted.
//
// Every operation here is one journalled change of the set of installed packages: it may uninstall several
// packages (top first) and install several (in order). The game's files are only ever renamed or created
// until the change commits: a file an uninstall takes away is set aside under a stash name beside it, so a
// failure or a kill before the commit puts back every file as it was (the old set, byte for byte), and one
// after it finishes the change (the new set). Install records and switcher.ini are written only at the
// commit. The journal ("lantrix/journal", first line "lantrix layer journal 1"):
//
//   lantrix layer journal 1
//   operation<TAB>KIND<TAB>NAME            install-on-top, uninstall, uninstall-all or switch; the package or
//                                          profile it is about
//   state<TAB>absent | state<TAB>BYTES     switcher.ini before the change (escaped)
//   step<TAB>mkdir<TAB>FOLDER              the steps, in the order they are done; paths relative to the
//   step<TAB>create<TAB>FILE               game folder. Every name a step makes was free when it was
//   step<TAB>rename<TAB>FROM<TAB>TO        planned, so its presence says the step was done, and undoing
//   step<TAB>run<TAB>PROGRAM               them newest first puts the folder back.
//   stash<TAB>PATH                         a file set aside by an uninstall, deleted once committed
//   plan-end                               the steps of each package are written before the first of them
//   commit                                 from here on the change is finished, never undone:
//   record<TAB>NAME<TAB>BYTES              an install record to write (its whole text, escaped)
//   drop<TAB>NAME                          an install record to remove
//   state-after<TAB>BYTES                  switcher.ini after the change
//   commit-end
//
// Flush points: the journal before each package's steps; the whole file system (syncfs) before the commit;
// the journal with its commit section; the records and switcher.ini, each with its folder; syncfs after the
// stashes are deleted; the journal's removal.
//
// Programs of a package run as in a plain install and uninstall; they are not undone by a roll back, nor
// run again by recovery.

#include "lantrix/error_log.h"
#include "lantrix/game_operations.h"
#include "lantrix/progress.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace lantrix {

inline constexpr std::string_view kLayerJournalFirstLine = "lantrix layer journal 1";
inline constexpr std::string_view kUninstallAllFailedMessage =
    "Failed to restore the plain game! Check errorlog.txt for more details.";
// "An install record lies on " + package + ", which has no install record: uninstall it on its own."
inline constexpr std::string_view kNoRecordForLayers =
    "It was installed by an older Lantrix without an install record, so its files cannot be stacked on or "
    "handed on: ";
inline constexpr std::string_view kRestoredPlainGame = "Restored the plain game.";
// The cause of a change stopped by the user (Progress::stopRequested) before it committed: it is rolled back.
inline constexpr std::string_view kStoppedByUser = kCancelledByUser;

// Installs the package on top of the installed ones: paths it shares with them are allowed (without
// --on-top a shared path is refused, see installIntoGame). Refused before anything changes: the package
// already installed, an installed package without a readable install record, a package that fails its
// checks.
OperationResult installOnTop(const std::filesystem::path& gameFolder,
                             const std::filesystem::path& packagePath, ErrorLog& log,
                             Progress* progress = nullptr);

// Uninstalls an installed package wherever it lies in the stack (uninstallFromGame() hands a package that
// another one lies on to this). `packagePath` is as for uninstallFromGame().
OperationResult uninstallLayer(const std::filesystem::path& gameFolder,
                               const std::filesystem::path& packagePath, ErrorLog& log,
                               Progress* progress = nullptr);

// "Restore plain game": uninstalls every installed package, top first, as one change.
OperationResult uninstallAll(const std::filesystem::path& gameFolder, ErrorLog& log,
                             Progress* progress = nullptr);

// True when another installed package lies on `installed` (as switcher.ini holds it) at some path, so that
// uninstalling it has to hand its backups on. Reads the install records only.
bool hasLayerAbove(const std::filesystem::path& gameFolder, const std::string& installed);

// The installed packages that `installed` lies on at one path or more, in switcher.ini's order. Reads the
// install records only.
std::vector<std::string> layersBelow(const std::filesystem::path& gameFolder, const std::string& installed);

// The targets of `installed` (as switcher.ini holds it) that another installed package lies on, by their
// key (lower-cased target): that package, and its backup there (empty when it set none aside), which holds
// `installed`'s bytes (or nothing, where `installed` removed the game's file). Reads the install records
// only.
struct LayerCover {
    std::string package;
    std::string backup; // relative to the game folder
};
std::map<std::string, LayerCover> coveredTargets(const std::filesystem::path& gameFolder,
                                                 const std::string& installed);

// What installing a package on top would do at the paths it shares with installed packages.
struct SharedLayerPath {
    std::string storedPath; // the new package's stored path
    std::string target;     // relative to the game folder, '/' separators
    std::string
        packagePath; // the installed package whose file (or removal) it lies on, as switcher.ini holds it
    std::string displayText;   // of that package
    bool removedThere = false; // that package removed the game's file there (the new one puts a file back)
};
struct LayerPlan {
    std::string problem;                 // why it cannot go on top (damaged record, already installed ...)
    std::vector<SharedLayerPath> shared; // in the new package's table order
};
// Reads only.
LayerPlan planOnTop(const std::filesystem::path& gameFolder, const std::filesystem::path& packagePath);

// ---- used by the profile switch and by recovery ----

// One change of the set of installed packages.
struct LayerChange {
    std::string operation;                      // "install-on-top", "uninstall", "uninstall-all", "switch"
    std::string name;                           // the package or profile it is about
    std::vector<std::string> uninstall;         // installed packages as switcher.ini holds them, top first
    std::vector<std::filesystem::path> install; // package files, bottom first, each going on top
    std::string failedMessage;                  // the first line of the message when it fails
};

// Runs the change under the game folder's lock, on the state read under it. `check`, when given, runs first
// under the lock with the installed packages (bottom first) and may fill in the change, or refuse it by
// returning a reason (nothing is changed then; the reason is the message's second line).
using LayerChangeCheck =
    std::function<std::string(const std::vector<std::string>& installed, LayerChange& change)>;
OperationResult runLayerChange(const std::filesystem::path& gameFolder, LayerChange change, ErrorLog& log,
                               Progress* progress = nullptr, const LayerChangeCheck& check = {});

// True for a journal written by a layered change.
bool isLayerJournal(std::string_view journalBytes);
// Recovery of a layered change's journal (the caller holds the lock): rolled back before its commit,
// finished after it. Lines say what was done.
RecoveryResult recoverLayerJournal(const std::filesystem::path& gameFolder, std::string_view journalBytes,
                                   ErrorLog& log);

} // namespace lantrix
