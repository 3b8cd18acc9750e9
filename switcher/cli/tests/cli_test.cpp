#include "test_support.h"

#include <gtest/gtest.h>

TEST(LantrixCli, HelpExitsZero) { EXPECT_EQ(std::system(LANTRIX_CLI " --help >/dev/null"), 0); }
