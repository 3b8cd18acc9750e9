/*
 * Runs the built command-line program through the shell and checks its exit status, its messages
 * and the exact bytes it writes. Each test gets its own folder, puts input files there with
 * file(), calls run() and then compares the output with contents(). The run leaves its stderr text
 * in errors_, which the next run replaces, so checks on messages must follow the run they belong
 * to. Some tests also call the reader and writer directly, to get the expected result or to look
 * at the model.
 */
#include "brennor/building_model.h"
#include "brennor/building_reader.h"
#include "brennor/building_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class Rewrite : public ::testing::Test {
protected:
    // The process id and the test name keep tests that run at the same time apart. The folder is
    // removed first because an aborted earlier run with the same id could have left files behind,
    // and several tests check that a file does not exist.
    void SetUp() override {
        folder_ =
            fs::temp_directory_path() / ("brennor_cli_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The stream is a temporary, so it is closed and flushed at the end of its statement, before
    // the program under test opens the path. Binary mode keeps CR and LF exactly as the test
    // spells them.
    fs::path file(const std::string& name, const std::string& contents) const {
        const fs::path path = folder_ / name;
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }
    // A file that cannot be opened gives an empty string, so tests that expect no output file ask
    // fs::exists instead.
    static std::string contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Runs brennor-cli with the words; returns the exit status, stderr in errors_.
    int run(const std::string& words) {
        // The words go to the shell as they stand, so a caller can add its own redirection of
        // stdout. Paths have to pass through quoted(), whose single quotes would not hold a path
        // that itself contains one.
        const fs::path err = folder_ / "stderr.txt";
        const std::string command =
            std::string("'") + BRENNOR_CLI + "' " + words + " 2>'" + err.string() + "'";
        const int status = std::system(command.c_str());
        errors_ = contents(err);
        fs::remove(err);
        // std::system returns a wait status, not the exit status, hence the macros. The value -1
        // matches no status the tests expect, so an abnormal end fails the comparison.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string quoted(const fs::path& path) const { return "'" + path.string() + "'"; }

    fs::path folder_;
    std::string errors_;
};

// The extra blanks around "rome italy" and the bare LF line ends are there on purpose: they make
// trimming and the CR LF of the canonical layout visible. The farming_level line is the tenth,
// which StoppedReadingWritesNothing depends on.
const std::string kGood = "hidden_resources   rome italy \n"
                          "building hinterland_farm\n"
                          "{\n"
                          "    levels farm\n"
                          "    {\n"
                          "        farm requires factions { roman, }\n"
                          "        {\n"
                          "            capability\n"
                          "            {\n"
                          "                farming_level 1\n"
                          "            }\n"
                          "        }\n"
                          "    }\n"
                          "}\n";

TEST_F(Rewrite, CanonicalWritesEveryLineInTheEditorsLayout) {
    const fs::path in = file("in.txt", kGood);
    const fs::path out = folder_ / "out.txt";
    EXPECT_EQ(run("rewrite --canonical " + quoted(in) + " " + quoted(out)), 0);
    EXPECT_EQ(errors_, "");
    brennor::BuildingModel model;
    // The expected bytes come from the engine itself, run on the same text inside the test. This
    // checks that the command adds and loses nothing around it.
    ASSERT_TRUE(brennor::readBuildingData(kGood, model).complete());
    model.hiddenResources = "rome italy"; // trimmed, as Save Changes trims the box
    EXPECT_EQ(contents(out), brennor::writeBuildingData(model));
    // Pins the first line as a literal too, so that an error shared by command and engine would
    // still show: 27 characters plus CR LF make 29.
    EXPECT_EQ(contents(out).substr(0, 29), "hidden_resources rome italy\r\n");
}

// Comments and lines the editor does not know are written back at their place; what needs a look is said.
TEST_F(Rewrite, KeepsWhatItDoesNotInterpretAndListsRemarks) {
    std::string text = kGood;
    // The two added lines push the levels line from 4 to 6, the number the remark below must name.
    text.insert(text.find("    levels"), "    material wooden\n    ;a comment\n");
    // Offset 15 is the length of "    levels farm", so the word cost lands as a second level name.
    text.insert(text.find("    levels") + 15, " cost");
    const fs::path in = file("in.txt", text);
    const fs::path out = folder_ / "out.txt";
    EXPECT_EQ(run("rewrite --canonical " + quoted(in) + " " + quoted(out)), 0);
    EXPECT_EQ(errors_,
              "1 lines to look at:\nline 6:     levels farm cost\n    the level name \"cost\" is a word "
              "of the file's format: it stays on the levels line, but no line is read as its header\n");
    const std::string written = contents(out);
    EXPECT_NE(written.find("{\r\n    material wooden\r\n    ;a comment\r\n    levels farm cost \r\n"),
              std::string::npos)
        << written;
}

// Without --canonical, rewrite saves as Save does: a file without an edit comes back byte for byte, whatever
// its layout (tabs, LF or CR line ends, a missing last line end, a UTF-8 byte-order mark, a building block
// the file never closes, which is said).
TEST_F(Rewrite, WritesTheFileAsReadWhenNothingIsEdited) {
    // The text with the unclosed building must stay last, because the check after the loop reads
    // the errors_ of the final run. That run still has to return 0: a remark does not stop the
    // save.
    const std::string texts[] = {
        kGood,
        "\xEF\xBB\xBF" + kGood,
        "building b\r{\r\tlevels l1\r\t{\r\t\tl1 requires factions { all, }\r\t\t{\r\t\t}\r\t}\r}",
        "building b\n{\n    levels l1\n    {\n        l1\n        {\n            cost  +400 ; price\n",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const fs::path in = file("in.txt", text);
        const fs::path out = folder_ / "out.txt";
        EXPECT_EQ(run("rewrite " + quoted(in) + " " + quoted(out)), 0) << errors_;
        EXPECT_EQ(contents(out), text);
    }
    EXPECT_NE(errors_.find("the file ends before building b is closed"), std::string::npos) << errors_;
}

// A UTF-8 byte-order mark is no part of the first line: the building on it is read, and the mark stays.
TEST_F(Rewrite, AByteOrderMarkHidesNoLine) {
    const fs::path in = file("in.txt", "\xEF\xBB\xBF" + kGood);
    brennor::BuildingModel model;
    ASSERT_TRUE(brennor::readBuildingDataFile(in, model).complete());
    // Were the mark taken as part of the first word, the hidden_resources line would not be
    // recognised and this value would be missing.
    EXPECT_EQ(brennor::trimmedBlanks(model.hiddenResources), "rome italy");
    const fs::path out = folder_ / "out.txt";
    EXPECT_EQ(run("rewrite --canonical " + quoted(in) + " " + quoted(out)), 0);
    // The 3 bytes of the mark and the 29 of the first line make 32.
    EXPECT_EQ(contents(out).substr(0, 32), "\xEF\xBB\xBFhidden_resources rome italy\r\n");
}

TEST_F(Rewrite, StoppedReadingWritesNothing) {
    std::string lines;
    for (int i = 0; i < brennor::kMaxEntries; ++i)
        lines += "                farming_level 1\n";
    std::string text = kGood;
    // The copies go in front of the one farming_level line already there, inside the same
    // capability block, so the block holds kMaxEntries + 1 of them.
    text.insert(text.find("                farming_level"), lines);
    const fs::path in = file("in.txt", text);
    // OUT exists beforehand, so the last check proves that the old contents survive and not merely
    // that no file appeared.
    const fs::path out = file("out.txt", "what was there");
    EXPECT_EQ(run("rewrite " + quoted(in) + " " + quoted(out)), 1);
    EXPECT_EQ(errors_, "reading stopped at line 32776:                 farming_level 1\n");
    EXPECT_EQ(contents(out), "what was there");
}

TEST_F(Rewrite, FailuresAndUsage) {
    const fs::path in = file("in.txt", kGood);
    EXPECT_EQ(run("rewrite " + quoted(folder_ / "missing.txt") + " " + quoted(folder_ / "out.txt")), 1);
    EXPECT_NE(errors_.find("missing.txt"), std::string::npos);
    EXPECT_FALSE(fs::exists(folder_ / "out.txt"));

    // A folder as IN is a read failure, not a crash and not an empty building data file.
    fs::create_directories(folder_ / "data");
    EXPECT_EQ(run("rewrite " + quoted(folder_ / "data") + " " + quoted(folder_ / "out.txt")), 1);
    EXPECT_NE(errors_.find("cannot read"), std::string::npos) << errors_;
    EXPECT_FALSE(fs::exists(folder_ / "out.txt"));

    // The folder "no" was not created, so reading succeeds and it is the write that fails.
    EXPECT_EQ(run("rewrite " + quoted(in) + " " + quoted(folder_ / "no" / "out.txt")), 1);
    EXPECT_NE(errors_.find("cannot"), std::string::npos);

    // Wrong usage names what is wrong and gives the command's usage line.
    EXPECT_EQ(run("rewrite " + quoted(in)), 2);
    // The line feed right after OUT tells the command's own usage from the general list, where
    // blanks and a description follow.
    EXPECT_NE(errors_.find("usage: brennor-cli rewrite IN OUT\n"), std::string::npos) << errors_;
    // One word too many fails in the parser, before the command runs, so no file named "a" appears
    // in the working directory.
    EXPECT_EQ(run("rewrite " + quoted(in) + " a b"), 2);
    EXPECT_EQ(run(""), 2);
    EXPECT_NE(errors_.find("usage: brennor-cli rewrite IN OUT"), std::string::npos) << errors_;
    EXPECT_EQ(run("frobnicate a b"), 2);
    EXPECT_EQ(run("enums " + quoted(in)), 2);
    EXPECT_NE(errors_.find("usage: brennor-cli enums IN OUT\n"), std::string::npos) << errors_;
}

// set changes exactly the lines that hold the values it sets, and lists them.
TEST_F(Rewrite, SetChangesOnlyTheLinesItNames) {
    // Tabs, doubled blanks and the plus sign differ from the editor's layout, so a line that was
    // rewritten without need would show up in the comparison.
    const std::string text = "building b\n"
                             "{\n"
                             "\tlevels l1 l2\n"
                             "\t{\n"
                             "\t\tl1 requires factions { roman, }\n"
                             "\t\t{\n"
                             "\t\t\tcapability\n"
                             "\t\t\t{\n"
                             "\t\t\t\trecruit \"hastati\"  0  requires factions { roman, }\n"
                             "\t\t\t\tlaw_bonus bonus 1 ; small\n"
                             "\t\t\t}\n"
                             "\t\t\tconstruction  2\n"
                             "\t\t\tcost  +400\n"
                             "\t\t}\n"
                             "\t\tl2 requires factions { roman, }\n"
                             "\t\t{\n"
                             "\t\t\tconstruction  3\n"
                             "\t\t\tcost  805\n"
                             "\t\t}\n"
                             "\t}\n"
                             "}\n";
    const fs::path in = file("in.txt", text);
    const fs::path out = folder_ / "out.txt";
    // Builds the expected file from the original text with one line replaced. IN is not modified
    // by the runs, so each expectation starts from the original again. A line that is not found
    // makes replace throw, so a typing error in a test cannot pass unnoticed.
    const auto withLine = [&](std::string from, const std::string& to) {
        std::string changed = text;
        changed.replace(changed.find(from), from.size(), to);
        return changed;
    };
    const fs::path stdoutFile = folder_ / "stdout.txt";
    const std::string printed = " >'" + stdoutFile.string() + "'";

    EXPECT_EQ(run("set " + quoted(in) + " " + quoted(out) + " --level l1 --set cost=500" + printed), 0);
    // The changed line takes the editor's layout of 12 blanks while its neighbours keep their
    // tabs.
    EXPECT_EQ(contents(out), withLine("\t\t\tcost  +400\n", "            cost  500\n"));
    EXPECT_EQ(contents(stdoutFile), "building b level l1: cost 400 -> 500\n1 value changed\n");

    // The number counts lines of the same keyword: law_bonus.1 is the first law_bonus although a
    // recruit line stands above it. The comment behind the value must survive.
    EXPECT_EQ(run("set " + quoted(in) + " " + quoted(out) + " --level l1 --set law_bonus.1=2" + printed), 0);
    EXPECT_EQ(contents(out),
              withLine("\t\t\t\tlaw_bonus bonus 1 ; small\n", "                law_bonus bonus 2 ; small\n"));

    // Bulk: every level of the building, scaled and rounded half up (805 x 0.5 = 402.5 -> 403); l2 has no
    // recruit line and is passed over.
    EXPECT_EQ(run("set " + quoted(in) + " " + quoted(out) +
                  " --building b --scale cost=0.5 --scale recruit.1=2" + printed),
              0);
    std::string both = withLine("\t\t\tcost  +400\n", "            cost  200\n");
    // 13 is the length of the old line: three tabs, "cost", two blanks, "805" and the line feed.
    both.replace(both.find("\t\t\tcost  805\n"), 13, "            cost  403\n");
    EXPECT_EQ(contents(out), both);
    // Of the four pairs of level and change, both costs change, recruit.1 of l1 stays 0 when
    // doubled and is not counted, and l2 is passed over.
    EXPECT_NE(contents(stdoutFile).find("2 values changed, 1 passed over"), std::string::npos)
        << contents(stdoutFile);
    EXPECT_EQ(run("set " + quoted(in) + " " + quoted(out) + " --all-levels --set construction=3" + printed),
              0);
    // l2 already has construction 3, so its line keeps its tabs and double blank and is not
    // listed.
    EXPECT_EQ(contents(out), withLine("\t\t\tconstruction  2\n", "            construction  3\n"));
    EXPECT_EQ(contents(stdoutFile), "building b level l1: construction 2 -> 3\n1 value changed\n");

    // Refused: nothing is written.
    const fs::path untouched = file("untouched.txt", "what was there");
    // These are well-formed requests that fail against this file: a cost that is not a number, an
    // unknown level or building, and a level without the line to set or scale. Hence status 1.
    for (const char* words :
         {" --level l1 --set cost=cheap", " --level l3 --set cost=1", " --level l2 --set recruit.1=1",
          " --building x --set cost=1", " --level l1 --scale settlement_min=2"}) {
        SCOPED_TRACE(words);
        EXPECT_EQ(run("set " + quoted(in) + " " + quoted(untouched) + words + printed), 1);
        EXPECT_FALSE(errors_.empty());
        EXPECT_EQ(contents(untouched), "what was there");
    }
    // These are wrong whatever the file holds: no level chosen, nothing to change, two selectors
    // at once, no equals sign, a factor that is not a number, an empty key. Hence status 2.
    for (const char* words :
         {" --set cost=1", " --level l1", " --level l1 --all-levels --set cost=1", " --level l1 --set cost",
          " --level l1 --scale cost=x", " --level l1 --set =1"}) {
        SCOPED_TRACE(words);
        EXPECT_EQ(run("set " + quoted(in) + " " + quoted(untouched) + words + printed), 2);
        EXPECT_EQ(contents(untouched), "what was there");
    }
}

TEST_F(Rewrite, HelpAndVersion) {
    for (const char* words : {"--help", "rewrite --help", "descr-rewrite --help", "enums -h", "--version"}) {
        SCOPED_TRACE(words);
        // Help and version text goes to stdout, which run() does not capture, so the words carry
        // their own redirection.
        EXPECT_EQ(run(std::string(words) + " >'" + (folder_ / "out.txt").string() + "'"), 0);
        const std::string printed = contents(folder_ / "out.txt");
        EXPECT_NE(printed.find("brennor-cli"), std::string::npos) << printed;
    }
    run("--version >'" + (folder_ / "out.txt").string() + "'");
    // rfind with position 0 can match only at the start, so this tests that the output begins with
    // the program's name.
    EXPECT_EQ(contents(folder_ / "out.txt").rfind("brennor-cli ", 0), 0u);
}

} // namespace
