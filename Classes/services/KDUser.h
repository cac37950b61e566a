// KDUser: one local user: the name, the level, the daily time limit, the classroom and the lazily made
// usage-time store, usage log and project manager. The application object makes one per name on first
// use and keeps it for the run.
// Reference counted (engine::Ref); main thread, except that worker jobs read the plain fields.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "platform/KDMovieDelegate.h"
#include "engine/base/Ref.h"

class KDAttachmentDatabase;
class KDKpiManager;
class KDProductDatabase;
class KDProjectManager;
class KDUsageManager;

class KDUser : public engine::Ref, public KDMovieDelegate {
public:
    explicit KDUser(const std::string& name);
    ~KDUser() override;

    // Reads the user's settings file; always succeeds.
    bool loadSettings();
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
    // The user's project manager, made on first use.
    KDProjectManager* getProjectManager();
    // The product catalogue ("products.db" in the user's data folder), opened on first use; null when it
    // cannot be opened (the next call tries again).
    KDProductDatabase* getProductDatabase();

    // The attachments store ("attachments.db" in the application's shared data folder), opened on first
    // use; null when it cannot be opened (the next call tries again).
    KDAttachmentDatabase* getAttachmentDatabase();
    // The application id to present to the server: the parental-control record's, else the one the
    // server assigned, else the user's own.
    std::string getAppId() const;

    void onMoviesFinished() override;
    void onMovieStarted(const std::string& movieName) override;

    std::string name;
    int32_t level = 0;           // 0 Student, 1 Teacher, 2 Developer
    int32_t timeOverInSec = 0;   // the user's own daily limit; 0 or less: none
    std::string classroomId;
    KDUsageManager* usageManager = nullptr;   // owned
    KDProjectManager* projectManager = nullptr;   // one reference held
    KDKpiManager* kpiManager = nullptr;   // one reference held
    KDProductDatabase* productDatabase = nullptr;   // owned
    bool signedIn = false;              // a sign-in reply succeeded and no sign-out followed
    int32_t uploadLimitMegabytes = 20;  // the server's "max_upload_mbytes"
    bool useCustomizedCamera = false;   // the user setting "useCustomizedCamera"
    KDAttachmentDatabase* attachmentDatabase = nullptr;   // owned
    std::string appId;        // the user's own application id (the setting "appId" at load)
    std::string serverAppId;  // "app_id" of the last server values
    std::string appToken;     // the reply header "X-APP-TOKEN"; a credential, never logged
    bool presignedPost = false;   // the server asks for two-step presigned uploads
    std::map<std::string, std::string> ids;   // API server base URL to this user's id there
};
