// lantrix-cli's looking commands (plan, and the --json forms) end to end on temporary game folders.
#include "cli_run.h"
#include "lantrix/installer.h"
#include "lantrix/package.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using lantrix::Record;
using lantrix::testing::readFile;
using lantrix::testing::writeFile;
using nlohmann::json;

using lantrix::testing::CliRun;

// Builds a record with its second field left at 0. The sizes come from the contents list handed to
// packageBytes: the info test reads back size 1 for a record made here. The fixed third argument
// is what info prints as "reserved".
Record rec(std::uint32_t type, std::string path) {
    return Record{type, 0, lantrix::kReservedWord, std::move(path)};
}

// Every test starts from a fresh temporary folder holding one game folder with two packages,
// Legions (mod.rmd) and Rival (rival.rmd). Tests run the program through cli and check exit
// status, standard output, standard error and the files left behind. The statuses seen here are 0
// for success, 1 for a refusal or a difference found, 2 for wrong usage and 3 for an install whose
// program could not start.
class InspectCommandsTest : public ::testing::Test {
protected:
    // Commands run with the temporary folder as current folder, not the game folder. That is why
    // --game game works, and why a package can be named both as mod.rmd, found in the game folder,
    // and as game/mod.rmd.
    CliRun cli(const std::string& args) { return lantrix::testing::runCli(dir.path(), args); }
    void SetUp() override {
        // The game's own file is as long as the mod's replacement.
        writeFile(dir / "game/data/export_descr_unit.txt", "game units");
        // Legions removes this file and Rival replaces it, so it serves both as a removal with a
        // backup and as a shared path.
        writeFile(dir / "game/data/old.txt", "old");
        writeFile(dir / "game/RomeTW.exe", "exe");
        // Five records but two contents: the contents go in order to the file records, so "mod
        // units!" belongs to export_descr_unit.txt and "a" to new\a.txt. The run, uninstall-run
        // and removal records carry no data. Tests index the records by position, so a new record
        // belongs at the end.
        writeFile(dir / "game/mod.rmd",
                  lantrix::packageBytes("Legions", 1.5f,
                                        {rec(lantrix::kFileRecord, "data\\export_descr_unit.txt"),
                                         rec(lantrix::kFileRecord, "data\\new\\a.txt"),
                                         rec(lantrix::kInstallRunRecord, "data\\new\\a.txt"),
                                         rec(lantrix::kUninstallRunRecord, "data\\new\\a.txt"),
                                         rec(lantrix::kRemovalRecord, "data\\old.txt")},
                                        {"mod units!", "a"}));
        // Overlaps Legions in two paths. One of them differs in letter case and stands last, so
        // finding the conflict depends on comparing names without regard to case.
        writeFile(dir / "game/rival.rmd",
                  lantrix::packageBytes("Rival", 2.0f,
                                        {rec(lantrix::kFileRecord, "data\\old.txt"),
                                         rec(lantrix::kFileRecord, "data\\rival.txt"),
                                         rec(lantrix::kFileRecord, "data\\Export_Descr_Unit.txt")},
                                        {"r", "r", "r"}));
        // canonical throws for a path that does not exist, so this has to follow the writes above.
        // It also resolves links in the temporary path, which the exact comparisons with the
        // program's printed paths need.
        game = fs::canonical(dir / "game");
    }
    // Maps relative paths to file contents, so two snapshots are equal when the same files hold
    // the same bytes.
    lantrix::testing::Tree gameTree() const { return lantrix::testing::snapshot(game); }

    lantrix::testing::TempDir dir;
    fs::path game;
};

