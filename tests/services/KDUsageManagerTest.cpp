/*
 * Checks how usage time is recorded in periods and later handed out as log events. beginTime()
 * opens a period, updateTime() brings its row up to date and endTime() closes it, while a
 * scheduler entry exists for as long as time is being counted. For reporting, getUsageLogs() reads
 * unsent periods of past days, and markUsageLogsSent() marks them in a separate step after the
 * caller has queued them. The clock is mocked, so elapsed times are exact.
 */
#include "services/KDUsageManager.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/testing/HeadlessDirector.h"
#include "foundation/Settings.h"
#include "support/TestPaths.h"

namespace {

class UsageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The headless director provides the scheduler that beginTime() registers with, so it is
        // set up before a test can start counting.
        engine::HeadlessDirector::setUp();
        Settings::destroyInstance();
        Settings::getInstance()->mockTime = start;
    }
    void TearDown() override {
        Settings::destroyInstance();
        engine::HeadlessDirector::reset();
    }

    int rowCount(KDUsageManager& usage) {
        int count = 0;
        // A count query gives a single row, so the callback returns true to finish after it.
        KDDatabase::exec("test", usage.db, "SELECT count(*) FROM usages", nullptr, [&count](sqlite3_stmt* statement) {
            count = sqlite3_column_int(statement, 0);
            return true;
        });
        return count;
    }

    const int64_t start = 1700000000;
};

}  // namespace

TEST_F(UsageTest, PeriodsAreRecordedAndAddUpForTheDay) {
    std::string folder = testing_support::scratchDir();
    {
        // The block destroys this manager before the next one opens the same folder, so what the
        // second one knows has to come from the stored rows.
        KDUsageManager usage;
        ASSERT_TRUE(usage.open(folder));
        EXPECT_FALSE(usage.isCounting());
        usage.beginTime();
        EXPECT_TRUE(usage.isCounting());
        EXPECT_EQ(usage.periodBegin, start);
        EXPECT_EQ(usage.periodDate, localDateNumber(start));
        EXPECT_EQ(usage.todaySeconds, 0);
        EXPECT_TRUE(engine::Director::getInstance()->getScheduler()->isScheduled("UsageManager", &usage));

        Settings::getInstance()->mockTime = start + 90;
        usage.updateTime();
        // The first update adds the row of the period and the second one rewrites it, so repeated
        // updates don't count the time twice.
        usage.updateTime();
        EXPECT_EQ(rowCount(usage), 1);
        Settings::getInstance()->mockTime = start + 120;
        usage.endTime();
        EXPECT_FALSE(usage.isCounting());
        EXPECT_FALSE(engine::Director::getInstance()->getScheduler()->isScheduled("UsageManager", &usage));
    }
    KDUsageManager again;
    ASSERT_TRUE(again.open(folder));
    Settings::getInstance()->mockTime = start + 600;
    again.beginTime();
    // The total of the day is loaded from the stored period of 120 s. The 480 s between the two
    // periods are not counted.
    EXPECT_EQ(again.todaySeconds, 120);
    again.endTime();
    // A period of no length gets its row as well, which makes two.
    EXPECT_EQ(rowCount(again), 2);
}

TEST_F(UsageTest, StartingAgainWhileCountingKeepsTheTimeCountedSoFar) {
    KDUsageManager usage;
    ASSERT_TRUE(usage.open(testing_support::scratchDir()));
    usage.beginTime();
    // A second sign-in before the minute update: the 45 s of the running period still count.
    Settings::getInstance()->mockTime = start + 45;
    // Beginning again first closes the running period, adding its 45 s to the day, and then starts
    // a new one at the current time.
    usage.beginTime();
    EXPECT_EQ(usage.periodBegin, start + 45);
    EXPECT_EQ(usage.todaySeconds, 45);
    usage.endTime();
}

TEST_F(UsageTest, PeriodsAfter2038KeepTheirWholeTimes) {
    // This is 2147484648, more than a signed 32-bit value can hold.
    const int64_t late = (int64_t{1} << 31) + 1000;   // past the end of 32-bit seconds
    Settings::getInstance()->mockTime = late;
    KDUsageManager usage;
    ASSERT_TRUE(usage.open(testing_support::scratchDir()));
    usage.beginTime();
    Settings::getInstance()->mockTime = late + 60;
    usage.updateTime();
    Settings::getInstance()->mockTime = late + 75;
    usage.updateTime();
    EXPECT_EQ(rowCount(usage), 1);
    int64_t begin = 0;
    int64_t end = 0;
    KDDatabase::exec("test", usage.db, "SELECT begin,end,elapsed FROM usages", nullptr, [&](sqlite3_stmt* statement) {
        begin = sqlite3_column_int64(statement, 0);
        end = sqlite3_column_int64(statement, 1);
        // The elapsed time is measured from the start of the period at each update, 75 s in the
        // end, and is not a sum of the updates, which would be 60 + 75.
        EXPECT_EQ(sqlite3_column_int(statement, 2), 75);
        return true;
    });
    EXPECT_EQ(begin, late);
    EXPECT_EQ(end, late + 75);
    usage.endTime();
}

TEST_F(UsageTest, TeacherCodesAreKnownOnceRecorded) {
    KDUsageManager usage;
    ASSERT_TRUE(usage.open(testing_support::scratchDir()));
    EXPECT_FALSE(usage.hasTeacherToken("abc"));
    EXPECT_TRUE(usage.insertTeacherToken("abc"));
    EXPECT_TRUE(usage.hasTeacherToken("abc"));
    EXPECT_FALSE(usage.hasTeacherToken("abd"));
    // The code is compared as a plain value, so text that looks like SQL matches no recorded code.
    EXPECT_FALSE(usage.hasTeacherToken("' OR 1=1 --"));
}

