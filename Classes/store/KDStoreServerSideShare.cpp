// The server side's sharing: a project packed and sent to the works API, in one step or, for a large
// project when the server offers presigned uploads, as its documents first and the whole archive to the
// storage URL the server named; a second step that fails takes the first one back on the server before
// the caller hears of it. Also unsharing and the contest submission, which packs and sends the same way.
#include "services/KDSession.h"
#include "store/KDProjectPaths.h"
#include "store/KDStoreServerSide.h"

#include <deque>
#include <filesystem>
#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "foundation/I18N.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDLog.h"
#include "foundation/KDUrl.h"
#include "platform/PlatformFunctions.h"
#include "services/KDHttpClient.h"
#include "services/KDHttpRequest.h"
#include "services/KDUser.h"
#include "store/KDProjectArchiveFiles.h"
#include "store/KDProjectRef.h"
#include "store/KDZip.h"

namespace {

// Also serves as the bytes in a megabyte in uploadLimitBytes, so changing the one-step limit here
// would change every user's upload limit with it.
constexpr int64_t oneStepLimitBytes = 1048576;
constexpr const char shareArchiveName[] = "userdata.zip";
// Keeps the whole archive of the second step apart from the first step's, which has the same file
// name. It is joined to the caches directory without a separator, so that path has to end in one.
constexpr const char presignedFolder[] = "presigned_post/";

KDUser* currentUser() { return KDSession::get().getCurrentUser(); }

bool isSignedIn() {
    KDUser* user = currentUser();
    return user != nullptr && user->signedIn;
}

// The user's upload limit in bytes.
int64_t uploadLimitBytes() {
    KDUser* user = currentUser();
    // The cast comes before the multiplication so that it is done in 64 bits: 2048 megabytes are
    // 2147483648 bytes, one more than a 32-bit int holds. Without a user the limit is 0 and any
    // archive with content is too large.
    return static_cast<int64_t>(user ? user->maxUploadMbytes : 0) * oneStepLimitBytes;
}

// A file that cannot be measured counts 0.
int64_t sizeOf(const std::string& path) {
    std::error_code error;
    // The overload with an error code is used because the other one throws when the file is
    // missing.
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<int64_t>(size);
}

}  // namespace

// Signing in is required first. After that the parental setting decides when it is 0 (denied) or
// above (allowed, even if the user's own flag says no); a negative value leaves the decision to
// the user's flag.
bool KDStoreServerSide::hasSharingPermission() {
    KDUser* user = currentUser();
    if (user == nullptr || !user->signedIn) return false;
    const int32_t allowed = Settings::getInstance()->parentalControl.allow_sharing;
    return allowed >= 0 ? allowed > 0 : user->allowSharing;
}

// Gathers the resource ids the project's documents use, passes them to copyProjectResources and
// returns the bytes of the files it lists. It has to run before writeShareArchive, which passes
// empty id sets. A result of 0 means the size is unknown, and usesPresignedUpload treats it as
// large.
int64_t KDStoreServerSide::prepareShareFiles(KDProjectRef* project) {
    if (project == nullptr) return 0;
    const std::string folder = KDProjectPaths::getProjectDirectory(project->id, project->getSelectorName());
    if (folder.empty()) return 0;
    std::set<int32_t> backdropIds, imageIds, soundIds;
    const std::string document = KDProjectPaths::getProjectJsonPath(folder);
    KDProjectArchiveFiles::collectProjectResourceIds(document, backdropIds, imageIds, soundIds);
    const std::string localized =
        KDProjectPaths::getLocalizedProjectJsonPath(folder, KDProjectRef::applicationLanguageCode());
    // The document for the application's language may use other resources than the main one. Its
    // ids join the same sets, so one used by both is kept once.
    if (localized != document && KDFileUtils::isFileExist(localized)) {
        KDProjectArchiveFiles::collectProjectResourceIds(localized, backdropIds, imageIds, soundIds);
    }
    std::vector<std::string> files;
    KDProjectArchiveFiles::copyProjectResources(folder, backdropIds, imageIds, soundIds, files, false);

    // Adds up the files as they lie on disk, not the archive, so this total only chooses between
    // one step and two. The user's limit is checked later against the finished archive.
    int64_t total = 0;
    for (const std::string& listed : files) {
        // A listed name may be a directory, so each is walked level by level: a directory puts its
        // children in the queue, a file adds its size. Files that the zip would leave out are not
        // counted.
        std::deque<std::string> queue{folder + "/" + listed};
        while (!queue.empty()) {
            const std::string path = queue.front();
            queue.pop_front();
            if (KDFileUtils::isDirectoryExist(path)) {
                for (const std::string& name : KDFileUtils::listDirectory(path)) queue.push_back(path + "/" + name);
            } else if (KDFileUtils::isFileExist(path) && KDZip::isArchivableFile(path)) {
                total += sizeOf(path);
            }
        }
    }
    return total;
}

