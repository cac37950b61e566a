// KDUser: one local user: the name, the settings kept in the user's own "settings.json", the account
// requests to the API server (sign-in, sign-out, withdrawal, inquiry token, device registration, parental
// control, classroom assignments and link; KDUserAccount.cpp) and the values the server hands out at each
// login, a small store of values per API server, the classroom, the pending completions of the account
// requests, saved scroll positions of list screens, and the lazily made stores (usage time, blocked users,
// usage log, notices, products, attachments) and project manager, which live until the signed-in state ends
// (resetLoginState) or, for products and attachments, until the object goes. The application object makes
// one per name on first use, loads its settings and keeps it for the run.
// Reference counted (engine::Ref); main thread, except that worker jobs read the plain fields.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/KDMovieDelegate.h"
#include "engine/base/Ref.h"

class KDDatabase;
class KDHttpRequest;
class KDHttpResponse;
class KDKpiManager;
class KDNoticeManager;
class KDProductDatabase;
class KDObject;
class KDUsageManager;
class KDUserBlockReportManager;

class KDUser : public engine::Ref, public KDMovieDelegate {
public:
    // One course work of the user's classroom.
    struct Assignment {
        std::string id;
        std::string title;
        std::string description;
        int32_t projectId = 0;
        std::string selector;        // the list the assignment's project belongs to
        std::string submissionId;
        std::string submissionState;
        std::string submissionUrl;
    };

    using SignInCompletion = std::function<void(bool ok, const std::string& appUrl, const std::string& error)>;
    using ResultCompletion = std::function<void(bool ok, const std::string& message)>;

    explicit KDUser(const std::string& name);
    ~KDUser() override;

    // Takes the application's "appId", then the persisted fields of the settings file; a missing file,
    // a file that is no JSON object and every key that is missing or of another kind leave their fields
    // as they were. Always true.
    bool loadSettings();
    // Writes the persisted fields to the settings file (a temporary file renamed over it, so a failed
    // write keeps the old file); false when it could not be written.
    bool saveSettings();
    // The user data folder followed by "/settings.json"; "" when the user has no usable folder.
    std::string getSettingsPath() const;
    // "/userdata" below the user's root folder, or the application's shared data folder for the
    // anonymous user (empty name); "" for a name that cannot be a folder name.
    std::string getUserDataDirectory() const;

    // Values kept per API server base URL; an empty server means the setting "apiBaseUrl".
    // The text under the key; "" when the server has no object or the value is missing or not text.
    std::string getServerValue(const std::string& key, const std::string& server = "") const;
    // Whether the value changed; does not save.
    bool setServerValue(const std::string& key, const std::string& value, const std::string& server = "");
    // The server's user id of this user (the value "id").
    std::string getServerUserId(const std::string& server = "") const;
    void setServerUserId(const std::string& id, const std::string& server = "");
    // Sets "analysisLastUpdated" and saves when it changed.
    void setAnalysisLastUpdated(const std::string& value, const std::string& server = "");

    // The application id to present to the server: the parental-control record's, else the one the
    // server assigned, else the user's own.
    std::string getAppId() const;
    // Nothing for an empty id; else the user's own id, saved, and the HTTP client's id and cookie.
    void setAppId(const std::string& id);
    // The daily limit in force (the parental-control record's when it sets one) in whole minutes, or the
    // translated "Unlimited" when there is none.
    std::string getTimeOverText() const;
    // Tie-up content: the parental-control record's choice, else the user's, else the application's.
    bool isTieUpAllowed() const;
    bool isStudent() const { return level == 0; }
    // Nothing when unchanged; else the field is set and the settings saved.
    void setShowVAList(bool show);
    void setMakeLocalVariable(bool make);
    void clearScrollPosition(const std::string& name);

    // Whether the application object's users folder holds at least one entry.
    static bool hasUsers();

    // ---- choosing and preparing a user
    // Whether the name can be a user's folder name as it stands: not empty, not "." or "..", and nothing
    // that makeSafeFileName would change ("/", "\\", NUL and the other characters a file name cannot hold).
    // A user of another name has no folder: nothing of it is written.
    static bool isUsableName(const std::string& name);

    // The usage-time store, opened on first use in the user's data folder; null when it cannot be
    // opened (the next call tries again).
    KDUsageManager* getUsageManager();
    // The store when it exists, without making one.
    KDUsageManager* peekUsageManager() const { return usageManager; }
    // The usage log, opened on first use in the user's data folder; null when it cannot be opened (the
    // next call tries again).
    KDKpiManager* getKpiManager();
    // The product catalogue ("products.db" in the user's data folder), opened on first use; null when it
    // cannot be opened (the next call tries again).
    KDProductDatabase* getProductDatabase();
    // The authors this user blocked ("user_block_report.db" in the user's data folder), opened on first
    // use; null when it cannot be opened (the next call tries again).
    KDUserBlockReportManager* getUserBlockReportManager();
    // The server's notices ("notices.db" in the user's data folder), opened on first use; null when it
    // cannot be opened (the next call tries again). Goes with the signed-in state.
    KDNoticeManager* getNoticeManager();

