/*
 * Installs a package into a game folder, uninstalls it, and after an interruption undoes the
 * install or completes the uninstall. An install reads switcher.ini under the folder's lock, plans
 * its steps, writes them to the journal, carries them out, and then replaces the install record
 * and switcher.ini. If a step fails, rollBack gets the steps done so far; recovery gives the same
 * function the whole plan and lets the disk decide. An uninstall passes each recorded entry to
 * uninstallEntry and ends in finishUninstall, and recovery uses the same pair. Removing the
 * journal comes last, since its presence is what makes recovery act.
 */
#include "lantrix/game_operations.h"

#include "game_lock.h"
#include "lantrix/folder_changes.h"
#include "lantrix/inspection.h"
#include "lantrix/install_record.h"
#include "lantrix/installer.h"
#include "lantrix/package_install.h"
#include "text_fields.h"

#include "kit/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace lantrix {

namespace fs = std::filesystem;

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
//
// It is written whole and flushed (file and folder) before the first change; a journal without its
// "plan-end" line was cut short before anything changed. Each step is detectable on disk: every name the
// plan creates (folders, temporary files, backups, new files) was free when the plan was made under the
// lock, so its existence says the step was done. An install is rolled back by undoing its steps newest
// first; an uninstall is completed by running it again from its install record, which is safe because each
// of its record steps checks the disk first (a backup that is still there has not been restored yet).
//
// Flush points: (1) the journal before the first change; (2) after the last change to the game's files, the
// whole file system (syncfs), so the files and their folders are on disk before (3) the install record and
// (4) switcher.ini are replaced (each flushed with its folder); (5) the journal's removal (folder flushed).
// An uninstall flushes (2) before it writes switcher.ini and removes the record.

namespace {

constexpr std::string_view kJournalFirstLine = "lantrix journal 1";
constexpr std::string_view kJournalName = "journal";
// The most that one read takes in while copying or hashing, so memory use does not grow with the
// size of a package or file.
constexpr std::size_t kCopyPiece = 256 * 1024;
// A file of kWritebackFrom bytes or more is started on its way to disk while it is copied, every
// kWritebackPiece bytes and when it is closed, so the disk works during the copy rather than all at the final
// flush. Smaller files are left to that flush: one call more for each of thousands of them costs more than
// it gains.
constexpr std::uint64_t kWritebackPiece = 8 * 1024 * 1024;
constexpr std::uint64_t kWritebackFrom = 1024 * 1024;
constexpr std::string_view kChangedSuffix = "_CHANGED_AFTER_INSTALL";

// Each kind has a name in stepName, a line form in formatJournal and parseJournal, an action in
// runStep and an undo in rollBack. A new kind needs all of them, or a journal could be written
// that recovery cannot read or undo.
enum class StepKind { MakeFolder, Create, Replace, Move, Run };

// The target is set for each kind, the temporary name for Replace only, and the backup for Replace
// and Move. Paths are relative to the game folder, so the caller joins them with targetPath before
// touching the disk.
struct Step {
    StepKind kind = StepKind::Create;
    std::string target; // the folder for MakeFolder
    std::string temporary;
    std::string backup;
};

// An uninstall leaves the steps empty, because its install record already says what to undo. An
// install fills them before anything in the game folder's own files changes.
struct Journal {
    std::string operation; // "install" or "uninstall"
    std::string packagePath;
    std::string recordName;
    std::optional<std::string> stateBefore; // nothing: switcher.ini did not exist
    std::vector<Step> steps;
};

std::string_view stepName(StepKind kind) {
    switch (kind) {
    case StepKind::MakeFolder:
        return "mkdir";
    case StepKind::Create:
        return "create";
    case StepKind::Replace:
        return "replace";
    case StepKind::Move:
        return "move";
    case StepKind::Run:
        return "run";
    }
    return "run";
}

// The reader splits at line breaks and tabs, so paths and the text of switcher.ini go through
// escapeField first. The number of fields depends on the kind: a move line has the target and the
// backup, a replace line has the temporary name between them.
std::string formatJournal(const Journal& j) {
    std::string out(kJournalFirstLine);
    out += "\noperation\t" + j.operation + "\t" + escapeField(j.packagePath) + "\t" +
           escapeField(j.recordName) + "\n";
    out += j.stateBefore ? "state\t" + escapeField(*j.stateBefore) + "\n" : std::string("state\tabsent\n");
    for (const Step& s : j.steps) {
        out += "step\t";
        out += stepName(s.kind);
        out += "\t" + escapeField(s.target);
        if (s.kind == StepKind::Replace) {
            out += "\t" + escapeField(s.temporary);
        }
        if (s.kind == StepKind::Replace || s.kind == StepKind::Move) {
            out += "\t" + escapeField(s.backup);
        }
        out += "\n";
    }
    out += "plan-end\n";
    return out;
}

// The fields tell three cases apart: an error means the journal cannot be understood, no error
// with complete unset means it was cut short, and complete means the journal may be acted on.
// Callers have to look at the error first.
struct JournalRead {
    bool present = false;
    bool complete = false; // the plan was written whole
    std::string error;
    Journal journal;
};

// A relative path of a journal: inside the game folder, as the record's targets are.
bool insideGame(std::string_view path) {
    // Only a whole component equal to ".." is refused, so "a/../b" fails although it would end
    // inside the folder, while a file called "a..b" passes. Links on disk are not looked at here.
    if (path.empty() || path.front() == '/') {
        return false;
    }
    for (std::string_view part : kit::files::splitPath(path)) {
        if (part == "..") {
            return false;
        }
    }
    return true;
}

// Only lines that end in a line break are collected. A journal that stops in the middle of a step,
// or has "plan-end" without its line break, therefore has another line last and comes back as not
// complete, without an error.
JournalRead parseJournal(std::string_view bytes) {
    JournalRead read;
    read.present = true;
    std::size_t pos = 0;
    std::vector<std::string_view> lines;
    while (pos < bytes.size()) {
        const std::size_t end = bytes.find('\n', pos);
        if (end == std::string_view::npos) {
            break; // a line cut short
        }
        lines.push_back(bytes.substr(pos, end - pos));
        pos = end + 1;
    }
    if (lines.empty() || lines.front() != kJournalFirstLine) {
        read.error = "the journal's first line is not \"" + std::string(kJournalFirstLine) + "\"";
        return read;
    }
    if (lines.back() != "plan-end") {
        return read; // cut short while it was written: nothing had changed yet
    }
    Journal& j = read.journal;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::vector<std::string_view> f = splitFields(lines[i]);
        std::vector<std::string> text;
        for (std::size_t k = 1; k < f.size(); ++k) {
            // Fields are split first and unescaped afterwards, so a tab that belongs to a path
            // cannot shift the fields after it.
            std::optional<std::string> t = unescapeField(f[k]);
            if (!t) {
                read.error = "the journal's line " + std::to_string(i + 1) + " does not read";
                return read;
            }
            text.push_back(std::move(*t));
        }
        if (f[0] == "operation" && text.size() == 3 && (text[0] == "install" || text[0] == "uninstall")) {
            j.operation = text[0];
            j.packagePath = text[1];
            j.recordName = text[2];
        } else if (f[0] == "state" && text.size() == 1) {
            if (f[1] != "absent") {
                j.stateBefore = text[0];
            }
        } else if (f[0] == "step" && !text.empty()) {
            Step s;
            const std::string& kind = text[0];
            // A rollback removes and renames the files named here, so each path has to stay in the
            // game folder. The size is tested first because text[1] exists only when the line has
            // a second value.
            bool ok = text.size() >= 2 && insideGame(text[1]);
            if (kind == "mkdir" || kind == "create" || kind == "run") {
                s.kind = kind == "mkdir"    ? StepKind::MakeFolder
                         : kind == "create" ? StepKind::Create
                                            : StepKind::Run;
                // The count has to match exactly: a line with a field too many is refused as one
                // with a field too few is, rather than read in part.
                ok = ok && text.size() == 2;
            } else if (kind == "replace") {
                s.kind = StepKind::Replace;
                ok = ok && text.size() == 4 && insideGame(text[2]) && insideGame(text[3]);
            } else if (kind == "move") {
                s.kind = StepKind::Move;
                ok = ok && text.size() == 3 && insideGame(text[2]);
            } else {
                ok = false;
            }
            if (!ok) {
                read.error = "the journal's line " + std::to_string(i + 1) + " does not read";
                return read;
            }
            s.target = text[1];
            if (s.kind == StepKind::Replace) {
                s.temporary = text[2];
                s.backup = text[3];
            } else if (s.kind == StepKind::Move) {
                s.backup = text[2];
            }
            j.steps.push_back(std::move(s));
        } else {
            read.error = "the journal's line " + std::to_string(i + 1) + " does not read";
            return read;
        }
    }
    // The record's name is appended to the data folder, and the file found there is later read or
    // removed. A name with a separator could lead into another folder, so it makes the whole
    // journal unusable.
    if (j.operation.empty() || j.recordName.find('/') != std::string::npos || j.recordName.empty()) {
        read.error = "the journal names no operation";
        return read;
    }
    read.complete = true;
    return read;
}

