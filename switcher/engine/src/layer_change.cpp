// Stacked installs and changes of the set of installed packages, journalled as one change (layers.h).
#include "lantrix/layers.h"

#include "game_folder_access.h"
#include "game_lock.h"
#include "lantrix/folder_changes.h"
#include "lantrix/inspection.h"
#include "lantrix/install_record.h"
#include "lantrix/installer.h"
#include "lantrix/package.h"
#include "lantrix/package_install.h"
#include "lantrix/path_resolver.h"
#include "lantrix/program_start.h"
#include "lantrix/state.h"
#include "lantrix/switcher.h"
#include "layer_support.h"
#include "operation_tally.h"
#include "text_fields.h"

#include "kit/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace lantrix {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kJournalName = "journal";
constexpr std::string_view kChangedSuffix = "_CHANGED_AFTER_INSTALL";
// Stands for no layer, no entry or no content where an index is expected.
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

using detail::causeLine;
using detail::failure;
using detail::hasLineBreak;
using detail::kCopyPiece;
using detail::onDisk;
using detail::readStateChecked;
using detail::relativeTo;
using detail::StateRead;

fs::path journalFile(const fs::path& game) {
    return lantrixFolder(game) / std::string(kJournalName);
}

// The game folder itself is the empty string. A name directly in it must not get a leading slash,
// which insideGame would refuse when the journal is read back.
std::string join(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

// Targets are compared as the game's file system compares names.
std::string targetKey(std::string_view target) {
    return kit::files::lowerAscii(target);
}

// File and removal records own their target; run records only name a program.
bool isLayerType(std::uint32_t type) {
    return type != kInstallRunRecord && type != kUninstallRunRecord;
}

using layer_support::samePackageFile;
using layer_support::storedPackagePath;

// True when the regular file at `file` holds `size` bytes that hash to `hash`.
bool holdsBytes(const fs::path& file, std::uint64_t size, const ContentHash& hash) {
    // The link itself is looked at, so a symbolic link never counts as the package's file, even
    // when it leads to the same bytes. Comparing sizes first spares hashing a file that cannot
    // match.
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) != size) {
        return false;
    }
    const FileHash h = hashFile(file);
    return h.ok && h.size == size && h.hash == hash;
}

// ---- the journal ----

// A rename's source exists when it is planned (so finding the destination and not the source says it was
// done); a replace writes a new file under a temporary name, sets the target aside under its backup name
// and moves the new file in, as one step undone by the backup's presence.
enum class StepKind { MakeFolder, Create, Rename, Replace, Run };

// One planned change on disk, with paths relative to the game folder. formatJournal saves the
// kind, the paths and the stash mark; the two indexes are lost with the process, which does no
// harm because undoing and finishing need the paths alone.
struct Step {
    StepKind kind = StepKind::Create;
    std::string from;      // the folder, file or program; a rename's source; a replace's target
    std::string to;        // a rename's destination; a replace's backup
    std::string temporary; // a replace's new file before it is moved in
    bool stash = false;    // a rename that sets a file aside until the commit deletes it
    // In memory only, for an install's steps: the table record whose content a create writes, and the
    // record entry whose written bytes (create) or backup (rename of the target) are hashed.
    std::size_t content = kNone;
    std::size_t entry = kNone;
};

// One whole change, possibly of several packages. Until committed is set only the steps count, and
// undoing them is enough because finishCommitted is the first to write switcher.ini and the
// install records. Once it is set, records, drops and stateAfter hold all that finishing needs, so
// recovery never has to work out the new state.
struct Journal {
    std::string operation;
    std::string name;
    std::optional<std::string> stateBefore;
    std::vector<Step> steps;
    bool committed = false;
    std::vector<std::pair<std::string, std::string>> records; // file name in lantrix/, whole text
    std::vector<std::string> drops;
    std::string stateAfter;
};

// Writes what parseJournal reads, one item to a line with the free texts escaped, so the two must
// change together. The commit part follows plan-end and closes with an end line of its own, by
// which a reader tells a whole commit from one cut short.
std::string formatJournal(const Journal& j) {
    std::string out(kLayerJournalFirstLine);
    out += "\noperation\t" + j.operation + "\t" + escapeField(j.name) + "\n";
    out += j.stateBefore ? "state\t" + escapeField(*j.stateBefore) + "\n" : std::string("state\tabsent\n");
    for (const Step& s : j.steps) {
        switch (s.kind) {
        case StepKind::MakeFolder:
            out += "step\tmkdir\t" + escapeField(s.from) + "\n";
            break;
        case StepKind::Create:
            out += "step\tcreate\t" + escapeField(s.from) + "\n";
            break;
        case StepKind::Rename:
            out += "step\trename\t" + escapeField(s.from) + "\t" + escapeField(s.to) + "\n";
            // The mark directly follows its rename and repeats the destination; parseJournal ties
            // it to the last step read and compares the name.
            if (s.stash) {
                out += "stash\t" + escapeField(s.to) + "\n";
            }
            break;
        case StepKind::Replace:
            out += "step\treplace\t" + escapeField(s.from) + "\t" + escapeField(s.temporary) + "\t" +
                   escapeField(s.to) + "\n";
            break;
        case StepKind::Run:
            out += "step\trun\t" + escapeField(s.from) + "\n";
            break;
        }
    }
    out += "plan-end\n";
    if (j.committed) {
        out += "commit\n";
        for (const auto& [name, bytes] : j.records) {
            out += "record\t" + escapeField(name) + "\t" + escapeField(bytes) + "\n";
        }
        for (const std::string& name : j.drops) {
            out += "drop\t" + escapeField(name) + "\n";
        }
        out += "state-after\t" + escapeField(j.stateAfter) + "\n";
        out += "commit-end\n";
    }
    return out;
}

