/*
 * Stores usage events as JSON rows in SQLite and uploads them in batches. A timer runs sendLog,
 * which reads the oldest rows without removing them, passes them to the current user's upload and
 * deletes them by row id once the reply says they were accepted. A batch that was not accepted is
 * therefore read again by a later attempt.
 */
#include "services/KDKpiManager.h"

#include <sqlite3.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "foundation/KDJson.h"
#include "foundation/KDLog.h"
#include "foundation/KDTimeUtils.h"
#include "foundation/Settings.h"
#include "services/KDSession.h"
#include "services/KDUser.h"

namespace {

constexpr const char* kSchedulerKey = "KPIManager";
constexpr float kUploadInterval = 60.0f;

}  // namespace

KDKpiManager::~KDKpiManager() {
    // The scheduled callback holds a bare pointer to this queue, so it must be gone before the
    // queue is.
    if (_uploadScheduled) engine::Director::getInstance()->getScheduler()->unschedule(kSchedulerKey, this);
    if (db) {
        sqlite3_close(db);
        db = nullptr;
    }
}

std::string KDKpiManager::getFileName() { return "kpi.db"; }

std::vector<KDDatabase::Migration> KDKpiManager::getMigrations() {
    return {
        {"20170519000000",
         {"CREATE TABLE IF NOT EXISTS logs (id INTEGER PRIMARY KEY, json CHAR(255) NOT NULL)"},
         {"DROP TABLE IF EXISTS logs"}},
    };
}

bool KDKpiManager::logEvent(const std::map<std::string, std::string>& fields) {
    nlohmann::json event = nlohmann::json::object();
    for (const auto& [key, value] : fields) event[key] = value;
    if (!event.contains("time_unix")) event["time_unix"] = std::to_string(currentTimeSeconds());
    return enqueueLog(event);
}

bool KDKpiManager::enqueueLog(const nlohmann::json& event) {
    std::string text = serializeJson(event);
    // Logged ahead of the checks below, so an event that is then dropped still shows in the log.
    KDLog("enqueueLog: %s", text.c_str());
    if (!Settings::getInstance()->isServerEnabled()) return false;
    if (db == nullptr) return false;
    return exec("KDKpiManager::enqueueLog", db, "INSERT INTO logs (json) VALUES(?)", [&text](sqlite3_stmt* statement) {
        sqlite3_bind_text(statement, 1, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    });
}

int64_t KDKpiManager::peekLog(std::vector<nlohmann::json>& events) {
    int64_t maxId = 0;
    // The order by id matters because the batch is later deleted by its largest id. With rows 5 to
    // 204 queued, the batch is 5 to 104, the result is 104, and the deletion leaves 105 to 204.
    exec("KDKpiManager::peekLog", db, "SELECT id,json FROM logs ORDER BY id LIMIT " + std::to_string(kBatchSize),
         nullptr, [&](sqlite3_stmt* statement) {
             // A row that does not parse counts here too, so it leaves with its batch and cannot
             // block the queue.
             maxId = std::max(maxId, static_cast<int64_t>(sqlite3_column_int64(statement, 0)));
             const unsigned char* text = sqlite3_column_text(statement, 1);
             // parseJson gives every scalar as a text, and null for a row that is no JSON.
             events.push_back(parseJson(
                 text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(statement, 1)) : ""));
             return false;
         });
    return maxId;
}

void KDKpiManager::removeLogLessThanEqual(int64_t id) {
    exec("KDKpiManager::removeLogLessThanEqual", db, "DELETE FROM logs WHERE id <= ?",
         [id](sqlite3_stmt* statement) { sqlite3_bind_int64(statement, 1, id); });
}

void KDKpiManager::sendLog() {
    KDUser* user = KDSession::get().getCurrentUser();
    // Another user's queue is not sent under the current user's account.
    if (user == nullptr || !user->signedIn || user->kpiManager != this) return;
    std::vector<nlohmann::json> events;
    const int64_t maxId = peekLog(events);
    if (events.empty()) return;

    nlohmann::json body = {{"logs", std::move(events)}};
    if (Settings::getInstance()->parentalControl.enabled) {
        body["default_app_id"] = user->appId;
        body["parental_control"] = "1";
    }
    // A pending upload keeps the queue alive: a sign-out may let go of it before the reply.
    retain();
    // Events queued while the reply is pending get ids above maxId as long as the batch is still
    // in the table, so accepting the batch does not delete them.
    user->sendUsageLog(body, [this, maxId](bool accepted, const std::string&) {
        if (accepted) removeLogLessThanEqual(maxId);
        // Matches the retain above and may destroy the queue, so it stays the last step.
        release();
    });
}

void KDKpiManager::startPeriodicUpload() {
    sendLog();
    // The target and the key together name this timer; the destructor must pass the same pair to
    // stop it.
    engine::Director::getInstance()->getScheduler()->schedule([this](float) { sendLog(); }, this, kUploadInterval,
                                                              false, kSchedulerKey);
    _uploadScheduled = true;
}
