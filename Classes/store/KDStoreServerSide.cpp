// The server side's lists and downloads: the shared lists and their thumbnails, project archives, the
// download stamps beside them, and the handling of every reply to a GET.
#include "store/KDStoreServerSide.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/platform/FileUtils.h"
#include "engine/textures/TextureCache.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDLog.h"
#include "foundation/KDNumberUtils.h"
#include "foundation/KDPathUtils.h"
#include "foundation/KDUrl.h"
#include "services/KDHttpClient.h"
#include "services/KDHttpRequest.h"
#include "services/KDHttpResponse.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"
#include "store/KDZip.h"

namespace {

constexpr int32_t worksPerPage = 15;

// The pointer leads into the entry and is valid only while that entry lives; a missing key or a
// value that is not a text gives null.
const std::string* textOf(const nlohmann::json& entry, const char* key) {
    if (!entry.is_object()) return nullptr;
    auto found = entry.find(key);
    return found != entry.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

bool signedIn() {
    KDUser* user = KDSession::get().getCurrentUser();
    return user != nullptr && user->signedIn;
}

bool endsWith(const std::string& text, const std::string& tail) {
    // The length test comes first because the subtraction would wrap around for a text shorter
    // than the tail.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A URL the server named: a path on the API server gets the server in front.
std::string onApiServer(const std::string& url) {
    return !url.empty() && url[0] == '/' ? Settings::getInstance()->apiBaseUrl + url : url;
}

uint64_t fileSizeOf(const std::string& path) {
    // The overload with an error code does not throw, so a missing file simply counts as 0 bytes.
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<uint64_t>(size);
}

std::string deliverUrl(const std::string& projectToken) {
    return "/works/deliver/" + urlEncodePathSegment(projectToken);
}

// What the log shows of a URL whose path may carry the app token or a project token: neither, nor a query.
std::string loggableUrl(const std::string& url, const std::string& projectToken) {
    std::string shown = url.substr(0, url.find_first_of("?#"));
    KDUser* user = KDSession::get().getCurrentUser();
    for (const std::string& secret : {user ? user->appToken : std::string(), projectToken}) {
        // The URL carries tokens in percent-encoded form, so that form is what has to be searched
        // for.
        const std::string encoded = urlEncodePathSegment(secret);
        // An empty text is found at every position, so replacing it would insert "*" without end.
        if (encoded.empty()) continue;
        // The search resumes one past the match, just behind the single "*" that took its place.
        for (size_t at = shown.find(encoded); at != std::string::npos; at = shown.find(encoded, at + 1)) {
            shown.replace(at, encoded.size(), "*");
        }
    }
    return shown;
}

}  // namespace

// The manager is held by reference and must outlive this object. listFetched is called by
// finishWhenIdle when no request is left.
KDStoreServerSide::KDStoreServerSide(KDProjectManager& manager, std::function<void()> listFetched)
    : _manager(manager), _listFetched(std::move(listFetched)) {}

KDStoreServerSide::~KDStoreServerSide() {
    // Gives back the references queueRequest took for requests that were never sent.
    for (KDHttpRequest* request : _queuedRequests) request->release();
}

// Ends every operation waiting here with the same result, an empty text and no object. The
// manager's loadCallback is not among them.
void KDStoreServerSide::cancelPending(Result result) {
    const std::string none;
    shareCallback.complete(result, none, nullptr);
    unshareCallback.complete(result);
    viewCallback.complete(result, none, nullptr);
    likeCallback.complete(result, none, nullptr);
    remixCallback.complete(result, none, nullptr);
    analysisCallback.complete(result, none);
    contestStatusCallback.complete(result, none);
    contestSubmitCallback.complete(result, none);
    contestCancelCallback.complete(result, none);
    turnInCallback.complete(result, none);
    reclaimCallback.complete(result, none);
}

void KDStoreServerSide::completeUnshare(Result result, uint64_t generation) {
    unshareCallback.completeCall(generation, result);
}

void KDStoreServerSide::completeGetAnalysis(Result result, const std::string& text, uint64_t generation) {
    analysisCallback.completeCall(generation, result, text);
}

void KDStoreServerSide::completeContestStatus(Result result, const std::string& text, uint64_t generation) {
    contestStatusCallback.completeCall(generation, result, text);
}

std::string KDStoreServerSide::apiPrefix() {
    std::string prefix = Settings::getInstance()->apiBaseUrl + "/api/v1";
    KDUser* user = KDSession::get().getCurrentUser();
    // With an app token the prefix ends in "/api/v1/apps/<token>", otherwise in "/api/v1".
    if (user && !user->appToken.empty()) prefix += "/apps/" + urlEncodePathSegment(user->appToken);
    return prefix;
}

// Only prepares the request. The caller can still set its number, headers and user string before
// sendPendingRequests puts it on the way.
KDHttpRequest* KDStoreServerSide::queueRequest(std::vector<KDHttpRequest*>& pending, const std::string& url,
                                              int32_t tag, const std::string& downloadPath) {
    KDHttpRequest* request = KDHttpRequest::create(KDHttpRequest::GET, url);
    request->tag = tag;
    request->setDownloadPath(downloadPath);
    // A list page is read as JSON on the main thread.
    if (tag == ListPageTag) request->maxBodyBytes = KDHttpRequest::kMaxJsonBodyBytes;
    // No project token is known at this point; a caller whose URL holds one sets loggedUrl again.
    request->loggedUrl = loggableUrl(url, "");
    // This reference keeps the request alive while it waits in _queuedRequests; the pending list
    // holds a plain pointer.
    request->retain();
    pending.push_back(request);
    _queuedRequests.insert(request);
    return request;
}

void KDStoreServerSide::sendPendingRequests() {
    // Each request is sent once: it leaves the queued set as it goes.
    std::set<KDHttpRequest*> queued;
    queued.swap(_queuedRequests);
    for (KDHttpRequest* request : pendingRequests) {
        // pendingRequests also holds requests already on their way. Only those still in the queued
        // set go out, so calling this again while downloads run does not send them twice.
        if (queued.erase(request) == 0) continue;
        KDLog("request(%s)", request->downloadPath.c_str());
        KDHttpClient::getInstance()->send(request, this);
        request->release();
    }
    // Queued into another set of pending requests: not the manager's to send.
    for (KDHttpRequest* request : queued) _queuedRequests.insert(request);
}

// State 0 asks for the list page itself, state 1 for the thumbnails of the list already on disk.
// Each state after the first therefore relies on the file the earlier one installed.
bool KDStoreServerSide::fetchSharedList(const Settings::Content& content, uint32_t fetchState) {
    const KDProjectManager::Query& query = _manager.currentQuery();
    const int32_t set = query.reviewIndex;
    if (fetchState == 0 && content.name == worksKind) {
        // Review set 1 asks for review_status=0, every other set for 3.
        createWorksRequest(pendingRequests, query.currentPage[set], worksPerPage, _manager.getSearchTitle(),
                           _manager.getSearchNickname(), _manager.getSearchReportToken(), _manager.getSearchProjectIds(),
                           0, _manager.getSearchProjectTokens(), set == 1 ? 0 : 3);
    } else if (fetchState == 0 && signedIn()) {
        std::string url = Settings::getInstance()->apiBaseUrl + "/api/v1";
        KDUser* user = KDSession::get().getCurrentUser();
        // Only the "featured" list is addressed through the app's own path; other lists use the
        // plain prefix even when an app token exists.
        if (content.name == "featured" && !user->appToken.empty()) {
            url += "/apps/" + urlEncodePathSegment(user->appToken);
        }
        url += "/works/" + urlEncodePathSegment(content.name) + "?per_page=" + std::to_string(worksPerPage) +
               "&page=" + std::to_string(query.currentPage[set]);
        // The page is downloaded beside the cached list, which installDownload replaces only after
        // the new one has been read successfully.
        queueRequest(pendingRequests, url, ListPageTag, _manager.getListPath(content.name) + ".tmp");
    } else if (fetchState == 1 && signedIn()) {
        // A unique_lock, so that it can be released before the loop, which touches a file or more
        // for each entry.
        std::unique_lock<std::recursive_mutex> lists(KDProjectDatabase::listFilesMutex());
        nlohmann::json list;
        const std::string path = _manager.getListPath(content.name);
        if (KDProjectDatabase::readListFile(path, list) == KDProjectDatabase::ListFile::Read) {
            // A copy, so the loop no longer needs the lock or the list.
            const nlohmann::json entries = KDProjectDatabase::getProjectsArray(list);
            lists.unlock();
            for (const nlohmann::json& entry : entries) {
                const std::string* thumbnail = textOf(entry, "thumbnail");
                const std::string* idText = textOf(entry, "id");
                if (!thumbnail || thumbnail->empty() || !idText) continue;
                const int32_t id = toInt(*idText);
                const std::string* stamp = textOf(entry, "time");
                const std::string folder = KDProjectPaths::getProjectDirectory(id, worksKind);
                // An entry without a usable id or folder is passed over, and the others are still
                // fetched.
                if (id < 1 || folder.empty()) continue;
                const std::string file = KDProjectPaths::getThumbnailPath(folder);
                // A thumbnail whose stamp is no newer than the stored one needs no request.
                if (!stageTimeStamp(file, stamp ? *stamp : std::string())) continue;
                KDFileUtils::createDirectory(folder);
                KDHttpRequest* request = queueRequest(pendingRequests, onApiServer(*thumbnail), ThumbnailTag, file);
                // Lets the reply find the project's row when its size is recorded.
                request->number = id;
                std::string modified;
                // The text was saved from the Last-Modified header of the previous download, so
                // the server can answer 304 instead of sending the file again.
                if (KDFileUtils::readFile(file + ".lastModified", modified)) request->headers["If-Modified-Since"] = modified;
            }
        }
    }

    // Requests from earlier calls that are still under way count too, so true means that something
    // is outstanding, not that this call added it.
    if (pendingRequests.empty()) return false;
    sendPendingRequests();
    return true;
}

bool KDStoreServerSide::createWorksRequest(std::vector<KDHttpRequest*>& pending, int32_t page, int32_t perPage,
                                          const std::string& title, const std::string& nickname,
                                          const std::string& reportToken, const std::vector<int32_t>& sharedIds,
                                          int32_t originalProjectId, const std::vector<std::string>& projectTokens,
                                          int32_t reviewStatus) {
    if (!signedIn()) return false;
    std::string url = apiPrefix() + "/works?per_page=" + std::to_string(perPage) + "&page=" + std::to_string(page);
    // A negative status leaves the filter out of the query.
    if (reviewStatus >= 0) url += "&review_status=" + std::to_string(reviewStatus);
    if (!nickname.empty()) url += "&nickname=" + urlEncode(nickname);
    if (!reportToken.empty()) url += "&report_token=" + urlEncode(reportToken);
    if (!title.empty()) url += "&title=" + urlEncode(title);
    if (!sharedIds.empty()) {
        // Several ids, or one without an original project, go as a repeated array parameter, whose
        // "[]" is written %5B%5D. A single id with an original project uses the two singular
        // parameters instead.
        if (originalProjectId == 0 || sharedIds.size() > 1) {
            for (int32_t id : sharedIds) url += "&shared_project_ids%5B%5D=" + std::to_string(id);
        } else {
            url += "&shared_project_id=" + std::to_string(sharedIds[0]) +
                   "&original_project_id=" + std::to_string(originalProjectId);
        }
    }
    for (const std::string& token : projectTokens) url += "&project_tokens%5B%5D=" + urlEncode(token);
    const std::string path = _manager.getListPath(worksKind);
    if (path.empty()) return false;
    queueRequest(pending, url, ListPageTag, path + ".tmp");
    return true;
}

// A negative id accepts the entries of the whole list, any other id only the entry that carries
// it. True means that a download was queued or that the stored copy is current.
bool KDStoreServerSide::downloadProjectFile(std::vector<KDHttpRequest*>& pending, int32_t id,
                                           const std::string& listName, bool force) {
    if (!signedIn()) return false;
    // The vector may already hold other requests, so success is judged by its growth.
    const size_t before = pending.size();
    nlohmann::json list;
    {
        std::lock_guard<std::recursive_mutex> lists(KDProjectDatabase::listFilesMutex());
        const std::string path = _manager.getListPath(listName);
        if (KDProjectDatabase::readListFile(path, list) != KDProjectDatabase::ListFile::Read) {
            return false;
        }
    }
    for (const nlohmann::json& entry : KDProjectDatabase::getProjectsArray(list)) {
        const std::string* idText = textOf(entry, "id");
        if (!idText) continue;
        const int32_t number = toInt(*idText);
        if (id >= 0 && number != id) continue;
        const std::string* token = textOf(entry, "project_token");
        std::string url;
        // The entry's own "url" wins; the address built from the token serves only entries that
        // have none.
        if (const std::string* named = textOf(entry, "url")) {
            url = *named;
        } else if (token) {
            url = apiPrefix() + deliverUrl(*token);
        }
        const std::string folder = KDProjectPaths::getProjectDirectory(number, listName);
        if (url.empty() || folder.empty() || number < 1) break;
        const std::string* stamp = textOf(entry, "time");
        const std::string archive = folder + "/userdata.zip";
        // The stamp is staged before `force` is looked at, so a forced download of a newer version
        // also records its stamp. Without `force`, a stamp that is not newer ends here with true
        // and no request.
        if (!stageTimeStamp(archive, stamp ? *stamp : std::string()) && !force) return true;
        KDFileUtils::createDirectory(folder);
        KDHttpRequest* request = queueRequest(pending, onApiServer(url), ProjectArchiveTag, archive);
        request->number = number;
        // The token for the second try through the API server; never logged.
        if (token) {
            request->userString = *token;
            // Replaces the loggable address made by queueRequest, which could not mask the project
            // token.
            request->loggedUrl = loggableUrl(request->url, *token);
        }
        std::string modified;
        if (KDFileUtils::readFile(archive + ".lastModified", modified)) request->headers["If-Modified-Since"] = modified;
    }
    return pending.size() > before;
}

// Takes replies in a fixed order: POST replies go to handleJsonResponse, GET replies without a
// download path to their waiting callback, and the rest are files. For a file the stamp is settled
// first, then the download is put in place, then the request's tag decides what follows.
void KDStoreServerSide::onHttpResponse(KDHttpResponse* response) {
    if (!response || !response->request) return;
    KDHttpRequest* request = response->request;
    const int32_t status = response->status;
    KDLog("HttpResponse: statusCode=%d waitingCount=%d", status, static_cast<int>(pendingRequests.size()));
    // Removed before anything else, so finishWhenIdle counts only what is still outstanding.
    pendingRequests.erase(std::remove(pendingRequests.begin(), pendingRequests.end(), request), pendingRequests.end());
    if (request->method == KDHttpRequest::POST) {
        handleJsonResponse(response);
        return;
    }

    // A status of 0 or below is a failure. So is 304 by this test, which is why it is asked for
    // separately further down.
    const bool good = status >= 1 && status <= 299;
    std::string path = request->downloadPath;
    if (path.empty()) {
        if (request->tag == AnalysisTag) {
            finishGetAnalysis(response);
        } else if (request->tag == ContestStatusTag) {
            contestStatusCallback.complete(good ? Success : ServerError, response->getBodyString());
        }
        return;
    }

    // The archive named by the list could not be had: once more through the API server, whose download
    // still takes the staged stamp.
    if (!good && status != 304 && !response->tooLarge && request->tag == ProjectArchiveTag &&
        !KDHttpClient::isApiServerUrl(request->url) && !request->userString.empty()) {
        // The isApiServerUrl test keeps this second try from being followed by a third. The
        // If-Modified-Since header is not carried over.
        KDHttpRequest* retry = KDHttpRequest::create(KDHttpRequest::GET, apiPrefix() + deliverUrl(request->userString));
        retry->number = request->number;
        retry->tag = request->tag;
        retry->setDownloadPath(path);
        retry->userString = request->userString;
        retry->loggedUrl = loggableUrl(retry->url, retry->userString);
        // Counts as pending again, so the end of the other downloads does not report the fetch as
        // finished too early.
        pendingRequests.push_back(retry);
        KDHttpClient::getInstance()->send(retry, this);
        return;
    }

    const std::string stagedStamp = path + ".time.tmp";
    if (KDFileUtils::isFileExist(stagedStamp)) {
        // A 304 confirms that the copy on disk also stands for the new stamp. After a failure the
        // staged stamp is dropped and the old one stays, so a later call sees the difference and
        // asks again.
        if (good || status == 304) {
            engine::FileUtils::getInstance()->renameFile(stagedStamp, path + ".time");
        } else {
            KDFileUtils::removePath(stagedStamp);
        }
    }

    if (!good) {
        if (status == 304) {
            KDLog("Not Modified: path=%s", path.c_str());
            // The copy on disk is still current, so this counts as a success although no file
            // arrived.
            _manager.loadCallback.complete(Success);
        } else if (response->tooLarge) {
            // The file on disk, when there is one, is still the last good copy.
            if (endsWith(path, ".tmp")) KDFileUtils::removePath(path);
            KDLog("KDStoreServerSide: the reply for %s is too large", path.c_str());
            _manager.loadCallback.complete(SizeTooLarge);
        } else {
            // Only a temporary file is removed; any other path may hold an earlier good copy.
            if (endsWith(path, ".tmp")) KDFileUtils::removePath(path);
            _manager.loadCallback.complete(ServerError);
        }
        finishWhenIdle();
        return;
    }

    KDLog("HttpResponse: path=%s ext=%s", path.c_str(), fileExtensionOf(path).c_str());
    // On success `path` loses its ".tmp", and everything below works with the final name.
    if (!installDownload(request, path)) {
        _manager.loadCallback.complete(ServerError);
        finishWhenIdle();
        return;
    }
    if (request->tag == ListPageTag) {
        // Control returns to the manager here, without completing loadCallback or calling
        // finishWhenIdle. The new list file is already in place at this point.
        _manager.fetchProjectList();
        _manager.syncListToDatabases("");
        return;
    }
    if (request->tag == WorksListTag || request->tag == SecondWorksListTag) {
        // A first list without a usable work leads to one more search; askForWorkAgain tells the
        // two tries apart by the tag.
        if (!handleWorksListResponse(response)) askForWorkAgain(request);
        return;
    }

    // An image file may just have been replaced under the same path, and a cached texture would go
    // on showing the old picture.
    engine::TextureCache::getInstance()->removeAllTextures();
    const std::string modified = response->getHeader("LAST-MODIFIED");
    // Read back as If-Modified-Since by the next request for this file.
    if (!modified.empty()) KDFileUtils::writeStringAtomically(path + ".lastModified", modified);
    Result result = Success;
    if (request->tag == ThumbnailTag && request->number >= 1) {
        const int64_t bytes = static_cast<int64_t>(fileSizeOf(path));
        for (KDProjectDatabase* database : _manager.getProjectDatabases("")) {
            database->updateProjectKbytes(request->number, bytes);
        }
    } else if (request->tag == ProjectArchiveTag) {
        const std::string folder = directoryOf(path);
        // Unpacked aside and put in place whole: a broken archive leaves the project as it was.
        uint64_t bytes = KDZip::unzipStaged(path, folder, {}, 0, [&folder](const std::string& staging) {
            return KDZip::moveTree(staging, folder, nullptr);
        });
        // The archive goes whether or not it could be unpacked; its stamp files stay beside it for
        // the next comparison.
        KDFileUtils::removePath(path);
        // Zero bytes is how a failed unpacking is told from a good one.
        if (bytes == 0) {
            KDLog("KDStoreServerSide: the archive of %d could not be unpacked", request->number);
            result = Error;
        } else if (request->number >= 1) {
            // The thumbnail is downloaded separately, so its file is added: 500000 bytes unpacked
            // and a thumbnail of 20000 give 520000.
            bytes += fileSizeOf(KDProjectPaths::getThumbnailPath(folder));
            for (KDProjectDatabase* database : _manager.getProjectDatabases("")) {
                database->updateProjectKbytes(request->number, static_cast<int64_t>(bytes));
            }
        }
    }
    // An archive that failed to unpack still ends its request here, so the rest of the fetch is
    // not held up.
    _manager.loadCallback.complete(result);
    finishWhenIdle();
}

bool KDStoreServerSide::installDownload(KDHttpRequest* request, std::string& path) {
    // A file that was not downloaded under a temporary name is already where it belongs.
    if (!endsWith(path, ".tmp")) return true;
    // Cuts the four characters of ".tmp", so "list.json.tmp" becomes "list.json".
    const std::string final = path.substr(0, path.size() - 4);
    // Held from the check to the rename, so other users of the list files that take this mutex see
    // either the old list or the new one.
    std::lock_guard<std::recursive_mutex> lists(KDProjectDatabase::listFilesMutex());
    if (endsWith(final, ".json")) {
        nlohmann::json list;
        if (KDProjectDatabase::readListFile(path, list) != KDProjectDatabase::ListFile::Read ||
            !KDProjectDatabase::isListDocument(list)) {
            // The cached list stays in use; the page gets it from the parse.
            KDLog("KDStoreServerSide: the list from %s is malformed; %s is kept", request->getLoggableUrl().c_str(),
                  final.c_str());
            return false;
        }
    }
    // A temporary file that does not exist is no error at this point; only a failed rename is.
    if (KDFileUtils::isFileExist(path) && !engine::FileUtils::getInstance()->renameFile(path, final)) {
        KDLog("KDStoreServerSide: cannot move %s into place", path.c_str());
        return false;
    }
    path = final;
    return true;
}

void KDStoreServerSide::finishWhenIdle() {
    // Called after each finished reply, but the callback waits for the last one.
    if (pendingRequests.empty()) _listFetched();
}

void KDStoreServerSide::worksSearchFor(const KDProjectRef* project, std::vector<int32_t>& sharedIds,
                                      std::vector<std::string>& projectTokens) {
    // A project token is preferred over any id. Without one, a downloaded work is searched by its
    // own id and a local work by its shared id, so a local work whose sharedProjectId is 30000007
    // adds 30000007.
    if (project->projectToken.empty()) {
        sharedIds.push_back(project->id > kSharedProjectIdBase ? project->id : project->sharedProjectId);
    } else {
        projectTokens.push_back(project->projectToken);
    }
}

void KDStoreServerSide::askForWorkAgain(KDHttpRequest* request) {
    auto* project = dynamic_cast<KDProjectRef*>(request->getUserObject());
    // Only the first try may ask again. The new request carries SecondWorksListTag, so its failure
    // falls through to NotFound, as does a request without a project.
    if (request->tag == WorksListTag && project != nullptr) {
        // The original id is passed only for a local work that has a shared copy. It takes effect
        // only in a search by a single id, since createWorksRequest ignores it when the search
        // goes by token.
        const bool sharedCopy = KDProjectManager::isLocalProjectId(project->id) &&
                                (project->sharedProjectId != 0 || !project->projectToken.empty());
        std::vector<int32_t> ids;
        std::vector<std::string> tokens;
        worksSearchFor(project, ids, tokens);
        // False, for example when nobody is signed in, also ends in NotFound.
        if (createWorksRequest(pendingRequests, 0, worksPerPage, "", "", "", ids, sharedCopy ? project->id : 0, tokens, 0)) {
            sendQueuedFor(project, SecondWorksListTag);
            return;
        }
    }
    // Neither list names a work that can be downloaded.
    _manager.loadCallback.complete(NotFound);
    finishWhenIdle();
}

// Tells whether a download is needed and, if so, leaves the new stamp beside the file as
// ".time.tmp". onHttpResponse turns it into ".time" only after a good reply or a 304, so an
// interrupted download is asked for again.
bool KDStoreServerSide::stageTimeStamp(const std::string& path, const std::string& stamp) {
    const std::string stampPath = path + ".time";
    const std::string pendingPath = stampPath + ".tmp";
    std::string stored;
    // Stamps are compared as numbers: with "1000" stored, "1000" and "999" need no download and
    // "1001" does. A stamp missing on either side always counts as changed.
    if (KDFileUtils::readFile(stampPath, stored) && !stored.empty() && !stamp.empty() &&
        toInt64(stamp) <= toInt64(stored)) {
        return false;
    }
    const std::string folder = directoryOf(pendingPath);
    if (!folder.empty()) KDFileUtils::createDirectory(folder);
    KDFileUtils::writeStringAtomically(pendingPath, stamp);
    return true;
}