// Journal paths are renamed and deleted, so an empty path, an absolute one or one with a ".." part
// is refused. data/../x fails too, although it would stay inside.
bool insideGame(std::string_view path) {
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

// Keeps a record name from the journal within lantrix/: no folder part, and neither the folder
// itself nor its parent.
bool plainFileName(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos && name != "." && name != "..";
}

struct JournalRead {
    std::string error;
    Journal journal;
};

// Cuts the text into lines, then matches each line against the part of the journal it may stand
// in. Anything unexpected is an error with its line number, because acting on a journal that is
// half understood could move or delete the wrong files. After an error the journal may be partly
// filled, so error must be looked at first.
JournalRead parseJournal(std::string_view bytes) {
    JournalRead read;
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t end = bytes.find('\n', pos);
        if (end == std::string_view::npos) {
            break;
        }
        lines.push_back(bytes.substr(pos, end - pos));
        pos = end + 1;
    }
    auto bad = [&](std::size_t line) {
        read.error = "the journal's line " + std::to_string(line + 1) + " does not read";
        return read;
    };
    if (lines.empty() || lines.front() != kLayerJournalFirstLine) {
        read.error = "the journal's first line is not \"" + std::string(kLayerJournalFirstLine) + "\"";
        return read;
    }
    // pos falls short of the end when the last line has no line feed. Such a journal, or one that
    // ends in any line but the two end marks, was not written whole.
    if (pos != bytes.size() || (lines.back() != "plan-end" && lines.back() != "commit-end")) {
        read.error = "the journal is cut short";
        return read;
    }
    Journal& j = read.journal;
    bool planEnded = false;
    bool stateAfter = false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string_view> f = splitFields(lines[i]);
        std::vector<std::string> text;
        for (std::size_t k = 1; k < f.size(); ++k) {
            std::optional<std::string> t = unescapeField(f[k]);
            if (!t) {
                return bad(i);
            }
            text.push_back(std::move(*t));
        }
        const std::string_view head = f[0];
        if (!planEnded) {
            if (head == "operation" && text.size() == 2 && i == 1) {
                j.operation = text[0];
                j.name = text[1];
            } else if (head == "state" && text.size() == 1 && i == 2) {
                if (f[1] != "absent") {
                    j.stateBefore = text[0];
                }
            } else if (head == "step" && text.size() == 2 && insideGame(text[1]) &&
                       (text[0] == "mkdir" || text[0] == "create" || text[0] == "run")) {
                Step s;
                s.kind = text[0] == "mkdir"    ? StepKind::MakeFolder
                         : text[0] == "create" ? StepKind::Create
                                               : StepKind::Run;
                s.from = text[1];
                j.steps.push_back(std::move(s));
            } else if (head == "step" && text.size() == 3 && text[0] == "rename" && insideGame(text[1]) &&
                       insideGame(text[2])) {
                Step s;
                s.kind = StepKind::Rename;
                s.from = text[1];
                s.to = text[2];
                j.steps.push_back(std::move(s));
            } else if (head == "step" && text.size() == 4 && text[0] == "replace" && insideGame(text[1]) &&
                       insideGame(text[2]) && insideGame(text[3])) {
                Step s;
                s.kind = StepKind::Replace;
                s.from = text[1];
                s.temporary = text[2];
                s.to = text[3];
                j.steps.push_back(std::move(s));
            } else if (head == "stash" && text.size() == 1 && !j.steps.empty() &&
                       j.steps.back().kind == StepKind::Rename && j.steps.back().to == text[0]) {
                j.steps.back().stash = true;
            } else if (head == "plan-end" && f.size() == 1 && i >= 3) {
                planEnded = true;
            } else {
                return bad(i);
            }
            continue;
        }
        // From here the order is commit, then records and drops in any mix, then state-after, then
        // commit-end as the very last line. Once state-after has been read no further record or
        // drop is accepted.
        if (head == "commit" && f.size() == 1 && !j.committed) {
            j.committed = true;
        } else if (j.committed && !stateAfter && head == "record" && text.size() == 2 &&
                   plainFileName(text[0])) {
            j.records.emplace_back(text[0], text[1]);
        } else if (j.committed && !stateAfter && head == "drop" && text.size() == 1 &&
                   plainFileName(text[0])) {
            j.drops.push_back(text[0]);
        } else if (j.committed && !stateAfter && head == "state-after" && text.size() == 1) {
            j.stateAfter = text[0];
            stateAfter = true;
        } else if (stateAfter && head == "commit-end" && f.size() == 1 && i + 1 == lines.size()) {
        } else {
            return bad(i);
        }
    }
    // Catches, among others, a plan that has a step where the operation belongs, which the loop
    // lets through.
    if (j.operation.empty() || !planEnded || (j.committed && !stateAfter)) {
        read.error = "the journal names no operation";
    }
    return read;
}

// A journal that is already gone is no failure. Any other failure is logged and not returned; the
// file left behind makes runLayerChange refuse further changes until it has been recovered.
void removeJournal(const fs::path& game, ErrorLog& log) {
    const fs::path file = journalFile(game);
    if (const int rc = changes::removeFile(file); rc != 0 && rc != ENOENT) {
        log.error(causeLine(rc, file));
    }
    changes::flushFolder(lantrixFolder(game));
}

// Undoes the steps newest first. Each step's undo looks at the disk: a name a step made was free when it was
// planned, so finding it says the step was done. Returns the failures (empty when all is back).
std::vector<std::string> undoSteps(const fs::path& game, const std::vector<Step>& steps, ErrorLog& log) {
    std::vector<std::string> problems;
    auto note = [&](int rc, const fs::path& p) {
        // ENOENT passes for success: what was to be removed or moved is not there any more.
        if (rc != 0 && rc != ENOENT) {
            problems.push_back(causeLine(rc, p));
            log.error(problems.back());
        }
    };
    // The order matters where steps share a name. An uninstall moves x to a stash name and then
    // x's backup to x; undone the other way round, x would still be taken when the stashed file is
    // to come back.
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        const fs::path from = targetPath(game, it->from);
        switch (it->kind) {
        case StepKind::Run:
            break;
        case StepKind::MakeFolder:
            if (onDisk(from)) {
                // A folder that holds something else by now stays. Both codes mean that it is not
                // empty, and neither is reported as a problem.
                if (const int rc = changes::removeFolder(from); rc != ENOTEMPTY && rc != EEXIST) {
                    note(rc, from);
                }
            }
            break;
        case StepKind::Create:
            if (onDisk(from)) {
                log.info(std::string(kRollingBack) + from.string());
                note(changes::removeFile(from), from);
            }
            break;
        case StepKind::Rename: {
            const fs::path to = targetPath(game, it->to);
            // Finding the destination is not enough. In a plan that frees x and then moves a
            // backup to x, an interruption before either step leaves a file at x; that the backup
            // is also still in place shows that its rename was not done.
            if (onDisk(to) && !onDisk(from)) {
                log.info(std::string(kRollingBack) + from.string());
                note(changes::renameNoReplace(to, from), to);
            }
            break;
        }
        case StepKind::Replace: {
            const fs::path temporary = targetPath(game, it->temporary);
            const fs::path backup = targetPath(game, it->to);
            // A replace can stop at three points: only the temporary file exists; the backup
            // exists and the target does not; the backup exists and the target is the new file.
            // Removing the temporary file, then the target, then moving the backup home covers all
            // three.
            if (onDisk(temporary)) {
                note(changes::removeFile(temporary), temporary);
            }
            // Without a backup the target is still the old file and must not be touched.
            if (onDisk(backup)) {
                log.info(std::string(kRollingBack) + from.string());
                if (onDisk(from)) {
                    note(changes::removeFile(from), from);
                }
                note(changes::renameNoReplace(backup, from), backup);
            }
            break;
        }
        }
    }
    // The undoing has to be on disk before the callers remove the journal, or a power cut could
    // leave the folder half undone with no account of it. With problems the callers keep the
    // journal, so there is nothing to secure yet.
    if (problems.empty()) {
        note(changes::flushFileSystem(game), game);
    }
    return problems;
}

// The end of a committed change: records and switcher.ini written, stashed files deleted, journal removed.
// Safe to run again.
std::string finishCommitted(const fs::path& game, const Journal& j, ErrorLog& log) {
    // The journal holds each record whole, so writing it again gives the same file. Any failure in
    // this function returns with the journal still in place, and the next run starts again from
    // the first record.
    for (const auto& [name, bytes] : j.records) {
        if (std::string error = changes::replaceWholeFile(lantrixFolder(game) / name, bytes);
            !error.empty()) {
            return error;
        }
    }
    for (const std::string& name : j.drops) {
        const fs::path record = lantrixFolder(game) / name;
        // A record already gone is fine: an earlier run may have been interrupted after this
        // point.
        if (const int rc = changes::removeFile(record); rc != 0 && rc != ENOENT) {
            return causeLine(rc, record);
        }
    }
    if (std::string error = changes::replaceWholeFile(game / kStateFileName, j.stateAfter); !error.empty()) {
        return error;
    }
    // Stashed files are what a rollback would have put back. Past the commit nothing is undone, so
    // this is the earliest they may be deleted.
    for (const Step& s : j.steps) {
        if (s.kind == StepKind::Rename && s.stash) {
            const fs::path stashed = targetPath(game, s.to);
            if (const int rc = changes::removeFile(stashed); rc != 0 && rc != ENOENT) {
                return causeLine(rc, stashed);
            }
        }
    }
    // Only when all of this is on disk may the journal go, since nothing else tells a later start
    // what is left to finish.
    if (const int rc = changes::flushFileSystem(game); rc != 0) {
        return causeLine(rc, game);
    }
    removeJournal(game, log);
    return {};
}

// ---- the layers and one change of them ----

