// Running an install's plan: the journal written, each step done in order (each file copied from the package
// and hashed as it goes), the file system flushed, the install record and switcher.ini written, the journal
// removed; a failure rolls back what this install did.

#include "lantrix/game_operations.h"

#include "game_folder_access.h"
#include "install_plan.h"
#include "install_rollback.h"
#include "journal.h"
#include "lantrix/folder_changes.h"
#include "lantrix/inspection.h"
#include "lantrix/install_record.h"
#include "lantrix/installer.h"
#include "lantrix/package_install.h"
#include "operation_tally.h"
#include "text_fields.h"

#include "kit/files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <unistd.h>

namespace lantrix {

namespace fs = std::filesystem;
using namespace detail;

namespace {

// A file of kWritebackFrom bytes or more is started on its way to disk while it is copied, every
// kWritebackPiece bytes and when it is closed, so the disk works during the copy rather than all at the final
// flush. Smaller files are left to that flush: one call more for each of thousands of them costs more than
// it gains.
constexpr std::uint64_t kWritebackPiece = 8 * 1024 * 1024;
constexpr std::uint64_t kWritebackFrom = 1024 * 1024;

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
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
        if (kit::files::readExactlyAt(in, buffer.data(), piece, offset) != 0) {
            error = std::string(kBadInstallFp);
            break;
        }
        {
            Stopwatch hashing(hashSeconds);
            hasher.update(buffer.data(), piece);
            packageHasher.update(buffer.data(), piece);
        }
        if (const int rc = changes::writeAll(fd, buffer.data(), piece); rc != 0) {
            error = causeLine(rc, file);
        }
        left -= piece;
        offset += piece;
        written += piece;
        if (written - writebackFrom >= kWritebackPiece) {
            changes::startWriteback(fd, writebackFrom, written - writebackFrom);
            writebackFrom = written;
        }
    }
    if (written >= kWritebackFrom && written > writebackFrom) {
        changes::startWriteback(fd, writebackFrom, written - writebackFrom);
    }
    if (const int rc = changes::closeFile(fd); rc != 0 && error.empty()) {
        error = causeLine(rc, file);
    }
    hash = hasher.digest();
    return error;
}

// One install being carried out, from the package's header on: the package open for reading, its plan,
// what is done so far, the package's hash taken as its bytes go by (the header and table first, each content
// as it is copied, whatever no record copies at its place).
class InstallRun {
public:
    InstallRun(const fs::path& game, const fs::path& packagePath, const Package& package, int in,
               ErrorLog& log)
        : game_(game), packagePath_(packagePath), package_(package), in_(in), log_(log),
          buffer_(kCopyPiece, '\0') {}

    Tally tally;
    std::vector<std::string> notStarted; // programFailedMessage() of each program that could not start
    Planned planned;

