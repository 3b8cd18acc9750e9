/*
 * Checks the queries that look at a game folder without changing it: whether it is a game folder,
 * what an install would do, whether installed packages are still intact, and which package owns a
 * file. The tests build real folders and package files in temporary directories, then compare the
 * answers with hand-written tables or with what the real install and uninstall do. PlanTest starts
 * from a game with nothing installed, while InstalledTest installs a package in SetUp and then
 * disturbs the result. The list of installed packages and the install records below the game
 * folder are the state that links installing, planning, verifying and finding an owner.
 */
#include "lantrix/inspection.h"

#include "lantrix/game_operations.h"
#include "lantrix/installer.h"
#include "lantrix/package_install.h"
#include "lantrix/switcher.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace lantrix {
namespace {

namespace fs = std::filesystem;
using testing::snapshot;
using testing::writeFile;

// Builds a table entry that varies only in type and path; the second field stays 0 and the third
// holds kReservedWord. The path is taken by value so that it can be moved into the record.
Record rec(std::uint32_t type, std::string path) {
    return Record{type, 0, kReservedWord, std::move(path)};
}

// Either sign is enough on its own, and letter case does not matter, but the kind of entry does: a
// file named data or a folder named RomeTW.exe does not count. The folder named database shows
// that the whole name has to match.
TEST(GameFolder, HoldsTheGameOrItsDataFolder) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::vector<std::string> folders;
        bool game;
    };
    const Case cases[] = {
        {"empty", {}, {}, false},
        {"data folder", {}, {"data"}, true},
        {"DATA folder", {}, {"DATA"}, true},
        {"executable", {"RomeTW.exe"}, {}, true},
        {"executable in other case", {"romeTW.EXE"}, {}, true},
        {"a file named data", {"data"}, {}, false},
        {"a folder named RomeTW.exe", {}, {"RomeTW.exe"}, false},
        {"unrelated", {"readme.txt", "mod.rmd"}, {"mods", "database"}, false},
    };
    for (const Case& c : cases) {
        // A new directory for each case keeps entries from adding up; the data folder of the
        // second case would otherwise turn the later negative cases true.
        testing::TempDir dir;
        for (const std::string& f : c.files)
            writeFile(dir / f, "x");
        for (const std::string& f : c.folders)
            fs::create_directories(dir / f);
        EXPECT_EQ(isGameFolder(dir.path()), c.game) << c.name;
    }
    // A path that does not exist gives a plain false, so callers can ask about any text the user
    // typed.
    EXPECT_FALSE(isGameFolder("/nonexistent/folder/of/no/game"));
    EXPECT_EQ(
        notGameFolderMessage("/home/u/Downloads"),
        "/home/u/Downloads holds neither RomeTW.exe nor a data folder, so it is no game folder of Rome: "
        "Total War.");
}

