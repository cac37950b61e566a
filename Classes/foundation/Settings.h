// Settings: the application's configuration for the whole run, read from "settings.json" (shipped in
// "custom/", copied to the documents folder unless a ".lock" companion keeps the copy there), the user's
// overrides "my-settings.json" (the only file written, atomically, holding the keys that differ from the
// defaults) and the content catalogue "contents.json"; also the home tab entries and the parental-control
// record in force. The environment variables KODARA_API_BASE_URL and KODARA_TRUSTED_CERTIFICATES, when
// set, stand over the files' "apiBaseUrl" and "trustedCertificates" for the run and are never saved. One instance, created at first use and never deleted; main thread, fields read directly.
// The application object hands in the documents folder and the device id; while the folder is unknown no
// file is read or written.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace engine {
class Node;
}

class Settings {
public:
    enum ContentKind {
        MINE = 0,
        COURSE = 1,
        SAMPLE = 2,
        SCHOOL = 3,
        COLLABORATION = 4,
        SHARED = 5,
        QUEST = 6,
        QUEST_BASIC = 7,
        QUEST_ADVANCED = 8,
    };

    // One archive of ready-made projects that the project store installs.
    struct ContentPackage {
        int32_t id = 0;
        std::string zip;  // resource path, "custom/" + the file's text
        std::string json;
        int32_t lesson = 0;
        std::string version;
        bool collaboration = false;
        int64_t start_at = 0;
        int64_t end_at = 0;
    };

    struct ContentDependency {
        std::string name;
        int32_t stars = 0;
    };

    // One entry of the catalogue: a list of projects the home screen offers.
    struct Content {
        std::string name;
        int32_t type = MINE;
        std::string title;
        std::string description;
        std::string color;
        std::vector<ContentPackage> packages;
        std::vector<ContentDependency> dependencies;
        std::vector<std::string> dependents;  // filled in contentMap only
        int32_t days = 0;
        int32_t stars = 0;
        int32_t lesson = 1;
    };

    // The limits of a registered device group; numbers are -1 while not set, and set values win over
    // the user's own settings.
    struct ParentalControl {
        bool enabled = false;
        int32_t time_over_in_sec = -1;
        int32_t allow_sharing = -1;
        int32_t allow_tie_up = -1;
        int32_t level = -1;
        bool allow_change_font = false;
        std::string app_id;
        std::string name;

        bool operator==(const ParentalControl& other) const;
        bool operator!=(const ParentalControl& other) const { return !(*this == other); }
    };

    static Settings* getInstance();
    // Drops the instance so that the next getInstance builds and loads a fresh one (tests).
    static void destroyInstance();

    // The documents folder (ends in "/"); loads the files of an instance that was created before it.
    static void setDocumentsDirectory(const std::string& directory);
    static std::string documentsDirectory();
    // The device id that parental-control tokens are made for.
    static void setDeviceId(const std::string& deviceId);

    void load(const std::string& path);
    void save();
    std::string documentsFilePath(const std::string& name) const;
    std::string prepareFile(const std::string& name);
    void setProxy(const std::string& text);
    void setFontName(const std::string& text);
    bool hasShippedApiUrl() const;
    bool isServerEnabled() const;
    bool hasWebUrl() const;
    bool hasContestUrl() const;
    bool hasClassroomUrl() const;
    bool isPartnerEdition() const;

    void loadContents();
    void buildHomeTabs();
    bool hasMineContent() const;
    static bool isNotSharedContent(const Content& entry);
    static bool isServerProjectId(int32_t id);

    // The ordered block ids a project of this lesson level shows to this user level (see KDAllowedBlocks).
    static std::vector<std::string> availableBlockIds(int32_t level, int32_t userLevel);
    static void addAdvancedBlockIds(std::vector<std::string>& list);

    bool applyParentalControl(const nlohmann::json& entry);
    bool verifyParentalControl(const nlohmann::json& entry, int64_t now) const;
    void clearParentalControl();

    virtual ~Settings();

    int32_t teacherMode = 0;
    // The 16 screen quarters (1 top left, 2 top right, 3 bottom left, 4 bottom right) of the hidden unlock taps.
    std::string unlockSequence = "1423324114233241";
    std::string webUrl;
    std::string spaceUrl;
    std::string contestUrl;
    std::string classroomUrl;
    std::string apiBaseUrl;
    std::string shippedApiBaseUrl;
    // A PEM file of CA certificates that HTTPS trusts besides the system's; empty trusts the system's only.
    std::string trustedCertificates;
    std::string shippedContestUrl;
    std::string shippedClassroomUrl;
    std::string shippedSpaceUrl;
    std::string proxy;
    int32_t connectTimeout = 30;
    std::string appId = "com.kodakuvo";
    std::string shippedAppId;
    std::string supportMail;
    int32_t allowTieUp = 1;
    int32_t useCloud = 1;
    int32_t cacheMbytes = 1024;
    int32_t cacheDays = 14;
    bool presignedPost = false;
    std::string fontName;
    std::vector<engine::Node*> fontPreviewCache;  // each retained once by the font menu
    std::string mockTimeText;
    int64_t mockTime = 0;
    float volumeSE = 1.0f;
    float volumeBGM = 1.0f;
    int32_t logSwitch = -1;
    std::vector<Content> contents;
    std::map<std::string, Content> contentMap;
    Content homeTabs[4];
    ParentalControl parentalControl;

private:
    Settings();
    void loadFiles();
    void applyEnvironment();
    // What save() writes for a field: the files' value while the environment's stands over it.
    const std::string& savedValue(const std::string& key, const std::string& value) const;

    bool filesLoaded_ = false;
    // By setting key: the environment's value and the value the files gave before it.
    std::map<std::string, std::pair<std::string, std::string>> environmentValues_;
};

// The text without its last character when that is "/".
std::string stripTrailingSlash(const std::string& text);
// The catalogue's kind names and their ids.
const std::map<std::string, int32_t>& contentKindIds();
// The kind id of a catalogue kind name ("COURSE" 1); 0 for a name outside the table.
int32_t contentKindFromName(const std::string& name);
