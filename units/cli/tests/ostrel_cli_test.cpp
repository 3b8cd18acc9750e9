// ostrel-cli run as a program: its exit status, its messages on stderr and the file it writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct CliRun {
    int status = -1;
    std::string output; // stdout and stderr together
};

std::string quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

CliRun runCli(const std::string& arguments) {
    CliRun run;
    const std::string command = quoted(OSTREL_CLI) + " " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        return run;
    }
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        run.output += buffer;
    }
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class OstrelCli : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("ostrel-cli-" + std::to_string(::getpid()) + "-" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

TEST_F(OstrelCli, UsageHelpAndBadInput) {
    const struct {
        std::string arguments;
        int status;
        std::string says;
    } cases[] = {
        {"", 2, "usage: ostrel-cli rewrite IN"},
        {"--help", 0, "usage: ostrel-cli rewrite IN"},
        {"rewrite --help", 0, "IN"},
        {"--version", 0, "ostrel-cli 0.1.0"},
        {"rewrite", 2, "usage: ostrel-cli rewrite IN"},
        {"rewrite a b", 2, "usage: ostrel-cli rewrite IN"},
        {"--frobnicate", 2, "usage: ostrel-cli rewrite IN"},
        {"frobnicate x", 2, "unknown command 'frobnicate'"},
        {"rewrite " + quoted((folder_ / "missing.txt").string()), 1, "cannot read"},
        {"rewrite " + quoted(folder_.string()), 1, "it is a folder"},
    };
    for (const auto& c : cases) {
        const CliRun run = runCli(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.arguments << ": " << run.output;
    }
    EXPECT_FALSE(fs::exists(folder_ / "missing.txt.OSTREL"));
}

TEST_F(OstrelCli, RewriteKeepsWhatTheRecordDoesNotHoldAndNamesWhatIsNotKept) {
    const fs::path in = folder_ / "export_descr_unit.txt";
    fs::copy_file(fs::path(KIT_SOURCE_DIR) / "units/data/tests/data/later_edition.txt", in);
    const CliRun kept = runCli("rewrite " + quoted(in.string()));
    EXPECT_EQ(kept.status, 0) << kept.output;
    EXPECT_EQ(kept.output, "");
    std::ifstream out(in.string() + ".OSTREL", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\ntype             roman princeps\n"), std::string::npos);
    EXPECT_NE(text.find("\nethnicity        italian\n"), std::string::npos);

    std::ofstream(in, std::ios::binary) << "type a\nstat_heat 2\nstat_heat 3\nstat_fire_delay 2.9\n"
                                        << "type b\nstat_heat 1\nstat_heat 5\n";
    const CliRun lost = runCli("rewrite " + quoted(in.string()));
    EXPECT_EQ(lost.status, 0) << lost.output;
    EXPECT_EQ(lost.output,
              "3 lines not kept as read:\n"
              "  stat_heat: 2 (replaced by a later line; first on line 2)\n"
              "  stat_fire_delay: 1 (a value the field cannot hold as written; first on line 4)\n");
}

// `rewrite` stores the file as read; `--canonical` gives the writer's full layout, byte for byte.
TEST_F(OstrelCli, RewriteKeepsTheLinesAsReadAndCanonicalLaysThemOut) {
    const fs::path in = folder_ / "export_descr_unit.txt";
    fs::copy_file(fs::path(KIT_SOURCE_DIR) / "units/data/tests/data/writer_input.txt", in);
    auto slurp = [](const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    const std::string original = slurp(in);
    ASSERT_EQ(runCli("rewrite " + quoted(in.string())).status, 0);
    const std::string stored = slurp(in.string() + ".OSTREL");
    ASSERT_GT(stored.size(), original.size());
    EXPECT_EQ(stored.substr(stored.size() - original.size()), original);
    fs::remove(in.string() + ".OSTREL");
    ASSERT_EQ(runCli("rewrite --canonical " + quoted(in.string())).status, 0);
    EXPECT_EQ(slurp(in.string() + ".OSTREL"),
              slurp(fs::path(KIT_SOURCE_DIR) / "units/data/tests/data/writer_expected.txt"));
}

TEST_F(OstrelCli, DemoUnitFileRewritesWithoutLoss) {
    const fs::path in = folder_ / "export_descr_unit.txt";
    fs::copy_file(fs::path(KIT_SOURCE_DIR) / "samples/game/data/export_descr_unit.txt", in);
    const CliRun first = runCli("rewrite " + quoted(in.string()));
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_EQ(first.output, "");
    const fs::path again = folder_ / "again.txt";
    fs::copy_file(in.string() + ".OSTREL", again);
    ASSERT_EQ(runCli("rewrite " + quoted(again.string())).status, 0);
    std::ifstream a(in.string() + ".OSTREL", std::ios::binary),
        b(again.string() + ".OSTREL", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}),
              std::string(std::istreambuf_iterator<char>(b), {}));
}

} // namespace