// The result is a list of paths from the first argument, in its order and spelling; the second
// argument only decides which of them are kept. Swapping the arguments can therefore change the
// text of the result.
TEST(SharedStoredPaths, NamesEveryPathThatMeetsTheOtherPackage) {
    struct Case {
        const char* name;
        std::vector<Record> a;
        std::vector<Record> b;
        std::vector<std::string> shared;
    };
    // Paths meet when they are equal after ignoring case and separators, or when one lies inside a
    // folder the other removes, whichever side holds the removal. The match stops at whole path
    // parts: data\maps2\a.tga begins with the letters of data\maps, but the next character is 2
    // and not a separator, so nothing is shared. In the second case x.txt has no partner, and the
    // other two come out as Units.txt and then data/b.txt, spelled as in a.
    const Case cases[] = {
        {"nothing shared", {rec(kFileRecord, "data\\a.txt")}, {rec(kFileRecord, "data\\b.txt")}, {}},
        {"same files, case and separators ignored, in a's order",
         {rec(kFileRecord, "data\\x.txt"), rec(kFileRecord, "data\\Units.txt"),
          rec(kFileRecord, "data/b.txt")},
         {rec(kFileRecord, "data\\B.TXT"), rec(kFileRecord, "data\\units.txt")},
         {"data\\Units.txt", "data/b.txt"}},
        {"one removes what the other installs",
         {rec(kRemovalRecord, "data\\old.txt")},
         {rec(kFileRecord, "data\\old.txt")},
         {"data\\old.txt"}},
        {"a removed folder holding the other's file",
         {rec(kRemovalRecord, "data\\maps")},
         {rec(kFileRecord, "data\\maps\\base\\map.tga")},
         {"data\\maps"}},
        {"a file inside the other's removed folder",
         {rec(kFileRecord, "data\\maps\\base\\map.tga")},
         {rec(kRemovalRecord, "data\\maps")},
         {"data\\maps\\base\\map.tga"}},
        {"the same program run",
         {rec(kInstallRunRecord, "data\\setup.exe")},
         {rec(kUninstallRunRecord, "data\\setup.exe")},
         {"data\\setup.exe"}},
        {"a name that only begins like the other's folder",
         {rec(kFileRecord, "data\\maps2\\a.tga")},
         {rec(kRemovalRecord, "data\\maps")},
         {}},
        {"a path given twice is named once",
         {rec(kFileRecord, "data\\a.txt"), rec(kInstallRunRecord, "data\\A.txt")},
         {rec(kFileRecord, "data\\a.txt")},
         {"data\\a.txt"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sharedStoredPaths(c.a, c.b), c.shared) << c.name;
}

// Gives each test a small game with three files and nothing installed, plus helpers that put
// package files straight into the game folder.
class PlanTest : public ::testing::Test {
protected:
    void SetUp() override {
        game = dir / "game";
        // A game file of the same size as the mod's replacement, and one the mod removes.
        writeFile(game / "data/export_descr_unit.txt", "game units");
        // This content has to be there before a plan is made, because a removal gets a backup only
        // when its target exists.
        writeFile(game / "data/old.txt", "old");
        writeFile(game / "RomeTW.exe", "exe");
    }
    // Writing under a name already in use replaces the earlier package, which the table tests rely
    // on when they reuse one file name for all their rows.
    fs::path writePackage(const std::string& name, const std::string& bytes) {
        writeFile(game / name, bytes);
        return game / name;
    }
    // One package that touches each planned action. The four contents belong to the four file
    // records in order, so setup.exe gets "setup", the unit file "mod units!", a.txt "a" and b.txt
    // "b"; run and removal records carry no content. The odd capitals in EXPORT_descr_unit.txt
    // test the lookup of the name on disk.
    fs::path sample() {
        return writePackage(
            "sample.rmd",
            packageBytes("Sample", 1.0f,
                         {rec(kUninstallRunRecord, "data\\pre_uninstall.exe"),
                          rec(kFileRecord, "data\\setup.exe"), rec(kInstallRunRecord, "data\\setup.exe"),
                          rec(kFileRecord, "data\\EXPORT_descr_unit.txt"),
                          rec(kFileRecord, "data\\new\\deep\\a.txt"), rec(kFileRecord, "data\\new\\b.txt"),
                          rec(kRemovalRecord, "data\\old.txt"), rec(kRemovalRecord, "data\\absent.txt")},
                         {"setup", "mod units!", "a", "b"}));
    }

    testing::TempDir dir;
    fs::path game;
};

TEST_F(PlanTest, SaysWhatEachRecordWouldDoAndChangesNothing) {
    const fs::path package = sample();
    // Taken after the package is written, so that the package file itself is part of both
    // snapshots and any difference comes from planning.
    const testing::Tree before = snapshot(game);
    const InstallPlan plan = planInstall(game, package);
    EXPECT_EQ(snapshot(game), before) << "a plan changes nothing";

    EXPECT_TRUE(plan.installable()) << plan.problem;
    EXPECT_EQ(plan.displayText, "Sample v1.00");
    struct Expected {
        std::string target; // below the game folder
        PlannedAction action;
        bool backup;
    };
    // One row for each record, in table order, so setup.exe shows up twice: first added, then run.
    // A backup is planned only where a game file would be displaced, which is why removing
    // absent.txt has none while removing old.txt does.
    const Expected expected[] = {
        {"data/pre_uninstall.exe", PlannedAction::AtUninstall, false},
        {"data/setup.exe", PlannedAction::Add, false},
        {"data/setup.exe", PlannedAction::Run, false},
        // Resolved to the game's own spelling, as the install resolves it.
        {"data/export_descr_unit.txt", PlannedAction::Replace, true},
        {"data/new/deep/a.txt", PlannedAction::Add, false},
        {"data/new/b.txt", PlannedAction::Add, false},
        {"data/old.txt", PlannedAction::Remove, true},
        {"data/absent.txt", PlannedAction::Remove, false},
    };
    // The loop indexes both lists with the same counter, so a difference in length has to end the
    // test here.
    ASSERT_EQ(plan.records.size(), std::size(expected));
    for (std::size_t i = 0; i < plan.records.size(); ++i) {
        const PlannedRecord& r = plan.records[i];
        EXPECT_EQ(r.target, game / expected[i].target) << i;
        EXPECT_EQ(r.action, expected[i].action) << i;
        ASSERT_EQ(r.backup.has_value(), expected[i].backup) << i;
        if (r.backup) {
            EXPECT_EQ(*r.backup, backupName(r.target)) << i;
        }
    }
    // Folders that would have to be created come parent first and once each. a.txt needs data/new
    // and data/new/deep, b.txt needs data/new again without a second entry, and data is left out
    // because it already exists.
    EXPECT_EQ(plan.folders, (std::vector<fs::path>{game / "data/new", game / "data/new/deep"}));
    EXPECT_TRUE(plan.conflicts.empty());
    EXPECT_EQ(actionName(PlannedAction::Replace), "replace");
    EXPECT_EQ(actionName(PlannedAction::AtUninstall), "uninstall-run");
}

// Conflicts are collected from all installed packages instead of stopping at the first, and each
// lists all the paths of the new package that clash.
TEST_F(PlanTest, ConflictsNameEveryInstalledPackageAndAllSharedPaths) {
    const fs::path package = sample();
    const fs::path alpha = writePackage(
        "alpha.rmd", packageBytes("Alpha", 2.0f,
                                  {rec(kFileRecord, "data\\export_descr_unit.txt"),
                                   rec(kFileRecord, "data\\old.txt"), rec(kFileRecord, "data\\alpha.txt")},
                                  {"a", "b", "c"}));
    const fs::path beta =
        writePackage("beta.rmd", packageBytes("Beta", 1.0f, {rec(kRemovalRecord, "data\\new")}, {}));
    const fs::path free =
        writePackage("free.rmd", packageBytes("Free", 1.0f, {rec(kFileRecord, "data\\free.txt")}, {"f"}));
    SwitcherState state;
    // The order matters, since conflicts are expected in the order of this list. free shares no
    // path and gone.rmd has neither a file nor an install record here, so both drop out and alpha
    // and beta end up at index 0 and 1.
    state.installed = {free.string(), (game / "gone.rmd").string(), alpha.string(), beta.string()};

    // Passing the state directly lets the test pretend that packages are installed without writing
    // anything to the game folder. The call with two arguments takes the state from the game
    // folder instead.
    const InstallPlan plan = planInstall(game, package, state);
    EXPECT_FALSE(plan.installable());
    // A conflict blocks the install by itself and leaves problem empty, so code that shows a
    // reason has to look at both.
    EXPECT_TRUE(plan.problem.empty()) << plan.problem;
    EXPECT_FALSE(plan.alreadyInstalled());
    ASSERT_EQ(plan.conflicts.size(), 2u);
    EXPECT_EQ(plan.conflicts[0].packagePath, alpha.string());
    EXPECT_EQ(plan.conflicts[0].displayText, "Alpha v2.00");
    // The spelling is that of the package being planned, not Alpha's lower case name. alpha.txt is
    // absent because the new package does not touch it.
    EXPECT_EQ(plan.conflicts[0].paths,
              (std::vector<std::string>{"data\\EXPORT_descr_unit.txt", "data\\old.txt"}));
    EXPECT_EQ(plan.conflicts[1].displayText, "Beta v1.00");
    // Beta's single removal of data\new clashes with both files the new package would put below
    // that folder.
    EXPECT_EQ(plan.conflicts[1].paths,
              (std::vector<std::string>{"data\\new\\deep\\a.txt", "data\\new\\b.txt"}));

    // The conflict check of the install agrees on every pair.
    ErrorLog log;
    // The two calls take the packages in opposite order, which is fine because only whether the
    // list is empty is compared. The packages read here are temporaries that live until the end of
    // the full expression, so their records stay valid during the call.
    for (const fs::path& other : {alpha, beta, free})
        EXPECT_EQ(packagesConflict(other, package, log),
                  !sharedStoredPaths(readPackageFile(package).package->records,
                                     readPackageFile(other).package->records)
                       .empty())
            << other;
}

// A package that is already installed is reported as a conflict marked samePackage, and
// alreadyInstalled() tells this case apart from a clash with another package.
TEST_F(PlanTest, TheInstalledPackageItselfIsAlreadyInstalled) {
    const fs::path package = sample();
    SwitcherState state;
    // The extra "." makes the stored text differ from the path given to the plan, so comparing the
    // plain strings would miss the match.
    state.installed = {(game / "." / "sample.rmd").string()};
    const InstallPlan plan = planInstall(game, package, state);
    EXPECT_FALSE(plan.installable());
    EXPECT_TRUE(plan.alreadyInstalled());
    ASSERT_EQ(plan.conflicts.size(), 1u);
    EXPECT_TRUE(plan.conflicts[0].samePackage);
    EXPECT_EQ(plan.conflicts[0].displayText, "Sample v1.00");
}

// Covers three kinds of refusal: a package that cannot be accepted, a game folder where a backup
// name is taken, and a folder that holds no game. The first kind leaves the record list empty, the
// last still fills it.
TEST_F(PlanTest, RefusedPackagesAndFoldersSayWhy) {
    const std::string sound =
        packageBytes("S", 1.0f, {rec(kFileRecord, "data\\export_descr_unit.txt")}, {"s"});
    struct Case {
        const char* name;
        std::string bytes;
        std::string problemStart;
    };
    // The sizes have to add up exactly: one byte too few and one byte too many give the same
    // refusal. An empty file fails earlier, at the header.
    const Case cases[] = {
        {"truncated", sound.substr(0, sound.size() - 1), std::string(kBadDataOffsets)},
        {"padded", sound + "x", std::string(kBadDataOffsets)},
        {"unsafe", packageBytes("U", 1.0f, {rec(kFileRecord, "..\\evil.txt")}, {"e"}),
         std::string(kUnsafePath)},
        {"empty", "", std::string(kBadHeaderFp)},
    };
    for (const Case& c : cases) {
        const InstallPlan plan = planInstall(game, writePackage("case.rmd", c.bytes), SwitcherState{});
        EXPECT_FALSE(plan.installable()) << c.name;
        // rfind with start position 0 can match only at the very beginning, so this tests for a
        // prefix and lets the message carry further detail after it.
        EXPECT_EQ(plan.problem.rfind(c.problemStart, 0), 0u) << c.name << ": " << plan.problem;
        EXPECT_TRUE(plan.records.empty()) << c.name;
    }

    // A backup name already taken: the install would refuse to overwrite it.
    writeFile(game / "data/export_descr_unit.txt_BACKUP_BY_INSTALLER_DONOT_DELETE", "older original");
    const InstallPlan taken = planInstall(game, writePackage("case.rmd", sound), SwitcherState{});
    EXPECT_FALSE(taken.installable());
    EXPECT_NE(taken.problem.find("export_descr_unit.txt_BACKUP_BY_INSTALLER_DONOT_DELETE"), std::string::npos)
        << taken.problem;

    // No game folder: the records are still shown, but nothing would be installed.
    testing::TempDir elsewhere;
    // This folder holds the package and nothing else, so it has neither of the two signs of a
    // game, and the one target does not exist yet. That is why the record is shown as Add, where
    // the real game folder would give a replacement.
    writeFile(elsewhere / "s.rmd", sound);
    const InstallPlan nowhere = planInstall(elsewhere.path(), elsewhere / "s.rmd", SwitcherState{});
    EXPECT_FALSE(nowhere.installable());
    EXPECT_EQ(nowhere.problem, notGameFolderMessage(gameFolderText(elsewhere.path())));
    ASSERT_EQ(nowhere.records.size(), 1u);
    EXPECT_EQ(nowhere.records[0].action, PlannedAction::Add);
}

// The plan answers what the install would do: every refusal the install meets before its first change is
// the plan's problem too, word for word, and a plan that finds none is an install that goes through.
TEST_F(PlanTest, EveryRefusalOfTheInstallIsFoundByThePlan) {
    // Target of the symbolic link below, kept in a separate temporary directory so that following
    // the link would lead out of the game folder. It is declared before the rows because their
    // lambdas refer to it.
    const testing::TempDir outside;
    // setUp puts the obstacle in place before the plan is made. problem is the complete expected
    // text, and an empty one means that both the plan and the install have to succeed.
    struct Row {
        const char* what;
        std::vector<Record> records;
        std::function<void()> setUp;
        std::string problem;
    };
    const Row rows[] = {
        {"a stored path through a file of the game",
         {rec(kFileRecord, "data\\export_descr_unit.txt\\x.txt")},
         [] {},
         std::string(kPathThroughFile) + (game / "data/export_descr_unit.txt").string()},
        {"a taken backup name",
         {rec(kFileRecord, "data\\old.txt")},
         [&] { writeFile(game / "data/old.txt_BACKUP_BY_INSTALLER_DONOT_DELETE", "older original"); },
         std::string(kBackupNameTaken) + (game / "data/old.txt_BACKUP_BY_INSTALLER_DONOT_DELETE").string()},
        {"a folder that is a symbolic link",
         {rec(kFileRecord, "data\\linked\\x.txt")},
         [&] { fs::create_symlink(outside.path(), game / "data/linked"); },
         std::string(kSymlinkedFolder) + (game / "data/linked").string()},
        {"through switcher.ini",
         {rec(kFileRecord, "switcher.ini\\x.txt")},
         [] {},
         std::string(kReservedPath) + "switcher.ini\\x.txt"},
        {"into the journal",
         {rec(kFileRecord, "lantrix\\journal")},
         [] {},
         std::string(kReservedPath) + "lantrix\\journal"},
        {"nothing in the way", {rec(kFileRecord, "data\\new.txt")}, [] {}, ""},
    };
    // Within a row the plan has to come before the install, because a successful install changes
    // the very folder the plan describes.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.setUp();
        // One content is given for each record, which fits only because these rows consist of file
        // records alone.
        const fs::path package = writePackage(
            "p.rmd", packageBytes("P", 1.0f, row.records, std::vector<std::string>(row.records.size(), "x")));
        const InstallPlan plan = planInstall(game, package);
        EXPECT_EQ(plan.problem, row.problem);
        EXPECT_EQ(plan.installable(), row.problem.empty());
        ErrorLog log;
        const OperationResult result = installIntoGame(game, package, log);
        EXPECT_EQ(result.ok, plan.installable()) << result.message;
        if (!row.problem.empty()) {
            // The install may wrap the reason in more text, so its message only has to contain the
            // plan's problem, whereas the plan has to give exactly that text.
            EXPECT_NE(result.message.find(row.problem), std::string::npos) << result.message;
        } else {
            // Undoes the successful install so that no installed package is left to conflict with
            // a later row.
            ASSERT_TRUE(uninstallFromGame(game, package, log).ok);
        }
        // Obstacles are cleared after each row whether or not it made them, and the error code
        // keeps a failed removal from throwing. Removing the link leaves its target folder alone.
        std::error_code ec;
        fs::remove(game / "data/old.txt_BACKUP_BY_INSTALLER_DONOT_DELETE", ec);
        fs::remove(game / "data/linked", ec);
    }
}

} // namespace
} // namespace lantrix

