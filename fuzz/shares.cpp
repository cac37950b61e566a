// A reply of the works API on any bytes, as the share, unshare, view, like, remix count, contest,
// turn-in, reclaim and storage upload requests take it (the first byte picks which), for the user's own
// project: the record, its row and its list entry take what the reply grants, and a first step that
// names a storage target starts the second step (offline here, so it fails and is undone). Every kind
// completes without ending the process.
#include "foundation/KDFileUtils.h"
#include "fuzz/FuzzStore.h"
#include "store/KDProjectPaths.h"
#include "store/KDStoreServerSide.h"
#include "store/KDProjectRef.h"

namespace {

constexpr int32_t kOwnId = 20000001;

KDProjectRef* ownProject(KDProjectManager* manager) {
    static KDProjectRef* project = [manager] {
        const std::string folder = KDProjectPaths::getProjectDirectory(kOwnId, "projects");
        fuzz_support::writeFile(folder + "/project.json", R"({"characters":[],"attributes":{"name":"Fuzz"}})");
        KDProjectRef* made = KDProjectRef::create(kOwnId, "Fuzz");
        made->retain();
        made->setContent(&manager->getContent("projects"));
        fuzz_support::require(manager->saveRefToList(made, nullptr), "the project is listed");
        return made;
    }();
    return project;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static constexpr KDStoreServerSide::RequestTag kTags[] = {
        KDStoreServerSide::ShareTag,         KDStoreServerSide::UnshareTag,      KDStoreServerSide::ViewTag,
        KDStoreServerSide::LikeTag,          KDStoreServerSide::RemixCountTag,   KDStoreServerSide::ContestSubmitTag,
        KDStoreServerSide::ContestCancelTag, KDStoreServerSide::PresignedUploadTag, KDStoreServerSide::TurnInTag,
        KDStoreServerSide::ReclaimTag};
    KDProjectManager* manager = fuzz_support::projectManager();
    KDProjectRef* project = ownProject(manager);
    if (size == 0) return 0;
    const int32_t tag = kTags[data[0] % (sizeof(kTags) / sizeof(kTags[0]))];
    KDHttpResponse* response =
        fuzz_support::apiReply(KDHttpRequest::POST, tag, data[0] & 0x80 ? 422 : 200, fuzz_support::text(data + 1, size - 1));
    response->request->setUserObject(project);
    manager->serverSide().onHttpResponse(response);
    // The second step's offline reply and its undo arrive over the next frames.
    for (int frame = 0; frame < 3; ++frame) fuzz_support::endInput();
    project->uploading = false;
    return 0;
}