fs::path journalFile(const fs::path& game) {
    return lantrixFolder(game) / std::string(kJournalName);
}

// lstat looks at the name itself, so a link whose target is gone still counts as present and its
// name as taken. A failed lstat, whatever its reason, counts as absent.
bool onDisk(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

// Works on the text alone, without asking the disk. It gives a useful result only when both paths
// are written from the same starting point, as paths built by joining onto the game folder are.
std::string relativeTo(const fs::path& game, const fs::path& p) {
    return p.lexically_relative(game).generic_string();
}

std::string causeLine(int error, const fs::path& path) {
    return kit::files::reasonOf(error) + ": " + path.string();
}

bool hasLineBreak(std::string_view text) {
    return text.find('\r') != std::string_view::npos || text.find('\n') != std::string_view::npos;
}

// The text stored for a package: game folder + name for a package of the game folder, else its full path.
std::string storedPackagePath(const fs::path& gameFolder, const fs::path& packagePath) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(packagePath, ec).lexically_normal();
    // equivalent compares the folders on disk, so a package reached through a link to the game
    // folder is still stored as one of its own. If the comparison fails, for example because the
    // parent folder is missing, the full path is used.
    if (fs::equivalent(absolute.parent_path(), gameFolder, ec)) {
        return packagePathText(gameFolder, absolute.filename().string());
    }
    return absolute.string();
}

// The tests go from cheap to costly: the same text, the same key, then the same file on disk. The
// first two need no package file, so an installed package can still be recognised after its file
// was deleted.
bool samePackageFile(const fs::path& game, const std::string& installed, const std::string& wanted) {
    if (installed == wanted || packageKey(game, installed) == packageKey(game, wanted)) {
        return true;
    }
    std::error_code ec;
    return fs::equivalent(installed, wanted, ec);
}

struct StateRead {
    bool ok = false;
    std::string error;
    std::optional<std::string> bytes; // nothing when there is no switcher.ini
    SwitcherState state;
};

// A missing switcher.ini is a success with an empty optional, while one that exists but cannot be
// read is an error. Callers rely on the difference: treating an unreadable file as an empty list
// would make the next write drop the installed packages.
StateRead readStateChecked(const fs::path& game) {
    StateRead read;
    const fs::path file = game / kStateFileName;
    if (!onDisk(file)) {
        read.ok = true;
        return read;
    }
    kit::files::ReadResult bytes = kit::files::readWholeFile(file);
    if (!bytes.ok) {
        read.error = bytes.error;
        return read;
    }
    read.ok = true;
    read.state = parseState(bytes.bytes, game);
    // The move comes after parseState, which still needs the bytes. An operation puts them into
    // its journal unchanged, so a rollback restores the file byte for byte and not as formatState
    // would write it.
    read.bytes = std::move(bytes.bytes);
    return read;
}

// Seconds spent, added up.
class Stopwatch {
public:
    // The time is added when the object goes out of scope, so the enclosing block or lambda sets
    // what is measured. The total is held by reference and has to outlive the stopwatch.
    explicit Stopwatch(double& total) : total_(total), start_(std::chrono::steady_clock::now()) {}
    ~Stopwatch() {
        total_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }
    Stopwatch(const Stopwatch&) = delete;
    Stopwatch& operator=(const Stopwatch&) = delete;

private:
    double& total_;
    std::chrono::steady_clock::time_point start_;
};

// Buffers the log's info lines for the length of an operation (flushed once per record by the operation).
class BufferedLog {
public:
    // The destructor turns buffering off again, so an operation that returns early on a failure
    // does not leave the log buffered for what runs after it.
    explicit BufferedLog(ErrorLog& log) : log_(log) { log_.setBuffered(true); }
    ~BufferedLog() { log_.setBuffered(false); }
    BufferedLog(const BufferedLog&) = delete;
    BufferedLog& operator=(const BufferedLog&) = delete;

private:
    ErrorLog& log_;
};

// Counts and lines of one operation, turned into its result at the end.
struct Tally {
    std::size_t filesWritten = 0;
    std::size_t backupsMade = 0;
    std::size_t restored = 0;
    std::size_t removed = 0;
    std::vector<std::string> kept;
    std::vector<std::string> missingBackups;
    std::string cause; // the first failure's cause and path
    double journalSeconds = 0;
    double hashSeconds = 0;
    double flushSeconds = 0;
};

// Copies counts, names and times only. The outcome, caption and message stay as the caller set
// them, which lets a failed uninstall report what it had done by then.
void fill(OperationResult& result, const Tally& tally) {
    result.filesWritten = tally.filesWritten;
    result.backupsMade = tally.backupsMade;
    result.restored = tally.restored;
    result.filesRemoved = tally.removed;
    result.changedFilesKept = tally.kept.size();
    result.keptChangedFiles = tally.kept;
    result.missingBackups = tally.missingBackups;
    result.journalSeconds = tally.journalSeconds;
    result.hashSeconds = tally.hashSeconds;
    result.flushSeconds = tally.flushSeconds;
}

// The cause comes first in the details and the line for the outcome last, and the message repeats
// both. With a cause and NothingChanged the message has three lines: the message given, the cause,
// then kNothingChanged. The uninstall relies on the outcome line being the last detail.
OperationResult failure(std::string_view message, std::string_view caption, OperationResult::Outcome outcome,
                        const std::string& cause = {}) {
    OperationResult result;
    result.outcome = outcome;
    result.caption = std::string(caption);
    result.message = std::string(message);
    if (!cause.empty()) {
        result.details.push_back(cause);
    }
    switch (outcome) {
    case OperationResult::Outcome::NothingChanged:
        result.details.emplace_back(kNothingChanged);
        break;
    case OperationResult::Outcome::RolledBack:
        result.details.emplace_back(kRolledBack);
        break;
    case OperationResult::Outcome::Incomplete:
        result.details.emplace_back(kNotRolledBack);
        break;
    case OperationResult::Outcome::Done:
        break;
    }
    for (const std::string& line : result.details) {
        result.message += "\n" + line;
    }
    return result;
}

// ---- rolling an install back (after a failure, and in recovery) ----

