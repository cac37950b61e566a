/*
 * Holds the settings, the content catalogue and the parental control in one shared object. Values
 * come in layers: loadFiles reads the shipped settings, remembers a few of them, then lays the
 * user's own file and the environment over them, and save leaves out texts that still equal the
 * remembered ones. The catalogue is built after that, because its extra tabs depend on the
 * addresses the layers settled. Files are read only once the documents folder is known, which may
 * happen before or after the first getInstance.
 */
#include "foundation/Settings.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

#include "foundation/I18N.h"
#include "foundation/KDAllowedBlocks.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDJson.h"
#include "foundation/KDLog.h"
#include "foundation/KDNumberUtils.h"
#include "foundation/KDTextUtils.h"
#include "foundation/KDTimeUtils.h"

namespace {

Settings* settingsInstance = nullptr;

struct Environment {
    std::string documentsDirectory;
    std::string deviceId;
};

// Lives outside the Settings object, so the folder and the device id can be set before the first
// getInstance and outlast destroyInstance.
Environment& environment() {
    static Environment values;
    return values;
}

// Partner distributions carry one of these after their application id.
const char* const partnerEditionSuffixes[] = {".partner", ".oem"};

// Tests the prefix only, so "http" and "https" addresses both pass and an empty text does not.
bool beginsWithHttp(const std::string& text) {
    return startsWith(text, "http");
}


std::string textOr(const nlohmann::json& object, const char* key, const std::string& fallback) {
    const std::string* text = jsonTextMember(object, key);
    return text ? *text : fallback;
}

bool readPackage(const nlohmann::json& element, Settings::ContentPackage& package) {
    const std::string* id = jsonTextMember(element, "id");
    const std::string* zip = jsonTextMember(element, "zip");
    // Checked before anything is written, so a refused element leaves the package as it was.
    if (id == nullptr || zip == nullptr) return false;
    package.id = toInt(*id);
    package.zip = customFolder + *zip;
    package.json = textOr(element, "json", "");
    package.version = textOr(element, "version", "");
    package.lesson = toInt(textOr(element, "lesson", "0"));
    // A present text other than "0" turns the flag on, even an empty one; a missing member leaves
    // it off.
    const std::string* collaboration = jsonTextMember(element, "collaboration");
    package.collaboration = collaboration != nullptr && *collaboration != "0";
    package.start_at = toInt64(textOr(element, "start_at", "0"));
    package.end_at = toInt64(textOr(element, "end_at", "0"));
    return true;
}

// The entry of one catalogue element; false when its head (name, type, title in the language, unzip)
// is missing or the title is empty.
bool readContent(const nlohmann::json& element, const std::string& language, Settings::Content& entry) {
    const std::string* name = jsonTextMember(element, "name");
    const std::string* type = jsonTextMember(element, "type");
    // For an element that is not an object both iterators become end(), and the check below
    // refuses it.
    auto title = element.is_object() ? element.find("title") : element.end();
    auto unzip = element.is_object() ? element.find("unzip") : element.end();
    if (name == nullptr || type == nullptr || title == element.end() || unzip == element.end()) return false;
    // The title holds one text per language, so an element without a title in the current language
    // is left out of the catalogue.
    const std::string* titleText = jsonTextMember(*title, language.c_str());
    if (titleText == nullptr || titleText->empty() || !unzip->is_array()) return false;

    // From here on the entry is accepted. An unsuitable package or dependency is dropped on its
    // own, without refusing the whole element, and an unknown type name gives kind 0.
    entry.name = *name;
    entry.type = contentKindFromName(*type);
    entry.title = *titleText;
    for (const nlohmann::json& packageElement : *unzip) {
        Settings::ContentPackage package;
        if (readPackage(packageElement, package)) entry.packages.push_back(package);
    }
    auto dependencies = element.find("dependencies");
    if (dependencies != element.end() && dependencies->is_array()) {
        for (const nlohmann::json& dependency : *dependencies) {
            const std::string* dependencyName = jsonTextMember(dependency, "name");
            const std::string* stars = jsonTextMember(dependency, "stars");
            if (dependencyName && stars) entry.dependencies.push_back({*dependencyName, toInt(*stars)});
        }
    }
    entry.lesson = toInt(textOr(element, "lesson", "1"));
    entry.days = toInt(textOr(element, "days", "0"));
    entry.stars = toInt(textOr(element, "stars", "0"));
    entry.color = textOr(element, "color", "");
    auto description = element.find("description");
    if (description != element.end()) entry.description = textOr(*description, language.c_str(), "");
    return true;
}

// The texts are translated when the tab is built, so a change of language shows only after
// buildHomeTabs has run again. Lesson is 0 here, while a catalogue element without a lesson gets
// 1.
Settings::Content homeTab(const char* name, int32_t type, const char* title, const char* description) {
    Settings::Content tab;
    tab.name = name;
    tab.type = type;
    tab.title = translate(title);
    tab.description = translate(description);
    tab.lesson = 0;
    return tab;
}

}  // namespace

