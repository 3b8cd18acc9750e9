/*
 * Runs the folder checks over real files on disk and compares the returned report with exact
 * expectations: which findings appear, at which file and line, and which checks ran or were
 * skipped and why. Fixed folders under the test data serve the table of known faults and the
 * folder that must give no finding, while the narrower rules are tried on small files written into
 * a temporary folder per test. A check that was skipped also finds nothing, so several tests look
 * at the run entries as well as at the findings. The last tests walk larger game folders and skip
 * themselves when those folders are absent, except for the demo game, which has to be there.
 */
#include "kit/checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kit::checks::checkDataFolder;
using kit::checks::Finding;
using kit::checks::Options;
using kit::checks::Report;
using kit::checks::Severity;

// Root of the fixed test folders, set by the build. Tests only read below it; whatever a test has
// to change is first copied into its temporary folder.
const fs::path kData = KIT_TEST_DATA_DIR;

// Binary mode keeps "\r\n" as two bytes, which lineCount relies on. A file that can't be opened
// gives an empty string, because the stream iterator is at its end from the start.
std::string text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Counts lines with "\n", "\r\n" and a lone "\r" each ending one. In "a\r\nb\rc" the first '\r' is
// passed over because '\n' follows it, the '\n' makes 1, the lone '\r' makes 2 and the unended "c"
// makes 3. An empty file has 0 lines.
int lineCount(const fs::path& path) {
    const std::string bytes = text(path);
    int lines = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')))
            ++lines;
    // Text after the last line end is a line too, so a finding on an unended last line stays
    // within the count.
    return lines + (!bytes.empty() && bytes.back() != '\n' && bytes.back() != '\r' ? 1 : 0);
}

// Returns a pointer into the report's own list, so the report must outlive it. An id that isn't
// listed gives null; the tests dereference the result directly and so must pass ids that the
// report holds, which it does for skipped checks as well.
const kit::checks::CheckRun* runOf(const Report& report, std::string_view id) {
    for (const kit::checks::CheckRun& run : report.checks)
        if (run.id == id)
            return &run;
    return nullptr;
}