struct Layer {
    std::string path;       // as switcher.ini holds it
    std::string recordName; // in lantrix/
    InstallRecord record;
    bool rewrite = false; // its record changes at the commit
};

// The installed packages with their records, bottom first. Refuses (the reason) a package without a
// readable record: its files cannot be stacked on nor handed on.
std::string loadLayers(const fs::path& game, const SwitcherState& state, std::vector<Layer>& layers) {
    // The order in switcher.ini is the stacking order, and positions in layers rest on it
    // throughout a change: a higher index was installed later.
    for (const std::string& installed : state.installed) {
        const fs::path file = installRecordFile(game, installed);
        if (!onDisk(file)) {
            return std::string(kNoRecordForLayers) + installed;
        }
        InstallRecordRead read = readInstallRecord(file);
        if (!read) {
            return read.error;
        }
        layers.push_back({installed, file.filename().string(), std::move(*read.record), false});
    }
    return {};
}

std::string temporaryName() {
    // The process number keeps names of two processes apart and the counter those within one:
    // process 4242 gets .lantrix-layer-4242-0.part, then .lantrix-layer-4242-1.part. A leftover of
    // an earlier process with the same number is still possible, so stashName also looks at the
    // disk.
    static std::atomic<unsigned> counter{0};
    return ".lantrix-layer-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".part";
}

// Carries one change from plan to end. uninstall and install may each be called several times;
// each plans its steps, journals them, runs them and then updates layers in memory. After the last
// one commit makes the journal final, or after a failure rollBack undoes the steps. The game path
// and the log are held by reference and must outlive the object; progress may be null.
class ChangeRun {
public:
    ChangeRun(const fs::path& game, ErrorLog& log, Progress* progress)
        : game_(game), log_(log), progress_(progress) {}

    Journal journal;
    std::vector<Layer> layers;
    std::vector<std::string> dropped; // record names
    SwitcherState state;
    std::size_t filesWritten = 0;
    std::size_t backupsMade = 0;
    // This and removed are counted while an uninstall is planned, so they are right only if its
    // steps succeed. runLayerChange reports them only after a commit.
    std::size_t restored = 0;
    std::size_t removed = 0;
    // Full paths of files left on disk because they were not known to hold the package's own
    // bytes, some of them under a new name from changedName.
    std::vector<std::string> kept;
    std::vector<std::string> missingBackups;
    // Stays true after a rollback, so that runLayerChange can tell a change that was undone from
    // one that never began.
    bool journalWritten = false;

    std::string uninstall(std::size_t which);
    std::string install(const fs::path& packagePath, const Package& package);
    std::string commit();
    // After a failure: undoes what this change did. Empty when all is back as it was.
    std::vector<std::string> rollBack();

private:
    // Appends the steps to the journal (written and flushed), then runs them. Returns the failure's cause.
    std::string runSteps(std::vector<Step> steps, const std::function<std::string(Step&)>& run);
    std::string stashName(const fs::path& folder);
    std::string changedName(const std::string& target);
    std::string chooseBackup(const std::string& target);
    // The layer (index) whose record entry at the target lies on the layer `below`, or kNone.
    std::pair<std::size_t, std::size_t> above(std::size_t below, const std::string& target) const;
    // The topmost layer owning the target (its index and entry), or kNone.
    std::pair<std::size_t, std::size_t> topAt(const std::string& target) const;
    void index();

    const fs::path& game_;
    ErrorLog& log_;
    Progress* progress_;
    // How many of the journal's leading steps were completed. rollBack undoes these and the
    // partial one, nothing beyond.
    std::size_t stepsDone_ = 0;
    std::optional<Step> partial_; // a create that made its file and then failed
    // Names given out in this change, relative to the game folder. While planning goes on they are
    // not on disk yet, so looking at the disk alone could give the same name out twice.
    std::unordered_set<std::string> usedNames_;
    // target key -> (layer, entry) of every layer entry, bottom first
    std::unordered_map<std::string, std::vector<std::pair<std::size_t, std::size_t>>> owners_;
};

// Rebuilt at the start of each uninstall and install, because both change layers: erasing a layer
// shifts those behind it, and the pairs held here are positions.
void ChangeRun::index() {
    owners_.clear();
    for (std::size_t l = 0; l < layers.size(); ++l) {
        const auto& entries = layers[l].record.entries;
        for (std::size_t e = 0; e < entries.size(); ++e) {
            if (isLayerType(entries[e].type)) {
                owners_[targetKey(entries[e].target)].emplace_back(l, e);
            }
        }
    }
}

// Goes by the package that an entry names as lying below it, not by position. With A, B and C
// stacked on one target, the one above A is B, although C owns the target too.
std::pair<std::size_t, std::size_t> ChangeRun::above(std::size_t below, const std::string& target) const {
    const auto it = owners_.find(targetKey(target));
    if (it == owners_.end()) {
        return {kNone, kNone};
    }
    for (const auto& [l, e] : it->second) {
        const InstalledEntry& entry = layers[l].record.entries[e];
        if (l != below && !entry.below.empty() && samePackageFile(game_, entry.below, layers[below].path)) {
            return {l, e};
        }
    }
    return {kNone, kNone};
}

// index() adds the pairs bottom layer first, so the last one is the topmost.
std::pair<std::size_t, std::size_t> ChangeRun::topAt(const std::string& target) const {
    const auto it = owners_.find(targetKey(target));
    if (it == owners_.end() || it->second.empty()) {
        return {kNone, kNone};
    }
    return it->second.back();
}

// Gives a free hidden name in the folder of the file it is for, so moving the file there or back
// is a rename within one folder and copies nothing.
std::string ChangeRun::stashName(const fs::path& folder) {
    std::string name;
    do {
        name = relativeTo(game_, folder / temporaryName());
    } while (onDisk(game_ / name) || usedNames_.count(name) != 0);
    usedNames_.insert(name);
    return name;
}

std::string ChangeRun::changedName(const std::string& target) {
    const fs::path full = targetPath(game_, target);
    std::string name = full.filename().string();
    // Linux file names end at 255 bytes. The suffix takes 22 and 4 are kept for a number such as
    // _999, which leaves 229: a name of 240 bytes is cut to 229 and with suffix and _999 comes to
    // exactly 255.
    const std::size_t room = 255 - kChangedSuffix.size() - 4;
    if (name.size() > room) {
        name.resize(room);
    }
    std::string kept = relativeTo(game_, full.parent_path() / (name + std::string(kChangedSuffix)));
    // The first name tried has no number; the next ones end in _2, _3 and so on.
    for (int n = 2; onDisk(game_ / kept) || usedNames_.count(kept) != 0; ++n) {
        kept = relativeTo(game_, full.parent_path() /
                                     (name + std::string(kChangedSuffix) + "_" + std::to_string(n)));
    }
    usedNames_.insert(kept);
    return kept;
}

std::string ChangeRun::chooseBackup(const std::string& target) {
    const fs::path computed = backupName(targetPath(game_, target));
    std::string name = relativeTo(game_, computed);
    // The plain backup name usually holds the game's file, set aside by the lowest package: an upper layer
    // takes the next free numbered name, as two targets sharing their first 220 characters do.
    const std::string text = computed.string();
    const std::string stem = text.substr(0, text.size() - kBackupSuffix.size());
    // n is raised before it is used, so the first numbered try has ~2. The number goes in front of
    // the suffix, so the name still ends as a backup's does.
    for (int n = 1; onDisk(game_ / name) || usedNames_.count(name) != 0;) {
        name = relativeTo(game_, fs::path(stem + "~" + std::to_string(++n) + std::string(kBackupSuffix)));
    }
    usedNames_.insert(name);
    return name;
}