TEST_F(InspectCommandsTest, PlanShowsWhatInstallWouldDoAndChangesNothing) {
    // Taken before the first run, so the comparison at the end covers both the text form and the
    // JSON form.
    const lantrix::testing::Tree before = gameTree();
    CliRun r = cli("plan mod.rmd --game game");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string g = game.string() + "/";
    // Fields are separated by tabs: the action, the path as the package stores it with
    // backslashes, then the real target with slashes. A backup is named where a file of the game
    // is in the way or is removed; data/new/a.txt has none because nothing stands there yet. The
    // folder data/new is missing too, hence the "create folder" line.
    EXPECT_EQ(r.out, "Legions v1.50\t" + g +
                         "mod.rmd\n"
                         "replace\tdata\\export_descr_unit.txt\t" +
                         g + "data/export_descr_unit.txt\tbackup " + g +
                         "data/export_descr_unit.txt_BACKUP_BY_INSTALLER_DONOT_DELETE\n"
                         "add\tdata\\new\\a.txt\t" +
                         g +
                         "data/new/a.txt\n"
                         "run\tdata\\new\\a.txt\n"
                         "uninstall-run\tdata\\new\\a.txt\n"
                         "remove\tdata\\old.txt\t" +
                         g + "data/old.txt\tbackup " + g +
                         "data/old.txt_BACKUP_BY_INSTALLER_DONOT_DELETE\n"
                         "create folder\t" +
                         g +
                         "data/new\n"
                         "installable\n");
    EXPECT_EQ(r.err, "");

    r = cli("plan mod.rmd --game game --json");
    ASSERT_EQ(r.status, 0) << r.err;
    // The JSON form lists four records for a package of five: the uninstall-run record shows in
    // the text form but not here. Records without a backup carry an explicit null instead of
    // leaving the key out.
    const json expected = {{"package", g + "mod.rmd"},
                           {"installable", true},
                           {"records",
                            {{{"path", "data\\export_descr_unit.txt"},
                              {"target", g + "data/export_descr_unit.txt"},
                              {"action", "replace"},
                              {"backup", g + "data/export_descr_unit.txt_BACKUP_BY_INSTALLER_DONOT_DELETE"}},
                             {{"path", "data\\new\\a.txt"},
                              {"target", g + "data/new/a.txt"},
                              {"action", "add"},
                              {"backup", nullptr}},
                             {{"path", "data\\new\\a.txt"},
                              {"target", g + "data/new/a.txt"},
                              {"action", "run"},
                              {"backup", nullptr}},
                             {{"path", "data\\old.txt"},
                              {"target", g + "data/old.txt"},
                              {"action", "remove"},
                              {"backup", g + "data/old.txt_BACKUP_BY_INSTALLER_DONOT_DELETE"}}}},
                           {"conflicts", json::array()}};
    // Parsed values are compared, so key order and spacing in the output do not matter.
    EXPECT_EQ(json::parse(r.out), expected) << r.out;
    EXPECT_EQ(gameTree(), before) << "plan changes nothing, not even the log";
}

