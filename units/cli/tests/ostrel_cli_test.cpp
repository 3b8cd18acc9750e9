// ostrel-cli run as a program: its exit status, its messages on stderr and the file it writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the built program through a shell on input placed in a scratch folder, then checks the exit
// status, the captured text and the bytes written to the .OSTREL file beside the input. A command
// line passes through quoted() and runCli() and comes back as a CliRun, while the fixture makes
// the folder before a test and removes it after. The program puts a header in front of what it
// stores, so several checks compare only the tail of the output. It also refuses to replace
// differing earlier output, so a test that wants another result for the same input first removes
// the .OSTREL file or passes --force.
struct CliRun {
    int status = -1;
    std::string output; // stdout and stderr together
};

// Wraps the text in single quotes so that the shell takes it as one literal word. An apostrophe
// cannot be escaped inside such quotes, so it closes them, adds an escaped apostrophe and opens
// them again: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

// The arguments reach the shell as they stand, which lets one string carry several words; a caller
// must therefore pass each path through quoted(). The pipe carries stdout alone, hence the 2>&1
// that joins stderr to it.
CliRun runCli(const std::string& arguments) {
    CliRun run;
    const std::string command = quoted(OSTREL_CLI) + " " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    // Without a pipe the result keeps status -1 and empty output, so the caller's expectations
    // fail instead of the helper crashing.
    if (!pipe) {
        return run;
    }
    char buffer[512];
    // A line longer than 511 characters arrives in several pieces; appending them without a
    // separator joins it up again.
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        run.output += buffer;
    }
    const int status = ::pclose(pipe);
    // pclose() gives a wait status, not an exit code, so it has to be unpacked. Anything but a
    // normal exit becomes -1, a value no test expects.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class OstrelCli : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests apart when several run at once, in one
        // process or in many.
        folder_ = fs::temp_directory_path() /
                  ("ostrel-cli-" + std::to_string(::getpid()) + "-" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Process ids are reused, so a folder left by a run that ended before TearDown() could
        // still hold files under this name.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

// The table separates two kinds of failure: status 2 for a command line that is wrong in itself,
// and 1 for a well-formed one whose input cannot be used. The paths in it are only strings, so the
// files may be created after it, as long as that happens before the loop; missing.txt is never
// created.
TEST_F(OstrelCli, UsageHelpAndBadInput) {
    const struct {
        std::string arguments;
        int status;
        std::string says;
    } cases[] = {
        {"", 2, "usage: ostrel-cli rewrite IN"},
        {"set", 2, "usage: ostrel-cli rewrite IN"},
        {"--help", 0, "usage: ostrel-cli rewrite IN"},
        {"rewrite --help", 0, "IN"},
        {"--version", 0, "ostrel-cli 0.1.0"},
        {"rewrite", 2, "usage: ostrel-cli rewrite IN"},
        {"rewrite a b", 2, "usage: ostrel-cli rewrite IN"},
        {"--frobnicate", 2, "usage: ostrel-cli rewrite IN"},
        {"frobnicate x", 2, "unknown command 'frobnicate'"},
        {"rewrite " + quoted((folder_ / "missing.txt").string()), 1, "cannot read"},
        {"rewrite " + quoted(folder_.string()), 1, "it is a folder"},
        {"rewrite " + quoted((folder_ / "utf16.txt").string()), 1, "UTF-16"},
        {"rewrite " + quoted((folder_ / "binary.txt").string()), 1, "NUL bytes"},
        {"rewrite " + quoted((folder_ / "empty.txt").string()), 1, "holds no unit"},
        {"set " + quoted((folder_ / "utf16.txt").string()) + " --all --set stat_heat.1=1", 1, "UTF-16"},
    };
    // A UTF-16 file (as a text editor saves "Unicode"), a binary one, and text without a unit.
    std::ofstream(folder_ / "utf16.txt", std::ios::binary)
        << std::string("\xFF\xFEt\0y\0p\0e\0 \0a\0\n\0", 16);
    // The literal is split after \x7F because E is a hexadecimal digit and would be read as part
    // of the escape. The length is given because a string built from a bare literal ends at its
    // first NUL, which would leave none in the file.
    std::ofstream(folder_ / "binary.txt", std::ios::binary) << std::string("type a\n\x7F"
                                                                           "ELF\0\0\x01",
                                                                           13);
    std::ofstream(folder_ / "empty.txt", std::ios::binary) << "; only a comment\n";
    for (const auto& c : cases) {
        const CliRun run = runCli(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.arguments << ": " << run.output;
    }
    // A refused input must leave nothing behind, not even an empty output file.
    EXPECT_FALSE(fs::exists(folder_ / "missing.txt.OSTREL"));
    for (const char* name : {"utf16.txt", "binary.txt", "empty.txt"}) {
        EXPECT_FALSE(fs::exists(folder_ / (std::string(name) + ".OSTREL"))) << name;
    }
}

// Covers both sides of the loss report: a file that reads completely must not bring up the words
// "not kept", and one with known losses must have them counted and located exactly.
TEST_F(OstrelCli, RewriteKeepsWhatTheRecordDoesNotHoldAndNamesWhatIsNotKept) {
    const fs::path in = folder_ / "export_descr_unit.txt";
    fs::copy_file(fs::path(KIT_SOURCE_DIR) / "units/data/tests/data/later_edition.txt", in);
    const CliRun kept = runCli("rewrite " + quoted(in.string()));
    EXPECT_EQ(kept.status, 0) << kept.output;
    EXPECT_EQ(kept.output.find("not kept"), std::string::npos) << kept.output;
    std::ifstream out(in.string() + ".OSTREL", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
    // The leading line break in the search text ties the match to the start of a line, and the
    // trailing one to its end, so the column padding is checked too.
    EXPECT_NE(text.find("\ntype             roman princeps\n"), std::string::npos);
    EXPECT_NE(text.find("\nethnicity        italian\n"), std::string::npos);

    fs::remove(in.string() + ".OSTREL"); // the store of another file: it would not be replaced unasked
    std::ofstream(in, std::ios::binary) << "type a\nstat_heat 2\nstat_heat 3\nstat_fire_delay 2.9\n"
                                        << "type b\nstat_heat 1\nstat_heat 5\n";
    const CliRun lost = runCli("rewrite " + quoted(in.string()));
    EXPECT_EQ(lost.status, 0) << lost.output;
    // Comparing everything before the "missing" heading, rather than searching for it, also proves
    // that no other loss is reported and nothing is printed ahead of the list.
    EXPECT_EQ(lost.output.substr(0, lost.output.find("\n35 lines or values missing")),
              "3 lines not kept as read:\n"
              "  stat_heat: 2 (replaced by a later line; first on line 2)\n"
              "  stat_fire_delay: 1 (a value the field cannot hold as written; first on line 4)")
        << lost.output;
    // Both blocks lack most lines: they are named, with the unit's line, and nothing is made up for them.
    EXPECT_NE(lost.output.find("  a: no dictionary line (unit on line 1)\n"), std::string::npos)
        << lost.output;
    // The list is cut short: of 35 missing entries 20 are named, and the remaining 15 are only
    // counted.
    EXPECT_NE(lost.output.find("  and 15 more\n"), std::string::npos) << lost.output;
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
    // Guards the subtraction in the next check, which would wrap around if the stored text were
    // shorter. It must be strictly longer because a header comes first.
    ASSERT_GT(stored.size(), original.size());
    EXPECT_EQ(stored.substr(stored.size() - original.size()), original);
    // With the first output gone, the comparison below can only see what the canonical run wrote.
    fs::remove(in.string() + ".OSTREL");
    ASSERT_EQ(runCli("rewrite --canonical " + quoted(in.string())).status, 0);
    EXPECT_EQ(slurp(in.string() + ".OSTREL"),
              slurp(fs::path(KIT_SOURCE_DIR) / "units/data/tests/data/writer_expected.txt"));
}

// Feeds the program its own output under another name. Equal bytes from both passes show that
// storing is stable and that a second header is not stacked on the first.
TEST_F(OstrelCli, DemoUnitFileRewritesWithoutLoss) {
    const fs::path in = folder_ / "export_descr_unit.txt";
    fs::copy_file(fs::path(KIT_SOURCE_DIR) / "samples/game/data/export_descr_unit.txt", in);
    const CliRun first = runCli("rewrite " + quoted(in.string()));
    ASSERT_EQ(first.status, 0) << first.output;
    // A rewrite without loss is silent, so any text at all, even a harmless notice, fails here.
    EXPECT_EQ(first.output, "");
    const fs::path again = folder_ / "again.txt";
    fs::copy_file(in.string() + ".OSTREL", again);
    ASSERT_EQ(runCli("rewrite " + quoted(again.string())).status, 0);
    std::ifstream a(in.string() + ".OSTREL", std::ios::binary),
        b(again.string() + ".OSTREL", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}),
              std::string(std::istreambuf_iterator<char>(b), {}));
}

// A file that cannot be opened reads as an empty string, with no error raised.
std::string slurpFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The three units overlap on purpose-relevant lines: a and c share the owner egypt, b and c the
// category cavalry, and only c has a rebalanced block with a second stat_cost line. Each selector
// thus picks a different subset, and an edit that hits the wrong line shows up.
const char* const kUnits = "type             a\n"
                           "category         infantry\n"
                           "stat_cost        1, 460, 100, 60, 80, 460\n"
                           "ownership        egypt, seleucid\n"
                           "\n"
                           "type             b\n"
                           "category         cavalry\n"
                           "stat_cost        1, 200, 100, 60, 80, 200\n"
                           "ownership        romans_julii\n"
                           "\n"
                           "type             c\n"
                           "category         cavalry\n"
                           "stat_cost        1, 300, 100, 60, 80, 300\n"
                           "ownership        egypt\n"
                           "rebalance_statblock\n"
                           "stat_cost        1, 310, 100, 60, 80, 300\n";

// `set` changes exactly the values named on the units selected, lists them and writes FILE.OSTREL as the
// store does.
TEST_F(OstrelCli, SetChangesExactlyTheNamedValuesOfTheSelectedUnits) {
    const fs::path in = folder_ / "export_descr_unit.txt";
    // Values count from 1, so stat_cost.2 of unit a is 460, and scaling by 1.5 gives 690; for c,
    // 300 becomes 450 while the 310 in its rebalanced block stays, as that needs the rebalance.
    // prefix. Setting every category to cavalry counts one change, since b and c hold that value
    // already.
    const struct {
        std::string arguments;
        int status;
        std::string says;
        std::vector<std::pair<std::string, std::string>> lines; // input line -> output line
    } cases[] = {
        {"--unit a --set stat_cost.2=500",
         0,
         "a: stat_cost.2 460 -> 500\n1 value changed in 1 unit selected",
         {{"stat_cost        1, 460,", "stat_cost        1, 500,"}}},
        {"--owned-by egypt --scale stat_cost.2=1.5",
         0,
         "a: stat_cost.2 460 -> 690\nc: stat_cost.2 300 -> 450\n2 values changed in 2 units selected",
         {{"stat_cost        1, 460,", "stat_cost        1, 690,"},
          {"stat_cost        1, 300,", "stat_cost        1, 450,"}}},
        {"--category cavalry --set stat_cost.6=7 --set rebalance.stat_cost.2=320",
         0,
         "b: stat_cost.6 200 -> 7\nb: rebalance.stat_cost.2 skipped: the unit has no such line\n"
         "c: stat_cost.6 300 -> 7\nc: rebalance.stat_cost.2 310 -> 320\n",
         {{"1, 200, 100, 60, 80, 200", "1, 200, 100, 60, 80, 7"},
          {"stat_cost        1, 300, 100, 60, 80, 300", "stat_cost        1, 300, 100, 60, 80, 7"},
          {"1, 310, 100", "1, 320, 100"}}},
        {"--all --set category.1=cavalry",
         0,
         "a: category.1 infantry -> cavalry\n1 value changed in 3 units",
         {{"category         infantry", "category         cavalry"}}},
        {"--unit nobody --set stat_cost.2=1", 1, "no unit", {}},
        {"--all --set category.1=soldiers", 2, "not a category of the game", {}},
        {"--all --set stat_cost.9=1", 2, "'stat_cost' has values 1 to 6", {}},
        {"--all --set stat_cost.2", 2, "is not KEY.N=VALUE", {}},
        {"--all --scale stat_cost.2=x", 2, "is not a factor", {}},
        {"--all", 2, "at least one --set or --scale", {}},
        {"--set stat_cost.2=1", 2, "one of --unit, --owned-by, --category and --all", {}},
        {"--all --unit a --set stat_cost.2=1", 2, "excludes", {}},
    };
    for (const auto& c : cases) {
        // Each case starts from no output and a fresh input; a file left by the case before would
        // be refused as earlier work.
        fs::remove(in.string() + ".OSTREL");
        std::ofstream(in, std::ios::binary) << kUnits;
        const CliRun run = runCli("set " + quoted(in.string()) + " " + c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << ": " << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.arguments << ": " << run.output;
        if (c.status != 0) {
            EXPECT_FALSE(fs::exists(in.string() + ".OSTREL")) << c.arguments;
            continue;
        }
        std::string expected = kUnits;
        // Only the first match is replaced, in text that already carries the earlier pairs, so
        // each search text must be long enough to hit the intended line first.
        for (const auto& [from, to] : c.lines) {
            const std::size_t at = expected.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            expected.replace(at, from.size(), to);
        }
        const std::string written = slurpFile(in.string() + ".OSTREL");
        ASSERT_GE(written.size(), expected.size()) << c.arguments;
        EXPECT_EQ(written.substr(written.size() - expected.size()), expected) << c.arguments;
        // The edits go to the .OSTREL file alone; the input keeps its bytes.
        EXPECT_EQ(slurpFile(in), kUnits);
    }
}

// An IN.OSTREL holding earlier work is not replaced unless --force is given; then it is kept as .bak.
TEST_F(OstrelCli, EarlierWorkIsNeverReplacedUnasked) {
    const fs::path in = folder_ / "export_descr_unit.txt";
    const std::string out = in.string() + ".OSTREL";
    std::ofstream(in, std::ios::binary) << kUnits;
    ASSERT_EQ(runCli("set " + quoted(in.string()) + " --unit a --set stat_cost.2=500").status, 0);
    const std::string firstRun = slurpFile(out);
    // The same run again writes the same bytes: nothing is lost, so nothing is refused.
    EXPECT_EQ(runCli("set " + quoted(in.string()) + " --unit a --set stat_cost.2=500").status, 0);
    // Each of these commands would produce bytes other than those of the first run, so each must
    // be refused, name the way out and leave the stored file untouched.
    for (const std::string& arguments :
         {"set " + quoted(in.string()) + " --unit b --set stat_cost.2=1", "rewrite " + quoted(in.string()),
          "rewrite --canonical " + quoted(in.string())}) {
        const CliRun refused = runCli(arguments);
        EXPECT_EQ(refused.status, 1) << arguments;
        EXPECT_NE(refused.output.find("holds earlier work"), std::string::npos) << refused.output;
        EXPECT_NE(refused.output.find("--force"), std::string::npos) << refused.output;
        EXPECT_EQ(slurpFile(out), firstRun) << arguments;
    }
    // Checked before the forced run, since a refusal must not create a backup either.
    EXPECT_FALSE(fs::exists(out + ".bak"));
    const CliRun forced = runCli("set " + quoted(in.string()) + " --unit b --set stat_cost.2=1 --force");
    EXPECT_EQ(forced.status, 0) << forced.output;
    EXPECT_EQ(slurpFile(out + ".bak"), firstRun);
    EXPECT_NE(slurpFile(out), firstRun);
    // The store of the file as read is no earlier work.
    ASSERT_EQ(runCli("rewrite --force " + quoted(in.string())).status, 0);
    EXPECT_EQ(runCli("rewrite " + quoted(in.string())).status, 0);
}

} // namespace