// applyParentalControl reports a change through this comparison, so a field added to the struct
// but not compared here would change unnoticed.
bool Settings::ParentalControl::operator==(const ParentalControl& other) const {
    return enabled == other.enabled && time_over_in_sec == other.time_over_in_sec &&
           allow_sharing == other.allow_sharing && allow_tie_up == other.allow_tie_up && level == other.level &&
           allow_change_font == other.allow_change_font && app_id == other.app_id && name == other.name;
}

Settings::Settings() = default;

Settings::~Settings() = default;

Settings* Settings::getInstance() {
    if (settingsInstance != nullptr) return settingsInstance;
    Settings* settings = new Settings();
    settings->buildHomeTabs();
    // Published before the files are read: a getInstance call made while loading then gets this
    // object instead of starting a second one.
    settingsInstance = settings;
    if (environment().documentsDirectory.empty()) {
        KDLog("%s: the documents folder is not known yet; no settings file is read", "Settings::getInstance");
        // Without a folder the catalogue file is skipped, and the list can hold nothing but home
        // tabs. setDocumentsDirectory loads the files later.
        settings->loadContents();
    } else {
        settings->loadFiles();
    }
    return settingsInstance;
}

// Changes that were not saved are lost. The next getInstance builds a new object and, as the
// folder is still known, reads the files again.
void Settings::destroyInstance() {
    delete settingsInstance;
    settingsInstance = nullptr;
}

void Settings::setDocumentsDirectory(const std::string& directory) {
    environment().documentsDirectory = directory;
    // Files are loaded here only for an object that was created before the folder was known. Once
    // they have been loaded, a new folder changes the path for later reads and writes but reloads
    // nothing.
    if (settingsInstance != nullptr && !settingsInstance->filesLoaded_ && !directory.empty()) {
        settingsInstance->loadFiles();
    }
}

std::string Settings::documentsDirectory() {
    return environment().documentsDirectory;
}

// The id is part of the text that verifyParentalControl hashes, so it has to be set before an
// entry is applied. A control already in force is not checked again.
void Settings::setDeviceId(const std::string& deviceId) {
    environment().deviceId = deviceId;
}

void Settings::loadFiles() {
    filesLoaded_ = true;
    prepareFile("contents.json");
    load(prepareFile("settings.json"));
    // These copies must be taken between the two loads. If the shipped address is "a" and the
    // user's file says "b", the copy stays "a" and save sees "b" as a change; taken after the
    // second load, both would be "b" and save would drop the user's choice.
    shippedApiBaseUrl = apiBaseUrl;
    shippedContestUrl = contestUrl;
    shippedClassroomUrl = classroomUrl;
    shippedSpaceUrl = spaceUrl;
    shippedAppId = appId;
    load(documentsFilePath("my-settings.json"));
    // Comes after both files so that the environment wins, and before loadContents.
    applyEnvironment();
    loadContents();
}

void Settings::applyEnvironment() {
    environmentValues_.clear();
    const struct {
        const char* variable;
        const char* key;
        std::string& field;
        bool url;
    } overrides[] = {{"KODARA_API_BASE_URL", "apiBaseUrl", apiBaseUrl, true},
                     {"KODARA_TRUSTED_CERTIFICATES", "trustedCertificates", trustedCertificates, false}};
    for (const auto& entry : overrides) {
        const char* value = std::getenv(entry.variable);
        // An empty variable counts as not set and leaves the field alone.
        if (value == nullptr || *value == '\0') continue;
        const std::string text = entry.url ? stripTrailingSlash(value) : std::string(value);
        // Keeps the environment's text together with the value it replaces. This has to happen
        // before the field is overwritten, since savedValue gives the replaced value back to save.
        environmentValues_[entry.key] = {text, entry.field};
        entry.field = text;
        KDLog("Settings: %s from the environment: %s", entry.key, text.c_str());
    }
}

