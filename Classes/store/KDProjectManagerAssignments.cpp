// The project manager's classroom assignment projects: the task that turns the current user's
// assignments into local projects of the kind "assignments" (each made once, from the downloaded shared
// work or the content package it names, and found again by its link row afterwards) with the list file
// rebuilt from them, and the task that removes them all. Both run on the worker queue with what the main
// thread resolved for them.
#include "store/KDProjectManager.h"

#include <cstdio>
#include <memory>

#include <nlohmann/json.hpp>

#include "engine/textures/TextureCache.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDJson.h"
#include "foundation/KDLog.h"
#include "foundation/KDPathUtils.h"
#include "platform/PlatformFunctions.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"

namespace {

// The folder package projects are unpacked into before they move into place.
constexpr char workingFolderName[] = "assignments";

// What the tasks take from the user, read on the main thread.
struct AssignmentsTask {
    // Copied by value, so the worker never reads the KDUser object, which the main thread may
    // change or replace meanwhile.
    std::vector<KDUser::Assignment> assignments;
    std::string classroomId;
    int64_t classroomUpdatedAt = 0;
    std::string listPath;
    std::string projectsDirectory;
    // Empty when the platform gives no caches directory; assignments that come from a content
    // package are then skipped, while those copied from a shared work can still be made.
    std::string workingFolder;
    std::vector<KDProjectDatabase*> databases;
};

// The project of an assignment that has none yet, under a new local id, with its description, its
// "assignment.json" and its link row; -1 when it could not be made (the folder may stay behind).
int32_t makeAssignmentProject(KDProjectManager& manager, const KDUser::Assignment& assignment,
                              const std::string& classroomId, const std::string& projectsDirectory,
                              const std::string& workingFolder, const std::map<std::string, Settings::Content>& sources,
                              const std::map<std::string, std::vector<std::string>>& archives) {
    if (projectsDirectory.empty()) return -1;
    const int32_t id = KDProjectManager::newLocalProjectId(projectsDirectory);
    // A negative id means that none is free. Nothing has been written at this point, so the
    // assignment is simply left without a project.
    if (id < 0) {
        KDLog("KDProjectManager::syncAssignmentProjects: no free local id for %s", assignment.id.c_str());
        return -1;
    }
    const std::string folder = KDProjectPaths::getProjectDirectory(id, assignmentsKind);
    if (folder.empty()) return -1;
    // An earlier attempt that failed can leave its folder behind. It has to go first, because the
    // rename below cannot replace a directory that still has files in it.
    KDFileUtils::removePath(folder);

    if (assignment.selector == worksKind) {
        // The work must already be on disk; nothing is downloaded here. When it is not, no folder
        // is made and the outcome is left to the attribute write further down.
        const std::string work = KDProjectPaths::getProjectDirectory(assignment.projectId, worksKind);
        if (!work.empty() && KDFileUtils::isDirectoryExist(work)) copyDirectory(work, folder);
    } else {
        auto source = sources.find(assignment.selector);
        auto packages = archives.find(assignment.selector);
        // A selector gets an entry in archives only if its content lists at least one package, so
        // content without packages ends up in this branch too.
        if (source == sources.end() || packages == archives.end() || workingFolder.empty()) {
            // Nothing in the catalogue holds the project: tried again at the next sync.
            KDLog("KDProjectManager::syncAssignmentProjects: no content %s for %s", assignment.selector.c_str(),
                  assignment.id.c_str());
        } else {
            // The unpacking record carries the assignment's catalogue id, not the new local one,
            // because the installer names its folder after the record. Project 1234 is looked for
            // in workingFolder/projects/project1234 and only then moved to the folder of the local
            // id.
            KDProjectRef* temporary = KDProjectRef::createHeld(assignment.projectId);
            temporary->setContent(&source->second);
            const std::string unpacked = workingFolder + "/projects/project" + std::to_string(assignment.projectId);
            // Packages are tried in catalogue order until one brings the project. The test is
            // whether the folder has appeared, not what the installer returns. An empty path
            // stands for a package with no archive and is passed over.
            for (const std::string& archive : packages->second) {
                if (archive.empty()) continue;
                manager.installProjectArchive(archive, temporary, workingFolder);
                if (KDFileUtils::isDirectoryExist(unpacked)) break;
            }
            if (KDFileUtils::isDirectoryExist(unpacked)) {
                KDFileUtils::createDirectory(projectsDirectory);
                // A rename cannot cross file systems, and the caches may lie on another one than
                // the projects, hence the copy as the second way. After a copy the unpacked folder
                // stays in the working folder until the next sync clears it.
                if (std::rename(unpacked.c_str(), folder.c_str()) != 0) copyDirectory(unpacked, folder);
            }
            temporary->release();
        }
    }

    // Besides storing the description, this write is the shared success test for both branches
    // above: whichever way the files should have come, it fails when there is no document to write
    // to.
    if (!manager.writeProjectAttributes(id, {{"description", assignment.description}}, assignmentsKind)) {
        KDLog("KDProjectManager::syncAssignmentProjects: %s brought no document; skipped", assignment.id.c_str());
        return -1;
    }
    nlohmann::json link = nlohmann::json::object();
    link["id"] = assignment.id;
    KDFileUtils::writeStringAtomically(KDProjectPaths::getAssignmentJsonPath(folder), serializeJson(link));
    // The link row is written last, after the document is known to exist. An assignment that
    // failed earlier therefore has no row, and the next sync tries it again instead of taking a
    // broken folder for its project.
    if (manager.projectDatabase) {
        KDProjectDatabase::Assignment row;
        row.id = assignment.id;
        row.project_id = id;
        row.classroom_id = classroomId;
        manager.projectDatabase->insertAssignment(row);
    }
    return id;
}

}  // namespace