// A folder of its own for a test, removed afterwards.
class TempFolder : public ::testing::Test {
protected:
    // The process id keeps test programs that run side by side out of each other's folders, and
    // the test name separates the tests within one program.
    void SetUp() override {
        folder_ =
            fs::temp_directory_path() / ("kit_checks_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A killed run may have left a folder of the same name, and its files would show up as
        // extra findings. Removing a path that doesn't exist is no error.
        fs::remove_all(folder_);
        // The name of a parameterized test holds a slash before its index, as in "Name/0", so the
        // path can be two levels deep and the parent has to be made too.
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    // The name may hold a subfolder, but that folder must exist already: the stream creates none,
    // and a failed open writes nothing without a word. Binary mode keeps line ends and zero bytes
    // as given. The stream is a temporary, so the file is flushed and closed before the next
    // statement reads the folder.
    void write(const std::string& name, const std::string& contents) {
        std::ofstream(folder_ / name, std::ios::binary) << contents;
    }
    // Copies what is inside the source, not the source folder itself, because the target exists
    // already. Without an overwrite option a file of the same name makes the copy throw, so call
    // this before write.
    void copyFrom(const fs::path& source) { fs::copy(source, folder_, fs::copy_options::recursive); }
    fs::path folder_;
};

// --- one fault of each kind -------------------------------------------------------------------------

struct Expected {
    // One row stands for one finding. The id, file and line together must be unique among the
    // rows, since that triple is what the tests look a finding up by; the file is relative to the
    // "faults" folder.
    const char* id;
    const char* file;
    int line;
    Severity severity;
    const char* says; // a piece of the message
};

// GoogleTest prints the parameter of a failing row through this; the lookup's own failure message
// uses it too.
std::ostream& operator<<(std::ostream& out, const Expected& e) {
    return out << e.id << " at " << e.file << ":" << e.line;
}

const Expected kFaults[] = {
    {"recruit-unit", "export_descr_buildings.txt", 14, Severity::Error, "\"roman hastatii\""},
    {"requirement-faction", "export_descr_buildings.txt", 9, Severity::Error, "\"atlantis\""},
    {"unit-ownership", "export_descr_unit.txt", 16, Severity::Error, "owned by \"atlantis\""},
    {"hidden-resource", "export_descr_buildings.txt", 16, Severity::Error, "\"holy_well\""},
    {"upgrade-level", "export_descr_buildings.txt", 24, Severity::Error, "\"army_barracks\""},
    {"duplicate-level", "export_descr_buildings.txt", 47, Severity::Error, "\"stables\" twice"},
    {"duplicate-building", "export_descr_buildings.txt", 45, Severity::Error, "first at line 5"},
    {"level-title", "export_descr_buildings.txt", 49, Severity::Error, "{stables}"},
    {"unit-mount", "export_descr_unit.txt", 25, Severity::Error, "\"heavy hors\""},
    {"unit-model", "export_descr_unit.txt", 15, Severity::Error, "soldier model \"barb_infantry_model\""},
    {"unit-model", "export_descr_unit.txt", 24, Severity::Error, "officer model \"roman_centurion_x\""},
    {"duplicate-unit", "export_descr_unit.txt", 36, Severity::Error, "first at line 3"},
    {"shared-dictionary", "export_descr_unit.txt", 29, Severity::Warning, "with unit \"roman hastati\""},
    {"unread-line", "export_descr_buildings.txt", 3, Severity::Warning, "building reader"},
    {"unread-line", "export_descr_unit.txt", 22, Severity::Warning,
     "value of this \"stat_heat\" line (1 line)"},
    {"unread-line", "export_descr_unit.txt", 39, Severity::Warning,
     "a later \"class\" line of the same unit"},
    {"unread-line", "descr_sm_factions.txt", 11, Severity::Warning, "faction line names nothing"},
    {"unread-line", "descr_mount.txt", 6, Severity::Warning, "type line names nothing"},
    {"strat-unit", "world/maps/campaign/imperial_campaign/descr_strat.txt", 4, Severity::Error,
     "unit \"roman hastatii\" is no type of export_descr_unit.txt"},
    {"strat-building", "world/maps/campaign/imperial_campaign/descr_strat.txt", 11, Severity::Error,
     "building \"hinterland_farms\" is no building of export_descr_buildings.txt"},
    {"strat-building", "world/maps/campaign/imperial_campaign/descr_strat.txt", 15, Severity::Error,
     "level \"army_barracks\" is no level of building \"barracks\""},
    {"mercenary-unit", "world/maps/campaign/imperial_campaign/descr_mercenaries.txt", 4, Severity::Error,
     "unit \"roman principes\" is no type"},
    {"mercenary-unit", "descr_rebel_factions.txt", 3, Severity::Error, "unit \"barb warband\" is no type"},
    {"unit-text", "export_descr_unit.txt", 12, Severity::Error, "no {barb_infantry} entry"},
    {"unit-card", "export_descr_unit.txt", 16, Severity::Error,
     "no info picture ui/unit_info/FACTION/barb_infantry_info.tga (nor in ui/unit_info/merc) for gauls"},
};

class FaultFolder : public ::testing::TestWithParam<Expected> {
protected:
    // The folder is checked once, at the first call, and the rows run in the same process share
    // the result. As a local static it isn't built while the program is still initializing its
    // globals.
    static const Report& report() {
        static const Report r = checkDataFolder(kData / "faults");
        return r;
    }
};

TEST_P(FaultFolder, ReportsTheFaultAtItsLine) {
    const Expected& e = GetParam();
    const std::string file = (kData / "faults" / e.file).string();
    // File names are compared as whole strings, so the path built here must be spelled just as the
    // report spells it: the folder passed in, then the relative name.
    const auto found =
        std::find_if(report().findings.begin(), report().findings.end(),
                     [&](const Finding& f) { return f.id == e.id && f.file == file && f.line == e.line; });
    // This has to stop the test, since the lines after it dereference the iterator.
    ASSERT_NE(found, report().findings.end()) << "no finding " << e;
    EXPECT_EQ(found->severity, e.severity);
    EXPECT_NE(found->message.find(e.says), std::string::npos) << found->message;
}

INSTANTIATE_TEST_SUITE_P(OneOfEachKind, FaultFolder, ::testing::ValuesIn(kFaults));

TEST(FaultFolderWhole, ReportsNothingElseAndRunsEveryCheck) {
    const Report report = checkDataFolder(kData / "faults");
    std::set<std::tuple<std::string, std::string, int>> expected;
    // The message is left out of the key; the row tests above compare it.
    for (const Expected& e : kFaults)
        expected.emplace(e.id, (kData / "faults" / e.file).string(), e.line);
    for (const Finding& f : report.findings)
        EXPECT_TRUE(expected.count({f.id, f.file, f.line}))
            << "unexpected: " << kit::checks::formatFinding(f);
    // Membership in the set alone would let the same finding through twice. With the count equal
    // to the number of rows, and each row found by its own test, the findings and the table match
    // one to one.
    EXPECT_EQ(report.findings.size(), std::size(kFaults));
    for (const kit::checks::CheckRun& run : report.checks)
        EXPECT_TRUE(run.ran) << run.id << ": " << run.skippedBecause;
    // Every known check must have a run entry; a check dropped from the report would otherwise
    // escape the loop above.
    EXPECT_EQ(report.checks.size(), kit::checks::checkList().size());
    // The rows name seven different files. The other three are read because checks compare against
    // them, though no fault is reported in them.
    EXPECT_EQ(report.filesRead.size(), 10u);
}

TEST(CleanFolder, HasNoFinding) {
    const Report report = checkDataFolder(kData / "clean");
    for (const Finding& f : report.findings)
        ADD_FAILURE() << kit::checks::formatFinding(f);
    // Having no finding means little if a check was skipped for want of a file, so each must have
    // run.
    for (const kit::checks::CheckRun& run : report.checks)
        EXPECT_TRUE(run.ran) << run.id << ": " << run.skippedBecause;
}

TEST(Format, IsTheCompilersForm) {
    EXPECT_EQ(kit::checks::formatFinding(
                  {"data/export_descr_unit.txt", 12, Severity::Warning, "a message", "an-id"}),
              "data/export_descr_unit.txt:12: warning: a message [an-id]");
    EXPECT_EQ(
        kit::checks::formatFinding({"data/x.txt", 0, Severity::Error, "cannot read", "unreadable-file"}),
        "data/x.txt: error: cannot read [unreadable-file]");
}

// --- selecting checks, absent and unreadable files ---------------------------------------------------

TEST(Only, ReportsOnlyTheSelectedChecks) {
    Options options;
    options.only = {"unit-model", "duplicate-unit"};
    const Report report = checkDataFolder(kData / "faults", options);
    ASSERT_EQ(report.findings.size(), 3u);
    for (const Finding& f : report.findings)
        EXPECT_TRUE(f.id == "unit-model" || f.id == "duplicate-unit") << f.id;
    EXPECT_TRUE(runOf(report, "unit-model")->ran);
    EXPECT_FALSE(runOf(report, "recruit-unit")->ran);
    EXPECT_EQ(runOf(report, "recruit-unit")->skippedBecause, "not selected");
}

// With the unit file alone, checks that compare units with each other can run, while those needing
// a second file name the one they lack. When two are missing, as for level-title, the reason lists
// both, parted by a comma.
TEST_F(TempFolder, AbsentFilesSkipTheChecksThatNeedThemAndSaySo) {
    fs::copy_file(kData / "faults" / "export_descr_unit.txt", folder_ / "export_descr_unit.txt");
    const Report report = checkDataFolder(folder_);
    ASSERT_TRUE(report.folderReadable);
    EXPECT_TRUE(runOf(report, "duplicate-unit")->ran);
    EXPECT_TRUE(runOf(report, "shared-dictionary")->ran);
    EXPECT_FALSE(runOf(report, "recruit-unit")->ran);
    EXPECT_EQ(runOf(report, "recruit-unit")->skippedBecause, "export_descr_buildings.txt is absent");
    EXPECT_EQ(runOf(report, "unit-mount")->skippedBecause, "descr_mount.txt is absent");
    EXPECT_EQ(runOf(report, "level-title")->skippedBecause,
              "export_descr_buildings.txt is absent, export_buildings.txt is absent");
    // Findings of "unread-line" are allowed because they come from reading the unit file itself
    // and need no other file.
    for (const Finding& f : report.findings)
        EXPECT_TRUE(f.id == "duplicate-unit" || f.id == "shared-dictionary" || f.id == "unread-line") << f.id;
}

TEST_F(TempFolder, AnEmptyFolderRunsNoCheck) {
    const Report report = checkDataFolder(folder_);
    ASSERT_TRUE(report.folderReadable);
    EXPECT_TRUE(report.findings.empty());
    // The check for unreadable files needs no particular file, so it alone counts as run in an
    // empty folder.
    for (const kit::checks::CheckRun& run : report.checks)
        EXPECT_EQ(run.ran, run.id == "unreadable-file") << run.id;
}

// The copy has an upper-case name. The check must find it, and the report must give the name as it
// stands on disk, not the lower-case one the checks use.
TEST_F(TempFolder, FileNamesMatchIgnoringCase) {
    fs::copy_file(kData / "faults" / "export_descr_unit.txt", folder_ / "EXPORT_DESCR_UNIT.TXT");
    const Report report = checkDataFolder(folder_);
    EXPECT_TRUE(runOf(report, "duplicate-unit")->ran);
    ASSERT_EQ(report.filesRead.size(), 1u);
    EXPECT_EQ(fs::path(report.filesRead[0]).filename(), "EXPORT_DESCR_UNIT.TXT");
}

TEST_F(TempFolder, AFileThatCannotBeReadIsAnErrorAndSkipsItsChecks) {
    copyFrom(kData / "clean");
    fs::remove(folder_ / "descr_mount.txt");
    // A directory under the file's name exists but can't be read as a file, whatever rights the
    // user has. The reason must then say "could not be read" rather than "is absent".
    fs::create_directory(folder_ / "descr_mount.txt");
    const Report report = checkDataFolder(folder_);
    ASSERT_EQ(report.count(Severity::Error), 1);
    EXPECT_EQ(report.findings[0].id, "unreadable-file");
    EXPECT_EQ(report.findings[0].line, 0);
    EXPECT_EQ(runOf(report, "unit-mount")->skippedBecause, "descr_mount.txt could not be read");
    // Only the checks that need the mount file are lost; the model check doesn't use it and still
    // runs.
    EXPECT_TRUE(runOf(report, "unit-model")->ran);
}

// Both cases leave folderReadable false and differ only in the error text, so a caller has to look
// at that flag before it takes an empty list of findings for a good result.
TEST(Folder, ThatIsMissingOrAFileIsNotReadable) {
    const Report missing = checkDataFolder(kData / "no such folder");
    EXPECT_FALSE(missing.folderReadable);
    EXPECT_NE(missing.error.find("does not exist"), std::string::npos) << missing.error;
    const Report file = checkDataFolder(kData / "clean" / "descr_mount.txt");
    EXPECT_FALSE(file.folderReadable);
    EXPECT_NE(file.error.find("is not a folder"), std::string::npos) << file.error;
}

// --- rules on the edge ------------------------------------------------------------------------------

TEST_F(TempFolder, ReadingThatStopsIsAnErrorAtItsLine) {
    // A levels line of more names than a list holds.
    std::string names = "    levels";
    for (int i = 0; i < 40000; ++i)
        names += " farm" + std::to_string(i);
    write("export_descr_buildings.txt", "hidden_resources\n"
                                        "building farms\n"
                                        "{\n" +
                                            names +
                                            "\n"
                                            "    {\n"
                                            "    }\n"
                                            "}\n");
    const Report report = checkDataFolder(folder_);
    ASSERT_EQ(report.count(Severity::Error), 1);
    EXPECT_EQ(report.findings[0].id, "unread-line");
    EXPECT_EQ(report.findings[0].line, 4);
}

// Blank lines (of blanks and tabs, after every kind of line end) are not handed to the readers, which
// would keep each of them; the lines the readers name are still those of the file.
TEST_F(TempFolder, LinesNamedByTheReadersAreTheFilesAfterBlankLines) {
    std::string names = "    levels";
    for (int i = 0; i < 40000; ++i)
        names += " farm" + std::to_string(i);
    write("export_descr_buildings.txt", "hidden_resources\r\n\r\n  \t \r\n"
                                        "building farms\r\r\n"
                                        "{\n\n\n" +
                                            names +
                                            "\n"
                                            "    {\n"
                                            "    }\n"
                                            "}\n");
    write("export_descr_unit.txt", "type a\n\n \n\t\nstat_heat 2.5\n\r\n\rtype b\n  \nstat_heat x\n");
    const Report report = checkDataFolder(folder_, Options{{"unread-line"}});
    std::vector<std::pair<std::string, int>> got;
    for (const Finding& f : report.findings)
        got.emplace_back(fs::path(f.file).filename().string(), f.line);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{{"export_descr_buildings.txt", 9},
                                                             {"export_descr_unit.txt", 5}}));
}

