// lantrix-cli end to end on temporary folders: the built program is run as a user would run it.
#include "lantrix/installer.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using lantrix::testing::readFile;
using lantrix::testing::writeFile;

struct CliRun {
    int status;
    std::string out;
    std::string err;
};

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

class CliTest : public ::testing::Test {
protected:
    CliRun cli(const std::string& args) {
        const std::string command = "cd " + quote(dir.path().string()) + " && " + quote(LANTRIX_CLI) + " " +
                                    args + " >" + quote((dir / "out.txt").string()) + " 2>" +
                                    quote((dir / "err.txt").string());
        const int raw = std::system(command.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(dir / "out.txt"), readFile(dir / "err.txt")};
    }
    void SetUp() override {
        writeFile(dir / "mod/data/export_descr_unit.txt", "mod units");
        writeFile(dir / "mod/data/sub/new.txt", "new");
        writeFile(dir / "game/data/export_descr_unit.txt", "game units");
        writeFile(dir / "game/data/old.txt", "old");
    }
    lantrix::testing::TempDir dir;
};

TEST_F(CliTest, PackInfoInstallListUninstall) {
    CliRun r = cli("pack mod/data 'game/Legions of Bronze.rmd' --name 'Legions of Bronze' --version 1.0 "
                   "--remove data/old.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Successfully created RMOD!\n");

    r = cli("info 'game/Legions of Bronze.rmd'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Legions of Bronze v1.00\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("8 removal\tsize 0\treserved FFFFFFFF\tdata\\old.txt\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(": ok\n"), std::string::npos) << r.out;

    const lantrix::testing::Tree before = lantrix::testing::snapshot(dir / "game/data");
    r = cli("install 'Legions of Bronze.rmd' --game game");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir / "game/data/export_descr_unit.txt"), "mod units");
    const std::string game = fs::canonical(dir / "game").string() + "/";
    EXPECT_EQ(readFile(dir / "game/switcher.ini"),
              "1\r\r\n" + game + "Legions of Bronze.rmd\r\r\nRome Directory=RomeTW.exe\r\n");

    r = cli("list --game game");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Available mods:\n  Legions of Bronze v1.00\tLegions of Bronze.rmd\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Current mod:\n  Legions of Bronze v1.00\t" + game + "Legions of Bronze.rmd\n"),
              std::string::npos)
        << r.out;

    r = cli("install 'game/Legions of Bronze.rmd' --game game");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "The mod you are trying to install conflicts with " + game +
                         "Legions of Bronze.rmd which is already installed!\n");

    r = cli("uninstall 'Legions of Bronze.rmd' --game game");
    ASSERT_EQ(r.status, 0) << r.err;
    lantrix::testing::Tree after = lantrix::testing::snapshot(dir / "game/data");
    after.erase("sub");
    EXPECT_EQ(after, before);
    r = cli("list --game game");
    EXPECT_NE(r.out.find("Current mod:\n  No mod currently installed\n"), std::string::npos) << r.out;
    const std::string log = readFile(dir / "game/errorLog.txt");
    EXPECT_NE(log.find("---Successfully installed rmd package\r\n"), std::string::npos);
    EXPECT_NE(log.find("---Successfully uninstalled rmd package\r\n"), std::string::npos);
}

TEST_F(CliTest, Conflicts) {
    writeFile(dir / "other/data/Export_Descr_Unit.TXT", "x");
    writeFile(dir / "third/data/x.txt", "x");
    ASSERT_EQ(cli("pack mod/data a.rmd").status, 0);
    ASSERT_EQ(cli("pack other/data b.rmd").status, 0);
    ASSERT_EQ(cli("pack third/data c.rmd").status, 0);
    CliRun r = cli("conflicts a.rmd b.rmd");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "data\\export_descr_unit.txt\n");
    r = cli("conflicts a.rmd c.rmd");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(cli("conflicts a.rmd missing.rmd").status, 1);
}

TEST_F(CliTest, FailuresAndUsage) {
    const struct {
        const char* args;
        int status;
        std::string err;
    } cases[] = {
        {"pack mod a.rmd", 1, "You must first select the mod \"DATA\" folder!\n"},
        {"pack mod/data a.rmd --remove old.txt", 1, "All filenames to be deleted must start at data\\\n"},
        {"pack mod/data nofolder/a.rmd", 1, "Failed to open file!\n"},
        {"install missing.rmd --game game", 1,
         "Failed to install mod package! Check errorlog.txt for more details.\nNothing was changed.\n"},
        {"info missing.rmd", 1, "Bad fp passed to read header fn\n"},
        {"frobnicate", 2, ""},
        {"pack mod/data", 2, ""},
        {"pack mod/data a.rmd --colour red", 2, ""},
        {"conflicts a.rmd", 2, ""},
        {"install", 2, ""},
        {"list extra", 2, ""},
        {"recover --game", 2, ""},
        {"", 2, ""},
    };
    for (const auto& c : cases) {
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err) << c.args;
        } else {
            EXPECT_NE(r.err.find("usage: lantrix-cli"), std::string::npos) << c.args;
        }
    }
    for (const char* asking : {"--help", "install --help", "help"}) {
        const CliRun help = cli(asking);
        EXPECT_EQ(help.status, 0) << asking;
        EXPECT_NE(help.out.find("usage: lantrix-cli pack DATA_DIR OUT.rmd"), std::string::npos) << asking;
        EXPECT_NE(help.out.find("lantrix-cli recover [--game DIR]"), std::string::npos) << asking;
    }
    const CliRun version = cli("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("lantrix-cli ", 0), 0u) << version.out;
    EXPECT_EQ(cli("frobnicate").err.rfind("lantrix-cli: unknown command 'frobnicate'\n", 0), 0u);
}

// Whatever a command prints, on success or failure, ends its last line, so a shell prompt or the next
// command's output never runs on after it.
TEST_F(CliTest, EveryMessageEndsTheLine) {
    writeFile(dir / "game/broken.rmd", "RMDV garbage");
    const char* const runs[] = {
        "pack mod/data game/a.rmd --name A --version 1.0",
        "pack mod/data game/a.rmd --remove old.txt",
        "pack mod a.rmd",
        "info game/a.rmd",
        "info game/broken.rmd",
        "list --game game",
        "install a.rmd --game game",
        "install a.rmd --game game",
        "install broken.rmd --game game",
        "conflicts game/a.rmd game/broken.rmd",
        "conflicts game/a.rmd game/a.rmd",
        "list --game game",
        "uninstall a.rmd --game game",
        "uninstall a.rmd --game game",
        "install a.rmd --game nowhere",
        "frobnicate",
        "--help",
    };
    for (const char* args : runs) {
        const CliRun r = cli(args);
        EXPECT_FALSE(r.out.empty() && r.err.empty()) << args;
        EXPECT_TRUE(r.out.empty() || r.out.back() == '\n') << args << ": " << r.out;
        EXPECT_TRUE(r.err.empty() || r.err.back() == '\n') << args << ": " << r.err;
    }
}

} // namespace
