// KDProjectDatabase: the local index of projects in "projects.db": selectors, project rows, the local id
// sequence, classroom assignments and classrooms. One per user (owned by the user's project manager)
// and one shared instance for downloaded public works (kept by the application object).
// Main thread and worker jobs; no lock of its own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/KDDatabase.h"

class KDProjectDatabase : public KDDatabase {
public:
    // The store of "projects.db" in the folder, opened; null when it cannot be opened. Owned by the caller.
    static KDProjectDatabase* create(const std::string& directory);
    ~KDProjectDatabase() override;

    std::string getFileName() override;
    std::vector<Migration> getMigrations() override;

    // "DELETE FROM projects WHERE ?<=id AND id<=?"; false (and logged) on failure.
    bool deleteProjectsInRange(int32_t first, int32_t last);
};