    // Ends the signed-in state: the usage period is ended and the usage, blocked-users, usage-log and
    // notice stores and the project manager go (the next getter makes fresh ones on the same files); not signed in,
    // level and server level 0, scroll positions and started movies forgotten. Products and attachments stay.
    void resetLoginState();
    // Calls and clears a pending sign-out completion, then resets the login state.
    void finishSignOut();

    // ---- account requests to the API server. Each completion is called exactly once: at once when the
    // request is skipped, by a newer request of its kind that interrupts it, or from its reply. A reply to
    // a request of which a newer one was started is dropped: it changes and completes nothing. Values
    // are taken only from a reply that can be read: the API server's own (no other origin's after a
    // redirect), no redirect left unfollowed, and a body that is empty or JSON (not a captive portal's
    // page). Such a reply with status 1 to 299 is success; the user is held by the request until its reply.

    // Resets the server's values, starts the day's usage count and posts the nickname (and the server's
    // id of the user, when known) to "/api/v1/users/sign_in" or "/sign_up". Skipped without a name or
    // offline. The parental-control record stays until a reply brings one.
    void signIn(SignInCompletion completion, bool googleClassroom = false);
    // Takes the ids, tokens, teacher grant (only from a server reached over verified TLS), parental
    // control, server values and classroom of a login reply; `sentId` is the server user id the request
    // carried.
    void onSignInResponse(const std::string& server, const std::string& sentId, KDHttpResponse* response);
    // The upload limit, presigned uploads, remix threshold, application id and name of a server object.
    void applyServerValues(const nlohmann::json& values);
    // Whether the teacher grant holds for the id at the time and was not redeemed before; records it then.
    bool verifyTeacherToken(const std::string& userId, const nlohmann::json& teacher, int64_t now);

    // Ends the signed-in state; tells the server when signed in and online. An outstanding sign-in is
    // interrupted, so that its reply cannot sign the user in again.
    void signOut(std::function<void()> completion, const std::string& newDeviceId = "");
    void onSignOutResponse(KDHttpResponse* response);
    // Asks the server to delete the account unless `skipServer`; the completion gets no result.
    void withdraw(std::function<void()> completion, bool skipServer);
    void onWithdrawResponse(KDHttpResponse* response);
    // The token for the user's inquiries, cached until the next sign-in; "" on any failure.
    void fetchInquiryToken(std::function<void(const std::string& token)> completion);
    void completeInquiryTokenFetch(const std::string& token);
    void onInquiryTokenResponse(KDHttpResponse* response);

    // Registers this device to a parents' device group. Only a successful reply that carries a
    // parental-control record replaces the record in force (and sets the font back to the default).
    void registerDevice(const std::string& code, const std::string& deviceName, ResultCompletion completion);
    void onRegisterDeviceResponse(KDHttpResponse* response);
    // Asks for the device group's current parental-control record.
    void fetchParentalControl(ResultCompletion completion);
    void onParentalControlResponse(KDHttpResponse* response);

    // ---- usage-log upload (the body is built by KDKpiManager::sendLog)
    // Posts the body to "/api/v1/logs/create". A pending upload is completed as not accepted first
    // ("sendLog interrupted") and its reply is then dropped, so that it cannot accept the newer batch.
    void sendUsageLog(const nlohmann::json& body, ResultCompletion completion);
    // Takes "app", "parental_control" and "X-APP-TOKEN" of a reply with a body, then completes the
    // upload: accepted for statuses 1 to 399.
    void onSendLogResponse(KDHttpResponse* response);

    // ---- classroom and assignments
    // The classroom members of a login reply; a classroom id that cannot be a file name is refused.
    // Mirrors name and description into the classrooms rows, or takes them from there when the reply
    // has neither.
    void applyClassroom(const nlohmann::json& reply);
    void clearClassroom();
    // "assignments-" + classroom id + ".json" in the user's data folder; "" without a usable classroom.
    std::string getAssignmentsListPath() const;
    // Whether the assignments list should be fetched again.
    bool hasNewAssignments();
    // Fetches the course works into `assignments`, then the shared works they point to.
    void fetchAssignments(ResultCompletion completion);
    void onAssignmentsResponse(KDHttpResponse* response);
    // Sets the state of the first assignment of the submission; false when none has it.
    bool setSubmissionState(const std::string& submissionId, const std::string& state);
    // Opens the classroom server's link page in the browser (https only), when a classroom server is set.
    void linkGoogleClassroom();
    void onGoogleClassroomTokenResponse(KDHttpResponse* response);

    // The hints viewer: the names of started movies are kept until the next sign-in.
    void onMoviesFinished() override;
    void onMovieStarted(const std::string& movieName) override;