std::string ChangeRun::runSteps(std::vector<Step> steps, const std::function<std::string(Step&)>& run) {
    // Nothing is made, moved or deleted through a folder that is a symbolic link (it may lead out of the
    // game folder): such a package is refused before its first step.
    for (const Step& s : steps) {
        for (const std::string* path : {&s.from, &s.to, &s.temporary}) {
            if (!path->empty() && s.kind != StepKind::Run) {
                if (const std::optional<fs::path> link = detail::symlinkOnTheWay(game_, *path)) {
                    return std::string(kSymlinkedFolder) + link->string();
                }
            }
        }
    }
    // Steps of earlier packages in the same change stay ahead of the new ones, so one rollback or
    // recovery undoes the whole change and not just its last package.
    const std::size_t first = journal.steps.size();
    journal.steps.insert(journal.steps.end(), steps.begin(), steps.end());
    // The lantrix folder is an entry of the game folder. If it was only just made, a power cut
    // could lose it together with the journal unless the game folder is flushed as well.
    changes::flushFolder(game_);
    if (std::string error = changes::replaceWholeFile(journalFile(game_), formatJournal(journal));
        !error.empty()) {
        // None of the new steps has run, so they are taken out again and rollBack sees only those
        // of earlier calls.
        journal.steps.resize(first);
        return error;
    }
    journalWritten = true;
    for (std::size_t i = first; i < journal.steps.size(); ++i) {
        partial_.reset();
        // A request to stop is honoured between steps, never within one, and is treated as a
        // failure: the caller rolls back what was done so far.
        if (progress_ != nullptr && progress_->stopRequested()) {
            return std::string(kStoppedByUser);
        }
        // The callback may set partial_, which then survives its failure for rollBack. After
        // success it is cleared and the step counts as done instead.
        if (std::string cause = run(journal.steps[i]); !cause.empty()) {
            return cause;
        }
        partial_.reset();
        stepsDone_ = i + 1;
    }
    return {};
}

// Runs in the process that made the change, so it knows how far the steps came and passes only
// those on. Recovery after a crash has to hand undoSteps the whole plan.
std::vector<std::string> ChangeRun::rollBack() {
    if (!journalWritten) {
        return {};
    }
    std::vector<Step> done(journal.steps.begin(),
                           journal.steps.begin() + static_cast<std::ptrdiff_t>(stepsDone_));
    if (partial_) {
        done.push_back(*partial_);
    }
    std::vector<std::string> problems = undoSteps(game_, done, log_);
    // With problems left the journal stays, and with it the means to undo the rest by recovery.
    if (problems.empty()) {
        removeJournal(game_, log_);
    }
    return problems;
}

// Takes out one layer wherever it stands in the stack. All entries are planned first from what is
// on disk, then the steps are journalled and run, and only then are the records in memory changed.
// Files to delete are renamed to stash names, because a rollback needs them back.
std::string ChangeRun::uninstall(std::size_t which) {
    index();
    Layer& layer = layers[which];
    log_.info(std::string(kUninstallingPackage) + layer.path);
    // Says which entry of which upper layer inherits from this package's own entry. It is noted
    // while planning and applied after the steps, so a failure among them leaves the upper records
    // as they were.
    struct Handoff {
        std::size_t layer;
        std::size_t entry;
        std::size_t from;
    };
    std::vector<Handoff> handoffs;
    std::vector<Step> steps;
    auto rename = [&](const std::string& from, const std::string& to, bool stash) {
        Step s;
        s.kind = StepKind::Rename;
        s.from = from;
        s.to = to;
        s.stash = stash;
        steps.push_back(std::move(s));
    };
    const auto& entries = layer.record.entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const InstalledEntry& e = entries[i];
        const fs::path target = targetPath(game_, e.target);
        // The entry of a program run at the install holds no file and no backup, so there is
        // nothing to take back.
        if (e.type == kInstallRunRecord) {
            continue;
        }
        if (e.type == kUninstallRunRecord) {
            Step s;
            s.kind = StepKind::Run;
            s.from = e.target;
            steps.push_back(std::move(s));
            continue;
        }
        // Take a game file G with package A on it and B on A: A's backup holds G, B's backup holds
        // A's bytes. Uninstalling A stashes B's backup, and the handoff gives A's backup to B,
        // which then lies on whatever A lay on. The target itself, B's file, is not touched.
        if (const auto [l, k] = above(which, e.target); l != kNone) {
            // Another package lies on this one here: its file stays; this package's bytes leave its backup,
            // and this package's own backup (what lies below) becomes its backup.
            const InstalledEntry& upper = layers[l].record.entries[k];
            if (!upper.backup.empty()) {
                const fs::path backup = targetPath(game_, upper.backup);
                if (onDisk(backup)) {
                    if (e.wroteFile && holdsBytes(backup, e.size, e.hash)) {
                        rename(upper.backup, stashName(backup.parent_path()), true);
                        ++removed;
                    } else {
                        // These bytes are not known to be this package's own, so they are not
                        // deleted but kept beside the target under a name that says why.
                        const std::string keptName = changedName(e.target);
                        rename(upper.backup, keptName, false);
                        kept.push_back(targetPath(game_, keptName).string());
                    }
                }
            }
            handoffs.push_back({l, k, i});
            log_.info("Left on top " + target.string() + " (" + layers[l].path + ")");
            continue;
        }
        if (!e.backup.empty()) {
            const fs::path backup = targetPath(game_, e.backup);
            if (onDisk(backup)) {
                if (onDisk(target)) {
                    // Only a file that still has the size and hash noted at the install may go.
                    // Anything else is moved aside under a new name, so that the backup can take
                    // the target's.
                    if (e.wroteFile && holdsBytes(target, e.size, e.hash)) {
                        rename(e.target, stashName(target.parent_path()), true);
                        ++removed;
                    } else {
                        const std::string keptName = changedName(e.target);
                        rename(e.target, keptName, false);
                        kept.push_back(targetPath(game_, keptName).string());
                    }
                }
                // Planned after the step that frees the target, and so undone before it.
                rename(e.backup, e.target, false);
                ++restored;
            } else if (!onDisk(target) || (e.wroteFile && holdsBytes(target, e.size, e.hash))) {
                // The backup is gone. If the package's own file is still at the target it stays,
                // since deleting it would leave nothing there. The target is reported in either
                // case, also when it is absent.
                log_.info("Backup missing, kept " + target.string());
                missingBackups.push_back(target.string());
            }
        } else if (e.wroteFile && onDisk(target)) {
            if (holdsBytes(target, e.size, e.hash)) {
                rename(e.target, stashName(target.parent_path()), true);
                ++removed;
            } else {
                // No backup needs this name, so the changed file stays where it is and no step is
                // planned.
                log_.info(std::string(kKeptChangedFile) + target.string());
                kept.push_back(target.string());
            }
        }
    }
    if (std::string cause = runSteps(
            std::move(steps),
            [&](Step& s) -> std::string {
                const fs::path from = targetPath(game_, s.from);
                if (s.kind == StepKind::Run) {
                    // A program that does not start is only logged. It neither stops the uninstall
                    // nor causes a rollback.
                    if (const StartResult started = startProgram(from, game_, WaitForProgram::Yes);
                        !started.started()) {
                        log_.info(std::string(kCouldNotStart) + from.string());
                        log_.info(started.reason);
                    }
                    return {};
                }
                if (const int rc = changes::renameNoReplace(from, targetPath(game_, s.to)); rc != 0) {
                    log_.error(kRestoreFailed);
                    return causeLine(rc, from);
                }
                return {};
            });
        !cause.empty()) {
        log_.info(kUninstallFileFailed);
        return cause;
    }
    // Must run before the layer is erased: the positions noted in handoffs and the reference to
    // the layer hold only until then.
    for (const Handoff& h : handoffs) {
        InstalledEntry& upper = layers[h.layer].record.entries[h.entry];
        const InstalledEntry& from = layer.record.entries[h.from];
        upper.backup = from.backup;
        upper.backupHashed = from.backupHashed;
        upper.backupSize = from.backupSize;
        upper.backupHash = from.backupHash;
        upper.below = from.below;
        // commit() writes only the records of layers marked like this.
        layers[h.layer].rewrite = true;
    }
    log_.info(kUninstalledPackage);
    dropped.push_back(layer.recordName);
    layers.erase(layers.begin() + static_cast<std::ptrdiff_t>(which));
    return {};
}

