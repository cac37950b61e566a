// KDStoreServerSide: the project store's server side. It asks the API server for the shared lists, their
// thumbnails and the project archives, shares and unshares works, counts views, toggles likes, submits to
// and withdraws from contests, takes back classroom turn-ins, downloads a work by its id or token, and
// handles every reply to these requests: a list page or archive put in place, a record, its rows and its
// list entry updated, the second step of a two-step upload started or undone, the operation completed.
// Made and owned by one project manager (KDProjectManager::serverSide), whose lists, records, query and
// load completion it works on; the manager keeps the local store.
// Main thread. Requests are queued and sent on the main thread and their replies come back there; a
// server side destroyed meanwhile (with its manager) hears of none.
#pragma once
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "services/KDHttpDelegate.h"
#include "store/KDCompletion.h"
#include "store/KDProjectManager.h"
#include "store/KDStoreResult.h"

class KDHttpRequest;
class KDHttpResponse;
class KDProjectRef;

class KDStoreServerSide : public KDHttpDelegate, public KDStoreResult {
public:
    using ShareCompletion = std::function<void(Result, const std::string&, KDProjectRef*)>;
    using MessageCompletion = std::function<void(Result, const std::string&)>;

    // Request tags: what a reply is for.
    enum RequestTag : int32_t {
        ListPageTag = 2001,
        ThumbnailTag = 2002,
        ProjectArchiveTag = 2003,
        AnalysisTag = 2004,
        WorksListTag = 2005,
        SecondWorksListTag = 2006,
        ContestStatusTag = 2007,
        ShareTag = 3001,
        UnshareTag = 3002,
        ViewTag = 3003,
        LikeTag = 3004,
        RemixCountTag = 3005,
        ContestSubmitTag = 3006,
        ContestCancelTag = 3007,
        PresignedUploadTag = 3008,
        TurnInTag = 3009,
        ReclaimTag = 3010,
    };

    // The entrant of a contest submission; email and fullName are required.
    struct ContestEntry {
        std::string email;
        std::string fullName;
        std::string school;
        std::string grade;
        std::string responsibleName;
        std::string division;
    };

    // The server side of the manager; `listFetched` ends the manager's list fetch once the last pending
    // request was answered.
    KDStoreServerSide(KDProjectManager& manager, std::function<void()> listFetched);
    // Lets go of the requests queued and not sent.
    ~KDStoreServerSide() override;
    KDStoreServerSide(const KDStoreServerSide&) = delete;
    KDStoreServerSide& operator=(const KDStoreServerSide&) = delete;

    // ---- the shared lists and downloads
    // The requests of the shared content's list for the manager's fetch state (0 the page, 1 the thumbnails
    // newer than their copies; none for a user who is not signed in or another state), sent. True when
    // requests went out: the manager's list fetch then ends with the last reply.
    bool fetchSharedList(const Settings::Content& content, uint32_t fetchState);
    // Queues (does not send) the request of a page of the shared works, with the search given; its reply
    // is written to the "works" list path + ".tmp". Every value taken from a text is encoded. False when
    // the user is not signed in or the URL cannot be made.
    bool createWorksRequest(std::vector<KDHttpRequest*>& pending, int32_t page, int32_t perPage,
                            const std::string& title, const std::string& nickname, const std::string& reportToken,
                            const std::vector<int32_t>& sharedIds, int32_t originalProjectId,
                            const std::vector<std::string>& projectTokens, int32_t reviewStatus);
    // Queues (does not send) the archive download of the entry of the id in the list (every entry with a
    // URL or a project token for a negative id), to "userdata.zip" in its folder. True when a request was
    // queued, or at once when the archive on disk is as new as the entry and `force` is false.
    bool downloadProjectFile(std::vector<KDHttpRequest*>& pending, int32_t id, const std::string& listName, bool force);
    // Sends every queued request not sent yet, with the server side as the receiver of the replies.
    void sendPendingRequests();
    // Every reply to a request of the server side, on the main thread: a list page replaces the list file
    // only when it is a list (the cached list stays otherwise), thumbnails and archives replace their files
    // only when they arrived, with their stamps; then the load completion and, once nothing is pending,
    // the end of the manager's list fetch. A POST's reply goes to the works reply handling.
    void onHttpResponse(KDHttpResponse* response) override;
    // Whether a download of the file is needed for the change stamp: false when the stamp beside it
    // (path + ".time") is at least as new (both read as 64-bit numbers); otherwise the stamp is staged in
    // path + ".time.tmp" (written atomically) and true. An empty stamp on either side asks for a download.
    static bool stageTimeStamp(const std::string& path, const std::string& stamp);
    // What a works request asks for to find the record's work on the server: its project token when it
    // has one, otherwise its server id (its own for a downloaded work, its shared copy's for an own work).
    static void worksSearchFor(const KDProjectRef* project, std::vector<int32_t>& sharedIds,
                               std::vector<std::string>& projectTokens);