bool KDProjectManager::syncAssignmentProjects(ListCompletion callback) {
    static const std::vector<KDProjectRef*> none;
    // The current query must already be on the assignments. Otherwise the callback is answered at
    // once, before the pending list call is replaced, so that call is left alone.
    if (currentQuery().selector != assignmentsKind) {
        if (callback) callback(InvalidParameters, none);
        return false;
    }
    const uint64_t generation = listCallback.replace(std::move(callback), Canceled, none);

    auto task = std::make_shared<AssignmentsTask>();
    // Without a current user the task still runs: with no assignments it removes the old list file
    // and completes with Success and an empty list.
    if (KDUser* user = KDSession::get().getCurrentUser()) {
        task->assignments = user->assignments;
        task->classroomId = user->classroomId;
        task->classroomUpdatedAt = user->classroomUpdatedAt;
    }
    task->listPath = getListPath(assignmentsKind);
    task->projectsDirectory = KDProjectPaths::getProjectsDirectory(assignmentsKind);
    const std::string caches = PlatformFunctions::cachesDirectory();
    // Joined without a separator, so the caches path has to end with one.
    task->workingFolder = caches.empty() ? std::string() : caches + workingFolderName;
    task->databases = getProjectDatabases(assignmentsKind);
    // The records point at the catalogue records of this manager, which outlive the task.
    const Settings::Content* kindContent = &getContent(assignmentsKind);
    // Copies of the catalogue entries, keyed by selector, so several assignments from the same
    // content share one entry. The task captures the maps by value and does not read the manager's
    // contents from the worker.
    std::map<std::string, Settings::Content> sources;
    for (const KDUser::Assignment& assignment : task->assignments) {
        auto found = contents.find(assignment.selector);
        if (found != contents.end()) sources[assignment.selector] = found->second;
    }
    // The archive paths are looked up here, on the main thread, and keep the order of the
    // packages, which is the order in which the worker tries them.
    std::map<std::string, std::vector<std::string>> archives;
    for (const auto& [name, content] : sources) {
        for (const Settings::ContentPackage& package : content.packages) archives[name].push_back(findArchive(package.zip));
    }

    // Filled by the worker part and read by the completion, which runs after it, so the list needs
    // no lock.
    auto records = std::make_shared<std::vector<KDProjectRef*>>();
    startTask(
        [this, task, kindContent, sources, archives, records] {
            // The list is rebuilt by the addToList calls below. Without removing the old file
            // first, entries of assignments the user no longer has would stay in it.
            if (!task->listPath.empty()) KDFileUtils::removePath(task->listPath);
            if (!task->workingFolder.empty()) KDFileUtils::removePath(task->workingFolder);
            for (const KDUser::Assignment& assignment : task->assignments) {
                // A project made by an earlier sync is found by its link row and used again, so
                // the user's work in it is kept. Zero and negative ids both count as not found.
                int32_t localId = projectDatabase ? projectDatabase->findProjectIdByAssignmentId(assignment.id) : -1;
                if (localId <= 0) {
                    localId = makeAssignmentProject(*this, assignment, task->classroomId, task->projectsDirectory,
                                                    task->workingFolder, sources, archives);
                    // One assignment that cannot be made does not stop the others, and the call as
                    // a whole still completes with Success; the caller sees only that its record
                    // is absent.
                    if (localId <= 0) continue;
                }

                KDProjectDatabase::Project row = projectDatabase ? projectDatabase->findProjectById(localId)
                                                                 : KDProjectDatabase::Project();
                // Comparing the row's id with localId tells whether a row was found. A project
                // that was just made may have none yet and takes the assignment's title; one with
                // a row keeps its stored name, star and shared id.
                KDProjectRef* record = KDProjectRef::createHeld(localId, row.id == localId ? row.name : assignment.title);
                if (row.id == localId) {
                    record->star = row.star;
                    record->sharedProjectId = row.shared_id;
                }
                record->assignmentId = assignment.id;
                record->submissionId = assignment.submissionId;
                record->submissionState = assignment.submissionState;
                record->submissionUrl = assignment.submissionUrl;
                // The submission fields and the origin come from the user's assignment on every
                // sync, not from the row, so changes to them reach the list.
                record->originalProjectId = assignment.projectId;
                if (!kindContent->name.empty()) record->setContent(kindContent);
                addToList(record, task->databases);
                records->push_back(record);
            }
            if (projectDatabase && !task->classroomId.empty()) {
                projectDatabase->setClassroomUpdatedAt(task->classroomId, task->classroomUpdatedAt);
            }
        },
        [this, generation, records] {
            // The records are held only until the callback returns and are released right after
            // it, so the order of these two lines matters.
            listCallback.completeCall(generation, Success, *records);
            for (KDProjectRef* record : *records) record->release();
        });
    return true;
}

