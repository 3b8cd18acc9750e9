/*
 * Checks the readers that pull names out of the game's text files: types, factions, cultures,
 * units and strat buildings. The inputs are short literals, and the expectations pair a name with
 * its line number, counted from 1, so line counting is tested along with the names. plain() turns
 * the library's NamedLine lists into Named values, which can be compared and printed here.
 * TypeCase and UnitCase rows feed one parameterised test each, while the other tests hold their
 * input inline. Lines that have the right key but no name are expected in a separate unread list.
 */
#include "kit/name_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kit::checks::readFactionNames;
using kit::checks::readTypeNames;

struct Named {
    std::string name;
    int line;
    // The defaulted comparison covers both members, so a right name on a wrong line fails.
    bool operator==(const Named&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Named& n) {
    return out << n.name << "@" << n.line;
}

// Keeps the order and any duplicates, both of which the expectations depend on.
std::vector<Named> plain(const std::vector<kit::checks::NamedLine>& lines) {
    std::vector<Named> names;
    for (const auto& line : lines)
        names.push_back({line.name, line.line});
    return names;
}

struct TypeCase {
    const char* what;
    const char* bytes;
    std::vector<Named> types;
    std::vector<int> unreadLines;
};

std::ostream& operator<<(std::ostream& out, const TypeCase& c) {
    return out << c.what;
}

class TypeNames : public ::testing::TestWithParam<TypeCase> {};

TEST_P(TypeNames, Read) {
    const TypeCase& c = GetParam();
    const kit::checks::TypeNames names = readTypeNames(c.bytes);
    EXPECT_EQ(plain(names.types), c.types);
    std::vector<int> unread;
    for (const auto& line : names.unread)
        unread.push_back(line.line);
    EXPECT_EQ(unread, c.unreadLines);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TypeNames,
    ::testing::Values(
        TypeCase{"words joined by one blank", "type\t\theavy   horse\n", {{"heavy horse", 1}}, {}},
        TypeCase{"commas cut words", "type elephant, african\n", {{"elephant african", 1}}, {}},
        TypeCase{"comments and other keys",
                 "; type commented\nclass horse\ntype camel ; a camel\n",
                 {{"camel", 3}},
                 {}},
        TypeCase{"every line end",
                 "type a\r\ntype b\rtype c\ntype d",
                 {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}},
                 {}},
        TypeCase{"indented and upper-case keys", "  \tTYPE roman_hastati\n", {{"roman_hastati", 1}}, {}},
        TypeCase{"a type that names nothing", "type\ntype  ;x\ntype a\n", {{"a", 3}}, {1, 2}},
        TypeCase{"a key that only begins like type", "typed a\ntype_of b\n", {}, {}},
        TypeCase{"duplicates are kept", "type a\ntype a\n", {{"a", 1}, {"a", 2}}, {}},
        TypeCase{"nothing at all", "", {}, {}}));

TEST(FactionNames, FactionsAndCulturesWithTheirLines) {
    const kit::checks::FactionNames names = readFactionNames("; the factions\n"
                                                             "faction\t\t\tromans_julii\r\n"
                                                             "culture\t\t\t\troman ; Rome\r\n"
                                                             "symbol models_strat/symbol_julii.CAS\r\n"
                                                             "faction slave, spawned_on_event\r\n"
                                                             "culture barbarian,\r\n"
                                                             "faction\r\n"
                                                             "Culture greek\r\n");
    EXPECT_EQ(plain(names.factions), (std::vector<Named>{{"romans_julii", 2}, {"slave", 5}}));
    EXPECT_EQ(plain(names.cultures), (std::vector<Named>{{"roman", 3}, {"barbarian", 6}, {"greek", 8}}));
    ASSERT_EQ(names.unread.size(), 1u);
    EXPECT_EQ(names.unread[0].line, 7);
    EXPECT_EQ(names.unread[0].text, "faction");
}

TEST(NameSet, IsExact) {
    kit::checks::NameSet set;
    set.add("roman hastati");
    set.add("roman hastati");
    EXPECT_EQ(set.size(), 1u);
    EXPECT_TRUE(set.contains("roman hastati"));
    // Neither case nor blanks are folded in the set. Runs of blanks have to be reduced to one
    // before a name is added or looked up, as the readers do for types and units.
    EXPECT_FALSE(set.contains("Roman hastati"));
    EXPECT_FALSE(set.contains("roman  hastati"));
}

