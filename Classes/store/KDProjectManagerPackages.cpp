// The project manager's content packages: the package task of a list load (install, upgrade, removal),
// the content reset, the installation of one project or one list entry from a package archive, and the
// merge of a package's list into a content's list.
#include "services/KDSession.h"
#include "store/KDProjectManager.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <mutex>

#include <nlohmann/json.hpp>

#include "engine/platform/FileUtils.h"
#include "engine/textures/TextureCache.h"
#include "foundation/KDAppContext.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDJson.h"
#include "foundation/KDLog.h"
#include "foundation/KDNumberUtils.h"
#include "platform/PlatformFunctions.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"
#include "store/KDZip.h"

namespace {

// Packages are zip archives whose files are moved into the user directory, except that a list at
// the top level is merged into the list already there, so that the user's own entries survive. A
// load first resolves a task of steps, then runs them in order, each installing or removing one
// package, and afterwards brings the databases in line with the list file. The reset and the
// install of a single project use the same staged unpacking. List files are read and rewritten
// under one shared mutex, since a change made between the two would be lost.
constexpr int32_t localProjectBase = 20000000;
constexpr int32_t firstServerProjectId = 30000000;
constexpr const char* removeVersion = "remove";

long long millisecondsNow() {
    using namespace std::chrono;
    // The steady clock does not jump when the system time is set; its values only make sense as
    // differences.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// An id stored as a number gives null, just like a missing one. The pointer leads into the entry,
// so the entry must outlive it.
const std::string* idTextOf(const nlohmann::json& entry) {
    if (!entry.is_object()) return nullptr;
    auto found = entry.find("id");
    return found != entry.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

// The target list with the package's entries merged in: catalogue projects follow the package, the user's
// own projects keep their entries, new entries are appended, entries without an "id" text leave.
nlohmann::json mergeListEntries(const nlohmann::json& target, const nlohmann::json& packageEntries, int32_t lesson) {
    nlohmann::json entries = nlohmann::json::array();
    // Maps an id text to an index in entries. An index stays right while the array grows, where a
    // pointer to an element could be left dangling by push_back.
    std::map<std::string, size_t> positions;
    for (const nlohmann::json& entry : KDProjectDatabase::getProjectsArray(target)) {
        const std::string* id = idTextOf(entry);
        if (id == nullptr) continue;
        positions[*id] = entries.size();
        entries.push_back(entry);
    }
    for (const nlohmann::json& entry : packageEntries) {
        const std::string* id = idTextOf(entry);
        if (id == nullptr) continue;
        nlohmann::json copy = entry;
        // Lesson 0 means that the entry keeps whatever lesson it brought along; merging a list
        // file from an archive passes 0.
        if (lesson != 0) copy["lesson"] = lesson;
        auto found = positions.find(*id);
        if (found == positions.end()) {
            positions[*id] = entries.size();
            entries.push_back(copy);
        } else if (toInt(*id) < localProjectBase) {
            // Replaced in place, so the list keeps its order. If both sides have 10000300, the
            // package's entry wins; if both have 20000005, the entry already there stays, and so
            // does one from 30000000 up.
            entries[found->second] = copy;
        }
    }
    return KDProjectDatabase::setProjectsArray(target, entries);
}

// A list file of an unpacked package put in place: merged into an existing list instead of replacing it.
// A list there that does not parse is left as it was.
void placeListFile(const std::string& file, const std::string& target) {
    // Held over reading, merging and writing, so that no other holder's edit of the target falls
    // between them and is overwritten.
    std::lock_guard<std::recursive_mutex> lists(KDProjectDatabase::listFilesMutex());
    nlohmann::json package;
    nlohmann::json existing;
    const bool packageIsList = KDProjectDatabase::readListFile(file, package) == KDProjectDatabase::ListFile::Read &&
                               KDProjectDatabase::isListDocument(package);
    const KDProjectDatabase::ListFile found = KDProjectDatabase::readListFile(target, existing);
    if (packageIsList && found == KDProjectDatabase::ListFile::Unreadable) {
        KDLog("KDProjectManager::unzipProjects: %s does not parse; the package's list is not merged", target.c_str());
        return;
    }
    if (packageIsList && found == KDProjectDatabase::ListFile::Read && KDProjectDatabase::isListDocument(existing)) {
        const nlohmann::json merged = mergeListEntries(existing, KDProjectDatabase::getProjectsArray(package), 0);
        if (!KDFileUtils::writeStringAtomically(target, serializeJson(merged))) {
            KDLog("KDProjectManager::unzipProjects: cannot write %s", target.c_str());
        }
        return;
    }
    // Reached when there is nothing to merge: the package's file is no list, or the target is
    // absent or holds no list document. The file then simply takes the target's place.
    if (std::rename(file.c_str(), target.c_str()) != 0) {
        KDLog("KDProjectManager::unzipProjects: cannot place %s", target.c_str());
    }
}

bool endsWithJson(const std::string& name) {
    // The size test comes first, so compare never starts before the beginning of the name; a bare
    // ".json" does not count.
    return name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0;
}

}  // namespace

std::string KDProjectManager::findArchive(const std::string& archivePath) {
    if (archivePath.empty()) return "";
    const std::string full = engine::FileUtils::getInstance()->fullPathForFilename(archivePath);
    return KDFileUtils::isFileExist(full) ? full : "";
}

KDProjectManager::ContentTask KDProjectManager::resolveContentTask(const Settings::Content& content,
                                                                   const std::vector<Settings::ContentPackage>& packages) {
    ContentTask task;
    task.content = content;
    task.databases = getProjectDatabases(content.name);
    for (const Settings::ContentPackage& package : packages) {
        // A step stays in the task even when its archive is not found and the path is empty: a
        // removal needs only the version file and the lists, and an install stops at the
        // unpacking.
        task.steps.push_back(PackageStep{package, findArchive(package.zip), versionFilePath(package)});
    }
    return task;
}

// ---- the package task

void KDProjectManager::installPackages(const ContentTask& task) {
    const long long start = millisecondsNow();
    const std::string& name = task.content.name;
    std::map<std::string, int32_t> stars;
    if (!task.steps.empty() && projectDatabase) {
        // Stars are remembered by project name, not by id, and only when above 0. If two rows
        // share a name, the later one counts.
        for (const KDProjectDatabase::Project& row : projectDatabase->getProjectsInSelector(name)) {
            if (row.star > 0) stars[row.name] = row.star;
        }
    }

    bool removing = false;
    for (const PackageStep& step : task.steps) {
        const Settings::ContentPackage& package = step.package;
        // Once a package without a list of its own has been removed, every later step is a removal
        // too, whatever its version. With versions "3", "remove" and "5", the third is removed if
        // the second names no list, and installed if it does.
        if (!removing && package.version != removeVersion) {
            KDLog("unzipProjects(%s)", package.zip.c_str());
            // A failed unpacking skips the rest of the step, so the version file is not written
            // and does not claim a version that never arrived.
            if (!unzipProjects(step.archive)) continue;
            if (!package.json.empty()) {
                KDLog("addProjectsJson(%s)", package.json.c_str());
                addProjectsJson(package, name);
            }
            if (!package.version.empty()) KDFileUtils::writeStringAtomically(step.versionFile, package.version);
        } else {
            removePackage(task, step);
            if (package.json.empty()) removing = true;
        }
    }
    // Runs once after all steps, so the databases take over the final list; the rows read below
    // are already the new ones.
    syncListToDatabases(name, task.databases);

    // Stars earned on the content's projects survive a reinstall whose documents and entries start at 0.
    if (!stars.empty() && projectDatabase) {
        for (const KDProjectDatabase::Project& row : projectDatabase->getProjectsInSelector(name)) {
            auto remembered = stars.find(row.name);
            // Stars are only ever raised: with 3 remembered, a row at 0 goes back to 3, while a
            // row at 3 or 5 is left alone.
            if (remembered == stars.end() || row.star >= remembered->second) continue;
            const std::string star = std::to_string(remembered->second);
            for (KDProjectDatabase* database : task.databases) {
                // The lock spans lookup and update, so the row written back is the one just read
                // with only its star changed.
                const std::unique_lock<std::recursive_mutex> held = database->hold();
                KDProjectDatabase::Project stored = database->findProjectById(row.id);
                if (stored.id != row.id) continue;
                stored.star = remembered->second;
                database->updateProject(stored);
            }
            // The star also goes into the list entry and the project's document, as text, so that
            // all the records agree with the row.
            editListEntry(row.id, name, [&star](nlohmann::json& entry) {
                entry["star"] = star;
                return true;
            });
            writeProjectAttributes(row.id, {{"star", star}}, name);
        }
    }
    KDLog("unzip all took %lldms", millisecondsNow() - start);
}

void KDProjectManager::removePackage(const ContentTask& task, const PackageStep& step) {
    const Settings::ContentPackage& package = step.package;
    const std::string& name = task.content.name;
    // The folder named by the package's id shows that the package is installed. Without it no
    // list, row or project folder is touched, and only the version file goes.
    if (KDFileUtils::isDirectoryExist(KDProjectPaths::getProjectDirectory(package.id, name))) {
        // The user's own projects never belong to a package, whatever its lists say.
        std::set<int32_t> ids;
        {
            // The braces end the lock before the loop over ids, so rows and folders are deleted
            // without holding the list mutex.
            std::lock_guard<std::recursive_mutex> lists(KDProjectDatabase::listFilesMutex());
            if (!package.json.empty()) {
                const std::string packageList = KDSession::get().getUserDirectory("") + "/" + package.json;
                nlohmann::json document;
                if (KDProjectDatabase::readListFile(packageList, document) == KDProjectDatabase::ListFile::Read) {
                    for (const nlohmann::json& entry : KDProjectDatabase::getProjectsArray(document)) {
                        const std::string* id = idTextOf(entry);
                        if (id && !isLocalProjectId(toInt(*id))) ids.insert(toInt(*id));
                    }
                }
                // The package's list may go only now, after its ids have been read; nothing else
                // here says which projects belong to the package.
                KDFileUtils::removePath(packageList);
            }
            const std::string listPath = getListPath(name);
            nlohmann::json document;
            if (KDProjectDatabase::readListFile(listPath, document) == KDProjectDatabase::ListFile::Read) {
                nlohmann::json kept = nlohmann::json::array();
                for (const nlohmann::json& entry : KDProjectDatabase::getProjectsArray(document)) {
                    const std::string* id = idTextOf(entry);
                    if (id == nullptr) continue;
                    const int32_t number = toInt(*id);
                    // Take a list with 10000001, 10000002 and 20000005. A package whose own list
                    // names 10000001 leaves the other two; a package without a list takes both
                    // catalogue entries and leaves only 20000005.
                    if (package.json.empty() && !isLocalProjectId(number)) {
                        ids.insert(number);
                    } else if (ids.count(number) == 0) {
                        kept.push_back(entry);
                    }
                }
                // The content's list file is deleted only when a package without a list empties
                // it; otherwise the file stays, if need be with an empty array.
                if (package.json.empty() && kept.empty()) {
                    KDFileUtils::removePath(listPath);
                } else if (!KDFileUtils::writeStringAtomically(
                               listPath, serializeJson(KDProjectDatabase::setProjectsArray(document, kept)))) {
                    KDLog("KDProjectManager::removePackage: cannot write %s", listPath.c_str());
                }
            }
        }
        for (int32_t id : ids) {
            for (KDProjectDatabase* database : task.databases) database->deleteProject(id);
            KDFileUtils::removePath(KDProjectPaths::getProjectDirectory(id, name));
            const std::string snapshot = KDProjectPaths::getSnapshotPath(id);
            if (!snapshot.empty() && KDFileUtils::isFileExist(snapshot)) KDFileUtils::removePath(snapshot);
        }
    }
    // Stands outside the folder test, so the recorded version goes even when there was no folder
    // to remove.
    KDFileUtils::removePath(step.versionFile);
}

// ---- the content reset

void KDProjectManager::restoreContentTask(const ContentTask& task, uint64_t generation) {
    startTask(
        [this, task] {
            const std::string& name = task.content.name;
            if (name.empty()) return;
            // Shared content has no packages unpacked again: the folder of works is removed along
            // with the rows from 30000000 up, and rows of local projects, which lie below, stay.
            if (task.content.type == Settings::SHARED) {
                KDAppContext& app = KDAppContext::get();
                if (!app.userDataDirectory.empty()) KDFileUtils::removePath(KDProjectPaths::getProjectsDirectory(worksKind));
                for (KDProjectDatabase* database : task.databases) {
                    database->deleteProjectsInRange(firstServerProjectId, INT32_MAX);
                }
                return;
            }
            const std::string caches = PlatformFunctions::cachesDirectory();
            // With an empty caches path, customFolder alone would be the path removed, hence the
            // test.
            if (!caches.empty()) KDFileUtils::removePath(caches + customFolder);
            for (const PackageStep& step : task.steps) {
                unzipProjects(step.archive);
                if (!step.package.json.empty()) addProjectsJson(step.package, name);
            }
            syncListToDatabases(name, task.databases);
        },
        [this, generation] {
            // Textures cached from the old files are dropped before the load completes, so that
            // whoever is told of it reads the new pictures.
            engine::TextureCache::getInstance()->removeAllTextures();
            completeLoad(Success, generation);
        });
}

// ---- archives of packages

bool KDProjectManager::unzipProjects(const std::string& archivePath) {
    const std::string archive = findArchive(archivePath);
    const std::string destination = KDSession::get().getUserDirectory("");
    if (archive.empty() || destination.empty()) return false;
    auto place = [&destination](const std::string& staging) {
        return KDZip::moveTree(staging, destination,
                               [](const std::string& relative, const std::string& file, const std::string& target) {
                                   // Only a .json file at the top level can be a list. The
                                   // document of a single project has a slash in its relative
                                   // path, gets false and is left to moveTree.
                                   if (relative.find('/') != std::string::npos || !endsWithJson(relative)) return false;
                                   placeListFile(file, target);
                                   return true;
                               });
    };
    return KDZip::unzipStaged(archive, destination, {}, 1, place) > 0;
}

bool KDProjectManager::installListEntryFromArchive(const std::string& archivePath, const std::string& entryName,
                                                   const std::string& kind, int32_t id) {
    const std::string archive = findArchive(archivePath);
    const std::string destination = KDSession::get().getUserDirectory("");
    if (archive.empty() || destination.empty() || entryName.empty()) return false;
    nlohmann::json found;
    // The 0 keeps the archive's full paths in staging, so entryName serves both as filter and as
    // path. Whether the call worked is judged by found, not by its return value.
    KDZip::unzipStaged(archive, destination, {entryName}, 0, [&](const std::string& staging) {
        nlohmann::json list;
        if (KDProjectDatabase::readListFile(staging + "/" + entryName, list) != KDProjectDatabase::ListFile::Read) {
            return false;
        }
        for (const nlohmann::json& entry : KDProjectDatabase::getProjectsArray(list)) {
            const std::string* text = idTextOf(entry);
            if (text && toInt(*text) == id) {
                found = entry;
                return true;
            }
        }
        return false;
    });
    if (found.is_null()) return false;
    // An existing entry is overwritten in place first; prepending is only the second choice, which
    // keeps the id from being listed twice.
    if (editListEntry(id, kind, [&found](nlohmann::json& entry) {
            entry = found;
            return true;
        })) {
        return true;
    }
    return prependListEntry(id, kind, [&found](nlohmann::json& entry) { entry = found; });
}

bool KDProjectManager::installProjectArchive(const std::string& archivePath, KDProjectRef* project,
                                             const std::string& userDataFolder) {
    if (project == nullptr) return false;
    const std::string archive = findArchive(archivePath);
    const std::string folder = userDataFolder.empty() ? KDSession::get().getUserDirectory("") : userDataFolder;
    if (archive.empty() || folder.empty()) return false;
    const std::string kind = project->getSelectorName();
    const int32_t id = project->id;

    // The archive's list for this kind is searched first, then the lists of the content's packages
    // up to the first that has the id. Finding none is no failure; the result depends on the
    // folder alone.
    if (!installListEntryFromArchive(archive, "userdata/" + kind + ".json", kind, id) && project->content) {
        for (const Settings::ContentPackage& package : project->content->packages) {
            if (!package.json.empty() && installListEntryFromArchive(archive, "userdata/" + package.json, kind, id)) break;
        }
    }

    const std::string relativeFolder = "projects/project" + std::to_string(id);
    const std::string target = folder + "/" + relativeFolder;
    auto place = [&](const std::string& staging) {
        const std::string staged = staging + "/" + relativeFolder;
        if (!KDFileUtils::isDirectoryExist(staged)) return false;
        const std::string old = target + ".org";
        // A leftover from an earlier run must go first, because a directory cannot be renamed onto
        // one that is not empty. Then the old folder steps aside, the new one moves in, and only
        // then is the old one deleted; if the second rename fails, the old folder is put back.
        KDFileUtils::removePath(old);
        KDFileUtils::createDirectory(folder + "/projects");
        const bool hadOld = KDFileUtils::isDirectoryExist(target);
        if (hadOld && std::rename(target.c_str(), old.c_str()) != 0) return false;
        if (std::rename(staged.c_str(), target.c_str()) != 0) {
            if (hadOld) std::rename(old.c_str(), target.c_str());
            return false;
        }
        KDFileUtils::removePath(old);
        return true;
    };
    // The 1 drops the leading "userdata" from the paths, which is why place looks for project
    // 20000005 under staging at projects/project20000005.
    return KDZip::unzipStaged(archive, folder, {"userdata/" + relativeFolder}, 1, place) > 0;
}

bool KDProjectManager::addProjectsJson(const Settings::ContentPackage& package, const std::string& listName) {
    const std::string directory = KDSession::get().getUserDirectory("");
    const std::string target = getListPath(listName);
    if (directory.empty() || target.empty()) return false;
    std::lock_guard<std::recursive_mutex> lists(KDProjectDatabase::listFilesMutex());
    nlohmann::json existing;
    const KDProjectDatabase::ListFile found = KDProjectDatabase::readListFile(target, existing);
    // A file that does not parse, or parses to something other than a list, is never overwritten;
    // the merge goes on only with a real list or with no file yet.
    if (found == KDProjectDatabase::ListFile::Unreadable ||
        (found == KDProjectDatabase::ListFile::Read && !KDProjectDatabase::isListDocument(existing))) {
        KDLog("KDProjectManager::addProjectsJson: %s holds no list; it is left as it was", target.c_str());
        return false;
    }
    nlohmann::json source;
    if (!package.json.empty()) KDProjectDatabase::readListFile(directory + "/" + package.json, source);
    const nlohmann::json merged = mergeListEntries(existing, KDProjectDatabase::getProjectsArray(source), package.lesson);
    return KDFileUtils::writeStringAtomically(target, serializeJson(merged));
}
