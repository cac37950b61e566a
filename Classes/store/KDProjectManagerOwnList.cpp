// The project manager's own list: the local project ids and their sequence, the remix title, and the
// rebuild of the list and rows from the project folders.
#include "store/KDProjectManager.h"

#include <algorithm>
#include <mutex>

#include <nlohmann/json.hpp>

#include "foundation/I18N.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDJson.h"
#include "foundation/KDNumberUtils.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"

namespace {

// Both jobs here treat a project's folder on disk as the proof that the project exists. A new id
// comes from the database's sequence while that gives usable numbers, and otherwise from a look at
// the folders; an id whose folder exists is passed over either way. The rebuild walks the folders,
// compares each with the list file and the database, and fills in whichever of the two lacks the
// project, from the other one or, when both do, from the project's own document.
constexpr int32_t localProjectBase = 20000000;
constexpr int32_t firstLocalProjectId = 20000001;
constexpr int32_t lastLocalProjectId = 29999999;
// Own projects that carry no origin count as started from the first lesson template.
constexpr int32_t defaultOriginalProjectId = 10000300;
constexpr const char* folderPrefix = "project";

// Null for a missing key and for a value that is not a string, so an id stored as a number counts
// as no id. The text still belongs to the entry and must not outlive it.
const std::string* textOf(const nlohmann::json& entry, const char* key) {
    auto found = entry.find(key);
    return found != entry.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

// The id of a folder named "project" and a local id in decimal, else 0.
int32_t localIdOfFolder(const std::string& name) {
    // A name shorter than eight characters fails here too, so substr(7) cannot throw; it keeps the
    // 2, the first digit of every local id.
    if (name.compare(0, 8, "project2") != 0) return 0;
    const int32_t id = toInt(name.substr(7));
    // The name is built again from the number and compared, so extra text does not pass:
    // project20000005.org, the kind of name an install gives a folder it sets aside, yields 0.
    return KDProjectManager::isLocalProjectId(id) && name == folderPrefix + std::to_string(id) ? id : 0;
}

}  // namespace

// ---- project ids

bool KDProjectManager::isLocalProjectId(int32_t id) { return id >= firstLocalProjectId && id <= lastLocalProjectId; }

int32_t KDProjectManager::newLocalProjectId(const std::string& projectsDirectory) {
    auto folderExists = [&projectsDirectory](int64_t id) {
        return KDFileUtils::isDirectoryExist(projectsDirectory + "/" + folderPrefix + std::to_string(id));
    };
    KDProjectManager* manager = current();
    KDProjectDatabase* database = manager ? manager->projectDatabase : nullptr;

    if (database) {
        const int32_t next = database->incrementNewProjectId(1);
        if (isLocalProjectId(next)) {
            int32_t id = next;
            while (id <= lastLocalProjectId && folderExists(id)) ++id;
            if (id == next) return id;
            // The sequence is moved on by the ids skipped. With next at 20000005 and folders for
            // 20000005 and 20000006, id stops at 20000007 and the sequence is raised by 2; if it
            // does not answer 20000007, the caller gets -1.
            if (id <= lastLocalProjectId) return database->incrementNewProjectId(id - next) == id ? id : -1;
        }
        // No sequence yet, a sequence that gave up or left the local range: the folders decide.
    }

    int32_t found = -1;
    // Takes the first free successor in listing order, not the smallest: folders for 20000001,
    // 20000002 and 20000005 give 20000003 or 20000006, depending on whether 20000002 or 20000005
    // is listed first.
    for (const std::string& name : KDFileUtils::listDirectory(projectsDirectory)) {
        if (name.compare(0, 8, "project2") != 0) continue;
        const int64_t number = toInt64(name.substr(7));
        // The upper bound is exclusive because number + 1 is the id tried and must not pass
        // 29999999.
        if (number < localProjectBase || number >= lastLocalProjectId) continue;
        if (!folderExists(number + 1)) {
            found = static_cast<int32_t>(number + 1);
            break;
        }
    }
    // When no folder had a free successor, as in an empty directory, the ids 20000001 to 20000010
    // are tried.
    for (int32_t candidate = firstLocalProjectId; found < 0 && candidate < firstLocalProjectId + 10; ++candidate) {
        if (!folderExists(candidate)) found = candidate;
    }
    if (database && !database->insertNewProjectId(found)) return -1;
    return found;
}

// Ids outside the local range do not count: a list with 20000003 and 30000010 stores 20000004, and
// a value that is no array stores 20000001.
bool KDProjectManager::startLocalIdsAbove(const nlohmann::json& projects) {
    if (projectDatabase == nullptr) return false;
    int32_t highest = localProjectBase;
    if (projects.is_array()) {
        for (const nlohmann::json& project : projects) {
            const std::string* id = project.is_object() ? textOf(project, "id") : nullptr;
            if (id && isLocalProjectId(toInt(*id))) highest = std::max(highest, toInt(*id));
        }
    }
    return projectDatabase->insertNewProjectId(highest + 1);
}

std::string KDProjectManager::makeRemixTitle(const std::string& name) {
    return I18N::format(translate("Remix of %s1"), {name});
}

// ---- the own list rebuilt from the folders

bool KDProjectManager::rebuildMyProjects() {
    queries.clear();
    setSelector(projectsKind);
    auto own = contents.find(currentQuery().selector);
    if (own == contents.end() || own->second.type != Settings::MINE) return true;
    const Settings::Content& content = own->second;

    const std::string listPath = getListPath(projectsKind);
    std::lock_guard<std::recursive_mutex> lists(KDProjectDatabase::listFilesMutex());
    nlohmann::json list;
    const KDProjectDatabase::ListFile found = KDProjectDatabase::readListFile(listPath, list);
    // Both refusals come before any entry or row is changed: taking a damaged list for an empty
    // one would make every known project look unlisted.
    if (found == KDProjectDatabase::ListFile::Unreadable) return false;
    if (found == KDProjectDatabase::ListFile::Read && !KDProjectDatabase::isListDocument(list)) return false;
    std::map<int32_t, nlohmann::json> entries;
    for (const nlohmann::json& entry : KDProjectDatabase::getProjectsArray(list)) {
        const std::string* id = entry.is_object() ? textOf(entry, "id") : nullptr;
        if (id && toInt(*id) >= localProjectBase) entries[toInt(*id)] = entry;
    }
    if (projectDatabase == nullptr) return true;
    const int32_t selectorId = projectDatabase->ensureSelectorId(projectsKind);

    for (const std::string& name : KDFileUtils::listDirectory(KDProjectPaths::getProjectsDirectory(projectsKind))) {
        const int32_t id = localIdOfFolder(name);
        if (id == 0) continue;
        const std::string folder = KDProjectPaths::getProjectDirectory(id, projectsKind);
        if (!KDFileUtils::isFileExist(KDProjectPaths::findProjectJsonPath(folder))) continue;
        if (KDFileUtils::isFileExist(KDProjectPaths::getAssignmentJsonPath(folder))) continue;

        KDProjectDatabase::Project row = projectDatabase->findProjectById(id);
        const bool hasRow = row.id == id;
        auto entry = entries.find(id);
        const bool hasEntry = entry != entries.end();
        if (hasRow && hasEntry) continue;

        if (hasRow) {
            prependListEntry(id, projectsKind, [&row](nlohmann::json& added) {
                added["name"] = row.name;
                if (row.original_id > 0) added["originalProjectId"] = std::to_string(row.original_id);
                if (row.shared_id > 0) added["sharedProjectId"] = std::to_string(row.shared_id);
            });
            continue;
        }

        // Only the row is missing. Gaps in the entry are closed on both sides: a name read from
        // the project's document, or the default origin 10000300, goes into the entry as well as
        // the row.
        if (hasEntry) {
            KDProjectDatabase::Project added;
            added.id = id;
            added.selector_id = selectorId;
            added.original_id = defaultOriginalProjectId;
            if (const std::string* text = textOf(entry->second, "name")) {
                added.name = *text;
            } else {
                added.name = readProjectName(id, "name");
                const std::string name = added.name;
                editListEntry(id, projectsKind, [&name](nlohmann::json& edited) {
                    edited["name"] = name;
                    return true;
                });
            }
            if (const std::string* text = textOf(entry->second, "originalProjectId")) {
                added.original_id = toInt(*text);
            } else {
                editListEntry(id, projectsKind, [](nlohmann::json& edited) {
                    edited["originalProjectId"] = std::to_string(defaultOriginalProjectId);
                    return true;
                });
            }
            if (const std::string* text = textOf(entry->second, "sharedProjectId")) added.shared_id = toInt(*text);
            projectDatabase->insertProject(added);
            continue;
        }

        std::map<std::string, std::string> attributes = readProjectAttributes(id);
        // operator[] creates an empty text for an attribute the document lacks, so a missing flag
        // reads as false. The reference stays valid because later insertions into a std::map move
        // no element.
        const std::string& named = attributes["name"];
        KDProjectRef* record = KDProjectRef::createHeld(id, named.empty() ? makeDefaultProjectName(id) : named);
        record->originalProjectId = toInt(attributes["originalProjectId"]);
        if (record->originalProjectId == 0) record->originalProjectId = defaultOriginalProjectId;
        record->disableAllowRemix = attributes["disableAllowRemix"] == "1";
        record->disableShare = attributes["disableShare"] == "1";
        record->hasTeacherEdited = attributes["hasTeacherEdited"] == "1";
        record->startAt = toInt64(attributes["start_at"]);
        record->endAt = toInt64(attributes["end_at"]);
        record->setContent(&content);
        // The record is released in the callback, not after the call, so that it stays held until
        // the save has reported its result.
        saveRefToList(record, [record](Result) { record->release(); });
    }
    return true;
}
