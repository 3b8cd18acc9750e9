#include "kit/json_text.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* what;
    std::string bytes;
    bool utf8;
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.what;
}

const Case kCases[] = {
    {"empty", "", true},
    {"ASCII", "roman hastati", true},
    {"two-byte form", "caf\xC3\xA9", true},
    {"three-byte form", "\xE5\x8D\x95\xE4\xBD\x8D", true},
    {"four-byte form", "\xF0\x9F\x8F\x9B", true},
    {"highest code point", "\xF4\x8F\xBF\xBF", true},
    {"Latin-1 byte", "caf\xE9", false},
    {"surrogate ED A9 AE", "name \xED\xA9\xAE", false},
    {"first surrogate", "\xED\xA0\x80", false},
    {"overlong slash", "\xC0\xAF", false},
    {"overlong three-byte", "\xE0\x80\xAF", false},
    {"past U+10FFFF", "\xF4\x90\x80\x80", false},
    {"F5 lead byte", "\xF5\x80\x80\x80", false},
    {"cut at the end", "ab\xE5\x8D", false},
    {"lone continuation", "\x80", false},
    {"NUL inside", std::string("a\0b", 3), true},
};

class JsonText : public ::testing::TestWithParam<Case> {};

TEST_P(JsonText, IsTextTheJsonLibraryTakesAndGivesTheBytesBack) {
    const Case& c = GetParam();
    EXPECT_EQ(kit::isValidUtf8(c.bytes), c.utf8);
    const std::string text = kit::jsonText(c.bytes);
    if (c.utf8) {
        EXPECT_EQ(text, c.bytes);
    }
    const std::string dumped = nlohmann::json(text).dump();
    const std::string back = nlohmann::json::parse(dumped).get<std::string>();
    EXPECT_EQ(back, text);
    if (!c.utf8) {
        std::string bytes;
        ASSERT_TRUE(kit::latin1FromUtf8(back, bytes));
        EXPECT_EQ(bytes, c.bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Bytes, JsonText, ::testing::ValuesIn(kCases));

TEST(JsonText, EveryByteAloneIsCarried) {
    for (int b = 0; b < 256; ++b) {
        const std::string bytes(1, static_cast<char>(b));
        const std::string text = kit::jsonText(bytes);
        EXPECT_NO_THROW((void)nlohmann::json(text).dump()) << b;
        std::string back;
        ASSERT_TRUE(kit::latin1FromUtf8(text, back)) << b;
        EXPECT_EQ(back, bytes) << b;
    }
}

TEST(Latin1FromUtf8, RefusesCharactersPastLatin1) {
    std::string out;
    EXPECT_FALSE(kit::latin1FromUtf8("\xE5\x8D\x95", out));
    EXPECT_FALSE(kit::latin1FromUtf8("\xC3", out));
}

} // namespace