// Undoes the steps newest first, then the record and switcher.ini. Returns the failures (empty when all is
// back as it was); the journal is removed only then.
std::vector<std::string> rollBack(const fs::path& game, const Journal& journal, ErrorLog& log,
                                  bool* changed) {
    std::vector<std::string> problems;
    bool any = false;
    // A name that is already gone is not counted as a problem. Other failures are collected and
    // the loop goes on, so one file that cannot be moved does not stop the rest from being put
    // back.
    auto note = [&](int rc, const fs::path& p) {
        if (rc != 0 && rc != ENOENT) {
            problems.push_back(causeLine(rc, p));
            log.error(problems.back());
        }
    };
    // The reverse order empties a folder before trying to remove it. With the steps mkdir "mods"
    // and create "mods/a", the file "mods/a" goes first, and only then can "mods" be removed.
    for (auto it = journal.steps.rbegin(); it != journal.steps.rend(); ++it) {
        const Step& s = *it;
        const fs::path target = targetPath(game, s.target);
        switch (s.kind) {
        // What a started program did is not recorded, so there is nothing here to take back.
        case StepKind::Run:
            break;
        case StepKind::MakeFolder:
            if (onDisk(target)) {
                const int rc = changes::removeFolder(target);
                // A folder that still holds something is left in place without counting as a
                // problem, since files the plan did not make may have been put into it.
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
        // The files on disk show how far the step got. Only the temporary file: it is removed and
        // the target stays untouched. Temporary file and backup: the first goes and the second is
        // renamed back. Backup and target: the target is the new file, so it is removed before the
        // backup takes its name again.
        case StepKind::Replace: {
            const fs::path temporary = targetPath(game, s.temporary);
            const fs::path backup = targetPath(game, s.backup);
            if (onDisk(temporary)) {
                note(changes::removeFile(temporary), temporary);
                any = true;
            }
            if (onDisk(backup)) {
                log.info(std::string(kRollingBack) + target.string());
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
        // The file is written only if it differs, so undoing an install that had not reached
        // switcher.ini leaves it alone. A file that is missing or cannot be read counts as
        // different and is written again.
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
    // The flush is tried only after a clean rollback, and its own failure is added to the list as
    // well. The callers then keep the journal, because the restored files may not have reached the
    // disk.
    if (problems.empty()) {
        note(changes::flushFileSystem(game), game);
    }
    return problems;
}

// Once the journal is gone, recovery has nothing left to act on, so callers do this after the
// changes it covers are finished or undone. A failed removal is logged but not returned, and a
// journal that is already gone is no error.
void removeJournal(const fs::path& game, ErrorLog& log) {
    const fs::path file = journalFile(game);
    if (const int rc = changes::removeFile(file); rc != 0 && rc != ENOENT) {
        log.error(causeLine(rc, file));
    }
    changes::flushFolder(lantrixFolder(game));
}

// ---- uninstalling one recorded entry; safe to run again on an entry that was (partly) done ----

std::string changedName(const fs::path& target) {
    std::string name = target.filename().string();
    // The suffix has 22 bytes and 4 are left for a number, so 229 bytes of the name remain. A name
    // of 240 bytes is cut to 229, becomes 251 with the suffix and 253 with "_2"; up to "_999" the
    // result stays within 255.
    const std::size_t room = 255 - kChangedSuffix.size() - 4;
    if (name.size() > room) {
        name.resize(room);
    }
    fs::path kept = target.parent_path() / (name + std::string(kChangedSuffix));
    // The plain suffix is tried first and numbering starts at 2, so a second changed copy of the
    // same file does not replace the first.
    for (int n = 2; onDisk(kept); ++n) {
        kept = target.parent_path() / (name + std::string(kChangedSuffix) + "_" + std::to_string(n));
    }
    return kept.string();
}

// True when the file at `target` holds exactly the bytes the entry wrote.
bool holdsInstalledBytes(const fs::path& target, const InstalledEntry& entry, double& hashSeconds) {
    // One open and one fstat: a file of another size or kind is not read at all.
    const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // A file that cannot be opened, which includes a link because of O_NOFOLLOW, counts as not the
    // installed one. The callers remove a file only on a true result, so in doubt it is kept.
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    bool same =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) == entry.size;
    if (same) {
        Stopwatch hashing(hashSeconds);
        ContentHasher hasher;
        // One buffer for each thread is reused over all entries, which saves allocating 256 KiB
        // again for each file that is checked.
        thread_local std::string buffer(kCopyPiece, '\0');
        std::uint64_t total = 0;
        while (true) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                same = n == 0;
                break;
            }
            hasher.update(buffer.data(), static_cast<std::size_t>(n));
            total += static_cast<std::uint64_t>(n);
        }
        // The size is compared again because the file can grow or shrink between the fstat and the
        // last read. A read error has already made the result false.
        same = same && total == entry.size && hasher.digest() == entry.hash;
    }
    ::close(fd);
    return same;
}

// Returns the failure's cause, or empty.
std::string uninstallEntry(const fs::path& game, const InstalledEntry& entry, ErrorLog& log, Tally& tally,
                           bool recovering) {
    const fs::path target = targetPath(game, entry.target);
    log.info(std::string(kUninstallingFile) + target.string());
    // The program was run by the install and left nothing recorded to undo, so the entry is only
    // logged.
    if (entry.type == kInstallRunRecord) {
        log.info(kUninstalledFile);
        return {};
    }
    if (entry.type == kUninstallRunRecord) {
        // An interrupted uninstall may have run the program already, and nothing on disk tells
        // whether it did, so recovery does not start it a second time. In a normal uninstall a
        // failed start is only logged and the uninstall goes on.
        if (recovering) {
            log.info("Not running program again during recovery " + target.string());
        } else if (const StartResult started = startProgram(target, game, WaitForProgram::Yes);
                   !started.started()) {
            log.info(std::string(kCouldNotStart) + target.string());
            log.info(started.reason);
        }
        return {};
    }
    // Logs the cause and hands it back, so a caller can return it directly. A result that is not
    // empty stops the uninstall at this entry.
    auto failed = [&](int rc, const fs::path& p) {
        const std::string cause = causeLine(rc, p);
        log.error(kRestoreFailed);
        log.error(cause);
        log.info(kUninstallFileFailed);
        return cause;
    };
    // Moves the changed file aside instead of deleting it, which frees the target's name for the
    // backup. If the name cannot be freed, the backup stays where it is and the entry fails.
    auto keepChanged = [&]() -> std::string {
        const std::string kept = changedName(target);
        if (const int rc = changes::renameNoReplace(target, kept); rc != 0) {
            return failed(rc, target);
        }
        log.info(std::string(kKeptChangedFileLine) + kept + " (it was changed after the install)");
        tally.kept.push_back(kept);
        return {};
    };
    if (!entry.backup.empty()) {
        const fs::path backup = targetPath(game, entry.backup);
        // A backup on disk means the original has not been restored yet. The target's name is
        // freed first, because the rename refuses to replace a file. With no backup there,
        // recovery reports nothing missing, as the interrupted run may have put it back already.
        if (onDisk(backup)) {
            if (onDisk(target)) {
                // For a removal record wroteFile is not set, so whatever stands at the target now
                // came from elsewhere and is kept under another name without comparing its
                // contents.
                if (entry.wroteFile && holdsInstalledBytes(target, entry, tally.hashSeconds)) {
                    if (const int rc = changes::removeFile(target); rc != 0) {
                        return failed(rc, target);
                    }
                    ++tally.removed;
                } else if (std::string error = keepChanged(); !error.empty()) {
                    return error;
                }
            }
            if (const int rc = changes::renameNoReplace(backup, target); rc != 0) {
                return failed(rc, backup);
            }
            ++tally.restored;
        } else if (!recovering && !onDisk(target)) {
            // Nothing to put back and nothing there: the backup is gone.
            log.info("Backup missing, nothing restored " + backup.string());
            tally.missingBackups.push_back(target.string());
        } else if (!recovering && onDisk(target) && entry.wroteFile &&
                   holdsInstalledBytes(target, entry, tally.hashSeconds)) {
            // The package's own file is left standing here, since removing it with no original to
            // put back would leave nothing under that name. A file with other contents is not
            // reported: it may be the original that an earlier, failed uninstall restored.
            log.info("Backup missing, kept " + target.string());
            tally.missingBackups.push_back(target.string());
        }
        log.info(kUninstalledFile);
        return {};
    }
    // Without a backup the install found the name free, so its file can simply go. A changed file
    // stays under its own name, as nothing else needs that name. On a second run the target is
    // gone and the entry does nothing.
    if (entry.wroteFile && onDisk(target)) {
        if (holdsInstalledBytes(target, entry, tally.hashSeconds)) {
            if (const int rc = changes::removeFile(target); rc != 0) {
                return failed(rc, target);
            }
            ++tally.removed;
        } else {
            log.info(std::string(kKeptChangedFile) + target.string());
            tally.kept.push_back(target.string());
        }
    }
    log.info(kUninstalledFile);
    return {};
}

// Removes the package from switcher.ini, the record and the journal: the end of an uninstall.
std::string finishUninstall(const fs::path& game, const std::string& packagePath,
                            const std::string& recordName, ErrorLog& log) {
    // A failure here returns before switcher.ini is changed, so the package stays listed as
    // installed until its restored files are known to be on disk.
    if (const int rc = changes::flushFileSystem(game); rc != 0) {
        return causeLine(rc, game);
    }
    // The state is read afresh because recovery comes here with only the journal's names. Both
    // callers hold the folder's lock, so the list cannot be changed by another operation between
    // this read and the write below.
    StateRead state = readStateChecked(game);
    if (!state.ok) {
        return state.error;
    }
    auto& list = state.state.installed;
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const std::string& p) { return samePackageFile(game, p, packagePath); });
    // A package that is no longer listed is not an error. A run that was stopped after this write
    // but before the record was removed comes here again through recovery, and only the removals
    // below are left to do.
    if (it != list.end()) {
        list.erase(it);
        if (std::string error = changes::replaceWholeFile(game / kStateFileName, formatState(state.state));
            !error.empty()) {
            return error;
        }
    }
    const fs::path record = lantrixFolder(game) / recordName;
    // The record goes after switcher.ini, so a package that is still listed keeps the record
    // needed to uninstall it. A record that is already gone is accepted for the sake of a repeated
    // run.
    if (const int rc = changes::removeFile(record); rc != 0 && rc != ENOENT) {
        return causeLine(rc, record);
    }
    removeJournal(game, log);
    return {};
}

std::string writeJournal(const fs::path& game, const Journal& journal) {
    changes::flushFolder(game); // the lantrix folder itself is on disk before anything relies on it
    return changes::replaceWholeFile(journalFile(game), formatJournal(journal));
}

// ---- the install plan ----

struct PlannedFolder {
    std::string path; // relative to the game folder, '/' separators
    bool onDisk = false;
    fs::path full; // in the game folder, for looking names up in it (set when onDisk)
};

