/*
 * Takes an installed package out of the game folder again. The install record says what each entry
 * wrote and where its backup lies; where there is no record on disk, one is built from the package
 * file and saved. All installed files and backups are checked first, so a refusal leaves the game
 * files as they were. Then a journal is written, the entries are undone one by one, switcher.ini
 * and the record are updated, and the journal goes last. The results of the check are passed on to
 * the undo step, and a tally collects counts, kept files and timings along the way.
 */
#include "uninstall_run.h"

#include "game_folder_access.h"
#include "journal.h"
#include "lantrix/folder_changes.h"
#include "lantrix/game_operations.h"
#include "lantrix/installer.h"
#include "lantrix/layers.h"
#include "lantrix/package.h"
#include "lantrix/package_install.h"
#include "lantrix/path_resolver.h"
#include "lantrix/program_start.h"
#include "lantrix/state.h"

#include "kit/files.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace lantrix {

namespace fs = std::filesystem;

namespace detail {

namespace {

constexpr std::string_view kChangedSuffix = "_CHANGED_AFTER_INSTALL";

// Finds a free name beside the target for a file that was changed after the install. The name is
// cut to 255 - 22 - 4 = 229 bytes, so that with the 22-byte suffix and a number such as "_999" it
// still fits the usual limit of 255. For "a.txt" the first choice is
// "a.txt_CHANGED_AFTER_INSTALL", the next one ends in "_2".
std::string changedName(const fs::path& target) {
    std::string name = target.filename().string();
    const std::size_t room = 255 - kChangedSuffix.size() - 4;
    if (name.size() > room) {
        name.resize(room);
    }
    fs::path kept = target.parent_path() / (name + std::string(kChangedSuffix));
    for (int n = 2; onDisk(kept); ++n) {
        kept = target.parent_path() / (name + std::string(kChangedSuffix) + "_" + std::to_string(n));
    }
    return kept.string();
}

// Whether the file at `target` holds exactly the bytes the entry wrote. A file of another size or kind, or
// a symlink, differs without being read; a file that cannot be read to its end is Unreadable (`error`
// then holds the errno value), never "changed".
InstalledContent installedContent(const fs::path& target, const InstalledEntry& entry, double& hashSeconds,
                                  int& error) {
    // One open and one fstat: a file of another size or kind is not read at all.
    const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // O_NOFOLLOW makes the open fail with ELOOP when the target itself is a symlink. That and a
    // missing file are clear answers, so they count as Differs; other errors say nothing about the
    // content.
    if (fd < 0) {
        error = errno;
        return error == ELOOP || error == ENOENT ? InstalledContent::Differs : InstalledContent::Unreadable;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = errno;
        ::close(fd);
        return InstalledContent::Unreadable;
    }
    InstalledContent content = InstalledContent::Differs;
    if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) == entry.size) {
        Stopwatch hashing(hashSeconds);
        ContentHasher hasher;
        // Kept for the life of the thread, so checking many files allocates the buffer once.
        thread_local std::string buffer(kCopyPiece, '\0');
        std::uint64_t total = 0;
        while (true) {
            const ssize_t n = kit::files::readSome(fd, buffer.data(), buffer.size());
            if (n < 0) {
                error = errno;
                ::close(fd);
                return InstalledContent::Unreadable;
            }
            if (n == 0) {
                break;
            }
            hasher.update(buffer.data(), static_cast<std::size_t>(n));
            total += static_cast<std::uint64_t>(n);
        }
        // The byte total is compared again because the file may have grown or shrunk since fstat
        // gave its size.
        content = total == entry.size && hasher.digest() == entry.hash ? InstalledContent::Same
                                                                       : InstalledContent::Differs;
    }
    ::close(fd);
    return content;
}

// True when `backup` can be a backup Lantrix made of `target`: in the same folder, named by a prefix of the
// target's name (the backup name is cut to fit) and the backup suffix, perhaps numbered ("~N").
bool liesBeside(const fs::path& target, const fs::path& backup) {
    // A rename out of another folder could put a foreign file in the target's place, so the
    // folders must match before the names are looked at.
    if (backup.parent_path() != target.parent_path()) {
        return false;
    }
    std::string name = backup.filename().string();
    if (name.size() < kBackupSuffix.size() ||
        std::string_view(name).substr(name.size() - kBackupSuffix.size()) != kBackupSuffix) {
        return false;
    }
    name.resize(name.size() - kBackupSuffix.size());
    const std::string targetName = target.filename().string();
    if (targetName.rfind(name, 0) == 0) {
        return true;
    }
    // Handles numbered backups. For the target "map.txt", a backup name that leaves "map.txt~2"
    // once the suffix is cut is no prefix of the target's name; without "~2" it is. At least one
    // digit must follow the last tilde, and nothing but digits.
    const std::size_t tilde = name.rfind('~');
    if (tilde == std::string::npos || tilde + 1 == name.size() ||
        name.find_first_not_of("0123456789", tilde + 1) != std::string::npos) {
        return false;
    }
    return targetName.rfind(name.substr(0, tilde), 0) == 0;
}

} // namespace

