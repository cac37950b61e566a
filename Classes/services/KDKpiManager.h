// KDKpiManager: one user's queue of usage events (a project opened, a star given, a font chosen ...) in
// the table "logs" of the user's "kpi.db", each row the compact JSON text of one event whose values are
// texts. So far events are only queued; sending them to the server comes later. Made and retained by
// the user object (reference counted so that the engine scheduler can target it); main thread only.
#pragma once
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/base/Ref.h"
#include "foundation/KDDatabase.h"

class KDKpiManager : public KDDatabase, public engine::Ref {
public:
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
};
