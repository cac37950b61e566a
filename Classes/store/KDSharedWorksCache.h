// KDSharedWorksCache: keeps the downloaded shared works (ids from 30,000,000 up, in the works folder of the
// shared data folder, indexed in its projects database) within the settings' limits before the shared
// works tab opens: works unused for more than `cacheDays` days go, at most 100 a visit; when none is that
// old but all of them together pass `cacheMbytes`, every downloaded work goes. Its steps are static: the
// home screen plans a visit on the main thread and runs the removal on a worker, which touches only the
// folders and the shared database.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class KDProjectDatabase;

class KDSharedWorksCache {
public:
    static constexpr int32_t FIRST_ID = 30000000;
    static constexpr int32_t LAST_ID = 2147483647;
    static constexpr int32_t MAX_TRIMMED = 100;

    enum class Step {
        Open,    // nothing to remove
        Trim,    // remove the expired works named
        Clear,   // remove every downloaded work
    };

    // What a visit does. Without the shared database file every work is cleared (the folder may hold
    // works without an index); a database that cannot be read counts as empty.
    static Step plan(int32_t cacheDays, int32_t cacheMbytes, std::vector<int32_t>& expired);
    // Each work's folder, then its row (a folder that cannot be removed loses its row all the same).
    static void removeWorks(KDProjectDatabase* database, const std::vector<int32_t>& ids);
    // The whole works folder, and the rows of the id range in the shared database.
    static void clearAll(KDProjectDatabase* database);
    // The shared database's file.
    static std::string databasePath();
};