TEST_F(InspectCommandsTest, PlanNamesConflictsAndRefusals) {
    // Rival has no program to run, so its install ends with 0, where Legions ends with 3.
    ASSERT_EQ(cli("install rival.rmd --game game").status, 0);
    const std::string g = game.string() + "/";

    // A plan that would be refused exits with 1 but still prints a complete JSON object, so a
    // caller can read the conflicts from it.
    CliRun r = cli("plan game/mod.rmd --game game --json");
    EXPECT_EQ(r.status, 1);
    const json plan = json::parse(r.out);
    EXPECT_EQ(plan["installable"], false);
    // Rival stores Export_Descr_Unit.txt as its last record, yet the shared paths appear in the
    // spelling and order of the planned package. Two shared paths still make one conflict entry,
    // because entries are per installed package.
    const json conflicts = {{{"package", g + "rival.rmd"},
                             {"name", "Rival v2.00"},
                             {"paths", {"data\\export_descr_unit.txt", "data\\old.txt"}}}};
    EXPECT_EQ(plan["conflicts"], conflicts);

    r = cli("plan mod.rmd --game game");
    EXPECT_EQ(r.status, 1);
    // rfind with position 0 can match only at the start, so this is a prefix test: the conflict
    // has to come before the list of actions. The output after it is left open.
    EXPECT_EQ(r.out.rfind("Legions v1.50\t" + g + "mod.rmd\nconflicts with Rival v2.00\t" + g +
                              "rival.rmd\n  shared\tdata\\export_descr_unit.txt\n  shared\tdata\\old.txt\n",
                          0),
              0u)
        << r.out;
    EXPECT_NE(r.out.find("would be refused\n"), std::string::npos);
    // The reason given is the conflict, not the backup name it takes (which the conflict explains).
    EXPECT_EQ(r.err, "The mod you are trying to install conflicts with Rival v2.00 (" + g +
                         "rival.rmd) which is already installed! Both change data\\export_descr_unit.txt.\n");

    // A package that is itself installed gets its own answer, not a conflict with itself over its
    // three files.
    r = cli("plan rival.rmd --game game");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\nalready installed\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "Rival v2.00 (" + g + "rival.rmd) is already installed.\n");

    // One byte more than the records account for is enough to make the package unreadable, with
    // the data offsets given as the reason.
    writeFile(dir / "game/cut.rmd", readFile(dir / "game/mod.rmd") + "x");
    // Writing a file creates the folder, so nogame exists but has neither RomeTW.exe nor data. A
    // folder that did not exist would give a different message.
    writeFile(dir / "nogame/x.txt", "");
    // Status 1 rows are refusals and give the exact error text. Status 2 rows are usage errors;
    // their err stays empty because the loop looks for the command's usage text instead.
    const struct {
        const char* args;
        int status;
        std::string err;
    } cases[] = {
        {"plan cut.rmd --game game", 1, std::string(lantrix::kBadDataOffsets) + "\n"},
        {"plan missing.rmd --game game", 1, std::string(lantrix::kBadHeaderFp) + "\n"},
        {"plan game/mod.rmd --game nogame", 1,
         fs::canonical(dir / "nogame").string() +
             "/ holds neither RomeTW.exe nor a data folder, so it is no game folder of Rome: Total War.\n"},
        {"plan", 2, ""},
        {"plan a.rmd b.rmd", 2, ""},
        {"plan mod.rmd --colour red", 2, ""},
    };
    for (const auto& c : cases) {
        r = cli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        // Refusals say "would be refused" on standard output even when the package could not be
        // read at all, and keep the reason on standard error.
        if (c.status == 2) {
            EXPECT_NE(r.err.find("lantrix-cli plan"), std::string::npos) << c.args << ": " << r.err;
        } else {
            EXPECT_EQ(r.err, c.err) << c.args;
            EXPECT_NE(r.out.find("would be refused\n"), std::string::npos) << c.args;
        }
    }
    // Help that was asked for goes to standard output with status 0, unlike the usage text for a
    // wrong call, which goes to standard error with 2.
    r = cli("plan --help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--json"), std::string::npos);
}

TEST_F(InspectCommandsTest, InstallRefusesAFolderThatIsNoGameFolder) {
    writeFile(dir / "downloads/readme.txt", "x");
    // Starts with a space because the folder goes in front of it, printed with a closing slash
    // that the comparisons below add to the canonical path.
    const std::string message =
        " holds neither RomeTW.exe nor a data folder, so it is no game folder of Rome: Total War.\n";
    // Named by --game, or the current folder.
    CliRun r = cli("install game/mod.rmd --game downloads");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, fs::canonical(dir / "downloads").string() + "/" + message);
    r = cli("install ../game/mod.rmd --game .");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, fs::canonical(dir.path()).string() + "/" + message);
    // An exact snapshot, so a file of any name left behind by the refused install would fail the
    // test.
    EXPECT_EQ(lantrix::testing::snapshot(dir / "downloads"), (lantrix::testing::Tree{{"readme.txt", "x"}}))
        << "no data folder, no switcher.ini, no errorLog.txt";
    // The second run named the temporary folder itself, which already holds the fixture's folders.
    // These three checks therefore look for the particular things an install could leave there.
    EXPECT_FALSE(fs::exists(dir / "data"));
    EXPECT_FALSE(fs::exists(dir / "errorLog.txt"));
    EXPECT_FALSE(fs::exists(dir / "switcher.ini"));
}