// Removes the local projects of the current user's assignments. The worker finds each one through
// its link row, and the user's own assignment list is emptied only in the completion.
bool KDProjectManager::deleteAssignmentProjects(std::function<void(Result)> callback) {
    const uint64_t generation = loadCallback.replace(std::move(callback), Canceled);
    auto task = std::make_shared<AssignmentsTask>();
    if (KDUser* user = KDSession::get().getCurrentUser()) task->assignments = user->assignments;
    task->listPath = getListPath(assignmentsKind);
    startTask(
        [this, task] {
            for (const KDUser::Assignment& assignment : task->assignments) {
                const int32_t id = projectDatabase ? projectDatabase->findProjectIdByAssignmentId(assignment.id) : -1;
                if (id <= 0) continue;
                // The id has to be read before the link row goes, since that row is the only way
                // used here from an assignment to its project and folder.
                projectDatabase->deleteProject(id);
                projectDatabase->deleteAssignment(assignment.id);
                const std::string folder = KDProjectPaths::getProjectDirectory(id, assignmentsKind);
                if (!folder.empty()) KDFileUtils::removePath(folder);
            }
            if (!task->listPath.empty()) KDFileUtils::removePath(task->listPath);
        },
        [this, generation] {
            // Runs on the main thread, where the user object may be changed; the worker has used
            // its own copy of the list. Dropping the cached textures keeps images of the deleted
            // folders from being shown again.
            if (KDUser* current = KDSession::get().getCurrentUser()) current->assignments.clear();
            engine::TextureCache::getInstance()->removeAllTextures();
            completeLoad(Success, generation);
        });
    return true;
}