    std::string name;          // the user's folder name; "" for the anonymous user
    std::string nickname;      // display name, sent at sign-in; persisted
    std::string nicknameInfo;  // "nickname_info" of the last login reply
    // A JSON object: API server base URL to that server's object of text values ("id", "reportToken",
    // "analysisLastUpdated"); persisted whole. Never null.
    std::unique_ptr<nlohmann::json> serverValues;
    int32_t timeOverInSec = 0;       // the user's own daily limit; 0 or less: none; persisted
    bool allowSharing = true;        // persisted
    int32_t allowTieUp = -1;         // 1 yes, 0 no, -1 not set (the application's choice); persisted
    bool useCustomizedCamera = false;  // persisted
    int32_t homeAccessCount = 0;     // persisted
    int32_t lessonNo = 1;            // persisted
    bool autoPopupRecommend = true;  // persisted
    bool showVAList = false;         // persisted
    bool makeLocalVariable = false;  // persisted
    std::string appId;        // the user's own application id; persisted when it differs from the setting
    std::string appName;      // "app_name" of the last server values
    std::string appToken;     // the reply header "X-APP-TOKEN"; a credential, never logged
    std::string serverAppId;  // "app_id" of the last server values
    std::string backupToken;  // "backup_token" of the last login reply; a credential, never logged
    int32_t level = 0;        // 0 Student, 1 Teacher, 2 Developer (KDUserLevel)
    int32_t serverLevel = 0;  // granted by the server: 0 none, 1 Teacher
    bool contest = false;     // a login reply carried "contest"
    int32_t maxUploadMbytes = 20;  // the server's "max_upload_mbytes"
    bool presignedPost = false;   // the server asks for two-step presigned uploads
    int32_t perPageAssignments = 100;  // persisted when not 100
    int32_t perPageMyWorks = 100;      // persisted when not 100
    int32_t perPageQuest = 10;         // persisted when not 10
    std::set<std::string> startedMovies;   // movies whose viewer started since the last sign-in
    // Pending account requests: at most one of each kind.
    SignInCompletion signInCallback;
    std::function<void()> signOutCallback;
    std::function<void()> withdrawCallback;
    bool signedIn = false;              // a sign-in reply succeeded and no sign-out followed
    KDUsageManager* usageManager = nullptr;   // owned
    KDUserBlockReportManager* userBlockReportManager = nullptr;   // owned
    // The stores of the project layer, made there on first use (KDProjectManager::forUser,
    // KDAttachmentDatabase::forUser) and owned here.
    KDObject* projectManager = nullptr;   // one reference held
    KDKpiManager* kpiManager = nullptr;   // one reference held
    KDDatabase* attachmentDatabase = nullptr;   // owned
    KDProductDatabase* productDatabase = nullptr;   // owned
    KDNoticeManager* noticeManager = nullptr;   // owned
    std::string classroomId;
    std::string classroomName;
    std::string classroomDescription;
    int64_t classroomUpdatedAt = 0;
    ResultCompletion assignmentsCallback;
    std::vector<Assignment> assignments;   // of the last fetch
    std::map<std::string, float> scrollPositions;      // by the list's selector name
    std::map<int32_t, float> questScrollPositions;     // by the quest list's index
    std::function<void(const std::string& token)> inquiryTokenCallback;
    std::string inquiryToken;   // a credential, never logged
    double remixShareThreshold = 0.5;   // the server's threshold of a remix's change value
    ResultCompletion sendLogCallback;
    ResultCompletion registerDeviceCallback;
    ResultCompletion parentalControlCallback;

private:
    // The kinds of account request, each numbering its requests so that only the newest reply counts.
    enum RequestKind { SignIn, SignOut, Withdraw, InquiryToken, RegisterDevice, ParentalControl, Assignments,
                       ClassroomLink, SendLog, RequestKinds };

    // A request to the API server's path, with the JSON body when one is given.
    KDHttpRequest* makeRequest(uint32_t method, const std::string& path, const nlohmann::json* body);
    // Sends it; the handler sees the reply only while no newer request of the kind was started.
    void sendRequest(KDHttpRequest* request, RequestKind kind, double timeoutSeconds,
                     std::function<void(KDHttpResponse*)> handler);
    // Starts a new request of the kind: an older one's reply is dropped from now on.
    void supersede(RequestKind kind) { ++_requestNumbers[kind]; }
    // Applies "app" and "parental_control" of a parental-control reply and keeps "X-APP-TOKEN"; false,
    // taking nothing, when the reply cannot be read.
    bool applyParentalReply(KDHttpResponse* response, bool registration);
    void completeParental(ResultCompletion& pending, bool ok);
    // A reply changed the parental-control record: logs it and tells the screen in front on the next
    // pass of the main loop (KDBaseScene::onParentalControlChanged).
    void announceParentalControlChange();

    uint32_t _requestNumbers[RequestKinds] = {};
};
