// The server side's smaller requests about works: a view counted, a like toggled, a contest
// submission cancelled, a classroom turn-in reclaimed, and a work downloaded by its shared id or project
// token (through a works list of that one work when its archive is not listed yet).
#include "services/KDSession.h"
#include "store/KDProjectPaths.h"
#include "store/KDStoreServerSide.h"

#include <nlohmann/json.hpp>

#include "foundation/I18N.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDJson.h"
#include "foundation/KDLog.h"
#include "foundation/KDUrl.h"
#include "services/KDHttpClient.h"
#include "services/KDHttpRequest.h"
#include "services/KDUser.h"
#include "store/KDProjectRef.h"

namespace {

constexpr int32_t worksPerPage = 15;

// Null when the session has no user, so callers test the pointer before using it.
KDUser* currentUser() { return KDSession::get().getCurrentUser(); }

// A session may hold a user who is not signed in, so the object's presence alone is not enough.
bool isSignedIn() {
    KDUser* user = currentUser();
    return user != nullptr && user->signedIn;
}

std::string worksApi() { return Settings::getInstance()->apiBaseUrl + "/api/v1"; }

}  // namespace

// Returns true only when a request goes out, with the callback then kept in viewCallback. On false
// the callback has already run. Permission is judged first, so a null project without permission
// reports NotSignedIn, and with permission NotFound.
bool KDStoreServerSide::viewProject(KDProjectRef* project, ShareCompletion callback) {
    if (!hasSharingPermission() || project == nullptr || project->id == 0) {
        if (callback) callback(hasSharingPermission() ? NotFound : NotSignedIn, std::string(), project);
        return false;
    }
    KDHttpRequest* request =
        KDHttpRequest::create(KDHttpRequest::POST, worksApi() + "/works/view/" + std::to_string(project->id));
    // The callback is stored before the request is sent, because the generation returned here
    // travels with the request.
    const uint64_t generation = viewCallback.replace(std::move(callback), Canceled, std::string(), nullptr);
    sendWorksRequest(request, project, ViewTag, generation);
    return true;
}

// Toggles from the state the record holds now: a liked work sends "0", any other "1". The record's
// own liked flag is not changed here.
bool KDStoreServerSide::likeProject(KDProjectRef* project, ShareCompletion callback) {
    if (!hasSharingPermission() || project == nullptr) {
        // Without permission the answer is NotSignedIn, whether or not there is a project.
        // InvalidParameters is left for a null project with permission.
        if (callback) callback(project == nullptr && hasSharingPermission() ? InvalidParameters : NotSignedIn,
                               std::string(), project);
        return false;
    }
    // The shared id is used only when strictly above the base. A shared id equal to the base, or
    // 0, falls back to the record's own id.
    const int32_t id = project->sharedProjectId > kSharedProjectIdBase ? project->sharedProjectId : project->id;
    KDHttpRequest* request = KDHttpRequest::create(KDHttpRequest::POST, worksApi() + "/works/like/" + std::to_string(id));
    request->headers["content-type"] = "application/json; charset=utf-8";
    request->body = serializeJson(nlohmann::json{{"count", project->liked ? "0" : "1"}});
    const uint64_t generation = likeCallback.replace(std::move(callback), Canceled, std::string(), nullptr);
    sendWorksRequest(request, project, LikeTag, generation);
    return true;
}

// The checks run in the order permission, barcode, project, and the first to fail decides the
// result. Only the barcode check hands over a translated message.
bool KDStoreServerSide::cancelContest(KDProjectRef* project, const std::string& barcode, MessageCompletion callback) {
    // Holds the callback by reference and returns false, so each check can refuse in one
    // statement. It must not be called once the callback has been moved into contestCancelCallback
    // below.
    auto fail = [&callback](Result result, const std::string& message) {
        if (callback) callback(result, message);
        return false;
    };
    if (!hasSharingPermission()) return fail(NotSignedIn, std::string());
    if (!isContestBarcode(barcode)) return fail(InvalidParameters, translate("Barcode is required."));
    if (project == nullptr) return fail(InvalidParameters, std::string());
    KDHttpRequest* request =
        KDHttpRequest::create(KDHttpRequest::POST, worksApi() + "/contests/cancel/" + urlEncodePathSegment(barcode));
    request->addPart({KDHttpPart::TEXT, "original_project_id", std::to_string(project->id)});
    // The barcode travels on the request as well as in the path, so it can be read back from the
    // request without parsing the URL.
    request->userString = barcode;
    sendWorksRequest(request, project, ContestCancelTag, contestCancelCallback.replace(std::move(callback), Canceled, std::string()));
    return true;
}

// Asks for a signed-in user rather than the sharing permission, and for a project that is turned
// in, since the assignment and submission ids of that turn-in form the request path.
bool KDStoreServerSide::reclaimAssignment(KDProjectRef* project, MessageCompletion callback) {
    if (!isSignedIn() || project == nullptr || !project->isTurnedIn()) {
        if (callback) callback(NotSignedIn, std::string());
        return false;
    }
    KDHttpRequest* request = KDHttpRequest::create(
        KDHttpRequest::POST, worksApi() + "/google_classroom_course_works/" + urlEncodePathSegment(project->assignmentId) +
                                 "/reclaim/" + urlEncodePathSegment(project->submissionId));
    request->addPart({KDHttpPart::TEXT, "project_id", std::to_string(project->id)});
    sendWorksRequest(request, project, ReclaimTag, reclaimCallback.replace(std::move(callback), Canceled, std::string()));
    return true;
}

