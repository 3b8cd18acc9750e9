/*
 * Works out what an install would do and whether it may start, by looking at the disk without
 * changing it. Planning walks the package's records in order and fills three lists side by side:
 * the journal's steps, the install record's entries, and the entry each step belongs to. A
 * conflict check compares the package with the installed ones, taking an installed package's table
 * from its install record or, without one, from the package file, and stops at the first conflict.
 * Both need the lock held, which checkInstallConflicts takes for itself.
 */
#include "install_plan.h"

#include "lantrix/installer.h"
#include "lantrix/package_install.h"
#include "lantrix/path_resolver.h"

#include "kit/files.h"

#include <atomic>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace lantrix {

namespace fs = std::filesystem;

namespace detail {

namespace {

// onDisk is false both for a folder the install will make and for one that was refused. In either
// case no name below it is looked up, and full stays empty.
struct PlannedFolder {
    std::string path; // relative to the game folder, '/' separators
    bool onDisk = false;
    fs::path full; // in the game folder, for looking names up in it (set when onDisk)
};

// An empty folder is the game folder itself. A top-level name must not gain a leading '/', or
// isRelativeInside would refuse the target when the record is read back.
std::string join(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

// The process id separates running processes and the counter separates calls within one: process
// 4242 gets ".lantrix-4242-0.part", then ".lantrix-4242-1.part".
std::string temporaryName() {
    static std::atomic<unsigned> counter{0};
    return ".lantrix-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".part";
}

} // namespace

Planned planInstallSteps(const fs::path& game, const Package& package, const std::string& packagePath,
                         const std::string& recordName, const StateRead& state) {
    // The plan leaves the package hash and the entries' hashes unset; it knows paths, types and
    // sizes only.
    Planned planned;
    planned.record.packagePath = packagePath;
    planned.record.displayText = package.header.displayText();
    planned.journal.operation = "install";
    planned.journal.packagePath = packagePath;
    planned.journal.recordName = recordName;
    planned.journal.stateBefore = state.bytes;
    // The first refusal is kept; planning goes on, so that a plan shows every record.
    auto refuse = [&](std::string why, const std::string& storedPath) {
        if (planned.refusal.empty()) {
            planned.refusal = std::move(why);
            planned.refusalStoredPath = storedPath;
        }
    };
    PathResolver resolver(game);
    // Every folder the records name, by its key (folded by foldName), as it resolved.
    std::unordered_map<std::string, PlannedFolder> folders;
    const PlannedFolder root{std::string(), true, game};
    // Names the plan itself will bring into being, backups and new folders. They are not on disk
    // yet, so onDisk cannot report them as taken.
    std::unordered_set<std::string> usedNames;
    // Records come folder by folder: the folder of the record before, by its stored text.
    std::string_view lastFolderText;
    // Points at root or into folders. An unordered_map keeps its elements in place when it grows,
    // so the pointer survives later insertions.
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
        // The null test matters for a first record at top level, whose empty folder text would
        // equal the initial empty text. A folder spelled differently takes the walk below, where
        // the folded key still finds the same entry.
        const bool sameFolder = lastFolder != nullptr && !parts.empty() && folderText == lastFolderText;
        const PlannedFolder* folder = sameFolder ? lastFolder : &root;
        std::string folderKey;
        // Walks every part but the last: "maps/city/a.dat" gives the keys "/maps" and
        // "/maps/city". Writing i + 1 on the left keeps an empty parts list from wrapping around,
        // as size() - 1 would.
        for (std::size_t i = 0; !sameFolder && i + 1 < parts.size(); ++i) {
            const std::string name(parts[i]);
            std::string key = folderKey + "/" + kit::files::foldName(name);
            auto known = folders.find(key);
            if (known == folders.end()) {
                PlannedFolder next;
                bool blocked = false;
                std::optional<std::string> found;
                if (folder->onDisk) {
                    found = resolver.entryName(folder->full, name);
                }
                next.onDisk = found.has_value();
                next.path = join(folder->path, found ? *found : name);
                if (next.onDisk) {
                    next.full = game / next.path;
                    // Nothing is made, moved or written through a symbolic link (it may lead out of the game
                    // folder), nor below a file.
                    struct stat st {};
                    // lstat looks at the link itself; stat would follow it and report the
                    // directory it leads to.
                    if (::lstat(next.full.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
                        refuse(std::string(S_ISLNK(st.st_mode) ? kSymlinkedFolder : kPathThroughFile) +
                                   next.full.string(),
                               r.path);
                        next.onDisk = false; // nothing below it is looked up
                        // Without this flag the name, now marked as not on disk, would get a
                        // MakeFolder step although something already stands there.
                        blocked = true;
                    }
                }
                if (!next.onDisk && !blocked) {
                    // A folder the install makes; records below it follow the spelling of the first one.
                    planned.journal.steps.push_back({StepKind::MakeFolder, next.path, {}, {}});
                    // The current record's entry is appended last, so the present size is its
                    // index. If the third record needs two folders and a new file, its three steps
                    // all map to entry 2.
                    planned.entryOfStep.push_back(planned.record.entries.size());
                    usedNames.insert(next.path);
                }
                known = folders.emplace(key, std::move(next)).first;
            }
            folder = &known->second;
            folderKey = std::move(key);
        }
        lastFolder = folder;
        lastFolderText = folderText;
        std::string name = parts.empty() ? std::string() : std::string(parts.back());
        bool present = false;
        if (folder->onDisk) {
            if (std::optional<std::string> found = resolver.entryName(folder->full, name)) {
                // The spelling on disk wins, so the steps act on the file already there and not on
                // a second one whose name differs in case.
                name = std::move(*found);
                present = true;
            }
        }
        e.target = join(folder->path, name);
        // Fills e.backup for the current target. A computed name already on disk refuses the plan,
        // but is still stored so the plan can show it.
        auto chooseBackup = [&]() {
            const fs::path computed = backupName(targetPath(game, e.target));
            std::string name = relativeTo(game, computed);
            if (onDisk(computed)) {
                refuse(std::string(kBackupNameTaken) + computed.string(), r.path);
                e.backup = name;
                return;
            }
            // Two targets that agree in their first 220 characters: the later one gets a numbered name.
            const std::string text = computed.string();
            // The number goes between stem and suffix, so backupName's result has to end in
            // kBackupSuffix. The first clash gives the stem followed by "~2", as n is raised
            // before use.
            const std::string stem = text.substr(0, text.size() - kBackupSuffix.size());
            int n = 1;
            // The inner loop skips numbers taken on disk, the outer one those taken by this plan;
            // a name leaves both only when it is free in both.
            while (usedNames.count(name) != 0) {
                do {
                    name = relativeTo(
                        game, fs::path(stem + "~" + std::to_string(++n) + std::string(kBackupSuffix)));
                } while (onDisk(game / name));
            }
            usedNames.insert(name);
            e.backup = name;
        };
        // Taken after the folder steps, which have their owners already. At most one step follows,
        // and a removal whose target is absent adds none, so the sizes are compared before an
        // owner is added.
        const std::size_t stepsBefore = planned.journal.steps.size();
        if (r.type == kInstallRunRecord) {
            planned.journal.steps.push_back({StepKind::Run, e.target, {}, {}});
        } else if (r.type == kRemovalRecord) {
            if (present) {
                chooseBackup();
                planned.journal.steps.push_back({StepKind::Move, e.target, {}, e.backup});
            }
        } else if (isFileRecord(r.type)) {
            if (present) {
                chooseBackup();
                // Staying in the target's folder keeps a later rename within one directory. For a
                // top-level target parent_path is empty and the result is the bare temporary name,
                // still relative.
                std::string temporary = (fs::path(e.target).parent_path() / temporaryName()).generic_string();
                planned.journal.steps.push_back({StepKind::Replace, e.target, temporary, e.backup});
            } else {
                planned.journal.steps.push_back({StepKind::Create, e.target, {}, {}});
            }
            e.wroteFile = true;
            e.size = r.size;
        }
        if (planned.journal.steps.size() > stepsBefore) {
            planned.entryOfStep.push_back(planned.record.entries.size());
        }
        // An entry is kept even when the record needs no step, so entries match the package's
        // records index for index.
        planned.record.entries.push_back(std::move(e));
    }
    return planned;
}

ConflictResult conflictsUnderLock(const fs::path& game, const fs::path& packagePath,
                                  const SwitcherState& state, ErrorLog& log, const PackageRead* known) {
    ConflictResult result;
    result.checked = true;
    const std::string stored = storedPackagePath(game, packagePath);
    // Declared at function level because read may refer to it until the return.
    PackageRead own;
    if (known == nullptr) {
        own = readPackageFile(packagePath, ReadChecks::TableOnly);
    }
    const PackageRead& read = known != nullptr ? *known : own;
    for (const std::string& installed : state.installed) {
        bool damagedRecord = false;
        std::optional<std::vector<Record>> table = installedTable(game, installed, log, damagedRecord);
        // A package that is already installed, a damaged install record and an unreadable new
        // package each count as a conflict. With nothing installed the loop does not run, so the
        // result is no conflict.
        bool conflict = samePackageFile(game, installed, stored) || damagedRecord || !read;
        // An installed package with neither an install record nor a readable package file has no
        // table and is passed over. Reaching the comparison also means read succeeded, so its
        // package can be used.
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

} // namespace detail

using namespace detail;

// An install record that exists but cannot be read sets unreadableRecord, and the package file is
// not tried instead. An empty result with the flag false means there was no record and the package
// could not be read either.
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
            // Only type and stored path are carried over; a comparison using this table must not
            // depend on the other fields.
            Record r;
            r.type = e.type;
            r.path = e.storedPath;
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

ConflictResult checkInstallConflicts(const fs::path& game, const fs::path& packagePath, ErrorLog& log) {
    LockedState locked = lockAndRead(game, log);
    if (!locked.lock) {
        // checked is not set here, unlike in conflictsUnderLock, since no installed package was
        // compared.
        ConflictResult result;
        result.message = locked.error;
        result.caption = kErrorCaptionBang;
        return result;
    }
    return conflictsUnderLock(game, packagePath, locked.state.state, log);
}

} // namespace lantrix