// Keeps a value from the environment out of the user's file. While the field still equals the
// environment's text, the value it replaced is returned; once the field has been changed, the new
// value is. The result may refer to the argument itself, so the argument must outlive it.
const std::string& Settings::savedValue(const std::string& key, const std::string& value) const {
    auto found = environmentValues_.find(key);
    return found != environmentValues_.end() && found->second.first == value ? found->second.second : value;
}

std::string Settings::documentsFilePath(const std::string& name) const {
    return environment().documentsDirectory + "/" + name;
}

std::string Settings::prepareFile(const std::string& name) {
    std::string path = documentsFilePath(name);
    if (environment().documentsDirectory.empty()) return path;
    // The copy in the documents folder is kept only while a file with the same name plus ".lock"
    // lies beside it. Otherwise the shipped resource is copied to that path on each load.
    if (KDFileUtils::isFileExist(path) && KDFileUtils::isFileExist(path + ".lock")) return path;
    KDFileUtils::copyResourceTree(customFolder + name, path);
    return path;
}

// Changes only the fields whose members are present, which is what lets one file be laid over
// another. An unreadable file, or one that does not hold an object, leaves everything as it was.
void Settings::load(const std::string& path) {
    if (environment().documentsDirectory.empty()) return;
    std::string text;
    if (!KDFileUtils::readFile(path, text)) return;
    nlohmann::json object = parseJson(text);
    if (!object.is_object()) return;

    // Read first, so that the switch already governs what is logged during the rest of loading.
    if (const std::string* value = jsonTextMember(object, "KDLog")) {
        logSwitch = toInt(*value);
        KDLog_SetEnabled(logSwitch >= 1);
    }
    auto readInt = [&object](const char* key, int32_t& field) {
        if (const std::string* value = jsonTextMember(object, key)) field = toInt(*value);
    };
    auto readText = [&object](const char* key, std::string& field) {
        if (const std::string* value = jsonTextMember(object, key)) field = *value;
    };
    auto readFloat = [&object](const char* key, float& field) {
        // A text that does not begin with a number gives 0 rather than keeping the old value.
        if (const std::string* value = jsonTextMember(object, key)) field = static_cast<float>(std::strtod(value->c_str(), nullptr));
    };
    readInt("teacherMode", teacherMode);
    readText("unlockSequence", unlockSequence);
    readText("webUrl", webUrl);
    readText("spaceUrl", spaceUrl);
    readText("contestUrl", contestUrl);
    readText("classroomUrl", classroomUrl);
    // Stripped for both files, so "x/" in one and "x" in the other do not count as a change in
    // save.
    if (const std::string* value = jsonTextMember(object, "apiBaseUrl")) apiBaseUrl = stripTrailingSlash(*value);
    readText("appId", appId);
    readText("supportMail", supportMail);
    readInt("allowTieUp", allowTieUp);
    readInt("useCloud", useCloud);
    readText("proxy", proxy);
    readText("trustedCertificates", trustedCertificates);
    readInt("connectTimeout", connectTimeout);
    readInt("cacheMbytes", cacheMbytes);
    readInt("cacheDays", cacheDays);
    if (const std::string* value = jsonTextMember(object, "presignedPost")) presignedPost = *value == "1";
    readFloat("volumeBGM", volumeBGM);
    readFloat("volumeSE", volumeSE);
    readText("fontName", fontName);
}