// The requirement names "rome", yet without a hidden_resources line there is no list to hold it
// against. The check is skipped with a reason of its own instead of calling every resource
// undeclared.
TEST_F(TempFolder, ABuildingFileWithoutHiddenResourcesLineSkipsThatCheck) {
    write("export_descr_buildings.txt", "building farms\n{\n    levels farm\n    {\n"
                                        "        farm requires factions { all, } and hidden_resource rome\n"
                                        "        {\n        }\n    }\n}\n");
    const Report report = checkDataFolder(folder_);
    EXPECT_FALSE(runOf(report, "hidden-resource")->ran);
    EXPECT_EQ(runOf(report, "hidden-resource")->skippedBecause,
              "export_descr_buildings.txt has no hidden_resources line");
    EXPECT_EQ(report.count(Severity::Error), 0);
}

TEST_F(TempFolder, RequirementsNameFactionsInEveryPlaceTheyStand) {
    // A level's own requirement form, glued braces, building_factions after "and not", an upgrade line's
    // requirement, a bonus line's requirement and a quoted hidden resource.
    write("descr_sm_factions.txt", "faction romans_julii\nculture roman\n");
    write("export_descr_buildings.txt",
          "hidden_resources rome\n"
          "building temples\n"
          "{\n"
          "    levels shrine temple\n"
          "    {\n"
          "        shrine requires factions {roman,nowhere1,} and not building_factions { nowhere2, }\n"
          "        {\n"
          "            capability\n"
          "            {\n"
          "                law_bonus bonus 1 requires factions { nowhere3, }\n"
          "                agent diplomat  0  requires factions { roman, } and hidden_resource \"italy\"\n"
          "            }\n"
          "            upgrades\n"
          "            {\n"
          "                temple requires factions { nowhere4, }\n"
          "            }\n"
          "        }\n"
          "        temple requires hidden_resource rome and factions { nowhere5, }\n"
          "        {\n"
          "        }\n"
          "    }\n"
          "}\n");
    const Report report = checkDataFolder(folder_);
    std::vector<std::pair<int, std::string>> got;
    // Cuts off what comes before "names" in the message. A message without that word makes substr
    // throw, which fails the test as well.
    for (const Finding& f : report.findings)
        got.emplace_back(f.line, f.id + " " + f.message.substr(f.message.find("names")));
    const std::vector<std::pair<int, std::string>> expected = {
        {6,
         "requirement-faction names \"nowhere1\", which is no faction or culture of descr_sm_factions.txt"},
        {6,
         "requirement-faction names \"nowhere2\", which is no faction or culture of descr_sm_factions.txt"},
        {10,
         "requirement-faction names \"nowhere3\", which is no faction or culture of descr_sm_factions.txt"},
        {11, "hidden-resource names the hidden resource \"italy\", which the hidden_resources line does not "
             "declare"},
        {15,
         "requirement-faction names \"nowhere4\", which is no faction or culture of descr_sm_factions.txt"},
        {18,
         "requirement-faction names \"nowhere5\", which is no faction or culture of descr_sm_factions.txt"},
    };
    EXPECT_EQ(got, expected);
}

