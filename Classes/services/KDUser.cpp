/*
 * Holds the state of one user: settings kept in a JSON file, values stored per server, and the
 * databases in the user's data folder. loadSettings fills the fields from the file and
 * saveSettings writes them back; some setters save at once, while others change only memory. The
 * get methods for the stores open each one on first use and keep the pointer for later calls.
 * Signing out runs the waiting callback and then resetLoginState, which closes the stores tied to
 * the login and clears the signed-in fields. The product and attachment databases stay until the
 * user object is destroyed.
 */
#include "services/KDUser.h"

#include <nlohmann/json.hpp>

#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "foundation/KDAppContext.h"
#include "foundation/I18N.h"
#include "foundation/KDDatabase.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDJson.h"
#include "foundation/KDLog.h"
#include "foundation/KDNumberUtils.h"
#include "foundation/KDObject.h"
#include "foundation/KDOwnerOnlyFile.h"
#include "foundation/KDPathUtils.h"
#include "foundation/Settings.h"
#include "platform/KDMovieListeners.h"
#include "services/KDHttpClient.h"
#include "services/KDKpiManager.h"
#include "services/KDNoticeManager.h"
#include "services/KDProductDatabase.h"
#include "services/KDUsageManager.h"
#include "services/KDUserBlockReportManager.h"

namespace {

constexpr int32_t kDefaultPerPageAssignments = 100;
constexpr int32_t kDefaultPerPageMyWorks = 100;
constexpr int32_t kDefaultPerPageQuest = 10;
// The engine scheduler's key of the usage log's upload timer.
constexpr const char* usageLogTimerKey = "KPIManager";

// The settings file's scalars arrive as texts: a key of any other kind leaves its field as it was.
void readInteger(const nlohmann::json& object, const char* key, int32_t& field) {
    // A missing key also leaves the field alone, so the value set before loading acts as the
    // default.
    if (const std::string* text = jsonTextMember(object, key)) field = toInt(*text);
}

void readFlag(const nlohmann::json& object, const char* key, bool& field) {
    // Only the exact text "1" means true; any other text, "true" included, means false.
    if (const std::string* text = jsonTextMember(object, key)) field = *text == "1";
}

const char* flagText(bool value) { return value ? "1" : "0"; }

// Callers that pass no server mean the one in Settings, so their values are filed under its base
// URL. If that URL changes, the same call reads another entry.
std::string serverOrDefault(const std::string& server) {
    return server.empty() ? Settings::getInstance()->apiBaseUrl : server;
}

}  // namespace

KDUser::KDUser(const std::string& userName)
    : name(userName), nickname(userName), serverValues(std::make_unique<nlohmann::json>(nlohmann::json::object())) {}

KDUser::~KDUser() {
    // Closes the stores of the login. The two databases deleted below are not touched by it,
    // because they outlast a sign-out.
    resetLoginState();
    KDMovieListeners::get().removeMovieDelegate(this);
    delete productDatabase;
    delete attachmentDatabase;
}

// ---- Settings file ----

// Not the session's getUserDirectory: that reads an empty name as the current user's and would put a
// user's folder at the file system's root while the users folder is unknown.
std::string KDUser::getUserDataDirectory() const {
    const KDAppContext& app = KDAppContext::get();
    if (name.empty()) return app.userDataDirectory;
    // Callers take the empty text as "no folder": the stores are then not opened and saving fails.
    if (app.usersDirectory.empty() || !isSafePathName(name)) return "";
    return app.usersDirectory + "/" + name + "/userdata";
}

std::string KDUser::getSettingsPath() const {
    std::string directory = getUserDataDirectory();
    return directory.empty() ? "" : directory + "/settings.json";
}

