/*
 * Feeds unit texts to the reader and compares the records that come back with what each text
 * should give. Most checks build a short text in place, read it into a fresh UnitData with
 * readUnitText, and look at the record either directly or through viewUnit, which turns its
 * indexes into words. A large table covers the rules for single keys, while separate tests cover
 * number parsing, line ends, cutting at different byte positions, fixture files, kept texts and
 * the seeding of the value lists. Records hold positions into data.lists, so a record and the
 * lists of the same UnitData have to be looked at together.
 */
#include "ostrel/unit_reader.h"

#include "unit_view.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <climits>
#include <cstring>
#include <fstream>
#include <string>

namespace ostrel {
namespace {

using testing::fieldOf;
using testing::viewUnit;

// The folder comes from the macro KIT_TEST_DATA_DIR. It is wrapped in std::string first because
// two string literals or char pointers cannot be joined with +.
std::string fixture(const std::string& name) {
    return std::string(KIT_TEST_DATA_DIR) + "/" + name;
}

// One row of the table below. Only the fields listed in expected are compared, so a row says
// nothing about the other fields of the unit, and units after the first are not looked at.
struct FieldCase {
    // Becomes the last part of the test's name, so it has to be unique within the table and made
    // of letters, digits and underscores, as GoogleTest requires.
    const char* name;
    std::string text;                                          // the file's text
    std::vector<std::pair<std::string, std::string>> expected; // fields of the first unit
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// FieldCase. Without it a failing case would be printed as the raw bytes of the struct instead of
// its name.
void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadFields : public ::testing::TestWithParam<FieldCase> {};

// Each row gets its own UnitData, so words added to the value lists by one case cannot shift the
// positions seen in another. The two ASSERT lines stop the test before at(0) is reached when there
// is no unit to look at.
TEST_P(ReadFields, FirstUnitHoldsTheExpectedFields) {
    const FieldCase& c = GetParam();
    UnitData data;
    ReadResult result = readUnitText(c.text, data);
    ASSERT_TRUE(result.ok);
    ASSERT_GE(data.units.size(), 1);
    // Viewed without asWritten, so empty slots stay visible: a unit with one mount bonus shows
    // "elephant 0|None 0|None 0", not just the first pair.
    const auto view = viewUnit(data.units.at(0), data.lists);
    for (const auto& [field, value] : c.expected) {
        // A field name that the view does not have gives a marker text rather than "", so a
        // misspelled name fails even where the expected value is empty.
        EXPECT_EQ(fieldOf(view, field), value) << "field " << field;
    }
}

// The expected texts follow the spelling of viewUnit. Officer and mount lists start with "None" at
// position 0, so unused slots show "None"; lists without such a first word show "<#0>" for an
// unset field, as in the stat_pri case with two values. What does not fit the record goes to an
// "extra." field: with the bonuses a 1, b 2, c 3, d 4 on two lines, the first three fill the slots
// and "d 4" is kept as text. The last argument names each test after its row.
INSTANTIATE_TEST_SUITE_P(
    Rules, ReadFields,
    ::testing::Values(
        FieldCase{"type_values_joined_by_one_blank",
                  "type             roman   hastati\n",
                  {{"type", "roman hastati"}}},
        FieldCase{"type_after_a_tab", "type\tbarbarian cavalry\n", {{"type", "barbarian cavalry"}}},
        FieldCase{"type_without_values", "type\n", {{"type", ""}}},
        FieldCase{"type_trailing_blanks_dropped", "type roman hastati  \n", {{"type", "roman hastati"}}},
        FieldCase{"dictionary_comment_is_the_english_name",
                  "type a\ndictionary       roman_hastati      ; Hastati  \n",
                  {{"dictionary", "roman_hastati"}, {"english_name", "Hastati"}}},
        FieldCase{"no_dictionary_comment_no_english_name",
                  "type a\n; Hastati\ndictionary roman_hastati\n",
                  {{"dictionary", "roman_hastati"}, {"english_name", ""}}},
        FieldCase{"names_with_blanks",
                  "type a\nmount generals horse\nship light  warship\nengine heavy onager\nanimal war dogs\n"
                  "category non combatant\nclass very heavy\nvoice_type Light 1\n",
                  {{"mount", "generals horse"},
                   {"ship", "light warship"},
                   {"engine", "heavy onager"},
                   {"animal", "war dogs"},
                   {"category", "non combatant"},
                   {"unit_class", "very heavy"},
                   {"voice_type", "Light 1"}}},
        FieldCase{"soldier_comma_separated",
                  "type a\nsoldier          roman_hastati, 40, 0, 1.2\n",
                  {{"soldier_model", "roman_hastati"},
                   {"soldier_count", "40"},
                   {"soldier_unit_count", "0"},
                   {"soldier_mass", "1.2"},
                   {"extra.soldier", ""}}},
        FieldCase{"soldier_without_blanks",
                  "type a\nsoldier roman_hastati,40,0,1.2\n",
                  {{"soldier_model", "roman_hastati"}, {"soldier_count", "40"}, {"soldier_mass", "1.2"}}},
        FieldCase{"soldier_values_beyond_the_record_kept",
                  "type a\nsoldier x, 16, 0, 3.25, 0.6, 2.2\n",
                  {{"soldier_mass", "3.25"}, {"extra.soldier", "0.6, 2.2"}}},
        FieldCase{"mount_effect_pairs",
                  "type a\nmount_effect     elephant +4, chariot -2\n",
                  {{"mount_effect", "elephant 4|chariot -2|None 0"}}},
        FieldCase{"mount_effect_beyond_three_pairs_kept",
                  "type a\nmount_effect a 1, b 2, c 3, d +4, heavy horse -2\n",
                  {{"mount_effect", "a 1|b 2|c 3"}, {"extra.mount_effect", "d +4, heavy horse -2"}}},
        FieldCase{"mount_effect_opponent_beyond_the_slots_without_bonus_gets_zero",
                  "type a\nmount_effect a 1, b 2, c 3, heavy horse\nmount_effect +1\n",
                  {{"mount_effect", "a 1|b 2|c 3"}, {"extra.mount_effect", "heavy horse 0, +1"}}},
        FieldCase{"mount_effect_lines_fill_the_next_slots",
                  "type a\nmount_effect a 1, b 2\nmount_effect c 3, d 4\n",
                  {{"mount_effect", "a 1|b 2|c 3"}, {"extra.mount_effect", "d 4"}}},
        FieldCase{"mount_effect_opponent_names_with_blanks",
                  "type a\nmount_effect heavy horse +2, elephant -4\n",
                  {{"mount_effect", "heavy horse 2|elephant -4|None 0"}}},
        FieldCase{"mount_effect_bonus_without_opponent_kept",
                  "type a\nmount_effect +3, camel 1\n",
                  {{"mount_effect", "camel 1|None 0|None 0"}, {"extra.mount_effect", "+3"}}},
        FieldCase{"mount_effect_opponent_without_bonus",
                  "type a\nmount_effect elephant\n",
                  {{"mount_effect", "elephant 0|None 0|None 0"}}},
        FieldCase{"formation_one_style",
                  "type a\nformation        1.2, 1.8, 2.4, 2.4, 6, horde\n",
                  {{"formation_tight_width", "1.2"},
                   {"formation_tight_depth", "1.8"},
                   {"formation_loose_width", "2.4"},
                   {"formation_loose_depth", "2.4"},
                   {"formation_ranks", "6"},
                   {"formation_styles", "horde|-"}}},
        FieldCase{"formation_two_styles",
                  "type a\nformation 1, 2, 3, 4, 5, horde, wedge\n",
                  {{"formation_styles", "horde|wedge"}, {"extra.formation", ""}}},
        FieldCase{"formation_uneven_separators",
                  "type a\nformation 7, 11, 13,16, 1, square\n",
                  {{"formation_tight_width", "7"},
                   {"formation_tight_depth", "11"},
                   {"formation_loose_width", "13"},
                   {"formation_loose_depth", "16"},
                   {"formation_ranks", "1"},
                   {"formation_styles", "square|-"}}},
        FieldCase{"formation_trailing_blank_is_no_value",
                  "type a\nformation 1, 2, 3, 4, 5, square, wedge \n",
                  {{"formation_styles", "square|wedge"}, {"extra.formation", ""}}},
        FieldCase{"formation_values_after_the_seventh_kept",
                  "type a\nformation 1, 2, 3, 4, 5, square, wedge, x\n",
                  {{"formation_styles", "square|wedge"}, {"extra.formation", "x"}}},
        FieldCase{"attributes_trailing_blank_adds_nothing",
                  "type a\nattributes sea_faring, can_sap \n",
                  {{"attributes", "sea_faring|can_sap"}}},
        FieldCase{
            "attributes_lines_append", "type a\nattributes a, b\nattributes c\n", {{"attributes", "a|b|c"}}},
        FieldCase{
            "quoted_argument_belongs_to_its_attribute",
            "type a\nattributes sea_faring, general_unit_upgrade \"marian_reforms\", x \"two words\" y, "
            "z, \"alone\"\n",
            {{"attributes",
              "sea_faring|general_unit_upgrade \"marian_reforms\"|x \"two words\"|y|z|\"alone\""}}},
        FieldCase{"ownership_without_blanks",
                  "type a\nownership romans_julii,romans_brutii,romans_scipii,romans_senate\n",
                  {{"ownership", "romans_julii|romans_brutii|romans_scipii|romans_senate"}}},
        FieldCase{"ownership_comment_dropped", "type a\nownership a, b ; c d\n", {{"ownership", "a|b"}}},
        FieldCase{"stat_ground_without_blanks", "type a\nstat_ground 1,0,-6,1\n", {{"ground", "1|0|-6|1"}}},
        FieldCase{"lone_comma_shifts_nothing", "type a\nstat_health 1 , , 2\n", {{"health", "1|2"}}},
        FieldCase{"officers_one_per_line",
                  "type a\nofficer one\nofficer two\n",
                  {{"officers", "one|two|None|None"}}},
        FieldCase{"officers_on_one_line", "type a\nofficer one, two\n", {{"officers", "one|two|None|None"}}},
        FieldCase{"officers_beyond_four_kept",
                  "type a\nofficer a, b, c\nofficer d, e\nofficer f\n",
                  {{"officers", "a|b|c|d"}, {"extra.officer", "e|f"}}},
        FieldCase{"food_whole_numbers", "type a\nstat_food 60.5, 300\n", {{"food", "60|300"}}},
        FieldCase{"food_of_a_million_or_more_reads_back",
                  "type a\nstat_food 1.23457e+06, 2e3\n",
                  {{"food", "1.23457e+06|2000"}}},
        // A fraction below one is no food at all, whichever its sign: the store writes 0, never "-0".
        FieldCase{
            "food_fractions_below_one_read_as_zero", "type a\nstat_food -0.5, 0.9\n", {{"food", "0|0"}}},
        FieldCase{"fire_delay_cut_toward_zero", "type a\nstat_fire_delay 2.9\n", {{"fire_delay", "2"}}},
        FieldCase{
            "negative_fire_delay_cut_toward_zero", "type a\nstat_fire_delay -2.9\n", {{"fire_delay", "-2"}}},
        FieldCase{"stat_pri_all_values",
                  "type a\nstat_pri         11, 4, pilum, 35, 2, thrown, blade, piercing, sword, 25 ,0.73\n",
                  {{"pri", "11|4|pilum|35|2|thrown|blade|piercing|sword|25"},
                   {"extra.stat_pri", "0.73"},
                   {"has_secondary", "false"}}},
        FieldCase{"stat_pri_without_eleventh",
                  "type a\nstat_pri 1, 2, no, 0, 0, melee, simple, piercing, none, 25\n",
                  {{"extra.stat_pri", ""}}},
        FieldCase{"stat_sec_sets_second_weapon",
                  "type a\nstat_sec 1, 2, no, 0, 0, melee, simple, blunt, none, 25, 1\n",
                  {{"has_secondary", "true"},
                   {"sec", "1|2|no|0|0|melee|simple|blunt|none|25"},
                   {"extra.stat_sec", "1"}}},
        FieldCase{"short_line_leaves_the_rest",
                  "type a\nstat_pri 5, 3\n",
                  {{"pri", "5|3|<#0>|0|0|<#0>|<#0>|<#0>|<#0>|0"}}},
        FieldCase{"armour_mental_cost",
                  "type a\nstat_pri_armour 3, 1, 0, leather\nstat_sec_armour 0, 0, flesh\nstat_mental 7, "
                  "low, untrained\n"
                  "stat_cost 1, 150, 100, 20, 30, 150\nstat_heat 2\nstat_charge_dist 30\n",
                  {{"pri_armour", "3|1|0|leather"},
                   {"sec_armour", "0|0|flesh"},
                   {"mental", "7|low|untrained"},
                   {"cost", "1|150|100|20|30|150"},
                   {"heat", "2"},
                   {"charge_dist", "30"}}},
        FieldCase{"weapon_attributes_append",
                  "type a\nstat_pri_attr ap, bp\nstat_pri_attr spear\nstat_sec_attr ap\n",
                  {{"pri_attr", "ap|bp|spear"}, {"sec_attr", "ap"}}},
        FieldCase{"repeated_key_sets_again", "type a\nstat_heat 2\nstat_heat 5\n", {{"heat", "5"}}},
        FieldCase{"lines_without_a_known_key_change_no_field",
                  "stat_heat 9\ntype a\nType b\n stat_heat 4\n\tstat_heat 5\n;stat_heat 6\nStat_heat 7\n",
                  {{"type", "a"}, {"heat", "0"}}},
        FieldCase{"soldiers_block_invents_no_soldier",
                  "type a\nsoldiers 40, 0, 0.93\n{\n    default\n    {\n\t\tmodel_1\n    }\n}\n",
                  {{"has_soldier", "false"}, {"soldier_count", "0"}, {"soldier_mass", "0"}}},
        FieldCase{"rebalanced_values_leave_the_units_own",
                  "type a\nsoldier x, 40, 0, 1\nstat_pri 9, 4, javelin, 50, 6, thrown, archery, piercing, "
                  "spear, 25, 1\nrebalance_statblock\nsoldier y, 60, 0, 0.9\nstat_pri 9, 4, javelin, 65, 6, "
                  "thrown, archery, piercing, spear, 25, 0.75\nattributes sea_faring\n",
                  {{"soldier_model", "x"},
                   {"soldier_count", "40"},
                   {"pri", "9|4|javelin|50|6|thrown|archery|piercing|spear|25"},
                   {"extra.stat_pri", "1"},
                   {"attributes", ""}}},
        FieldCase{"tab_separates_key_and_values",
                  "type a\nstat_heat\t3\nownership\tx,\ty\n",
                  {{"heat", "3"}, {"ownership", "x|y"}}},
        FieldCase{"new_unit_has_initial_values",
                  "type a\n",
                  {{"officers", "None|None|None|None"},
                   {"ship", "None"},
                   {"mount", "None"},
                   {"mount_effect", "None 0|None 0|None 0"},
                   {"formation_styles", "-|-"},
                   {"has_secondary", "false"},
                   {"ownership", ""},
                   {"attributes", ""},
                   {"pri_attr", ""},
                   {"sec_attr", ""},
                   {"food", "0|0"}}}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

// One text with the results of both conversions, which can differ: "1e3" is 1 as a whole number,
// because that reading stops at the 'e', but 1000 as a decimal.
struct NumberCase {
    const char* text;
    std::int32_t whole;
    double decimal;
};

// Covers the limits as well as the stopping point. Leading blanks and a plus sign are accepted,
// and a text with no number at its start gives 0, "inf", "nan" and "-" included. An exponent
// without digits is ignored, so "2e" is 2. Whole numbers out of range stop at INT_MAX or INT_MIN.
// A decimal too large for a double becomes the largest float with its sign, which a float field
// can still hold as a finite number, and one too small becomes 0.
TEST(NumberConversion, WholeAndDecimalStopAtTheFirstOtherCharacter) {
    const NumberCase cases[] = {
        {"40", 40, 40},
        {"+4", 4, 4},
        {"-2", -2, -2},
        {"1.2", 1, 1.2},
        {"1.2.3", 1, 1.2},
        {".5", 0, 0.5},
        {"1e3", 1, 1000},
        {"2e", 2, 2},
        {"abc", 0, 0},
        {"", 0, 0},
        {"-", 0, 0},
        {"inf", 0, 0},
        {"nan", 0, 0},
        {"0x10", 0, 0},
        {"  7", 7, 7},
        {"12abc", 12, 12},
        {"99999999999", INT_MAX, 99999999999.0},
        {"-99999999999", INT_MIN, -99999999999.0},
        {"1e999", 1, double(FLT_MAX)},
        {"-1e999", -1, -double(FLT_MAX)},
        {"1e-999", 1, 0},
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(parseWholeNumber(c.text), c.whole) << c.text;
        // This comparison tolerates a few units in the last place. Exact bits are checked by the
        // next test.
        EXPECT_DOUBLE_EQ(parseDecimalNumber(c.text), c.decimal) << c.text;
    }
}

// Plain digits with or without a point are read without the library's conversion: the value must be the
// correctly rounded one all the same, to the last bit, up to and past the 15 digits that path takes.
TEST(NumberConversion, PlainDecimalsAreCorrectlyRounded) {
    // Chosen by hand around the limit of 15 digits, such as "123456789012345" and the same with
    // one digit more, together with forms the generated texts below do not have: a minus sign,
    // negative zero and needless leading zeros.
    std::vector<std::string> texts = {"0.1",
                                      "0.3",
                                      "1.2",
                                      "0.93",
                                      "2.675",
                                      "-0.0",
                                      "-1.15",
                                      "123456789012345",
                                      "1234567890123456",
                                      "0.000000000000001",
                                      "0.0000000000000001",
                                      "99999999999999.9",
                                      "9999999999999.99",
                                      "3.4028234663852886",
                                      "007.50"};
    // A fixed start value gives the same texts on every run, so a failure can be repeated.
    std::uint64_t seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        // A linear congruential step. The product overflows on purpose: unsigned arithmetic wraps
        // modulo 2 to the power 64, which is well defined.
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        // The shift runs from 4 to 43, leaving between 60 and 21 bits. The numbers therefore range
        // from a few digits up to 19, which puts texts on both sides of the 15-digit limit.
        std::string digits = std::to_string(seed >> (seed % 40 + 4));
        // Can equal the number of digits, and then the text stays a whole number without a point.
        const std::size_t point = (seed >> 8) % (digits.size() + 1);
        if (point < digits.size()) {
            // For the digits 725, point 0 gives "0.725", point 1 gives "7.25" and point 3 leaves
            // "725". The added zero keeps a digit in front of the point.
            digits.insert(point == 0 ? 0 : point, point == 0 ? "0." : ".");
        }
        texts.push_back(digits);
    }
    for (const std::string& text : texts) {
        const bool negative = text[0] == '-';
        double expected = 0;
        // The standard library's conversion serves as the reference, as it gives the double
        // nearest to the text. The sign is left out here and put back on the next line, so "-0.0"
        // is read as 0 and then negated to negative zero.
        std::from_chars(text.data() + (negative ? 1 : 0), text.data() + text.size(), expected);
        expected = negative ? -expected : expected;
        const double read = parseDecimalNumber(text);
        // Compares bytes, not values, because == treats 0.0 and -0.0 as equal and would let a lost
        // sign pass.
        EXPECT_EQ(std::memcmp(&read, &expected, sizeof read), 0) << text << " read as " << read;
    }
}

// Mixes "\r\n", a lone "\r" and "\n" in one text. Were the lone "\r" not a line end, "type b"
// would be swallowed by the stat_heat line before it and only two units would be found. The empty
// line before "type c" must not start a unit, and the last line counts although nothing ends it.
TEST(ReadUnits, LineEndsOfEveryKindAndNoFinalBreak) {
    UnitData data;
    readUnitText("type a\r\nstat_heat 1\rtype b\nstat_heat 2\r\n\r\ntype c\nstat_heat 3", data);
    ASSERT_EQ(data.units.size(), 3);
    EXPECT_EQ(data.units.at(0).type, "a");
    EXPECT_EQ(data.units.at(0).heat, 1);
    EXPECT_EQ(data.units.at(1).heat, 2);
    EXPECT_EQ(data.units.at(2).type, "c");
    EXPECT_EQ(data.units.at(2).heat, 3);
}

// Lines of every length from 0 to 40 ended by each kind of line end, so that the line ends fall on every
// byte of the stretches the bytes are searched in, and at the very end of the text.
TEST(ReadUnits, LineEndsAreFoundAfterLinesOfEveryLength) {
    for (const std::string end : {"\n", "\r", "\r\n"}) {
        for (std::size_t length = 0; length <= 40; ++length) {
            // A line starting with ';' is kept by the unit as it stands, so its whole length can
            // be compared afterwards. Length 0 gives a lone ";".
            const std::string comment = ";" + std::string(length, 'x');
            // Leading zeros stretch the last line without changing its value: with length 3 it is
            // "stat_heat 0007", which still reads as 7.
            const std::string text =
                "type a" + end + comment + end + "stat_heat " + std::string(length, '0') + "7";
            SCOPED_TRACE(text);
            // The same text without and with a final line end, so the search for the end also
            // meets the last byte of the text.
            for (const std::string& bytes : {text, text + end}) {
                UnitData data;
                readUnitText(bytes, data);
                ASSERT_EQ(data.units.size(), 1);
                const UnitRecord& unit = data.units.at(0);
                EXPECT_EQ(unit.heat, 7);
                // The comment line is the only text kept beside the fields, and it is kept without
                // its line end: a '\r' left over from "\r\n" would make the comparison below fail.
                ASSERT_EQ(unit.kept.size(), 1u);
                EXPECT_EQ(unit.textOf(unit.kept[0]), comment);
            }
        }
    }
}

// Were the mark not skipped, the first key would be three bytes longer than "type", no unit would
// start there, and the stat_heat line would belong to none.
TEST(ReadUnits, ByteOrderMarkBeforeTheFirstUnitIsSkipped) {
    UnitData data;
    // The escape \xBF ends before the 't' only because 't' is not a hexadecimal digit. A word
    // beginning with a to f would need the literal split in two at this place.
    readUnitText("\xEF\xBB\xBFtype a\nstat_heat 2\n", data);
    ASSERT_EQ(data.units.size(), 1);
    EXPECT_EQ(data.units.at(0).type, "a");
    EXPECT_EQ(data.units.at(0).heat, 2);
}

// Both the count and the last word of each list are checked, so a line cut short shows up whether
// it loses whole values or only the end of the last one.
TEST(ReadUnits, LongLinesAreReadWhole) {
    UnitData data;
    ReadResult result = readUnitFile(fixture("long_lines.txt"), data);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(data.units.size(), 1);
    const UnitRecord& unit = data.units.at(0);
    ASSERT_EQ(unit.ownership.size(), 16u);
    // The record holds only a position, so the word has to be looked up in the list that was
    // filled by the same read.
    EXPECT_EQ(data.lists.ownership.wordOrEmpty(unit.ownership.back()), "seleucid");
    ASSERT_EQ(unit.attributes.size(), 12u);
    EXPECT_EQ(data.lists.attribute.wordOrEmpty(unit.attributes.back()), "mercenary_unit");
    EXPECT_EQ(unit.heat, 3); // the line after the long ones still belongs to the unit
}

// Reads a file with uneven separators and checks fields of both units, so that a badly cut line in
// the first unit cannot hide the start of the second.
TEST(ReadUnits, ExpansionTabsAndCommasKeepEveryUnit) {
    UnitData data;
    ASSERT_TRUE(readUnitFile(fixture("tabs_and_commas.txt"), data).ok);
    ASSERT_EQ(data.units.size(), 2);
    const auto first = viewUnit(data.units.at(0), data.lists);
    const auto second = viewUnit(data.units.at(1), data.lists);
    EXPECT_EQ(fieldOf(first, "type"), "barbarian cavalry");
    EXPECT_EQ(fieldOf(first, "mount"), "light horse");
    EXPECT_EQ(fieldOf(first, "ground"), "1|0|-6|1");
    EXPECT_EQ(fieldOf(first, "ownership"), "goths|vandals|huns");
    EXPECT_EQ(fieldOf(second, "type"), "barbarian infantry");
    EXPECT_EQ(fieldOf(second, "formation_styles"), "square|-");
    EXPECT_EQ(fieldOf(second, "dictionary"), "barb_infantry");
}

// Values and comments are cut alike wherever they stand in the line: values of every length from 1 to 18
// after gaps of 1 to 19 blanks, so that values, separators and the comment's ';' fall on every byte of the
// stretches the line is cut in, at its end too.
TEST(ReadUnits, ValuesAndCommentsAreCutAtEveryPositionOfTheLine) {
    for (std::size_t gap = 1; gap <= 19; ++gap) {
        for (std::size_t length = 1; length <= 18; ++length) {
            // No comment, a ';' right after the last value, one after a blank, and one after a tab
            // with a comma inside. The comma must not start a new value once the ';' has been
            // passed.
            for (const std::string comment : {"", ";", " ; c", "\t; x, y"}) {
                const std::string first(length, 'a');
                const std::string second(length + 1, 'b');
                const std::string third(length + 2, 'c');
                // The first two values are parted by a comma and a blank, the last two by a tab
                // alone. Each value has its own letter and length, so a cut one byte off changes
                // the joined result.
                const std::string line =
                    "attributes" + std::string(gap, ' ') + first + ", " + second + "\t" + third + comment;
                SCOPED_TRACE(line);
                UnitData data;
                readUnitText("type x\n" + line + "\n", data);
                ASSERT_EQ(data.units.size(), 1);
                const UnitRecord& unit = data.units.at(0);
                EXPECT_EQ(fieldOf(viewUnit(unit, data.lists), "attributes"),
                          first + "|" + second + "|" + third);
                // Only comments kept for the attributes line are gathered, and they must equal
                // what was appended to the line, the blank or tab before the ';' included. With no
                // comment the result has to be empty.
                std::string kept;
                for (const KeptText& text : unit.kept) {
                    if (text.piece == UnitPiece::attributes && text.kind == KeptKind::Comment) {
                        kept += unit.textOf(text);
                    }
                }
                EXPECT_EQ(kept, comment);
            }
        }
    }
}

// Unknown keys are not an error: the read succeeds, nothing is reported in notKept, and the lines
// are stored as text, those before the first unit in data.headLines and the others in the unit
// they stand in.
TEST(ReadUnits, KeysOfLaterEditionsAreKeptAndChangeNoField) {
    UnitData data;
    ReadResult result = readUnitFile(fixture("later_edition.txt"), data);
    ASSERT_TRUE(result.ok);
    ASSERT_EQ(data.units.size(), 2);
    EXPECT_TRUE(result.notKept.empty());
    EXPECT_EQ(result.notKeptLines(), 0);
    EXPECT_EQ(data.headLines, (std::vector<std::string>{
                                  "; keys of a later edition of the game, which the editor does not keep",
                                  "ethnicity        before_any_unit"}));
    // The order counts, since whole vectors are compared. The texts keep their inner blanks
    // exactly, as "voice_indexes    1, 2" shows.
    const std::vector<testing::KeptView> expected = {
        {UnitPiece::dictionary, KeptKind::Line, 0, "voice_indexes    1, 2"},
        {UnitPiece::dictionary, KeptKind::Line, 0, "ethnicity        italian"},
        {UnitPiece::dictionary, KeptKind::Line, 0, "era 0"},
    };
    EXPECT_EQ(testing::keptOf(data.units.at(0)), expected);
    EXPECT_EQ(data.units.at(1).heat, 4);
    EXPECT_EQ(testing::keptOf(data.units.at(1)).back(),
              (testing::KeptView{UnitPiece::type, KeptKind::Line, 0, "; comment"}));
}

// An empty text is a successful read with no units. Five lists already hold "None", which gives it
// position 0, so an index field left at 0 in a new record reads as "None". The category list
// starts empty.
TEST(ReadUnits, EmptyFileGivesOnlyTheSeededLists) {
    UnitData data;
    ReadResult result = readUnitText("", data);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(data.units.size(), 0);
    for (const ValueList* list :
         {&data.lists.officer, &data.lists.ship, &data.lists.engine, &data.lists.animal, &data.lists.mount}) {
        EXPECT_EQ(list->words(), std::vector<std::string>{"None"});
    }
    EXPECT_TRUE(data.lists.category.empty());
}

// The lists are seeded even when the file cannot be read, so the caller is left with a usable
// empty UnitData. The error has to contain the file's name.
TEST(ReadUnits, MissingFileFailsWithReasonAfterSeeding) {
    UnitData data;
    ReadResult result = readUnitFile(fixture("no_such_file.txt"), data);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("no_such_file.txt"), std::string::npos);
    EXPECT_EQ(data.lists.ship.words(), std::vector<std::string>{"None"});
    EXPECT_EQ(data.units.size(), 0);

    // A folder has to fail as well. On some systems, Linux among them, a folder can be opened for
    // reading and the failure comes only with the first read.
    UnitData folder;
    EXPECT_FALSE(readUnitFile(KIT_TEST_DATA_DIR, folder).ok);
}

// Words get their positions in order of first appearance, and spelling is compared with case.
// "None" is already at position 0, so "none" becomes a second word at 1 and "light warship"
// follows at 2. Unit a ends with ship 1, because its second ship line replaces the first.
TEST(ReadUnits, WordsKeepFirstSeenOrderAndExactSpelling) {
    UnitData data;
    readUnitText("type a\nship None\nship none\nmount_effect horse 1\nmount horse\n"
                 "type b\nship light warship\nmount camel\nofficer None\nofficer x\n",
                 data);
    EXPECT_EQ(data.lists.ship.words(), (std::vector<std::string>{"None", "none", "light warship"}));
    // The mount_effect and mount lines share one list: "horse" enters through the bonus, and the
    // later mount line finds it there instead of adding it again.
    EXPECT_EQ(data.lists.mount.words(), (std::vector<std::string>{"None", "horse", "camel"}));
    EXPECT_EQ(data.units.at(0).ship, 1);
    EXPECT_EQ(data.units.at(1).ship, 2);
    // "officer None" names no officer, so the next officer takes the first slot.
    EXPECT_EQ(data.units.at(1).officers, (std::array<std::int32_t, 4>{1, 0, 0, 0}));
    EXPECT_EQ(data.lists.officer.indexOf("x"), 1);
    // A word that is not in the list gives -1, which is no valid position; "X" is not taken for
    // "x".
    EXPECT_EQ(data.lists.officer.indexOf("X"), -1);
}

} // namespace
} // namespace ostrel
