/*
 * Answers questions about a game folder and its packages: what an install would do, whether the
 * installed files still match their records, and which package put a file there. Each command
 * fills an argument struct while the command line is parsed, refuses a missing folder, finishes an
 * interrupted operation, and only then reads the folder, because recovery can change the answer.
 * The library returns a result structure, which is printed as text or as one JSON object on stdout
 * and then turned into the exit status. Reasons for a failure go to stderr, so they never mix with
 * the JSON. The JSON printers for the package listing and for a single package file are here too,
 * for use by other commands.
 */
#include "inspect_commands.h"

#include "cli.h"
#include "lantrix/game_operations.h"
#include "lantrix/inspection.h"
#include "lantrix/installer.h"
#include "lantrix/layers.h"
#include "lantrix/state.h"
#include "lantrix/switcher.h"
#include "layer_commands.h"

#include "kit/json_text.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace lantrix::cli {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Game text and paths go into JSON by the kit's one rule for 8-bit text.
json textOf(std::string_view bytes) {
    // nlohmann's dump() throws on strings that are not valid UTF-8. Text from packages and paths
    // therefore has to pass through here before it goes into a JSON value; adding the raw bytes
    // could end the command without output.
    return kit::jsonText(bytes);
}

json planJson(const InstallPlan& plan) {
    // Created as an array explicitly: a default json value is null, so a plan without records
    // would print null where a reader expects [].
    json records = json::array();
    for (const PlannedRecord& r : plan.records) {
        // An uninstall program does nothing at install; the plan lists what the install does.
        if (r.action == PlannedAction::AtUninstall) {
            continue;
        }
        // Each inner pair starts with a string, so nlohmann builds an object from the list. The
        // null is wrapped as json(nullptr) to give both arms of the conditional the same type.
        records.push_back({{"path", textOf(r.record.path)},
                           {"target", textOf(r.target.string())},
                           {"action", std::string(actionName(r.action))},
                           {"backup", r.backup ? textOf(r.backup->string()) : json(nullptr)}});
    }
    // One object for each conflicting package, holding all the paths it shares with the planned
    // one.
    json conflicts = json::array();
    for (const PlannedConflict& c : plan.conflicts) {
        json paths = json::array();
        for (const std::string& p : c.paths) {
            paths.push_back(textOf(p));
        }
        conflicts.push_back(
            {{"package", textOf(c.packagePath)}, {"name", textOf(c.displayText)}, {"paths", paths}});
    }
    return {{"package", textOf(plan.packagePath.string())},
            {"installable", plan.installable()},
            {"records", records},
            {"conflicts", conflicts}};
}

// The text form of a plan, with fields parted by tabs. The verdict is the last line on stdout, and
// the reason for a refusal goes to stderr just before it.
void printPlan(const InstallPlan& plan) {
    std::cout << (plan.displayText.empty() ? std::string("(unreadable package)") : plan.displayText) << "\t"
              << plan.packagePath.string() << "\n";
    // Conflicts first: they decide whether anything happens at all.
    for (const PlannedConflict& c : plan.conflicts) {
        // The package conflicts with itself because it is installed already. Its shared paths are
        // not listed, since one line says enough.
        if (c.samePackage) {
            std::cout << "already installed\n";
            continue;
        }
        // Without a display text the path stands in for it, so the line then shows the path twice
        // and keeps its two columns.
        std::cout << "conflicts with " << (c.displayText.empty() ? c.packagePath : c.displayText) << "\t"
                  << c.packagePath << "\n";
        for (const std::string& p : c.paths) {
            std::cout << "  shared\t" << p << "\n";
        }
    }
    for (const PlannedRecord& r : plan.records) {
        std::cout << actionName(r.action) << "\t" << r.record.path;
        // Records that run a program, now or at uninstall, are shown with their stored path only.
        // For the other actions the target on disk follows.
        if (r.action != PlannedAction::Run && r.action != PlannedAction::AtUninstall) {
            std::cout << "\t" << r.target.string();
        }
        if (r.backup) {
            std::cout << "\tbackup " << r.backup->string();
        }
        std::cout << "\n";
    }
    for (const fs::path& folder : plan.folders) {
        std::cout << "create folder\t" << folder.string() << "\n";
    }
    // An empty reason means there is nothing to explain, and no blank line is written.
    if (const std::string reason = refusalReason(plan); !reason.empty()) {
        std::cerr << reason << "\n";
    }
    std::cout << (plan.installable() ? "installable\n" : "would be refused\n");
}