// An empty folder stands for the game folder itself; without this case its files would get a
// leading "/" and look like absolute paths.
std::string join(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

// The lists run in parallel: entry i of the record belongs to record i of the package, and
// entryOfStep holds one index for each journal step. installIntoGame depends on both, but only
// when refusal is empty, since a refused plan stops partway.
struct Planned {
    InstallRecord record;
    Journal journal;
    std::vector<std::size_t> entryOfStep; // the record each step belongs to
    std::string refusal;                  // why the plan cannot be carried out (nothing changed)
};

// The process number and a counter keep names apart between programs and within one, for example
// ".lantrix-4321-0.part" followed by ".lantrix-4321-1.part".
std::string temporaryName() {
    static std::atomic<unsigned> counter{0};
    return ".lantrix-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".part";
}

// Works out each step without changing the disk, so a refused plan needs no undoing. It takes each
// name as the disk spells it, falls back on the package's spelling for names that do not exist,
// and stops at the first backup name that is already taken.
Planned planInstallSteps(const fs::path& game, const Package& package, const std::string& packagePath,
                         const std::string& recordName, const StateRead& state) {
    Planned planned;
    planned.record.packagePath = packagePath;
    planned.record.displayText = package.header.displayText();
    planned.journal.operation = "install";
    planned.journal.packagePath = packagePath;
    planned.journal.recordName = recordName;
    planned.journal.stateBefore = state.bytes;
    PathResolver resolver(game);
    // Every folder the records name, by its key (ASCII lower case), as it resolved.
    std::unordered_map<std::string, PlannedFolder> folders;
    const PlannedFolder root{std::string(), true, game};
    std::unordered_set<std::string> usedNames;
    // Records come folder by folder: the folder of the record before, by its stored text.
    std::string_view lastFolderText;
    // The pointer leads to the root or into the map. Elements of an unordered_map keep their
    // address when others are added, so it stays valid from one record to the next. The text
    // beside it is a view into the package's records, which outlive the loop.
    const PlannedFolder* lastFolder = nullptr;
    std::vector<std::string_view> parts;
    for (const Record& r : package.records) {
        InstalledEntry e;
        e.type = r.type;
        e.storedPath = r.path;
        // The record's folder is resolved once for all records in it; then only its own name is looked up.
        parts.clear();
        for (std::string_view part : kit::files::splitPath(r.path)) {
            if (part != ".") {
                parts.push_back(part);
            }
        }
        // The stored text before the record's own name: the same text names the same folder.
        const std::string_view folderText =
            parts.empty() ? std::string_view()
                          : std::string_view(r.path).substr(
                                0, static_cast<std::size_t>(parts.back().data() - r.path.data()));
        const bool sameFolder = lastFolder != nullptr && !parts.empty() && folderText == lastFolderText;
        const PlannedFolder* folder = sameFolder ? lastFolder : &root;
        std::string folderKey;
        for (std::size_t i = 0; !sameFolder && i + 1 < parts.size(); ++i) {
            const std::string name(parts[i]);
            // For "Data/Maps/x.bin" the keys are "/data" and then "/data/maps". A later record
            // below "DATA/maps" finds the same two folders, so differences in case do not make a
            // second folder.
            std::string key = folderKey + "/" + kit::files::lowerAscii(name);
            auto known = folders.find(key);
            if (known == folders.end()) {
                PlannedFolder next;
                std::optional<std::string> found;
                // Below a folder that does not exist yet nothing can be found, so the lookup is
                // skipped and the name is taken as the package spells it.
                if (folder->onDisk) {
                    found = resolver.entryName(folder->full, name);
                }
                next.onDisk = found.has_value();
                next.path = join(folder->path, found ? *found : name);
                if (next.onDisk) {
                    next.full = game / next.path;
                }
                if (!next.onDisk) {
                    // A folder the install makes; records below it follow the spelling of the first one.
                    planned.journal.steps.push_back({StepKind::MakeFolder, next.path, {}, {}});
                    // The entry of this record is added at the end of the loop, so the present
                    // size is its index. The folder is thus made as part of the first record that
                    // needs it.
                    planned.entryOfStep.push_back(planned.record.entries.size());
                    usedNames.insert(next.path);
                }
                known = folders.emplace(key, std::move(next)).first;
            }
            folder = &known->second;
            folderKey = std::move(key);
        }
        // Remembered for the next record. When that one has the same folder text, the walk above
        // is skipped and this pointer is used as it is.
        lastFolder = folder;
        lastFolderText = folderText;
        std::string name = parts.empty() ? std::string() : std::string(parts.back());
        bool present = false;
        if (folder->onDisk) {
            if (std::optional<std::string> found = resolver.entryName(folder->full, name)) {
                name = std::move(*found);
                present = true;
            }
        }
        e.target = join(folder->path, name);
        auto chooseBackup = [&]() -> bool {
            const fs::path computed = backupName(targetPath(game, e.target));
            std::string name = relativeTo(game, computed);
            // A backup already on disk is an original that an earlier change set aside.
            // Overwriting it would lose that file, so the whole plan is refused instead.
            if (onDisk(computed)) {
                planned.refusal = std::string(kBackupFailed);
                return false;
            }
            // Two targets that agree in their first 220 characters: the later one gets a numbered name.
            const std::string text = computed.string();
            const std::string stem = text.substr(0, text.size() - kBackupSuffix.size());
            // The counter is raised before it is used, so the first numbered name ends in "~2"
            // before the suffix and the next in "~3". The inner loop passes over names taken on
            // disk, the outer one over names this plan has already given out.
            int n = 1;
            while (usedNames.count(name) != 0) {
                do {
                    name = relativeTo(
                        game, fs::path(stem + "~" + std::to_string(++n) + std::string(kBackupSuffix)));
                } while (onDisk(game / name));
            }
            usedNames.insert(name);
            e.backup = name;
            return true;
        };
        // Taken after the folder steps, which recorded their own entry index already. What follows
        // adds at most one more step, and the comparison further down records the index for that
        // one.
        const std::size_t stepsBefore = planned.journal.steps.size();
        if (r.type == kInstallRunRecord) {
            planned.journal.steps.push_back({StepKind::Run, e.target, {}, {}});
        } else if (r.type == kRemovalRecord) {
            // Removing a file that is not there needs no step. The entry then has no backup, so an
            // uninstall has nothing to restore for it.
            if (present) {
                if (!chooseBackup()) {
                    return planned;
                }
                planned.journal.steps.push_back({StepKind::Move, e.target, {}, e.backup});
            }
        } else if (isFileRecord(r.type)) {
            if (present) {
                if (!chooseBackup()) {
                    return planned;
                }
                // The temporary file lies in the target's own folder, so putting it in place is a
                // rename within one file system and does not copy anything.
                std::string temporary = (fs::path(e.target).parent_path() / temporaryName()).generic_string();
                planned.journal.steps.push_back({StepKind::Replace, e.target, temporary, e.backup});
            } else {
                planned.journal.steps.push_back({StepKind::Create, e.target, {}, {}});
            }
            // The size is known from the package's table, but the hash is not: it is filled in
            // while the contents are copied.
            e.wroteFile = true;
            e.size = r.size;
        }
        if (planned.journal.steps.size() > stepsBefore) {
            planned.entryOfStep.push_back(planned.record.entries.size());
        }
        // An entry is added even when the record led to no step, such as a program to be run on
        // uninstall. This keeps the indexes equal to those of the package's records and lets the
        // uninstall find the entry.
        planned.record.entries.push_back(std::move(e));
    }
    return planned;
}

// Copies `size` bytes of the package (read from `in` at `offset`) into a new file, hashing them: each piece
// is read, hashed, then written whole (a short write is continued, a failed one fails the copy), so the hash
// is of the bytes written.
// `created` tells whether the file was made (and so is the install's own to remove), also on failure.
std::string writeNewFile(int in, std::uint64_t offset, std::uint64_t size, const fs::path& file,
                         std::string& buffer, ContentHash& hash, ContentHasher& packageHasher,
                         double& hashSeconds, bool& created) {
    int fd = -1;
    created = false;
    if (const int rc = changes::createFile(file, fd); rc != 0) {
        return causeLine(rc, file);
    }
    created = true;
    ContentHasher hasher;
    std::uint64_t left = size;
    std::uint64_t written = 0;
    std::uint64_t writebackFrom = 0;
    std::string error;
    while (left > 0 && error.empty()) {
        // A file of 600 KiB is copied in pieces of 256, 256 and 88 KiB. A file of 0 bytes skips
        // the loop but has been created all the same, and its hash is that of no data.
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
        std::size_t got = 0;
        while (got < piece) {
            // One pread may return less than asked, so the piece is filled in turns. The offset is
            // given explicitly, so the result does not depend on where the descriptor stood
            // before.
            const ssize_t n = ::pread(in, buffer.data() + got, piece - got, static_cast<off_t>(offset + got));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // An end of file at this point means the package is shorter than its table says. That
            // and a read error get the same message, which names the package as bad and not the
            // file being written.
            if (n <= 0) {
                error = std::string(kBadInstallFp);
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        if (!error.empty()) {
            break;
        }
        {
            Stopwatch hashing(hashSeconds);
            hasher.update(buffer.data(), piece);
            // The same bytes go into two hashes: one for this file alone, used later to tell
            // whether it was changed, and one that runs on over the whole package.
            packageHasher.update(buffer.data(), piece);
        }
        if (const int rc = changes::writeAll(fd, buffer.data(), piece); rc != 0) {
            error = causeLine(rc, file);
        }
        left -= piece;
        offset += piece;
        written += piece;
        // A file of 20 MiB is started at 8 and at 16 MiB, and the last 4 MiB after the loop. One
        // of 3 MiB is started once, after the loop, and one of 500 KiB not at all.
        if (written - writebackFrom >= kWritebackPiece) {
            changes::startWriteback(fd, writebackFrom, written - writebackFrom);
            writebackFrom = written;
        }
    }
    if (written >= kWritebackFrom && written > writebackFrom) {
        changes::startWriteback(fd, writebackFrom, written - writebackFrom);
    }
    // The descriptor is closed after a failure too. A close error counts only if nothing failed
    // before, so the first cause is the one reported.
    if (const int rc = changes::closeFile(fd); rc != 0 && error.empty()) {
        error = causeLine(rc, file);
    }
    hash = hasher.digest();
    return error;
}

struct LockedState {
    std::optional<GameFolderLock> lock;
    StateRead state;
    std::string error;
};

// The lock is taken before the read, so the state cannot be one that another operation is about to
// replace. If the read fails the lock is given up again, which lets callers test the lock alone.
LockedState lockAndRead(const fs::path& game, ErrorLog& log) {
    LockedState locked;
    locked.lock = GameFolderLock::acquire(game, kLockWait, locked.error);
    if (!locked.lock) {
        log.error(locked.error);
        return locked;
    }
    locked.state = readStateChecked(game);
    if (!locked.state.ok) {
        locked.error = locked.state.error;
        log.error(locked.error);
        locked.lock.reset();
    }
    return locked;
}

} // namespace

// The install record is preferred, as the package file may have been moved or deleted since. An
// empty result has two meanings: with unreadableRecord set the record is damaged, without it there
// was no record and the package file could not be read either.
std::optional<std::vector<Record>> installedTable(const fs::path& game, const std::string& installed,
                                                  ErrorLog& log, bool& unreadableRecord) {
    unreadableRecord = false;
    const fs::path recordFile = installRecordFile(game, installed);
    if (onDisk(recordFile)) {
        InstallRecordRead read = readInstallRecord(recordFile);
        if (!read) {
            log.error(read.error);
            unreadableRecord = true;
            return std::nullopt;
        }
        std::vector<Record> table;
        for (const InstalledEntry& e : read.record->entries) {
            Record r;
            r.type = e.type;
            r.path = e.storedPath;
            // Only the type and the path are filled in, so such a table serves for comparing paths
            // and not for copying contents.
            table.push_back(std::move(r));
        }
        return table;
    }
    PackageRead read = readPackageFile(installed, ReadChecks::TableOnly);
    if (!read) {
        return std::nullopt;
    }
    return std::move(read.package->records);
}

namespace {

// `known` is the package as the caller read it already (install), else it is read here.
ConflictResult conflictsUnderLock(const fs::path& game, const fs::path& packagePath,
                                  const SwitcherState& state, ErrorLog& log,
                                  const PackageRead* known = nullptr) {
    ConflictResult result;
    result.checked = true;
    const std::string stored = storedPackagePath(game, packagePath);
    PackageRead own;
    if (known == nullptr) {
        own = readPackageFile(packagePath, ReadChecks::TableOnly);
    }
    // Refers either to the caller's package or to the one read just above, which lives as long as
    // the function, so nothing is copied.
    const PackageRead& read = known != nullptr ? *known : own;
    for (const std::string& installed : state.installed) {
        bool damagedRecord = false;
        std::optional<std::vector<Record>> table = installedTable(game, installed, log, damagedRecord);
        // What cannot be compared counts as a conflict: a damaged record, or a new package that
        // does not read. With no packages installed the loop does not run, so an unreadable
        // package gives no conflict here and installIntoGame reports its read error instead.
        bool conflict = samePackageFile(game, installed, stored) || damagedRecord || !read;
        // An installed package without a table is passed over, as there are no paths to compare
        // with. When tables do clash, tablesConflict is given sharedPath to fill in.
        if (!conflict && table) {
            conflict = tablesConflict(read.package->records, *table, &result.sharedPath);
        }
        if (!read && table) {
            log.error(read.error);
        }
        if (conflict) {
            result.conflict = true;
            result.installedPackage = installed;
            result.message = conflictMessage(installed);
            result.caption = kProgramName;
            return result;
        }
    }
    return result;
}

} // namespace

OperationResult installIntoGame(const fs::path& game, const fs::path& packagePath, ErrorLog& log,
                                Progress* progress) {
    using Outcome = OperationResult::Outcome;
    const std::string caption(kErrorCaptionBang);
    // Tested before the lock is taken, so a refused path leaves no data folder or lock file
    // behind. The path is escaped for the message, which keeps the logged text on one line.
    if (hasLineBreak(packagePath.string())) {
        const std::string line = std::string(kLineBreakInPackagePath) + escapeField(packagePath.string());
        log.error(line);
        return failure(kInstallFailedMessage, caption, Outcome::NothingChanged, line);
    }
    // A folder that is no game folder gets nothing: no data folder, no switcher.ini, no lock file.
    if (!isGameFolder(game)) {
        OperationResult result;
        result.message = notGameFolderMessage(gameFolderText(game));
        result.caption = kProgramName;
        return result;
    }
    LockedState locked = lockAndRead(game, log);
    if (!locked.lock) {
        return failure(locked.error, caption, Outcome::NothingChanged);
    }
    const std::string stored = storedPackagePath(game, packagePath);
    // The package's table is read once, for the conflict check and the install; a package that fails the
    // install's checks gets the conflict check of its table alone first, as any package does.
    PackageRead read = readPackageFile(packagePath, ReadChecks::Full);
    if (const ConflictResult conflict =
            conflictsUnderLock(game, packagePath, locked.state.state, log, read ? &read : nullptr);
        conflict.conflict) {
        OperationResult result;
        result.message = conflict.message;
        result.caption = conflict.caption;
        return result;
    }
    log.info(std::string(kInstallingPackage) + packagePath.string());
    if (!read) {
        log.error(onDisk(packagePath) ? read.error : std::string(kInstallOpenFailed));
        return failure(kInstallFailedMessage, caption, Outcome::NothingChanged);
    }
    const Package& package = *read.package;
    const int in = ::open(packagePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        log.error(kInstallOpenFailed);
        return failure(kInstallFailedMessage, caption, Outcome::NothingChanged,
                       causeLine(errno, packagePath));
    }
    struct CloseIn {
        int fd;
        ~CloseIn() { ::close(fd); }
    } closeIn{in};
    ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
    const BufferedLog buffered(log);
    Tally tally;
    std::string buffer(kCopyPiece, '\0');
    // The package's hash is taken as its bytes go by: the header and table now, each content as it is
    // copied, whatever no record copies at its place.
    ContentHasher packageHasher;
    // The ranges have to be given in file order and without gaps, because the hash depends on the
    // order of the bytes. The calls in this function cover the header and table, the contents that
    // no step copies, and the rest of the file.
    auto hashRange = [&](std::uint64_t from, std::uint64_t size) {
        while (size > 0) {
            const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(size, buffer.size()));
            const ssize_t n = ::pread(in, buffer.data(), piece, static_cast<off_t>(from));
            if (n <= 0) {
                return n == 0 || errno != EINTR ? false : true;
            }
            Stopwatch hashing(tally.hashSeconds);
            packageHasher.update(buffer.data(), static_cast<std::size_t>(n));
            from += static_cast<std::uint64_t>(n);
            size -= static_cast<std::uint64_t>(n);
        }
        return true;
    };
    // The four bytes at dataLengthPosition are the last ones before the contents, so this range
    // ends where the first record's data begins. The offset used for copying starts at the same
    // place.
    if (!hashRange(0, package.dataLengthPosition + 4)) {
        log.error(kBadHeaderFp);
        return failure(kInstallFailedMessage, caption, Outcome::NothingChanged, causeLine(EIO, packagePath));
    }
    const std::string recordName = installRecordFile(game, stored).filename().string();
    Planned planned = planInstallSteps(game, package, stored, recordName, locked.state);
    // The plan is refused before the journal is written, so there is neither a file to restore nor
    // a journal to remove.
    if (!planned.refusal.empty()) {
        log.error(planned.refusal);
        log.info(kInstallFileFailed);
        return failure(kInstallFailedMessage, caption, Outcome::NothingChanged);
    }
    if (std::string error =
            [&] {
                // The lambda ends the stopwatch as soon as the journal is written; without it the
                // time spent on handling the error would be counted as well.
                Stopwatch journalling(tally.journalSeconds);
                return writeJournal(game, planned.journal);
            }();
        !error.empty()) {
        log.error(error);
        return failure(kInstallFailedMessage, caption, Outcome::NothingChanged, error);
    }
    // A failure undoes only what this install did: the steps done, and of the step that failed what it had
    // made. A name the plan found free can be taken by another program meanwhile (the create or rename onto
    // it then fails); that file is not the install's and stays. Recovery after a kill knows only the plan.
    std::size_t stepsDone = 0;
    std::optional<Step> partial;
    auto rollBackWith = [&](const std::string& cause) {
        Journal undo = planned.journal;
        // With five planned steps and a failure in the third, stepsDone is 2, so the first two are
        // kept. What the third had made is added behind them and is therefore undone first.
        undo.steps.resize(std::min(stepsDone, undo.steps.size()));
        if (partial) {
            undo.steps.push_back(*partial);
        }
        bool changed = false;
        const std::vector<std::string> problems = rollBack(game, undo, log, &changed);
        // The journal stays when something could not be put back, so a later recovery can try
        // again from the full plan. It is removed only after a clean rollback.
        if (!problems.empty()) {
            return failure(kInstallFailedMessage, caption, Outcome::Incomplete, cause);
        }
        removeJournal(game, log);
        if (changed) {
            log.info(kRolledBackPackage);
        }
        // If the first step failed before it made anything, rollBack finds nothing to change and
        // the caller is told that nothing changed, not that the install was rolled back.
        return failure(kInstallFailedMessage, caption,
                       changed ? Outcome::RolledBack : Outcome::NothingChanged, cause);
    };
    if (progress != nullptr) {
        progress->setRange(0, static_cast<int>(std::min<std::size_t>(package.records.size(),
                                                                     std::numeric_limits<int>::max())));
    }
    std::uint64_t offset = package.dataLengthPosition + 4;
    // The game's file just set aside is hashed under its backup name (it was usually read a moment ago, so
    // it is in the page cache), so that verify can tell a backup changed since. A folder, or a file that
    // cannot be read, is recorded without contents: it is then only checked for presence.
    auto recordBackup = [&](InstalledEntry& e, const Step& s) {
        // The time is counted as hashing. The backup is read after its rename, so a failed rename
        // costs no read.
        Stopwatch hashing(tally.hashSeconds);
        const FileHash backup = hashFile(targetPath(game, s.backup));
        e.backupHashed = backup.ok;
        e.backupSize = backup.size;
        e.backupHash = backup.hash;
        if (std::error_code ec; !backup.ok && !fs::is_directory(targetPath(game, s.backup), ec)) {
            log.info(backup.error);
        }
    };
    // One step of the plan; returns the failure's cause, or empty.
    // `target` is the entry's target in the game folder (the step's own for all but a folder).
    auto runStep = [&](const Step& s, InstalledEntry& e, const Record& r,
                       const fs::path& target) -> std::string {
        switch (s.kind) {
        case StepKind::MakeFolder:
            if (const fs::path folder = targetPath(game, s.target);
                const int rc = changes::makeFolder(folder)) {
                log.error(kFolderFailed);
                return causeLine(rc, folder);
            }
            return {};
        case StepKind::Run:
            // Waits for the program to end, since later steps may depend on what it does. A failed
            // start is logged but returns no cause, so it does not fail the install.
            if (const StartResult started = startProgram(target, game, WaitForProgram::Yes);
                !started.started()) {
                log.info(std::string(kCouldNotStart) + target.string());
                log.info(started.reason);
            }
            return {};
        case StepKind::Move:
            if (const int rc = changes::renameNoReplace(target, targetPath(game, s.backup)); rc != 0) {
                log.error(kBackupFailed);
                return causeLine(rc, target);
            }
            ++tally.backupsMade;
            recordBackup(e, s);
            return {};
        case StepKind::Create:
        case StepKind::Replace:
            break;
        }
        const fs::path temporary = s.kind == StepKind::Create ? fs::path() : targetPath(game, s.temporary);
        // A new file is written straight to its own name. A replacement goes to the temporary name
        // first, so the game's file stays in place until the new one is complete and can be
        // renamed.
        const fs::path& written = s.kind == StepKind::Create ? target : temporary;
        bool created = false;
        // offset is taken by reference from the loop below and stands at this record's contents.
        // The call also fills the entry's hash, which goes into the install record.
        std::string cause = writeNewFile(in, offset, r.size, written, buffer, e.hash, packageHasher,
                                         tally.hashSeconds, created);
        if (created) {
            // The new file (a replacement's temporary file) is the install's own from here on.
            partial = s.kind == StepKind::Create ? s : Step{StepKind::Create, s.temporary, {}, {}};
        }
        if (!cause.empty()) {
            log.error(cause == kBadInstallFp ? cause : std::string(kWriteFailed) + target.string());
            return cause;
        }
        if (s.kind == StepKind::Replace) {
            // If this rename fails the game's file has not moved, and partial still names only the
            // temporary file. The rollback then removes that file and leaves the target alone.
            if (const int rc = changes::renameNoReplace(target, targetPath(game, s.backup)); rc != 0) {
                log.error(kBackupFailed);
                return causeLine(rc, target);
            }
            partial = s; // the game's file is under its backup name: undone by putting it back
            ++tally.backupsMade;
            recordBackup(e, s);
            // A failure here leaves both the temporary file and the backup on disk. As partial is
            // now the whole step, the rollback removes the one and renames the other back.
            if (const int rc = changes::renameNoReplace(written, target); rc != 0) {
                log.error(std::string(kWriteFailed) + target.string());
                return causeLine(rc, target);
            }
        }
        ++tally.filesWritten;
        log.info(kInstalledFile);
        return {};
    };
    // A single cursor is enough, because the steps were planned entry by entry: those of entry i
    // lie together, any folders first. An entry without steps leaves the cursor where it is.
    std::size_t cursor = 0;
    for (std::size_t i = 0; i < planned.record.entries.size(); ++i) {
        InstalledEntry& e = planned.record.entries[i];
        const Record& r = package.records[i];
        const fs::path target = targetPath(game, e.target);
        log.info(std::string(kInstallingFile) + target.native());
        std::string cause;
        bool copied = false;
        for (; cause.empty() && cursor < planned.journal.steps.size() && planned.entryOfStep[cursor] == i;
             ++cursor) {
            const Step& step = planned.journal.steps[cursor];
            copied = copied || step.kind == StepKind::Create || step.kind == StepKind::Replace;
            partial.reset();
            cause = runStep(step, e, r, target);
            if (cause.empty()) {
                // The step now counts as done. If partial were kept as well, a later failure would
                // put the same step into the undo list twice.
                partial.reset();
                ++stepsDone;
            }
        }
        // Contents that no step copied still have to pass through the package's hash at their
        // place. Without this the digest would differ from that of the whole file.
        if (cause.empty() && !copied && r.size > 0 && !hashRange(offset, r.size)) {
            cause = causeLine(EIO, packagePath);
        }
        // Moves on by the record's size whether or not its data was copied; otherwise the next
        // file would be filled from the wrong place in the package.
        offset += r.size;
        log.flush();
        if (!cause.empty()) {
            // runStep has logged this one text already, so it is left out here to keep it from
            // appearing twice.
            if (cause != kBadInstallFp) {
                log.error(cause);
            }
            log.info(kInstallFileFailed);
            return rollBackWith(cause);
        }
        if (progress != nullptr) {
            progress->setPosition(
                static_cast<int>(std::min<std::size_t>(i, std::numeric_limits<int>::max())));
        }
    }
    // A package may have bytes after its last record. They belong to the file's hash too, so they
    // are read before the digest is taken.
    if (offset < package.fileSize && !hashRange(offset, package.fileSize - offset)) {
        const std::string cause = causeLine(EIO, packagePath);
        log.error(cause);
        return rollBackWith(cause);
    }
    // The hash is ready only after the last byte, which is why the record is written at the end
    // and not together with the plan.
    planned.record.packageHash = packageHasher.digest();
    if (const int rc =
            [&] {
                Stopwatch flushing(tally.flushSeconds);
                return changes::flushFileSystem(game);
            }();
        rc != 0) {
        const std::string cause = causeLine(rc, game);
        log.error(cause);
        return rollBackWith(cause);
    }
    const auto bookkeeping = std::chrono::steady_clock::now();
    // The record is written before switcher.ini, so a listed package has its record from the
    // start. If the install is stopped between the two writes, the journal is still there and
    // recovery removes the record again.
    if (std::string error =
            changes::replaceWholeFile(lantrixFolder(game) / recordName, formatInstallRecord(planned.record));
        !error.empty()) {
        log.error(error);
        return rollBackWith(error);
    }
    // The copy read at the start is still current, because the lock has been held since then. The
    // package goes to the end of the list, which keeps the order of installation.
    SwitcherState after = locked.state.state;
    after.installed.push_back(stored);
    if (std::string error = changes::replaceWholeFile(game / kStateFileName, formatState(after));
        !error.empty()) {
        log.error(error);
        return rollBackWith(error);
    }
    // Until this point a stopped install is rolled back, even if switcher.ini already lists the
    // package. From here on it counts as installed.
    removeJournal(game, log);
    tally.journalSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - bookkeeping).count();
    log.info(kInstalledPackage);
    OperationResult result;
    result.ok = true;
    result.outcome = Outcome::Done;
    result.packagePath = stored;
    result.displayText = package.header.displayText();
    fill(result, tally);
    return result;
}