// Writes the whole file anew. A member left out is not laid over the shipped value at the next
// load. Of the fields that load reads, teacherMode, unlockSequence, webUrl and supportMail are not
// written.
void Settings::save() {
    if (environment().documentsDirectory.empty()) {
        KDLog("%s: the documents folder is not known yet; nothing is written", "Settings::save");
        return;
    }
    nlohmann::json object = nlohmann::json::object();
    auto putChangedText = [&object](const char* key, const std::string& value, const std::string& shipped) {
        // An emptied text is not written either, so the shipped one returns at the next load.
        if (!value.empty() && value != shipped) object[key] = value;
    };
    putChangedText("apiBaseUrl", savedValue("apiBaseUrl", apiBaseUrl), shippedApiBaseUrl);
    putChangedText("contestUrl", contestUrl, shippedContestUrl);
    putChangedText("classroomUrl", classroomUrl, shippedClassroomUrl);
    putChangedText("spaceUrl", spaceUrl, shippedSpaceUrl);
    putChangedText("appId", appId, shippedAppId);
    // A negative number stands for no choice made and is not written; 0 is a choice and is.
    if (allowTieUp >= 0) object["allowTieUp"] = allowTieUp;
    if (useCloud >= 0) object["useCloud"] = useCloud;
    if (!proxy.empty()) object["proxy"] = proxy;
    const std::string& certificates = savedValue("trustedCertificates", trustedCertificates);
    if (!certificates.empty()) object["trustedCertificates"] = certificates;
    if (connectTimeout != 30) object["connectTimeout"] = connectTimeout;
    if (cacheMbytes != 1024) object["cacheMbytes"] = cacheMbytes;
    if (cacheDays != 14) object["cacheDays"] = cacheDays;
    if (presignedPost) object["presignedPost"] = "1";
    if (volumeBGM != 1.0f) object["volumeBGM"] = static_cast<double>(volumeBGM);
    if (volumeSE != 1.0f) object["volumeSE"] = static_cast<double>(volumeSE);
    if (!fontName.empty()) object["fontName"] = fontName;
    if (logSwitch >= 0) object["KDLog"] = logSwitch;
    KDFileUtils::writeStringAtomically(documentsFilePath("my-settings.json"), serializeJsonWith17Digits(object));
}

void Settings::setProxy(const std::string& text) {
    if (text == proxy) return;
    proxy = text;
    save();
}

// As with setProxy, an unchanged text returns early and causes no write; a new one is saved at
// once together with the other settings.
void Settings::setFontName(const std::string& text) {
    if (text == fontName) return;
    fontName = text;
    save();
}

// Asks the remembered shipped address, so neither the user's file nor the environment changes the
// answer.
bool Settings::hasShippedApiUrl() const {
    return beginsWithHttp(shippedApiBaseUrl);
}

// Zero and negative useCloud both mean off, so an address alone is not enough. The three checks
// below follow the same rule.
bool Settings::isServerEnabled() const {
    return useCloud > 0 && beginsWithHttp(apiBaseUrl);
}

bool Settings::hasWebUrl() const {
    return useCloud > 0 && beginsWithHttp(webUrl);
}

bool Settings::hasContestUrl() const {
    return useCloud > 0 && beginsWithHttp(contestUrl);
}

bool Settings::hasClassroomUrl() const {
    return useCloud > 0 && beginsWithHttp(classroomUrl);
}

bool Settings::isPartnerEdition() const {
    for (const char* suffix : partnerEditionSuffixes) {
        if (endsWith(appId, suffix)) return true;
    }
    return false;
}

void Settings::loadContents() {
    contents.clear();
    contentMap.clear();
    std::string text;
    if (!environment().documentsDirectory.empty() && KDFileUtils::readFile(documentsFilePath("contents.json"), text)) {
        nlohmann::json catalogue = parseJson(text);
        // The language is fixed for the whole pass; after a change of language the catalogue has
        // to be loaded again.
        std::string language = interfaceIsJapanese() ? "ja" : "en";
        if (catalogue.is_array()) {
            for (const nlohmann::json& element : catalogue) {
                Content entry;
                if (readContent(element, language, entry)) contents.push_back(entry);
            }
        }
    }
    // Built again here so that the tabs carry the current language before they are copied into the
    // list.
    buildHomeTabs();
    if (hasShippedApiUrl()) {
        contents.push_back(homeTabs[0]);
        contents.push_back(homeTabs[1]);
        contents.push_back(homeTabs[2]);
    }
    if (hasClassroomUrl()) contents.push_back(homeTabs[3]);
    // The map holds copies of the entries, and of two entries with the same name the later one
    // stays. The map must be complete before the next loop, because an entry may depend on one
    // that comes after it.
    for (const Content& entry : contents) contentMap[entry.name] = entry;
    for (const Content& entry : contents) {
        for (const ContentDependency& dependency : entry.dependencies) {
            auto it = contentMap.find(dependency.name);
            // If "A" depends on "B", the map's entry for "B" gets "A" as a dependent. The entries
            // in the contents list do not get it, so dependents have to be read from the map.
            // Unknown names are passed over.
            if (it != contentMap.end()) it->second.dependents.push_back(entry.name);
        }
    }
}

void Settings::buildHomeTabs() {
    homeTabs[0] = homeTab(worksKind, SHARED, "Recent", "Check recently shared works!");
    homeTabs[1] = homeTab(featuredKind, SHARED, "Featured", "Check featured works!");
    homeTabs[2] = homeTab(favoritesKind, SHARED, "My Likes", "Check my liked works!");
    homeTabs[3] = homeTab(assignmentsKind, MINE, "Assignments", "Turn in my assignments!");
}