namespace lantrix {
namespace {

// Starts each test from a real install of one package that replaces a file, adds one, names a
// program to run and removes a file. Afterwards both displaced game files exist under their backup
// names, and an install record describes the result.
class InstalledTest : public ::testing::Test {
protected:
    void SetUp() override {
        game = dir / "game";
        writeFile(game / "data/export_descr_unit.txt", "game units");
        writeFile(game / "data/old.txt", "old");
        writeFile(game / "RomeTW.exe", "exe");
        writeFile(game / "mod.rmd",
                  packageBytes(
                      "Legions", 1.0f,
                      {rec(kFileRecord, "data\\export_descr_unit.txt"), rec(kFileRecord, "data\\new\\a.txt"),
                       rec(kInstallRunRecord, "data\\new\\a.txt"), rec(kRemovalRecord, "data\\old.txt")},
                      {"mod units!", "a"}));
        ErrorLog log;
        const OperationResult installed = installIntoGame(game, game / "mod.rmd", log);
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // against a half-made install.
        ASSERT_TRUE(installed.ok) << installed.message;
    }
    // Flattens the entries to pairs of stored path and readable state, so that one comparison
    // covers order, state and backup. A file that came back while its backup vanished reads
    // "changed+backup missing".
    std::vector<std::pair<std::string, std::string>> states(const PackageVerification& p) const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const VerifiedEntry& e : p.entries)
            out.emplace_back(e.entry.storedPath, std::string(entryStateName(e.state)) +
                                                     (e.backupMissing ? "+backup missing" : "") +
                                                     (e.backupChanged ? "+backup changed" : ""));
        return out;
    }

