// The project manager's plain project tasks: deleting a project, copying one into the own works and
// copying one project's files over another's. Each runs on the worker queue with what the main thread
// resolved for it and finishes its own call's completion on the main thread.
#include "store/KDProjectManager.h"

#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "engine/textures/TextureCache.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDJson.h"
#include "foundation/KDLog.h"
#include "foundation/KDNumberUtils.h"
#include "foundation/KDPathUtils.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"

namespace {

constexpr int32_t firstLessonId = 10000300;
constexpr int32_t lastLessonId = 10000399;
// Lies inside the lesson range, so a copy keeps it as origin too; this origin alone also gets the
// copied document saved as its backup.
constexpr int32_t backedUpLessonId = 10000301;

// What a copy takes from its source record, read on the main thread.
struct CopySource {
    int32_t id = 0;
    std::string folder;
    bool disableAllowRemix = false;
    bool disableShare = false;
    bool hasTeacherEdited = false;
    bool allowPeel = false;
    int64_t startAt = 0;
    int64_t endAt = 0;
    int32_t originalProjectId = 0;
};

// The length test comes first because the subtraction would wrap around for a text shorter than
// the suffix.
bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Matches string ids only: an entry with "id": "57" belongs to project 57, one with the number 57
// does not. Entries without a matching id stay in the list.
bool entryHasId(const nlohmann::json& entry, int32_t id) {
    if (!entry.is_object()) return false;
    auto found = entry.find("id");
    return found != entry.end() && found->is_string() && toInt(found->get<std::string>()) == id;
}

// The list without the project's entries; false when the list does not parse (it is left as it was) or
// cannot be written.
bool removeListEntry(const std::string& path, int32_t id) {
    // Held from the read to the write, so no other holder of this mutex can change the list in
    // between and have its change overwritten.
    std::lock_guard<std::recursive_mutex> lists(KDProjectDatabase::listFilesMutex());
    nlohmann::json document;
    const KDProjectDatabase::ListFile found = KDProjectDatabase::readListFile(path, document);
    if (found == KDProjectDatabase::ListFile::Unreadable) {
        KDLog("KDProjectManager::deleteProject: %s does not parse; it is left as it was", path.c_str());
        return false;
    }
    if (found != KDProjectDatabase::ListFile::Read) return true;
    if (!KDProjectDatabase::isListDocument(document)) return false;
    const nlohmann::json& entries = KDProjectDatabase::getProjectsArray(document);
    nlohmann::json kept = nlohmann::json::array();
    for (const nlohmann::json& entry : entries) {
        if (!entryHasId(entry, id)) kept.push_back(entry);
    }
    // Equal sizes mean that no entry matched, so the file is not rewritten. Duplicates go
    // together: three entries, two of them for this id, leave one.
    if (kept.size() == entries.size()) return true;
    if (!KDFileUtils::writeStringAtomically(path, serializeJson(KDProjectDatabase::setProjectsArray(document, kept)))) {
        KDLog("KDProjectManager::deleteProject: cannot write %s", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool KDProjectManager::deleteProject(KDProjectRef* project, std::function<void(Result)> callback) {
    const uint64_t generation = loadCallback.replace(std::move(callback), Canceled);
    // The record must not be null. It is read only here; the worker gets copies of the id and the
    // paths, so it does not depend on the record staying alive.
    const int32_t id = project->id;
    const std::string kind = project->getSelectorName();
    const std::vector<KDProjectDatabase*> databases = getProjectDatabases(kind);
    const std::string listPath = getListPath(kind);
    const std::string folder = KDProjectPaths::getProjectDirectory(id, kind);
    const std::string snapshot = KDProjectPaths::getSnapshotPath(id);
    auto deleted = std::make_shared<bool>(false);
    startTask(
        [id, databases, listPath, folder, snapshot, deleted] {
            // The databases and the list come before the folder, so a run cut short leaves files
            // without an entry rather than an entry without files.
            for (KDProjectDatabase* database : databases) database->deleteProject(id);
            // A list that cannot be updated does not stop the removal of the files, but success
            // needs both an updated list and a folder that is gone.
            const bool unlisted = removeListEntry(listPath, id);
            KDFileUtils::removePath(folder);
            if (!snapshot.empty() && KDFileUtils::isFileExist(snapshot)) KDFileUtils::removePath(snapshot);
            *deleted = unlisted && !KDFileUtils::isDirectoryExist(folder);
        },
        [this, generation, deleted] {
            engine::TextureCache::getInstance()->removeAllTextures();
            completeLoad(*deleted ? Success : Error, generation);
        });
    return true;
}

// Takes a free id and the source record's values first, then lets the worker copy the folder,
// reduce it to one document, rename the project and list the new record, which completeCopy hands
// to the callback. True means that the task was started, not that the copy succeeded.
bool KDProjectManager::copyProject(KDProjectRef* source, const std::string& name, CopyCompletion callback) {
    // The id must be free where the copy goes: the own works, whatever list the source is in.
    const int32_t id = newLocalProjectId(KDProjectPaths::getProjectsDirectory(projectsKind));
    // Answered directly, before copyCallback is replaced, so this failure does not disturb a copy
    // already running.
    if (id < 0) {
        if (callback) callback(NotFound, std::string(), nullptr);
        return false;
    }
    const uint64_t generation = copyCallback.replace(std::move(callback), Canceled, std::string(), nullptr);

    CopySource from;
    from.id = source->id;
    from.folder = KDProjectPaths::getProjectDirectory(source->id, source->getSelectorName());
    from.disableAllowRemix = source->disableAllowRemix;
    from.disableShare = source->disableShare;
    from.hasTeacherEdited = source->hasTeacherEdited;
    from.allowPeel = source->allowPeel;
    from.startAt = source->startAt;
    from.endAt = source->endAt;
    const int32_t origin = source->originalProjectId;
    // A source with origin 10000312 passes on 10000312, so copies of copies still point at the
    // lesson. An origin that fails both tests gives way to the source's own id.
    const bool keepsOrigin = origin > KDProjectRef::SHARED_ID_BASE || (origin >= firstLessonId && origin <= lastLessonId);
    from.originalProjectId = keepsOrigin ? origin : source->id;
    const std::string copyName = name.empty() ? makeDefaultProjectName(id) : name;
    const std::string folder = KDProjectPaths::getProjectDirectory(id, projectsKind);
    const std::vector<KDProjectDatabase*> databases = getProjectDatabases(projectsKind);

    auto outcome = std::make_shared<CopyOutcome>();
    startTask(
        [this, id, from, copyName, folder, databases, outcome] {
            if (folder.empty() || !KDFileUtils::isDirectoryExist(from.folder)) {
                KDLog("KDProjectManager::copyProject: no folder %s to copy", from.folder.c_str());
                return;
            }
            copyDirectory(from.folder, folder);
            const std::string document = KDProjectPaths::getProjectJsonPath(folder);
            const std::string shown = KDProjectPaths::findProjectJsonPath(folder);
            // With Japanese as the language and a variant present, the variant is the document in
            // use, and it takes the place of project.json. This must precede the loop below, which
            // would delete it.
            if (shown != document && KDFileUtils::isFileExist(shown)) std::rename(shown.c_str(), document.c_str());
            for (const std::string& file : KDFileUtils::listDirectory(folder)) {
                // Removes names such as project-en.json, project_backup.json and
                // project_original.json that came along from the source; assignment.json does not
                // match and stays. Subfolders are not searched.
                if (file.compare(0, 7, "project") == 0 && endsWith(file, ".json") && file != "project.json") {
                    KDFileUtils::removePath(folder + "/" + file);
                }
            }

            // Only what the copy changes is written: the other attributes keep their form (names by language).
            const std::map<std::string, std::string> attributes = readProjectAttributes(id, projectsKind);
            if (!attributes.empty()) {
                std::map<std::string, std::string> changes = {{"name", copyName}};
                // Reset only when present, so that the copy gains no key its source did not have.
                if (attributes.count("canScrap")) changes["canScrap"] = "0";
                if (attributes.count("lock")) changes["lock"] = "0";
                writeProjectAttributes(id, changes, projectsKind);
            }

            // Held rather than autoreleased: the record has to last until completeCopy, which
            // releases it on the main thread.
            KDProjectRef* record = KDProjectRef::createHeld(id, copyName);
            // A restriction set in either the source record or the copied attributes holds for the
            // copy.
            record->disableAllowRemix = from.disableAllowRemix || isSet(attributes, "disableAllowRemix");
            record->disableShare = from.disableShare || isSet(attributes, "disableShare");
            record->hasTeacherEdited = from.hasTeacherEdited || isSet(attributes, "hasTeacherEdited");
            // Zero in the source record means no time, and the attribute then decides: 0 with
            // "1700000000" gives 1700000000, while a missing attribute leaves 0.
            record->startAt = from.startAt != 0 ? from.startAt : numberOf(attributes, "start_at");
            record->endAt = from.endAt != 0 ? from.endAt : numberOf(attributes, "end_at");
            record->allowPeel = from.allowPeel;
            record->originalProjectId = from.originalProjectId;
            // Comes after the clean-up loop, which would remove either file. An origin above
            // SHARED_ID_BASE gets project_original.json, 10000301 gets project_backup.json, and
            // others get neither.
            if (record->originalProjectId > KDProjectRef::SHARED_ID_BASE) {
                KDFileUtils::copyFile(document, KDProjectPaths::getOriginalJsonPath(folder));
            } else if (record->originalProjectId == backedUpLessonId) {
                KDFileUtils::copyFile(document, KDProjectPaths::getBackupJsonPath(folder));
            }
            outcome->record = record;
            outcome->result = addToList(record, databases) ? Success : Error;
        },
        [this, generation, outcome] { completeCopy(generation, *outcome); });
    return true;
}

bool KDProjectManager::isSet(const std::map<std::string, std::string>& attributes, const char* key) {
    auto found = attributes.find(key);
    return found != attributes.end() && found->second == "1";
}

int64_t KDProjectManager::numberOf(const std::map<std::string, std::string>& attributes, const char* key) {
    auto found = attributes.find(key);
    return found == attributes.end() ? 0 : toInt64(found->second);
}

// Attaches the own works' content before the callback, so that the callback sees the matching
// selector name and collaboration flag. The reference is given up straight afterwards, so a
// callback that keeps the record must retain it.
void KDProjectManager::completeCopy(uint64_t generation, const CopyOutcome& outcome) {
    KDProjectRef* record = outcome.record;
    auto own = contents.find(projectsKind);
    if (record && own != contents.end()) record->setContent(&own->second);
    copyCallback.completeCall(generation, outcome.result, std::string(), record);
    if (record) record->release();
}

bool KDProjectManager::copyProjectFiles(int32_t sourceId, const std::string& sourceKind, int32_t targetId,
                                        const std::string& targetKind, std::function<void(Result)> callback) {
    const uint64_t generation = loadCallback.replace(std::move(callback), Canceled);
    const std::string source = KDProjectPaths::getProjectDirectory(sourceId, sourceKind);
    const std::string target = KDProjectPaths::getProjectDirectory(targetId, targetKind);
    startTask(
        [source, target] {
            // A path is "" when there is no user directory. Without this test, "" + "/" + "."
            // would make the walk start at the root of the file system.
            if (source.empty() || target.empty()) return;
            KDFileUtils::createDirectory(target);
            // Walks the tree breadth first with paths relative to both roots: "." leads to
            // "./sounds", then to "./sounds/a.wav" under source and target alike. Target files
            // that the source lacks are not removed.
            std::deque<std::string> queue{"."};
            while (!queue.empty()) {
                const std::string relative = queue.front();
                queue.pop_front();
                for (const std::string& name : KDFileUtils::listDirectory(source + "/" + relative)) {
                    // Applies to folders as well: one with such an ending is neither created nor
                    // entered.
                    if (endsWith(name, ".lastModified") || endsWith(name, ".time")) continue;
                    const std::string child = relative + "/" + name;
                    if (KDFileUtils::isDirectoryExist(source + "/" + child)) {
                        // Created before it is queued, so the folder is there when its files are
                        // copied.
                        KDFileUtils::createDirectory(target + "/" + child);
                        queue.push_back(child);
                    } else if (KDFileUtils::isFileExist(source + "/" + child)) {
                        KDFileUtils::copyFile(source + "/" + child, target + "/" + child);
                    }
                }
            }
        },
        [this, generation] {
            engine::TextureCache::getInstance()->removeAllTextures();
            completeLoad(Success, generation);
        });
    return true;
}