namespace {

// An install record made from the package file, for a package that an older version installed without
// one: each target holds the package's bytes if it is still the package's, and its backup is the backup name.
std::optional<InstallRecord> recordFromPackage(const fs::path& game, const fs::path& packagePath,
                                               const std::string& stored, ErrorLog& log) {
    PackageRead read = readPackageFile(packagePath, ReadChecks::Full);
    if (!read) {
        log.error(onDisk(packagePath) ? read.error : std::string(kUninstallOpenFailed));
        return std::nullopt;
    }
    const int in = ::open(packagePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        log.error(kUninstallOpenFailed);
        return std::nullopt;
    }
    InstallRecord record;
    record.packagePath = stored;
    record.displayText = read.package->header.displayText();
    // An ordinary install hashes the package while copying it. Nothing is copied here, so the file
    // is read once more from start to end.
    record.packageHash = hashFile(packagePath).hash;
    PathResolver resolver(game);
    std::string buffer(kCopyPiece, '\0');
    std::uint64_t offset = read.package->dataLengthPosition + 4;
    bool ok = true;
    for (const Record& r : read.package->records) {
        InstalledEntry e;
        e.type = r.type;
        e.storedPath = r.path;
        fs::path target = resolver.resolve(r.path);
        const fs::path backupCase = resolver.resolve(r.path + std::string(kBackupSuffix));
        // Handles a target that is gone while its backup lies on disk in another spelling. If the
        // package says "data/A.txt" and the disk has "Data/a.txt" plus the backup suffix, cutting
        // the suffix off gives "Data/a.txt", the name the original has to return to.
        if (!onDisk(target) && !onDisk(backupName(target)) && onDisk(backupCase)) {
            const std::string name = backupCase.filename().string();
            target = backupCase.parent_path() / name.substr(0, name.size() - kBackupSuffix.size());
        }
        e.target = relativeTo(game, target);
        // Records that start programs set nothing aside, so a backup found beside such a program
        // is not theirs and must not be restored through them.
        if (onDisk(backupName(target)) && r.type != kInstallRunRecord && r.type != kUninstallRunRecord) {
            e.backup = relativeTo(game, backupName(target));
        }
        if (isFileRecord(r.type)) {
            e.wroteFile = true;
            e.size = r.size;
            ContentHasher hasher;
            std::uint64_t left = r.size;
            // The position is set anew for each file record, because records of other types are
            // passed over without reading their data.
            if (::lseek(in, static_cast<off_t>(offset), SEEK_SET) < 0) {
                ok = false;
            }
            while (ok && left > 0) {
                const ssize_t n =
                    ::read(in, buffer.data(),
                           static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size())));
                if (n <= 0) {
                    ok = errno == EINTR;
                    continue;
                }
                hasher.update(buffer.data(), static_cast<std::size_t>(n));
                left -= static_cast<std::uint64_t>(n);
            }
            // This is the hash of the package's bytes and not of the file in the game folder.
            // uninstallEntry compares the two, and a file changed since the install is therefore
            // kept.
            e.hash = hasher.digest();
        }
        offset += r.size;
        record.entries.push_back(std::move(e));
    }
    ::close(in);
    // One failed read spoils the whole record: a wrong hash would make an unchanged file look
    // changed later, so no record is returned at all.
    if (!ok) {
        log.error(kBadInstallFp);
        return std::nullopt;
    }
    return record;
}

} // namespace

