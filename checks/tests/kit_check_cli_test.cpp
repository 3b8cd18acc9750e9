/*
 * Runs the kit-check program as a separate process and compares its exit status, standard output
 * and standard error with what the tests expect. A test builds a string of shell words, with
 * folder() quoting paths below the test data, and kitCheck() hands it to the shell, reads back the
 * two captured streams and deletes their files. Exit codes are covered by a table of ExitCase
 * rows; the plain report and the JSON report have tests of their own. The expected line numbers
 * and counts belong to the data folders, so an edit to those files has to be matched here.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const fs::path kData = KIT_TEST_DATA_DIR;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened gives an empty string, not an error, because the iterators are at
// their end from the start.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs kit-check with the words (already quoted where needed).
Outcome kitCheck(const std::string& words) {
    // The process id keeps test programs that run at the same time apart. Calls within one process
    // share the two names, which works because the files are removed before returning.
    const fs::path base = fs::temp_directory_path() / ("kit_check_cli_" + std::to_string(::getpid()));
    const std::string command = std::string("'") + KIT_CHECK + "' " + words + " >'" + base.string() +
                                ".out' 2>'" + base.string() + ".err'";
    Outcome run;
    const int status = std::system(command.c_str());
    // system() returns a wait status, not an exit code, so it has to be unpacked. A program killed
    // by a signal gives -1 or the shell's 128 plus the signal number; neither equals the 0, 1 or 2
    // that the tests expect.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = contents(base.string() + ".out");
    run.err = contents(base.string() + ".err");
    fs::remove(base.string() + ".out");
    fs::remove(base.string() + ".err");
    return run;
}

// The single quotes keep a path with blanks, such as "no such folder", one shell word. Nothing
// here checks that the path exists, which the cases for a missing folder rely on.
std::string folder(const char* name) {
    return "'" + (kData / name).string() + "'";
}

struct ExitCase {
    const char* what;
    std::string words;
    int status;
};

std::ostream& operator<<(std::ostream& out, const ExitCase& c) {
    return out << c.what;
}

class ExitStatus : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitStatus, Is) {
    const Outcome run = kitCheck(GetParam().words);
    EXPECT_EQ(run.status, GetParam().status) << run.err;
}

// The rows fix three codes: 0 without errors (warnings allowed), 1 with at least one error, 2 when
// the arguments or the folder cannot be used. In the repeated --only row, unread-line yields no
// error in this data, as the warnings row shows, so the expected 1 has to come from
// duplicate-unit: the second option must not be dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExitStatus,
    ::testing::Values(
        ExitCase{"a clean folder", folder("clean"), 0}, ExitCase{"a folder with errors", folder("faults"), 1},
        ExitCase{"warnings only", folder("faults") + " --only shared-dictionary,unread-line", 0},
        ExitCase{"warnings as errors", folder("faults") + " --only shared-dictionary --warnings-as-errors",
                 1},
        ExitCase{"--only repeated", folder("faults") + " --only unread-line --only duplicate-unit", 1},
        ExitCase{"a missing folder", folder("no such folder"), 2},
        ExitCase{"a file for a folder", folder("clean/descr_mount.txt"), 2}, ExitCase{"no folder", "", 2},
        ExitCase{"two folders", folder("clean") + " " + folder("faults"), 2},
        ExitCase{"an unknown option", folder("clean") + " --fast", 2},
        ExitCase{"an unknown check id", folder("clean") + " --only recruit-units", 2},
        ExitCase{"--help", "--help", 0}, ExitCase{"--version", "--version", 0}));

TEST(Output, OneLinePerFindingAndTheSummaryOnStderr) {
    const Outcome run = kitCheck(folder("faults") + " --only duplicate-unit,unit-mount");
    EXPECT_EQ(run.out,
              (kData / "faults" / "export_descr_unit.txt").string() +
                  ":25: error: unit \"roman princeps\" rides \"heavy hors\", which is no type of "
                  "descr_mount.txt [unit-mount]\n" +
                  (kData / "faults" / "export_descr_unit.txt").string() +
                  ":36: error: unit \"roman hastati\" is defined again (first at line 3) [duplicate-unit]\n");
    // The names come in the reverse of the order given to --only, so the command line must not
    // decide the order of this list.
    EXPECT_NE(run.err.find("ran unit-mount, duplicate-unit"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("2 error(s), 0 warning(s)"), std::string::npos) << run.err;
}

TEST(Output, WarningsAsErrorsPrintsThemAsErrors) {
    const Outcome run = kitCheck(folder("faults") + " --only shared-dictionary --warnings-as-errors");
    EXPECT_NE(run.out.find(":29: error: unit \"roman cavalry\" shares"), std::string::npos) << run.out;
}

TEST(Output, SkippedChecksSayWhy) {
    const fs::path empty = fs::temp_directory_path() / ("kit_check_empty_" + std::to_string(::getpid()));
    fs::create_directories(empty);
    const Outcome run = kitCheck("'" + empty.string() + "'");
    fs::remove_all(empty);
    // A check skipped because its files are absent is no error: the status is 0, and the reason
    // appears on stderr, not among the findings.
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.empty());
    EXPECT_NE(run.err.find("unit-mount (export_descr_unit.txt is absent, descr_mount.txt is absent)"),
              std::string::npos)
        << run.err;
}

TEST(Output, HelpNamesEveryCheckId) {
    const Outcome run = kitCheck("--help");
    for (const char* id :
         {"recruit-unit",    "requirement-faction", "unit-ownership", "hidden-resource", "upgrade-level",
          "duplicate-level", "duplicate-building",  "level-title",    "unit-mount",      "unit-model",
          "duplicate-unit",  "shared-dictionary",   "strat-unit",     "strat-building",  "mercenary-unit",
          "unit-text",       "unit-card",           "brace-balance",  "unread-line",     "unreadable-file"})
        EXPECT_NE(run.out.find(id), std::string::npos) << id;
}

TEST(Json, OneObjectWithChecksAndFindings) {
    const Outcome run = kitCheck(folder("faults") + " --json");
    EXPECT_EQ(run.status, 1);
    const nlohmann::json object = nlohmann::json::parse(run.out);
    EXPECT_EQ(object["errors"], 19);
    EXPECT_EQ(object["warnings"], 6);
    EXPECT_EQ(object["files"].size(), 10u);
    ASSERT_EQ(object["findings"].size(), 25u);
    // Without this flag the loop would pass when no unit-mount finding is present at all.
    bool sawMount = false;
    for (const nlohmann::json& finding : object["findings"]) {
        for (const char* key : {"file", "line", "severity", "message", "id"})
            EXPECT_TRUE(finding.contains(key)) << key;
        if (finding["id"] == "unit-mount") {
            sawMount = true;
            EXPECT_EQ(finding["line"], 25);
            EXPECT_EQ(finding["severity"], "error");
            EXPECT_EQ(finding["file"], (kData / "faults" / "export_descr_unit.txt").string());
        }
    }
    EXPECT_TRUE(sawMount);
    ASSERT_EQ(object["checks"].size(), 20u);
    for (const nlohmann::json& check : object["checks"]) {
        EXPECT_TRUE(check["ran"].get<bool>()) << check.dump();
        EXPECT_TRUE(check["skipped_because"].is_null());
    }
}

TEST(Json, SkippedChecksAndAnUnreadableFolder) {
    const Outcome skipped = kitCheck(folder("faults") + " --json --only unit-mount");
    const nlohmann::json object = nlohmann::json::parse(skipped.out);
    for (const nlohmann::json& check : object["checks"])
        EXPECT_EQ(check["ran"].get<bool>(), check["id"] == "unit-mount") << check.dump();
    EXPECT_EQ(object["checks"][0]["skipped_because"], "not selected");

    const Outcome missing = kitCheck(folder("no such folder") + " --json");
    EXPECT_EQ(missing.status, 2);
    const nlohmann::json error = nlohmann::json::parse(missing.out);
    EXPECT_NE(error["error"].get<std::string>().find("does not exist"), std::string::npos);
}

TEST(Json, GameTextThatIsNotUtf8IsCarriedAsLatin1) {
    const fs::path data = fs::temp_directory_path() / ("kit_check_latin1_" + std::to_string(::getpid()));
    fs::create_directories(data);
    // The stream is a temporary destroyed at the end of the statement, so the file is flushed and
    // closed before the program reads it. The name is defined twice to provoke one finding that
    // carries it.
    std::ofstream(data / "export_descr_unit.txt", std::ios::binary) << "type caf\xe9\n\ntype caf\xe9\n";
    const Outcome run = kitCheck("'" + data.string() + "' --json");
    fs::remove_all(data);
    EXPECT_EQ(run.status, 1);
    const nlohmann::json object = nlohmann::json::parse(run.out);
    ASSERT_EQ(object["findings"].size(), 1u);
    EXPECT_NE(object["findings"][0]["message"].get<std::string>().find("caf\xc3\xa9"), std::string::npos);
}

// Bytes that look like UTF-8 but encode a surrogate (ED A9 AE) are no UTF-8: they too go in as Latin-1,
// and the output stays JSON.
TEST(Json, ASurrogateInANameIsCarriedAsLatin1) {
    const fs::path data = fs::temp_directory_path() / ("kit_check_surrogate_" + std::to_string(::getpid()));
    fs::create_directories(data);
    std::ofstream(data / "export_descr_unit.txt", std::ios::binary)
        << "type a\xed\xa9\xae\n\ntype a\xed\xa9\xae\n";
    const Outcome run = kitCheck("'" + data.string() + "' --json");
    fs::remove_all(data);
    EXPECT_EQ(run.status, 1);
    const nlohmann::json object = nlohmann::json::parse(run.out);
    ASSERT_EQ(object["findings"].size(), 1u);
    // Byte by byte, ED becomes C3 AD, A9 becomes C2 A9 and AE becomes C2 AE, so three characters
    // come back instead of one.
    EXPECT_NE(object["findings"][0]["message"].get<std::string>().find("a\xc3\xad\xc2\xa9\xc2\xae"),
              std::string::npos);
}

} // namespace
