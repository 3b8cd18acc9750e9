/*
 * Checks the editing steps on a DescriptionList in memory: finding a level's keys, choosing,
 * adding, changing and removing entries, filling in a level's standard keys, and turning the keys
 * into an enum list. A typical test builds its list with listOf(), calls the function and compares
 * the entries or, through keysOf(), just their keys. The steps share the list's currentIndex:
 * selecting sets it, and editing and removing act on the entry it points at. Removing empties an
 * entry in place, so the entries after it keep their indexes.
 */
#include "brennor/description_editing.h"

#include "brennor/descriptions_file.h"
#include "test_files.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace brennor {
namespace {

using testing::dataFile;
using testing::fileBytes;
using testing::TemporaryFolder;

// Title and description are made from the key, so an entry with an empty key still differs from a
// default DescriptionEntry, and a test that needs a fully empty one adds it separately.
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
    // The level name must follow the opening brace directly and in the same case, but the key may
    // go on after it: barracks also finds {barracks2}, while barracks2 does not find {barracks}.
    // Duplicates stay, in list order. An empty level name matches each key that starts with a
    // brace, so "" and the unbraced barracks are still left out.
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
    // {a} stands at indexes 0 and 2, so a search that stopped at the first match would give 0.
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

    // Entry 1 is {b}. The two refused edits carry a title and a description, so it is the blank
    // key alone that stops them, and the entry must come through unchanged.
    list.currentIndex = 1;
    EXPECT_FALSE(editCurrentDescription(list, {"", "x", "y"}));
    EXPECT_FALSE(editCurrentDescription(list, {"  ", "x", "y"}));
    EXPECT_EQ(list.entries[1].key, "{b}");
    EXPECT_TRUE(editCurrentDescription(list, {"{b2}", "B2", "b2 text"}));
    EXPECT_EQ(list.entries[1], (DescriptionEntry{"{b2}", "B2", "b2 text"}));

    // Emptying the entry instead of erasing it keeps the size at 3, so the added entry stays at
    // index 2.
    EXPECT_TRUE(removeCurrentDescription(list));
    EXPECT_EQ(list.entries.size(), 3u) << "a removed entry keeps its place";
    EXPECT_TRUE(list.entries[1].isRemoved());
    EXPECT_EQ(list.entries[1], DescriptionEntry{});

    list.currentIndex = 40; // past the end, as a smaller file read later may leave it
    EXPECT_FALSE(editCurrentDescription(list, {"{x}", "", ""}));
    EXPECT_FALSE(removeCurrentDescription(list));
    EXPECT_EQ(list.entries.size(), 3u);
}

// With from set to the size before a call, the result holds just the keys that the call appended.
std::vector<std::string> keysOf(const DescriptionList& list, std::size_t from = 0) {
    std::vector<std::string> keys;
    for (std::size_t i = from; i < list.entries.size(); ++i)
        keys.push_back(list.entries[i].key);
    return keys;
}