struct PlanArguments {
    GameFolderOption game;
    std::string package;
    bool json = false;
    bool onTop = false;
};

// The looking commands change nothing, not even the error log; only an operation that was interrupted is
// finished first, as every command does.
std::optional<int> recoverIfInterrupted(const GameFolderOption& game) {
    // This log is never opened, so the look at the folder leaves no log file behind. A real
    // session, with its log, is opened only when an operation is pending. The caller gets a status
    // to stop with if that fails, or nothing, and then reads the folder afresh.
    ErrorLog quiet;
    if (!listGame(game.folder(), quiet).recoveryPending) {
        return std::nullopt;
    }
    GameSession session;
    return openGameSession(game, session);
}

// The two checks must come first and in this order: the folder has to exist before it can be
// looked at, and a plan made before recovery could describe files that recovery then changes.
int plan(const PlanArguments& args) {
    if (std::optional<int> stop = args.game.refuseMissing(args.json)) {
        return *stop;
    }
    if (std::optional<int> stop = recoverIfInterrupted(args.game)) {
        return *stop;
    }
    const fs::path gameFolder = args.game.folder();
    // The plan for installing on top has its own printer, which also chooses the exit status, so
    // nothing below runs for it.
    if (args.onTop) {
        return printLayerPlan(gameFolder, packageOf(args.package, gameFolder), args.json);
    }
    // From here on the local `plan` hides the function of the same name.
    const InstallPlan plan = planInstall(gameFolder, packageOf(args.package, gameFolder));
    if (args.json) {
        std::cout << planJson(plan).dump(2) << "\n";
        // printPlan writes this reason itself; the JSON branch has to do it here. It goes to
        // stderr, and stdout holds a single JSON object.
        if (const std::string reason = refusalReason(plan); !reason.empty()) {
            std::cerr << reason << "\n";
        }
    } else {
        printPlan(plan);
    }
    return plan.installable() ? kExitOk : kExitFailed;
}

// The order values 65, 66 and 67 of plan, verify and owner place them between conflicts at 60 and
// recover at 70.
const bool planRegistered = registerCommand(
    "plan", {65, "plan PKG [--on-top] [--game DIR] [--json]",
             "what installing PKG would do, without changing anything: exits 0 when it could be\n"
             "installed, 1 when it would be refused (conflict, unsafe or damaged package, no game folder);\n"
             "with --on-top, which installed package's file each shared path replaces",
             [](CLI::App& command) -> std::function<int()> {
                 auto args = std::make_shared<PlanArguments>();
                 command.add_option("PKG", args->package, "the package file")->required();
                 args->game.addTo(command);
                 command.add_flag("--json", args->json, "print one JSON object");
                 command.add_flag("--on-top", args->onTop, "the plan of installing it on top");
                 // The lambda owns a share of the arguments, which keeps the fields bound to the
                 // parser alive from parsing until the command runs.
                 return [args] { return plan(*args); };
             }});

// Turns an empty text into null, so a reader of the JSON can tell "none" without comparing
// strings. Use textOf where an empty string should stay one.
json nullableText(const std::string& bytes) {
    return bytes.empty() ? json(nullptr) : textOf(bytes);
}

// ---- verify ----

struct VerifyArguments {
    GameFolderOption game;
    std::string package;
    bool json = false;
    bool all = false; // also the orphans: records switcher.ini does not list, backups no record names
};

// null without a backup; "missing", "changed", "as installed" (its size and hash compared equal), or
// "present" (a record of version 1 or a folder: only its presence is known).
json backupState(const VerifiedEntry& e) {
    // The order of the tests decides the word. A backup that is missing is reported as that even
    // if the changed flag were set, and backupChecked counts only when neither is. Example: a
    // backup that is neither missing nor changed gives "as installed" when it was checked and
    // "present" when it was not.
    if (!e.backup) {
        return nullptr;
    }
    if (e.backupMissing) {
        return "missing";
    }
    if (e.backupChanged) {
        return "changed";
    }
    return e.backupChecked ? "as installed" : "present";
}