// Both the user and the settings must allow it. Exactly 1048576 bytes still go in one step,
// 1048577 take two, and an unknown size of 0 takes two as well.
bool KDStoreServerSide::usesPresignedUpload(int64_t size) {
    KDUser* user = currentUser();
    return user != nullptr && user->presignedPost && Settings::getInstance()->presignedPost &&
           (size == 0 || size > oneStepLimitBytes);
}

// Packs the project folder into archivePath, either its documents alone or everything. The project
// must not be null. An empty path, which callers pass when there is no caches directory, gives
// NotFound, so after Success the path is known to be usable.
KDStoreServerSide::Result KDStoreServerSide::writeShareArchive(KDProjectRef* project, const std::string& archivePath,
                                                             bool documentsOnly) {
    const std::string folder = KDProjectPaths::getProjectDirectory(project->id, project->getSelectorName());
    if (folder.empty() || archivePath.empty()) return NotFound;
    std::vector<std::string> files;
    KDProjectArchiveFiles::copyProjectResources(folder, {}, {}, {}, files, documentsOnly);
    const bool complete = KDZip::zip(archivePath, folder, files);
    // Looked at before the complete flag, so that a zip that produced no file is reported as
    // NotFound and not as Error.
    if (!KDFileUtils::isFileExist(archivePath)) return NotFound;
    if (!complete) {
        // A work shared without some of its files would reach others broken: nothing is sent.
        KDLog("KDStoreServerSide: the share archive is incomplete; it is not sent");
        KDFileUtils::removePath(archivePath);
        return Error;
    }
    // An archive exactly as large as the limit passes: with 20 megabytes allowed, 20971520 bytes
    // go and one more is refused.
    if (sizeOf(archivePath) > uploadLimitBytes()) return SizeTooLarge;
    return Success;
}

// The one way out for works requests. The tag, generation and project set here are what
// handleJsonResponse reads back to find the operation, so they must be in place before the send.
void KDStoreServerSide::sendWorksRequest(KDHttpRequest* request, KDProjectRef* project, int32_t tag,
                                        uint64_t generation) {
    request->tag = tag;
    request->callGeneration = generation;
    request->setUserObject(project);
    // The reply is read as JSON on the main thread.
    request->maxBodyBytes = KDHttpRequest::kMaxJsonBodyBytes;
    KDHttpClient::getInstance()->send(request, this);
}

