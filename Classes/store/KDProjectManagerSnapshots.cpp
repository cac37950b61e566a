// The project manager's snapshots: saving a project's folder as its snapshot archive, putting a project
// back from its snapshot or its content packages (a downloaded work by emptying it for a new download),
// and the document transform that shows every palette block again. Each task runs on the worker queue with
// what the main thread resolved for it and finishes its own call's completion on the main thread.
#include "services/KDSession.h"
#include "store/KDProjectManager.h"

#include <cstdio>
#include <functional>
#include <memory>

#include <nlohmann/json.hpp>

#include "engine/textures/TextureCache.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDLog.h"
#include "foundation/KDPathUtils.h"
#include "platform/PlatformFunctions.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"
#include "store/KDZip.h"

namespace {

constexpr const char thumbnailName[] = "thumbnail.png";

// Whether the folder holds a project document: "project.json" or a language variant of it.
bool hasProjectDocument(const std::string& folder) {
    for (const std::string& document :
         {KDProjectPaths::getProjectJsonPath(folder), KDProjectPaths::getLocalizedProjectJsonPath(folder, "ja"),
          KDProjectPaths::getLocalizedProjectJsonPath(folder, "en")}) {
        if (KDFileUtils::isFileExist(document)) return true;
    }
    return false;
}

// A downloaded work emptied but for its thumbnail.
void emptyAllButThumbnail(const std::string& folder) {
    for (const std::string& name : KDFileUtils::listDirectory(folder)) {
        if (name != thumbnailName) KDFileUtils::removePath(folder + "/" + name);
    }
}

// The old project folder moved aside while a new one is made, and put back unless the new one is kept.
class FolderAside {
public:
    explicit FolderAside(const std::string& projectFolder) : folder(projectFolder), aside(projectFolder + ".tmp") {}
    // Moves the folder aside (a stale aside folder of an earlier run goes first); false when it cannot.
    bool move() {
        KDFileUtils::removePath(aside);
        if (!KDFileUtils::isDirectoryExist(folder)) return true;
        if (std::rename(folder.c_str(), aside.c_str()) != 0) {
            KDLog("KDProjectManager::restoreSnapshot: cannot move %s aside", folder.c_str());
            return false;
        }
        moved = true;
        return true;
    }
    // The new folder is in place: the old one goes.
    void drop() {
        if (moved) KDFileUtils::removePath(aside);
        moved = false;
    }
    // Nothing new came: whatever stands at the folder's place goes and the old folder comes back.
    void putBack() {
        if (!moved) return;
        KDFileUtils::removePath(folder);
        if (std::rename(aside.c_str(), folder.c_str()) != 0) {
            KDLog("KDProjectManager::restoreSnapshot: cannot put %s back", folder.c_str());
        }
        moved = false;
    }

private:
    std::string folder;
    std::string aside;
    bool moved = false;
};

// What a restore needs, resolved on the main thread.
struct RestoreTask {
    int32_t id = 0;
    bool shared = false;
    std::string folder;
    std::string snapshot;
    std::vector<std::string> packageArchives;   // found archives of the record's content, in order
    std::string userDataFolder;
    std::string caches;
    std::string selector;                        // the current query's list, mirrored afterwards
    std::vector<KDProjectDatabase*> databases;   // of that list
};

// A project of the list given back its folder from its snapshot, else from its content's packages; the
// old folder stays aside until the new one is complete and comes back when nothing could be restored.
bool restoreFolder(KDProjectManager& manager, const RestoreTask& task, KDProjectRef* project) {
    FolderAside old(task.folder);
    if (!old.move()) return false;
    bool restored = false;
    if (!task.snapshot.empty() && KDFileUtils::isFileExist(task.snapshot)) {
        const std::string parent = directoryOf(task.folder);
        restored = KDZip::unzipWhole(task.snapshot, parent, 1, [&task](const std::string& staging) {
            if (!hasProjectDocument(staging)) {
                KDLog("KDProjectManager::restoreSnapshot: %s holds no project document", task.snapshot.c_str());
                return false;
            }
            return std::rename(staging.c_str(), task.folder.c_str()) == 0;
        }) > 0;
    } else {
        for (const std::string& archive : task.packageArchives) {
            if (manager.installProjectArchive(archive, project, task.userDataFolder)) restored = true;
        }
    }
    if (!restored) {
        KDLog("KDProjectManager::restoreSnapshot: nothing to restore project %d from; it stays", task.id);
        old.putBack();
        return false;
    }
    old.drop();
    if (!task.caches.empty()) KDFileUtils::removePath(task.caches + customFolder);
    return true;
}

// A file of the project folder kept beside the folder while the folder is replaced.
class FileAside {
public:
    FileAside(const std::string& path, const std::string& folder)
        : original(path), aside(folder + "." + fileNameOf(path) + ".org") {}
    void move() {
        KDFileUtils::removePath(aside);
        moved = !original.empty() && KDFileUtils::isFileExist(original) && std::rename(original.c_str(), aside.c_str()) == 0;
    }
    // Back over whatever the restore put at its place; false when it could not be put back.
    bool putBack() {
        if (!moved) return true;
        if (std::rename(aside.c_str(), original.c_str()) == 0) return true;
        KDLog("KDProjectManager::restoreDownloadedProjectTask: cannot put %s back; it stays as %s", original.c_str(),
              aside.c_str());
        return false;
    }

private:
    std::string original;
    std::string aside;
    bool moved = false;
};

// What a restore of the record needs, resolved on the main thread; `findArchive` gives a package's archive.
RestoreTask resolveRestoreTask(KDProjectManager& manager, KDProjectRef* project,
                               const std::function<std::string(const std::string&)>& findArchive) {
    RestoreTask task;
    if (project) {
        task.id = project->id;
        task.shared = project->content && project->content->type == Settings::SHARED;
        task.folder = KDProjectPaths::getProjectDirectory(project->id, project->getSelectorName());
        task.snapshot = KDProjectPaths::getSnapshotPath(project->id);
        if (project->content) {
            for (const Settings::ContentPackage& package : project->content->packages) {
                const std::string archive = findArchive(package.zip);
                if (!archive.empty()) task.packageArchives.push_back(archive);
            }
        }
    }
    task.userDataFolder = KDSession::get().getUserDirectory("");
    task.caches = PlatformFunctions::cachesDirectory();
    task.selector = manager.currentQuery().selector;
    task.databases = manager.getProjectDatabases("");
    return task;
}

}  // namespace