bool KDUser::loadSettings() {
    // Set before the early returns, so that a user without a settings file still has an
    // application id.
    appId = Settings::getInstance()->appId;
    std::string path = getSettingsPath();
    // A missing or unreadable file is no failure: the fields keep their defaults and the result is
    // true.
    if (path.empty() || !KDFileUtils::isFileExist(path)) return true;
    nlohmann::json settings = parseJson(KDFileUtils::getStringFromFile(path));
    if (!settings.is_object()) return true;

    readInteger(settings, "timeOverInSec", timeOverInSec);
    readFlag(settings, "allowSharing", allowSharing);
    readInteger(settings, "allowTieUp", allowTieUp);
    readFlag(settings, "useCustomizedCamera", useCustomizedCamera);
    readFlag(settings, "autoPopupRecommend", autoPopupRecommend);
    readInteger(settings, "homeAccessCount", homeAccessCount);
    readInteger(settings, "lessonNo", lessonNo);
    readFlag(settings, "showVAList", showVAList);
    readFlag(settings, "makeLocalVariable", makeLocalVariable);
    // An empty id would leave the server without an application to answer for.
    if (const std::string* text = jsonTextMember(settings, "appId"); text && !text->empty()) appId = *text;
    // Each entry maps a server to the user's id there and is stored as that server's "id" value.
    // The order matters: a "serverValues" object in the file replaces the whole set just below,
    // these ids included.
    if (const nlohmann::json* ids = jsonObjectMember(settings, "ids")) {
        for (auto it = ids->begin(); it != ids->end(); ++it) {
            if (it->is_string()) setServerUserId(it->get<std::string>(), it.key());
        }
    }
    if (const nlohmann::json* values = jsonObjectMember(settings, "serverValues")) *serverValues = *values;
    readInteger(settings, "perPageAssignments", perPageAssignments);
    readInteger(settings, "perPageMyWorks", perPageMyWorks);
    readInteger(settings, "perPageQuest", perPageQuest);
    if (const std::string* text = jsonTextMember(settings, "nickname")) nickname = *text;
    return true;
}

bool KDUser::saveSettings() {
    std::string path = getSettingsPath();
    if (path.empty()) return false;
    nlohmann::json settings = nlohmann::json::object();
    settings["timeOverInSec"] = timeOverInSec;
    settings["allowSharing"] = flagText(allowSharing);
    settings["allowTieUp"] = allowTieUp;
    if (useCustomizedCamera) settings["useCustomizedCamera"] = "1";
    settings["homeAccessCount"] = homeAccessCount;
    settings["autoPopupRecommend"] = flagText(autoPopupRecommend);
    settings["lessonNo"] = lessonNo;
    settings["showVAList"] = flagText(showVAList);
    settings["makeLocalVariable"] = flagText(makeLocalVariable);
    // Written only when it differs from the application's own id. A user without a special id thus
    // picks up a changed one at the next load.
    if (appId != Settings::getInstance()->appId) settings["appId"] = appId;
    settings["serverValues"] = serverValues->is_object() ? *serverValues : nlohmann::json::object();
    // The page sizes are written only when they differ from the defaults; a missing key leaves the
    // field as it was when loading. A size of 100 here gives no entry, 50 does.
    if (perPageAssignments != kDefaultPerPageAssignments) settings["perPageAssignments"] = perPageAssignments;
    if (perPageMyWorks != kDefaultPerPageMyWorks) settings["perPageMyWorks"] = perPageMyWorks;
    if (perPageQuest != kDefaultPerPageQuest) settings["perPageQuest"] = perPageQuest;
    settings["nickname"] = nickname;

    // A new user's folder may not exist yet: its settings would otherwise be lost.
    // The file holds the user's server ids and tokens: a new one is the owner's only, and the atomic
    // write keeps the mode of the file it replaces.
    if (!KDFileUtils::createDirectory(getUserDataDirectory()) || !createOwnerOnlyFile(path) ||
        !KDFileUtils::writeStringAtomically(path, serializeJson(settings))) {
        KDLog("KDUser::saveSettings: cannot write %s", path.c_str());
        return false;
    }
    return true;
}

// ---- Per-server values ----

