/*
 * Answers account requests by looking up the user's project manager and passing the work to its
 * projects database or its server side. The classroom calls are immediate and give false, 0 or no
 * effect when there is no manager or database. Fetching assignment works is asynchronous: it
 * queues a works request, resets the shared query, installs a load completion that notes failures
 * and a list completion that reports the outcome, and only then sends. Both completions share a
 * failure flag and the generation of the stored load completion.
 */
#include "store/KDUserProjectStore.h"

#include <memory>

#include "foundation/KDLog.h"
#include "services/KDHttpRequest.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectRef.h"
#include "store/KDStoreServerSide.h"

KDProjectDatabase* KDUserProjectStore::databaseOf(KDUser* user) {
    KDProjectManager* manager = KDProjectManager::forUser(user);
    return manager ? manager->projectDatabase : nullptr;
}

// A row with an empty id means that nothing was found; name and description are then left
// untouched.
bool KDUserProjectStore::findClassroom(KDUser* user, const std::string& id, std::string& name,
                                       std::string& description) {
    KDProjectDatabase* database = databaseOf(user);
    if (!database) return false;
    KDProjectDatabase::Classroom row = database->findClassroomById(id);
    if (row.id.empty()) return false;
    name = row.name;
    description = row.description;
    return true;
}

void KDUserProjectStore::saveClassroom(KDUser* user, const std::string& id, const std::string& name,
                                       const std::string& description) {
    KDProjectDatabase* database = databaseOf(user);
    if (!database) return;
    const KDProjectDatabase::Classroom row{id, name, description};
    // The lookup chooses between insert and update, so saving the same id again overwrites its
    // row.
    if (database->findClassroomById(id).id.empty()) {
        database->insertClassroom(row);
    } else {
        database->updateClassroom(row);
    }
}

int64_t KDUserProjectStore::getClassroomUpdatedAt(KDUser* user, const std::string& id) {
    KDProjectDatabase* database = databaseOf(user);
    return database ? database->getClassroomUpdatedAt(id) : 0;
}

bool KDUserProjectStore::importSignInProjects(KDUser* user, const nlohmann::json& projects) {
    KDProjectManager* manager = KDProjectManager::forUser(user);
    return manager && manager->importSignInProjects(projects);
}

bool KDUserProjectStore::fetchAssignmentWorks(KDUser* user, const std::vector<int32_t>& projectIds,
                                              std::function<void(bool ok)> completion) {
    KDProjectManager* manager = KDProjectManager::forUser(user);
    if (!manager || projectIds.empty()) return false;
    manager->listCallback.complete(KDProjectManager::Canceled, {});
    KDStoreServerSide& server = manager->serverSide();
    // Marks where this call's own requests begin, so the loop at the end tags none that were
    // waiting before.
    const size_t queued = server.pendingRequests.size();
    // The page size is the number of ids, so the whole answer fits on one page: 7 ids ask for a
    // page of 7.
    if (!server.createWorksRequest(server.pendingRequests, 0, static_cast<int32_t>(projectIds.size()), "", "", "",
                                   projectIds, 0, {}, -1)) {
        return false;
    }
    KDProjectManager::Query& query = manager->currentQuery();
    query.sortOrder = 0;
    query.reviewIndex = 0;
    query.currentPage[0] = query.currentPage[1] = 1;
    query.totalPages[0] = query.totalPages[1] = 1;
    query.searchParameters.clear();

    // Every download of the fetch reports through the load completion: a list or archive the server did
    // not hand over makes the fetch a failure. The recorder stores itself again after each report, and
    // goes with the list completion unless another caller's load completion replaced it meanwhile.
    auto failed = std::make_shared<bool>(false);
    // Shared because the generation changes each time the recorder is stored again, and the list
    // completion must compare with the latest one.
    auto ours = std::make_shared<uint64_t>(0);
    auto recorder = std::make_shared<std::function<void(KDProjectManager::Result)>>();
    // The recorder refers to itself weakly, as a strong reference would form a cycle and never be
    // freed. The list completion holds the strong one.
    std::weak_ptr<std::function<void(KDProjectManager::Result)>> again = recorder;
    *recorder = [manager, failed, ours, again](KDProjectManager::Result result) {
        // Other results leave the flag alone, so they do not turn the fetch into a failure.
        if (result == KDProjectManager::ServerError || result == KDProjectManager::SizeTooLarge ||
            result == KDProjectManager::Canceled) {
            *failed = true;
        }
        if (auto self = again.lock()) *ours = manager->loadCallback.store(*self);
    };
    *ours = manager->loadCallback.replace(*recorder, KDProjectManager::Canceled);
    manager->listCallback.store([manager, failed, ours, recorder, completion](KDProjectManager::Result result,
                                                                               const std::vector<KDProjectRef*>&) {
        // Equal generations mean that the stored load completion is still the recorder; a
        // different one belongs to another caller and must stay.
        if (manager->loadCallback.generation() == *ours) manager->loadCallback.store(nullptr);
        if (completion) completion(result == KDProjectManager::Success && !*failed);
    });
    for (size_t i = queued; i < server.pendingRequests.size(); ++i) {
        KDHttpRequest* request = server.pendingRequests[i];
        KDLog("request(%s)", request->getLoggableUrl().c_str());
        request->tag = KDStoreServerSide::WorksListTag;
    }
    // Sent last, so both completions and the tags are in place before any reply.
    server.sendPendingRequests();
    return true;
}