json verificationJson(const Verification& v) {
    json packages = json::array();
    for (const PackageVerification& p : v.packages) {
        json files = json::array();
        // Lists every entry, including unchanged ones, whereas the text form prints only the
        // differences.
        for (const VerifiedEntry& e : p.entries) {
            files.push_back({{"path", textOf(e.entry.storedPath)},
                             {"target", textOf(e.target.string())},
                             {"state", std::string(entryStateName(e.state))},
                             {"backup", e.backup ? textOf(e.backup->string()) : json(nullptr)},
                             {"backup_missing", e.backupMissing},
                             {"backup_changed", e.backupChanged},
                             {"backup_state", backupState(e)}});
        }
        packages.push_back({{"package", textOf(p.packagePath)},
                            {"name", nullableText(p.displayText)},
                            {"as_installed", p.asInstalled()},
                            {"problem", nullableText(p.problem)},
                            {"files", files}});
    }
    return {{"as_installed", v.asInstalled()}, {"problem", nullableText(v.problem)}, {"packages", packages}};
}

void printVerification(const Verification& v) {
    // A problem here concerns the verification as a whole, so there are no packages worth printing
    // and stdout stays empty.
    if (!v.problem.empty()) {
        std::cerr << v.problem << "\n";
        return;
    }
    if (v.packages.empty()) {
        std::cout << kNoModInstalled << "\n";
    }
    for (const PackageVerification& p : v.packages) {
        std::cout << (p.displayText.empty() ? p.packagePath : p.displayText) << "\t" << p.packagePath << ": ";
        // Handled before the differences are counted: a package that could not be verified must
        // not be reported as "as installed" merely because no difference was found. The other
        // packages are still printed.
        if (!p.problem.empty()) {
            std::cout << "cannot be verified\n";
            std::cerr << p.problem << ": " << p.packagePath << "\n";
            continue;
        }
        const std::size_t differences = p.differences();
        if (differences == 0) {
            std::cout << "as installed\n";
            continue;
        }
        // The count picks the wording: 1 gives "1 difference", 2 gives "2 differences".
        std::cout << differences << (differences == 1 ? " difference\n" : " differences\n");
        // The three tests are independent, so one entry can give more than one line. A changed
        // file whose backup is gone prints its state line and then a "backup missing" line.
        for (const VerifiedEntry& e : p.entries) {
            if (e.state == EntryState::Changed || e.state == EntryState::Missing) {
                std::cout << "  " << entryStateName(e.state) << "\t" << e.entry.storedPath << "\t"
                          << e.target.string() << "\n";
            }
            if (e.backupMissing) {
                // Dereferencing e.backup here and below relies on the missing and changed flags
                // being set only for entries that have a backup.
                std::cout << "  backup missing\t" << e.entry.storedPath << "\t" << e.backup->string() << "\n";
            }
            if (e.backupChanged) {
                std::cout << "  backup changed\t" << e.entry.storedPath << "\t" << e.backup->string() << "\n";
            }
        }
    }
}

