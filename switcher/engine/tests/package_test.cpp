#include "lantrix/package.h"

#include <gtest/gtest.h>

namespace lantrix {
namespace {

TEST(PackageFormat, WorkedExampleIsSeventyEightBytes) {
    const std::string bytes = packageBytes("m", 1.0f, {Record{kFileRecord, 0, kReservedWord, "data\\a.txt"}}, {"abc"});
    std::string expected("RMDV\x47\0\0\0", 8);
    expected += std::string("m") + std::string(31, '\0');
    expected += std::string("\x00\x00\x80\x3F\x01\x00\x00\x00", 8);
    expected += std::string("\x05\0\0\0\x03\0\0\0\xFF\xFF\xFF\xFF", 12);
    expected += std::string("data\\a.txt\0", 11);
    expected += std::string("\x07\0\0\0abc", 7);
    ASSERT_EQ(expected.size(), 78u);
    EXPECT_EQ(bytes, expected);
}

} // namespace
} // namespace lantrix
