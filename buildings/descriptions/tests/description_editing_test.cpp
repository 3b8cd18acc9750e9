#include "brennor/description_editing.h"

#include "test_files.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace brennor {
namespace {

using testing::dataFile;
using testing::fileBytes;
using testing::TemporaryFolder;

DescriptionList listOf(const std::vector<std::string>& keys) {
    DescriptionList list;
    for (const std::string& key : keys)
        list.entries.push_back({key, "title of " + key, "text of " + key});
    return list;
}

TEST(DescriptionEditing, ListsTheKeysThatBeginWithTheLevelName) {
    const DescriptionList list = listOf({"{barracks}", "{barracks_desc}", "", "{barracks2}", "{Barracks_x}",
                                         "barracks", "{temple}", "{barracks2}"});
    struct Case {
        const char* level;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {"barracks", {"{barracks}", "{barracks_desc}", "{barracks2}", "{barracks2}"}},
        {"barracks2", {"{barracks2}", "{barracks2}"}},
        {"Barracks", {"{Barracks_x}"}},
        {"barracks_desc_and_more", {}},
        {"", {"{barracks}", "{barracks_desc}", "{barracks2}", "{Barracks_x}", "{temple}", "{barracks2}"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(descriptionKeysOfLevel(list, c.level), c.keys) << c.level;
}

TEST(DescriptionEditing, PickingAKeyChoosesTheLastEntryWithIt) {
    DescriptionList list = listOf({"{a}", "{b}", "{a}", ""});
    selectDescriptionByKey(list, "{a}");
    EXPECT_EQ(list.currentIndex, 2);
    selectDescriptionByKey(list, "{missing}");
    EXPECT_EQ(list.currentIndex, 2) << "no equal key keeps the index";
    selectDescriptionByKey(list, "");
    EXPECT_EQ(list.currentIndex, 3) << "an empty text finds the last removed entry";
}

TEST(DescriptionEditing, AddEditAndRemoveChangeOnlyWhatTheyShould) {
    DescriptionList list = listOf({"{a}", "{b}"});
    EXPECT_FALSE(addDescription(list, {"", "t", "d"}));
    EXPECT_FALSE(addDescription(list, {"   ", "t", "d"}))
        << "it would lose the line before on the next reading";
    EXPECT_TRUE(addDescription(list, {" no brace ", " t ", " d "}));
    ASSERT_EQ(list.entries.size(), 3u);
    EXPECT_EQ(list.entries[2], (DescriptionEntry{" no brace ", " t ", " d "})) << "stored untrimmed";

    list.currentIndex = 1;
    EXPECT_FALSE(editCurrentDescription(list, {"", "x", "y"}));
    EXPECT_FALSE(editCurrentDescription(list, {"  ", "x", "y"}));
    EXPECT_EQ(list.entries[1].key, "{b}");
    EXPECT_TRUE(editCurrentDescription(list, {"{b2}", "B2", "b2 text"}));
    EXPECT_EQ(list.entries[1], (DescriptionEntry{"{b2}", "B2", "b2 text"}));

    EXPECT_TRUE(removeCurrentDescription(list));
    EXPECT_EQ(list.entries.size(), 3u) << "a removed entry keeps its place";
    EXPECT_TRUE(list.entries[1].isRemoved());
    EXPECT_EQ(list.entries[1], DescriptionEntry{});

    list.currentIndex = 40; // past the end, as a smaller file read later may leave it
    EXPECT_FALSE(editCurrentDescription(list, {"{x}", "", ""}));
    EXPECT_FALSE(removeCurrentDescription(list));
    EXPECT_EQ(list.entries.size(), 3u);
}

TEST(DescriptionEditing, GenerateNamesAppendsTheTwentyFourStandardKeys) {
    DescriptionList list = listOf({"{barracks}"});
    ASSERT_TRUE(generateLevelNames(list, "barracks"));
    const std::vector<std::string> expected = {
        "{barracks}",
        "{barracks}",
        "{barracks_desc}",
        "{barracks_desc_short}",
        "{barracks_barbarian}",
        "{barracks_barbarian_desc}",
        "{barracks_barbarian_desc_short}",
        "{barracks_carthage}",
        "{barracks_carthage_desc}",
        "{barracks_carthage_desc_short}",
        "{barracks_eastern}",
        "{barracks_eastern_desc}",
        "{barracks_eastern_desc_short}",
        "{barracks_parthia}",
        "{barracks_parthia_desc}",
        "{barracks_parthia_desc_short}",
        "{barracks_egyptian}",
        "{barracks_egyptian_desc}",
        "{barracks_egyptian_desc_short}",
        "{barracks_greek}",
        "{barracks_greek_desc}",
        "{barracks_greek_desc_short}",
        "{barracks_roman}",
        "{barracks_roman_desc}",
        "{barracks_roman_desc_short}",
    };
    std::vector<std::string> keys;
    for (const DescriptionEntry& e : list.entries)
        keys.push_back(e.key);
    EXPECT_EQ(keys, expected) << "the existing {barracks} is not consulted";
    for (std::size_t i = 1; i < list.entries.size(); ++i)
        EXPECT_TRUE(list.entries[i].title.empty() && list.entries[i].description.empty());
}

TEST(DescriptionEditing, TheListNeverOutgrowsItsIndexes) {
    DescriptionList list;
    list.entries.resize(DescriptionList::kMaxEntries - 24);
    EXPECT_TRUE(generateLevelNames(list, "x"));
    EXPECT_FALSE(generateLevelNames(list, "x"));
    EXPECT_FALSE(addDescription(list, {"{one_more}", "", ""}));
    EXPECT_EQ(list.entries.size(), DescriptionList::kMaxEntries);
}

DescriptionList enumList() {
    DescriptionList list;
    list.entries = {{"{barracks}", "", ""}, {"{barracks_desc}", "t", "d"},  {"", "", "removed"},
                    {"   ", "", ""},        {"{caf\u00E9_\u20AC}", "", ""}, {"{h\u0449r\u0436m}", "", ""}};
    return list;
}

TEST(DescriptionEditing, EnumListHasTheKeysWithoutBraces) {
    const EnumList enums = buildEnumList(enumList());
    EXPECT_EQ(enums.bytes, fileBytes(dataFile("expected_enums.txt")));
    EXPECT_EQ(enums.keysWritten, 5u);
    EXPECT_EQ(enums.keysWithReplacements, 1u);
    EXPECT_EQ(buildEnumList(listOf({"{a{b}}c}"})).bytes, "abc\r\n");
}

TEST(DescriptionEditing, EnumFileIsWrittenWhole) {
    TemporaryFolder folder;
    const auto target = folder / "enums.txt";
    const EnumFileWriteResult written = writeEnumFile(target, enumList());
    ASSERT_TRUE(written.ok) << written.error;
    EXPECT_EQ(written.keysWithReplacements, 1u);
    EXPECT_EQ(fileBytes(target), fileBytes(dataFile("expected_enums.txt")));

    const EnumFileWriteResult failed = writeEnumFile(folder / "missing" / "enums.txt", enumList());
    EXPECT_FALSE(failed.ok);
    EXPECT_FALSE(failed.error.empty());
}

} // namespace
} // namespace brennor
