/*
 * Checks the rules by which a unit's formations, weapon attributes and other word lists are shown
 * and changed. A field holds positions in a ValueList, not words, so each test first builds a list
 * and then reads or writes positions against it. The setters change the field in place and may
 * also add a word to the list, while the choosing functions work with a fixed list. Several tests
 * run a series of steps on one field, where each expectation rests on the steps before it.
 */
#include "ostrel/unit_rules.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

// The first word gets position 0, the next 1 and so on; the numbers in the tests count on this
// order.
ValueList listOf(std::initializer_list<const char*> words) {
    ValueList list;
    for (const char* word : words) {
        list.add(word);
    }
    return list;
}

TEST(FormationBoxesTest, ShowTheWordsOfBothSlots) {
    // "Phalanx" is capitalised so that the {3, 4} case shows that words are matched with regard to
    // case.
    const ValueList formations = listOf({"square", "horde", "wedge", "Phalanx", "testudo"});
    struct Case {
        std::array<std::int32_t, 2> styles;
        std::array<bool, 5> boxes;
    };
    // An entry of -1 is an empty slot. In the last case position 7 is past the five words and is
    // passed over, while 4 still turns on the box for "testudo".
    const Case cases[] = {
        {{1, 2}, {false, true, true, false, false}},   // horde, wedge
        {{0, -1}, {true, false, false, false, false}}, // square alone
        {{-1, -1}, {}},                                // none
        {{3, 4}, {false, false, false, false, true}},  // "Phalanx" is not "phalanx"
        {{7, 4}, {false, false, false, false, true}},  // a position beyond the list names no word
    };
    for (const Case& c : cases) {
        UnitRecord unit;
        unit.formationStyles = c.styles;
        EXPECT_EQ(formationBoxes(unit, formations), c.boxes) << c.styles[0] << "," << c.styles[1];
    }
}

// The array is the state after the click and the number is the clicked box. Three boxes on with
// box 0 just switched on is one too many; two are allowed. Switching a box off is not refused.
TEST(FormationLimitTest, AThirdBoxIsRefused) {
    using B = std::array<bool, 5>;
    EXPECT_TRUE(formationLimitExceeded(B{true, true, true, false, false}, 0));
    EXPECT_TRUE(formationLimitExceeded(B{true, false, false, true, true}, 3));
    EXPECT_FALSE(formationLimitExceeded(B{true, false, false, false, true}, 4));
    EXPECT_FALSE(formationLimitExceeded(B{false, true, true, false, false}, 0)); // clicked box is off
    EXPECT_FALSE(formationLimitExceeded(B{true, false, false, false, false}, 0));
}

TEST(WeaponAttributeBoxesTest, EntriesWithoutABoxTurnNothingOn) {
    const ValueList attrs = listOf({"ap", "launching_foo", "area", "no"});
    std::array<bool, 9> expected{};
    expected[0] = true; // ap
    expected[8] = true; // area
    // Of these entries only 0 ("ap", held twice) and 2 ("area") have a box. Positions 1 and 3 name
    // words without one, and -1 and 42 lie outside the list.
    EXPECT_EQ(weaponAttributeBoxes({0, 0, 1, 2, 3, -1, 42}, attrs), expected);
    EXPECT_EQ(weaponAttributeBoxes({}, attrs), (std::array<bool, 9>{}));
}

TEST(SetWeaponAttributeTest, OffRemovesTheFirstEntryOnAddsOnlyWhenMissing) {
    ValueList attrs = listOf({"ap", "prec", "thrown", "launching_foo"});
    std::vector<std::int32_t> field = {0, 1, 0, 3};

    // The result tells whether the field changed. Removing the entry at the front leaves the
    // second "ap", so the attribute still counts as on and switching it on again does nothing.
    EXPECT_TRUE(setWeaponAttribute(field, attrs, "ap", false));
    EXPECT_EQ(field, (std::vector<std::int32_t>{1, 0, 3}));
    EXPECT_FALSE(setWeaponAttribute(field, attrs, "ap", true)); // one "ap" remains
    EXPECT_EQ(field, (std::vector<std::int32_t>{1, 0, 3}));
    EXPECT_TRUE(setWeaponAttribute(field, attrs, "ap", false));
    EXPECT_EQ(field, (std::vector<std::int32_t>{1, 3}));
    EXPECT_FALSE(setWeaponAttribute(field, attrs, "ap", false)); // none left
    EXPECT_TRUE(setWeaponAttribute(field, attrs, "ap", true));
    // A word switched back on goes to the end, not to its former place.
    EXPECT_EQ(field, (std::vector<std::int32_t>{1, 3, 0}));
}

TEST(SetWeaponAttributeTest, AWordTheListLacksIsAddedToIt) {
    ValueList attrs = listOf({"ap"});
    std::vector<std::int32_t> field = {0};
    EXPECT_FALSE(setWeaponAttribute(field, attrs, "short_pike", false));
    // Switching off an unknown word must not add it to the list; switching it on does, at position
    // 1.
    EXPECT_EQ(attrs.size(), 1);
    EXPECT_TRUE(setWeaponAttribute(field, attrs, "short_pike", true));
    EXPECT_EQ(attrs.indexOf("short_pike"), 1);
    EXPECT_EQ(field, (std::vector<std::int32_t>{0, 1}));
    EXPECT_TRUE(setWeaponAttribute(field, attrs, "short_pike", false));
    EXPECT_EQ(field, (std::vector<std::int32_t>{0}));
}