    testing::TempDir dir;
    fs::path game;
};

TEST_F(InstalledTest, VerifyComparesEveryFileWithItsRecord) {
    // Without a package argument all installed packages are checked; with one, as further down,
    // only that package is.
    Verification v = verifyInstalled(game);
    ASSERT_TRUE(v.problem.empty()) << v.problem;
    ASSERT_EQ(v.packages.size(), 1u);
    EXPECT_TRUE(v.asInstalled()) << v.packages[0].problem;
    EXPECT_EQ(v.packages[0].displayText, "Legions v1.00");
    using Rows = std::vector<std::pair<std::string, std::string>>;
    // a.txt is listed twice because it has a file record and a run record. The run entry reads
    // "program" whatever happens to the file, and it never counts as a difference.
    EXPECT_EQ(states(v.packages[0]), (Rows{{"data\\export_descr_unit.txt", "as installed"},
                                           {"data\\new\\a.txt", "as installed"},
                                           {"data\\new\\a.txt", "program"},
                                           {"data\\old.txt", "as installed"}}));

    // Same size, other bytes: only the hash can tell.
    writeFile(game / "data/export_descr_unit.txt", "MOD UNITS!");
    fs::remove(game / "data/new/a.txt");
    fs::remove(game / "data/old.txt_BACKUP_BY_INSTALLER_DONOT_DELETE");
    // The install removed this file, so its being there again is what counts as changed.
    writeFile(game / "data/old.txt", "back again");
    v = verifyInstalled(game, game / "mod.rmd");
    ASSERT_EQ(v.packages.size(), 1u);
    EXPECT_FALSE(v.asInstalled());
    // Differences count entries, not faults: the changed unit file, the missing a.txt and old.txt
    // make 3, although old.txt has both a wrong state and a missing backup.
    EXPECT_EQ(v.packages[0].differences(), 3u);
    EXPECT_EQ(states(v.packages[0]), (Rows{{"data\\export_descr_unit.txt", "changed"},
                                           {"data\\new\\a.txt", "missing"},
                                           {"data\\new\\a.txt", "program"},
                                           {"data\\old.txt", "changed+backup missing"}}));
    ASSERT_TRUE(v.packages[0].entries[0].backup.has_value());
    EXPECT_EQ(*v.packages[0].entries[0].backup,
              game / "data/export_descr_unit.txt_BACKUP_BY_INSTALLER_DONOT_DELETE");
}

