/*
 * Tests the rewrite command from outside, by running the built brennor-cli through the shell and
 * checking its exit status, its stderr and the file it leaves. Each test works in a temporary
 * folder of its own: file() places the input there, run() starts the program and fills errors_,
 * and contents() reads the result back. The last two tests also cover wrong usage, help and
 * version, partly through the other commands.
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
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's folders.
        folder_ =
            fs::temp_directory_path() / ("brennor_cli_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id may have left behind.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path file(const std::string& name, const std::string& contents) const {
        const fs::path path = folder_ / name;
        // Binary mode keeps line ends as given. The temporary stream closes at the end of this
        // statement, so the file is complete before its path is returned.
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }
    static std::string contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Runs brennor-cli with the words; returns the exit status, stderr in errors_.
    int run(const std::string& words) {
        // The words go to the shell as they are, so a caller can add a redirection of stdout;
        // paths have to go through quoted() to stay one word each.
        const fs::path err = folder_ / "stderr.txt";
        const std::string command =
            std::string("'") + BRENNOR_CLI + "' " + words + " 2>'" + err.string() + "'";
        const int status = std::system(command.c_str());
        errors_ = contents(err);
        fs::remove(err);
        // Anything but a normal exit becomes -1, which equals none of the statuses the tests
        // expect.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string quoted(const fs::path& path) const { return "'" + path.string() + "'"; }

    fs::path folder_;
    std::string errors_;
};

// The uneven blanks in the first line and the bare line feeds are deliberate input: the output has
// single blanks and CR LF.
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

TEST_F(Rewrite, WritesWhatOpenAndSaveWrite) {
    const fs::path in = file("in.txt", kGood);
    const fs::path out = folder_ / "out.txt";
    EXPECT_EQ(run("rewrite " + quoted(in) + " " + quoted(out)), 0);
    EXPECT_EQ(errors_, "");
    brennor::BuildingModel model;
    // Must be a complete read, or the expected text below would come from only part of the file.
    ASSERT_TRUE(brennor::readBuildingData(kGood, model).complete());
    model.hiddenResources = "rome italy"; // trimmed, as Save Changes trims the box
    EXPECT_EQ(contents(out), brennor::writeBuildingData(model));
    // 29 is the length of the expected line: 16 for the keyword, 11 for the two names with their
    // blanks, 2 for CR LF.
    EXPECT_EQ(contents(out).substr(0, 29), "hidden_resources rome italy\r\n");
}

// Comments and lines the editor does not know are written back at their place; what needs a look is said.
TEST_F(Rewrite, KeepsWhatItDoesNotInterpretAndListsRemarks) {
    std::string text = kGood;
    text.insert(text.find("    levels"), "    material wooden\n    ;a comment\n");
    // 15 is the length of "    levels farm", so the word lands right after the level name.
    text.insert(text.find("    levels") + 15, " cost");
    const fs::path in = file("in.txt", text);
    const fs::path out = folder_ / "out.txt";
    EXPECT_EQ(run("rewrite " + quoted(in) + " " + quoted(out)), 0);
    EXPECT_EQ(errors_,
              "1 lines to look at:\nline 6:     levels farm cost\n    the level name \"cost\" is a word "
              "of the file's format: it stays on the levels line, but no line is read as its header\n");
    const std::string written = contents(out);
    EXPECT_NE(written.find("{\r\n    material wooden\r\n    ;a comment\r\n    levels farm cost \r\n"),
              std::string::npos)
        << written;
}

TEST_F(Rewrite, StoppedReadingWritesNothing) {
    std::string lines;
    for (int i = 0; i < brennor::kMaxEntries; ++i)
        lines += "                farming_level 1\n";
    std::string text = kGood;
    text.insert(text.find("                farming_level"), lines);
    const fs::path in = file("in.txt", text);
    // OUT exists beforehand, so the test can tell an untouched file from one that was emptied or
    // rewritten.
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

    // The folder "no" does not exist, so here the read succeeds and the write is what fails.
    EXPECT_EQ(run("rewrite " + quoted(in) + " " + quoted(folder_ / "no" / "out.txt")), 1);
    EXPECT_NE(errors_.find("cannot"), std::string::npos);

    // Wrong usage names what is wrong and gives the command's usage line.
    EXPECT_EQ(run("rewrite " + quoted(in)), 2);
    EXPECT_NE(errors_.find("usage: brennor-cli rewrite IN OUT\n"), std::string::npos) << errors_;
    // One word too many is wrong usage as well, not silently ignored.
    EXPECT_EQ(run("rewrite " + quoted(in) + " a b"), 2);
    EXPECT_EQ(run(""), 2);
    // Without a line feed at the end, unlike the check above: with no command the full list is
    // printed, where blanks and a description follow OUT.
    EXPECT_NE(errors_.find("usage: brennor-cli rewrite IN OUT"), std::string::npos) << errors_;
    EXPECT_EQ(run("frobnicate a b"), 2);
    EXPECT_EQ(run("enums " + quoted(in)), 2);
    EXPECT_NE(errors_.find("usage: brennor-cli enums IN OUT\n"), std::string::npos) << errors_;
}

TEST_F(Rewrite, HelpAndVersion) {
    for (const char* words : {"--help", "rewrite --help", "descr-rewrite --help", "enums -h", "--version"}) {
        SCOPED_TRACE(words);
        // Help and version go to stdout, so it is redirected to a file here, and they count as
        // success.
        EXPECT_EQ(run(std::string(words) + " >'" + (folder_ / "out.txt").string() + "'"), 0);
        const std::string printed = contents(folder_ / "out.txt");
        EXPECT_NE(printed.find("brennor-cli"), std::string::npos) << printed;
    }
    run("--version >'" + (folder_ / "out.txt").string() + "'");
    // rfind from position 0 can match only at the very start, so this tests that the output begins
    // with the program's name.
    EXPECT_EQ(contents(folder_ / "out.txt").rfind("brennor-cli ", 0), 0u);
}

} // namespace
