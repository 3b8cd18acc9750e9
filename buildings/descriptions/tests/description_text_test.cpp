/*
 * Checks the conversions between UTF-8 and the encodings a descriptions file may have,
 * Windows-1252 and UTF-16LE, and how the encoding is recognised from the bytes. Text is UTF-8 once
 * decoded. Decoding and encoding are checked against each other by round trips and against fixed
 * bytes, with malformed input for the UTF-8 check and for both UTF-16 directions.
 */
#include "brennor/description_text.h"

#include <gtest/gtest.h>
#include <string>

namespace brennor {
namespace {

using namespace descriptions_text;

TEST(DescriptionText, EveryWindows1252ByteSurvivesTheRoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    const std::string utf8 = windows1252ToUtf8(all);
    EXPECT_TRUE(isValidUtf8(utf8));
    // Starts at 99 so that the check for 0 proves the function sets the count even when nothing is
    // replaced.
    std::size_t replaced = 99;
    EXPECT_EQ(utf8ToWindows1252(utf8, &replaced), all);
    EXPECT_EQ(replaced, 0u);
}

TEST(DescriptionText, Windows1252KnowsItsOwnCharacters) {
    EXPECT_EQ(windows1252ToUtf8("\x80\x97\xAC\xE9"), "\u20AC\u2014\u00AC\u00E9");
    std::size_t replaced = 0;
    // Each character without a Windows-1252 byte becomes one question mark, even the emoji, which
    // is four bytes in UTF-8. That makes 2 replacements.
    EXPECT_EQ(utf8ToWindows1252("a\u0416b\U0001F600c\u20AC", &replaced), "a?b?c\x80");
    EXPECT_EQ(replaced, 2u);
}

TEST(DescriptionText, RecognisesMalformedUtf8) {
    struct Case {
        const char* bytes;
        bool valid;
    };
    // C0 AC would spell a comma (U+002C) in two bytes, ED A0 80 is U+D800, and F4 90 80 80 is
    // U+110000, one past the last code point.
    const Case cases[] = {
        {"plain ascii text that is longer than eight bytes", true},
        {"\xC2\xAC comment", true},
        {"\xF0\x9F\x98\x80", true},   // outside the basic plane
        {"\xC0\xAC", false},          // overlong
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
        {"abc\xE2\x82", false},       // cut short at the end
        {"\xAC Windows-1252", false}, // a lone continuation byte
        {"\xE9t\xE9", false},         // Latin-1 letters
    };
    for (const Case& c : cases)
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.bytes;
}

TEST(DescriptionText, DetectsTheEncodingAndDropsTheMark) {
    struct Case {
        std::string bytes;
        DescriptionsEncoding encoding;
        std::string text;
    };
    // The same sign, U+00AC, comes in each way. A lone AC byte is not valid UTF-8, so that text is
    // taken as Windows-1252. The UTF-16 case gives its length because its zero bytes would end the
    // string early.
    const Case cases[] = {
        {std::string("\xFF\xFE{\0a\0\xAC\0", 8), DescriptionsEncoding::Utf16Le, "{a\u00AC"},
        {"\xEF\xBB\xBF{a\xC2\xAC", DescriptionsEncoding::Utf8Bom, "{a\u00AC"},
        {"{a\xC2\xAC", DescriptionsEncoding::Utf8, "{a\u00AC"},
        {"{a\xAC", DescriptionsEncoding::Windows1252, "{a\u00AC"},
        {"", DescriptionsEncoding::Utf8, ""},
    };
    for (const Case& c : cases) {
        DescriptionsEncoding found{};
        EXPECT_EQ(decodeDescriptionsText(c.bytes, &found), c.text) << encodingName(c.encoding);
        EXPECT_EQ(found, c.encoding) << encodingName(c.encoding);
    }
}

TEST(DescriptionText, MalformedUtf16BecomesReplacementCharacters) {
    struct Case {
        std::string units; // after the mark
        std::string text;
    };
    // Bytes 3D D8 are the unit D83D and 00 DE is DE00, together U+1F600. A lone surrogate is
    // replaced by itself, and the letter after it survives. Some literals are split because \xD8a
    // would be read as one escape.
    const Case cases[] = {
        {std::string("\x3D\xD8\x00\xDE", 4), "\U0001F600"}, // a surrogate pair
        {std::string("\x3D\xD8"
                     "a\0",
                     4),
         "\uFFFD"
         "a"}, // high surrogate without its pair
        {std::string("\x00\xDE"
                     "a\0",
                     4),
         "\uFFFD"
         "a"},                                  // low surrogate alone
        {std::string("a\0b", 3), "a\uFFFD"},    // odd last byte
        {std::string("\x3D\xD8", 2), "\uFFFD"}, // high surrogate at the end
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeDescriptionsText("\xFF\xFE" + c.units), c.text);
}

TEST(DescriptionText, Utf16LeEncodingRoundTrips) {
    const std::string text = "a\u00AC\u0416\u20AC\U0001F600\t";
    std::string units = "\xFF\xFE";
    appendUtf16Le(units, text);
    // Two bytes of mark, then seven units: the emoji takes two and the other five characters one
    // each.
    EXPECT_EQ(units.size(), 2u + 2 * 7);
    EXPECT_EQ(decodeDescriptionsText(units), text);

    std::string broken;
    // C0 cannot begin a UTF-8 character, so it becomes U+FFFD, stored as FD FF, and y is still
    // read.
    appendUtf16Le(broken, "x\xC0y");
    EXPECT_EQ(broken, std::string("x\0\xFD\xFFy\0", 6));
}

} // namespace
} // namespace brennor
