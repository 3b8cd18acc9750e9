/*
 * Checks the rules that turn a unit's stored list positions into ticked boxes, selection lists and
 * sorted words, and back again. The tests build a small ValueList, hand a rule a record or a
 * vector of positions into that list, and compare the result. A position that names no word in the
 * list must turn nothing on. The rules that edit a field return whether they changed it, so the
 * tests check the return value along with the field.
 */
#include "unit_rules.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

// Positions count from 0 in the order given, so in listOf({"ap", "prec"}) the position 1 means
// "prec".
ValueList listOf(std::initializer_list<const char*> words) {
    ValueList list;
    for (const char* word : words) {
        list.add(word);
    }
    return list;
}

TEST(FormationBoxesTest, ShowTheWordsOfBothSlots) {
    const ValueList formations = listOf({"square", "horde", "wedge", "Phalanx", "testudo"});
    struct Case {
        // Positions in the formations list, with -1 for an empty slot.
        std::array<std::int32_t, 2> styles;
        std::array<bool, 5> boxes;
    };
    const Case cases[] = {
        {{1, 2}, {false, true, true, false, false}},   // horde, wedge
        {{0, -1}, {true, false, false, false, false}}, // square alone
        {{-1, -1}, {}},                                // none
        {{3, 4}, {false, false, false, false, true}},  // "Phalanx" is not "phalanx"
        {{7, 4}, {false, false, false, false, true}},  // a position beyond the list names no word
    };
    for (const Case& c : cases) {
        UnitRecord unit;
        unit.formation_styles = c.styles;
        EXPECT_EQ(formation_boxes(unit, formations), c.boxes) << c.styles[0] << "," << c.styles[1];
    }
}

TEST(FormationLimitTest, AThirdBoxIsRefused) {
    using B = std::array<bool, 5>;
    // Boxes 0, 1 and 2 are on and the click was on 0, so the click made a third and is refused.
    // Two boxes stay within the limit.
    EXPECT_TRUE(formation_limit_exceeded(B{true, true, true, false, false}, 0));
    EXPECT_TRUE(formation_limit_exceeded(B{true, false, false, true, true}, 3));
    EXPECT_FALSE(formation_limit_exceeded(B{true, false, false, false, true}, 4));
    EXPECT_FALSE(formation_limit_exceeded(B{false, true, true, false, false}, 0)); // clicked box is off
    EXPECT_FALSE(formation_limit_exceeded(B{true, false, false, false, false}, 0));
}

TEST(WeaponAttributeBoxesTest, EntriesWithoutABoxTurnNothingOn) {
    const ValueList attrs = listOf({"ap", "launching_foo", "area", "no"});
    std::array<bool, 9> expected{};
    expected[0] = true; // ap
    expected[8] = true; // area
    // Position 0 twice still gives one ticked box. Position 1 names a word without a box, and -1
    // and 42 lie outside the list, so only boxes 0 and 8 come on.
    EXPECT_EQ(weapon_attribute_boxes({0, 0, 1, 2, 3, -1, 42}, attrs), expected);
    EXPECT_EQ(weapon_attribute_boxes({}, attrs), (std::array<bool, 9>{}));
}

TEST(SetWeaponAttributeTest, OffRemovesTheFirstEntryOnAddsOnlyWhenMissing) {
    ValueList attrs = listOf({"ap", "prec", "thrown", "launching_foo"});
    std::vector<std::int32_t> field = {0, 1, 0, 3};

    // The field reads ap, prec, ap, launching_foo. Switching ap off drops the entry at the front
    // and leaves the later one, so the order of the rest is kept.
    EXPECT_TRUE(set_weapon_attribute(field, attrs, "ap", false));
    EXPECT_EQ(field, (std::vector<std::int32_t>{1, 0, 3}));
    EXPECT_FALSE(set_weapon_attribute(field, attrs, "ap", true)); // one "ap" remains
    EXPECT_EQ(field, (std::vector<std::int32_t>{1, 0, 3}));
    EXPECT_TRUE(set_weapon_attribute(field, attrs, "ap", false));
    EXPECT_EQ(field, (std::vector<std::int32_t>{1, 3}));
    EXPECT_FALSE(set_weapon_attribute(field, attrs, "ap", false)); // none left
    // With no ap left, switching it on appends its position 0 at the end, not where it stood
    // before.
    EXPECT_TRUE(set_weapon_attribute(field, attrs, "ap", true));
    EXPECT_EQ(field, (std::vector<std::int32_t>{1, 3, 0}));
}

TEST(SetWeaponAttributeTest, AWordTheListLacksIsAddedToIt) {
    ValueList attrs = listOf({"ap"});
    std::vector<std::int32_t> field = {0};
    // Switching off an unknown word must not enlarge the list; only switching it on does, which
    // gives it position 1 here.
    EXPECT_FALSE(set_weapon_attribute(field, attrs, "short_pike", false));
    EXPECT_EQ(attrs.size(), 1);
    EXPECT_TRUE(set_weapon_attribute(field, attrs, "short_pike", true));
    EXPECT_EQ(attrs.index_of("short_pike"), 1);
    EXPECT_EQ(field, (std::vector<std::int32_t>{0, 1}));
    EXPECT_TRUE(set_weapon_attribute(field, attrs, "short_pike", false));
    EXPECT_EQ(field, (std::vector<std::int32_t>{0}));
}

TEST(SelectionListsTest, CandidatesAreTheListWordsTheFieldLacks) {
    const ValueList factions = listOf({"romans_julii", "britons", "macedon", "egypt"});
    std::vector<std::int32_t> field = {2, 0, 2};
    // The field may hold a word twice, and chosen repeats it in field order. Candidates follow
    // list order and leave out each word already held.
    SelectionLists lists = selection_lists(field, factions);
    EXPECT_EQ(lists.chosen, (std::vector<std::string>{"macedon", "romans_julii", "macedon"}));
    EXPECT_EQ(lists.candidates, (std::vector<std::string>{"britons", "egypt"}));

    EXPECT_TRUE(choose_word(field, factions, "egypt"));
    EXPECT_EQ(field, (std::vector<std::int32_t>{2, 0, 2, 3}));
    EXPECT_FALSE(choose_word(field, factions, "carthage"));
    EXPECT_TRUE(unchoose_word(field, factions, "macedon")); // the first of the two
    EXPECT_EQ(field, (std::vector<std::int32_t>{0, 2, 3}));
    EXPECT_FALSE(unchoose_word(field, factions, "britons"));
    lists = selection_lists(field, factions);
    // macedon was held twice, so the entry that remains still keeps it out of the candidates.
    EXPECT_EQ(lists.candidates, (std::vector<std::string>{"britons"}));
}

TEST(SortedEntryWordsTest, SortAlphabeticallyIgnoringCaseAndKeepDuplicates) {
    const ValueList attrs = listOf({"sea_faring", "Hide_forest", "can_sap", "hide_forest", "command"});
    // Hide_forest and hide_forest are equal without case but stay separate entries, in the order
    // the field has them. Position 0 occurs twice, so sea_faring does too.
    EXPECT_EQ(sorted_entry_words({0, 1, 2, 0, 3, 4}, attrs),
              (std::vector<std::string>{"can_sap", "command", "Hide_forest", "hide_forest", "sea_faring",
                                        "sea_faring"}));
}

} // namespace
} // namespace ostrel