    // ---- works on the API server: sharing, views, likes, contests, the classroom reclaim, downloads
    // Signed in, and the parental control's sharing value when it is set, else the user's own setting.
    static bool hasSharingPermission();
    // The bytes of the project's own files that a share archive holds (the library resources its
    // documents name left out). Writes nothing.
    int64_t prepareShareFiles(KDProjectRef* project);
    // Packs the project and sends it to be shared; a large project goes in two steps when the server
    // offers presigned uploads. A pending share completion is completed as canceled first. Every early
    // failure completes at once and answers false; an archive that could not be packed whole is one
    // (Error), and nothing is sent.
    bool shareProject(KDProjectRef* project, bool keepReviewStatus, ShareCompletion callback);
    // The second step of a share, contest submission or turn-in whose first request (may be null) got the
    // storage target in its reply: the full archive to the target's URL with its fields. A failure is
    // finished through the operation of the first request (which undoes the first step). True when sent.
    bool uploadPresignedPost(KDProjectRef* project, const nlohmann::json& presignedPost, KDHttpRequest* firstRequest);
    // The only ways these operations complete: a failure after the server accepted the first step (the
    // record is uploading) undoes that step first, then the caller hears of the failure once. The
    // generation names the call whose completion is meant (0: whichever is pending).
    void finishShare(Result result, const std::string& message, KDProjectRef* project, uint64_t generation = 0);
    void finishContestSubmission(Result result, const std::string& message, KDProjectRef* project,
                                 uint64_t generation = 0);
    void finishTurnIn(Result result, const std::string& message, KDProjectRef* project, uint64_t generation = 0);
    // Every operation below completes a pending completion of its family as canceled when a new call
    // replaces it; the reply of the older call then completes nothing.
    // Withdraws the shared copy.
    bool unshareProject(KDProjectRef* project, std::function<void(Result)> callback);
    // Counts a view of the work; a pending view completion is completed as canceled first.
    bool viewProject(KDProjectRef* project, ShareCompletion callback);
    // Likes a work that is not liked, unlikes a liked one; a pending like completion is completed as
    // canceled first.
    bool likeProject(KDProjectRef* project, ShareCompletion callback);
    // Whether the text is a contest barcode: exactly 13 characters (not bytes).
    static bool isContestBarcode(const std::string& barcode);
    // Asks the server about the contest of the barcode for the project (GET, tag 2007); the reply body
    // completes the contest-status completion (Success for a 2xx reply, else ServerError). A pending
    // status completion is completed as canceled first. Not signed in or not allowed to share: NotSignedIn
    // with an empty text at once; a text that is not a barcode: InvalidParameters with the translated
    // "Barcode is required." at once. The barcode travels percent-encoded as one path segment.
    bool checkContestStatus(KDProjectRef* project, const std::string& barcode, MessageCompletion callback);
    // Submits the project to the contest of the 13-character barcode, in two steps as a share does.
    bool submitContest(KDProjectRef* project, const std::string& barcode, const ContestEntry& entry,
                       MessageCompletion callback);
    bool cancelContest(KDProjectRef* project, const std::string& barcode, MessageCompletion callback);
    // Takes back a turned-in classroom assignment.
    bool reclaimAssignment(KDProjectRef* project, MessageCompletion callback);
    // Hands a classroom assignment in (one that may be turned in, or a returned one handed in again):
    // the project packed as for sharing and posted to its submission, the state becoming "TURNED_IN" on
    // success. NotSignedIn at once for a user who is not signed in or a state that cannot be handed in;
    // a packing failure completes at once too (NotFound, Error, SizeTooLarge) and nothing is sent.
    bool turnInAssignment(KDProjectRef* project, MessageCompletion callback);
    // Tells the server that the work was remixed; the remix count of the reply goes to the record and its
    // list entry. A pending remix completion is completed as canceled first. NotSignedIn without the
    // sharing permission; Error when the request cannot be made.
    bool countRemix(KDProjectRef* project, ShareCompletion callback);
    // Makes the work complete on disk: a shared work (or the shared copy of a local project) is
    // downloaded when its archive is not current, through a works list of its id or token when forced or
    // not listed; a project whose folder lacks its resources is restored around its document. The
    // manager's pending load completion is completed as canceled first and takes the callback. False
    // when it completed at once with a failure.
    bool downloadProject(KDProjectRef* project, std::function<void(Result)> callback, bool force);

    // ---- the statistics of the user's shared works
    // Asks the API server what changed on the user's works since the reply last applied (the user's
    // "analysisLastUpdated", "0" when there is none; encoded in the query). A pending analysis completion
    // is completed as canceled first; the callback gets Success with the reply body for a status 1..299
    // or 304 (an empty body: nothing changed), ServerError with the body otherwise. A user who is not
    // signed in or may not share: NotSignedIn with "" at once, nothing sent, false.
    bool getAnalysis(MessageCompletion callback);
    // The reply to getAnalysis handed to the completion of its call.
    void finishGetAnalysis(KDHttpResponse* response);

