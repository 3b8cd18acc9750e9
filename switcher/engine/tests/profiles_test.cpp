// Profiles: their file format, saving, listing and deleting them, and switching between two sets of packages
// in one change.
#include "lantrix/game_operations.h"
#include "lantrix/install_record.h"
#include "lantrix/layers.h"
#include "lantrix/package.h"
#include "lantrix/path_resolver.h"
#include "lantrix/profiles.h"
#include "lantrix/state.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace lantrix {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

TEST(ProfileFormat, ReadsWhatItWritesAndRefusesDamage) {
    // The name mixes what the format must carry: spaces and a plus stay as they are, bytes above
    // 0x7F pass unchanged, and the percent sign, which starts an escape, is written as %25.
    const Profile profile{"Big mod + economy 100% \xE9t\xE9",
                          {{"base.rmd", "Base v1.00"}, {"/mods/elsewhere/sub.rmd", "Sub v0.50"}}};
    const std::string text = formatProfile(profile);
    // Fields are parted by tabs, one package to a line, and the end line repeats the number of
    // packages so that lost lines are noticed.
    EXPECT_EQ(text,
              "lantrix profile 1\nname\tBig mod + economy 100%25 \xE9t\xE9\npackage\tbase.rmd\tBase v1.00\n"
              "package\t/mods/elsewhere/sub.rmd\tSub v0.50\nend\t2\n");
    const ProfileRead read = parseProfile(text);
    ASSERT_TRUE(read) << read.error;
    EXPECT_EQ(*read.profile, profile);
    EXPECT_TRUE(parseProfile("lantrix profile 1\nname\tplain\nend\t0\n"));

    const struct {
        const char* what;
        std::string bytes;
        const char* says;
    } damaged[] = {
        {"empty", "", "first line"},
        {"another version", "lantrix profile 2" + text.substr(text.find('\n')), "unknown version"},
        {"cut short", text.substr(0, text.size() - 1), "cut short"},
        {"no end line", text.substr(0, text.rfind("end\t")), "no end line"},
        {"wrong count", text.substr(0, text.rfind("end\t")) + "end\t3\n", "end line"},
        {"line after the end", text + "package\tx.rmd\tx\n", "line 5"},
        {"bad escape", "lantrix profile 1\nname\ta%G1\nend\t0\n", "line 2"},
        {"empty name", "lantrix profile 1\nname\t\nend\t0\n", "line 2"},
        {"empty package", "lantrix profile 1\nname\ta\npackage\t\tx\nend\t1\n", "line 3"},
    };
    for (const auto& c : damaged) {
        const ProfileRead r = parseProfile(c.bytes);
        EXPECT_FALSE(r) << c.what;
        EXPECT_NE(r.error.find(c.says), std::string::npos) << c.what << ": " << r.error;
    }
}

// The part kept is the longest start of the wanted list found in the same order among the
// installed packages. For {a, b, c} to {a, c, d}, a matches, b is skipped, c matches and d is
// absent: b is uninstalled and d installed. New packages go on top, so nothing wanted above a
// missing package can stay; a new base under a and b therefore takes both off, top first.
TEST(ProfileSwitchSteps, KeepTheLongestStartInstalledInOrder) {
    const fs::path game = "/g";
    const std::string a = "/g/a.rmd", b = "/g/b.rmd", c = "/g/c.rmd", d = "/g/d.rmd";
    using List = std::vector<std::string>;
    const struct {
        List installed;
        List wanted;
        List uninstall;
        List install;
    } cases[] = {
        {{a, b}, {a, b}, {}, {}},               // already the set
        {{a, b}, {a, c}, {b}, {c}},             // the base stays
        {{a, b, c}, {a, c, d}, {b}, {d}},       // b leaves from under c
        {{a, b}, {b, a}, {a}, {a}},             // another order: b stays, a goes on top of it
        {{a, b}, {b}, {a}, {}},                 // the base leaves from under b
        {{}, {a, b}, {}, {a, b}},               // from the plain game
        {{a, b, c}, {}, {c, b, a}, {}},         // to the plain game, top first
        {{a, b}, {c, a, b}, {b, a}, {c, a, b}}, // a new base under both
    };
    for (const auto& t : cases) {
        const SwitchSteps steps = switchSteps(game, t.installed, t.wanted);
        EXPECT_EQ(steps.uninstall, t.uninstall);
        EXPECT_EQ(steps.install, t.install);
    }
}

