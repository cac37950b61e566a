/*
 * Hands out the currently installed holder of a lazily opened database, or a static one that never
 * opens any, so callers test only the database for null.
 */
#include "store/KDSharedProjects.h"

#include "foundation/KDAppContext.h"
#include "store/KDProjectDatabase.h"

namespace {

KDSharedProjects* installed = nullptr;

}  // namespace

KDSharedProjects::~KDSharedProjects() {
    uninstall();
    delete _database;
}

KDSharedProjects& KDSharedProjects::get() {
    static KDSharedProjects none{NoDatabase{}};
    return installed ? *installed : none;
}

void KDSharedProjects::install(KDSharedProjects* projects) { installed = projects; }

void KDSharedProjects::uninstall() {
    // Destroying a holder that was already replaced must not unseat its successor.
    if (installed == this) installed = nullptr;
}

KDProjectDatabase* KDSharedProjects::getSharedProjectDatabase() {
    const std::string& folder = KDAppContext::get().userDataDirectory;
    if (_database == nullptr && _opens && !folder.empty()) _database = KDProjectDatabase::create(folder);
    return _database;
}
