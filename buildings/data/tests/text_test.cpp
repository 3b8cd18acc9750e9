// The model's texts view the bytes its store keeps: what is copied out of a model, or kept across a new
// reading, a copy assignment or a move, must stay readable (the sanitizer build catches a dangling view).
#include "brennor/building_reader.h"
#include "brennor/building_writer.h"
#include "brennor/text.h"

#include "test_files.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace brennor {
namespace {

using testing::fileWithCapabilities;

constexpr const char* kLongName = "barbarian infantry of the far north"; // longer than a text held in place

std::string unitFile() {
    return fileWithCapabilities(
        std::string("                recruit \"") + kLongName +
        "\"  0  requires factions { barbarian, germans, } and hidden_resource forest\r\n"
        "                agent spy  0  requires factions { barbarian, }\r\n");
}

const Capability& firstCapability(const BuildingModel& model) {
    return model.complexes.at(0).levels.at(0).capabilities.at(0);
}

TEST(TextTest, HoldsShortTextsInPlaceAndLongOnesOnItsOwn) {
    struct Case {
        std::string bytes;
    };
    const Case cases[] = {{""},
                          {"a"},
                          {std::string(Text::kInlineSize, 'x')},
                          {std::string(Text::kInlineSize + 1, 'y')},
                          {std::string(1000, 'z')},
                          {std::string("with\0zero", 9)}};
    for (const Case& c : cases) {
        Text text(c.bytes);
        EXPECT_EQ(text, c.bytes);
        EXPECT_EQ(text.size(), c.bytes.size());
        Text copy = text;
        Text moved = std::move(text);
        EXPECT_EQ(copy, c.bytes);
        EXPECT_EQ(moved, c.bytes);
        copy = moved;
        moved = "other";
        EXPECT_EQ(copy, c.bytes);
        EXPECT_EQ(moved, "other");
        copy = copy.view().substr(0, c.bytes.size() / 2); // assigned from its own bytes
        EXPECT_EQ(copy, c.bytes.substr(0, c.bytes.size() / 2));
    }
}

TEST(TextTest, TheStoreViewsItsFileAndCopiesWhatLiesElsewhere) {
    TextStore store;
    std::string& file = store.keepFile(std::string("some words that are long enough to be viewed"));
    const Text inFile = store.text(std::string_view(file).substr(5, 30));
    std::string elsewhere(40, 'e');
    const Text copied = store.text(elsewhere);
    elsewhere.assign(40, 'f'); // the store's copy does not follow
    EXPECT_EQ(inFile, "words that are long enough to ");
    EXPECT_EQ(inFile.data(), file.data() + 5);
    EXPECT_EQ(copied, std::string(40, 'e'));
    const Text copyOfView = inFile; // bytes of its own
    EXPECT_NE(copyOfView.data(), inFile.data());
    store.clear();
    EXPECT_EQ(copyOfView, "words that are long enough to ");
}

TEST(TextTest, AnOverlongTextIsHeldOnItsOwn) {
    // One comment line of more than 16 MiB is longer than a view can say.
    const std::string comment = ";" + std::string((std::size_t{1} << 24) + 10, 'c');
    BuildingModel model;
    ASSERT_TRUE(readBuildingData(comment + "\r\n", model).complete());
    ASSERT_EQ(model.kept.size(), 1u);
    EXPECT_EQ(model.kept[0].text, comment);
    EXPECT_EQ(writeBuildingData(model), "hidden_resources \r\n" + comment + "\r\n");
}

TEST(TextTest, CopiesOutliveTheModelTheyCameFrom) {
    std::optional<Capability> capability;
    std::optional<Level> level;
    std::optional<Complex> complex;
    std::optional<BuildingModel> copy;
    {
        BuildingModel model;
        ASSERT_TRUE(readBuildingData(unitFile(), model).complete());
        capability = firstCapability(model);
        level = model.complexes[0].levels[0];
        complex = model.complexes[0];
        copy = model;
    }
    EXPECT_EQ(capability->name, kLongName);
    EXPECT_EQ(capability->otherRequirements, "and hidden_resource forest ");
    EXPECT_EQ(level->capabilities[1].factions, "barbarian, ");
    EXPECT_EQ(complex->levels[0].capabilities[0].factions, "barbarian, germans, ");
    EXPECT_EQ(firstCapability(*copy).name, kLongName);
    EXPECT_EQ(writeBuildingData(*copy), [] {
        BuildingModel fresh;
        readBuildingData(unitFile(), fresh);
        return writeBuildingData(fresh);
    }());
}

TEST(TextTest, ReadingAgainCopyAssigningAndMovingKeepEveryTextReadable) {
    BuildingModel model;
    ASSERT_TRUE(readBuildingData(unitFile(), model).complete());
    const Level before = model.complexes[0].levels[0];

    // Read again into the same model, from bytes of its own store.
    ASSERT_TRUE(readBuildingData(model.store.file(), model).complete());
    EXPECT_EQ(model.complexes[0].levels[0], before);

    // Assigned from itself, from another model, then the other model gone.
    model = static_cast<const BuildingModel&>(model);
    EXPECT_EQ(model.complexes[0].levels[0], before);
    {
        BuildingModel other;
        ASSERT_TRUE(readBuildingData(fileWithCapabilities("                recruit \"" +
                                                          std::string(kLongName) + " the second\"  1\r\n"),
                                     other)
                        .complete());
        model = other;
    }
    EXPECT_EQ(firstCapability(model).name, std::string(kLongName) + " the second");

    // Moved: the texts keep viewing the bytes the moved store keeps.
    BuildingModel read;
    ASSERT_TRUE(readBuildingData(unitFile(), read).complete());
    auto moved = std::make_unique<BuildingModel>(std::move(read));
    read = BuildingModel();
    EXPECT_EQ(moved->complexes[0].levels[0], before);
    model = std::move(*moved);
    moved.reset();
    EXPECT_EQ(model.complexes[0].levels[0], before);
}

TEST(TextTest, EditsOwnTheirTextsAndKeepTheRestAsRead) {
    BuildingModel model;
    ASSERT_TRUE(readBuildingData(unitFile(), model).complete());
    model.levelSelected = true;
    const std::string renamed = std::string(kLongName) + " renamed";
    UnitValues unit{renamed, std::string(kRecruit), 2, "", {"germans"}};
    ASSERT_TRUE(model.editUnitAt(0, unit));
    unit.name.assign(unit.name.size(), '#'); // the model's text is a copy
    const std::string written = writeBuildingData(model);
    EXPECT_NE(written.find("recruit \"" + renamed + "\"  2  requires factions { germans, }"),
              std::string::npos)
        << written;
    EXPECT_NE(written.find("agent spy  0  requires factions { barbarian, }"), std::string::npos) << written;
}

// The blank that a unit line's last requirement word is followed by in the model stands in the place of the
// file's line end; every kind of line end, and none at the end of the file, reads alike.
TEST(TextTest, ARequirementAtTheEndOfItsLineReadsAlikeWithEveryLineEnd) {
    for (const char* end : {"\r\n", "\n", "\r", ""}) {
        std::string file = fileWithCapabilities("");
        const std::string line = std::string("                recruit \"") + kLongName +
                                 "\"  0  requires factions { roman, } and not is_player";
        // The unit line as the last line of the file, with the line end of the case.
        file += "building c\r\n{\r\n    levels c1\r\n    {\r\n        c1\r\n        {\r\n            "
                "capability\r\n"
                "            {\r\n" +
                line + end;
        BuildingModel model;
        readBuildingData(file, model);
        ASSERT_EQ(model.complexes.size(), 2u) << "line end " << ::testing::PrintToString(end);
        const Capability& unit = model.complexes[1].levels.at(0).capabilities.at(0);
        EXPECT_EQ(unit.name, kLongName);
        EXPECT_EQ(unit.otherRequirements, "and not is_player ") << ::testing::PrintToString(end);
    }
}

} // namespace
} // namespace brennor