int verify(const VerifyArguments& args) {
    if (std::optional<int> stop = args.game.refuseMissing(args.json)) {
        return *stop;
    }
    if (std::optional<int> stop = recoverIfInterrupted(args.game)) {
        return *stop;
    }
    const fs::path gameFolder = args.game.folder();
    std::optional<fs::path> package;
    // Without PKG the optional stays empty, which asks for all installed packages. An empty path
    // must not be resolved, as it would become a folder.
    if (!args.package.empty()) {
        package = packageOf(args.package, gameFolder);
    }
    const Verification v = verifyInstalled(gameFolder, package);
    // Orphans are looked for only with --all. Otherwise an empty result stands in, so the printing
    // loops below have nothing to print.
    const Orphans orphans = args.all ? findOrphans(gameFolder) : Orphans{};
    if (args.json) {
        json out = verificationJson(v);
        // The two orphan keys appear only with --all. A reader can thus tell "not looked for" (no
        // key) from "none found" (an empty array).
        if (args.all) {
            json records = json::array();
            for (const OrphanRecord& r : orphans.records) {
                records.push_back({{"record", textOf(r.file.string())},
                                   {"package", nullableText(r.packagePath)},
                                   {"name", nullableText(r.displayText)},
                                   {"problem", nullableText(r.problem)}});
            }
            json backups = json::array();
            for (const fs::path& b : orphans.backups) {
                backups.push_back(textOf(b.string()));
            }
            out["orphan_records"] = records;
            out["orphan_backups"] = backups;
        }
        std::cout << out.dump(2) << "\n";
        if (!v.problem.empty()) {
            std::cerr << v.problem << "\n";
        }
    } else {
        printVerification(v);
        // Orphans are printed even when the verification itself had a problem, because
        // printVerification returns early without ending the command.
        for (const OrphanRecord& r : orphans.records) {
            std::cout << "record switcher.ini does not list\t" << r.file.string() << "\t"
                      << (r.problem.empty() ? r.packagePath : r.problem) << "\n";
        }
        for (const fs::path& b : orphans.backups) {
            std::cout << "backup no record names\t" << b.string() << "\n";
        }
    }
    // With --all a single orphan is enough for status 1, even when every installed package is as
    // installed.
    return v.asInstalled() && !orphans.any() ? kExitOk : kExitFailed;
}

const bool verifyRegistered = registerCommand(
    "verify",
    {66, "verify [PKG] [--game DIR] [--all] [--json]",
     "checks the installed packages (or PKG) against their install records: files changed or\n"
     "missing since the install, backups missing or changed; exits 0 when all is as installed, 1 when not",
     [](CLI::App& command) -> std::function<int()> {
         auto args = std::make_shared<VerifyArguments>();
         command.add_option("PKG", args->package, "an installed package (default: all of them)");
         args->game.addTo(command);
         command.add_flag("--json", args->json, "print one JSON object");
         command.add_flag(
             "--all", args->all,
             "also report install records switcher.ini does not list and backups no record names");
         return [args] { return verify(*args); };
     }});

// ---- owner ----

struct OwnerArguments {
    GameFolderOption game;
    std::string path;
    bool json = false;
};

int owner(const OwnerArguments& args) {
    if (std::optional<int> stop = args.game.refuseMissing(args.json)) {
        return *stop;
    }
    if (std::optional<int> stop = recoverIfInterrupted(args.game)) {
        return *stop;
    }
    const fs::path gameFolder = args.game.folder();
    // A path relative to the current folder when it names something there, else to the game folder.
    fs::path path(args.path);
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // being there. With the error code it does not throw, and a failed look counts as "not there".
    // For example, "data/x" present under the current folder becomes absolute; otherwise it is
    // handed on relative, for the game folder.
    if (path.is_relative() && fs::exists(fs::symlink_status(path, ec))) {
        path = fs::absolute(path, ec);
    }
    const Ownership o = findOwner(gameFolder, path);
    if (args.json) {
        // The same keys are written whether or not an owner was found. Package, name and stored
        // are null without one, so a reader can test `owned` alone.
        std::cout << json{{"path", textOf(o.path.string())},
                          {"owned", o.owned},
                          {"package", o.owned ? textOf(o.packagePath) : json(nullptr)},
                          {"name", o.owned ? textOf(o.displayText) : json(nullptr)},
                          {"stored", o.owned ? textOf(o.storedPath) : json(nullptr)},
                          {"backup", o.backup}}
                         .dump(2)
                  << "\n";
    } else if (o.owned) {
        std::cout << o.displayText << "\t" << o.packagePath << "\t"
                  << (o.backup ? "backup of the game's file, for " : "") << o.storedPath << "\n";
    }
    // Outside the branches above so that it is said in both forms. In text form stdout is empty
    // then.
    if (!o.owned) {
        std::cerr << "No installed package put " << o.path.string() << " there.\n";
    }
    return o.owned ? kExitOk : kExitFailed;
}

