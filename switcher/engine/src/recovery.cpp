// Recovery: what an interrupted operation left is finished from its journal (an install rolled back, an
// uninstall completed), and leftover temporary files of switcher.ini and the records are removed.

#include "lantrix/game_operations.h"

#include "game_folder_access.h"
#include "game_lock.h"
#include "install_rollback.h"
#include "journal.h"
#include "lantrix/folder_changes.h"
#include "lantrix/install_record.h"
#include "lantrix/installer.h"
#include "lantrix/layers.h"
#include "lantrix/package_install.h"
#include "operation_tally.h"
#include "uninstall_run.h"

#include "kit/files.h"

#include <vector>

namespace lantrix {

namespace fs = std::filesystem;
using namespace detail;

// Looks for leftovers and a journal without the lock, then takes the lock, cleans up and acts on
// what the journal says. The journal is removed only after the work it stands for has succeeded,
// so a failure or another kill on the way leaves it for the next run. The lines collected through
// say become the message at the end.
RecoveryResult recoverGameFolder(const fs::path& game, ErrorLog& log) {
    RecoveryResult result;
    const fs::path file = journalFile(game);
    std::error_code ec;
    // Temporary files of switcher.ini and the records that a kill left behind.
    std::vector<fs::path> leftovers;
    for (const fs::path& folder : {game, lantrixFolder(game)}) {
        // A folder that cannot be opened, such as a lantrix folder that does not exist, sets ec
        // and is skipped; opening the next folder sets ec anew.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (kit::files::isTemporaryName(it->path().filename().string())) {
                leftovers.push_back(it->path());
            }
        }
    }
    // This return comes before the lock, so a folder with nothing left over does not have to wait
    // for another holder.
    if (!onDisk(file) && leftovers.empty()) {
        result.message = "Nothing to recover.";
        return result;
    }
    std::string lockError;
    std::optional<GameFolderLock> lock = GameFolderLock::acquire(game, kLockWait, lockError);
    if (!lock) {
        result.ok = false;
        // A busy folder is told apart from other lock failures, and its message goes out without
        // the "Recovery failed" prefix.
        result.busy = lockError == kGameFolderBusy;
        result.message = result.busy ? lockError : "Recovery failed: " + lockError;
        return result;
    }
    auto say = [&](const std::string& line) {
        result.lines.push_back(line);
        log.info(line);
    };
    for (const fs::path& leftover : leftovers) {
        // The list was made before the lock was held, so the operation that held it may have
        // renamed or removed a file since. Only a file removed here gets a line.
        if (onDisk(leftover) && changes::removeFile(leftover) == 0) {
            say("Removed leftover temporary file " + leftover.string());
        }
    }
    // The journal is looked for again under the lock, as the earlier look may be out of date.
    if (onDisk(file)) {
        const kit::files::ReadResult bytes = kit::files::readWholeFile(file);
        if (bytes.ok && isLayerJournal(bytes.bytes)) {
            // A change of several packages at once (layers.h) keeps a journal of its own kind.
            RecoveryResult layered = recoverLayerJournal(game, bytes.bytes, log);
            // Lines about removed temporary files come first. On success the message is rebuilt
            // from all the lines; on failure the message from recoverLayerJournal stays, so that
            // its reason is not lost.
            layered.lines.insert(layered.lines.begin(), result.lines.begin(), result.lines.end());
            if (layered.ok) {
                layered.message.clear();
                for (const std::string& line : layered.lines) {
                    layered.message += (layered.message.empty() ? "" : "\n") + line;
                }
            }
            return layered;
        }
        JournalRead read = bytes.ok ? parseJournal(bytes.bytes) : JournalRead{};
        // A journal that cannot be read or parsed is left in place: it is the only account here of
        // which operation was under way.
        if (!bytes.ok || !read.error.empty()) {
            result.ok = false;
            result.message =
                "Recovery failed: " + (bytes.ok ? read.error + ": " + file.string() : bytes.error);
            log.error(result.message);
            return result;
        }
        // The journal's removal ends each case: a journal that stays fails the recovery (it is run again).
        auto removed = [&] {
            if (std::string error = removeJournal(game, log); !error.empty()) {
                result.ok = false;
                result.message = "Recovery failed: " + error;
                return false;
            }
            return true;
        };
        // An incomplete journal was cut off before the operation changed anything, so removing it
        // is all there is to do.
        if (!read.complete) {
            if (!removed()) {
                return result;
            }
            say("An operation was interrupted before it changed anything; nothing to undo.");
        } else if (read.journal.committed) {
            // The record and switcher.ini were written: the install is finished, only its journal was left.
            if (!removed()) {
                return result;
            }
            say("Finished the install of " + read.journal.packagePath +
                ": it was complete, only its journal was left.");
        } else if (read.journal.operation == "install") {
            say("Rolling back the interrupted install of " + read.journal.packagePath);
            bool changed = false;
            // Any problem returns with the journal still in place, so the rollback can be tried
            // again. Only the first problem goes into the message.
            const std::vector<std::string> problems = rollBack(game, read.journal, log, &changed);
            if (!problems.empty()) {
                result.ok = false;
                result.message = "Recovery failed: " + problems.front();
                return result;
            }
            if (!removed()) {
                return result;
            }
            log.info(kRolledBackPackage);
            say("Rolled back the interrupted install of " + read.journal.packagePath +
                ": the game folder is as it was before it.");
        } else {
            // An uninstall is carried forward, not undone: first the entries of its record, then
            // finishUninstall, and the journal last.
            say("Completing the interrupted uninstall of " + read.journal.packagePath);
            const fs::path recordFile = lantrixFolder(game) / read.journal.recordName;
            Tally tally;
            // Without a record file there is no list of entries to go through, so only the
            // finishing steps remain.
            if (onDisk(recordFile)) {
                InstallRecordRead record = readInstallRecord(recordFile);
                if (!record) {
                    result.ok = false;
                    result.message = "Recovery failed: " + record.error;
                    log.error(result.message);
                    return result;
                }
                for (const InstalledEntry& e : record.record->entries) {
                    // The first entry that fails ends the recovery before finishUninstall is
                    // called, and the journal stays for another try.
                    if (std::string cause = uninstallEntry(game, e, log, tally, true); !cause.empty()) {
                        result.ok = false;
                        result.message = "Recovery failed: " + cause;
                        return result;
                    }
                }
            }
            if (std::string error = finishUninstall(game, read.journal.packagePath, read.journal.recordName);
                !error.empty()) {
                result.ok = false;
                result.message = "Recovery failed: " + error;
                log.error(result.message);
                return result;
            }
            if (!removed()) {
                return result;
            }
            log.info(kUninstalledPackage);
            // These lines come after the journal is gone, so a recovery that fails earlier does
            // not report kept files as if it had finished.
            for (const std::string& kept : tally.kept) {
                say(std::string(kKeptChangedFileLine) + kept);
            }
            say("Completed the interrupted uninstall of " + read.journal.packagePath + ".");
        }
    }
    // Any line counts as something recovered, so a single removed temporary file is enough, even
    // with no journal.
    result.recovered = !result.lines.empty();
    result.message.clear();
    for (const std::string& line : result.lines) {
        result.message += (result.message.empty() ? "" : "\n") + line;
    }
    // Reached without a journal when the temporary files seen before the lock were gone by now or
    // could not be removed, so that no line was written.
    if (result.message.empty()) {
        result.message = "Nothing to recover.";
    }
    return result;
}

} // namespace lantrix