// Returns true once the request is sent; the outcome then arrives through the callback. On false
// the callback, if there is one, has already been called with the reason.
bool KDStoreServerSide::shareProject(KDProjectRef* project, bool keepReviewStatus, ShareCompletion callback) {
    // Usable only until the callback is moved into shareCallback below. Every check that can fail
    // therefore stands before that move; afterwards fail would find the callback empty.
    auto fail = [&callback](Result result) {
        if (callback) callback(result, std::string(), nullptr);
        return false;
    };
    if (!hasSharingPermission()) return fail(NotSignedIn);
    if (project == nullptr) return fail(InvalidParameters);
    // The size decides what is packed: for two steps the archive holds the documents only, and
    // uploadPresignedPost packs the rest after the server has agreed.
    const bool presign = usesPresignedUpload(prepareShareFiles(project));
    const std::string caches = PlatformFunctions::cachesDirectory();
    const std::string archive = caches.empty() ? std::string() : caches + shareArchiveName;
    const Result packed = writeShareArchive(project, archive, presign);
    if (packed != Success) return fail(packed);

    KDUser* user = currentUser();
    std::string url = Settings::getInstance()->apiBaseUrl + "/api/v1";
    // The user cannot be null here, since hasSharingPermission has just checked it. The route with
    // an app token has no project id in its path, so the id goes along as a form part instead.
    if (user->appToken.empty()) {
        url += "/works/share/" + std::to_string(project->id);
    } else {
        url += "/apps/" + urlEncodePathSegment(user->appToken) + "/works/share";
    }
    KDHttpRequest* request = KDHttpRequest::create(KDHttpRequest::POST, url);
    // The token is part of this path, so the log gets the same address with a star in its place.
    if (!user->appToken.empty()) request->loggedUrl = Settings::getInstance()->apiBaseUrl + "/api/v1/apps/*/works/share";
    const uint64_t generation = shareCallback.replace(std::move(callback), Canceled, std::string(), nullptr);

    if (!user->appToken.empty()) request->addPart({KDHttpPart::TEXT, "project_id", std::to_string(project->id)});
    request->addPart({KDHttpPart::FILE, "project", archive});
    // Tells the server that this archive is only the first step and that a storage target is
    // wanted in the reply.
    if (presign) request->addPart({KDHttpPart::TEXT, "presign", "1"});
    if (!project->projectToken.empty()) request->addPart({KDHttpPart::TEXT, "project_token", project->projectToken});
    request->addPart({KDHttpPart::TEXT, "project_name", project->getName()});
    request->addPart({KDHttpPart::TEXT, "allow_remix", project->allowRemix ? "1" : "0"});
    if (keepReviewStatus) request->addPart({KDHttpPart::TEXT, "keep_review_status", "1"});
    const int32_t original = project->originalProjectId;
    // The shared id test comes first and wins. Of the ids not above that base, 10000300 to
    // 10000399 are sent as templates; 10000400 would add neither part.
    if (original > kSharedProjectIdBase) {
        request->addPart({KDHttpPart::TEXT, "parent_project_id", std::to_string(original)});
    } else if (original >= 10000300 && original <= 10000399) {
        request->addPart({KDHttpPart::TEXT, "template_project_id", std::to_string(original)});
    }
    sendWorksRequest(request, project, ShareTag, generation);
    return true;
}

