#include "lantrix/builder.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace lantrix {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

struct RecordingProgress : Progress {
    void setRange(int, int maximum) override { this->maximum = maximum; }
    void setPosition(int position) override { last = position; }
    int maximum = -1;
    int last = -1;
};

class BuilderTest : public ::testing::Test {
protected:
    void SetUp() override { data = dir / "my_mod" / "data"; }
    BuildOptions options() const {
        BuildOptions o;
        o.dataFolder = data.string();
        o.modName = "Mod";
        o.versionText = "1.0";
        return o;
    }
    std::vector<std::pair<std::uint32_t, std::string>> table(const BuildPreparation& prepared) {
        std::vector<std::pair<std::uint32_t, std::string>> out;
        for (const BuildEntry& e : prepared.plan.entries) {
            out.emplace_back(e.record.type, e.record.path);
        }
        return out;
    }

    testing::TempDir dir;
    fs::path data;
};

TEST_F(BuilderTest, StoredPathsStartAtData) {
    writeFile(data / "a.txt", "a");
    writeFile(data / "sub" / "b.txt", "bb");
    fs::create_directories(data / "empty" / "deeper");
    const BuildPreparation prepared = prepareBuild(options());
    ASSERT_EQ(prepared.status, BuildPreparation::Status::Ready) << prepared.message;
    auto records = table(prepared);
    std::sort(records.begin(), records.end());
    EXPECT_EQ(records, (decltype(records){{5, "data\\a.txt"}, {5, "data\\sub\\b.txt"}}));
}

TEST_F(BuilderTest, AFolderNamedLikeDataAboveTheModDoesNotCount) {
    data = dir / "dataman" / "mods" / "legion" / "data";
    writeFile(data / "a.txt", "a");
    const BuildPreparation prepared = prepareBuild(options());
    ASSERT_EQ(prepared.status, BuildPreparation::Status::Ready) << prepared.message;
    EXPECT_EQ(table(prepared), (decltype(table(prepared)){{5, "data\\a.txt"}}));
}

TEST_F(BuilderTest, NameAndVersion) {
    writeFile(data / "a.txt", "a");
    BuildOptions o = options();
    o.modName.clear();
    o.versionText = "1.5";
    const BuildPreparation prepared = prepareBuild(o);
    EXPECT_EQ(prepared.plan.modName, "unamedmod");
    EXPECT_EQ(prepared.plan.version, 1.5f);
    const struct {
        const char* text;
        float version;
    } cases[] = {{"", 0.0f},    {"1.5", 1.5f}, {"  2.25beta", 2.25f}, {"v2", 0.0f}, {"+3", 3.0f},
                 {"-1", -1.0f}, {".5", 0.5f},  {"1e1", 10.0f},        {"\t7", 7.0f}};
    for (const auto& c : cases) {
        EXPECT_EQ(parseVersion(c.text), c.version) << c.text;
    }
}