OperationResult uninstallFromGame(const fs::path& game, const fs::path& packagePath, ErrorLog& log,
                                  Progress* progress) {
    using Outcome = OperationResult::Outcome;
    const std::string caption(kErrorCaptionBang);
    LockedState locked = lockAndRead(game, log);
    if (!locked.lock) {
        return failure(locked.error, caption, Outcome::NothingChanged);
    }
    const std::string wanted = storedPackagePath(game, packagePath);
    const auto& list = locked.state.state.installed;
    const auto it = std::find_if(list.begin(), list.end(), [&](const std::string& p) {
        // The path is tried in its stored form and as the caller wrote it. The second helps when
        // the caller passes the very text that switcher.ini holds, even if making it absolute
        // gives something else.
        return samePackageFile(game, p, wanted) || samePackageFile(game, p, packagePath.string());
    });
    if (it == list.end()) {
        OperationResult result;
        result.message = notInstalledMessage(wanted);
        result.caption = caption;
        log.error(result.message);
        return result;
    }
    // From here on the listed text is used, not the caller's spelling, since the record's file
    // name and the entry to be erased are both found from it.
    const std::string stored = *it;
    const fs::path recordFile = installRecordFile(game, stored);
    InstallRecord record;
    log.info(std::string(kUninstallingPackage) + packagePath.string());
    if (onDisk(recordFile)) {
        InstallRecordRead read = readInstallRecord(recordFile);
        // A damaged record ends the uninstall instead of falling back on the package file, and at
        // this point nothing has been changed.
        if (!read) {
            log.error(read.error);
            return failure(kUninstallFailedMessage, caption, Outcome::NothingChanged, read.error);
        }
        record = std::move(*read.record);
    } else {
        std::optional<InstallRecord> made = recordFromPackage(game, packagePath, stored, log);
        if (!made) {
            return failure(kUninstallFailedMessage, caption, Outcome::NothingChanged);
        }
        record = std::move(*made);
        // The record is saved before the journal is written. Recovery completes an uninstall from
        // the record on disk, so one held only in memory would be lost if the program were
        // stopped.
        if (std::string error = changes::replaceWholeFile(recordFile, formatInstallRecord(record));
            !error.empty()) {
            log.error(error);
            return failure(kUninstallFailedMessage, caption, Outcome::NothingChanged, error);
        }
    }
    const BufferedLog buffered(log);
    Journal journal;
    journal.operation = "uninstall";
    journal.packagePath = stored;
    journal.recordName = recordFile.filename().string();
    journal.stateBefore = locked.state.bytes;
    Tally tally;
    if (std::string error =
            [&] {
                Stopwatch journalling(tally.journalSeconds);
                return writeJournal(game, journal);
            }();
        !error.empty()) {
        log.error(error);
        return failure(kUninstallFailedMessage, caption, Outcome::NothingChanged, error);
    }
    if (progress != nullptr) {
        progress->setRange(0, static_cast<int>(std::min<std::size_t>(record.entries.size(),
                                                                     std::numeric_limits<int>::max())));
    }
    for (std::size_t i = 0; i < record.entries.size(); ++i) {
        std::string cause = uninstallEntry(game, record.entries[i], log, tally, false);
        log.flush();
        if (!cause.empty()) {
            // What is done stays done; the package stays installed and a new uninstall goes on from here.
            removeJournal(game, log);
            // The new uninstall finds the record still in place and passes quickly over the
            // finished entries, as their backups or files are gone.
            OperationResult result = failure(kUninstallFailedMessage, caption, Outcome::Incomplete, cause);
            // failure has put its general line last, and the text here takes its place. The
            // message already contained the old line, so it is put together again below.
            result.details.back() =
                "The files restored so far stay restored; uninstall it again once the cause "
                "is mended.";
            result.message =
                std::string(kUninstallFailedMessage) + "\n" + cause + "\n" + result.details.back();
            fill(result, tally);
            return result;
        }
        if (progress != nullptr) {
            progress->setPosition(
                static_cast<int>(std::min<std::size_t>(i, std::numeric_limits<int>::max())));
        }
    }
    if (std::string error =
            [&] {
                Stopwatch journalling(tally.journalSeconds);
                return finishUninstall(game, stored, journal.recordName, log);
            }();
        !error.empty()) {
        log.error(error);
        // finishUninstall removes the journal only when it succeeds, so after an error it is done
        // here. The record may still be there for another try.
        removeJournal(game, log);
        OperationResult result = failure(kUninstallFailedMessage, caption, Outcome::Incomplete, error);
        fill(result, tally);
        return result;
    }
    log.info(kUninstalledPackage);
    OperationResult result;
    result.ok = true;
    result.outcome = Outcome::Done;
    result.packagePath = stored;
    result.displayText = record.displayText;
    fill(result, tally);
    // Keeping changed files does not make the uninstall fail: ok stays set, and the message only
    // tells the user which files are left.
    if (!tally.kept.empty()) {
        result.caption = kProgramName;
        for (const std::string& kept : tally.kept) {
            result.details.push_back(std::string(kKeptChangedFileLine) + kept);
        }
        result.message = "Files changed after the install were kept:";
        for (const std::string& kept : tally.kept) {
            result.message += "\n" + kept;
        }
    }
    return result;
}