// The second step: checks the storage target, packs the whole project and posts it there. Each
// failure ends the operation through finishSecondStep before false is returned, so the caller must
// not complete it again.
bool KDStoreServerSide::uploadPresignedPost(KDProjectRef* project, const nlohmann::json& presignedPost,
                                           KDHttpRequest* firstRequest) {
    // Set before any check, because undoAcceptedStep acts only on a record marked as uploading. If
    // it were set later, an early failure would leave the accepted first step standing on the
    // server.
    if (project) project->uploading = true;
    auto fail = [this, project, firstRequest](Result result, const char* message) {
        const std::string text = translate(message);
        if (firstRequest == nullptr) {
            // Nothing names the operation, so nothing can be taken back: the record is no longer uploading.
            if (project) project->uploading = false;
            _manager.cancelAll(result);
            return false;
        }
        finishSecondStep(firstRequest, result, text, project);
        return false;
    };
    // Asked again because the permission may have changed while the first step was on its way.
    if (!hasSharingPermission()) return fail(NotSignedIn, "Not signed in");
    if (project == nullptr) return fail(InvalidParameters, "Invalid parameters");
    // The target must be a text URL the client may send an upload to, the fields an object of texts.
    const nlohmann::json* url = nullptr;
    const nlohmann::json* fields = nullptr;
    if (presignedPost.is_object()) {
        auto foundUrl = presignedPost.find("url");
        auto foundFields = presignedPost.find("fields");
        if (foundUrl != presignedPost.end() && foundUrl->is_string()) url = &*foundUrl;
        if (foundFields != presignedPost.end() && foundFields->is_object()) fields = &*foundFields;
    }
    if (url == nullptr || fields == nullptr) return fail(InvalidParameters, "Invalid parameters");
    const std::string target = url->get<std::string>();
    if (!KDHttpClient::isApiServerUrl(target) && !KDHttpClient::isSecureUrl(target)) {
        KDLog("KDStoreServerSide: the storage URL of an upload is not https; nothing is sent");
        return fail(InvalidParameters, "Invalid parameters");
    }
    // All fields are checked before anything is packed, because reading a value that is not text
    // as a string below would throw.
    for (const auto& field : fields->items()) {
        if (!field.value().is_string()) return fail(InvalidParameters, "Invalid parameters");
    }

    const std::string caches = PlatformFunctions::cachesDirectory();
    const std::string folder = caches.empty() ? std::string() : caches + presignedFolder;
    if (!folder.empty()) KDFileUtils::createDirectory(folder);
    // The resources were already gathered by prepareShareFiles in the first step, so only the
    // packing is repeated, this time with documentsOnly false.
    const Result packed = writeShareArchive(project, folder.empty() ? std::string() : folder + shareArchiveName, false);
    if (packed == NotFound) return fail(NotFound, "Not found");
    if (packed == SizeTooLarge) return fail(SizeTooLarge, "Size too large.");
    if (packed != Success) return fail(packed, "Error");

    KDHttpRequest* request = KDHttpRequest::create(KDHttpRequest::POST, target);
    // The storage host is not the API server: neither the client's headers nor its token go there, and
    // the log shows no signed query.
    request->withDefaultHeaders = false;
    // The fields in ascending byte order of their names (the JSON object keeps them so).
    for (const auto& field : fields->items()) {
        request->addPart({KDHttpPart::TEXT, field.key(), field.value().get<std::string>()});
    }
    // The file follows all the fields, since form uploads to presigned storage commonly ignore
    // fields that come after it.
    request->addPart({KDHttpPart::FILE, "file", folder + shareArchiveName});
    // The link through which the storage's reply finds its operation: the first request holds the
    // tag, the generation and the saved reply or barcode.
    request->setParentRequest(firstRequest);
    sendWorksRequest(request, project, PresignedUploadTag, firstRequest ? firstRequest->callGeneration : 0);
    return true;
}

// Asks the server to reverse an accepted first step. On true, then runs once the request has
// ended, whatever the answer; on false nothing was sent and then is not called. The project must
// not be null, which undoAcceptedStep sees to.
bool KDStoreServerSide::sendUndoRequest(int32_t tag, KDProjectRef* project, const std::string& barcode,
                                       std::function<void()> then) {
    // Only signing in is asked for, not the sharing permission: an upload stopped because that
    // permission was withdrawn must still be able to take its first step back.
    if (!isSignedIn()) return false;
    const std::string base = Settings::getInstance()->apiBaseUrl + "/api/v1";
    KDHttpRequest* request = nullptr;
    if (tag == ShareTag) {
        request = KDHttpRequest::create(KDHttpRequest::POST, base + "/works/unshare/" + std::to_string(project->id));
        if (!project->projectToken.empty()) request->addPart({KDHttpPart::TEXT, "project_token", project->projectToken});
    } else if (tag == ContestSubmitTag) {
        request = KDHttpRequest::create(KDHttpRequest::POST, base + "/contests/cancel/" + urlEncodePathSegment(barcode));
        request->addPart({KDHttpPart::TEXT, "original_project_id", std::to_string(project->id)});
    } else if (tag == TurnInTag) {
        request = KDHttpRequest::create(KDHttpRequest::POST, base + "/google_classroom_course_works/" +
                                                                 urlEncodePathSegment(project->assignmentId) +
                                                                 "/reclaim/" + urlEncodePathSegment(project->submissionId));
        request->addPart({KDHttpPart::TEXT, "project_id", std::to_string(project->id)});
    } else {
        return false;
    }
    request->setUserObject(project);
    // The answer only ends the wait: the record, its row and its entry never took the first step's changes.
    std::weak_ptr<void> life = lifeToken();
    request->send(
        [life, then = std::move(then)](KDHttpResponse*) {
            // The continuation uses the store, so it is skipped if the store has gone before the
            // answer came.
            if (!life.expired()) then();
        },
        Settings::getInstance()->connectTimeout);
    return true;
}