// Puts a package on top of the stack. The first loop only plans: it settles the spelling of each
// target, the folders to make and the backup names, and changes nothing on disk. runSteps then
// does the work while the callback fills in the hashes. The layer joins the stack after the last
// step, so a failure leaves layers as they were.
std::string ChangeRun::install(const fs::path& packagePath, const Package& package) {
    index();
    const std::string stored = storedPackagePath(game_, packagePath);
    log_.info(std::string(kInstallingPackage) + packagePath.string());
    const int in = ::open(packagePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        log_.error(kInstallOpenFailed);
        return causeLine(errno, packagePath);
    }
    // Closes the package on every way out, early returns included.
    struct CloseIn {
        int fd;
        ~CloseIn() { ::close(fd); }
    } closeIn{in};
    Layer layer;
    layer.path = stored;
    layer.recordName = installRecordFile(game_, stored).filename().string();
    layer.rewrite = true;
    InstallRecord& record = layer.record;
    record.packagePath = stored;
    record.displayText = package.header.displayText();
    PathResolver resolver(game_);
    struct Folder {
        std::string path;
        bool onDisk = false;
    };
    // Keyed by lower-case path, so Data/a and data/b share one folder. What was found or planned
    // for the first record serves the later ones; without it a new folder would be planned twice.
    std::unordered_map<std::string, Folder> folders; // by key, as resolved or made
    std::vector<Step> steps;
    for (std::size_t i = 0; i < package.records.size(); ++i) {
        const Record& r = package.records[i];
        InstalledEntry e;
        e.type = r.type;
        e.storedPath = r.path;
        std::vector<std::string> parts;
        for (std::string_view part : kit::files::splitPath(r.path)) {
            if (part != ".") {
                parts.emplace_back(part);
            }
        }
        // The walk starts at the game folder itself, which is the empty path and is on disk.
        Folder folder{std::string(), true};
        std::string key;
        for (std::size_t p = 0; p + 1 < parts.size(); ++p) {
            key += "/" + kit::files::lowerAscii(parts[p]);
            auto known = folders.find(key);
            if (known == folders.end()) {
                Folder next;
                std::optional<std::string> found;
                // Nothing can lie within a folder that is only planned, so the disk is not asked.
                // A name that is found keeps its spelling on disk rather than the package's.
                if (folder.onDisk) {
                    found = resolver.entryName(targetPath(game_, folder.path), parts[p]);
                }
                next.onDisk = found.has_value();
                next.path = join(folder.path, found ? *found : parts[p]);
                if (!next.onDisk) {
                    Step s;
                    s.kind = StepKind::MakeFolder;
                    s.from = next.path;
                    steps.push_back(std::move(s));
                    usedNames_.insert(next.path);
                }
                known = folders.emplace(key, std::move(next)).first;
            }
            folder = known->second;
        }
        std::string name = parts.empty() ? std::string() : parts.back();
        bool present = false;
        if (folder.onDisk) {
            if (std::optional<std::string> found = resolver.entryName(targetPath(game_, folder.path), name)) {
                name = std::move(*found);
                present = true;
            }
        }
        e.target = join(folder.path, name);
        if (isLayerType(r.type)) {
            // The new layer is not in the stack yet, so topAt finds earlier packages only. An
            // empty below means that no installed package owns the target.
            if (const auto [l, k] = topAt(e.target); l != kNone) {
                e.below = layers[l].path;
            }
        }
        if (r.type == kInstallRunRecord) {
            Step s;
            s.kind = StepKind::Run;
            s.from = e.target;
            steps.push_back(std::move(s));
        } else if (r.type == kRemovalRecord) {
            // With no file to set aside there is no step, but the entry is still recorded, so this
            // package counts as an owner of the target in later changes.
            if (present) {
                e.backup = chooseBackup(e.target);
                Step s;
                s.kind = StepKind::Rename;
                s.from = e.target;
                s.to = e.backup;
                s.entry = i;
                steps.push_back(std::move(s));
            }
        } else if (isFileRecord(r.type)) {
            e.wroteFile = true;
            e.size = r.size;
            Step create;
            // An existing file is not written over: the new bytes go to a temporary name first, so
            // a copy that fails leaves the old file whole.
            create.kind = present ? StepKind::Replace : StepKind::Create;
            create.content = i;
            create.entry = i;
            create.from = e.target;
            if (present) {
                e.backup = chooseBackup(e.target);
                create.to = e.backup;
                // In the target's own folder, so the final move is a rename and not another copy.
                create.temporary = stashName(targetPath(game_, e.target).parent_path());
            } else {
                usedNames_.insert(e.target);
            }
            steps.push_back(std::move(create));
        }
        // Each record of the package adds exactly one entry, so i is the index in both lists. The
        // steps rely on this through content and entry.
        record.entries.push_back(std::move(e));
    }
    std::string buffer(kCopyPiece, '\0');
    // The package's hash is taken as its bytes go by: each content as it is copied (in table order, so in
    // the file's order), and whatever no copy reads where it lies.
    ContentHasher packageHasher;
    // While hashInOrder holds, packageHasher has taken in the package's bytes from 0 up to this
    // position without a gap.
    std::uint64_t hashedTo = 0;
    bool hashInOrder = true;
    // Takes in the stretches that no copy reads. With a first content at 1000 it reads bytes 0 to
    // 999, the copying carries the hash on from 1000, and the call after the last step reads to
    // the end of the file.
    auto hashUpTo = [&](std::uint64_t end) {
        while (hashedTo < end) {
            const auto piece =
                static_cast<std::size_t>(std::min<std::uint64_t>(end - hashedTo, buffer.size()));
            const ssize_t n = ::pread(in, buffer.data(), piece, static_cast<off_t>(hashedTo));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                // A failed read or an early end does not fail the install here. It only gives up
                // the running hash, and the package is then hashed from its start at the end.
                hashInOrder = false;
                return;
            }
            packageHasher.update(buffer.data(), static_cast<std::size_t>(n));
            hashedTo += static_cast<std::uint64_t>(n);
        }
    };
    std::string cause = runSteps(std::move(steps), [&](Step& s) -> std::string {
        const fs::path from = targetPath(game_, s.from);
        switch (s.kind) {
        case StepKind::MakeFolder:
            if (const int rc = changes::makeFolder(from); rc != 0) {
                log_.error(kFolderFailed);
                return causeLine(rc, from);
            }
            return {};
        case StepKind::Run:
            if (const StartResult started = startProgram(from, game_, WaitForProgram::Yes);
                !started.started()) {
                log_.info(std::string(kCouldNotStart) + from.string());
                log_.info(started.reason);
            }
            return {};
        case StepKind::Rename:
            if (const int rc = changes::renameNoReplace(from, targetPath(game_, s.to)); rc != 0) {
                log_.error(kBackupFailed);
                return causeLine(rc, from);
            }
            {
                // A removal: the lower file set aside, hashed under its backup name.
                InstalledEntry& e = record.entries[s.entry];
                const FileHash backup = hashFile(targetPath(game_, s.to));
                // A backup that cannot be hashed does not fail the install; the entry just says
                // that its hash is not known.
                e.backupHashed = backup.ok;
                e.backupSize = backup.size;
                e.backupHash = backup.hash;
                ++backupsMade;
            }
            return {};
        case StepKind::Create:
        case StepKind::Replace:
            break;
        }
        const Record& r = package.records[s.content];
        InstalledEntry& e = record.entries[s.entry];
        log_.info(std::string(kInstallingFile) + from.string());
        // A new file is written in place under its final name; a replacement gets there by the
        // renames further down.
        const fs::path written = s.kind == StepKind::Replace ? targetPath(game_, s.temporary) : from;
        int fd = -1;
        if (const int rc = changes::createFile(written, fd); rc != 0) {
            return causeLine(rc, written);
        }
        // From here the disk holds something of this step, and noting it lets rollBack undo a step
        // that never counts as done. It is set only after the file was created, so after a failed
        // creation rollBack leaves alone whatever stands under that name.
        partial_ = s;
        ContentHasher hasher;
        std::uint64_t offset = package.contentOffset(s.content);
        std::uint64_t left = r.size;
        // A hash cannot go back: with 5000 bytes taken in, a content that starts at 3000 breaks
        // the order, and the whole package is hashed at the end instead.
        if (offset < hashedTo) {
            hashInOrder = false;
        } else {
            hashUpTo(offset);
        }
        // Read after hashUpTo, which may just have given up the running hash.
        const bool hashingPackage = hashInOrder;
        std::string error;
        while (left > 0 && error.empty()) {
            const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
            std::size_t got = 0;
            while (got < piece) {
                const ssize_t n =
                    ::pread(in, buffer.data() + got, piece - got, static_cast<off_t>(offset + got));
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                // Zero means that the package ends before the content does, which is as much an
                // error as a failed read.
                if (n <= 0) {
                    error = std::string(kBadInstallFp);
                    break;
                }
                got += static_cast<std::size_t>(n);
            }
            if (!error.empty()) {
                break;
            }
            // The same buffer is hashed and written, so the entry's hash describes the written
            // bytes without reading the file back.
            hasher.update(buffer.data(), piece);
            if (hashingPackage) {
                packageHasher.update(buffer.data(), piece);
                hashedTo += piece;
            }
            if (const int rc = changes::writeAll(fd, buffer.data(), piece); rc != 0) {
                error = causeLine(rc, written);
            }
            left -= piece;
            offset += piece;
        }
        // The file is closed after an error too. A failing close counts only if nothing failed
        // earlier, so the first cause is the one reported.
        if (const int rc = changes::closeFile(fd); rc != 0 && error.empty()) {
            error = causeLine(rc, written);
        }
        if (!error.empty()) {
            log_.error(std::string(kWriteFailed) + from.string());
            return error;
        }
        e.hash = hasher.digest();
        if (s.kind == StepKind::Replace) {
            const fs::path backup = targetPath(game_, s.to);
            // Between this rename and the next the target does not exist. A failure in that gap is
            // covered by partial_: undoSteps finds the backup and moves it home.
            if (const int rc = changes::renameNoReplace(from, backup); rc != 0) {
                log_.error(kBackupFailed);
                return causeLine(rc, from);
            }
            // The lower file set aside: hashed under its backup name, so its handing on can be checked.
            const FileHash held = hashFile(backup);
            e.backupHashed = held.ok;
            e.backupSize = held.size;
            e.backupHash = held.hash;
            ++backupsMade;
            if (const int rc = changes::renameNoReplace(written, from); rc != 0) {
                log_.error(std::string(kWriteFailed) + from.string());
                return causeLine(rc, from);
            }
        }
        ++filesWritten;
        log_.info(kInstalledFile);
        return {};
    });
    if (!cause.empty()) {
        log_.info(kInstallFileFailed);
        return cause;
    }
    hashUpTo(package.fileSize);
    record.packageHash = hashInOrder ? packageHasher.digest() : hashFile(packagePath).hash;
    log_.info(kInstalledPackage);
    // record refers into this layer, so it must not be used after the move.
    layers.push_back(std::move(layer));
    return {};
}

