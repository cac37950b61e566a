// KDKpiManager: one user's queue of usage events (a project opened, a star given, a font chosen, the
// daily usage rows ...) in the table "logs" of the user's "kpi.db", each row the compact JSON text of one
// event whose values are texts, and their upload to the API server in batches of at most 100, about once
// a minute while the user is signed in (scheduler key "KPIManager"). Rows leave the queue only when the
// server has accepted them. Made and retained by the user object; reference counted so that the engine
// scheduler can target it and a pending upload can hold it. Main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/base/Ref.h"
#include "foundation/KDDatabase.h"

class KDKpiManager : public KDDatabase, public engine::Ref {
public:
    // The most events one upload carries.
    static constexpr int kBatchSize = 100;

    KDKpiManager() = default;
    ~KDKpiManager() override;
    std::string getFileName() override;
    std::vector<Migration> getMigrations() override;

    // Queues one event of the fields, each a JSON text; "time_unix" (seconds since 1970 in decimal) is
    // added unless the caller gave it. What enqueueLog returns.
    bool logEvent(const std::map<std::string, std::string>& fields);
    // Queues the event object as one row; false when server use is off in the settings (the event is
    // dropped) or the insert fails.
    bool enqueueLog(const nlohmann::json& event);
    // Appends the oldest queued events (at most a batch), every scalar in them a text, a row that is no
    // JSON as null; the largest row id among them, 0 when there are none.
    int64_t peekLog(std::vector<nlohmann::json>& events);
    // Deletes every queued event whose row id is at most `id`.
    void removeLogLessThanEqual(int64_t id);
    // One upload attempt of the oldest batch, for the current user while signed in and only when this is
    // that user's queue; the batch is deleted when the server accepts it and stays queued otherwise.
    void sendLog();
    // Uploads now and then every 60 seconds until this queue goes.
    void startPeriodicUpload();

private:
    bool _uploadScheduled = false;
};
