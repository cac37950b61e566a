// KDUsageManager: how long one user uses the application each day, for the daily time limit. A running
// period is one row of the table "usages" in the user's "usage.db"; it is written every minute while it
// runs (scheduler key "UsageManager") and when it ends; the table "teacher_tokens" keeps the
// one-time teacher codes the user has redeemed. Owned by its user object; main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "foundation/KDDatabase.h"

class KDUsageManager : public KDDatabase {
public:
    ~KDUsageManager() override;
    std::string getFileName() override;
    std::vector<Migration> getMigrations() override;

    // Starts a period (a running one is ended and written first): loads today's used seconds and
    // schedules the minute update.
    void beginTime();
    // Writes the running period's row.
    void updateTime();
    // Stops the minute update, writes the last update and ends the period.
    void endTime();
    bool isCounting() const { return periodBegin != 0; }
    // Appends up to 100 unreported periods of past days, oldest first, as usage events ("action" "usage",
    // the date "d", the UTC begin "t", "time_elapsed", "time_unix" = the period's begin). Marks nothing:
    // the caller marks what it has queued for upload with markUsageLogsSent.
    void getUsageLogs(std::vector<nlohmann::json>& logs);
    // Marks reported every unreported period that began at or before `lastBegin` (the "time_unix" of the
    // last event queued), the unusable rows among them included.
    void markUsageLogsSent(int64_t lastBegin);
    // Records a redeemed teacher code; true when the row was written.
    bool insertTeacherToken(const std::string& token);
    // Whether the code was recorded before (false also when the query fails).
    bool hasTeacherToken(const std::string& token);
    // The first recorded day of use as YYYYMMDD; 0 when there is none or the query fails.
    int32_t getUsedDay();

    int64_t periodBegin = 0;   // seconds since 1970; 0 while no period runs
    int32_t periodDate = 0;    // YYYYMMDD of periodBegin; 0 while no period runs
    int32_t todaySeconds = 0;  // used on periodDate before the running period
};

// The local calendar date of a time as YYYYMMDD.
int32_t localDateNumber(int64_t seconds);
