#include "services/KDKpiManager.h"

#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include "foundation/KDJson.h"
#include "foundation/KDLog.h"
#include "foundation/KDTimeUtils.h"
#include "foundation/Settings.h"

KDKpiManager::~KDKpiManager() {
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
    KDLog("enqueueLog: %s", text.c_str());
    if (!Settings::getInstance()->isServerEnabled()) return false;
    if (db == nullptr) return false;
    return exec("KDKpiManager::enqueueLog", db, "INSERT INTO logs (json) VALUES(?)", [&text](sqlite3_stmt* statement) {
        sqlite3_bind_text(statement, 1, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    });
}