TEST_F(InstalledTest, VerifyTellsAChangedBackup) {
    // The game's file set aside, changed in place: same size, other bytes; then another size; then a folder.
    const fs::path backup = game / "data/export_descr_unit.txt_BACKUP_BY_INSTALLER_DONOT_DELETE";
    using Rows = std::vector<std::pair<std::string, std::string>>;
    // The changes build on one another and have to run in this order. "GAME UNITS" has the same 10
    // bytes in length as "game units", so only comparing the content can reveal the first one.
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"same size", [&] { writeFile(backup, "GAME UNITS"); }},
        {"other size", [&] { writeFile(backup, "game units, edited"); }},
        {"a folder now",
         [&] {
             fs::remove(backup);
             fs::create_directories(backup);
         }},
    };
    for (const auto& c : cases) {
        c.change();
        const Verification v = verifyInstalled(game);
        ASSERT_EQ(v.packages.size(), 1u) << c.what;
        EXPECT_FALSE(v.asInstalled()) << c.what;
        // The state of the installed file and that of its backup are judged separately, so the
        // entry still reads as installed and carries the backup fault as a suffix.
        EXPECT_EQ(states(v.packages[0]), (Rows{{"data\\export_descr_unit.txt", "as installed+backup changed"},
                                               {"data\\new\\a.txt", "as installed"},
                                               {"data\\new\\a.txt", "program"},
                                               {"data\\old.txt", "as installed"}}))
            << c.what;
    }
    // The last case left an empty folder under this name, which has to go before a file can be
    // written there. The check then passes again, so it depends on the bytes and not on this being
    // the original file.
    fs::remove(backup);
    writeFile(backup, "game units");
    EXPECT_TRUE(verifyInstalled(game).asInstalled()) << "put back as it was";
}

