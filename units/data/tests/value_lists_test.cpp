#include "ostrel/unit_data.h"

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
    EXPECT_EQ(list.indexOf("horse"), 1);
    EXPECT_EQ(list.indexOf("Horse"), -1);
    ASSERT_NE(list.wordAt(2), nullptr);
    EXPECT_EQ(*list.wordAt(2), "none");
    for (std::int32_t outside : {-1, 4, 1000}) {
        EXPECT_EQ(list.wordAt(outside), nullptr);
        EXPECT_EQ(list.wordOrEmpty(outside), "");
    }
}

// Words of every length up to twenty that differ in one byte only, at each position: each is an entry of
// its own, and adding any of them again, right after itself or after another, finds it.
TEST(ValueList, WordsThatDifferInOneByteAreEntriesOfTheirOwn) {
    ValueList list;
    std::vector<std::string> words;
    for (std::size_t length = 1; length <= 20; ++length) {
        const std::string base(length, 'a');
        words.push_back(base);
        for (std::size_t at = 0; at < length; ++at) {
            std::string word = base;
            word[at] = 'b';
            words.push_back(word);
        }
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
        ASSERT_EQ(list.add(words[i]), static_cast<std::int32_t>(i)) << words[i];
        ASSERT_EQ(list.add(words[i]), static_cast<std::int32_t>(i)) << words[i];
    }
    for (std::size_t i = words.size(); i-- > 0;) {
        EXPECT_EQ(list.add(words[i]), static_cast<std::int32_t>(i)) << words[i];
        EXPECT_EQ(list.indexOf(words[i]), static_cast<std::int32_t>(i)) << words[i];
    }
    EXPECT_EQ(list.size(), static_cast<std::int32_t>(words.size()));
}

TEST(ValueLists, SeedingNoneTwiceKeepsOneNone) {
    ValueLists lists;
    lists.seedNone();
    lists.seedNone();
    for (ValueListId id : {ValueListId::Officer, ValueListId::Ship, ValueListId::Engine, ValueListId::Animal,
                           ValueListId::Mount}) {
        EXPECT_EQ(lists.list(id).words(), Words{"None"});
    }
    EXPECT_TRUE(lists.list(ValueListId::Formation).empty());
    EXPECT_EQ(&lists.list(ValueListId::HitSound), &lists.hitSound);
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

} // namespace
} // namespace ostrel
