// KDUser: one local user: the name, the settings kept in the user's own "settings.json", the values the
// API server hands out at each login, a small store of values per API server, the classroom, the pending
// completions of the account requests, saved scroll positions of list screens, and the lazily made
// stores (usage time, blocked users, usage log, products, attachments) and project manager, which live until
// the signed-in state ends (resetLoginState) or, for products and attachments, until the object goes. The
// application object makes one per name on first use, loads its settings and keeps it for the run.
// Reference counted (engine::Ref); main thread, except that worker jobs read the plain fields.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/KDMovieDelegate.h"
#include "engine/base/Ref.h"

class KDDatabase;
class KDKpiManager;
class KDProductDatabase;
class KDObject;
class KDUsageManager;
class KDUserBlockReportManager;

class KDUser : public engine::Ref, public KDMovieDelegate {
public:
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

    // Ends the signed-in state: the usage period is ended and the usage, blocked-users, usage-log stores
    // and the project manager go (the next getter makes fresh ones on the same files); not signed in,
    // level and server level 0, scroll positions and started movies forgotten. Products and attachments stay.
    void resetLoginState();
    // Calls and clears a pending sign-out completion, then resets the login state.
    void finishSignOut();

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
    std::function<void(bool ok, const std::string& appUrl, const std::string& error)> signInCallback;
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
    std::string classroomId;
    std::string classroomName;
    std::string classroomDescription;
    int64_t classroomUpdatedAt = 0;
    std::function<void(bool ok, const std::string& message)> assignmentsCallback;
    std::map<std::string, float> scrollPositions;      // by the list's selector name
    std::map<int32_t, float> questScrollPositions;     // by the quest list's index
    std::function<void(const std::string& token)> inquiryTokenCallback;
    std::string inquiryToken;   // a credential, never logged
    double remixShareThreshold = 0.5;   // the server's threshold of a remix's change value
    std::function<void(bool ok, const std::string& message)> sendLogCallback;
    std::function<void(bool ok, const std::string& message)> registerDeviceCallback;
    std::function<void(bool ok, const std::string& message)> parentalControlCallback;
};