TEST(SelectionListsTest, CandidatesAreTheListWordsTheFieldLacks) {
    const ValueList factions = listOf({"romans_julii", "britons", "macedon", "egypt"});
    std::vector<std::int32_t> field = {2, 0, 2};
    // The chosen words keep the field's order and its duplicate, {2, 0, 2}. The candidates follow
    // the list's order, leaving positions 1 and 3.
    SelectionLists lists = selectionLists(field, factions);
    EXPECT_EQ(lists.chosen, (std::vector<std::string>{"macedon", "romans_julii", "macedon"}));
    EXPECT_EQ(lists.candidates, (std::vector<std::string>{"britons", "egypt"}));

    EXPECT_TRUE(chooseWord(field, factions, "egypt"));
    EXPECT_EQ(field, (std::vector<std::int32_t>{2, 0, 2, 3}));
    // Unlike setWeaponAttribute, this does not add a missing word: the word is refused and the
    // field stays as it was.
    EXPECT_FALSE(chooseWord(field, factions, "carthage"));
    EXPECT_TRUE(unchooseWord(field, factions, "macedon")); // the first of the two
    EXPECT_EQ(field, (std::vector<std::int32_t>{0, 2, 3}));
    EXPECT_FALSE(unchooseWord(field, factions, "britons"));
    lists = selectionLists(field, factions);
    // "macedon" is still held once after the removal, so it does not return to the candidates.
    EXPECT_EQ(lists.candidates, (std::vector<std::string>{"britons"}));
}

TEST(SortedEntryWordsTest, SortAlphabeticallyIgnoringCaseAndKeepDuplicates) {
    const ValueList attrs = listOf({"sea_faring", "Hide_forest", "can_sap", "hide_forest", "command"});
    // Entry 0 occurs twice and gives "sea_faring" twice. "Hide_forest" and "hide_forest" are equal
    // when case is ignored; they are expected with entry 1 before entry 3.
    EXPECT_EQ(sortedEntryWords({0, 1, 2, 0, 3, 4}, attrs),
              (std::vector<std::string>{"can_sap", "command", "Hide_forest", "hide_forest", "sea_faring",
                                        "sea_faring"}));
}

} // namespace
} // namespace ostrel

namespace ostrel {
namespace {

// Turns positions back into words, so that a comparison does not depend on where a word stands in
// the list.
std::vector<std::string> wordsIn(const std::vector<std::int32_t>& field, const ValueList& list) {
    std::vector<std::string> words;
    for (std::int32_t entry : field) {
        words.push_back(list.wordOrEmpty(entry));
    }
    return words;
}

TEST(SetFormationTest, WritesTheTwoSlots) {
    ValueList formations;
    formations.add("square");
    formations.add("schiltrom");
    UnitRecord unit;
    EXPECT_EQ(setFormation(unit, formations, "wedge", true), FormationChange::Changed);
    EXPECT_EQ(unit.formationStyles, (std::array<std::int32_t, 2>{2, -1})); // the list gained "wedge"
    EXPECT_EQ(setFormation(unit, formations, "wedge", true), FormationChange::Unchanged);
    EXPECT_EQ(setFormation(unit, formations, "square", true), FormationChange::Changed);
    EXPECT_EQ(unit.formationStyles, (std::array<std::int32_t, 2>{2, 0}));
    EXPECT_EQ(setFormation(unit, formations, "horde", true), FormationChange::Refused);
    // The refusal comes before the list is touched: "horde" has not been added.
    EXPECT_EQ(formations.indexOf("horde"), -1);
    EXPECT_EQ(setFormation(unit, formations, "wedge", false), FormationChange::Changed);
    // Clearing the first slot of {2, 0} moves the second one up, so no empty slot stands before a
    // filled one.
    EXPECT_EQ(unit.formationStyles, (std::array<std::int32_t, 2>{0, -1})); // square moved up
    EXPECT_EQ(setFormation(unit, formations, "testudo", false), FormationChange::Unchanged);
    // A word that has no box still takes its slot: a third word does not fit beside it.
    unit.formationStyles = {1, 0};
    EXPECT_EQ(setFormation(unit, formations, "phalanx", true), FormationChange::Refused);
    EXPECT_EQ(unit.formationStyles, (std::array<std::int32_t, 2>{1, 0}));
}

TEST(SetWeaponAttributeTest, NoStandsAloneForNoAttribute) {
    ValueList attrs;
    attrs.add("no");
    attrs.add("ap");
    struct Case {
        std::vector<std::string> before;
        const char* word;
        bool on;
        std::vector<std::string> after;
    };
    // "no" gives way to the first real attribute and comes back when the last one goes: {"no"}
    // with "ap" on becomes {"ap"}, and {"ap"} with "ap" off becomes {"no"}. With another attribute
    // left, as in {"ap", "bp"}, it does not return.
    const Case cases[] = {
        {{"no"}, "ap", true, {"ap"}},  {{"no", "ap"}, "bp", true, {"ap", "bp"}},
        {{"ap"}, "ap", false, {"no"}}, {{"ap", "bp"}, "ap", false, {"bp"}},
        {{"no"}, "ap", false, {"no"}}, {{"no"}, "no", true, {"no"}},
    };
    // The list is shared by the cases and gains "bp" on the way, which is why the results are
    // compared as words.
    for (const Case& c : cases) {
        std::vector<std::int32_t> field;
        for (const std::string& word : c.before) {
            field.push_back(attrs.add(word));
        }
        setWeaponAttribute(field, attrs, c.word, c.on);
        EXPECT_EQ(wordsIn(field, attrs), c.after) << c.word << (c.on ? " on" : " off");
    }
}

} // namespace
} // namespace ostrel
