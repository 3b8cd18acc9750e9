#pragma once
// The journal, "lantrix/journal", of the operation that is changing the game folder:
//
//   lantrix journal 1
//   operation<TAB>install|uninstall<TAB>PACKAGE<TAB>RECORD      PACKAGE as switcher.ini holds it, RECORD the
//                                                                record's file name in lantrix/
//   state<TAB>absent | state<TAB>BYTES                           switcher.ini before the operation (escaped)
//   step<TAB>mkdir<TAB>FOLDER                                     an install's plan, in the order it is done;
//   step<TAB>create<TAB>TARGET                                    paths relative to the game folder
//   step<TAB>replace<TAB>TARGET<TAB>TEMPORARY<TAB>BACKUP
//   step<TAB>move<TAB>TARGET<TAB>BACKUP
//   step<TAB>run<TAB>TARGET
//   plan-end
//   committed                                                   only once an install's record and
//   switcher.ini
//                                                                are written (the journal is replaced whole)
//
// It is written whole and flushed (file and folder) before the first change; a journal without its
// "plan-end" line was cut short before anything changed. Each step is detectable on disk: every name the
// plan creates (folders, temporary files, backups, new files) was free when the plan was made under the
// lock, so its existence says the step was done. An install is rolled back by undoing its steps newest
// first; an uninstall is completed by running it again from its install record, which is safe because each
// of its record steps checks the disk first (a backup that is still there has not been restored yet).
// A committed install is finished, never undone: only its journal is left to remove. An uninstall needs no
// mark: its recovery always completes it.
//
// Flush points: (1) the journal before the first change; (2) after the last change to the game's files, the
// whole file system (syncfs), so the files and their folders are on disk before (3) the install record and
// (4) switcher.ini are replaced (each flushed with its folder); (5) the journal replaced by its committed
// form (flushed with its folder); (6) the journal's removal (folder flushed). A journal that cannot be
// removed fails the operation, naming it: the next recovery finishes the install.
// An uninstall flushes (2) before it writes switcher.ini and removes the record.

#include "lantrix/error_log.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lantrix::detail {

enum class StepKind { MakeFolder, Create, Replace, Move, Run };

struct Step {
    StepKind kind = StepKind::Create;
    std::string target; // the folder for MakeFolder
    std::string temporary;
    std::string backup;
};

struct Journal {
    std::string operation; // "install" or "uninstall"
    std::string packagePath;
    std::string recordName;
    std::optional<std::string> stateBefore; // nothing: switcher.ini did not exist
    std::vector<Step> steps;
    bool committed = false; // an install whose record and switcher.ini are written
};

struct JournalRead {
    bool present = false;
    bool complete = false; // the plan was written whole
    std::string error;
    Journal journal;
};

// The journal's text, as written to disk.
std::string formatJournal(const Journal& journal);
// Reads a journal's text; a journal cut short before its "plan-end" line reads as not complete, with no
// error.
JournalRead parseJournal(std::string_view bytes);

// "lantrix/journal" in the game folder.
std::filesystem::path journalFile(const std::filesystem::path& game);
// Writes the journal whole and flushes it (flush point 1). Returns empty, or the failure.
std::string writeJournal(const std::filesystem::path& game, const Journal& journal);
// Removes the journal and flushes its folder. Returns the failure (also logged, naming the journal), or
// empty.
std::string removeJournal(const std::filesystem::path& game, ErrorLog& log);

} // namespace lantrix::detail