TEST_F(InspectCommandsTest, VerifyTellsWhatChangedSinceTheInstall) {
    // Installed; its program (data\\new\\a.txt, a text file) cannot start, which install says with 3.
    ASSERT_EQ(cli("install mod.rmd --game game").status, 3);
    const std::string g = game.string() + "/";
    CliRun r = cli("verify --game game");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Legions v1.50\t" + g + "mod.rmd: as installed\n");
    r = cli("verify mod.rmd --game game --json");
    EXPECT_EQ(r.status, 0) << r.err;
    json v = json::parse(r.out);
    EXPECT_EQ(v["as_installed"], true);
    EXPECT_EQ(v["problem"], nullptr);
    ASSERT_EQ(v["packages"].size(), 1u);
    EXPECT_EQ(v["packages"][0]["name"], "Legions v1.50");
    // The first record is compared whole, so a field added to or dropped from the JSON shows up
    // here. backup_missing and backup_changed are both false when backup_state is "as installed".
    EXPECT_EQ(v["packages"][0]["files"][0],
              (json{{"path", "data\\export_descr_unit.txt"},
                    {"target", g + "data/export_descr_unit.txt"},
                    {"state", "as installed"},
                    {"backup", g + "data/export_descr_unit.txt_BACKUP_BY_INSTALLER_DONOT_DELETE"},
                    {"backup_missing", false},
                    {"backup_changed", false},
                    {"backup_state", "as installed"}}));

    // Same size, other bytes (a file and the game's file set aside); a file gone; a backup gone.
    writeFile(dir / "game/data/export_descr_unit.txt", "MOD UNITS!");
    // "GAME UNITS" is as long as the "game units" it replaces, 10 bytes, so a check that looked at
    // sizes alone would miss the change.
    writeFile(dir / "game/data/export_descr_unit.txt_BACKUP_BY_INSTALLER_DONOT_DELETE", "GAME UNITS");
    fs::remove(dir / "game/data/new/a.txt");
    fs::remove(dir / "game/data/old.txt_BACKUP_BY_INSTALLER_DONOT_DELETE");
    r = cli("verify --game game");
    EXPECT_EQ(r.status, 1);
    // The count is of files, not of lines: four lines follow, but export_descr_unit.txt accounts
    // for two of them, its own change and that of its backup. With new\a.txt and old.txt that
    // makes 3. The program's path new\a.txt also stands in the run and uninstall-run records and
    // is still reported once.
    EXPECT_EQ(r.out, "Legions v1.50\t" + g +
                         "mod.rmd: 3 differences\n"
                         "  changed\tdata\\export_descr_unit.txt\t" +
                         g +
                         "data/export_descr_unit.txt\n"
                         "  backup changed\tdata\\export_descr_unit.txt\t" +
                         g +
                         "data/export_descr_unit.txt_BACKUP_BY_INSTALLER_DONOT_DELETE\n"
                         "  missing\tdata\\new\\a.txt\t" +
                         g +
                         "data/new/a.txt\n"
                         "  backup missing\tdata\\old.txt\t" +
                         g + "data/old.txt_BACKUP_BY_INSTALLER_DONOT_DELETE\n");
    r = cli("verify --game game --json");
    EXPECT_EQ(r.status, 1);
    v = json::parse(r.out);
    EXPECT_EQ(v["as_installed"], false);
    EXPECT_EQ(v["packages"][0]["files"][0]["state"], "changed");
    EXPECT_EQ(v["packages"][0]["files"][1]["state"], "missing");
    EXPECT_EQ(v["packages"][0]["files"][0]["backup_changed"], true);
    EXPECT_EQ(v["packages"][0]["files"][0]["backup_state"], "changed");
    // Index 4 is the removal of old.txt: this array keeps a place for all five records, the run
    // and uninstall-run records at 2 and 3 included.
    EXPECT_EQ(v["packages"][0]["files"][4]["backup_missing"], true);
    EXPECT_EQ(v["packages"][0]["files"][4]["backup_state"], "missing");

    // Only the backup changed: that alone is a difference.
    writeFile(dir / "game/data/export_descr_unit.txt", "mod units!");
    // Writing the same bytes into a new file is enough to count as installed again. Only the
    // altered backup of export_descr_unit.txt is left from the changes above.
    writeFile(dir / "game/data/new/a.txt", "a");
    writeFile(dir / "game/data/old.txt_BACKUP_BY_INSTALLER_DONOT_DELETE", "old");
    r = cli("verify --game game");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Legions v1.50\t" + g +
                         "mod.rmd: 1 difference\n  backup changed\tdata\\export_descr_unit.txt\t" + g +
                         "data/export_descr_unit.txt_BACKUP_BY_INSTALLER_DONOT_DELETE\n");

    // rival.rmd lies in the game folder but was not installed; being present is not enough for
    // verify, which answers with an error instead of a list of differences.
    r = cli("verify rival.rmd --game game");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Mod package is not installed: " + g + "rival.rmd\n");
    EXPECT_EQ(cli("verify a.rmd b.rmd --game game").status, 2);
}

