#include "foundation/KDAppContext.h"

#include <cstdio>

#include "foundation/KDFileUtils.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDPathUtils.h"

namespace {

KDAppContext& emptyContext() {
    static KDAppContext context;
    return context;
}

KDAppContext* installed = nullptr;

}  // namespace

KDAppContext::~KDAppContext() { uninstall(); }

KDAppContext& KDAppContext::get() { return installed ? *installed : emptyContext(); }

void KDAppContext::install(KDAppContext* context) { installed = context; }

bool KDAppContext::hasApplication() { return installed != nullptr; }

void KDAppContext::uninstall() {
    if (installed == this) installed = nullptr;
}

void KDAppContext::setUsersDirectory(const std::string& path) {
    KDFileUtils::createDirectory(path);
    usersDirectory = path;
}

void KDAppContext::setUserDataDirectory(const std::string& path) {
    KDFileUtils::createDirectory(path);
    userDataDirectory = path;
}

std::string KDAppContext::getLanguageCode() const { return language == languageCodeJapanese ? "ja" : "en"; }

bool KDAppContext::takeQueuedUrl(std::string& url) {
    if (urlQueue.empty()) return false;
    url = urlQueue.front();
    urlQueue.pop_front();
    return true;
}

void KDAppContext::addMovieDelegate(KDMovieDelegate* delegate) {
    if (delegate) movieDelegates.insert(delegate);
}

void KDAppContext::removeMovieDelegate(KDMovieDelegate* delegate) {
    if (delegate) movieDelegates.erase(delegate);
}

// ---- Paths ----

bool KDAppContext::isSafePathName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    {
        std::lock_guard<std::mutex> lock(_safeNamesMutex);
        auto it = _safeNames.find(name);
        if (it != _safeNames.end()) return it->second;
    }
    bool safe = makeSafeFileName(name) == name;
    std::lock_guard<std::mutex> lock(_safeNamesMutex);
    _safeNames[name] = safe;
    return safe;
}

std::string KDAppContext::getUserRootDirectory(const std::string& name) {
    if (!isSafePathName(name)) return "";
    return usersDirectory + "/" + name;
}

std::string KDAppContext::getUserDirectory(const std::string& name) {
    std::string user = name.empty() ? getUsername() : name;
    if (user.empty()) return userDataDirectory;
    std::string root = getUserRootDirectory(user);
    return root.empty() ? "" : root + "/userdata";
}

std::string KDAppContext::getProjectListPath(const std::string& kind) {
    std::string directory = getUserDirectory("");
    if (directory.empty()) return "";
    if (kind.empty()) return directory + "/" + projectsKind + ".json";
    if (!isSafePathName(kind)) return "";
    if (kind == assignmentsKind) {
        std::string classroomId = getCurrentClassroomId();
        if (!isSafePathName(classroomId)) return "";
        return directory + "/" + kind + "-" + classroomId + ".json";
    }
    return directory + "/" + kind + ".json";
}

bool KDAppContext::isPublicKind(const std::string& kind) {
    return kind == worksKind || kind == favoritesKind || kind == featuredKind;
}

std::string KDAppContext::getProjectsDirectory(const std::string& kind) {
    if (isPublicKind(kind)) return userDataDirectory + "/works";
    std::string directory = getUserDirectory("");
    return directory.empty() ? "" : directory + "/projects";
}

std::string KDAppContext::getProjectDirectory(int32_t projectId, const std::string& kind) {
    std::string directory = getProjectsDirectory(kind);
    if (directory.empty()) return "";
    if (isPublicKind(kind)) {
        char shard[128];
        std::snprintf(shard, sizeof shard, "/%02d/%02d/%02d", (projectId / 1000000) % 100, (projectId / 10000) % 100,
                      (projectId / 100) % 100);
        directory += shard;
    }
    return directory + "/project" + std::to_string(projectId);
}

std::string KDAppContext::getSnapshotsDirectory() {
    std::string directory = getUserDirectory("");
    return directory.empty() ? "" : directory + "/snapshots";
}

std::string KDAppContext::getSnapshotPath(int32_t projectId) {
    std::string directory = getSnapshotsDirectory();
    return directory.empty() ? "" : directory + "/project" + std::to_string(projectId) + ".zip";
}

std::string KDAppContext::getProjectJsonPath(const std::string& projectDirectory) {
    return projectDirectory + "/project.json";
}

std::string KDAppContext::getLocalizedProjectJsonPath(const std::string& projectDirectory, const std::string& code) {
    return projectDirectory + "/project-" + code + ".json";
}

std::string KDAppContext::findProjectJsonPath(const std::string& projectDirectory) const {
    return japaneseVariantOr(getLocalizedProjectJsonPath(projectDirectory, getLanguageCode()),
                             getProjectJsonPath(projectDirectory));
}

std::string KDAppContext::japaneseVariantOr(const std::string& variant, const std::string& document) const {
    return language == languageCodeJapanese && KDFileUtils::isFileExist(variant) ? variant : document;
}

std::string KDAppContext::getBackupJsonPath(const std::string& projectDirectory) {
    return projectDirectory + "/project_backup.json";
}

std::string KDAppContext::getLocalizedBackupJsonPath(const std::string& projectDirectory, const std::string& code) {
    return projectDirectory + "/project_backup-" + code + ".json";
}

std::string KDAppContext::findBackupJsonPath(const std::string& projectDirectory) const {
    return japaneseVariantOr(getLocalizedBackupJsonPath(projectDirectory, getLanguageCode()),
                             getBackupJsonPath(projectDirectory));
}

std::string KDAppContext::getOriginalJsonPath(const std::string& projectDirectory) {
    return projectDirectory + "/project_original.json";
}

std::string KDAppContext::getAssignmentJsonPath(const std::string& projectDirectory) {
    return projectDirectory + "/assignment.json";
}

std::string KDAppContext::getThumbnailPath(const std::string& projectDirectory) {
    return projectDirectory + "/thumbnail.png";
}

std::string KDAppContext::getBackgroundsDirectory(const std::string& projectDirectory) {
    return projectDirectory + "/backgrounds/";
}

std::string KDAppContext::getCharactersDirectory(const std::string& projectDirectory) {
    return projectDirectory + "/characters/";
}

std::string KDAppContext::getSoundsDirectory(const std::string& projectDirectory) {
    return projectDirectory + "/sounds/";
}

std::string KDAppContext::getSaveDataDirectory(const std::string& projectDirectory) {
    return projectDirectory + "/savedata/";
}
