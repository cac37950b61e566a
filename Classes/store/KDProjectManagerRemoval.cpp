// The home screen's delete of an own work: the work is taken off the server first (its shared copy
// unshared, then its contest entry cancelled), and only a work the server let go of is deleted here. A
// work the server kept stays on this computer too, so that the child never believes deleted what others
// can still see.
#include "store/KDProjectManager.h"

#include <memory>
#include <utility>

#include "foundation/KDLog.h"
#include "store/KDProjectRef.h"
#include "store/KDStoreServerSide.h"

namespace {

using Result = KDStoreResult::Result;
using Then = std::function<void(Result)>;

bool isSharedOnServer(const KDProjectRef* project) {
    return project->sharedProjectId > KDProjectRef::SHARED_ID_BASE;
}

// The contest step: the entry cancelled when the work has one; `then` gets the outcome.
void cancelContestEntry(KDStoreServerSide& server, KDProjectRef* project, Then then) {
    if (project->contestBarcode.empty()) {
        then(KDStoreResult::Success);
        return;
    }
    const std::string barcode = project->contestBarcode;
    server.cancelContest(project, barcode, [then](Result result, const std::string&) { then(result); });
}

// The whole withdrawal: the shared copy unshared, then the contest entry cancelled; the first failure
// ends it.
void withdrawFromServer(KDStoreServerSide& server, KDProjectRef* project, Then then) {
    if (!isSharedOnServer(project)) {
        cancelContestEntry(server, project, std::move(then));
        return;
    }
    server.unshareProject(project, [&server, project, then](Result result) {
        if (result != KDStoreResult::Success) {
            then(result);
            return;
        }
        cancelContestEntry(server, project, then);
    });
}

}  // namespace

bool KDProjectManager::unshareAndDeleteProject(KDProjectRef* project, std::function<void(Result)> callback) {
    loadCallback.complete(Canceled);
    if (project == nullptr) {
        if (callback) callback(InvalidParameters);
        return false;
    }
    if (!isSharedOnServer(project) && project->contestBarcode.empty()) return deleteProject(project, std::move(callback));

    const uint64_t generation = loadCallback.store(std::move(callback));
    // Both stay until the server has answered: the record is deleted afterwards, by this manager.
    retain();
    project->retain();
    auto answered = std::make_shared<bool>(false);
    withdrawFromServer(serverSide(), project, [this, project, generation, answered](Result withdrawn) {
        if (*answered) return;
        *answered = true;
        // Empty when a later load operation took the manager's slot: that call cancelled this one.
        std::function<void(Result)> done = loadCallback.take(generation);
        if (done) {
            if (withdrawn == Success) {
                deleteProject(project, std::move(done));
            } else {
                KDLog("KDProjectManager::unshareAndDeleteProject: the server kept project %d (result %d); it is "
                      "not deleted",
                      project->id, static_cast<int>(withdrawn));
                done(withdrawn);
            }
        }
        project->release();
        release();
    });
    return !*answered || loadCallback.isPending();
}
