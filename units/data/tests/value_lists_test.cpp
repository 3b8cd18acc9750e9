#include "ostrel/unit_data.h"

#include <gtest/gtest.h>

#include <memory>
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

// Words of every length up to forty that differ in one byte only, at each position: each is an entry of
// its own, and adding any of them again, right after itself or after another, finds it. Words of up to
// sixteen bytes are compared by their bytes held beside the list, longer ones by their text too.
TEST(ValueList, WordsThatDifferInOneByteAreEntriesOfTheirOwn) {
    ValueList list;
    std::vector<std::string> words;
    for (std::size_t length = 1; length <= 40; ++length) {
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

UnitRecord numberedUnit(int n) {
    UnitRecord unit;
    unit.type = "unit number " + std::to_string(n) + " with a name too long to be held inline";
    unit.dictionary = "unit_" + std::to_string(n);
    unit.soldierCount = n;
    unit.ownership = {n, n + 1};
    unit.keep(UnitPiece::type, KeptKind::Comment, 0, " ; the comment of unit " + std::to_string(n));
    return unit;
}

// Collections of sizes around the chunks the units stand in: the units keep their order and their places
// while more are added, a copy equals its original and outlives it, and edits of a copy or of the original
// leave the other as it was.
TEST(UnitCollection, CopiesAndEditsAtEverySizeAroundItsChunks) {
    for (int size : {0, 1, 2, 127, 128, 129, 255, 256, 300}) {
        SCOPED_TRACE(size);
        auto original = std::make_unique<UnitCollection>();
        const UnitRecord* first = nullptr;
        for (int n = 0; n < size; ++n) {
            original->append(numberedUnit(n));
            if (n == 0) {
                first = &original->at(0);
            }
            ASSERT_EQ(original->find(0), first);
        }
        ASSERT_EQ(original->size(), size);
        EXPECT_EQ(original->empty(), size == 0);
        EXPECT_EQ(original->find(size), nullptr);
        EXPECT_EQ(original->find(-1), nullptr);

        UnitCollection copy = *original;
        UnitCollection assigned;
        assigned.append(numberedUnit(1000));
        assigned = *original;
        if (size > 0) {
            original->at(0).ownership.push_back(99);
            original->at(size - 1).type = "edited";
        }
        original.reset();
        for (const UnitCollection* units : {&copy, &assigned}) {
            ASSERT_EQ(units->size(), size);
            int n = 0;
            for (const UnitRecord& unit : *units) {
                EXPECT_EQ(unit, numberedUnit(n)) << n;
                EXPECT_EQ(unit.textOf(unit.kept.at(0)), " ; the comment of unit " + std::to_string(n));
                ++n;
            }
            EXPECT_EQ(n, size);
        }
        if (size > 0) {
            copy.at(size - 1).soldierCount = -1;
            EXPECT_EQ(assigned.at(size - 1), numberedUnit(size - 1));
            EXPECT_NE(copy.at(size - 1), assigned.at(size - 1));
        }
        UnitCollection moved = std::move(assigned);
        EXPECT_EQ(moved.size(), size);
        moved.append(numberedUnit(size));
        EXPECT_EQ(moved.at(size), numberedUnit(size));
    }
}

} // namespace
} // namespace ostrel