// Turns the current record back into the older form, then checks that reading, verifying and
// uninstalling work with what that form can tell.
TEST_F(InstalledTest, RecordOfTheFirstVersionStillVerifiesAndUninstalls) {
    // The record as the first version wrote it: no BACKED-UP (nor BELOW) field and no checksum, backups only
    // checked for presence.
    const fs::path recordFile = installRecordFile(game, packagePathText(game, "mod.rmd"));
    const std::string current = testing::readFile(recordFile);
    std::string older = std::string(kInstallRecordFirstLineVersion1) + "\n";
    // Starts behind the first line, which was replaced by the older one above. Each pass takes one
    // line and moves pos past its newline, so the loop relies on the record ending with a newline.
    for (std::size_t pos = current.find('\n') + 1; pos < current.size();) {
        const std::size_t end = current.find('\n', pos);
        std::string line = current.substr(pos, end - pos);
        pos = end + 1;
        if (line.rfind("checksum\t", 0) == 0) {
            continue;
        }
        if (line.rfind("record\t", 0) == 0) {
            // Each erase cuts the line at its last tab, so the two together drop the last two
            // fields: "record", A, B, C becomes "record", A.
            line.erase(line.rfind('\t'));
            line.erase(line.rfind('\t'));
        }
        older += line + "\n";
    }
    // Guards against a rewrite that changed nothing, which would make the rest of the test
    // exercise the current form.
    ASSERT_NE(older, current);
    writeFile(recordFile, older);
    const InstallRecordRead read = readInstallRecord(recordFile);
    ASSERT_TRUE(read) << read.error;
    EXPECT_FALSE(read.record->entries[0].backupHashed);

    EXPECT_TRUE(verifyInstalled(game).asInstalled());
    writeFile(game / "data/export_descr_unit.txt_BACKUP_BY_INSTALLER_DONOT_DELETE", "GAME UNITS");
    EXPECT_TRUE(verifyInstalled(game).asInstalled()) << "a version 1 record cannot tell a changed backup";
    fs::remove(game / "data/old.txt_BACKUP_BY_INSTALLER_DONOT_DELETE");
    EXPECT_EQ(verifyInstalled(game).packages[0].differences(), 1u) << "but a missing one";
    // The uninstall further down restores old.txt from this backup, so it has to be put back
    // first.
    writeFile(game / "data/old.txt_BACKUP_BY_INSTALLER_DONOT_DELETE", "old");

    ErrorLog log;
    const OperationResult uninstalled = uninstallFromGame(game, game / "mod.rmd", log);
    ASSERT_TRUE(uninstalled.ok) << uninstalled.message;
    // The uninstall restores whatever the backup holds. The edit made above therefore ends up in
    // the game file, since this form of record has nothing to compare it with.
    EXPECT_EQ(testing::readFile(game / "data/export_descr_unit.txt"), "GAME UNITS");
    EXPECT_EQ(testing::readFile(game / "data/old.txt"), "old");
    EXPECT_FALSE(fs::exists(game / "data/new/a.txt"));
    EXPECT_FALSE(fs::exists(recordFile));
    EXPECT_TRUE(readState(game).installed.empty());
}