// A throwaway game folder with two original data files and three packages, of which base.rmd and
// sub.rmd both hold data\a.txt and other.rmd holds only data\b.txt.
class ProfilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        game = dir / "game";
        writeFile(game / "data/a.txt", "game A");
        writeFile(game / "data/b.txt", "game B");
        writeFile(game / "RomeTW.exe", "MZ");
        // The file name serves as the mod name too, which is why saved profiles show base.rmd
        // v1.00 as the display text.
        auto package = [&](const char* file, std::vector<Record> records, std::vector<std::string> contents) {
            writeFile(game / file, packageBytes(file, 1.0f, std::move(records), std::move(contents)));
        };
        package("base.rmd",
                {{kFileRecord, 0, kReservedWord, "data\\a.txt"},
                 {kFileRecord, 0, kReservedWord, "data\\base.txt"}},
                {"base A", "base only"});
        package("sub.rmd", {{kFileRecord, 0, kReservedWord, "data\\a.txt"}}, {"sub A"});
        package("other.rmd", {{kFileRecord, 0, kReservedWord, "data\\b.txt"}}, {"other B"});
        // Kept beside the game folder and not in it, so entries written by a refused switch do not
        // upset the snapshots of the game.
        log.open(dir / "errorLog.txt");
    }

    std::vector<std::string> installed() {
        std::vector<std::string> names;
        // The state is read anew on each call, lowest package first, and cut to file names so that
        // the temporary folder does not appear in the expected lists.
        for (const std::string& p : readState(game).installed) {
            names.push_back(fs::path(p).filename().string());
        }
        return names;
    }

    testing::TempDir dir;
    fs::path game;
    ErrorLog log;
};

TEST_F(ProfilesTest, SaveListShowDeleteAndSwitchBackAndForth) {
    const testing::Tree plain = testing::snapshot(game / "data");
    ASSERT_TRUE(saveProfile(game, "plain", log).ok);
    ASSERT_TRUE(installIntoGame(game, game / "base.rmd", log).ok);
    // sub.rmd replaces the data\a.txt that base.rmd has just put in place, so the order of these
    // two installs decides what the file holds.
    ASSERT_TRUE(installOnTop(game, game / "sub.rmd", log).ok);
    const ProfileResult saved = saveProfile(game, "Base + sub", log);
    ASSERT_TRUE(saved.ok) << saved.message;
    EXPECT_EQ(saved.message, "Saved profile \"Base + sub\" (2 packages).");
    // A package inside the game folder is stored by file name alone, without the folder.
    EXPECT_EQ(readFile(profileFile(game, "Base + sub")),
              "lantrix profile 1\nname\tBase + sub\npackage\tbase.rmd\tbase.rmd v1.00\n"
              "package\tsub.rmd\tsub.rmd v1.00\nend\t2\n");
    const testing::Tree stacked = testing::snapshot(game / "data");

    OperationResult r = switchProfile(game, "plain", log);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(installed().empty());
    ASSERT_TRUE(installIntoGame(game, game / "other.rmd", log).ok);
    ASSERT_TRUE(saveProfile(game, "other", log).ok);

    // Saved in the order plain, Base + sub, other, but listed by name.
    ProfileListing listing = listProfiles(game);
    ASSERT_EQ(listing.profiles.size(), 3u);
    EXPECT_EQ(listing.profiles[0].name, "Base + sub");
    EXPECT_EQ(listing.profiles[1].name, "other");
    EXPECT_EQ(listing.profiles[2].name, "plain");
    EXPECT_TRUE(listing.problems.empty());

    // One call takes other.rmd off and puts two packages on, and the data folder must match the
    // stack built step by step earlier.
    r = switchProfile(game, "Base + sub", log);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(installed(), (std::vector<std::string>{"base.rmd", "sub.rmd"}));
    testing::Tree now = testing::snapshot(game / "data");
    EXPECT_EQ(now, stacked);
    // Switching to the set that is installed changes nothing.
    const testing::Tree before = testing::snapshot(game);
    r = switchProfile(game, "Base + sub", log);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(testing::snapshot(game), before);

    r = switchProfile(game, "plain", log);
    ASSERT_TRUE(r.ok) << r.message;
    now = testing::snapshot(game / "data");
    EXPECT_EQ(now, plain);

    const ProfileResult shown = readProfile(game, "other");
    ASSERT_TRUE(shown.ok) << shown.message;
    EXPECT_EQ(shown.profile.packages, (std::vector<ProfilePackage>{{"other.rmd", "other.rmd v1.00"}}));
    ASSERT_TRUE(deleteProfile(game, "other", log).ok);
    EXPECT_FALSE(fs::exists(profileFile(game, "other")));
    EXPECT_FALSE(readProfile(game, "other").ok);
    EXPECT_EQ(deleteProfile(game, "other", log).message, "No profile named \"other\".");
}