const bool ownerRegistered = registerCommand(
    "owner", {67, "owner PATH [--game DIR] [--json]",
              "which installed package put the file at PATH there (its display text and file), or that\n"
              "none did: exits 0 when one did, 1 when none did",
              [](CLI::App& command) -> std::function<int()> {
                  auto args = std::make_shared<OwnerArguments>();
                  command.add_option("PATH", args->path, "a file in the game folder")->required();
                  args->game.addTo(command);
                  command.add_flag("--json", args->json, "print one JSON object");
                  return [args] { return owner(*args); };
              }});

} // namespace

// The JSON counterpart of the plain list. Unlike that one, it prints the whole object even when
// the state could not be read, with the reason under "problem", and only then reports the failure
// on stderr and in the status.
int printListJson(const GameListing& listing, const fs::path& gameFolder) {
    json available = json::array();
    for (const ListedPackage& p : listing.available) {
        // A package whose header cannot be read stays in the array with a null name, so its file
        // is still visible to the reader.
        available.push_back({{"file", textOf(p.fileName)},
                             {"path", textOf(p.path)},
                             {"name", p.header ? textOf(p.displayText) : json(nullptr)}});
    }
    json installed = json::array();
    for (const ListedPackage& p : listing.installed) {
        // Bottom first; each names the installed packages it lies on (stacked installs).
        json below = json::array();
        // Asked anew for each installed package. If B was installed on top of A, B's "on_top_of"
        // holds A's path, while a package that lies on none gets an empty array.
        for (const std::string& b : layersBelow(gameFolder, p.path)) {
            below.push_back(textOf(b));
        }
        installed.push_back(
            {{"path", textOf(p.path)}, {"name", nullableText(p.displayText)}, {"on_top_of", below}});
    }
    std::cout << json{{"available", available},
                      {"installed", installed},
                      {"executable", textOf(listing.state.gameExecutable)},
                      {"problem", listing.stateOk ? json(nullptr) : textOf(listing.stateError)}}
                     .dump(2)
              << "\n";
    if (!listing.stateOk) {
        std::cerr << listing.stateError << "\n";
        return kExitFailed;
    }
    return kExitOk;
}

int printInfoJson(const fs::path& file) {
    // The file is read twice with different checks. If the layout cannot be read there is nothing
    // to describe, and the object holds only the path and the problem.
    const PackageRead layout = readPackageFile(file, ReadChecks::Layout);
    if (!layout) {
        std::cout << json{{"package", textOf(file.string())}, {"problem", textOf(layout.error)}}.dump(2)
                  << "\n";
        std::cerr << packageProblem(file, layout.error) << "\n";
        return kExitFailed;
    }
    // These references point into `layout`, which has to live until the output is written. The
    // second read below is a separate object and does not disturb them.
    const Package& package = *layout.package;
    const PackageHeader& h = package.header;
    json records = json::array();
    for (const Record& r : package.records) {
        records.push_back({{"type", r.type},
                           {"kind", std::string(recordKindName(r.type))},
                           {"size", r.size},
                           {"reserved", r.reserved},
                           {"path", textOf(r.path)}});
    }
    // A package can pass the layout check and fail this one. Its header and records are then still
    // printed, with a null data length and the problem filled in, and the status is 1.
    const PackageRead full = readPackageFile(file, ReadChecks::Full);
    // The magic is built from pointer and length, so it does not depend on a terminating zero and
    // is not cut at a zero byte.
    std::cout << json{{"package", textOf(file.string())},
                      {"name", textOf(h.displayText())},
                      {"magic", textOf(std::string(h.magic.data(), h.magic.size()))},
                      {"data_length_position", h.dataLengthPosition},
                      {"mod_name", textOf(h.name())},
                      {"version", h.version},
                      {"record_count", h.recordCount},
                      {"records", records},
                      {"data_length", full ? json(full.package->dataLength) : json(nullptr)},
                      {"problem", full ? json(nullptr) : textOf(full.error)}}
                     .dump(2)
              << "\n";
    if (!full) {
        std::cerr << packageProblem(file, full.error) << "\n";
        return kExitFailed;
    }
    return kExitOk;
}

// The same conversion as textOf, but returning a plain string for callers that do not build JSON
// values. It is outside the unnamed namespace so that other source files can call it.
std::string utf8Text(std::string_view bytes) {
    return kit::jsonText(bytes);
}

} // namespace lantrix::cli