TEST_F(InstalledTest, VerifySaysWhatItCannotCheck) {
    // Asking about a package that is not installed sets the problem of the whole verification.
    // Trouble with an installed package is reported on that package's own entry instead.
    const Verification none = verifyInstalled(game, game / "other.rmd");
    EXPECT_FALSE(none.asInstalled());
    EXPECT_EQ(none.problem, notInstalledMessage((game / "other.rmd").string()));

    // Installed by an older version: no record to verify against.
    writeFile(game / "old.rmd", packageBytes("Old", 1.0f, {rec(kFileRecord, "data\\o.txt")}, {"o"}));
    SwitcherState state = readState(game);
    // Adding the path to the list by hand makes the package count as installed without creating a
    // record. It goes to the end, so the package from SetUp stays at index 0.
    state.installed.push_back(packagePathText(game, "old.rmd"));
    ASSERT_TRUE(writeState(game, state));
    const Verification v = verifyInstalled(game);
    ASSERT_EQ(v.packages.size(), 2u);
    EXPECT_TRUE(v.packages[0].asInstalled());
    EXPECT_FALSE(v.packages[1].asInstalled());
    // The name can still be shown without a record because the package file is there to read it
    // from.
    EXPECT_EQ(v.packages[1].displayText, "Old v1.00");
    EXPECT_NE(v.packages[1].problem.find("without an install record"), std::string::npos);
    // One package that cannot be checked is enough to deny the overall result, even though the
    // other one is intact.
    EXPECT_FALSE(v.asInstalled());

    // A damaged record is reported, not taken as all well.
    writeFile(installRecordFile(game, packagePathText(game, "mod.rmd")),
              "lantrix install record 1\ngarbage\n");
    const Verification damaged = verifyInstalled(game, game / "mod.rmd");
    ASSERT_EQ(damaged.packages.size(), 1u);
    EXPECT_FALSE(damaged.packages[0].problem.empty());
    EXPECT_FALSE(damaged.asInstalled());
}