TEST_F(InspectCommandsTest, OwnerNamesThePackageThatPutAFileThere) {
    // Installed; its program (data\\new\\a.txt, a text file) cannot start, which install says with 3.
    ASSERT_EQ(cli("install mod.rmd --game game").status, 3);
    const std::string g = game.string() + "/";
    // The current folder has no data folder, so the name is taken relative to the game folder. The
    // answer gives the path as the package stores it, with backslashes.
    CliRun r = cli("owner data/new/a.txt --game game");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Legions v1.50\t" + g + "mod.rmd\tdata\\new\\a.txt\n");
    // Relative to the current folder when it names a file there.
    r = cli("owner game/data/export_descr_unit.txt --game game --json");
    EXPECT_EQ(r.status, 0) << r.err;
    // "path" is the resolved file and "stored" the name inside the package; the two differ in
    // their separators and in the game folder in front.
    EXPECT_EQ(json::parse(r.out), (json{{"path", g + "data/export_descr_unit.txt"},
                                        {"owned", true},
                                        {"package", g + "mod.rmd"},
                                        {"name", "Legions v1.50"},
                                        {"stored", "data\\export_descr_unit.txt"},
                                        {"backup", false}}));
    // Names as the game's file system takes them, ignoring case.
    EXPECT_EQ(cli("owner DATA/Export_Descr_Unit.TXT --game game").status, 0);
    // old.txt itself is gone after the install, but its backup exists because of the package, so
    // the package is named together with the path the backup belongs to.
    r = cli("owner data/old.txt_BACKUP_BY_INSTALLER_DONOT_DELETE --game game");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Legions v1.50\t" + g + "mod.rmd\tbackup of the game's file, for data\\old.txt\n");

    // A file of the plain game has no owner. That is status 1 with the reason on standard error
    // and nothing on standard output.
    r = cli("owner RomeTW.exe --game game");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "No installed package put " + g + "RomeTW.exe there.\n");
    // The path need not exist, and under --json the negative answer is still an object that can be
    // parsed.
    r = cli("owner data/nothing.txt --game game --json");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(json::parse(r.out)["owned"], false);
    EXPECT_EQ(cli("owner --game game").status, 2);
}

