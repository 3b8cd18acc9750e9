/*
 * Restores a game folder from a journal's plan, trusting what is on disk rather than assuming that
 * a listed step ran. A failure does not stop the work: it is logged and collected, and the
 * remaining steps are still undone. The flush comes last and only after a clean pass, so an empty
 * result also means the flush succeeded.
 */
#include "install_rollback.h"

#include "game_folder_access.h"
#include "lantrix/folder_changes.h"
#include "lantrix/install_record.h"
#include "lantrix/installer.h"
#include "lantrix/state.h"

#include "kit/files.h"

#include <cerrno>

namespace lantrix::detail {

namespace fs = std::filesystem;

// Undoes the steps newest first, then the record and switcher.ini. Returns the failures (empty when all is
// back as it was); the journal is removed only then.
std::vector<std::string> rollBack(const fs::path& game, const Journal& journal, ErrorLog& log,
                                  bool* changed) {
    std::vector<std::string> problems;
    bool any = false;
    // ENOENT counts as success, because an entry that is already gone needs no undoing.
    auto note = [&](int rc, const fs::path& p) {
        if (rc != 0 && rc != ENOENT) {
            problems.push_back(causeLine(rc, p));
            log.error(problems.back());
        }
    };
    for (auto it = journal.steps.rbegin(); it != journal.steps.rend(); ++it) {
        const Step& s = *it;
        const fs::path target = targetPath(game, s.target);
        switch (s.kind) {
        case StepKind::Run:
            break;
        case StepKind::MakeFolder:
            if (onDisk(target)) {
                const int rc = changes::removeFolder(target);
                // Files made inside the folder came later in the plan, so they are already gone
                // here. A folder that still holds something else stays, and that is no failure;
                // rmdir may report it as either code.
                if (rc != ENOTEMPTY && rc != EEXIST) {
                    note(rc, target);
                }
                any = true;
            }
            break;
        case StepKind::Create:
            if (onDisk(target)) {
                log.info(std::string(kRollingBack) + target.string());
                note(changes::removeFile(target), target);
                any = true;
            }
            break;
        case StepKind::Replace: {
            const fs::path temporary = targetPath(game, s.temporary);
            const fs::path backup = targetPath(game, s.backup);
            if (onDisk(temporary)) {
                note(changes::removeFile(temporary), temporary);
                any = true;
            }
            // A backup on disk shows that the game's own file was moved aside, so whatever is at
            // the target is the replacement. Without a backup the target is still the game's file
            // and must not be touched.
            if (onDisk(backup)) {
                log.info(std::string(kRollingBack) + target.string());
                // The rename refuses an existing target, so the replacement goes first. If
                // interrupted between the two, the backup remains and the next run only has to
                // rename it.
                if (onDisk(target)) {
                    note(changes::removeFile(target), target);
                }
                note(changes::renameNoReplace(backup, target), backup);
                any = true;
            }
            break;
        }
        case StepKind::Move: {
            const fs::path backup = targetPath(game, s.backup);
            if (onDisk(backup) && !onDisk(target)) {
                log.info(std::string(kRollingBack) + target.string());
                note(changes::renameNoReplace(backup, target), backup);
                any = true;
            }
            break;
        }
        }
    }
    const fs::path record = lantrixFolder(game) / journal.recordName;
    if (onDisk(record)) {
        note(changes::removeFile(record), record);
        any = true;
    }
    const fs::path ini = game / kStateFileName;
    if (!journal.stateBefore) {
        if (onDisk(ini)) {
            note(changes::removeFile(ini), ini);
            any = true;
        }
    } else {
        const kit::files::ReadResult now = kit::files::readWholeFile(ini);
        // Rewriting only when the bytes differ keeps `any` false if switcher.ini was never
        // changed. An unreadable file is treated as different.
        if (!now.ok || now.bytes != *journal.stateBefore) {
            if (std::string error = changes::replaceWholeFile(ini, *journal.stateBefore); !error.empty()) {
                problems.push_back(error);
                log.error(error);
            }
            any = true;
        }
    }
    if (changed != nullptr) {
        *changed = any;
    }
    if (problems.empty()) {
        note(changes::flushFileSystem(game), game);
    }
    return problems;
}

} // namespace lantrix::detail
