// The project manager's import of the projects a sign-in reply names, into a user's first own list.
#include "store/KDProjectManager.h"

#include <algorithm>
#include <mutex>
#include <set>

#include <nlohmann/json.hpp>

#include "foundation/KDFileUtils.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDJson.h"
#include "foundation/KDLog.h"
#include "foundation/KDNumberUtils.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectPaths.h"

namespace {

// Gives a user who has no own list yet a first one: the starter package lays down the list file,
// then the projects from the sign-in reply are appended, each with a folder and a document. The
// databases follow once the file is written, and last the id sequence is set above the imported
// ids, so that new projects do not collide with them.
constexpr int32_t localProjectBase = 20000000;

const std::string* idTextOf(const nlohmann::json& entry) {
    if (!entry.is_object()) return nullptr;
    auto found = entry.find("id");
    return found != entry.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

}  // namespace

bool KDProjectManager::importSignInProjects(const nlohmann::json& projects) {
    const std::string listPath = getListPath(projectsKind);
    if (listPath.empty() || KDFileUtils::isFileExist(listPath)) return false;
    const Settings::Content& content = getContent(projectsKind);
    // The name is compared because the content returned must really be the own one; front() needs
    // at least one package.
    if (content.name != projectsKind || content.packages.empty()) return false;
    const Settings::ContentPackage& starter = content.packages.front();
    unzipProjects(starter.zip);
    if (!starter.json.empty()) addProjectsJson(starter, projectsKind);

    std::unique_lock<std::recursive_mutex> lists(KDProjectDatabase::listFilesMutex());
    nlohmann::json list;
    // The results of the two install calls are not looked at; this is where it shows whether they
    // left a usable list.
    if (KDProjectDatabase::readListFile(listPath, list) != KDProjectDatabase::ListFile::Read ||
        !KDProjectDatabase::isListDocument(list)) {
        return false;
    }
    nlohmann::json entries = KDProjectDatabase::getProjectsArray(list);
    std::set<int32_t> listed;
    for (const nlohmann::json& entry : entries) {
        if (const std::string* id = idTextOf(entry)) listed.insert(toInt(*id));
    }
    int32_t highest = localProjectBase;
    // A reply that is no array counts as empty, so the starter's list still reaches the databases.
    for (const nlohmann::json& project : projects.is_array() ? projects : nlohmann::json::array()) {
        const std::string* idText = idTextOf(project);
        if (!idText) continue;
        // Only projects of this computer's range get a folder here; downloaded works have their own place.
        const int32_t id = toInt(*idText);
        // insert reports false for an id already in the starter's list or seen earlier in the
        // reply, so the first entry wins and no id is listed twice.
        if (!isLocalProjectId(id) || !listed.insert(id).second) continue;
        const std::string folder = KDProjectPaths::getProjectDirectory(id, projectsKind);
        if (folder.empty() || !KDFileUtils::createDirectory(folder)) continue;
        entries.push_back(project);
        highest = std::max(highest, id);
        const std::string document = KDProjectPaths::findProjectJsonPath(folder);
        // rebuildMyProjects skips a folder without a document, so an empty one is written; a
        // document already there is kept.
        if (!KDFileUtils::isFileExist(document) && !KDFileUtils::writeStringAtomically(document, "{}")) {
            KDLog("KDProjectManager::importSignInProjects: cannot write %s", document.c_str());
        }
    }
    if (!KDFileUtils::writeStringAtomically(listPath, serializeJson(KDProjectDatabase::setProjectsArray(list, entries)))) {
        KDLog("KDProjectManager::importSignInProjects: cannot write %s", listPath.c_str());
        return false;
    }
    lists.unlock();
    syncListToDatabases(projectsKind);
    // With 20000003 and 20000007 imported this passes 20000008; with none, 20000001.
    if (projectDatabase) projectDatabase->insertNewProjectId(highest + 1);
    return true;
}
