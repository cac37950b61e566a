// The project manager's half of the statistics refresh: the request goes through the server side, and
// the records the reply changed are stored in the list file, the lesson documents and the rows.
#include <mutex>
#include <set>

#include <nlohmann/json.hpp>

#include "foundation/KDFileUtils.h"
#include "foundation/KDJson.h"
#include "foundation/KDLog.h"
#include "foundation/KDNumberUtils.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectRef.h"
#include "store/KDStoreServerSide.h"

namespace {

constexpr int32_t lastContentProjectId = 19999999;
constexpr const char* updateTag = "KDProjectManager::updateProjects";

// The id of a list entry: its "id" text as a number; 0 for an entry without one.
int32_t entryId(const nlohmann::json& entry) {
    if (!entry.is_object()) return 0;
    auto found = entry.find("id");
    return found != entry.end() && found->is_string() ? toInt(found->get<std::string>()) : 0;
}

}  // namespace

bool KDProjectManager::getAnalysis(std::function<void(Result, const std::string&)> callback) {
    return serverSide().getAnalysis(std::move(callback));
}

KDProjectManager::Result KDProjectManager::updateProjects(const std::vector<KDProjectRef*>& updated) {
    const std::string path = getListPath("");
    std::unique_lock<std::recursive_mutex> lists(KDProjectDatabase::listFilesMutex());
    nlohmann::json document;
    const KDProjectDatabase::ListFile found = KDProjectDatabase::readListFile(path, document);
    if (found == KDProjectDatabase::ListFile::Missing) return NotFound;
    if (found == KDProjectDatabase::ListFile::Unreadable || !KDProjectDatabase::isListDocument(document)) {
        KDLog("%s: the list %s cannot be read", updateTag, path.c_str());
        return Error;
    }

    nlohmann::json entries = KDProjectDatabase::getProjectsArray(document);
    std::vector<KDProjectRef*> changed;
    std::set<KDProjectRef*> lessons;
    for (nlohmann::json& entry : entries) {
        const int32_t id = entryId(entry);
        if (id == 0) continue;
        KDProjectRef* record = nullptr;
        for (KDProjectRef* each : updated) {
            if (each && each->id == id) {
                record = each;
                break;
            }
        }
        if (!record) continue;
        const nlohmann::json before = entry;
        writeRefToListEntry(record, entry);
        if (entry != before) changed.push_back(record);
        if (record->id >= 1 && record->id <= lastContentProjectId) lessons.insert(record);
    }
    if (!changed.empty() &&
        !KDFileUtils::writeStringAtomically(path, serializeJson(KDProjectDatabase::setProjectsArray(document, entries)))) {
        KDLog("%s: the list %s cannot be written", updateTag, path.c_str());
        return Error;
    }
    lists.unlock();

    // A lesson's document keeps the stars its list shows.
    for (KDProjectRef* record : lessons) {
        if (toInt(readProjectName(record->id, "star")) != record->star) {
            writeProjectAttribute(record->id, "star", std::to_string(record->star));
        }
    }

    for (KDProjectDatabase* database : getProjectDatabases("")) {
        const std::unique_lock<std::recursive_mutex> held = database->hold();
        database->beginTransaction(updateTag);
        for (KDProjectRef* record : changed) {
            // The row's contest barcode and project token are the ones stored with it.
            KDProjectDatabase::Project row = database->findProjectById(record->id);
            if (row.id != record->id) continue;
            row.name = record->getName();
            const std::string list = record->getSelectorName();
            row.selector_id = database->findSelectorIdByName(list.empty() ? "projects" : list);
            row.original_id = record->originalProjectId;
            row.star = record->star;
            row.shared_id = record->sharedProjectId;
            row.liked = record->liked ? 1 : 0;
            database->updateProject(row);
        }
        database->endTransaction(updateTag, true);
    }
    return Success;
}