bool Settings::hasMineContent() const {
    for (const Content& entry : contents) {
        if (entry.type == MINE) return true;
    }
    return false;
}

bool Settings::isNotSharedContent(const Content& entry) {
    return entry.type != SHARED;
}

// Ids from 20000000 to 29999999, both ends included, are not server ids: 19999999 and 30000000
// give true, 20000000 and 29999999 give false.
bool Settings::isServerProjectId(int32_t id) {
    return id < 20000000 || id > 29999999;
}

// Replaces the control in force and tells whether anything changed. An entry that fails the check,
// for instance because its time has run out, clears the control instead of leaving the old one.
// Numbers missing from an accepted entry become -1.
bool Settings::applyParentalControl(const nlohmann::json& entry) {
    ParentalControl previous = parentalControl;
    if (verifyParentalControl(entry, currentTimeSeconds())) {
        parentalControl.enabled = true;
        parentalControl.time_over_in_sec = toInt(textOr(entry, "time_over_in_sec", "-1"));
        parentalControl.allow_sharing = toInt(textOr(entry, "allow_sharing", "-1"));
        parentalControl.allow_tie_up = toInt(textOr(entry, "allow_tie_up", "-1"));
        parentalControl.level = toInt(textOr(entry, "level", "-1"));
        parentalControl.app_id = textOr(entry, "app_id", "");
        const std::string* changeFont = jsonTextMember(entry, "allow_change_font");
        parentalControl.allow_change_font = changeFont != nullptr && toInt(*changeFont) != 0;
        parentalControl.name = textOr(entry, "name", "");
    } else {
        clearParentalControl();
    }
    return parentalControl != previous;
}

bool Settings::verifyParentalControl(const nlohmann::json& entry, int64_t now) const {
    const std::string* t1 = jsonTextMember(entry, "t1");
    const std::string* t2 = jsonTextMember(entry, "t2");
    const std::string* token = jsonTextMember(entry, "token");
    if (t1 == nullptr || t2 == nullptr || token == nullptr) return false;
    // Both ends of the period are included: with t1 100 and t2 200, the times 100 and 200 still
    // pass.
    if (toInt64(*t1) > now || now > toInt64(*t2)) return false;
    std::string message = environment().deviceId + ":" + *t1 + ":" + *t2;
    // The order of the keys is part of the format, and a missing member still adds its colon.
    // Device "D", t1 100, t2 200 and only level 2 give "D:100:200::::2:".
    for (const char* key : {"time_over_in_sec", "allow_sharing", "allow_tie_up", "level", "app_id"}) {
        message += ":" + textOr(entry, key, "");
    }
    return sha256HexOfText(message) == *token;
}

void Settings::clearParentalControl() {
    parentalControl = ParentalControl();
}

// Removes one slash at most: "a//" becomes "a/", and "/" becomes empty.
std::string stripTrailingSlash(const std::string& text) {
    if (!text.empty() && text.back() == '/') return text.substr(0, text.size() - 1);
    return text;
}

const std::map<std::string, int32_t>& contentKindIds() {
    static const std::map<std::string, int32_t> ids = {
        {"MINE", Settings::MINE},
        {"COURSE", Settings::COURSE},
        {"SAMPLE", Settings::SAMPLE},
        {"SCHOOL", Settings::SCHOOL},
        {"COLLABORATION", Settings::COLLABORATION},
        {"SHARED", Settings::SHARED},
        {"QUEST", Settings::QUEST},
        {"QUEST_BASIC", Settings::QUEST_BASIC},
        {"QUEST_ADVANCED", Settings::QUEST_ADVANCED},
    };
    return ids;
}

// The name must match exactly, including case; any other name gives 0.
int32_t contentKindFromName(const std::string& name) {
    auto it = contentKindIds().find(name);
    return it == contentKindIds().end() ? 0 : it->second;
}

std::vector<std::string> Settings::availableBlockIds(int32_t level, int32_t userLevel) {
    // The leading :: picks the free function; without it the name would find this method, which
    // would call itself without end.
    return ::availableBlockIds(level, userLevel);
}

void Settings::addAdvancedBlockIds(std::vector<std::string>& list) { ::addAdvancedBlockIds(list); }
