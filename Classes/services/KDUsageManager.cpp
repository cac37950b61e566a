/*
 * Records periods of use as rows in an SQLite table and turns finished days into usage events for
 * upload. beginTime sets the start of a period and a repeating timer, updateTime writes the row,
 * and endTime writes it a last time and clears the start. A nonzero periodBegin means that a
 * period runs, and its value also identifies the period's row. For reporting, getUsageLogs reads
 * rows whose sent is 0, and markUsageLogsSent must follow with the begin of the last event, or the
 * same rows are read again. Redeemed teacher codes are kept in a table of their own.
 */
#include "services/KDUsageManager.h"

#include <sqlite3.h>

#include <cstdio>
#include <ctime>

#include <nlohmann/json.hpp>

#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "foundation/KDLog.h"
#include "foundation/KDTimeUtils.h"

namespace {

constexpr const char* schedulerKey = "UsageManager";
constexpr int kUsageLogBatch = 100;

}  // namespace

// Packs the date into decimal digits, so that comparing two numbers compares the dates: 5 March
// 2024 gives 2024 * 10000 + 3 * 100 + 5 = 20240305. tm_year counts from 1900 and tm_mon from 0,
// hence the additions. The result depends on the device's time zone.
int32_t localDateNumber(int64_t seconds) {
    time_t time = static_cast<time_t>(seconds);
    struct tm local {};
    localtime_r(&time, &local);
    return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

KDUsageManager::~KDUsageManager() {
    // The last update needs the open connection, so the period ends before the close.
    if (isCounting()) endTime();
    if (db) {
        sqlite3_close(db);
        db = nullptr;
    }
}

std::string KDUsageManager::getFileName() { return "usage.db"; }

std::vector<KDDatabase::Migration> KDUsageManager::getMigrations() {
    // The default of sent matters twice: rows older than the column become unreported, and the
    // INSERT in updateTime can leave the column out.
    return {
        {"20170722000000",
         {"CREATE TABLE IF NOT EXISTS usages (date INTEGER NOT NULL, elapsed INTEGER NOT NULL, begin INTEGER NOT NULL, "
          "end INTEGER NOT NULL)",
          "CREATE INDEX IF NOT EXISTS usages_date_index on usages(date)"},
         {"DROP TABLE IF EXISTS usages", "DROP INDEX IF EXISTS usages_date_index"}},
        {"20191222000000",
         {"CREATE TABLE IF NOT EXISTS teacher_tokens (token CHAR(255) NOT NULL DEFAULT '')",
          "CREATE INDEX IF NOT EXISTS teacher_tokens_index on teacher_tokens(token)"},
         {"DROP TABLE IF EXISTS teacher_tokens", "DROP INDEX IF EXISTS teacher_tokens_index"}},
        {"20230509000000",
         {"CREATE INDEX IF NOT EXISTS usages_begin_index on usages(begin)"},
         {"DROP INDEX IF EXISTS usages_begin_index"}},
        {"20250902000000", {"ALTER TABLE usages ADD COLUMN sent INTEGER NOT NULL DEFAULT 0"}, {""}},
    };
}

void KDUsageManager::beginTime() {
    // A period that still runs is written first, so that starting again never drops counted time.
    if (isCounting()) endTime();
    int64_t now = currentTimeSeconds();
    periodBegin = now;
    periodDate = localDateNumber(now);
    // Cleared first, so that a failed query leaves 0 and not the sum of an earlier period. Without
    // rows for the date SUM yields NULL, which SQLite reads as integer 0.
    todaySeconds = 0;
    exec("KDUsageManager::loadTodaysUsedSeconds", db, "SELECT SUM(elapsed) FROM usages WHERE date = ?",
         [this](sqlite3_stmt* statement) { sqlite3_bind_int(statement, 1, periodDate); },
         [this](sqlite3_stmt* statement) {
             todaySeconds = sqlite3_column_int(statement, 0);
             return true;
         });
    // The target and the key together name this timer; endTime must pass the same pair to stop it.
    engine::Director::getInstance()->getScheduler()->schedule([this](float) { updateTime(); }, this, 60.0f, false,
                                                              schedulerKey);
    KDLog("%s: dir=%s date=%d today=%d", "KDUsageManager::beginTime", directory.c_str(), periodDate, todaySeconds);
}

void KDUsageManager::updateTime() {
    if (periodBegin == 0) return;
    int64_t now = currentTimeSeconds();
    // This is the whole length of the period so far, not the time since the last update. Writing
    // it repeatedly therefore replaces the value and counts nothing twice: after three minutes the
    // row holds 180, not 60 + 120 + 180.
    int32_t elapsed = static_cast<int32_t>(now - periodBegin);
    bool found = false;
    // The first update of a period finds no row and inserts one; later updates find it by its
    // begin and change it.
    exec("KDUsageManager::updateTime", db, "SELECT elapsed FROM usages WHERE begin=? LIMIT 1",
         [this](sqlite3_stmt* statement) { sqlite3_bind_int64(statement, 1, periodBegin); },
         [&found](sqlite3_stmt*) {
             found = true;
             return true;
         });
    if (found) {
        exec("KDUsageManager::updateTime", db, "UPDATE usages SET elapsed=?,end=? WHERE begin = ?",
             [&](sqlite3_stmt* statement) {
                 sqlite3_bind_int(statement, 1, elapsed);
                 sqlite3_bind_int64(statement, 2, now);
                 sqlite3_bind_int64(statement, 3, periodBegin);
             });
    } else {
        exec("KDUsageManager::updateTime", db, "INSERT INTO usages (date,elapsed,begin,end) VALUES(?,?,?,?)",
             [&](sqlite3_stmt* statement) {
                 // The date stays that of the start. A period from 23:50 to 00:20 counts its 1800
                 // seconds on the first day.
                 sqlite3_bind_int(statement, 1, periodDate);
                 sqlite3_bind_int(statement, 2, elapsed);
                 sqlite3_bind_int64(statement, 3, periodBegin);
                 sqlite3_bind_int64(statement, 4, now);
             });
    }
    KDLog("%s: dir=%s date=%d elapsed=%d today=%d", "KDUsageManager::updateTime", directory.c_str(), periodDate,
          elapsed, todaySeconds + elapsed);
}

void KDUsageManager::endTime() {
    engine::Director::getInstance()->getScheduler()->unschedule(schedulerKey, this);
    // Must run before periodBegin is cleared, since updateTime does nothing once it is 0. For the
    // same reason endTime writes no row when no period runs.
    updateTime();
    periodBegin = 0;
    periodDate = 0;
}

bool KDUsageManager::insertTeacherToken(const std::string& token) {
    return exec("KDUsageManager::insertTeacherToken", db, "INSERT INTO teacher_tokens (token) VALUES(?)",
                [&token](sqlite3_stmt* statement) {
                    sqlite3_bind_text(statement, 1, token.c_str(), static_cast<int>(token.size()), SQLITE_TRANSIENT);
                });
}

int32_t KDUsageManager::getUsedDay() {
    int32_t day = 0;
    exec("KDUsageManager::getUsedDay", db, "SELECT date FROM usages ORDER BY date LIMIT 1", nullptr,
         [&day](sqlite3_stmt* statement) {
             day = sqlite3_column_int(statement, 0);
             return true;
         });
    return day;
}

bool KDUsageManager::hasTeacherToken(const std::string& token) {
    int count = 0;
    exec("KDUsageManager::hasTeacherToken", db, "SELECT count(token) FROM teacher_tokens where token = ? LIMIT 1",
         [&token](sqlite3_stmt* statement) {
             sqlite3_bind_text(statement, 1, token.c_str(), static_cast<int>(token.size()), SQLITE_TRANSIENT);
         },
         [&count](sqlite3_stmt* statement) {
             count = sqlite3_column_int(statement, 0);
             return true;
         });
    // The table does not forbid duplicates, so a code may be counted more than once.
    return count >= 1;
}

void KDUsageManager::getUsageLogs(std::vector<nlohmann::json>& logs) {
    exec("KDUsageManager::getUsageLogs", db,
         "SELECT date,elapsed,begin FROM usages WHERE sent=0 AND date < ? ORDER BY begin LIMIT ?",
         [](sqlite3_stmt* statement) {
             // Today's rows are left out, because a period of today may still be growing.
             sqlite3_bind_int(statement, 1, localDateNumber(currentTimeSeconds()));
             sqlite3_bind_int(statement, 2, kUsageLogBatch);
         },
         [&logs](sqlite3_stmt* statement) {
             const int32_t date = sqlite3_column_int(statement, 0);
             const int32_t elapsed = sqlite3_column_int(statement, 1);
             const int64_t begin = sqlite3_column_int64(statement, 2);
             // Rows without a usable date, length or begin give no event. Returning false lets
             // exec go on to the next row, while the single-row queries return true.
             if (date < 1 || elapsed < 1 || begin < 1) return false;
             char day[32];
             // Takes the packed date apart again: 20240305 gives 2024, 3 and 5, written as
             // "2024-03-05".
             snprintf(day, sizeof day, "%04d-%02d-%02d", date / 10000 % 10000, date / 100 % 100, date % 100);
             time_t beginTime = static_cast<time_t>(begin);
             struct tm utc {};
             // The moment is in UTC while the day above is the local date, so the two can differ
             // around midnight.
             gmtime_r(&beginTime, &utc);
             char moment[64];
             snprintf(moment, sizeof moment, "%04d-%02d-%02d %02d:%02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1,
                      utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
             logs.push_back({{"action", "usage"}, {"d", day}, {"t", moment}, {"time_elapsed", elapsed},
                             {"time_unix", begin}});
             return false;
         });
}

void KDUsageManager::markUsageLogsSent(int64_t lastBegin) {
    // Without an event there is no begin to mark up to, so nothing changes.
    if (lastBegin < 1) return;
    exec("KDUsageManager::getUsageLogs", db, "UPDATE usages SET sent=? WHERE sent=0 AND begin <= ?",
         [lastBegin](sqlite3_stmt* statement) {
             // The column receives the time of marking. Being nonzero, it takes the row out of the
             // sent=0 queries, and rows marked earlier keep their time.
             sqlite3_bind_int64(statement, 1, currentTimeSeconds());
             sqlite3_bind_int64(statement, 2, lastBegin);
         });
}