TEST_F(BuilderTest, VersionThatIsNoNumberIsRefused) {
    writeFile(data / "a.txt", "a");
    const struct {
        const char* text;
        bool number;
    } cases[] = {{"", true},       {"1.5", true},
                 {" 2 ", true},    {"-1", true},
                 {".5", true},     {"10.", true},
                 {"+3", true},     {"v1.2", false},
                 {"1.2b", false},  {"1,5", false},
                 {"1.2.3", false}, {".", false},
                 {"-", false},     {"1e1", false},
                 {"0x10", false},  {"inf", false},
                 {"nan", false},   {"1 2", false},
                 {"1e99", false},  {"999999999999999999999999999999999999999999", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(isVersionNumber(c.text), c.number) << c.text;
        BuildOptions o = options();
        o.versionText = c.text;
        const BuildPreparation prepared = prepareBuild(o);
        if (c.number) {
            EXPECT_EQ(prepared.status, BuildPreparation::Status::Ready) << c.text << ": " << prepared.message;
        } else {
            EXPECT_EQ(prepared.status, BuildPreparation::Status::Refused) << c.text;
            EXPECT_EQ(prepared.message, versionNotNumberMessage(c.text));
        }
    }
    EXPECT_EQ(versionNotNumberMessage("v1.2"),
              "The mod version \"v1.2\" is not a number; type it as digits, such as 1.5.");
}

TEST_F(BuilderTest, FolderMustBeADataFolder) {
    const struct {
        std::string folder;
        BuildPreparation::Status status;
    } cases[] = {
        {"Drag the \"data\" folder of the mod onto this window or navigate to it",
         BuildPreparation::Status::SelectFolder},
        {(dir / "mods" / "mydata").string(), BuildPreparation::Status::SelectFolder},
        {(dir / "mods" / "DATA").string(), BuildPreparation::Status::Refused}, // accepted, but empty
    };
    for (const auto& c : cases) {
        BuildOptions o = options();
        o.dataFolder = c.folder;
        const BuildPreparation prepared = prepareBuild(o);
        EXPECT_EQ(prepared.status, c.status) << c.folder;
        EXPECT_EQ(prepared.message, c.status == BuildPreparation::Status::SelectFolder
                                        ? std::string(kSelectDataFolder)
                                        : std::string(kEmptyDataFolder))
            << c.folder;
    }
}

TEST_F(BuilderTest, ProgramSlotsOrderTheTable) {
    writeFile(data / "setup.exe", "s");
    writeFile(data / "x.txt", "x");
    writeFile(data / "cleanup.exe", "c");
    BuildOptions o = options();
    o.preInstall = "data/setup.exe";
    o.preUninstall = "data\\preun.exe";
    o.postInstall = "data\\postinst.exe";
    o.postUninstall = "DATA\\Cleanup.exe";
    o.filesToRemove = "data/old.txt\r\n\r\ndata\\maps\\old_map.tga\n";
    const BuildPreparation prepared = prepareBuild(o);
    ASSERT_EQ(prepared.status, BuildPreparation::Status::Ready) << prepared.message;
    EXPECT_EQ(table(prepared), (decltype(table(prepared)){
                                   {7, "data\\preun.exe"},
                                   {5, "data\\setup.exe"},
                                   {6, "data\\setup.exe"},
                                   {5, "data\\x.txt"},
                                   {7, "DATA\\Cleanup.exe"},
                                   {5, "data\\cleanup.exe"},
                                   {6, "data\\postinst.exe"},
                                   {8, "data\\old.txt"},
                                   {8, "data\\maps\\old_map.tga"},
                               }));
}

TEST_F(BuilderTest, ProgramSlotsWithoutTheirFile) {
    writeFile(data / "x.txt", "x");
    BuildOptions o = options();
    o.preInstall = "data\\missing.exe";
    o.postUninstall = "data\\gone.exe";
    const BuildPreparation prepared = prepareBuild(o);
    ASSERT_EQ(prepared.status, BuildPreparation::Status::Ready) << prepared.message;
    EXPECT_EQ(table(prepared), (decltype(table(prepared)){
                                   {6, "data\\missing.exe"}, {5, "data\\x.txt"}, {7, "data\\gone.exe"}}));
}

TEST_F(BuilderTest, RefusedInput) {
    writeFile(data / "a.txt", "a");
    const struct {
        const char* what;
        std::string removals;
        std::string preInstall;
        std::string message;
    } cases[] = {
        {"removal outside data", "old.txt", "", std::string(kRemovalMustStartAtData)},
        {"removal climbing out", "data\\..\\..\\boot.ini", "", std::string(kRemovalMustStartAtData)},
        {"absolute removal", "C:\\Games\\data\\x.txt", "", std::string(kRemovalMustStartAtData)},
        {"removal of a packed file", "DATA/A.TXT", "",
         std::string(kDuplicatePath) + "data\\a.txt and DATA\\A.TXT"},
        {"removal twice", "data\\x.txt\ndata/x.txt", "",
         std::string(kDuplicatePath) + "data\\x.txt and data\\x.txt"},
        {"removal of the folder of a packed file", "data\\", "", std::string(kNestedPath) + "data\\a.txt"},
        {"program climbing out", "", "data\\..\\..\\evil.exe",
         std::string(kUnsafePath) + "data\\..\\..\\evil.exe"},
    };
    for (const auto& c : cases) {
        BuildOptions o = options();
        o.filesToRemove = c.removals;
        o.preInstall = c.preInstall;
        const BuildPreparation prepared = prepareBuild(o);
        EXPECT_EQ(prepared.status, BuildPreparation::Status::Refused) << c.what;
        EXPECT_EQ(prepared.message, c.message) << c.what;
    }
}

TEST_F(BuilderTest, TwoFilesForOneTargetAreRefusedByName) {
    writeFile(data / "Units.txt", "1");
    writeFile(data / "units.txt", "2");
    const BuildPreparation prepared = prepareBuild(options());
    EXPECT_EQ(prepared.status, BuildPreparation::Status::Refused);
    EXPECT_EQ(prepared.message.rfind(std::string(kDuplicatePath), 0), 0u) << prepared.message;
    EXPECT_NE(prepared.message.find("data\\Units.txt"), std::string::npos);
    EXPECT_NE(prepared.message.find("data\\units.txt"), std::string::npos);
}

TEST_F(BuilderTest, BackupLeftInTheModFolderIsRefused) {
    writeFile(data / "units.txt", "1");
    writeFile(data / "units.txt_BACKUP_BY_INSTALLER_DONOT_DELETE", "the game's own file");
    const BuildPreparation prepared = prepareBuild(options());
    EXPECT_EQ(prepared.status, BuildPreparation::Status::Refused);
    EXPECT_EQ(prepared.message,
              std::string(kUnsafePath) + "data\\units.txt_BACKUP_BY_INSTALLER_DONOT_DELETE");
}

TEST_F(BuilderTest, FileNameWithAColonIsRefused) {
    writeFile(data / "a:b.txt", "1");
    const BuildPreparation prepared = prepareBuild(options());
    EXPECT_EQ(prepared.status, BuildPreparation::Status::Refused);
    EXPECT_EQ(prepared.message, std::string(kUnsafePath) + "data\\a:b.txt");
}

TEST_F(BuilderTest, WritesThePackageAndReplacesAnOldOne) {
    writeFile(data / "a.txt", "abc");
    writeFile(data / "sub" / "big.bin", std::string(3u << 20, '\x7F'));
    const fs::path out = dir / "out.rmd";
    writeFile(out, "an older package");
    BuildOptions o = options();
    o.filesToRemove = "data\\old.txt";
    const BuildPreparation prepared = prepareBuild(o);
    ASSERT_EQ(prepared.status, BuildPreparation::Status::Ready);
    RecordingProgress progress;
    const BuildResult result = writePackageFile(prepared.plan, out, &progress);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.messages, std::vector<std::string>{std::string(kPackageCreated)});
    EXPECT_EQ(progress.maximum, 10);
    EXPECT_EQ(progress.last, 10);
    const PackageRead read = readPackageFile(out);
    ASSERT_TRUE(read) << read.error;
    EXPECT_EQ(read.package->header.displayText(), "Mod v1.00");
    const std::string bytes = readFile(out);
    for (std::size_t i = 0; i < read.package->records.size(); ++i) {
        const Record& r = read.package->records[i];
        const std::string content = bytes.substr(read.package->contentOffset(i), r.size);
        if (r.path == "data\\a.txt") {
            EXPECT_EQ(content, "abc");
        } else if (r.path == "data\\sub\\big.bin") {
            EXPECT_EQ(content, std::string(3u << 20, '\x7F'));
        } else {
            EXPECT_EQ(r, (Record{kRemovalRecord, 0, kReservedWord, "data\\old.txt"}));
        }
    }
    EXPECT_EQ(testing::snapshot(dir.path()).count("out.rmd"), 1u);
}