// Relative paths are taken from the game folder and absolute ones are accepted too; letter case
// and ".." steps make no difference. A backup belongs to the package that displaced the file and
// is reported under that file's stored path. Folders, untouched game files and paths outside the
// game have no owner.
TEST_F(InstalledTest, OwnerNamesThePackageThatPutAFileThere) {
    struct Case {
        fs::path path;
        bool owned;
        const char* stored;
        bool backup;
    };
    const Case cases[] = {
        {"data/export_descr_unit.txt", true, "data\\export_descr_unit.txt", false},
        {"DATA/Export_Descr_Unit.TXT", true, "data\\export_descr_unit.txt", false},
        {game / "data/new/a.txt", true, "data\\new\\a.txt", false},
        {"data/new/../new/a.txt", true, "data\\new\\a.txt", false},
        {"data/export_descr_unit.txt_BACKUP_BY_INSTALLER_DONOT_DELETE", true, "data\\export_descr_unit.txt",
         true},
        {"data/old.txt_BACKUP_BY_INSTALLER_DONOT_DELETE", true, "data\\old.txt", true},
        {"data/old.txt", false, "", false}, // removed by the install: nothing of it is there
        {"RomeTW.exe", false, "", false},
        {"data", false, "", false},
        {"../outside.txt", false, "", false},
        {"/etc/passwd", false, "", false},
    };
    for (const Case& c : cases) {
        const Ownership o = findOwner(game, c.path);
        EXPECT_EQ(o.owned, c.owned) << c.path;
        // The other fields mean something only for an owned file, so the rows without an owner
        // leave them blank and they are not compared.
        if (o.owned) {
            EXPECT_EQ(o.displayText, "Legions v1.00") << c.path;
            EXPECT_EQ(o.packagePath, packagePathText(game, "mod.rmd")) << c.path;
            EXPECT_EQ(o.storedPath, c.stored) << c.path;
            EXPECT_EQ(o.backup, c.backup) << c.path;
        }
    }
    ErrorLog log;
    ASSERT_TRUE(uninstallFromGame(game, game / "mod.rmd", log).ok);
    EXPECT_FALSE(findOwner(game, "data/export_descr_unit.txt").owned)
        << "uninstalled: the game's own file again";
}

// With no install record, ownership is worked out from the package's own table. The file and the
// backup are written by hand here to imitate what such an install would have left.
TEST_F(InstalledTest, OwnerOfAPackageInstalledWithoutARecordComesFromItsTable) {
    writeFile(game / "old.rmd",
              packageBytes("Old", 0.5f,
                           {rec(kFileRecord, "data\\o.txt"), rec(kRemovalRecord, "data\\gone.txt")}, {"o"}));
    writeFile(game / "data/o.txt", "o");
    writeFile(game / "data/gone.txt_BACKUP_BY_INSTALLER_DONOT_DELETE", "the game's");
    SwitcherState state = readState(game);
    state.installed.push_back(packagePathText(game, "old.rmd"));
    ASSERT_TRUE(writeState(game, state));
    Ownership o = findOwner(game, "data/O.TXT");
    EXPECT_TRUE(o.owned);
    EXPECT_EQ(o.displayText, "Old v0.50");
    EXPECT_FALSE(o.backup);
    o = findOwner(game, "data/gone.txt_BACKUP_BY_INSTALLER_DONOT_DELETE");
    EXPECT_TRUE(o.owned);
    EXPECT_EQ(o.storedPath, "data\\gone.txt");
    EXPECT_TRUE(o.backup);
    // A removal record gives the package the backup but not the original name, since the package
    // put nothing there.
    EXPECT_FALSE(findOwner(game, "data/gone.txt").owned);
    // The record of the other package still decides for its own files.
    EXPECT_EQ(findOwner(game, "data/new/a.txt").displayText, "Legions v1.00");
}

// Deleting the package file must not hide its conflicts: its name and paths then come from the
// install record. The state is read from the game folder, as none is passed, and the shared path
// keeps the new package's spelling with NEW in capitals.
TEST_F(InstalledTest, PlanComparesWithTheRecordWhenThePackageFileIsGone) {
    fs::remove(game / "mod.rmd");
    writeFile(game / "next.rmd", packageBytes("Next", 1.0f, {rec(kFileRecord, "data\\NEW\\a.txt")}, {"n"}));
    const InstallPlan plan = planInstall(game, game / "next.rmd");
    ASSERT_EQ(plan.conflicts.size(), 1u);
    EXPECT_EQ(plan.conflicts[0].displayText, "Legions v1.00");
    EXPECT_EQ(plan.conflicts[0].paths, std::vector<std::string>{"data\\NEW\\a.txt"});
    EXPECT_FALSE(plan.installable());
}

} // namespace
} // namespace lantrix