TEST_F(UsageTest, UsageLogsReportPastDaysInBatchesOfAHundredAndMarkThem) {
    KDUsageManager usage;
    ASSERT_TRUE(usage.open(testing_support::scratchDir()));
    // Writes rows directly, because periods recorded through beginTime() would carry the mocked
    // time as their start.
    auto insert = [&](int32_t date, int32_t elapsed, int64_t begin) {
        KDDatabase::exec("test", usage.db, "INSERT INTO usages (date,elapsed,begin,end) VALUES(?,?,?,?)",
                         [&](sqlite3_stmt* statement) {
                             sqlite3_bind_int(statement, 1, date);
                             sqlite3_bind_int(statement, 2, elapsed);
                             sqlite3_bind_int64(statement, 3, begin);
                             sqlite3_bind_int64(statement, 4, begin + elapsed);
                         });
    };
    const int64_t dayBefore = start - 2 * 86400;
    // The start times run backwards from dayBefore + 150 to dayBefore + 1, so a first log of
    // dayBefore + 1 shows that the batch is ordered by start time and not by insertion.
    for (int i = 0; i < 150; ++i) insert(localDateNumber(dayBefore), 60, dayBefore + 150 - i);
    insert(localDateNumber(start), 60, start - 10);   // today's: never reported

    std::vector<nlohmann::json> logs;
    usage.getUsageLogs(logs);
    ASSERT_EQ(logs.size(), 100u);
    EXPECT_EQ(logs[0]["action"], "usage");
    EXPECT_EQ(logs[0]["time_unix"], dayBefore + 1);
    EXPECT_EQ(logs[0]["time_elapsed"], 60);
    const int32_t date = localDateNumber(dayBefore);
    char day[16];
    // Splits the date number into its parts: 20231112 gives 2023, 11 and 12, and so "2023-11-12".
    snprintf(day, sizeof day, "%04d-%02d-%02d", date / 10000, date / 100 % 100, date % 100);
    EXPECT_EQ(logs[0]["d"], day);
    // The mocked start is 2023-11-14 22:13:20 UTC; two days earlier and one second later is the
    // time expected here.
    EXPECT_EQ(logs[0]["t"], "2023-11-12 22:13:21");
    // Reading marks nothing: rows are reported once the caller has queued them.
    logs.clear();
    usage.getUsageLogs(logs);
    ASSERT_EQ(logs.size(), 100u);
    // Marks everything up to the last period of this batch. The start times are all different, so
    // the next batch goes on with the 101st period without a gap or a repeat.
    usage.markUsageLogsSent(logs[99]["time_unix"].get<int64_t>());
    logs.clear();
    usage.getUsageLogs(logs);
    EXPECT_EQ(logs.size(), 50u);
    usage.markUsageLogsSent(logs[49]["time_unix"].get<int64_t>());
    logs.clear();
    usage.getUsageLogs(logs);
    // Today's period is still unsent but is held back, because its day is not over.
    EXPECT_TRUE(logs.empty());
}

TEST_F(UsageTest, MarkingReportsThePeriodsUpToTheLastQueuedOneAndTheUnusableRowsBeforeIt) {
    KDUsageManager usage;
    ASSERT_TRUE(usage.open(testing_support::scratchDir()));
    const int64_t past = start - 3 * 86400;
    const int32_t day = localDateNumber(past);
    struct Row {
        int32_t date;
        int32_t elapsed;
        int64_t begin;
    };
    // The second row has no elapsed time and lies between usable ones, so it shows what happens to
    // a row that never appears in a batch.
    for (const Row& row : {Row{day, 60, past + 1}, Row{day, 0, past + 2}, Row{day, 60, past + 3}, Row{day, 60, past + 4}}) {
        ASSERT_TRUE(KDDatabase::exec("test", usage.db, "INSERT INTO usages (date,elapsed,begin,end) VALUES(?,?,?,?)",
                                     [&row](sqlite3_stmt* statement) {
                                         sqlite3_bind_int(statement, 1, row.date);
                                         sqlite3_bind_int(statement, 2, row.elapsed);
                                         sqlite3_bind_int64(statement, 3, row.begin);
                                         sqlite3_bind_int64(statement, 4, row.begin + row.elapsed);
                                     }));
    }
    std::vector<nlohmann::json> logs;
    usage.getUsageLogs(logs);
    ASSERT_EQ(logs.size(), 3u);   // the row of no time is left out
    usage.markUsageLogsSent(0);   // nothing queued: nothing marked
    // Marks by start time, up to and including past + 3. That takes in the row of no time at past
    // + 2, which would otherwise stay unsent for good.
    usage.markUsageLogsSent(past + 3);
    logs.clear();
    usage.getUsageLogs(logs);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0]["time_unix"], past + 4);
    int marked = 0;
    // The sent column holds the time of marking, here the mocked start, so the query finds the
    // rows marked in this test: those at past + 1, past + 2 and past + 3.
    KDDatabase::exec("test", usage.db, "SELECT count(*) FROM usages WHERE sent = ?",
                     [this](sqlite3_stmt* statement) { sqlite3_bind_int64(statement, 1, start); },
                     [&marked](sqlite3_stmt* statement) {
                         marked = sqlite3_column_int(statement, 0);
                         return true;
                     });
    EXPECT_EQ(marked, 3);
}