// Binds every queued request to the project and sends them, including any queued before the
// caller's own. A tag of 0 leaves each request with the tag it already has.
void KDStoreServerSide::sendQueuedFor(KDProjectRef* project, int32_t tag) {
    for (KDHttpRequest* request : _queuedRequests) {
        if (tag != 0) request->tag = tag;
        request->setUserObject(project);
    }
    sendPendingRequests();
}

// A shared work is tried in three steps: its archive directly (unless forced), then a works list
// of that one work, then what is already on disk. Any other record is only looked up on disk and
// restored if needed. The callback is either run before returning or moved to its next holder,
// never both.
bool KDStoreServerSide::downloadProject(KDProjectRef* project, std::function<void(Result)> callback, bool force) {
    // Comes before the checks, so a load still waiting is canceled even when this call ends at
    // once on a null project.
    _manager.loadCallback.complete(Canceled);
    if (project == nullptr) {
        if (callback) callback(NotFound);
        return false;
    }
    std::string selector = project->getSelectorName();
    int32_t id = project->id;
    bool shared = project->content != nullptr && project->content->type == Settings::SHARED;
    int32_t originalProjectId = project->originalProjectId;
    // A local record that has a shared copy is downloaded as that copy. With local id L and shared
    // id S, the lookup uses id S in the works folder and passes L as the original id. With only a
    // token, the id becomes 0.
    if (KDProjectManager::isLocalProjectId(project->id) &&
        (project->sharedProjectId != 0 || !project->projectToken.empty())) {
        selector = worksKind;
        shared = true;
        id = project->sharedProjectId;
        originalProjectId = project->id;
    }
    // Built after the switch above, so for a local record with a shared copy this is the copy's
    // folder, not the record's.
    const std::string folder = KDProjectPaths::getProjectDirectory(id, selector);
    const std::string document = folder.empty() ? std::string() : KDProjectPaths::findProjectJsonPath(folder);

    if (shared) {
        if (!force) {
            // Comparing the queue size before and after tells whether downloadProjectFile had
            // anything to fetch. With 2 requests before and 2 after, the callback gets Success at
            // once; with 3 after, it waits for the reply.
            const size_t queued = _queuedRequests.size();
            if (downloadProjectFile(pendingRequests, id, worksKind, false)) {
                if (_queuedRequests.size() == queued) {
                    // The archive on disk is as new as the list says.
                    if (callback) callback(Success);
                    return true;
                }
                _manager.loadCallback.replace(std::move(callback), Canceled);
                // Tag 0 keeps the tags given when the requests were queued; the list request
                // further down needs WorksListTag instead.
                sendQueuedFor(project, 0);
                return true;
            }
        }
        std::vector<int32_t> ids;
        std::vector<std::string> tokens;
        worksSearchFor(project, ids, tokens);
        // The query is changed only once the request exists. If none can be made, the query stays
        // as it was and control falls through to the check on disk.
        if (createWorksRequest(pendingRequests, 0, worksPerPage, "", "", "", ids, originalProjectId, tokens,
                               project->reviewStatus)) {
            if (KDUser* user = currentUser()) user->clearScrollPosition(worksKind);
            KDProjectManager::Query& query = _manager.currentQuery();
            query.reviewIndex = 0;
            // Both lists are set to page 1 of 1, since the reply concerns a single work.
            query.currentPage[0] = query.currentPage[1] = 1;
            query.totalPages[0] = query.totalPages[1] = 1;
            query.searchParameters.clear();
            // Ids take precedence. Tokens are kept as the text of a JSON array, and only when
            // there are no ids, after the old parameters were cleared.
            if (!ids.empty()) {
                _manager.setSearchProjectIds(ids);
            } else {
                query.searchParameters["project_tokens"] = serializeJson(nlohmann::json(tokens));
            }
            _manager.loadCallback.replace(std::move(callback), Canceled);
            sendQueuedFor(project, WorksListTag);
            return true;
        }
    }

    // Also reached by a shared work whose list request could not be made: a document left from an
    // earlier download still counts as success. An empty folder name gives an empty document and
    // so NotFound.
    if (document.empty() || !KDFileUtils::isFileExist(document)) {
        if (callback) callback(NotFound);
        return false;
    }
    // A shared work has no snapshot or package to be completed from, and the folder of a local
    // project's shared copy is not the record's own: only the record's own folder is restored.
    if (!shared && !KDFileUtils::isDirectoryExist(KDProjectPaths::getBackgroundsDirectory(folder))) {
        // The callback moves on with the restore, so it must not be called here afterwards; the
        // restore's own return value is passed on.
        return _manager.restoreDownloadedProjectTask(project, document, KDProjectPaths::getThumbnailPath(folder),
                                                     std::move(callback));
    }
    if (callback) callback(Success);
    return true;
}
