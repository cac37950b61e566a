/*
 * Decides how the downloaded works are to be cut back and carries out the removal. plan changes no
 * work; its Step tells the caller whether to follow with removeWorks, using the ids it filled in,
 * with clearAll, or with nothing.
 */
#include "store/KDSharedWorksCache.h"

#include "foundation/KDAppContext.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDGlobals.h"
#include "platform/PlatformFunctions.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectPaths.h"
#include "store/KDSharedProjects.h"

std::string KDSharedWorksCache::databasePath() { return KDAppContext::get().userDataDirectory + "/projects.db"; }

KDSharedWorksCache::Step KDSharedWorksCache::plan(int32_t cacheDays, int32_t cacheMbytes, std::vector<int32_t>& expired) {
    expired.clear();
    if (KDAppContext::get().userDataDirectory.empty() || !KDFileUtils::isFileExist(databasePath())) return Step::Clear;
    KDProjectDatabase* database = KDSharedProjects::get().getSharedProjectDatabase();
    if (!database) return Step::Open;
    for (const auto& project : database->getProjectsOlderThanInRange(cacheDays, FIRST_ID, LAST_ID, MAX_TRIMMED)) {
        expired.push_back(project.id);
    }
    // Age comes first: the total size is not looked at in a visit that trims.
    if (!expired.empty()) return Step::Trim;
    const int64_t kbytes = database->countKbytesInRange(FIRST_ID, LAST_ID);
    // Widened before multiplying so a large limit cannot overflow. A limit of 500 MB is 512000 KB,
    // and a total of exactly that still opens.
    return kbytes <= static_cast<int64_t>(cacheMbytes) * 1024 ? Step::Open : Step::Clear;
}

void KDSharedWorksCache::removeWorks(KDProjectDatabase* database, const std::vector<int32_t>& ids) {
    for (int32_t id : ids) {
        if (!KDAppContext::get().userDataDirectory.empty()) {
            PlatformFunctions::removePath(KDProjectPaths::getProjectDirectory(id, worksKind));
        }
        // Without a database the folders still go.
        if (database) database->deleteProject(id);
    }
}

void KDSharedWorksCache::clearAll(KDProjectDatabase* database) {
    if (!KDAppContext::get().userDataDirectory.empty()) {
        PlatformFunctions::removePath(KDProjectPaths::getProjectsDirectory(worksKind));
    }
    if (database) database->deleteProjectsInRange(FIRST_ID, LAST_ID);
}