// The 24 keys are 8 groups of 3: the bare level name and seven cultures, each as the plain key,
// then with _desc, then with _desc_short. The order is part of what is checked.
TEST(DescriptionEditing, GenerateNamesAppendsTheTwentyFourStandardKeys) {
    DescriptionList list = listOf({"{temple}"});
    const GeneratedNames generated = generateLevelNames(list, "barracks");
    EXPECT_TRUE(generated.fits);
    EXPECT_EQ(generated.added, 24u);
    EXPECT_EQ(generated.existing, 0u);
    const std::vector<std::string> expected = {
        "{temple}",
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
    EXPECT_EQ(keysOf(list), expected);
    // Starts at 1 because listOf() gave {temple} at index 0 a title and a description.
    for (std::size_t i = 1; i < list.entries.size(); ++i)
        EXPECT_TRUE(list.entries[i].title.empty() && list.entries[i].description.empty());
}

// Keys are compared exactly, as picking one on the page compares them: a key with a blank after its brace, in
// other letters' case or of a removed entry is not the standard key.
TEST(DescriptionEditing, GenerateNamesAddsOnlyTheKeysThatAreMissing) {
    DescriptionList list =
        listOf({"{barracks}", "{barracks_desc} ", "{Barracks_desc_short}", "{barracks_roman}",
                "barracks_greek", "{barracks_greek_desc}", "{barracks2_desc}"});
    list.entries.push_back(DescriptionEntry{}); // a removed entry
    const std::size_t before = list.entries.size();
    const GeneratedNames generated = generateLevelNames(list, "barracks");
    // Of the seven keys given, three match a standard key exactly: {barracks}, {barracks_roman}
    // and {barracks_greek_desc}. That leaves 24 - 3 = 21 to add. The key with a trailing blank and
    // the one without braces count as absent.
    EXPECT_EQ(generated.added, 21u);
    EXPECT_EQ(generated.existing, 3u);
    const std::vector<std::string> added = keysOf(list, before);
    ASSERT_EQ(added.size(), 21u);
    // The missing keys keep the standard order. {barracks} is already there, so its _desc key
    // comes first.
    EXPECT_EQ(added.front(), "{barracks_desc}");
    EXPECT_EQ(added[1], "{barracks_desc_short}");
    for (const char* there : {"{barracks}", "{barracks_roman}", "{barracks_greek_desc}"})
        EXPECT_EQ(std::count(added.begin(), added.end(), there), 0) << there;
    EXPECT_EQ(std::count(added.begin(), added.end(), "{barracks_greek}"), 1);

    // A second run finds the 3 old keys and the 21 new ones, so repeating the step changes
    // nothing.
    const GeneratedNames again = generateLevelNames(list, "barracks");
    EXPECT_EQ(again.added, 0u);
    EXPECT_EQ(again.existing, 24u);
    EXPECT_EQ(list.entries.size(), before + 21);
}

// The expansion's file holds 11 of the 24 standard keys of city_barracks, among keys of its own cultures.
TEST(DescriptionEditing, GenerateNamesOnTheExpansionsFileAddsTheThirteenMissingKeys) {
    const auto path = std::filesystem::path(KIT_CORPUS_DIR) / "rtw-bi" / "export_buildings.txt";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "no corpus at " << path;
    DescriptionList list;
    ASSERT_EQ(readDescriptionsFile(path, list).status, DescriptionsReadStatus::Read);
    const std::size_t before = list.entries.size();
    const GeneratedNames generated = generateLevelNames(list, "city_barracks");
    EXPECT_EQ(generated.existing, 11u);
    EXPECT_EQ(generated.added, 13u);
    // Carthage, Parthia, Egyptian and Greek lack all three keys and Eastern just the plain one: 4
    // * 3 + 1 = 13. A partly filled group gets only its gaps.
    EXPECT_EQ(keysOf(list, before),
              (std::vector<std::string>{"{city_barracks_carthage}", "{city_barracks_carthage_desc}",
                                        "{city_barracks_carthage_desc_short}", "{city_barracks_eastern}",
                                        "{city_barracks_parthia}", "{city_barracks_parthia_desc}",
                                        "{city_barracks_parthia_desc_short}", "{city_barracks_egyptian}",
                                        "{city_barracks_egyptian_desc}",
                                        "{city_barracks_egyptian_desc_short}", "{city_barracks_greek}",
                                        "{city_barracks_greek_desc}", "{city_barracks_greek_desc_short}"}));
}

TEST(DescriptionEditing, TheListNeverOutgrowsItsIndexes) {
    DescriptionList list;
    // Leaves room for exactly 24 keys. Level x takes all of it, so level y, which needs 24 more,
    // no longer fits and neither does a single added entry. The emptied entries count towards the
    // limit and are not reused. The size check below shows that the refused calls appended
    // nothing.
    list.entries.resize(DescriptionList::kMaxEntries - 24);
    EXPECT_TRUE(generateLevelNames(list, "x").fits);
    EXPECT_EQ(generateLevelNames(list, "x").added, 0u) << "all there: nothing to add, and nothing refused";
    EXPECT_FALSE(generateLevelNames(list, "y").fits);
    EXPECT_FALSE(addDescription(list, {"{one_more}", "", ""}));
    EXPECT_EQ(list.entries.size(), DescriptionList::kMaxEntries);

    // Only the missing keys need room.
    list.entries.assign(DescriptionList::kMaxEntries - 23, DescriptionEntry{});
    // {z} takes over the first of kMaxEntries - 23 entries, so 23 keys are missing and 23 places
    // are free. Asking for room for all 24 would refuse this.
    list.entries.front() = {"{z}", "", ""};
    EXPECT_TRUE(generateLevelNames(list, "z").fits);
    EXPECT_EQ(list.entries.size(), DescriptionList::kMaxEntries);
}

// The entries cover the cases of the enum list: plain keys, a removed entry, a key of blanks, a
// key with letters that Windows-1252 has, and one with two Cyrillic letters that it lacks.
DescriptionList enumList() {
    DescriptionList list;
    list.entries = {{"{barracks}", "", ""}, {"{barracks_desc}", "t", "d"},  {"", "", "removed"},
                    {"   ", "", ""},        {"{caf\u00E9_\u20AC}", "", ""}, {"{h\u0449r\u0436m}", "", ""}};
    return list;
}

TEST(DescriptionEditing, EnumListHasTheKeysWithoutBraces) {
    const EnumList enums = buildEnumList(enumList());
    EXPECT_EQ(enums.bytes, fileBytes(dataFile("expected_enums.txt")));
    // Six entries less the removed one; the key of blanks is counted too.
    EXPECT_EQ(enums.keysWritten, 5u);
    // Counts keys, not characters: the last key loses two letters but adds one. The key with é and
    // € loses nothing.
    EXPECT_EQ(enums.keysWithReplacements, 1u);
    // Braces go wherever they stand in the key, not just at its ends.
    EXPECT_EQ(buildEnumList(listOf({"{a{b}}c}"})).bytes, "abc\r\n");
}

TEST(DescriptionEditing, EnumFileIsWrittenWhole) {
    TemporaryFolder folder;
    const auto target = folder / "enums.txt";
    const EnumFileWriteResult written = writeEnumFile(target, enumList());
    ASSERT_TRUE(written.ok) << written.error;
    EXPECT_EQ(written.keysWithReplacements, 1u);
    EXPECT_EQ(fileBytes(target), fileBytes(dataFile("expected_enums.txt")));

    // The parent folder does not exist and is not created, so the write must report failure with a
    // message.
    const EnumFileWriteResult failed = writeEnumFile(folder / "missing" / "enums.txt", enumList());
    EXPECT_FALSE(failed.ok);
    EXPECT_FALSE(failed.error.empty());
}

} // namespace
} // namespace brennor