    // Hashes `size` bytes of the package from `from`; false when they cannot be read.
    bool hashRange(std::uint64_t from, std::uint64_t size) {
        while (size > 0) {
            const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(size, buffer_.size()));
            const ssize_t n = kit::files::readSomeAt(in_, buffer_.data(), piece, from);
            if (n <= 0) {
                return false;
            }
            Stopwatch hashing(tally.hashSeconds);
            packageHasher_.update(buffer_.data(), static_cast<std::size_t>(n));
            from += static_cast<std::uint64_t>(n);
            size -= static_cast<std::uint64_t>(n);
        }
        return true;
    }

    // Runs every step of the plan, entry by entry, and hashes the rest of the package. Returns the first
    // failure's cause (logged), or empty.
    std::string runSteps(Progress* progress) {
        if (progress != nullptr) {
            progress->setRange(0, static_cast<int>(std::min<std::size_t>(package_.records.size(),
                                                                         std::numeric_limits<int>::max())));
        }
        offset_ = package_.dataLengthPosition + 4;
        std::size_t cursor = 0;
        for (std::size_t i = 0; i < planned.record.entries.size(); ++i) {
            InstalledEntry& e = planned.record.entries[i];
            const Record& r = package_.records[i];
            const fs::path target = targetPath(game_, e.target);
            // Cancel stops before the next change; what was done is undone as after a failure.
            if (progress != nullptr && progress->stopRequested()) {
                log_.error(kCancelledByUser);
                return std::string(kCancelledByUser);
            }
            log_.info(std::string(kInstallingFile) + target.native());
            std::string cause;
            bool copied = false;
            for (; cause.empty() && cursor < planned.journal.steps.size() && planned.entryOfStep[cursor] == i;
                 ++cursor) {
                const Step& step = planned.journal.steps[cursor];
                copied = copied || step.kind == StepKind::Create || step.kind == StepKind::Replace;
                partial_.reset();
                cause = runStep(step, e, r, target);
                if (cause.empty()) {
                    partial_.reset();
                    ++stepsDone_;
                }
            }
            if (cause.empty() && !copied && r.size > 0 && !hashRange(offset_, r.size)) {
                cause = causeLine(EIO, packagePath_);
            }
            offset_ += r.size;
            log_.flush();
            if (!cause.empty()) {
                if (cause != kBadInstallFp) {
                    log_.error(cause);
                }
                log_.info(kInstallFileFailed);
                return cause;
            }
            if (progress != nullptr) {
                progress->setPosition(
                    static_cast<int>(std::min<std::size_t>(i, std::numeric_limits<int>::max())));
            }
        }
        if (offset_ < package_.fileSize && !hashRange(offset_, package_.fileSize - offset_)) {
            const std::string cause = causeLine(EIO, packagePath_);
            log_.error(cause);
            return cause;
        }
        planned.record.packageHash = packageHasher_.digest();
        return {};
    }

    // A failure undoes only what this install did: the steps done, and of the step that failed what it had
    // made. A name the plan found free can be taken by another program meanwhile (the create or rename onto
    // it then fails); that file is not the install's and stays. Recovery after a kill knows only the plan.
    OperationResult rollBackWith(const std::string& cause, std::string_view caption) {
        using Outcome = OperationResult::Outcome;
        Journal undo = planned.journal;
        undo.steps.resize(std::min(stepsDone_, undo.steps.size()));
        if (partial_) {
            undo.steps.push_back(*partial_);
        }
        bool changed = false;
        const std::vector<std::string> problems = rollBack(game_, undo, log_, &changed);
        if (!problems.empty()) {
            return failure(kInstallFailedMessage, caption, Outcome::Incomplete, cause);
        }
        removeJournal(game_, log_);
        if (changed) {
            log_.info(kRolledBackPackage);
        }
        return failure(kInstallFailedMessage, caption,
                       changed ? Outcome::RolledBack : Outcome::NothingChanged, cause);
    }