// Works in order through run records, entries with a backup and entries without one. Each step
// looks at the disk first, so an entry undone earlier, wholly or in part, passes through without
// harm. The counts in the tally grow only after the change on disk has succeeded.
std::string uninstallEntry(const fs::path& game, const InstalledEntry& entry, ErrorLog& log, Tally& tally,
                           bool recovering, std::optional<InstalledContent> known) {
    const fs::path target = targetPath(game, entry.target);
    log.info(std::string(kUninstallingFile) + target.string());
    // The entry only ran a program at install time, so there is no file to remove or put back.
    if (entry.type == kInstallRunRecord) {
        log.info(kUninstalledFile);
        return {};
    }
    if (entry.type == kUninstallRunRecord) {
        // Recovery cannot tell whether the program already ran before the interruption, so it does
        // not start it a second time. In a normal run the uninstall waits for the program, and one
        // that cannot be started is logged without failing the entry.
        if (recovering) {
            log.info("Not running program again during recovery " + target.string());
        } else if (const StartResult started = startProgram(target, game, WaitForProgram::Yes);
                   !started.started()) {
            log.info(std::string(kCouldNotStart) + target.string());
            log.info(started.reason);
        }
        return {};
    }
    // Logs the failure and hands back the same cause line, so that callers can return it directly.
    // A non-empty return is what stops the uninstall loop.
    auto failed = [&](int rc, const fs::path& p) {
        const std::string cause = causeLine(rc, p);
        log.error(kRestoreFailed);
        log.error(cause);
        log.info(kUninstallFileFailed);
        return cause;
    };
    // Whether the target holds the installed bytes; an unreadable target fails the entry.
    auto holds = [&](bool& same) -> std::string {
        int error = 0;
        // A result from the earlier check is used as it is, which spares reading and hashing the
        // file twice. During recovery no such result need be given, and the file is read here.
        const InstalledContent content =
            known ? *known : installedContent(target, entry, tally.hashSeconds, error);
        if (content == InstalledContent::Unreadable) {
            // The error number stays 0 when the Unreadable result came in through `known`, which
            // carries no errno; EIO then stands in for it.
            return failed(error == 0 ? EIO : error, target);
        }
        same = content == InstalledContent::Same;
        return {};
    };
    // Moves a changed file out of the way so that the backup can take its name. The rename refuses
    // to overwrite, so a file that appeared under the chosen name since changedName looked fails
    // the entry and is not lost.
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
        if (onDisk(backup)) {
            // Stays false when the entry wrote no file. Whatever stands at the target is then
            // moved aside and not deleted, since nothing proves that it came from the package.
            bool same = false;
            if (onDisk(target) && entry.wroteFile) {
                if (std::string error = holds(same); !error.empty()) {
                    return error;
                }
            }
            if (onDisk(target)) {
                if (same) {
                    if (const int rc = changes::removeFile(target); rc != 0) {
                        return failed(rc, target);
                    }
                    ++tally.removed;
                } else if (std::string error = keepChanged(); !error.empty()) {
                    return error;
                }
            }
            // The target name is free by now, whichever way was taken above. If the run stopped
            // just before this rename, the next one finds the backup present and the target gone,
            // and comes straight here.
            if (const int rc = changes::renameNoReplace(backup, target); rc != 0) {
                return failed(rc, backup);
            }
            ++tally.restored;
        } else if (!recovering && !onDisk(target)) {
            // Nothing to put back and nothing there: the backup is gone.
            log.info("Backup missing, nothing restored " + backup.string());
            tally.missingBackups.push_back(target.string());
        } else if (!recovering && onDisk(target) && entry.wroteFile) {
            bool same = false;
            if (std::string error = holds(same); !error.empty()) {
                return error;
            }
            // Installed bytes with no backup mean the original is lost, so the file is kept and
            // the loss reported. A target with other content draws no report: it may be the
            // original, put back by an earlier, unfinished run.
            if (same) {
                log.info("Backup missing, kept " + target.string());
                tally.missingBackups.push_back(target.string());
            }
        }
        log.info(kUninstalledFile);
        return {};
    }
    // Without a backup nothing needs the target's name, so a changed file simply stays where it
    // is, under its own name. A target already gone is passed over, as after an earlier run.
    if (entry.wroteFile && onDisk(target)) {
        bool same = false;
        if (std::string error = holds(same); !error.empty()) {
            return error;
        }
        if (same) {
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

std::string finishUninstall(const fs::path& game, const std::string& packagePath,
                            const std::string& recordName) {
    // The undone files must reach the disk before switcher.ini stops naming the package. In the
    // other order a power cut could leave a package that is no longer listed while its files are
    // still in the game.
    if (const int rc = changes::flushFileSystem(game); rc != 0) {
        return causeLine(rc, game);
    }
    StateRead state = readStateChecked(game);
    if (!state.ok) {
        return state.error;
    }
    auto& list = state.state.installed;
    // Every line naming the package goes (a switcher.ini edited by hand may list it twice): its record
    // covered them all.
    const auto it = std::remove_if(list.begin(), list.end(), [&](const std::string& p) {
        return samePackageFile(game, p, packagePath);
    });
    // When no line names the package, switcher.ini is not rewritten. This lets the step be
    // repeated after a run that stopped between the state file and the record.
    if (it != list.end()) {
        list.erase(it, list.end());
        if (std::string error = changes::replaceWholeFile(game / kStateFileName, formatState(state.state));
            !error.empty()) {
            return error;
        }
    }
    const fs::path record = lantrixFolder(game) / recordName;
    // The record goes after the state file, so a listed package does not lose its record if
    // writing switcher.ini fails. A record already gone is no failure, which again allows a
    // repeat.
    if (const int rc = changes::removeFile(record); rc != 0 && rc != ENOENT) {
        return causeLine(rc, record);
    }
    return {};
}

} // namespace detail

using namespace detail;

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
    record.packageHash = hashFile(packagePath).hash;
    PathResolver resolver(game);
    std::string buffer(kCopyPiece, '\0');
    // The files' bytes lie one after another, starting 4 bytes past the data length's position.
    // With that position at 100 and sizes of 10 and 20, the first file starts at 104, the second
    // at 114, and the data ends at 134. The offset must move on for every record, whatever its
    // type.
    std::uint64_t offset = read.package->dataLengthPosition + 4;
    bool ok = true;
    for (const Record& r : read.package->records) {
        InstalledEntry e;
        e.type = r.type;
        e.storedPath = r.path;
        fs::path target = resolver.resolve(r.path);
        const fs::path backupCase = resolver.resolve(r.path + std::string(kBackupSuffix));
        // With the target gone, its spelling on disk can only be learned from the backup. If the
        // resolver finds a backup at another path than backupName gives, the target's name is
        // taken from that backup by cutting off the suffix, so the restored file gets the matching
        // spelling.
        if (!onDisk(target) && !onDisk(backupName(target)) && onDisk(backupCase)) {
            const std::string name = backupCase.filename().string();
            target = backupCase.parent_path() / name.substr(0, name.size() - kBackupSuffix.size());
        }
        e.target = relativeTo(game, target);
        // Only the backup's place can be filled in here; what it held at install time is not known
        // from the package.
        if (onDisk(backupName(target)) && r.type != kInstallRunRecord && r.type != kUninstallRunRecord) {
            e.backup = relativeTo(game, backupName(target));
        }
        if (isFileRecord(r.type)) {
            e.wroteFile = true;
            e.size = r.size;
            ContentHasher hasher;
            std::uint64_t left = r.size;
            std::uint64_t at = offset;
            while (ok && left > 0) {
                // The comparison is done in 64 bits and only the smaller value is narrowed, so a
                // large record size cannot be cut short first. The last piece is whatever is left.
                const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
                ok = kit::files::readExactlyAt(in, buffer.data(), piece, at) == 0;
                if (ok) {
                    hasher.update(buffer.data(), piece);
                    left -= piece;
                    at += piece;
                }
            }
            e.hash = hasher.digest();
        }
        offset += r.size;
        record.entries.push_back(std::move(e));
    }
    ::close(in);
    // After a failed read the remaining records are still walked but not read, so the file is
    // closed in one place. The half-filled record is then dropped as a whole, because its hashes
    // would not match the installed files.
    if (!ok) {
        log.error(kBadInstallFp);
        return std::nullopt;
    }
    return record;
}