std::string KDUser::getServerValue(const std::string& key, const std::string& server) const {
    auto entry = serverValues->find(serverOrDefault(server));
    // An unknown server, an entry that is no object and a value that is no text all read as empty,
    // so callers cannot tell them from a stored empty text.
    if (entry == serverValues->end() || !entry->is_object()) return "";
    const std::string* text = jsonTextMember(*entry, key.c_str());
    return text ? *text : "";
}

// Returns whether anything changed, so that a caller can skip the file write. Storing "id" as "7"
// for a new server returns true, and storing "7" again returns false. It changes memory only;
// saving is up to the caller.
bool KDUser::setServerValue(const std::string& key, const std::string& value, const std::string& server) {
    if (!serverValues->is_object()) *serverValues = nlohmann::json::object();
    // For a server not seen before this creates a null entry, which is no object and so is
    // replaced with a new one at the end.
    nlohmann::json& entry = (*serverValues)[serverOrDefault(server)];
    if (entry.is_object()) {
        const std::string* text = jsonTextMember(entry, key.c_str());
        if (text && *text == value) return false;
        entry[key] = value;
        return true;
    }
    entry = nlohmann::json::object({{key, value}});
    return true;
}

std::string KDUser::getServerUserId(const std::string& server) const { return getServerValue("id", server); }

// Does not save: loadSettings calls it while reading the file, and the id reaches the disk with
// the next saveSettings.
void KDUser::setServerUserId(const std::string& id, const std::string& server) { setServerValue("id", id, server); }

void KDUser::setAnalysisLastUpdated(const std::string& value, const std::string& server) {
    if (setServerValue("analysisLastUpdated", value, server)) saveSettings();
}

// ---- Derived queries ----

std::string KDUser::getAppId() const {
    const std::string& parental = Settings::getInstance()->parentalControl.app_id;
    if (!parental.empty()) return parental;
    return serverAppId.empty() ? appId : serverAppId;
}

void KDUser::setAppId(const std::string& id) {
    if (id.empty()) return;
    appId = id;
    // Only the user's own id is stored; the running HTTP client is then given the new id before
    // its cookie is rebuilt.
    saveSettings();
    KDHttpClient* client = KDHttpClient::getInstance();
    client->appId = id;
    client->rebuildCookie();
}

std::string KDUser::getTimeOverText() const {
    int32_t parental = Settings::getInstance()->parentalControl.time_over_in_sec;
    // A negative parental value means that none is set, so the user's own limit counts. A parental
    // 0 does count and reads as unlimited, even when the user has a limit.
    int32_t limit = parental >= 0 ? parental : timeOverInSec;
    // Whole minutes, rounded down: 5400 and 5430 seconds both give "90".
    return limit > 0 ? std::to_string(limit / 60) : translate("Unlimited");
}

// The first setting that is not negative decides, in the order parental control, user,
// application. With the parental value at -1 and the user's at 0 the answer is no, whatever the
// application allows.
bool KDUser::isTieUpAllowed() const {
    const Settings* settings = Settings::getInstance();
    if (settings->parentalControl.allow_tie_up >= 0) return settings->parentalControl.allow_tie_up > 0;
    if (allowTieUp >= 0) return allowTieUp > 0;
    return settings->allowTieUp > 0;
}

void KDUser::setShowVAList(bool show) {
    // An unchanged value returns early, which spares writing the settings file.
    if (showVAList == show) return;
    showVAList = show;
    saveSettings();
}

void KDUser::setMakeLocalVariable(bool make) {
    if (makeLocalVariable == make) return;
    makeLocalVariable = make;
    saveSettings();
}

void KDUser::clearScrollPosition(const std::string& listName) { scrollPositions.erase(listName); }

void KDUser::onMoviesFinished() {}

void KDUser::onMovieStarted(const std::string& movieName) { startedMovies.insert(movieName); }

// ---- Stores ----

bool KDUser::hasUsers() {
    const std::string& users = KDAppContext::get().usersDirectory;
    // Any entry in the folder counts as a user; its name and contents are not looked at.
    return !users.empty() && !KDFileUtils::listDirectory(users).empty();
}