private:
    // One step of the plan; returns the failure's cause, or empty.
    // `target` is the entry's target in the game folder (the step's own for all but a folder).
    std::string runStep(const Step& s, InstalledEntry& e, const Record& r, const fs::path& target) {
        switch (s.kind) {
        case StepKind::MakeFolder:
            return makeFolder(s);
        case StepKind::Run:
            return runProgram(target);
        case StepKind::Move:
            return moveAside(s, e, target);
        case StepKind::Create:
        case StepKind::Replace:
            break;
        }
        return writeFile(s, e, r, target);
    }

    std::string makeFolder(const Step& s) {
        const fs::path folder = targetPath(game_, s.target);
        if (const int rc = changes::makeFolder(folder)) {
            log_.error(kFolderFailed);
            return causeLine(rc, folder);
        }
        return {};
    }

    // A program of the package, run and waited for (its exit status is its own business). One that cannot
    // start does not fail the install - the format's programs always ran through the command interpreter,
    // whose result nobody looked at, and a package made on Windows names programs that start only where
    // wine is - but the result says so: "Installed" alone would not be true.
    std::string runProgram(const fs::path& target) {
        if (const StartResult started = startProgram(target, game_, WaitForProgram::Yes);
            !started.started()) {
            log_.info(std::string(kCouldNotStart) + target.string());
            log_.info(started.reason);
            notStarted.push_back(programFailedMessage(target, started.reason));
        }
        return {};
    }

    // A game entry the package removes: moved to its backup name.
    std::string moveAside(const Step& s, InstalledEntry& e, const fs::path& target) {
        if (const int rc = changes::renameNoReplace(target, targetPath(game_, s.backup)); rc != 0) {
            log_.error(kBackupFailed);
            return causeLine(rc, target);
        }
        ++tally.backupsMade;
        recordBackup(e, s);
        return {};
    }

    // A file of the package: created, or (replacing a game file) written to a temporary file beside the
    // target, the game's file moved to its backup name, the temporary file renamed to the target.
    std::string writeFile(const Step& s, InstalledEntry& e, const Record& r, const fs::path& target) {
        const fs::path temporary = s.kind == StepKind::Create ? fs::path() : targetPath(game_, s.temporary);
        const fs::path& written = s.kind == StepKind::Create ? target : temporary;
        bool created = false;
        std::string cause = writeNewFile(in_, offset_, r.size, written, buffer_, e.hash, packageHasher_,
                                         tally.hashSeconds, created);
        if (created) {
            // The new file (a replacement's temporary file) is the install's own from here on.
            partial_ = s.kind == StepKind::Create ? s : Step{StepKind::Create, s.temporary, {}, {}};
        }
        if (!cause.empty()) {
            log_.error(cause == kBadInstallFp ? cause : std::string(kWriteFailed) + target.string());
            return cause;
        }
        if (s.kind == StepKind::Replace) {
            if (const int rc = changes::renameNoReplace(target, targetPath(game_, s.backup)); rc != 0) {
                log_.error(kBackupFailed);
                return causeLine(rc, target);
            }
            partial_ = s; // the game's file is under its backup name: undone by putting it back
            ++tally.backupsMade;
            recordBackup(e, s);
            if (const int rc = changes::renameNoReplace(written, target); rc != 0) {
                log_.error(std::string(kWriteFailed) + target.string());
                return causeLine(rc, target);
            }
        }
        ++tally.filesWritten;
        log_.info(kInstalledFile);
        return {};
    }

    // The game's file just set aside is hashed under its backup name (it was usually read a moment ago, so
    // it is in the page cache), so that verify can tell a backup changed since. A folder, or a file that
    // cannot be read, is recorded without contents: it is then only checked for presence.
    void recordBackup(InstalledEntry& e, const Step& s) {
        Stopwatch hashing(tally.hashSeconds);
        const FileHash backup = hashFile(targetPath(game_, s.backup));
        e.backupHashed = backup.ok;
        e.backupSize = backup.size;
        e.backupHash = backup.hash;
        if (std::error_code ec; !backup.ok && !fs::is_directory(targetPath(game_, s.backup), ec)) {
            log_.info(backup.error);
        }
    }

    const fs::path& game_;
    const fs::path& packagePath_;
    const Package& package_;
    int in_;
    ErrorLog& log_;
    std::string buffer_;
    ContentHasher packageHasher_;
    std::uint64_t offset_ = 0; // of the current record's contents in the package
    std::size_t stepsDone_ = 0;
    std::optional<Step> partial_; // what the failed step had made, to be undone with the steps done
};

} // namespace

std::string programFailedMessage(const fs::path& program, const std::string& reason) {
    return "The mod's program " + program.string() + " could not start: " + reason;
}