// Returns true when an undo is on its way and then will finish the operation later; on false the
// caller finishes it at once. Success, a missing project and a record that is not uploading leave
// nothing to undo.
bool KDStoreServerSide::undoAcceptedStep(Result result, int32_t tag, KDProjectRef* project, const std::string& barcode,
                                        std::function<void()> then) {
    if (result == Success || project == nullptr || !project->uploading) return false;
    // Cleared before the request goes out, because then leads back into a finish method that calls
    // this one again. That second call must return false, or the undo would be repeated and the
    // callback never reached.
    project->uploading = false;
    // Keeps the project alive until the undo is answered. It is matched by one release, in the
    // continuation after then has used the project, or below when nothing was sent.
    project->retain();
    const bool sent = sendUndoRequest(tag, project, barcode, [project, then = std::move(then)] {
        then();
        project->release();
    });
    if (!sent) {
        KDLog("KDStoreServerSide: the accepted first step of request %d cannot be taken back", tag);
        project->release();
    }
    return sent;
}

// Ends a two-step operation. After a success the callback is called right away; after a failure it
// waits until the undo request has ended, or is called at once if none could be sent.
void KDStoreServerSide::finishSecondStep(KDHttpRequest* firstRequest, Result result, const std::string& message,
                                        KDProjectRef* project) {
    // Tag and generation are copied, and finish captures by value, because it may run long after
    // this method and its arguments are gone.
    const int32_t tag = firstRequest->tag;
    const uint64_t generation = firstRequest->callGeneration;
    auto finish = [this, tag, result, message, project, generation] {
        switch (tag) {
            case ShareTag: finishShare(result, message, project, generation); break;
            case ContestSubmitTag: finishContestSubmission(result, message, project, generation); break;
            case TurnInTag: finishTurnIn(result, message, project, generation); break;
            default: if (project) project->uploading = false; break;
        }
    };
    // The barcode is taken from the first request: the record does not get it until the upload has
    // succeeded, so after a failure it could still hold another one or none.
    if (!undoAcceptedStep(result, tag, project, tag == ContestSubmitTag ? firstRequest->userString : std::string(), finish)) {
        finish();
    }
}

void KDStoreServerSide::finishShare(Result result, const std::string& message, KDProjectRef* project,
                                   uint64_t generation) {
    // When this is reached from finishSecondStep after a failure, the uploading mark is already
    // cleared, so the check falls through and the callback is called. The lambda repeats this
    // method with the same arguments once an undo has ended.
    if (undoAcceptedStep(result, ShareTag, project, std::string(),
                         [this, result, message, project, generation] { finishShare(result, message, project, generation); })) {
        return;
    }
    // Needed for a success, where undoAcceptedStep returns without touching the mark.
    if (project) project->uploading = false;
    if (generation == 0) {
        shareCallback.complete(result, message, project);
    } else {
        shareCallback.completeCall(generation, result, message, project);
    }
}

void KDStoreServerSide::finishContestSubmission(Result result, const std::string& message, KDProjectRef* project,
                                               uint64_t generation) {
    // The arguments are evaluated before undoAcceptedStep can test the project, hence the null
    // check here; completeWorksRequest does pass null.
    if (undoAcceptedStep(result, ContestSubmitTag, project, project ? project->contestBarcode : std::string(),
                         [this, result, message, project, generation] {
                             finishContestSubmission(result, message, project, generation);
                         })) {
        return;
    }
    if (project) project->uploading = false;
    if (generation == 0) {
        contestSubmitCallback.complete(result, message);
    } else {
        contestSubmitCallback.completeCall(generation, result, message);
    }
}