TEST_F(BuilderTest, VanishedSourceFailsCleanly) {
    writeFile(data / "a.txt", "abc");
    writeFile(data / "b.txt", "def");
    const BuildPreparation prepared = prepareBuild(options());
    ASSERT_EQ(prepared.status, BuildPreparation::Status::Ready);
    fs::remove(data / "b.txt");
    const fs::path out = dir / "out.rmd";
    writeFile(out, "an older package");
    const BuildResult result = writePackageFile(prepared.plan, out);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.messages, (std::vector<std::string>{sourceFailedMessage((data / "b.txt").string()),
                                                         std::string(kPackageFailed)}));
    EXPECT_EQ(sourceFailedMessage("/m/data/b.txt"), "Failed to open file /m/data/b.txt Aborting.");
    // The older package stays, and no partial file is left behind.
    const testing::Tree tree = testing::snapshot(dir.path());
    EXPECT_EQ(readFile(out), "an older package");
    EXPECT_EQ(std::count_if(tree.begin(), tree.end(),
                            [](const auto& e) { return e.first.find(".part") != std::string::npos; }),
              0);
}

TEST_F(BuilderTest, PackageFileThatCannotBeCreated) {
    writeFile(data / "a.txt", "abc");
    const BuildPreparation prepared = prepareBuild(options());
    for (const fs::path& out : {dir / "no such folder" / "out.rmd", dir.path()}) {
        const BuildResult result = writePackageFile(prepared.plan, out);
        EXPECT_FALSE(result.ok) << out;
        EXPECT_EQ(result.messages, std::vector<std::string>{std::string(kPackageOpenFailed)}) << out;
    }
}

} // namespace
} // namespace lantrix
