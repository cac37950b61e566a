/*
 * Builds project paths from two roots: the shared data folder for public kinds and the session's
 * user directory for the rest. An empty user directory or a refused name turns into "", which
 * callers must test before appending to it. Paths inside a project are plain suffixes on the
 * folder passed in, so that folder must not be empty. Only the two find methods look at the disk,
 * to choose between a language variant and the plain document.
 */
#include "store/KDProjectPaths.h"

#include <cstdio>

#include "foundation/KDAppContext.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDPathUtils.h"
#include "services/KDSession.h"

namespace {

// The existence test runs at each call, so the answer can change once a variant is renamed or
// deleted. The fallback is returned without a test and may name a file that does not exist.
std::string japaneseVariantOr(const std::string& variant, const std::string& document) {
    return KDAppContext::get().language == languageCodeJapanese && KDFileUtils::isFileExist(variant) ? variant
                                                                                                      : document;
}

}  // namespace

std::string KDProjectPaths::getProjectListPath(const std::string& kind) {
    std::string directory = KDSession::get().getUserDirectory("");
    if (directory.empty()) return "";
    if (kind.empty()) return directory + "/" + projectsKind + ".json";
    if (!isSafePathName(kind)) return "";
    // Assignments have one list per classroom, so the classroom id becomes part of the file name
    // and has to pass the same name test as the kind.
    if (kind == assignmentsKind) {
        std::string classroomId = KDSession::get().getCurrentClassroomId();
        if (!isSafePathName(classroomId)) return "";
        return directory + "/" + kind + "-" + classroomId + ".json";
    }
    return directory + "/" + kind + ".json";
}

bool KDProjectPaths::isPublicKind(const std::string& kind) {
    return kind == worksKind || kind == favoritesKind || kind == featuredKind;
}

// Kinds that are not public share one folder per user, so a project id must be unique across all
// of them, not just within its own list.
std::string KDProjectPaths::getProjectsDirectory(const std::string& kind) {
    if (isPublicKind(kind)) return KDAppContext::get().userDataDirectory + "/works";
    std::string directory = KDSession::get().getUserDirectory("");
    return directory.empty() ? "" : directory + "/projects";
}

std::string KDProjectPaths::getProjectDirectory(int32_t projectId, const std::string& kind) {
    std::string directory = getProjectsDirectory(kind);
    if (directory.empty()) return "";
    if (isPublicKind(kind)) {
        // Spreads public projects over nested folders by pairs of digits: 12345678 goes to
        // /12/34/56/project12345678 and 57 to /00/00/00/project57. Digits above the eighth are
        // dropped here, but the full id in the last folder name keeps such projects apart.
        char shard[128];
        std::snprintf(shard, sizeof shard, "/%02d/%02d/%02d", (projectId / 1000000) % 100, (projectId / 10000) % 100,
                      (projectId / 100) % 100);
        directory += shard;
    }
    return directory + "/project" + std::to_string(projectId);
}

std::string KDProjectPaths::getSnapshotsDirectory() {
    std::string directory = KDSession::get().getUserDirectory("");
    return directory.empty() ? "" : directory + "/snapshots";
}

// Depends on the user and the id but not on the kind, so public projects have their snapshots in
// the user's directory too.
std::string KDProjectPaths::getSnapshotPath(int32_t projectId) {
    std::string directory = getSnapshotsDirectory();
    return directory.empty() ? "" : directory + "/project" + std::to_string(projectId) + ".zip";
}

std::string KDProjectPaths::getProjectJsonPath(const std::string& projectDirectory) {
    return projectDirectory + "/project.json";
}

std::string KDProjectPaths::getLocalizedProjectJsonPath(const std::string& projectDirectory, const std::string& code) {
    return projectDirectory + "/project-" + code + ".json";
}

std::string KDProjectPaths::findProjectJsonPath(const std::string& projectDirectory) {
    return japaneseVariantOr(getLocalizedProjectJsonPath(projectDirectory, KDAppContext::get().getLanguageCode()),
                             getProjectJsonPath(projectDirectory));
}

std::string KDProjectPaths::getBackupJsonPath(const std::string& projectDirectory) {
    return projectDirectory + "/project_backup.json";
}

std::string KDProjectPaths::getLocalizedBackupJsonPath(const std::string& projectDirectory, const std::string& code) {
    return projectDirectory + "/project_backup-" + code + ".json";
}

std::string KDProjectPaths::findBackupJsonPath(const std::string& projectDirectory) {
    return japaneseVariantOr(getLocalizedBackupJsonPath(projectDirectory, KDAppContext::get().getLanguageCode()),
                             getBackupJsonPath(projectDirectory));
}

std::string KDProjectPaths::getOriginalJsonPath(const std::string& projectDirectory) {
    return projectDirectory + "/project_original.json";
}

std::string KDProjectPaths::getAssignmentJsonPath(const std::string& projectDirectory) {
    return projectDirectory + "/assignment.json";
}

std::string KDProjectPaths::getThumbnailPath(const std::string& projectDirectory) {
    return projectDirectory + "/thumbnail.png";
}

// Unlike the project folder itself, this and the other content folders end in a slash, so a file
// name is appended without one.
std::string KDProjectPaths::getBackgroundsDirectory(const std::string& projectDirectory) {
    return projectDirectory + "/backgrounds/";
}

std::string KDProjectPaths::getCharactersDirectory(const std::string& projectDirectory) {
    return projectDirectory + "/characters/";
}

std::string KDProjectPaths::getSoundsDirectory(const std::string& projectDirectory) {
    return projectDirectory + "/sounds/";
}

std::string KDProjectPaths::getSaveDataDirectory(const std::string& projectDirectory) {
    return projectDirectory + "/savedata/";
}