    // ---- completions
    // Completes every pending completion of the server side with the result (empty texts, no records),
    // in the order of the fields below; the manager's cancelAll calls it after its own.
    void cancelPending(Result result);
    // The completion of the call of the generation, when it is still pending.
    void completeUnshare(Result result, uint64_t generation);
    void completeGetAnalysis(Result result, const std::string& text, uint64_t generation);
    void completeContestStatus(Result result, const std::string& text, uint64_t generation);

    // Requests queued or sent and not answered yet.
    std::vector<KDHttpRequest*> pendingRequests;

    // One pending completion per operation family.
    KDCompletion<Result, const std::string&, KDProjectRef*> shareCallback;
    KDCompletion<Result> unshareCallback;
    KDCompletion<Result, const std::string&, KDProjectRef*> viewCallback;
    KDCompletion<Result, const std::string&, KDProjectRef*> likeCallback;
    KDCompletion<Result, const std::string&, KDProjectRef*> remixCallback;
    KDCompletion<Result, const std::string&> analysisCallback;
    KDCompletion<Result, const std::string&> contestStatusCallback;
    KDCompletion<Result, const std::string&> contestSubmitCallback;
    KDCompletion<Result, const std::string&> contestCancelCallback;
    KDCompletion<Result, const std::string&> turnInCallback;
    KDCompletion<Result, const std::string&> reclaimCallback;

private:
    // apiBaseUrl + "/api/v1", and "/apps/" + the signed-in user's app token when there is one.
    static std::string apiPrefix();
    // A GET request queued, holding a reference of its own until it is sent.
    KDHttpRequest* queueRequest(std::vector<KDHttpRequest*>& pending, const std::string& url, int32_t tag,
                                const std::string& downloadPath);
    // A list page brought to ".tmp" moved over its list file (the path becomes the list file's); false,
    // leaving both, when it holds no list or cannot be moved. Other downloads are in place already.
    bool installDownload(KDHttpRequest* request, std::string& path);
    // When nothing is pending any more: the manager's list fetch is over.
    void finishWhenIdle();
    // A works list of a download named no work to download: the list of review status 0 is asked for
    // after the first one, and the load completes with NotFound after the second.
    void askForWorkAgain(KDHttpRequest* request);
    // Sends the requests queued and not sent yet with the record as their user object (and the tag, unless 0).
    void sendQueuedFor(KDProjectRef* project, int32_t tag);

    // Whether a project of the size goes in two steps (presigned uploads offered, and above 1 MiB or 0).
    static bool usesPresignedUpload(int64_t size);
    // Packs the project's documents and thumbnail, or every file it is made of, into the archive: NotFound
    // when none was written, Error (the archive removed) when a file could not be packed, SizeTooLarge
    // above the user's upload limit.
    Result writeShareArchive(KDProjectRef* project, const std::string& archivePath, bool documentsOnly);
    // A POST of the works API for the call of the generation, the record its user object, the reply ours.
    void sendWorksRequest(KDHttpRequest* request, KDProjectRef* project, int32_t tag, uint64_t generation);
    // Takes back the server's acceptance of a first step (share, contest submission of the barcode,
    // turn-in); its answer changes nothing here and then runs `then`. False when it cannot be sent.
    bool sendUndoRequest(int32_t tag, KDProjectRef* project, const std::string& barcode, std::function<void()> then);
    // A failure while the record is uploading: the flag is cleared and the undo sent, `then` running once
    // it was answered. False (nothing sent) for a success, a record not uploading or an undo not sent.
    bool undoAcceptedStep(Result result, int32_t tag, KDProjectRef* project, const std::string& barcode,
                          std::function<void()> then);
    // The operation of the first request finished with the outcome of its second step.
    void finishSecondStep(KDHttpRequest* firstRequest, Result result, const std::string& message, KDProjectRef* project);

    // The reply to a works request (tags 3001 to 3010): the record, its rows and its list entry updated on
    // success, the second step started, the operation's completion called.
    void handleJsonResponse(KDHttpResponse* response);
    // The "works" list of a download by id or token has arrived: its archives are asked for and the
    // record takes the work's id and flags. False when no archive download could be queued.
    bool handleWorksListResponse(KDHttpResponse* response);
    // The accepted reply of the first request applied to the record, its rows and its list entry; with
    // `mayUpload` a reply naming a storage target starts the second step instead (true then).
    bool applyWorksReply(KDHttpRequest* request, KDProjectRef* project, const nlohmann::json& body, bool mayUpload);
    // The completion of the request's operation with the result.
    void completeWorksRequest(KDHttpRequest* request, Result result, const std::string& message, KDProjectRef* project);

    KDProjectManager& _manager;
    std::function<void()> _listFetched;
    // Queued requests not sent yet, each holding one reference of its own.
    std::set<KDHttpRequest*> _queuedRequests;
};
