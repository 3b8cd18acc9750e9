// brennor-cli descr-rewrite and enums, run as the user runs them.
#include "brennor/descriptions_file.h"

#include "test_files.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

namespace brennor {
namespace {

using testing::dataFile;
using testing::fileBytes;
using testing::TemporaryFolder;

// A failed check prints err beside the status, so the tool's own message explains the failure.
struct CliRun {
    int status;
    std::string err;
};

// Arguments reach the shell unchanged, so callers quote paths with q(). Each run overwrites
// stderr.txt in the folder, and err therefore holds only the latest run's messages. Standard
// output is discarded.
CliRun runCli(const TemporaryFolder& folder, const std::string& arguments) {
    const auto err = folder / "stderr.txt";
    const std::string command = "'" BRENNOR_CLI "' " + arguments + " 2>'" + err.string() + "' >/dev/null";
    const int raw = std::system(command.c_str());
    // std::system returns a wait status, not the exit code, so it has to be unpacked before
    // comparing with 0, 1 or 2. -1 means the shell did not exit normally or could not be started.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, fileBytes(err)};
}

// Keeps spaces and shell characters in a path literal; the path must not contain a single quote
// itself.
std::string q(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

TEST(BrennorCli, DescrRewriteWritesWhatSaveDescrWrites) {
    TemporaryFolder folder;
    const auto out = folder / "export_buildings.txt";
    const CliRun run = runCli(folder, "descr-rewrite " + q(dataFile("windows1252.txt")) + " " + q(out));
    ASSERT_EQ(run.status, 0) << run.err;
    DescriptionList list;
    ASSERT_EQ(readDescriptionsFile(dataFile("windows1252.txt"), list).status, DescriptionsReadStatus::Read);
    // Save Descr without an edit: the file as it was, in its own encoding.
    EXPECT_EQ(fileBytes(out), saveDescriptions(list));
    // The check above would still pass if reading and saving lost the same bytes on both sides;
    // comparing with the input rules that out.
    EXPECT_EQ(fileBytes(out), fileBytes(dataFile("windows1252.txt")));
    // --canonical: Brennor's own layout, UTF-16LE with its header.
    const CliRun canonical =
        runCli(folder, "descr-rewrite --canonical " + q(dataFile("windows1252.txt")) + " " + q(out));
    ASSERT_EQ(canonical.status, 0) << canonical.err;
    // The second run reuses out, so this also needs the earlier output to be replaced.
    EXPECT_EQ(fileBytes(out), writeDescriptions(list));
}

TEST(BrennorCli, EnumsSaysHowManyKeysLostCharacters) {
    TemporaryFolder folder;
    DescriptionList list;
    // The four Cyrillic letters come out as four question marks. The entry with an empty key gets
    // no line and is not counted, hence 1 of 2.
    list.entries = {{"{barracks}", "", ""}, {"{\u0445\u0440\u0430\u043C}", "", ""}, {"", "", "gone"}};
    ASSERT_TRUE(writeDescriptionsFile(folder / "in.txt", list).ok);
    const CliRun run = runCli(folder, "enums " + q(folder / "in.txt") + " " + q(folder / "enums.txt"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(fileBytes(folder / "enums.txt"), "barracks\r\n????\r\n");
    EXPECT_NE(run.err.find("1 of 2 keys"), std::string::npos) << run.err;
}

// Status 1 is a file that cannot be read or written, 2 a wrong argument count.
TEST(BrennorCli, ReportsFailuresAndWrongUsage) {
    TemporaryFolder folder;
    const struct {
        std::string arguments;
        int status;
        const char* says;
    } cases[] = {
        {"descr-rewrite " + q(folder / "missing.txt") + " " + q(folder / "out.txt"), 1, "does not exist"},
        {"enums " + q(folder.path()) + " " + q(folder / "out.txt"), 1, "folder"},
        {"descr-rewrite " + q(dataFile("utf8_bom.txt")) + " " + q(folder / "no" / "out.txt"), 1,
         "No such file or directory"},
        {"descr-rewrite " + q(dataFile("utf8_bom.txt")), 2, "usage"},
        {"enums a b c", 2, "usage"},
    };
    for (const auto& c : cases) {
        const CliRun run = runCli(folder, c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.arguments << ": " << run.err;
    }
    // Covers the first two cases, whose input fails: neither may leave an output file behind.
    EXPECT_FALSE(std::filesystem::exists(folder / "out.txt"));
    EXPECT_EQ(runCli(folder, "enums --help").status, 0);
}

} // namespace
} // namespace brennor