void KDStoreServerSide::finishTurnIn(Result result, const std::string& message, KDProjectRef* project,
                                    uint64_t generation) {
    // Follows the same pattern as finishShare; the undo reclaims the submission and needs no
    // barcode.
    if (undoAcceptedStep(result, TurnInTag, project, std::string(),
                         [this, result, message, project, generation] { finishTurnIn(result, message, project, generation); })) {
        return;
    }
    if (project) project->uploading = false;
    if (generation == 0) {
        turnInCallback.complete(result, message);
    } else {
        turnInCallback.completeCall(generation, result, message);
    }
}

// Needs a signed-in user but not the sharing permission, so a work can still be withdrawn after
// sharing was forbidden.
bool KDStoreServerSide::unshareProject(KDProjectRef* project, std::function<void(Result)> callback) {
    if (!isSignedIn() || project == nullptr) {
        // Being signed out is reported first, even if the project is missing too;
        // InvalidParameters is given only to a signed-in user.
        if (callback) callback(project == nullptr && isSignedIn() ? InvalidParameters : NotSignedIn);
        return false;
    }
    KDHttpRequest* request = KDHttpRequest::create(
        KDHttpRequest::POST, Settings::getInstance()->apiBaseUrl + "/api/v1/works/unshare/" + std::to_string(project->id));
    if (!project->projectToken.empty()) request->addPart({KDHttpPart::TEXT, "project_token", project->projectToken});
    sendWorksRequest(request, project, UnshareTag, unshareCallback.replace(std::move(callback), Canceled));
    return true;
}

// Takes the same path as shareProject, but checks the barcode and the contact details first, so a
// form that is not filled in costs no packing.
bool KDStoreServerSide::submitContest(KDProjectRef* project, const std::string& barcode, const ContestEntry& entry,
                                     MessageCompletion callback) {
    auto fail = [&callback](Result result, const std::string& message) {
        if (callback) callback(result, message);
        return false;
    };
    if (!hasSharingPermission()) return fail(NotSignedIn, std::string());
    if (!isContestBarcode(barcode)) return fail(InvalidParameters, translate("Barcode is required."));
    if (entry.email.empty() || entry.fullName.empty()) {
        return fail(InvalidParameters, translate("Email and full name are required."));
    }
    if (project == nullptr) return fail(InvalidParameters, std::string());
    const bool presign = usesPresignedUpload(prepareShareFiles(project));
    const std::string caches = PlatformFunctions::cachesDirectory();
    const Result packed = writeShareArchive(project, caches.empty() ? std::string() : caches + shareArchiveName, presign);
    if (packed != Success) return fail(packed, std::string());

    KDHttpRequest* request = KDHttpRequest::create(
        KDHttpRequest::POST, Settings::getInstance()->apiBaseUrl + "/api/v1/contests/" + urlEncodePathSegment(barcode));
    // The caches path cannot be empty here: writeShareArchive would have returned NotFound for it.
    request->addPart({KDHttpPart::FILE, "project", caches + shareArchiveName});
    if (presign) request->addPart({KDHttpPart::TEXT, "presign", "1"});
    request->addPart({KDHttpPart::TEXT, "project_name", project->getName()});
    request->addPart({KDHttpPart::TEXT, "original_project_id", std::to_string(project->id)});
    request->addPart({KDHttpPart::TEXT, "email", entry.email});
    request->addPart({KDHttpPart::TEXT, "full_name", entry.fullName});
    // The optional details: the pairs refer to the entry's own strings without copying them, and
    // an empty one is left out of the form instead of being sent blank.
    for (const auto& [name, value] : {std::pair<const char*, const std::string&>{"responsible_name", entry.responsibleName},
                                      {"school", entry.school},
                                      {"grade", entry.grade},
                                      {"division", entry.division}}) {
        if (!value.empty()) request->addPart({KDHttpPart::TEXT, name, value});
    }
    // The barcode travels with the request: the record takes it once the server has the submission.
    request->userString = barcode;
    // The arguments are evaluated before the call, so the callback is stored and has its
    // generation before the request is sent.
    sendWorksRequest(request, project, ContestSubmitTag, contestSubmitCallback.replace(std::move(callback), Canceled, std::string()));
    return true;
}
