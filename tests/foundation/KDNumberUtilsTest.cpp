/*
 * Checks lenient number parsing, which clamps on overflow, and the short form of counts.
 */
#include "foundation/KDNumberUtils.h"

#include <gtest/gtest.h>

namespace {

TEST(KDNumberUtils, IntegerTexts) {
    // Empty text and a leading space pass, but a trailing space fails.
    for (const char* yes : {"", "-12", " 7", "99999999999999999999"}) EXPECT_TRUE(isIntegerText(yes)) << yes;
    for (const char* no : {"7 ", "1.5", "x", "12a"}) EXPECT_FALSE(isIntegerText(no)) << no;
    EXPECT_EQ(toInt("99999999999"), 2147483647);
    EXPECT_EQ(toInt("-99999999999"), -2147483647 - 1);
    EXPECT_EQ(toInt("12abc"), 12);
    EXPECT_EQ(toInt("abc"), 0);
    EXPECT_EQ(toInt64("99999999999"), 99999999999LL);
}

TEST(KDNumberUtils, FormatsCounts) {
    struct Case { int32_t n; const char* text; };
    // Counts are cut to one decimal, not rounded: 1999 gives 1.9K, and 999999 gives 999.9K instead
    // of 1.0M.
    for (const Case& c : {Case{999, "999"}, {-5, "-5"}, {1000, "1.0K"}, {-1000, "-1.0K"}, {1234, "1.2K"},
                          {1999, "1.9K"}, {999999, "999.9K"}, {1000000, "1.0M"}, {1234567, "1.2M"},
                          {-1000000, "-1.0M"}}) {
        EXPECT_EQ(formatCount(c.n), c.text) << c.n;
    }
}

}  // namespace