TEST_F(InspectCommandsTest, ListAndInfoPrintJson) {
    // Just the four magic bytes and nothing after them, so no name can be read. The list has to
    // carry on and show this package with a null name.
    writeFile(dir / "game/broken.rmd", "RMDV");
    // Installed; its program (data\\new\\a.txt, a text file) cannot start, which install says with 3.
    ASSERT_EQ(cli("install mod.rmd --game game").status, 3);
    const std::string g = game.string() + "/";
    CliRun r = cli("list --game game --json");
    EXPECT_EQ(r.status, 0) << r.err;
    json list = json::parse(r.out);
    json available = list["available"];
    // Sorted by file name so that the comparison does not rest on the order in which the program
    // lists the folder.
    std::sort(available.begin(), available.end(), [](const json& a, const json& b) {
        return a["file"].get<std::string>() < b["file"].get<std::string>();
    });
    EXPECT_EQ(available, (json{{{"file", "broken.rmd"}, {"path", g + "broken.rmd"}, {"name", nullptr}},
                               {{"file", "mod.rmd"}, {"path", g + "mod.rmd"}, {"name", "Legions v1.50"}},
                               {{"file", "rival.rmd"}, {"path", g + "rival.rmd"}, {"name", "Rival v2.00"}}}));
    // The extra pair of braces makes this an array with one object in it; without it the value
    // would be the bare object. on_top_of is empty because nothing lies beneath this package.
    EXPECT_EQ(list["installed"],
              (json{{{"path", g + "mod.rmd"}, {"name", "Legions v1.50"}, {"on_top_of", json::array()}}}));
    EXPECT_EQ(list["executable"], g + "RomeTW.exe");
    EXPECT_EQ(list["problem"], nullptr);

    r = cli("info game/rival.rmd --json");
    EXPECT_EQ(r.status, 0) << r.err;
    const json info = json::parse(r.out);
    EXPECT_EQ(info["name"], "Rival v2.00");
    EXPECT_EQ(info["mod_name"], "Rival");
    EXPECT_EQ(info["version"], 2.0);
    EXPECT_EQ(info["magic"], "RMDV");
    EXPECT_EQ(info["record_count"], 3);
    // The size is 1, the length of "r", although rec left that field at 0.
    EXPECT_EQ(info["records"][0], (json{{"type", 5},
                                        {"kind", "file"},
                                        {"size", 1},
                                        {"reserved", 0xFFFFFFFFu},
                                        {"path", "data\\old.txt"}}));
    // Rival's three contents are 1 byte each, 3 in all, so this figure covers more than the
    // contents themselves.
    EXPECT_EQ(info["data_length"], 7);
    EXPECT_EQ(info["problem"], nullptr);

    // The same trailing byte as in the plan test. info still prints its object, with the problem
    // filled in and data_length null, and signals the failure by status 1.
    writeFile(dir / "game/padded.rmd", readFile(dir / "game/rival.rmd") + "x");
    r = cli("info game/padded.rmd --json");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(json::parse(r.out)["problem"], std::string(lantrix::kBadDataOffsets));
    EXPECT_EQ(json::parse(r.out)["data_length"], nullptr);
}

// A game folder that is not there is an error for every command: exit 1, the reason, and under --json one
// object with an "error" field (verify used to say "as_installed": true, list printed nothing).
TEST_F(InspectCommandsTest, AMissingGameFolderIsAnErrorForEveryCommand) {
    // canonical would throw here because the folder does not exist, so the path is made absolute
    // and tidied as text. Links in it stay unresolved, unlike in the fixture's game path.
    const std::string missing = fs::absolute(dir / "gone").lexically_normal().string();
    const std::string message = "The game folder " + missing + " does not exist.\n";
    // The member json hides the library's type only inside this struct, so json::parse in the loop
    // still means the library.
    const struct {
        std::string args;
        bool json;
    } cases[] = {
        {"list --game gone", false},
        {"list --game gone --json", true},
        {"verify --game gone", false},
        {"verify --game gone --json", true},
        {"plan game/mod.rmd --game gone --json", true},
        {"owner data/x.txt --game gone --json", true},
        {"install game/mod.rmd --game gone", false},
        {"uninstall game/mod.rmd --game gone", false},
        {"conflicts game/mod.rmd game/rival.rmd --game gone", false},
        {"recover --game gone", false},
    };
    // The reason goes to standard error in both forms. The JSON form repeats it without the final
    // newline, hence the substr; the text form leaves standard output empty.
    for (const auto& c : cases) {
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_EQ(r.err, message) << c.args;
        if (c.json) {
            EXPECT_EQ(json::parse(r.out), (json{{"error", message.substr(0, message.size() - 1)}})) << c.args;
        } else {
            EXPECT_EQ(r.out, "") << c.args;
        }
    }
    // None of the commands, install included, may create the folder it was told to use.
    EXPECT_FALSE(fs::exists(dir / "gone"));
}

