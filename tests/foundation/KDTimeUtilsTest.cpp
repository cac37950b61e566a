/*
 * Checks the conversion of local-time stamps, eight date digits, a dash and six time digits, into
 * seconds and back. localOf() breaks the seconds into local fields again, so the checks hold in
 * the machine's own time zone.
 */
#include "foundation/KDTimeUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

std::tm localOf(int64_t seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}

TEST(KDTimeUtils, DateStampsCarryOutOfRangeFields) {
    // Fields are first held to a range and then carried: hour 25 becomes 23, second 99 becomes 60,
    // which turns 23:30 into 23:31:00, and February 30 of a leap year becomes March 1.
    std::tm march1 = localOf(parseDateStamp("20240230-253099"));
    EXPECT_EQ(march1.tm_mon, 2);
    EXPECT_EQ(march1.tm_mday, 1);
    EXPECT_EQ(march1.tm_hour, 23);
    EXPECT_EQ(march1.tm_min, 31);
    EXPECT_EQ(march1.tm_sec, 0);
    std::tm march2 = localOf(parseDateStamp("20230230-000000"));
    EXPECT_EQ(march2.tm_mon, 2);
    EXPECT_EQ(march2.tm_mday, 2);
    // Year 1800 and month 00 rise to 1900 and January; tm_year counts from 1900 and tm_mon from 0.
    std::tm clamped = localOf(parseDateStamp("18000001-000000"));
    EXPECT_EQ(clamped.tm_year, 0);
    EXPECT_EQ(clamped.tm_mon, 0);
}

TEST(KDTimeUtils, WrongStampsGiveZero) {
    for (const char* bad : {"", "20240101", "20240101-12000", "2024-0101-120000", "20240101-120000-1",
                            "202401011-20000"}) {
        EXPECT_EQ(parseDateStamp(bad), 0) << bad;
    }
}

TEST(KDTimeUtils, MakesAPaddedStampThatReadsBack) {
    std::string stamp = makeDateStamp();
    ASSERT_EQ(stamp.size(), 15u);
    EXPECT_EQ(stamp[8], '-');
    int64_t read = parseDateStamp(stamp);
    int64_t now = static_cast<int64_t>(std::time(nullptr));
    // The clock may tick between the two readings, so a difference of two seconds is accepted.
    EXPECT_LE(std::llabs(now - read), 2);
    std::tm local = localOf(read);
    char expected[32];
    std::strftime(expected, sizeof expected, "%Y%m%d-%H%M%S", &local);
    EXPECT_EQ(stamp, expected);
    EXPECT_GT(currentTimeMillis(), now * 1000 - 2000);
}

}  // namespace