TEST_F(TempFolder, ATitleWithAnotherSuffixThanACultureDoesNotCount) {
    write("descr_sm_factions.txt", "faction gauls\nculture barbarian\n");
    write("export_buildings.txt", "{farm_roman}\tFarm\n{market_barbarian}\tMarket\n{MILL}\tMill\n");
    write("export_descr_buildings.txt",
          "hidden_resources\nbuilding farms\n{\n    levels farm market mill\n    {\n"
          "        farm requires factions { all, }\n        {\n        }\n"
          "        market requires factions { all, }\n        {\n        }\n"
          "        mill requires factions { all, }\n        {\n        }\n"
          "    }\n}\n");
    const Report report = checkDataFolder(folder_, Options{{"level-title"}});
    ASSERT_EQ(report.findings.size(), 1u);
    EXPECT_EQ(report.findings[0].line, 6);
    // Without the culture list any one-word suffix other than the description keys' counts.
    fs::remove(folder_ / "descr_sm_factions.txt");
    write("export_buildings.txt", "{farm_desc}\tFarm\n{farm_desc_short}\tFarm\n{market_nomad}\tMarket\n"
                                  "{mill}\tMill\n");
    const Report withoutCultures = checkDataFolder(folder_, Options{{"level-title"}});
    ASSERT_EQ(withoutCultures.findings.size(), 1u);
    EXPECT_EQ(withoutCultures.findings[0].line, 6);
}