TEST_F(ProfilesTest, ASwitchThatCannotBeDoneIsRefusedBeforeAnythingChanges) {
    ASSERT_TRUE(installIntoGame(game, game / "other.rmd", log).ok);
    ASSERT_TRUE(saveProfile(game, "other", log).ok);
    // Written directly instead of through saveProfile. The first package exists and the second
    // does not, so the check must cover the whole list before base.rmd is installed.
    writeFile(profileFile(game, "gone"),
              formatProfile({"gone", {{"base.rmd", "Base"}, {"missing.rmd", "Missing v1.00"}}}));
    writeFile(profileFile(game, "damaged"), "lantrix profile 1\nname\tdamaged\n");
    const testing::Tree before = testing::snapshot(game);
    const struct {
        const char* name;
        std::string says;
    } cases[] = {
        {"gone", "The profile names a package file that is gone: " + gameFolderText(game) + "missing.rmd"},
        {"damaged", "damaged profile (no end line)"},
        {"nobody", "No profile named \"nobody\"."},
    };
    for (const auto& c : cases) {
        const OperationResult r = switchProfile(game, c.name, log);
        EXPECT_FALSE(r.ok) << c.name;
        // A result of 0 means the message starts with this text; a match further in would not be
        // found from position 0.
        EXPECT_EQ(r.message.rfind("Failed to switch to profile \"" + std::string(c.name) + "\"!", 0), 0u)
            << r.message;
        EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
        EXPECT_NE(r.message.find(kNothingChanged), std::string::npos) << r.message;
        EXPECT_EQ(testing::snapshot(game), before) << c.name;
    }
    // A damaged profile file is listed as a problem, the others as profiles.
    const ProfileListing listing = listProfiles(game);
    ASSERT_EQ(listing.problems.size(), 1u);
    EXPECT_NE(listing.problems[0].find("damaged profile"), std::string::npos) << listing.problems[0];
    // These are other and gone: a profile whose package file is missing still parses, so it is
    // listed as usual and fails only when switched to.
    EXPECT_EQ(listing.profiles.size(), 2u);
    // Names that cannot name a profile.
    for (const std::string& bad : {std::string(), std::string("a\nb"), std::string(101, 'x')}) {
        const ProfileResult r = saveProfile(game, bad, log);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.message.empty());
    }
    EXPECT_EQ(testing::snapshot(game), before);
}

} // namespace
} // namespace lantrix