// Turns the journal from a plan to be undone into a change to be finished. Replacing the journal
// file decides it: after an interruption before that, recovery rolls back; after it, recovery
// finishes. The records and switcher.ini are only put into the journal here, and finishCommitted
// writes them out.
std::string ChangeRun::commit() {
    // The game's files must be on disk before the journal calls the change committed, or a power
    // cut could leave a finished change with missing contents.
    if (const int rc = changes::flushFileSystem(game_); rc != 0) {
        return causeLine(rc, game_);
    }
    journal.committed = true;
    journal.records.clear();
    for (const Layer& layer : layers) {
        if (layer.rewrite) {
            journal.records.emplace_back(layer.recordName, formatInstallRecord(layer.record));
        }
    }
    journal.drops.clear();
    for (const std::string& name : dropped) {
        // A package uninstalled and installed again in one change keeps its (new) record.
        if (std::none_of(layers.begin(), layers.end(),
                         [&](const Layer& l) { return l.recordName == name; })) {
            journal.drops.push_back(name);
        }
    }
    // The rest of the state is carried over; only the package list is rebuilt from layers, bottom
    // first, which is the order loadLayers reads it in.
    SwitcherState after = state;
    after.installed.clear();
    for (const Layer& layer : layers) {
        after.installed.push_back(layer.path);
    }
    journal.stateAfter = formatState(after);
    if (std::string error = changes::replaceWholeFile(journalFile(game_), formatJournal(journal));
        !error.empty()) {
        journal.committed = false;
        return error;
    }
    return {};
}

struct Locked {
    std::optional<GameFolderLock> lock;
    StateRead state;
    std::string error;
};

} // namespace