// recover in a folder that is no game folder writes nothing there, not even the error log.
TEST_F(InspectCommandsTest, RecoverWritesNothingIntoAFolderThatIsNoGameFolder) {
    writeFile(dir / "downloads/readme.txt", "x");
    const CliRun r = cli("recover --game downloads");
    // Unlike install, recover treats such a folder as success: status 0, and the snapshot below
    // shows nothing was added.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lantrix::testing::snapshot(dir / "downloads"), (lantrix::testing::Tree{{"readme.txt", "x"}}));
}

TEST_F(InspectCommandsTest, ConflictsWithAPackageThatCannotBeReadSaysSo) {
    const std::string g = game.string() + "/";
    CliRun r = cli("conflicts mod.rmd missing.rmd --game game");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // mod.rmd is found in the game folder, but a name found nowhere is reported relative to the
    // current folder.
    EXPECT_EQ(r.err, "Cannot compare " + fs::absolute(dir / "missing.rmd").lexically_normal().string() +
                         ": not found\n");
    // The stored path climbs out of the game folder. Such a package is refused even for a
    // comparison that would write nothing.
    writeFile(dir / "game/unsafe.rmd",
              lantrix::packageBytes("U", 1.0f, {rec(lantrix::kFileRecord, "..\\evil.txt")}, {"e"}));
    r = cli("conflicts unsafe.rmd mod.rmd --game game");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("Cannot compare " + g + "unsafe.rmd: " + std::string(lantrix::kUnsafePath), 0), 0u)
        << r.err;
    // Both packages also name data\old.txt, but this command prints a single shared path, where
    // plan lists them all.
    r = cli("conflicts mod.rmd rival.rmd --game game");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "data\\export_descr_unit.txt\n");
}

TEST_F(InspectCommandsTest, JsonTextIsUtf8WhateverThePackageHolds) {
    // A package written on Windows keeps its names in the 8-bit code page: "L\xE9gion".
    writeFile(
        dir / "game/latin.rmd",
        lantrix::packageBytes("L\xE9gion", 1.0f, {rec(lantrix::kFileRecord, "data\\caf\xE9.txt")}, {"c"}));
    // Already valid UTF-8, so it has to pass through unchanged. Converting it as if it were 8-bit
    // text would turn C3 A9 into C3 83 C2 A9.
    writeFile(dir / "game/utf8.rmd",
              lantrix::packageBytes("L\xC3\xA9gion", 1.0f, {rec(lantrix::kFileRecord, "data\\\xC3\xA9.txt")},
                                    {"c"}));
    CliRun r = cli("plan latin.rmd --game game --json");
    ASSERT_EQ(r.status, 0) << r.err;
    // The single byte E9 comes out as the two bytes C3 A9. Left as it was, it would be ill-formed
    // UTF-8 and json::parse would throw.
    EXPECT_EQ(json::parse(r.out)["records"][0]["path"], "data\\caf\xC3\xA9.txt");
    r = cli("plan utf8.rmd --game game --json");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(json::parse(r.out)["records"][0]["path"], "data\\\xC3\xA9.txt");
}

} // namespace