bool KDProjectManager::saveSnapshot(KDProjectRef* project, PathCompletion callback) {
    const uint64_t generation = pathCallback.replace(std::move(callback), Canceled, std::string());
    const std::string folder = project ? KDProjectPaths::getProjectDirectory(project->id, project->getSelectorName()) : "";
    const std::string document = folder.empty() ? std::string() : KDProjectPaths::findProjectJsonPath(folder);
    const std::string snapshots = KDProjectPaths::getSnapshotsDirectory();
    const std::string snapshot = project ? KDProjectPaths::getSnapshotPath(project->id) : "";
    auto saved = std::make_shared<std::string>();
    startTask(
        [folder, document, snapshots, snapshot, saved] {
            if (folder.empty() || snapshot.empty() || !KDFileUtils::isFileExist(document)) {
                KDLog("KDProjectManager::saveSnapshot: no project document in %s", folder.c_str());
                return;
            }
            KDFileUtils::createDirectory(snapshots);
            if (!KDFileUtils::copyFile(document, KDProjectPaths::getBackupJsonPath(folder))) {
                KDLog("KDProjectManager::saveSnapshot: cannot refresh the backup of %s", folder.c_str());
            }
            const std::string partial = snapshot + ".tmp";
            if (KDZip::zip(partial, folder, {"."}) && std::rename(partial.c_str(), snapshot.c_str()) == 0) {
                *saved = snapshot;
                return;
            }
            KDLog("KDProjectManager::saveSnapshot: cannot write %s; the older snapshot stays", snapshot.c_str());
            KDFileUtils::removePath(partial);
        },
        [this, generation, saved] {
            pathCallback.completeCall(generation, saved->empty() ? Error : Success, *saved);
        });
    return true;
}

bool KDProjectManager::restoreSnapshot(KDProjectRef* project, std::function<void(Result)> callback) {
    const uint64_t generation = loadCallback.replace(std::move(callback), Canceled);
    const RestoreTask task = resolveRestoreTask(*this, project, &KDProjectManager::findArchive);
    if (project) project->retain();   // the package installs read the record; released by the finish
    auto restored = std::make_shared<bool>(false);
    startTask(
        [this, project, task, restored] {
            if (task.folder.empty()) return;
            if (task.shared) {
                emptyAllButThumbnail(task.folder);
                for (KDProjectDatabase* database : task.databases) database->updateProjectKbytes(task.id, 0);
                *restored = true;
            } else if (!(*restored = restoreFolder(*this, task, project))) {
                return;
            }
            syncListToDatabases(task.selector, task.databases);
        },
        [this, generation, project, restored] {
            if (project) project->release();
            engine::TextureCache::getInstance()->removeAllTextures();
            completeLoad(*restored ? Success : Error, generation);
        });
    return true;
}

bool KDProjectManager::restoreDownloadedProjectTask(KDProjectRef* project, const std::string& documentPath,
                                                    const std::string& thumbnailPath, std::function<void(Result)> callback) {
    const uint64_t generation = loadCallback.replace(std::move(callback), Canceled);
    const RestoreTask task = resolveRestoreTask(*this, project, &KDProjectManager::findArchive);
    if (project) project->retain();   // released by the finish
    auto restored = std::make_shared<bool>(false);
    startTask(
        [this, project, task, documentPath, thumbnailPath, restored] {
            if (task.folder.empty()) return;
            // The fresh document and thumbnail wait beside the folder, which the restore replaces.
            FileAside document(documentPath, task.folder);
            FileAside thumbnail(thumbnailPath, task.folder);
            document.move();
            thumbnail.move();
            *restored = restoreFolder(*this, task, project);
            const bool documentBack = document.putBack();
            const bool thumbnailBack = thumbnail.putBack();
            *restored = *restored && documentBack && thumbnailBack;
            if (*restored) syncListToDatabases(task.selector, task.databases);
        },
        [this, generation, project, restored] {
            if (project) project->release();
            engine::TextureCache::getInstance()->removeAllTextures();
            completeLoad(*restored ? Success : Error, generation);
        });
    return true;
}

void KDProjectManager::resetHideFlags(nlohmann::json& object) {
    if (!object.is_object()) return;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() == "hideLevel" || it.key() == "invisibleOnPalet") {
            it.value() = "0";
        } else if (it.key() == "showblocks") {
            it.value() = nlohmann::json::array();
        } else if (it->is_object()) {
            resetHideFlags(it.value());
        } else if (it->is_array()) {
            for (nlohmann::json& element : it.value()) resetHideFlags(element);
        }
    }
}