ConflictResult checkInstallConflicts(const fs::path& game, const fs::path& packagePath, ErrorLog& log) {
    // The lock is held until the function returns, so the list and the records cannot change
    // during the check. If it cannot be taken, the result carries the error and checked is not
    // set, which tells it from a check that found no conflict.
    LockedState locked = lockAndRead(game, log);
    if (!locked.lock) {
        ConflictResult result;
        result.message = locked.error;
        result.caption = kErrorCaptionBang;
        return result;
    }
    return conflictsUnderLock(game, packagePath, locked.state.state, log);
}

GameListing listGame(const fs::path& game, ErrorLog& log) {
    GameListing listing;
    listing.available = listAvailablePackages(game, log);
    // Read without the lock, so a listing neither waits for a running operation nor creates the
    // data folder.
    const StateRead state = readStateChecked(game);
    listing.stateOk = state.ok;
    listing.stateError = state.error;
    // An unreadable switcher.ini is treated as an empty one for the listing only. The available
    // packages can still be shown, and stateOk and stateError tell the caller what happened.
    listing.state = state.ok ? state.state : parseState("", game);
    listing.installed = listInstalledPackages(listing.state, listing.available, log);
    for (ListedPackage& p : listing.installed) {
        const fs::path file = installRecordFile(game, p.path);
        if (onDisk(file)) {
            const InstallRecordRead record = readInstallRecord(file);
            if (record && p.displayText.empty()) {
                p.displayText =
                    record.record->displayText; // the package file is gone; its record says what it was
            }
        }
    }
    // Only the journal's presence is tested, so this is also true while another program is in the
    // middle of an operation. recoverGameFolder settles the matter by waiting for the lock.
    listing.recoveryPending = onDisk(journalFile(game));
    return listing;
}