// Rome Remastered's layout: a list of named objects. Only the list's own members are factions, and only
// a faction's own "culture" key names its culture; nested objects, comments and texts in quotes that hold
// braces change nothing.
TEST(FactionNames, TheRemasteredLayout) {
    const kit::checks::FactionNames names =
        readFactionNames(";; \"factions\": [ \"commented\": { } ]\n"
                         "\"factions\":\n"
                         "[\n"
                         "\t\"romans_julii\":\n"
                         "\t{\n"
                         "\t\t\"string\": \"ROMANS { JULII\",\n"
                         "\t\t\"culture\":   \"roman\", ; Rome\n"
                         "\t\t\"namelists\": { \"men\": { \"culture\": \"x\" } },\n"
                         "\t\t\"horde\": { \"horde units\": [ \"a\", ], },\n"
                         "\t},\n"
                         "\t\"gauls\": { \"culture\": \"barbarian\" },\r\n"
                         "]\n"
                         "\"other\": [ \"not_a_faction\": { } ]\n");
    EXPECT_EQ(plain(names.factions), (std::vector<Named>{{"romans_julii", 4}, {"gauls", 11}}));
    EXPECT_EQ(plain(names.cultures), (std::vector<Named>{{"roman", 7}, {"barbarian", 11}}));
}

TEST(CultureNames, BothLayouts) {
    EXPECT_EQ(
        plain(kit::checks::readCultureNames("culture\t\t\t\troman\n; culture greek\nculture barbarian\n")),
        (std::vector<Named>{{"roman", 1}, {"barbarian", 3}}));
    // Only roman and barbarian are direct members of the list; village sits deeper, inside roman's
    // upgrade levels, and must be left out.
    EXPECT_EQ(
        plain(kit::checks::readCultureNames(
            "\"cultures\":\n[\n\t\"roman\":\n\t{\n\t\t\"settlement upgrade levels\": { \"village\": { } },\n"
            "\t},\n\t\"barbarian\": { },\n]\n")),
        (std::vector<Named>{{"roman", 3}, {"barbarian", 7}}));
}

struct UnitCase {
    const char* what;
    kit::checks::UnitLineForm form;
    const char* bytes;
    std::vector<Named> units;
    std::vector<int> unreadLines;
};

std::ostream& operator<<(std::ostream& out, const UnitCase& c) {
    return out << c.what;
}

class UnitNames : public ::testing::TestWithParam<UnitCase> {};

TEST_P(UnitNames, Read) {
    const UnitCase& c = GetParam();
    const kit::checks::UnitNames names = kit::checks::readUnitNames(c.bytes, c.form);
    EXPECT_EQ(plain(names.units), c.units);
    std::vector<int> unread;
    for (const auto& line : names.unread)
        unread.push_back(line.line);
    EXPECT_EQ(unread, c.unreadLines);
}

using kit::checks::UnitLineForm;
INSTANTIATE_TEST_SUITE_P(
    Lines, UnitNames,
    ::testing::Values(
        UnitCase{"a strat unit line",
                 UnitLineForm::Strat,
                 "army\nunit\t\troman   hastati\t\t\t\texp 1 armour 0 weapon_lvl 0\n",
                 {{"roman hastati", 2}},
                 {}},
        UnitCase{"a name ending in a number",
                 UnitLineForm::Strat,
                 "unit\t\tburgundian heavy spearmen 1\t\texp 0 armour 0 weapon_lvl 0\n",
                 {{"burgundian heavy spearmen 1", 1}},
                 {}},
        UnitCase{"a strat line without exp and one that names nothing",
                 UnitLineForm::Strat,
                 "unit roman hastati\nunit exp 1\nunits a exp 1\n",
                 {{"roman hastati", 1}},
                 {2}},
        UnitCase{
            "a mercenary line ends its name at the comma",
            UnitLineForm::Mercenary,
            "pool Italia\n\tunit merc hoplites 2,\t\texp 1 cost 610 replenish 0.08 - 0.20 max 2 initial 1\n"
            "\t;unit commented, exp 0\n\tunit , exp 0\n",
            {{"merc hoplites 2", 2}},
            {4}},
        UnitCase{"a rebel line is the whole line",
                 UnitLineForm::Rebel,
                 "rebel_type Gauls\nunit\t\t\t\twestern peasant celt\r\nUNIT celtic slingers ; x\r\n",
                 {{"western peasant celt", 2}, {"celtic slingers", 3}},
                 {}}));

TEST(StratBuildings, TheTypeLineOfEachBuildingBlock) {
    const std::vector<kit::checks::StratBuilding> buildings =
        kit::checks::readStratBuildings("settlement\n{\n\tlevel town\n\ttype not_in_a_building x\n"
                                        "\tbuilding\n\t{\n\t\ttype core_building governors_house ; x\n\t}\n"
                                        "\tbuilding {\n\t\ttype barracks\n\t}\n}\n");
    ASSERT_EQ(buildings.size(), 2u);
    EXPECT_EQ(buildings[0].building, "core_building");
    EXPECT_EQ(buildings[0].level, "governors_house");
    EXPECT_EQ(buildings[0].line, 7);
    EXPECT_EQ(buildings[1].building, "barracks");
    // A type line with one word still gives an entry, with an empty level, rather than being
    // dropped.
    EXPECT_EQ(buildings[1].level, "");
    EXPECT_EQ(buildings[1].line, 10);
}

} // namespace