// Runs a whole change under the game folder's lock: checks, uninstalls, installs, commit, finish.
// The uninstalls come before the installs, and one journal covers them all, so they take effect
// together or are undone together. On failure the outcome is NothingChanged if no step was
// journalled, RolledBack after a full undo, and Incomplete when the journal is left for recovery.
OperationResult runLayerChange(const fs::path& game, LayerChange change, ErrorLog& log, Progress* progress,
                               const LayerChangeCheck& check) {
    using Outcome = OperationResult::Outcome;
    const std::string caption(kErrorCaptionBang);
    if (change.failedMessage.empty()) {
        change.failedMessage = std::string(kInstallFailedMessage);
    }
    if (!isGameFolder(game)) {
        OperationResult result;
        result.message = notGameFolderMessage(gameFolderText(game));
        result.caption = kProgramName;
        return result;
    }
    std::string lockError;
    // Kept in this local until the function returns. The state is read only after the lock is
    // held, so it cannot be outdated by another change that takes the same lock.
    std::optional<GameFolderLock> lock = GameFolderLock::acquire(game, kLockWait, lockError);
    if (!lock) {
        log.error(lockError);
        return failure(lockError, caption, Outcome::NothingChanged);
    }
    StateRead state = readStateChecked(game);
    if (!state.ok) {
        log.error(state.error);
        return failure(change.failedMessage, caption, Outcome::NothingChanged, state.error);
    }
    // Going on would replace the only account of how to undo or finish the interrupted change.
    if (onDisk(journalFile(game))) {
        const std::string cause =
            "an interrupted operation is still to be recovered: " + journalFile(game).string();
        log.error(cause);
        return failure(change.failedMessage, caption, Outcome::NothingChanged, cause);
    }
    if (check) {
        // The check sees the package list as read under the lock and may still fill in the change;
        // uninstallLayer and uninstallAll choose their packages this way.
        if (std::string refusal = check(state.state.installed, change); !refusal.empty()) {
            log.error(refusal);
            return failure(change.failedMessage, caption, Outcome::NothingChanged, refusal);
        }
    }
    ChangeRun run(game, log, progress);
    run.state = state.state;
    if (std::string refusal = loadLayers(game, state.state, run.layers); !refusal.empty()) {
        log.error(refusal);
        return failure(change.failedMessage, caption, Outcome::NothingChanged, refusal);
    }
    // Everything that can be refused is refused before the first change: packages to uninstall that are not
    // installed, package files to install that are gone or fail their checks, a package installed twice.
    std::vector<std::string> remaining = state.state.installed;
    // The list plays the change through by name only. Taking out the uninstalled packages first
    // lets one change uninstall a package and install it again.
    for (const std::string& gone : change.uninstall) {
        const auto it = std::find_if(remaining.begin(), remaining.end(),
                                     [&](const std::string& p) { return samePackageFile(game, p, gone); });
        if (it == remaining.end()) {
            const std::string refusal = notInstalledMessage(gone);
            log.error(refusal);
            return failure(change.failedMessage, caption, Outcome::NothingChanged, refusal);
        }
        remaining.erase(it);
    }
    std::vector<Package> packages;
    for (const fs::path& file : change.install) {
        if (hasLineBreak(file.string())) {
            const std::string line = std::string(kLineBreakInPackagePath) + escapeField(file.string());
            log.error(line);
            return failure(change.failedMessage, caption, Outcome::NothingChanged, line);
        }
        PackageRead read = readPackageFile(file, ReadChecks::Full);
        if (!read) {
            const std::string refusal =
                (onDisk(file) ? read.error : std::string("No such package file")) + ": " + file.string();
            log.error(refusal);
            return failure(change.failedMessage, caption, Outcome::NothingChanged, refusal);
        }
        const std::string stored = storedPackagePath(game, file);
        if (std::any_of(remaining.begin(), remaining.end(),
                        [&](const std::string& p) { return samePackageFile(game, p, stored); })) {
            OperationResult result;
            result.message = conflictMessage(stored);
            result.caption = kProgramName;
            log.error(result.message);
            return result;
        }
        // Counts as installed for the files that follow, so a package listed twice is refused at
        // its second turn.
        remaining.push_back(stored);
        packages.push_back(std::move(*read.package));
    }
    // Uninstalling all where nothing is installed ends here as done, without a journal.
    if (change.uninstall.empty() && change.install.empty()) {
        OperationResult result;
        result.ok = true;
        result.outcome = Outcome::Done;
        return result;
    }
    run.journal.operation = change.operation;
    run.journal.name = change.name;
    run.journal.stateBefore = state.bytes;
    const std::size_t total = change.uninstall.size() + change.install.size();
    if (progress != nullptr) {
        progress->setRange(0,
                           static_cast<int>(std::min<std::size_t>(total, std::numeric_limits<int>::max())));
    }
    std::size_t done = 0;
    // Used for failures after the checks. It undoes the steps before it builds the result, as the
    // outcome depends on how the undoing went.
    auto fail = [&](const std::string& cause) {
        log.error(cause);
        const std::vector<std::string> problems = run.rollBack();
        if (!problems.empty()) {
            return failure(change.failedMessage, caption, Outcome::Incomplete, cause);
        }
        if (run.journalWritten) {
            log.info(kRolledBackPackage);
        }
        return failure(change.failedMessage, caption,
                       run.journalWritten ? Outcome::RolledBack : Outcome::NothingChanged, cause);
    };
    for (const std::string& gone : change.uninstall) {
        const auto it = std::find_if(run.layers.begin(), run.layers.end(),
                                     [&](const Layer& l) { return samePackageFile(game, l.path, gone); });
        // The search finds its layer because layers was loaded from the same list that the names
        // were checked against. It is made anew for each package, since every uninstall shifts
        // positions.
        if (std::string cause = run.uninstall(static_cast<std::size_t>(it - run.layers.begin()));
            !cause.empty()) {
            return fail(cause);
        }
        log.flush();
        if (progress != nullptr) {
            progress->setPosition(static_cast<int>(++done));
        }
    }
    for (std::size_t i = 0; i < packages.size(); ++i) {
        if (std::string cause = run.install(change.install[i], packages[i]); !cause.empty()) {
            return fail(cause);
        }
        log.flush();
        if (progress != nullptr) {
            progress->setPosition(static_cast<int>(++done));
        }
    }
    // The last moment to stop: after commit() the change is finished, not undone.
    if (progress != nullptr && progress->stopRequested()) {
        return fail(std::string(kStoppedByUser));
    }
    if (std::string cause = run.commit(); !cause.empty()) {
        return fail(cause);
    }
    OperationResult result;
    // Past the commit there is no rolling back. A failure leaves the journal in place, and
    // recovery takes up the finishing from there.
    if (std::string error = finishCommitted(game, run.journal, log); !error.empty()) {
        log.error(error);
        result = failure(change.failedMessage, caption, Outcome::Incomplete, error);
    } else {
        result.ok = true;
        result.outcome = Outcome::Done;
    }
    result.filesWritten = run.filesWritten;
    result.backupsMade = run.backupsMade;
    result.restored = run.restored;
    result.filesRemoved = run.removed;
    result.changedFilesKept = run.kept.size();
    result.keptChangedFiles = run.kept;
    result.missingBackups = run.missingBackups;
    if (!change.install.empty()) {
        // install() adds its layer at the end, so the last layer is the package installed last.
        result.packagePath = run.layers.back().path;
        result.displayText = run.layers.back().record.displayText;
    }
    if (result.ok && !run.kept.empty()) {
        result.caption = kProgramName;
        result.message = "Files changed after the install were kept:";
        for (const std::string& kept : run.kept) {
            result.details.push_back(std::string(kKeptChangedFileLine) + kept);
            result.message += "\n" + kept;
        }
    }
    return result;
}

// The line feed is part of the comparison, so a longer first line that merely begins the same does
// not match. A text shorter than the line simply compares as different.
bool isLayerJournal(std::string_view journalBytes) {
    return journalBytes.substr(0, kLayerJournalFirstLine.size() + 1) ==
           std::string(kLayerJournalFirstLine) + "\n";
}

// Settles the journal of an interrupted change: a committed one is finished, any other is rolled
// back. undoSteps gets the whole plan, since how far it came is not known here, and looks at the
// disk for each step. After a failure the journal stays, so recovery can be tried again. No lock
// is taken here.
RecoveryResult recoverLayerJournal(const fs::path& game, std::string_view journalBytes, ErrorLog& log) {
    RecoveryResult result;
    JournalRead read = parseJournal(journalBytes);
    // Nothing has been touched yet: a journal that does not read in full is neither finished nor
    // undone.
    if (!read.error.empty()) {
        result.ok = false;
        result.message = "Recovery failed: " + read.error + ": " + journalFile(game).string();
        log.error(result.message);
        return result;
    }
    const Journal& j = read.journal;
    const std::string what = "the interrupted " + j.operation + (j.name.empty() ? "" : " of " + j.name);
    if (j.committed) {
        result.lines.push_back("Finishing " + what);
        log.info(result.lines.back());
        if (std::string error = finishCommitted(game, j, log); !error.empty()) {
            result.ok = false;
            result.message = "Recovery failed: " + error;
            log.error(result.message);
            return result;
        }
        result.lines.push_back("Finished " + what + ".");
    } else {
        result.lines.push_back("Rolling back " + what);
        log.info(result.lines.back());
        if (const std::vector<std::string> problems = undoSteps(game, j.steps, log); !problems.empty()) {
            result.ok = false;
            result.message = "Recovery failed: " + problems.front();
            return result;
        }
        removeJournal(game, log);
        log.info(kRolledBackPackage);
        result.lines.push_back("Rolled back " + what + ": the game folder is as it was before it.");
    }
    log.info(result.lines.back());
    result.recovered = true;
    for (const std::string& line : result.lines) {
        result.message += (result.message.empty() ? "" : "\n") + line;
    }
    return result;
}

