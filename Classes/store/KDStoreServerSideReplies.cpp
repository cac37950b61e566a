// The server side's handling of the works API's replies: an accepted request updates the record,
// its database rows and its entry in the current list, a first step that names a storage target starts
// the second step (whose record changes wait for the upload), and the operation's completion is called.
// Also the works list of a download by id or token, whose archives are then asked for.
#include "services/KDSession.h"
#include "store/KDStoreServerSide.h"

#include <nlohmann/json.hpp>

#include "foundation/KDGlobals.h"
#include "foundation/KDJson.h"
#include "foundation/KDLog.h"
#include "foundation/KDNumberUtils.h"
#include "services/KDHttpRequest.h"
#include "services/KDHttpResponse.h"
#include "services/KDUser.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectRef.h"

namespace {

// Gives a pointer into the object itself, so it is good only as long as that object lives. A value
// of another JSON type counts as missing: "id": "42" is found, "id": 42 is not.
const std::string* textOf(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    return found != object.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

// A count or id of the reply: base-10 text only.
bool replyNumber(const nlohmann::json& object, const char* key, int32_t& number) {
    const std::string* text = textOf(object, key);
    // On false the number keeps what the caller put in it, so a reply without the count leaves the
    // record's old value standing.
    if (text == nullptr || text->empty() || !isIntegerText(*text)) return false;
    number = toInt(*text);
    return true;
}

// Points into the body, like textOf; null when the reply names no storage target, which makes the
// operation a one-step one.
const nlohmann::json* presignedPostOf(const nlohmann::json& body) {
    auto found = body.find("presigned_post");
    return found != body.end() && found->is_object() ? &*found : nullptr;
}

// Writes the state twice, to the record and to the signed-in user's own entry for the submission,
// so the two do not drift apart.
void setSubmissionState(KDProjectRef* project, const char* state) {
    project->submissionState = state;
    if (KDUser* user = KDSession::get().getCurrentUser()) user->setSubmissionState(project->submissionId, state);
}

}  // namespace

// Returns true when the operation was handed to uploadPresignedPost, which then ends it itself,
// and false when the caller must still complete it. It runs twice for a two-step request: first
// with mayUpload set, then with the first request again once the storage has accepted the archive.
bool KDStoreServerSide::applyWorksReply(KDHttpRequest* request, KDProjectRef* project, const nlohmann::json& body,
                                       bool mayUpload) {
    const int32_t tag = request->tag;
    // The share reply saved for the second pass still holds its presigned_post. With mayUpload
    // false it is ignored; otherwise the finished upload would start another one.
    const nlohmann::json* presigned = mayUpload ? presignedPostOf(body) : nullptr;
    int32_t number = 0;
    switch (tag) {
        case ShareTag: {
            int32_t sharedId = 0;
            // An id of "0" counts as none: the record keeps its review status and shared id,
            // though a token in the same reply is still taken.
            const bool hasId = replyNumber(body, "id", sharedId) && sharedId > 0;
            if (hasId && presigned) {
                // The record takes the share once the whole archive has arrived.
                request->userString = serializeJson(body);
                uploadPresignedPost(project, *presigned, request);
                // True even if the upload could not start: its failure path has then completed the
                // operation already, and false would make the caller complete it a second time.
                return true;
            }
            if (const std::string* token = textOf(body, "project_token")) project->projectToken = *token;
            if (hasId) {
                project->reviewStatus = 0;
                project->sharedProjectId = sharedId;
                _manager.updateDatabaseRow(project);
            }
            break;
        }
        case UnshareTag:
            // Nothing is read from the body here: any accepted reply resets the status and the
            // shared id. The project token stays on the record.
            project->reviewStatus = 5;
            project->sharedProjectId = 0;
            _manager.updateDatabaseRow(project);
            break;
        case ViewTag:
            // View and remix counts go to the record and the list entry only; unlike the like
            // count they cause no database row update here.
            if (replyNumber(body, "view", number)) {
                project->view = number;
                KDLog("viewCount=%d", number);
            }
            break;
        case LikeTag:
            if (replyNumber(body, "like", number)) {
                project->like = number;
                KDLog("likeCount=%d", number);
            }
            if (const std::string* liked = textOf(body, "liked")) {
                // Only the text "0" means not liked; "1" and even an empty text set the flag.
                // Without a text value the flag stays as it was.
                project->liked = *liked != "0";
                KDLog("liked=%d", project->liked ? 1 : 0);
            }
            _manager.updateDatabaseRow(project);
            break;
        case RemixCountTag:
            if (replyNumber(body, "remix", number)) {
                project->remix = number;
                KDLog("remixCount=%d", number);
            }
            break;
        case ContestSubmitTag:
            // Unlike a share, nothing of this reply is kept: the second pass needs only the
            // barcode, which userString already carries, so the reply must not be stored there.
            if (presigned) {
                uploadPresignedPost(project, *presigned, request);
                return true;
            }
            project->reviewStatus = 6;
            project->contestBarcode = request->userString;
            _manager.updateDatabaseRow(project);
            break;
        case ContestCancelTag:
            project->reviewStatus = 5;
            project->contestBarcode.clear();
            _manager.updateDatabaseRow(project);
            break;
        case TurnInTag:
            if (presigned) {
                uploadPresignedPost(project, *presigned, request);
                return true;
            }
            setSubmissionState(project, "TURNED_IN");
            break;
        case ReclaimTag:
            setSubmissionState(project, "RECLAIMED_BY_STUDENT");
            break;
        default:
            // An unknown tag leaves before the list edit below, whose default branch would
            // otherwise write a submission state.
            return false;
    }

    // The record is changed first and the entry is then written from it, so both agree even when
    // the reply lacked a count. The selector is the one current when the reply is applied, not
    // when the request was sent.
    _manager.editListEntry(project->id, _manager.currentQuery().selector, [tag, project](nlohmann::json& entry) {
        entry.erase("dirty");
        switch (tag) {
            case ShareTag:
                // Numbers and flags are stored as text, 42 as "42" and true as "1", because
                // readers such as handleWorksListResponse go through textOf and would take a JSON
                // number for a missing value.
                entry["sharedProjectId"] = std::to_string(project->sharedProjectId);
                entry["project_token"] = project->projectToken;
                entry["allowRemix"] = project->allowRemix ? "1" : "0";
                break;
            case UnshareTag:
                entry["review_status"] = std::to_string(project->reviewStatus);
                entry.erase("sharedProjectId");
                break;
            case ViewTag: entry["view"] = std::to_string(project->view); break;
            case LikeTag:
                entry["like"] = std::to_string(project->like);
                entry["liked"] = project->liked ? "1" : "0";
                break;
            case RemixCountTag: entry["remix"] = std::to_string(project->remix); break;
            case ContestSubmitTag:
                entry["review_status"] = std::to_string(project->reviewStatus);
                entry["contestBarcode"] = project->contestBarcode;
                break;
            case ContestCancelTag:
                entry["review_status"] = std::to_string(project->reviewStatus);
                entry.erase("contestBarcode");
                break;
            // Only TurnInTag and ReclaimTag can get here, as other tags have their own case or
            // returned earlier.
            default: entry["submissionState"] = project->submissionState; break;
        }
        return true;
    });
    return false;
}

// Ends an operation after its first step, whether refused or accepted without an upload. The
// generation is the number replace returned when the callback was stored, and it ties the result
// to that call; with 0 the completion is called without a number.
void KDStoreServerSide::completeWorksRequest(KDHttpRequest* request, Result result, const std::string& message,
                                            KDProjectRef* project) {
    const uint64_t generation = request->callGeneration;
    auto call = [generation](auto& completion, auto... arguments) {
        if (generation == 0) {
            completion.complete(arguments...);
        } else {
            completion.completeCall(generation, arguments...);
        }
    };
    switch (request->tag) {
        case ShareTag: finishShare(result, message, project, generation); break;
        case UnshareTag: call(unshareCallback, result); break;
        case ViewTag: call(viewCallback, result, message, project); break;
        case LikeTag: call(likeCallback, result, message, project); break;
        case RemixCountTag: call(remixCallback, result, message, project); break;
        // With no project passed, finishContestSubmission has nothing to take back and goes
        // straight to the callback; the same holds for the turn-in below. The server's error text
        // is not handed on in either case.
        case ContestSubmitTag: finishContestSubmission(result, std::string(), nullptr, generation); break;
        case ContestCancelTag: call(contestCancelCallback, result, std::string()); break;
        case TurnInTag: finishTurnIn(result, std::string(), nullptr, generation); break;
        case ReclaimTag: call(reclaimCallback, result, std::string()); break;
        default: _manager.cancelAll(result); break;
    }
}

// Receives the replies to both steps. A first-step reply goes through applyWorksReply and then
// completeWorksRequest; a storage reply is traced to its parent request and ends in
// finishSecondStep.
void KDStoreServerSide::handleJsonResponse(KDHttpResponse* response) {
    KDHttpRequest* request = response->request;
    auto* project = dynamic_cast<KDProjectRef*>(request->getUserObject());
    const int32_t status = response->status;
    // A status of 0 or less is a failure, as is a redirect left unfollowed: 204 is good, 302 and 0
    // are not.
    const bool good = status >= 1 && status <= 299;
    const nlohmann::json body = response->getBodyJson();
    const std::string* error = textOf(body, "error");
    const std::string message = error ? *error : std::string();

    if (request->tag == PresignedUploadTag) {
        // The storage is judged by its status alone, since its answer need not be a JSON object as
        // the API's must.
        const Result result = good ? Success : ServerError;
        KDHttpRequest* first = request->getParentRequest();
        // Without the first request neither the tag nor the generation of the operation is known,
        // so no single callback can be picked.
        if (first == nullptr) {
            if (project) project->uploading = false;
            _manager.cancelAll(result);
            return;
        }
        if (result == Success && project) {
            // The first step's reply, kept while the archive travelled, now changes the record.
            const nlohmann::json accepted = first->tag == ShareTag ? parseJson(first->userString) : nlohmann::json::object();
            // The first request is passed, not the upload's, because its tag selects the changes
            // and its userString holds the contest barcode. A saved reply that does not parse to
            // an object becomes an empty one.
            applyWorksReply(first, project, accepted.is_object() ? accepted : nlohmann::json::object(), false);
        }
        // Runs after a failure too; it then has the first step undone before the callback is
        // called.
        finishSecondStep(first, result, message, project);
        return;
    }

    // Stays in force for a good status whose body is no object or whose answer came from another
    // origin: a 200 with a JSON array still ends as ServerError.
    Result result = ServerError;
    // Ids and tokens come only from the API server itself, not from another origin after a redirect.
    if (good && project && body.is_object() && response->fromApiServer) {
        if (applyWorksReply(request, project, body, true)) return;   // the second step finishes it
        result = Success;
    } else if (status == 413) {
        result = SizeTooLarge;
    }
    completeWorksRequest(request, result, message, project);
}

// Returns false only when the list could not be turned into downloads. Whatever is missing after
// that point merely leaves the record unchanged.
bool KDStoreServerSide::handleWorksListResponse(KDHttpResponse* response) {
    if (!downloadProjectFile(pendingRequests, -1, worksKind, true)) return false;
    sendPendingRequests();
    _manager.syncListToDatabases(worksKind);

    auto* project = dynamic_cast<KDProjectRef*>(response->request->getUserObject());
    if (project == nullptr) return true;
    nlohmann::json list;
    {
        // The lock covers the reading of the file only; the work below uses the copy in list.
        std::lock_guard<std::recursive_mutex> lists(KDProjectDatabase::listFilesMutex());
        const std::string path = _manager.getListPath(worksKind);
        if (KDProjectDatabase::readListFile(path, list) != KDProjectDatabase::ListFile::Read) return true;
    }
    const nlohmann::json entries = KDProjectDatabase::getProjectsArray(list);
    if (entries.empty()) return true;
    const nlohmann::json& first = entries.front();
    int32_t id = 0;
    // Only a record that came from another work or carries a token takes the listed id, and only
    // from an entry with a url. A record with id 7 and a token, answered with "id": "123", gets
    // 123 as both its id and its shared id.
    if ((project->originalProjectId != 0 || !project->projectToken.empty()) && replyNumber(first, "id", id) &&
        textOf(first, "url") && id != project->id) {
        project->id = id;
        project->sharedProjectId = id;
    }
    const std::string* disableShare = textOf(first, "disable_share");
    // Both flags can only be switched on here: a "0" or a missing value does not clear one that is
    // already set.
    if (disableShare && *disableShare == "1") project->disableShare = true;
    const std::string* hidden = textOf(first, "hidden");
    if (hidden && *hidden == "1") project->hidden = true;
    return true;
}