OperationResult installIntoGame(const fs::path& game, const fs::path& packagePath, ErrorLog& log,
                                Progress* progress) {
    using Outcome = OperationResult::Outcome;
    const std::string caption(kErrorCaptionBang);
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
    // install's checks gets the conflict check of its table alone first, as any package does. One that is
    // not there, or whose table cannot be read, is said so by its name: it conflicts with nothing.
    PackageRead read = readPackageFile(packagePath, ReadChecks::Full);
    if (!read && (!onDisk(packagePath) || !readPackageFile(packagePath, ReadChecks::TableOnly))) {
        log.info(std::string(kInstallingPackage) + packagePath.string());
        log.error(onDisk(packagePath) ? read.error : std::string(kInstallOpenFailed));
        return failure(kInstallFailedMessage, caption, Outcome::NothingChanged,
                       packageProblem(packagePath, read.error));
    }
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
        return failure(kInstallFailedMessage, caption, Outcome::NothingChanged,
                       packageProblem(packagePath, read.error));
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
    InstallRun run(game, packagePath, package, in, log);
    if (!run.hashRange(0, package.dataLengthPosition + 4)) {
        log.error(kBadHeaderFp);
        return failure(kInstallFailedMessage, caption, Outcome::NothingChanged, causeLine(EIO, packagePath));
    }
    const std::string recordName = installRecordFile(game, stored).filename().string();
    run.planned = planInstallSteps(game, package, stored, recordName, locked.state);
    Planned& planned = run.planned;
    Tally& tally = run.tally;
    if (!planned.refusal.empty()) {
        if (planned.refusal.rfind(kBackupNameTaken, 0) == 0) {
            log.error(kBackupFailed);
        }
        log.error(planned.refusal);
        log.info(kInstallFileFailed);
        return failure(kInstallFailedMessage, caption, Outcome::NothingChanged, planned.refusal);
    }
    if (std::string error =
            [&] {
                Stopwatch journalling(tally.journalSeconds);
                return writeJournal(game, planned.journal);
            }();
        !error.empty()) {
        log.error(error);
        return failure(kInstallFailedMessage, caption, Outcome::NothingChanged, error);
    }
    if (std::string cause = run.runSteps(progress); !cause.empty()) {
        return run.rollBackWith(cause, caption);
    }
    if (const int rc =
            [&] {
                Stopwatch flushing(tally.flushSeconds);
                return changes::flushFileSystem(game);
            }();
        rc != 0) {
        const std::string cause = causeLine(rc, game);
        log.error(cause);
        return run.rollBackWith(cause, caption);
    }
    const auto bookkeeping = std::chrono::steady_clock::now();
    if (std::string error =
            changes::replaceWholeFile(lantrixFolder(game) / recordName, formatInstallRecord(planned.record));
        !error.empty()) {
        log.error(error);
        return run.rollBackWith(error, caption);
    }
    SwitcherState after = locked.state.state;
    after.installed.push_back(stored);
    if (std::string error = changes::replaceWholeFile(game / kStateFileName, formatState(after));
        !error.empty()) {
        log.error(error);
        return run.rollBackWith(error, caption);
    }
    // From here the install is finished, never undone: a journal that is not removed is finished by recovery.
    planned.journal.committed = true;
    if (std::string error = changes::replaceWholeFile(journalFile(game), formatJournal(planned.journal));
        !error.empty()) {
        log.error(error);
        return run.rollBackWith(error, caption);
    }
    if (std::string error = removeJournal(game, log); !error.empty()) {
        OperationResult result = journalLeft(kInstalledJournalLeft, error, tally);
        result.packagePath = stored;
        result.displayText = package.header.displayText();
        return result;
    }
    tally.journalSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - bookkeeping).count();
    log.info(kInstalledPackage);
    OperationResult result;
    result.ok = true;
    result.outcome = Outcome::Done;
    result.packagePath = stored;
    result.displayText = package.header.displayText();
    fill(result, tally);
    result.programsNotStarted = run.notStarted;
    if (!run.notStarted.empty()) {
        result.caption = kProgramName;
        result.message = "Installed " + result.displayText + ", but not all of the mod's programs ran:";
        for (const std::string& line : run.notStarted) {
            result.message += "\n" + line;
            result.details.push_back(line);
        }
        result.message += "\nThe mod may need them: run them yourself, or uninstall the mod.";
    }
    return result;
}

} // namespace lantrix