// Found by the fuzz harness: the second officer line's model was reported at the first officer line.
TEST_F(TempFolder, EachOfficerIsReportedAtItsOwnLine) {
    write("descr_model_battle.txt", "type roman_hastati\ntype roman_centurion\n");
    write("export_descr_unit.txt", "type a\nsoldier roman_hastati, 40, 0, 1\nofficer roman_centurion\n"
                                   "officer roman_centurion_x\nofficer roman_standard_x\n");
    const Report report = checkDataFolder(folder_, Options{{"unit-model"}});
    std::vector<int> lines;
    for (const Finding& f : report.findings)
        lines.push_back(f.line);
    EXPECT_EQ(lines, (std::vector<int>{4, 5}));
}

// Found by the fuzz harness: a second soldier line sets the model again, and its line is the one to name.
TEST_F(TempFolder, TheLineOfAKeyIsItsLastLine) {
    write("descr_model_battle.txt", "type m\n");
    write("descr_mount.txt", "type horse\n");
    write("export_descr_unit.txt", "type a\nsoldier m, 1, 0, 1\nmount horse\nsoldier n, 1, 0, 1\nmount hors\n"
                                   "rebalance_statblock\nsoldier m, 1, 0, 1\n");
    const Report report = checkDataFolder(folder_, Options{{"unit-model", "unit-mount"}});
    std::vector<std::pair<std::string, int>> got;
    for (const Finding& f : report.findings)
        got.emplace_back(f.id, f.line);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{{"unit-model", 4}, {"unit-mount", 5}}));
}

// Found by the fuzz harness: ownership lines add their names up; each name is reported at the line naming it.
TEST_F(TempFolder, EachOwnerIsReportedAtTheOwnershipLineNamingIt) {
    write("descr_sm_factions.txt", "faction romans_julii\nculture roman\n");
    write("export_descr_unit.txt", "type a\nownership roman, atlantis\ndictionary a\nownership romans_julii\n"
                                   "ownership mu\n");
    const Report report = checkDataFolder(folder_, Options{{"unit-ownership"}});
    std::vector<int> lines;
    for (const Finding& f : report.findings)
        lines.push_back(f.line);
    EXPECT_EQ(lines, (std::vector<int>{2, 5}));
}

// Unit b has a dictionary line but no soldier line. Its model is missing rather than unknown and
// must not be looked up as an empty name.
TEST_F(TempFolder, AUnitWithoutSoldierLineHasNoModelToCheck) {
    write("descr_model_battle.txt", "type roman_hastati\n");
    write("export_descr_unit.txt", "type a\nsoldier roman_hastati, 40, 0, 1\n\ntype b\ndictionary b\n");
    const Report report = checkDataFolder(folder_, Options{{"unit-model"}});
    EXPECT_TRUE(report.findings.empty());
}

// --- every edition's layout ------------------------------------------------------------------------

// A building file whose requirements name factions and cultures, for the faction files of each edition.
const char* const kRequiringBuildings =
    "hidden_resources\n"
    "building farms\n"
    "{\n"
    "    levels farm\n"
    "    {\n"
    "        farm requires factions { romans_julii, roman, nomad, all, nowhere, }\n"
    "        {\n"
    "        }\n"
    "    }\n"
    "}\n";

TEST_F(TempFolder, TheRemasteredFactionAndCultureFilesNameWhatRequirementsMayUse) {
    // This form of the faction file has quoted keys and nested blocks. It gives "romans_julii" and
    // "roman", while "nomad" comes from the culture file alone, so a single finding proves that
    // both files were read.
    write("descr_sm_factions.txt", "; standard_index\n"
                                   "\"factions\":\n"
                                   "[\n"
                                   "\t\"romans_julii\":\n"
                                   "\t{\n"
                                   "\t\t\"culture\":   \"roman\",\n"
                                   "\t\t\"namelists\": { \"men\": \"roman_men\", },\n"
                                   "\t},\n"
                                   "]\n");
    write("descr_cultures.txt", "\"cultures\":\n[\n\t\"roman\": { },\n\t\"nomad\":\n\t{\n\t},\n]\n");
    write("export_descr_buildings.txt", kRequiringBuildings);
    // Selecting "unreadable-file" too makes a failure to understand either file show up as a
    // finding instead of as a skipped check.
    const Report report = checkDataFolder(folder_, Options{{"requirement-faction", "unreadable-file"}});
    // The message is built only when the count is wrong; for an empty list at(0) then throws, and
    // the test fails either way.
    ASSERT_EQ(report.findings.size(), 1u) << kit::checks::formatFinding(report.findings.at(0));
    EXPECT_EQ(report.findings[0].line, 6);
    EXPECT_NE(report.findings[0].message.find("\"nowhere\""), std::string::npos);
}

