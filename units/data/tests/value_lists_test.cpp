#include "ostrel/fill_steps.h"
#include "ostrel/unit_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel {
namespace {

using Words = std::vector<std::string>;

TEST(ValueList, AddsOnceInFirstSeenOrderAndComparesExactly) {
    ValueList list;
    EXPECT_EQ(list.add("None"), 0);
    EXPECT_EQ(list.add("horse"), 1);
    EXPECT_EQ(list.add("None"), 0);
    EXPECT_EQ(list.add("none"), 2);
    EXPECT_EQ(list.add("horse "), 3);
    EXPECT_EQ(list.words(), (Words{"None", "horse", "none", "horse "}));
    EXPECT_EQ(list.index_of("horse"), 1);
    EXPECT_EQ(list.index_of("Horse"), -1);
    ASSERT_NE(list.word_at(2), nullptr);
    EXPECT_EQ(*list.word_at(2), "none");
    for (std::int32_t outside : {-1, 4, 1000}) {
        EXPECT_EQ(list.word_at(outside), nullptr);
        EXPECT_EQ(list.word_or_empty(outside), "");
    }
}

TEST(ValueLists, SeedingNoneTwiceKeepsOneNone) {
    ValueLists lists;
    lists.seed_none();
    lists.seed_none();
    for (ValueListId id : {ValueListId::officer, ValueListId::ship, ValueListId::engine, ValueListId::animal,
                           ValueListId::mount}) {
        EXPECT_EQ(lists.list(id).words(), Words{"None"});
    }
    EXPECT_TRUE(lists.list(ValueListId::formation).empty());
    EXPECT_EQ(&lists.list(ValueListId::hit_sound), &lists.hit_sound);
}

TEST(UnitRecord, CopiesOwnTheirLists) {
    UnitRecord unit;
    unit.attributes = {1, 2};
    UnitRecord copy = unit;
    copy.attributes.push_back(3);
    copy.type = "changed";
    EXPECT_EQ(unit.attributes, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(unit.type, "");
}

const FillStep* find_step(const std::vector<FillStep>& steps, int step, int control) {
    for (const FillStep& s : steps) {
        if (s.step == step && s.control_id == control) {
            return &s;
        }
    }
    return nullptr;
}

TEST(FillSteps, DropDownListsInTheirOrderWithTheExtraNoneItems) {
    UnitData data;
    read_unit_text(
        "type a\ndictionary dict_a\ncategory infantry\nclass light\nvoice_type Light_1\n"
        "soldier model_a, 40, 0, 1\nofficer standard\nship light warship\nengine onager\n"
        "animal wardogs\nmount light horse\nmount_effect elephant -4, camel -2\n"
        "stat_pri 1, 0, no, 0, 0, melee, simple, piercing, knife, 25, 1\n"
        "stat_sec 1, 0, arrow, 0, 0, missile, archery, piercing, none, 25, 1\n"
        "stat_pri_armour 1, 2, 3, leather\nstat_sec_armour 0, 0, flesh\nstat_mental 3, low, untrained\n"
        "type b\ndictionary dict_b\ncategory cavalry\n",
        data);
    const std::vector<FillStep> steps = fill_steps(data);

    // Every entry in order: step number, control and whether it is emptied first.
    const std::vector<std::tuple<int, int, bool>> order = {
        {1, 1006, true},   {2, 1010, true},   {3, 1012, true},  {4, 1014, true},  {5, 1016, true},
        {6, 1118, true},   {7, 1122, true},   {8, 1124, true},  {9, 1039, true},  {10, 1036, true},
        {11, 1104, true},  {11, 1110, true},  {12, 1093, true}, {13, 1095, true}, {14, 1024, true},
        {14, 1028, true},  {14, 1029, true},  {14, 1030, true}, {15, 1042, true}, {15, 1045, false},
        {15, 1047, false}, {15, 1049, false}, {16, 1033, true}, {17, 1118, true}, {17, 1147, true},
        {18, 1128, true},
    };
    ASSERT_EQ(steps.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(std::make_tuple(steps[i].step, steps[i].control_id, steps[i].clear), order[i])
            << "entry " << i;
    }

    const std::vector<std::tuple<int, int, Words>> items = {
        {1, 1006, {"dict_a", "dict_b"}},
        {2, 1010, {"infantry", "cavalry"}},
        {3, 1012, {"light"}},
        {4, 1014, {"Light_1"}},
        {5, 1016, {"model_a"}},
        {6, 1118, {"no", "arrow", "None"}},
        {7, 1122, {"melee", "missile", "None"}},
        {8, 1124, {"simple", "archery", "None"}},
        {9, 1039, {"None", "wardogs", "None"}},
        {10, 1036, {"None", "onager", "None"}},
        {11, 1104, {"leather", "flesh"}},
        {11, 1110, {"leather", "flesh"}},
        {12, 1093, {"low"}},
        {13, 1095, {"untrained"}},
        {14, 1030, {"None", "standard"}},
        {15, 1042, {"None", "light horse", "elephant", "camel"}},
        {15, 1049, {"None", "light horse", "elephant", "camel"}},
        {16, 1033, {"None", "light warship"}},
        {17, 1147, {"no", "arrow"}},
        {18, 1128, {"knife", "none", "None"}},
    };
    for (const auto& [step, control, words] : items) {
        const FillStep* s = find_step(steps, step, control);
        ASSERT_NE(s, nullptr) << step << "/" << control;
        EXPECT_EQ(s->items, words) << "step " << step << " control " << control;
    }
}

} // namespace
} // namespace ostrel
