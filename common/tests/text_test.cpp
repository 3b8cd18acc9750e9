/*
 * Checks that text conversions lose nothing: each of the 256 byte values becomes one character and
 * back, and UTF-8 text returns unchanged.
 */
#include "kit/text.h"

#include <gtest/gtest.h>

TEST(Text, EveryByteRoundTripsThroughLatin1) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    const QString shown = kit::fromBytes(all);
    EXPECT_EQ(shown.size(), 256);
    EXPECT_EQ(kit::toBytes(shown), all);
}

TEST(Text, Utf8RoundTrips) {
    const std::string text = "\xe5\x85\xb3\xe9\x97\xad \xc2\xac";
    EXPECT_EQ(kit::toUtf8(kit::fromUtf8(text)), text);
}