TEST_F(TempFolder, TheClassicCultureFileNamesCulturesToo) {
    write("descr_sm_factions.txt", "faction romans_julii\nculture roman\n");
    // Only this file names "nomad", and a run of tabs parts it from the keyword. If the file were
    // ignored, "nomad" would be a second finding.
    write("descr_cultures.txt", "culture\t\t\t\t\tnomad\n");
    write("export_descr_buildings.txt", kRequiringBuildings);
    const Report report = checkDataFolder(folder_, Options{{"requirement-faction"}});
    ASSERT_EQ(report.findings.size(), 1u);
    EXPECT_NE(report.findings[0].message.find("\"nowhere\""), std::string::npos);
}

TEST_F(TempFolder, HiddenResourcesMayBeSeparatedByCommas) {
    // The declared names are parted by a comma, a comma with a blank, and a tab. All four are
    // required below, so a name left glued to its neighbour would add a finding to the one for
    // "athens".
    write("export_descr_buildings.txt",
          "hidden_resources rome, sparta,carthage\tnile\n"
          "building farms\n{\n    levels farm\n    {\n"
          "        farm requires hidden_resource sparta and hidden_resource nile and "
          "hidden_resource carthage and hidden_resource rome and hidden_resource athens\n"
          "        {\n        }\n    }\n}\n");
    const Report report = checkDataFolder(folder_, Options{{"hidden-resource"}});
    ASSERT_EQ(report.findings.size(), 1u);
    EXPECT_NE(report.findings[0].message.find("\"athens\""), std::string::npos);
}

TEST_F(TempFolder, TitlesAreReadFromTheTextFolder) {
    write("export_descr_buildings.txt", "hidden_resources\nbuilding farms\n{\n    levels farm mill\n    {\n"
                                        "        farm requires factions { all, }\n        {\n        }\n"
                                        "        mill requires factions { all, }\n        {\n        }\n"
                                        "    }\n}\n");
    fs::create_directory(folder_ / "Text");
    const std::u16string titles = u"{FARM}\tFarm\r\n{farm_desc}\tA farm\r\n";
    // The byte-order mark for little-endian UTF-16, which makes the reader decode the text. Unlike
    // the unit file, which is refused in this encoding below, the building titles are accepted in
    // it.
    std::string utf16 = "\xFF\xFE";
    for (char16_t c : titles)
        utf16 += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    write("Text/export_buildings.txt", utf16);
    const Report report = checkDataFolder(folder_, Options{{"level-title"}});
    ASSERT_EQ(runOf(report, "level-title")->ran, true) << runOf(report, "level-title")->skippedBecause;
    ASSERT_EQ(report.findings.size(), 1u);
    EXPECT_EQ(report.findings[0].line, 9);
}

TEST_F(TempFolder, ASoldierLineAfterRebalanceStatblockIsTheUnitsOwn) {
    write("descr_model_battle.txt", "type roman_hastati\ntype roman_princeps\n");
    write("export_descr_unit.txt",
          "type a\nsoldier roman_hastati, 40, 0, 1\n"
          "rebalance_statblock\nsoldier roman_princeps_x, 40, 0, 1\n\n"
          "type b\ndictionary b\nrebalance_statblock\nsoldier roman_princeps, 40, 0, 1\n\n"
          "type c\ndictionary c\nrebalance_statblock\nsoldier nobodys_model, 40, 0, 1\n");
    const Report report = checkDataFolder(folder_, Options{{"unit-model"}});
    std::vector<int> lines;
    for (const Finding& f : report.findings)
        lines.push_back(f.line);
    EXPECT_EQ(lines, (std::vector<int>{4, 14}));
}

// --- files that hold no data, or are no files --------------------------------------------------------

struct Unreadable {
    const char* what;
    const char* file;
    // A std::string because some rows hold zero bytes, which would end a C string early.
    std::string bytes;
    const char* says;         // a piece of the unreadable-file message
    const char* skippedCheck; // a check that needs the file
    const char* skippedSays;  // a piece of its reason
};

// Prints the description alone, which keeps kilobytes of binary data out of the test output.
std::ostream& operator<<(std::ostream& out, const Unreadable& u) {
    return out << u.what;
}