// Reads everything the uninstall relies on before it changes anything: every installed file (an unreadable
// one stops it), every backup (not beside its file, unreadable, changed since the install, missing: each
// stops it, the last two only without the user's word). Returns the refusal, or nothing; `contents` gets each
// entry's installed file as read.
std::optional<OperationResult> checkBeforeUninstall(const fs::path& game, const InstallRecord& record,
                                                    const UninstallOptions& options, ErrorLog& log,
                                                    Tally& tally,
                                                    std::vector<std::optional<InstalledContent>>& contents) {
    // Keeps one slot for each entry, at the same index. An empty slot means the installed file was
    // not read, and uninstallEntry then does its own check if it needs one.
    contents.assign(record.entries.size(), std::nullopt);
    std::vector<std::string> problems;
    bool needsWord = false;
    for (std::size_t i = 0; i < record.entries.size(); ++i) {
        const InstalledEntry& e = record.entries[i];
        if (e.type == kInstallRunRecord || e.type == kUninstallRunRecord) {
            continue;
        }
        const fs::path target = targetPath(game, e.target);
        if (const std::optional<fs::path> link = symlinkOnTheWay(game, e.target)) {
            const std::string line = std::string(kSymlinkedFolder) + link->string();
            // Many entries can share one symlinked folder, so its line is reported once. The
            // entry's files are not looked at further, since their path leads through the link.
            if (std::find(problems.begin(), problems.end(), line) == problems.end()) {
                problems.push_back(line);
            }
            continue;
        }
        if (e.wroteFile && onDisk(target)) {
            int error = 0;
            // Kept for the undo loop, which gets this result and need not hash the file again.
            contents[i] = installedContent(target, e, tally.hashSeconds, error);
            if (*contents[i] == InstalledContent::Unreadable) {
                problems.push_back(causeLine(error == 0 ? EIO : error, target));
            }
        }
        if (e.backup.empty()) {
            continue;
        }
        const fs::path backup = targetPath(game, e.backup);
        if (!liesBeside(target, backup)) {
            problems.push_back(std::string(kBackupMisplaced) + backup.string());
        } else if (onDisk(backup)) {
            if (e.backupHashed) {
                const FileHash now = [&] {
                    Stopwatch hashing(tally.hashSeconds);
                    return hashFile(backup);
                }();
                if (!now.ok) {
                    // The size is compared as well as the hash. The option lifts the refusal only
                    // for changed and missing backups; unreadable or misplaced ones still stop the
                    // uninstall.
                    problems.push_back(now.error);
                } else if ((now.size != e.backupSize || now.hash != e.backupHash) &&
                           !options.restoreChangedBackups) {
                    problems.push_back(std::string(kBackupChanged) + backup.string());
                    needsWord = true;
                }
            }
        } else if ((!onDisk(target) || contents[i] == InstalledContent::Same) &&
                   !options.restoreChangedBackups) {
            // Nothing to put back: what stands there is the package's, or nothing.
            problems.push_back(std::string(kBackupMissing) + backup.string());
            // A target that is there but does not hold the installed bytes does not lead here,
            // since it may be the original already put back. So an uninstall that stopped halfway
            // can be started again without the option.
            needsWord = true;
        }
    }
    // Problems are gathered over all entries before refusing, so the user sees the whole list at
    // once and not one more with each attempt.
    if (problems.empty()) {
        return std::nullopt;
    }
    for (const std::string& problem : problems) {
        log.error(problem);
    }
    OperationResult result;
    result.caption = std::string(kErrorCaptionBang);
    result.outcome = OperationResult::Outcome::NothingChanged;
    result.needsWordOnBackups = needsWord;
    result.details = problems;
    if (needsWord) {
        result.details.emplace_back(kRestoreChangedBackupsHint);
    }
    result.details.emplace_back(kNothingChanged);
    result.message = std::string(kUninstallFailedMessage);
    for (const std::string& line : result.details) {
        result.message += "\n" + line;
    }
    fill(result, tally);
    return result;
}

} // namespace