OperationResult setGameExecutable(const fs::path& game, const std::string& executable, ErrorLog& log) {
    LockedState locked = lockAndRead(game, log);
    if (!locked.lock) {
        return failure(locked.error, kErrorCaption, OperationResult::Outcome::NothingChanged);
    }
    // The whole state is copied and written back with one value changed, which keeps the list of
    // installed packages. Reading and writing happen under one lock, and a single file is
    // replaced, so no journal is needed.
    SwitcherState state = locked.state.state;
    state.gameExecutable = executable;
    if (std::string error = changes::replaceWholeFile(game / kStateFileName, formatState(state));
        !error.empty()) {
        log.error(error);
        return failure(error, kErrorCaption, OperationResult::Outcome::NothingChanged);
    }
    OperationResult result;
    result.ok = true;
    result.outcome = OperationResult::Outcome::Done;
    return result;
}

RecoveryResult recoverGameFolder(const fs::path& game, ErrorLog& log) {
    RecoveryResult result;
    const fs::path file = journalFile(game);
    std::error_code ec;
    // Temporary files of switcher.ini and the records that a kill left behind.
    std::vector<fs::path> leftovers;
    for (const fs::path& folder : {game, lantrixFolder(game)}) {
        // A folder that is missing or cannot be read sets ec, and the loop then ends without a
        // failure. The next folder starts afresh, since the constructor sets ec anew.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (kit::files::isTemporaryName(it->path().filename().string())) {
                leftovers.push_back(it->path());
            }
        }
    }
    // This look comes before the lock, so a folder with nothing to recover is left exactly as it
    // was: acquire would create the data folder and the lock file.
    if (!onDisk(file) && leftovers.empty()) {
        result.message = "Nothing to recover.";
        return result;
    }
    std::string lockError;
    std::optional<GameFolderLock> lock = GameFolderLock::acquire(game, kLockWait, lockError);
    if (!lock) {
        result.ok = false;
        result.message = "Recovery failed: " + lockError;
        return result;
    }
    auto say = [&](const std::string& line) {
        result.lines.push_back(line);
        log.info(line);
    };
    for (const fs::path& leftover : leftovers) {
        // The names were collected before the lock was taken, so one of them may have belonged to
        // an operation that was still running and has since renamed it. What is still there under
        // the lock belongs to no operation under way.
        if (onDisk(leftover) && changes::removeFile(leftover) == 0) {
            say("Removed leftover temporary file " + leftover.string());
        }
    }
    // Asked again under the lock, because the operation that held it may have ended normally in
    // the meantime and removed its journal.
    if (onDisk(file)) {
        const kit::files::ReadResult bytes = kit::files::readWholeFile(file);
        JournalRead read = bytes.ok ? parseJournal(bytes.bytes) : JournalRead{};
        if (!bytes.ok || !read.error.empty()) {
            // On each failure from here on the journal stays in place, so recovery can be tried
            // again once the cause is gone.
            result.ok = false;
            result.message =
                "Recovery failed: " + (bytes.ok ? read.error + ": " + file.string() : bytes.error);
            log.error(result.message);
            return result;
        }
        if (!read.complete) {
            removeJournal(game, log);
            say("An operation was interrupted before it changed anything; nothing to undo.");
        } else if (read.journal.operation == "install") {
            say("Rolling back the interrupted install of " + read.journal.packagePath);
            bool changed = false;
            // The whole plan is passed, since nobody noted how far the install got. Steps that
            // were not reached find none of their files on disk and do nothing.
            const std::vector<std::string> problems = rollBack(game, read.journal, log, &changed);
            if (!problems.empty()) {
                result.ok = false;
                result.message = "Recovery failed: " + problems.front();
                return result;
            }
            removeJournal(game, log);
            log.info(kRolledBackPackage);
            say("Rolled back the interrupted install of " + read.journal.packagePath +
                ": the game folder is as it was before it.");
        } else {
            say("Completing the interrupted uninstall of " + read.journal.packagePath);
            const fs::path recordFile = lantrixFolder(game) / read.journal.recordName;
            Tally tally;
            // A missing record means the uninstall had already got as far as deleting it, which
            // happens after the files and switcher.ini are done. Only finishUninstall has to be
            // run again.
            if (onDisk(recordFile)) {
                InstallRecordRead record = readInstallRecord(recordFile);
                if (!record) {
                    result.ok = false;
                    result.message = "Recovery failed: " + record.error;
                    log.error(result.message);
                    return result;
                }
                for (const InstalledEntry& e : record.record->entries) {
                    // Entries that were finished before the stop are recognised by their missing
                    // backup or target and passed over, so the loop can start from the first one.
                    if (std::string cause = uninstallEntry(game, e, log, tally, true); !cause.empty()) {
                        result.ok = false;
                        result.message = "Recovery failed: " + cause;
                        return result;
                    }
                }
            }
            if (std::string error =
                    finishUninstall(game, read.journal.packagePath, read.journal.recordName, log);
                !error.empty()) {
                result.ok = false;
                result.message = "Recovery failed: " + error;
                log.error(result.message);
                return result;
            }
            log.info(kUninstalledPackage);
            for (const std::string& kept : tally.kept) {
                say(std::string(kKeptChangedFileLine) + kept);
            }
            say("Completed the interrupted uninstall of " + read.journal.packagePath + ".");
        }
    }
    // Each action adds a line, so an empty list means nothing was done. That can happen when the
    // lock's last holder cleaned up while this call was waiting.
    result.recovered = !result.lines.empty();
    result.message.clear();
    for (const std::string& line : result.lines) {
        result.message += (result.message.empty() ? "" : "\n") + line;
    }
    if (result.message.empty()) {
        result.message = "Nothing to recover.";
    }
    return result;
}

StartResult launchGame(const fs::path& gameFolder, const std::string& gameExecutable) {
    fs::path program(gameExecutable);
    // With a relative "bin/game" the program is the one below the game folder, and it is started
    // with that "bin" as its working folder. An absolute path is used as it stands.
    if (program.is_relative()) {
        program = gameFolder / program;
    }
    return startProgram(program, program.parent_path(), WaitForProgram::No);
}

} // namespace lantrix