// A xorshift generator with a fixed start value, so every run gets the same bytes and a failure
// can be repeated. The state must not start at zero, since shifting and xoring zero gives zero for
// ever, and it must be 32 bits wide for the left shifts to drop their high bits. Each byte is the
// top eight bits of the state.
std::string randomBytes(std::size_t n) {
    std::string bytes(n, '\0');
    std::uint32_t x = 2463534242u;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

// The lengths 16 and 22 are needed because a string built from the literal alone would stop at its
// first zero byte; the first row would shrink to three bytes. The rows cover two sorts of failure
// with different reasons: bytes that are no usable text "could not be read", while readable text
// without a single entry of the expected kind "holds no" such entry.
const Unreadable kUnreadable[] = {
    {"a UTF-16 unit file", "export_descr_unit.txt", std::string("\xFF\xFEt\0y\0p\0e\0 \0a\0\n\0", 16),
     "UTF-16LE text", "duplicate-unit", "export_descr_unit.txt could not be read (UTF-16LE text)"},
    {"UTF-16 without a mark", "descr_mount.txt", std::string("t\0y\0p\0e\0 \0h\0o\0r\0s\0e\0\n\0", 22),
     "without a byte-order mark", "unit-mount", "descr_mount.txt could not be read"},
    {"a README in place of the building file", "export_descr_buildings.txt",
     "This mod changes the buildings.\nCopy the files into your data folder.\n", "no building found",
     "recruit-unit", "export_descr_buildings.txt holds no building"},
    {"random bytes as the unit file", "export_descr_unit.txt", randomBytes(4096), "binary data", "unit-model",
     "export_descr_unit.txt could not be read (binary data, not text)"},
    {"a faction file without factions", "descr_sm_factions.txt", "; nothing here\nsymbol x\n",
     "no faction found", "unit-ownership", "descr_sm_factions.txt holds no faction"},
    {"an empty model file", "descr_model_battle.txt", "", "no type found", "unit-model",
     "descr_model_battle.txt holds no type"},
    {"a descriptions file without entries", "export_buildings.txt", "just words\n", "no {KEY} entry found",
     "level-title", "export_buildings.txt holds no {KEY} entry"},
};

// TempFolder is a Test already, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class UnreadableFile : public TempFolder, public ::testing::WithParamInterface<Unreadable> {};

TEST_P(UnreadableFile, IsAnErrorOfItsOwnAndSkipsTheChecksThatNeedIt) {
    const Unreadable& u = GetParam();
    copyFrom(kData / "clean");
    // Has to follow the copy, so that these bytes replace a file of that name that came with it.
    // The other files stay good, which ties the failure to this one.
    write(u.file, u.bytes);
    const Report report = checkDataFolder(folder_);
    std::vector<const Finding*> unreadable;
    for (const Finding& f : report.findings)
        if (f.id == "unreadable-file")
            unreadable.push_back(&f);
    ASSERT_EQ(unreadable.size(), 1u);
    EXPECT_EQ(fs::path(unreadable[0]->file).filename(), u.file);
    EXPECT_EQ(unreadable[0]->line, 0);
    EXPECT_EQ(unreadable[0]->severity, Severity::Error);
    EXPECT_NE(unreadable[0]->message.find(u.says), std::string::npos) << unreadable[0]->message;
    EXPECT_FALSE(runOf(report, u.skippedCheck)->ran);
    EXPECT_NE(runOf(report, u.skippedCheck)->skippedBecause.find(u.skippedSays), std::string::npos)
        << runOf(report, u.skippedCheck)->skippedBecause;
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnreadableFile, ::testing::ValuesIn(kUnreadable));

// Only regular files are read: a FIFO would hang a reader, a device can stream without end.
TEST_F(TempFolder, AFifoADeviceAndAnOversizedFileAreNotRead) {
    copyFrom(kData / "clean");
    fs::remove(folder_ / "descr_mount.txt");
    // Opening a FIFO for reading waits for a writer, and there is none here. A check that opened
    // the file before looking at its type would hang this test.
    ASSERT_EQ(::mkfifo((folder_ / "descr_mount.txt").c_str(), 0600), 0);
    fs::remove(folder_ / "descr_model_battle.txt");
    // The link is followed: the message expected below speaks of the device behind it, not of a
    // link.
    fs::create_symlink("/dev/zero", folder_ / "descr_model_battle.txt");
    { std::ofstream big(folder_ / "descr_sm_factions.txt", std::ios::binary | std::ios::trunc); }
    // One byte over the limit, 268,435,457 in all. The file is grown from empty without writing
    // data, so on file systems with sparse files it takes hardly any disk space.
    fs::resize_file(folder_ / "descr_sm_factions.txt", (std::uintmax_t{256} << 20) + 1);
    const Report report = checkDataFolder(folder_);
    std::map<std::string, std::string> said;
    for (const Finding& f : report.findings)
        if (f.id == "unreadable-file")
            said[fs::path(f.file).filename().string()] = f.message;
    // Looking up a name that has no finding inserts an empty message, in which find fails as
    // intended.
    EXPECT_NE(said["descr_mount.txt"].find("it is a FIFO, not a regular file"), std::string::npos);
    EXPECT_NE(said["descr_model_battle.txt"].find("it is a character device, not a regular file"),
              std::string::npos);
    EXPECT_NE(said["descr_sm_factions.txt"].find("more than the 256 MiB"), std::string::npos);
    // After the three lookups the map holds at least these names, so a larger size means that some
    // other file was refused too.
    EXPECT_EQ(said.size(), 3u);
    EXPECT_FALSE(runOf(report, "unit-mount")->ran);
    EXPECT_TRUE(runOf(report, "duplicate-unit")->ran);
}

// --- the checks of the campaign files, unit texts and pictures, braces -----------------------------

TEST_F(TempFolder, CampaignChecksRunOnEveryCampaignFolder) {
    write("export_descr_unit.txt", "type roman hastati\ndictionary roman_hastati\n");
    for (const char* campaign : {"imperial_campaign", "Prologue"}) {
        fs::create_directories(folder_ / "world" / "maps" / "campaign" / campaign);
        write(
            std::string("world/maps/campaign/") + campaign + "/descr_strat.txt",
            "army\nunit\t\troman hastati\t\texp 0 armour 0 weapon_lvl 0\nunit\t\tgreek hoplites\t\texp 0\n");
    }
    const Report report = checkDataFolder(folder_, Options{{"strat-unit"}});
    ASSERT_EQ(report.findings.size(), 2u);
    for (const Finding& f : report.findings)
        EXPECT_EQ(f.line, 3);
    // "Prologue" comes first although it was created second: an upper-case letter sorts before a
    // lower-case one, so the order doesn't depend on how the disk lists the folders.
    EXPECT_NE(report.findings[0].file.find("Prologue"), std::string::npos);
}

// The key of a text entry is what stands in its braces, whether a tab, a blank or nothing follows them.
TEST_F(TempFolder, UnitTextKeysEndAtTheirBrace) {
    write("export_descr_unit.txt", "type a\ndictionary tab_after\n\ntype b\ndictionary Blank_After\n\n"
                                   "type c\ndictionary glued\n\ntype d\ndictionary missing\n");
    fs::create_directory(folder_ / "text");
    write("text/export_units.txt", "{tab_after}\tA\n{blank_after} B\n{glued}C\n{missing_descr}\tD\n");
    const Report report = checkDataFolder(folder_, Options{{"unit-text"}});
    ASSERT_EQ(report.findings.size(), 1u);
    EXPECT_EQ(report.findings[0].line, 11);
}

// A folder without pictures is taken as one that doesn't carry them: the check is skipped with its
// reason, and no unit is reported for a missing card.
TEST_F(TempFolder, UnitCardsAreSkippedWithoutAUiFolder) {
    copyFrom(kData / "clean");
    fs::remove_all(folder_ / "ui");
    const Report report = checkDataFolder(folder_);
    EXPECT_FALSE(runOf(report, "unit-card")->ran);
    EXPECT_EQ(runOf(report, "unit-card")->skippedBecause, "the folder holds no ui/ folder");
    EXPECT_TRUE(report.findings.empty());
}

TEST_F(TempFolder, BracesThatDoNotPairUpAreFoundWhereTheirBlockBegan) {
    const std::string building = "building farms\n"  // 2
                                 "{\n"               // 3
                                 "    levels farm\n" // 4
                                 "    {\n"           // 5
                                 "        farm requires factions { all, } ; { in a comment\n"
                                 "        {\n" // 7
                                 "        }\n" // 8
                                 "    }\n";    // 9
    write("export_descr_buildings.txt", "hidden_resources\n" + building + "}\n}\n" + building);
    const Report report = checkDataFolder(folder_, Options{{"brace-balance"}});
    std::vector<std::pair<int, std::string>> got;
    for (const Finding& f : report.findings)
        got.emplace_back(f.line, f.message.substr(0, 12));
    EXPECT_EQ(got, (std::vector<std::pair<int, std::string>>{{11, "this '}' clo"}, {13, "the block op"}}));
}

// --- the game's own files ---------------------------------------------------------------------------

class Corpus : public ::testing::TestWithParam<const char*> {};

TEST_P(Corpus, FindingsPointAtLinesOfTheirFiles) {
    const fs::path folder = fs::path(KIT_CORPUS_DIR) / GetParam();
    // These folders may be absent on a machine, and the test then counts as skipped, not failed.
    if (!fs::is_directory(folder))
        GTEST_SKIP() << folder << " is absent";
    const Report report = checkDataFolder(folder);
    ASSERT_TRUE(report.folderReadable);
    EXPECT_FALSE(report.filesRead.empty());
    for (const Finding& f : report.findings) {
        EXPECT_GE(f.line, 1) << kit::checks::formatFinding(f);
        // The file is read again to count its lines, so the path in the finding must open as it
        // stands; one that didn't would count 0 lines and fail here.
        EXPECT_LE(f.line, lineCount(f.file)) << kit::checks::formatFinding(f);
    }
    // The game's own editions are clean.
    if (std::string_view(GetParam()).substr(0, 4) == "rtw-") {
        // Warnings are let through in these editions. The other folders may have errors too, as
        // long as their lines exist.
        for (const Finding& f : report.findings) {
            EXPECT_NE(f.severity, Severity::Error) << kit::checks::formatFinding(f);
        }
    }
}

// A name's first four characters decide how strict the test is: one that begins with "rtw-" must
// also be free of errors.
INSTANTIATE_TEST_SUITE_P(Folders, Corpus,
                         ::testing::Values("rtw-classic", "rtw-bi", "mod-darth", "mod-ivory-fever", "rr-mve",
                                           "rr-example-requirements"));

TEST(CorpusChecks, TheGamesEditionsRunTheChecksTheirFilesAllow) {
    const fs::path bi = fs::path(KIT_CORPUS_DIR) / "rtw-bi";
    if (!fs::is_directory(bi))
        GTEST_SKIP() << bi << " is absent";
    const Report report = checkDataFolder(bi);
    // These ids must have run, or the count of errors below would prove little about them. Checks
    // outside the list may be skipped without failing the test.
    for (const char* id : {"recruit-unit", "hidden-resource", "upgrade-level", "duplicate-level",
                           "duplicate-building", "level-title", "duplicate-unit", "shared-dictionary"})
        EXPECT_TRUE(runOf(report, id)->ran) << id;
    EXPECT_EQ(report.count(Severity::Error), 0);
}

// The demo game that ./kit run starts Lantrix in is a clean data folder.
TEST(DemoGame, HasNoFinding) {
    const Report report = checkDataFolder(fs::path(KIT_SOURCE_DIR) / "samples" / "game" / "data");
    ASSERT_TRUE(report.folderReadable);
    for (const Finding& f : report.findings)
        ADD_FAILURE() << kit::checks::formatFinding(f);
}

} // namespace