OperationResult uninstallFromGame(const fs::path& game, const fs::path& packagePath, ErrorLog& log,
                                  Progress* progress, const UninstallOptions& options) {
    using Outcome = OperationResult::Outcome;
    const std::string caption(kErrorCaptionBang);
    // The state is read together with taking the lock, and the lock stays held until this function
    // returns or gives way to uninstallLayer. The entries and switcher.ini are thus handled under
    // the same lock.
    LockedState locked = lockAndRead(game, log);
    if (!locked.lock) {
        return failure(locked.error, caption, Outcome::NothingChanged);
    }
    const std::string wanted = storedPackagePath(game, packagePath);
    const auto& list = locked.state.state.installed;
    // Both the stored form of the path and the path as the caller gave it are tried, because a
    // line in switcher.ini may match only one of them.
    const auto it = std::find_if(list.begin(), list.end(), [&](const std::string& p) {
        return samePackageFile(game, p, wanted) || samePackageFile(game, p, packagePath.string());
    });
    if (it == list.end()) {
        OperationResult result;
        result.message = notInstalledMessage(wanted);
        result.caption = caption;
        log.error(result.message);
        return result;
    }
    // From here on the spelling found in switcher.ini is used, since the record's file name is
    // derived from it.
    const std::string stored = *it;
    if (hasLayerAbove(game, stored)) {
        // Another package lies on this one: its backups are handed on to it (layers.h).
        locked.lock.reset();
        return uninstallLayer(game, packagePath, log, progress);
    }
    const fs::path recordFile = installRecordFile(game, stored);
    InstallRecord record;
    log.info(std::string(kUninstallingPackage) + packagePath.string());
    if (onDisk(recordFile)) {
        InstallRecordRead read = readInstallRecord(recordFile);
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
        // The record must be on disk before the first file is touched. Building it again later
        // would go wrong: a backup already put back is no longer found under its backup name, so
        // its entry would come out without one.
        if (std::string error = changes::replaceWholeFile(recordFile, formatInstallRecord(record));
            !error.empty()) {
            log.error(error);
            return failure(kUninstallFailedMessage, caption, Outcome::NothingChanged, error);
        }
    }
    Tally tally;
    std::vector<std::optional<InstalledContent>> contents;
    // Comes before the journal is written, so a refusal leaves no journal behind that recovery
    // would have to deal with.
    if (std::optional<OperationResult> refused =
            checkBeforeUninstall(game, record, options, log, tally, contents)) {
        return *refused;
    }
    const BufferedLog buffered(log);
    Journal journal;
    journal.operation = "uninstall";
    journal.packagePath = stored;
    journal.recordName = recordFile.filename().string();
    // Holds the bytes of switcher.ini as they were read under the lock, before this uninstall
    // changes it.
    journal.stateBefore = locked.state.bytes;
    if (std::string error =
            [&] {
                // The lambda limits the stopwatch's life to this one call, so the checks and
                // messages that follow are not counted as journal time.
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
        // Cancel stops before the next file, as a failure there does: what is restored stays restored.
        const bool cancelled = progress != nullptr && progress->stopRequested();
        if (cancelled) {
            log.error(kCancelledByUser);
        }
        std::string cause = cancelled
                                ? std::string(kCancelledByUser)
                                : uninstallEntry(game, record.entries[i], log, tally, false, contents[i]);
        log.flush();
        if (!cause.empty()) {
            // What is done stays done; the package stays installed and a new uninstall goes on from here.
            removeJournal(game, log);
            OperationResult result = failure(kUninstallFailedMessage, caption, Outcome::Incomplete, cause);
            // Replaces the closing line that failure() put into the details, because here some
            // files may already be restored and the user needs to know how to go on.
            result.details.back() =
                cancelled ? "The files restored so far stay restored; uninstall it again to finish."
                          : "The files restored so far stay restored; uninstall it again once the cause "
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
                // Reached only when every entry was undone without a failure, so the package does
                // not leave switcher.ini while some of its files still wait.
                return finishUninstall(game, stored, journal.recordName);
            }();
        !error.empty()) {
        log.error(error);
        // The files are already undone at this point. With the journal removed, going on is left
        // to a new uninstall, which passes over the finished entries and tries the closing steps
        // again.
        removeJournal(game, log);
        OperationResult result = failure(kUninstallFailedMessage, caption, Outcome::Incomplete, error);
        fill(result, tally);
        return result;
    }
    // The uninstall itself is complete here and only the journal could not be deleted. That gets
    // its own result, with the package named as in a full success.
    if (std::string error = removeJournal(game, log); !error.empty()) {
        OperationResult result = journalLeft(kUninstalledJournalLeft, error, tally);
        result.packagePath = stored;
        result.displayText = record.displayText;
        return result;
    }
    log.info(kUninstalledPackage);
    OperationResult result;
    result.ok = true;
    result.outcome = Outcome::Done;
    result.packagePath = stored;
    result.displayText = record.displayText;
    fill(result, tally);
    // Kept files do not make the uninstall a failure: the result stays ok, and the message only
    // tells the user which files remain and under what names.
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

} // namespace lantrix