namespace layer_support {

// A package lying directly in the game folder is stored as packagePathText gives its file name,
// any other by its absolute path. The folders are compared on disk and not as text, so a game
// folder reached through a symbolic link is recognised too.
std::string storedPackagePath(const fs::path& game, const fs::path& packagePath) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(packagePath, ec).lexically_normal();
    if (fs::equivalent(absolute.parent_path(), game, ec)) {
        return packagePathText(game, absolute.filename().string());
    }
    return absolute.string();
}

// Compares text and keys first and asks the file system only when both differ, which finds two
// paths that lead to one file. If that look fails, ec keeps it from throwing and the answer is no.
bool samePackageFile(const fs::path& game, const std::string& a, const std::string& b) {
    if (a == b || packageKey(game, a) == packageKey(game, b)) {
        return true;
    }
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

} // namespace layer_support

// ---- the operations ----

OperationResult installOnTop(const fs::path& game, const fs::path& packagePath, ErrorLog& log,
                             Progress* progress) {
    LayerChange change;
    change.operation = "install-on-top";
    change.name = packagePath.string();
    change.install.push_back(packagePath);
    change.failedMessage = std::string(kInstallFailedMessage);
    return runLayerChange(game, std::move(change), log, progress);
}

// The caller may spell the package differently from switcher.ini. It is matched in the check,
// under the lock, and the change goes on with the installed spelling.
OperationResult uninstallLayer(const fs::path& game, const fs::path& packagePath, ErrorLog& log,
                               Progress* progress) {
    LayerChange change;
    change.operation = "uninstall";
    change.name = packagePath.string();
    change.failedMessage = std::string(kUninstallFailedMessage);
    const std::string wanted = storedPackagePath(game, packagePath);
    OperationResult result = runLayerChange(
        game, std::move(change), log, progress,
        [&](const std::vector<std::string>& installed, LayerChange& c) -> std::string {
            for (const std::string& p : installed) {
                if (samePackageFile(game, p, wanted) || samePackageFile(game, p, packagePath.string())) {
                    c.uninstall.push_back(p);
                    c.name = p;
                    return {};
                }
            }
            return notInstalledMessage(wanted);
        });
    // runLayerChange names a package only when it installed one, so the uninstalled package is
    // filled in here.
    if (result.ok && result.displayText.empty()) {
        result.packagePath = wanted;
    }
    return result;
}

OperationResult uninstallAll(const fs::path& game, ErrorLog& log, Progress* progress) {
    LayerChange change;
    change.operation = "uninstall-all";
    change.failedMessage = std::string(kUninstallAllFailedMessage);
    return runLayerChange(game, std::move(change), log, progress,
                          [](const std::vector<std::string>& installed, LayerChange& c) -> std::string {
                              // Topmost first: each package is uncovered when its turn comes, so
                              // no backup has to be handed on to a layer that is about to go as
                              // well.
                              c.uninstall.assign(installed.rbegin(), installed.rend());
                              return {};
                          });
}

// Looks through the other packages' records for an entry that names this package as lying below
// it. A package without a readable record is passed over, so false can also mean that its record
// could not tell.
bool hasLayerAbove(const fs::path& game, const std::string& installed) {
    const StateRead state = readStateChecked(game);
    for (const std::string& other : state.state.installed) {
        if (samePackageFile(game, other, installed)) {
            continue;
        }
        const fs::path file = installRecordFile(game, other);
        if (!onDisk(file)) {
            continue;
        }
        const InstallRecordRead read = readInstallRecord(file);
        if (!read) {
            continue;
        }
        for (const InstalledEntry& e : read.record->entries) {
            if (!e.below.empty() && samePackageFile(game, e.below, installed)) {
                return true;
            }
        }
    }
    return false;
}

// Maps targets of this package that another package lies on, keyed in lower case as targetKey
// gives them, to the covering package and its backup. What this package left at such a target is
// to be looked for in that backup, which is empty when nothing was set aside.
std::map<std::string, LayerCover> coveredTargets(const fs::path& game, const std::string& installed) {
    std::map<std::string, LayerCover> covers;
    const StateRead state = readStateChecked(game);
    for (const std::string& other : state.state.installed) {
        if (samePackageFile(game, other, installed)) {
            continue;
        }
        const fs::path file = installRecordFile(game, other);
        if (!onDisk(file)) {
            continue;
        }
        const InstallRecordRead read = readInstallRecord(file);
        if (!read) {
            continue;
        }
        for (const InstalledEntry& e : read.record->entries) {
            if (isLayerType(e.type) && !e.below.empty() && samePackageFile(game, e.below, installed)) {
                covers[targetKey(e.target)] = {other, e.backup};
            }
        }
    }
    return covers;
}

// Lists the packages this one lies on directly, in switcher.ini's order and each once, however
// many targets they share. With A, B and C stacked on a single target, C yields B only. No record,
// or one that does not read, gives an empty list.
std::vector<std::string> layersBelow(const fs::path& game, const std::string& installed) {
    const fs::path file = installRecordFile(game, installed);
    std::vector<std::string> below;
    if (!onDisk(file)) {
        return below;
    }
    const InstallRecordRead read = readInstallRecord(file);
    if (!read) {
        return below;
    }
    const StateRead state = readStateChecked(game);
    for (const std::string& other : state.state.installed) {
        if (std::any_of(read.record->entries.begin(), read.record->entries.end(),
                        [&](const InstalledEntry& e) {
                            return !e.below.empty() && samePackageFile(game, e.below, other);
                        })) {
            below.push_back(other);
        }
    }
    return below;
}

// Tells beforehand which targets a package would share with installed ones. It changes nothing and
// takes no lock, so the answer may be outdated by the time of the install, which makes its own
// checks.
LayerPlan planOnTop(const fs::path& game, const fs::path& packagePath) {
    LayerPlan plan;
    const StateRead state = readStateChecked(game);
    if (!state.ok) {
        plan.problem = state.error;
        return plan;
    }
    std::vector<Layer> layers;
    if (std::string refusal = loadLayers(game, state.state, layers); !refusal.empty()) {
        plan.problem = refusal;
        return plan;
    }
    const PackageRead read = readPackageFile(packagePath, ReadChecks::TableOnly);
    if (!read) {
        plan.problem = read.error;
        return plan;
    }
    const std::string stored = storedPackagePath(game, packagePath);
    std::unordered_map<std::string, std::pair<std::size_t, std::size_t>> top;
    for (std::size_t l = 0; l < layers.size(); ++l) {
        if (samePackageFile(game, layers[l].path, stored)) {
            // Does not return: for a package that is already installed the shared paths are listed
            // as well.
            plan.problem = conflictMessage(layers[l].path);
        }
        for (std::size_t e = 0; e < layers[l].record.entries.size(); ++e) {
            if (isLayerType(layers[l].record.entries[e].type)) {
                // Higher layers overwrite lower ones, so each target ends up with its topmost
                // owner.
                top[targetKey(layers[l].record.entries[e].target)] = {l, e};
            }
        }
    }
    PathResolver resolver(game);
    for (const Record& r : read.package->records) {
        if (!isLayerType(r.type)) {
            continue;
        }
        const std::string target = relativeTo(game, resolver.resolve(r.path));
        const auto it = top.find(targetKey(target));
        // No installed package owns this target, so there is nothing to share.
        if (it == top.end()) {
            continue;
        }
        const Layer& layer = layers[it->second.first];
        SharedLayerPath shared;
        shared.storedPath = r.path;
        shared.target = target;
        shared.packagePath = layer.path;
        shared.displayText = layer.record.displayText;
        // Tells a target that the top package removed from one that it wrote.
        shared.removedThere = layer.record.entries[it->second.second].type == kRemovalRecord;
        plan.shared.push_back(std::move(shared));
    }
    return plan;
}

} // namespace lantrix