bool KDUser::isUsableName(const std::string& candidate) {
    // The length 3 is needed because the set ends with a zero character, which a plain literal
    // would lose. A name with an embedded zero would otherwise be cut short wherever it is used as
    // a C string.
    if (candidate.find_first_of(std::string("/\\\0", 3)) != std::string::npos) return false;
    return isSafePathName(candidate);
}

// The pointer is kept only after a successful open. A failure returns null and leaves the member
// null, so the next call tries again. The object belongs to this user, and resetLoginState deletes
// it, so callers must not keep the pointer past a sign-out.
KDUsageManager* KDUser::getUsageManager() {
    if (usageManager) return usageManager;
    std::string folder = getUserDataDirectory();
    if (folder.empty()) return nullptr;
    auto* manager = new KDUsageManager();
    if (!manager->open(folder)) {
        delete manager;
        return nullptr;
    }
    usageManager = manager;
    return usageManager;
}

KDKpiManager* KDUser::getKpiManager() {
    if (kpiManager) return kpiManager;
    std::string folder = getUserDataDirectory();
    if (folder.empty()) return nullptr;
    auto* manager = new KDKpiManager();
    if (!manager->open(folder)) {
        // This manager is given up with release and not delete, since others, such as a pending
        // upload, may hold references to it.
        manager->release();
        return nullptr;
    }
    kpiManager = manager;
    return kpiManager;
}

KDUserBlockReportManager* KDUser::getUserBlockReportManager() {
    if (userBlockReportManager) return userBlockReportManager;
    std::string folder = getUserDataDirectory();
    if (folder.empty()) return nullptr;
    auto* manager = new KDUserBlockReportManager();
    if (!manager->open(folder)) {
        delete manager;
        return nullptr;
    }
    userBlockReportManager = manager;
    return userBlockReportManager;
}

// Unlike the other stores opened here, this one is not closed by resetLoginState, so its pointer
// stays valid through a sign-out until the user is destroyed.
KDProductDatabase* KDUser::getProductDatabase() {
    if (productDatabase) return productDatabase;
    std::string folder = getUserDataDirectory();
    if (folder.empty()) return nullptr;
    auto* database = new KDProductDatabase();
    if (!database->open(folder)) {
        delete database;
        return nullptr;
    }
    productDatabase = database;
    return productDatabase;
}

KDNoticeManager* KDUser::getNoticeManager() {
    if (noticeManager) return noticeManager;
    std::string folder = getUserDataDirectory();
    if (folder.empty()) return nullptr;
    auto* manager = new KDNoticeManager();
    if (!manager->open(folder)) {
        delete manager;
        return nullptr;
    }
    noticeManager = manager;
    return noticeManager;
}

// Can run repeatedly, as after a sign-out and again from the destructor: the pointers are set to
// null once their objects are given up. A store asked for afterwards is opened anew.
void KDUser::resetLoginState() {
    if (usageManager) {
        // Stops the minute timer, which holds a pointer to the manager, and writes the last period
        // before the object goes.
        usageManager->endTime();
        delete usageManager;
        usageManager = nullptr;
    }
    delete userBlockReportManager;
    userBlockReportManager = nullptr;
    if (kpiManager) {
        // A pending upload may keep the queue alive: its minute timer must not outlive the user's state.
        engine::Director::getInstance()->getScheduler()->unschedule(usageLogTimerKey, kpiManager);
        kpiManager->release();
        kpiManager = nullptr;
    }
    if (projectManager) {
        projectManager->release();
        projectManager = nullptr;
    }
    delete noticeManager;
    noticeManager = nullptr;
    signedIn = false;
    level = 0;
    serverLevel = 0;
    scrollPositions.clear();
    questScrollPositions.clear();
    startedMovies.clear();
}

void KDUser::finishSignOut() {
    // The callback is moved out before it runs, so the member is already empty if the callback
    // sets a new one or comes back here, and it cannot run twice.
    std::function<void()> completion = std::move(signOutCallback);
    signOutCallback = nullptr;
    // Runs before the reset, so the callback still finds the stores and the signed-in fields as
    // they were.
    if (completion) completion();
    resetLoginState();
}
