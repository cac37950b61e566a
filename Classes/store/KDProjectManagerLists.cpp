// The project manager's list loads: the fetch of the local lists and their packages (a shared list's
// requests are the server side's), and the parse of a list file into records.
#include "services/KDSession.h"
#include "store/KDProjectManager.h"

#include <mutex>
#include <utility>

#include <nlohmann/json.hpp>

#include "foundation/KDFileUtils.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDJson.h"
#include "foundation/KDLog.h"
#include "foundation/KDNumberUtils.h"
#include "foundation/KDPathUtils.h"
#include "services/KDUser.h"
#include "services/KDUserBlockReportManager.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"
#include "store/KDStoreServerSide.h"

namespace {

// Brings the list of the current content up to date and turns it into KDProjectRef records for one
// callback. loadProjects registers the callback and gets a generation number; fetchProjectList
// then installs missing or outdated packages, or hands a shared list to the server object, and
// parseProjectList reads the list file. The generation travels with the package task and the
// parse, so that a result belonging to a replaced callback is not delivered. fetchState keeps a
// second package task from starting while one runs. The parse also stores page, search and sort
// values in the current query and may rewrite the list file.
constexpr int32_t lastContentProjectId = 19999999;

// A list entry's scalars are texts (the reader turned every number and flag into one); a key whose value
// is no text counts as missing.
const std::string* textOf(const nlohmann::json& entry, const char* key) {
    auto found = entry.find(key);
    // The pointer leads into the entry itself, so it holds only while the entry lives and is not
    // changed.
    return found != entry.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

// The field keeps its value when the key is missing, so a caller sets the default first and reads
// afterwards.
void readNumber(const nlohmann::json& entry, const char* key, int32_t& field) {
    if (const std::string* text = textOf(entry, key)) field = toInt(*text);
}

void readNumber(const nlohmann::json& entry, const char* key, int64_t& field) {
    if (const std::string* text = textOf(entry, key)) field = toInt64(*text);
}

// A flag is set unless its text is exactly "0" (a null in the file, now empty text, sets it too).
void readFlag(const nlohmann::json& entry, const char* key, bool& field) {
    if (const std::string* text = textOf(entry, key)) field = *text != "0";
}

void readText(const nlohmann::json& entry, const char* key, std::string& field) {
    if (const std::string* text = textOf(entry, key)) field = *text;
}

// An entry that can become a record: an object with an "id" text and a "name" text or object.
bool isUsableEntry(const nlohmann::json& entry) {
    if (!entry.is_object()) return false;
    auto name = entry.find("name");
    // A name is either one text or an object of texts keyed by language; parseProjectList relies
    // on both keys being present after this check.
    return textOf(entry, "id") != nullptr && name != entry.end() && (name->is_string() || name->is_object());
}

}  // namespace

// Returns true when no fetch has to be waited for: the cached list was parsed before the return,
// or the parse is posted to the main thread. False means that a fetch was started or one is still
// busy; the callback is registered by then in either case.
bool KDProjectManager::loadProjects(ListCompletion callback, bool fromCache) {
    const uint64_t generation = listCallback.replace(std::move(callback), Canceled, std::vector<KDProjectRef*>());
    if (fetchState == 3) fetchState = 0;
    if (!fromCache) return fetchProjectList();
    parseProjectList(generation);
    return true;
}

bool KDProjectManager::fetchProjectList() {
    // A call made while a package task runs starts nothing, yet its callback is not lost: the
    // task's completion sees the newer generation and fetches again.
    if (fetchState == 2 || !server->pendingRequests.empty()) return false;
    const Settings::Content& content = getContent("");
    if (content.type == Settings::SHARED) {
        if (server->fetchSharedList(content, fetchState)) {
            fetchState = 1;
            return false;
        }
        finishListFetch();
        return true;
    }
    const uint64_t generation = listCallback.generation();
    const std::vector<Settings::ContentPackage> packages = packagesToInstall(content);
    if (packages.empty()) {
        fetchState = 3;
        // Posted rather than called, so the callback does not run inside loadProjects on this
        // path; a later call in between makes the captured generation stale and the parse returns
        // at once.
        postToMainThread([this, generation] { parseProjectList(generation); });
        return true;
    }
    fetchState = 2;
    fetchProjectListTask(resolveContentTask(content, packages), generation);
    return false;
}

// Chooses packages in list order. One whose project folder is missing, or whose recorded version
// differs from the wanted one, is chosen; once one without json is chosen, each later one with
// json is chosen unchecked. Example: A without json is outdated, B with json is current, C without
// json is current, D with json is current: A, B and D are returned, since skipping C leaves
// afterBase set.
std::vector<Settings::ContentPackage> KDProjectManager::packagesToInstall(const Settings::Content& content) {
    std::vector<Settings::ContentPackage> chosen;
    bool afterBase = false;
    for (const Settings::ContentPackage& package : content.packages) {
        if (afterBase && !package.json.empty()) {
            chosen.push_back(package);
            continue;
        }
        bool install = !KDFileUtils::isDirectoryExist(KDProjectPaths::getProjectDirectory(package.id, content.name));
        if (!install && !package.version.empty()) {
            std::string installed;
            // A version file that cannot be read counts as outdated; a package that states no
            // version is judged by its folder alone.
            install = !KDFileUtils::readFile(versionFilePath(package), installed) || installed != package.version;
        }
        if (install) {
            chosen.push_back(package);
            afterBase = package.json.empty();
        }
    }
    return chosen;
}

// The file is named after the zip, not the package id: a zip named "pack.zip" gives "pack.version"
// in the user directory. Without a user directory the path is empty.
std::string KDProjectManager::versionFilePath(const Settings::ContentPackage& package) {
    const std::string directory = KDSession::get().getUserDirectory("");
    if (directory.empty()) return "";
    return directory + "/" + fileNameOf(package.zip, ".zip") + ".version";
}

void KDProjectManager::fetchProjectListTask(const ContentTask& task, uint64_t generation) {
    startTask([this, task] { installPackages(task); },
              [this, generation] {
                  // The state must leave 2 before either branch, because fetchProjectList refuses
                  // to start while it is 2.
                  fetchState = 3;
                  if (generation == listCallback.generation()) {
                      parseProjectList(generation);
                  } else {
                      // A later call waited for this task; its content is fetched now.
                      fetchState = 0;
                      fetchProjectList();
                  }
              });
}

void KDProjectManager::parseProjectList(uint64_t generation) {
    if (generation != listCallback.generation()) return;
    const Settings::Content& content = getContent("");
    const std::string path = getListPath(content.name);
    KDLog("projectsJsonPath = %s", path.c_str());
    std::vector<KDProjectRef*> records;
    // Held from the read to the rewrite below, so that no other holder of this mutex can change
    // the file in between and have its change overwritten.
    std::unique_lock<std::recursive_mutex> lists(KDProjectDatabase::listFilesMutex());
    nlohmann::json list;
    const KDProjectDatabase::ListFile found =
        path.empty() ? KDProjectDatabase::ListFile::Missing : KDProjectDatabase::readListFile(path, list);
    // An unreadable file ends the call with Error and is left as it is. A missing one, or an empty
    // path, goes on to the Success completion.
    if (found == KDProjectDatabase::ListFile::Unreadable) {
        lists.unlock();
        listCallback.completeCall(generation, Error, records);
        return;
    }

    Query& query = currentQuery();
    if (list.is_object()) {
        if (const std::string* status = textOf(list, "review_status")) {
            // Must be set before the page numbers, which are stored under this index. A list
            // status of "0" selects index 1, any other text index 0, and a list without the key
            // keeps the index it had.
            query.reviewIndex = *status == "0" ? 1 : 0;
            KDLog("reviewIndex=%d", query.reviewIndex);
        }
        if (const std::string* page = textOf(list, "current_page")) {
            query.currentPage[query.reviewIndex] = toInt(*page);
            KDLog("currentPage=%d", query.currentPage[query.reviewIndex]);
        }
        if (const std::string* pages = textOf(list, "total_pages")) {
            query.totalPages[query.reviewIndex] = toInt(*pages);
            KDLog("totalPages=%d", query.totalPages[query.reviewIndex]);
        }
        const std::pair<const char*, const char*> searches[] = {
            {"nickname", "searchNickname=%s"}, {"report_token", "reportToken=%s"}, {"title", "searchTitle=%s"}};
        for (const auto& [key, line] : searches) {
            if (const std::string* value = textOf(list, key)) {
                query.searchParameters[key] = *value;
                KDLog(line, value->c_str());
            }
        }
        if (const std::string* sort = textOf(list, "sort_by")) {
            query.sortOrder = toInt(*sort);
            KDLog("sortBy=%s", sort->c_str());
        }
    }

    const bool sharedList = content.type == Settings::SHARED;
    const bool hasMineContent = Settings::getInstance()->hasMineContent();
    KDUser* user = KDSession::get().getCurrentUser();
    KDUserBlockReportManager* blocked = user ? user->getUserBlockReportManager() : nullptr;
    bool changed = false;
    nlohmann::json kept = nlohmann::json::array();
    for (const nlohmann::json& entry : KDProjectDatabase::getProjectsArray(list)) {
        if (!isUsableEntry(entry)) {
            changed = true;
            continue;
        }
        // isUsableEntry has made sure that the id text exists, so the pointer is not null here.
        const int32_t id = toInt(*textOf(entry, "id"));
        const std::string folder = KDProjectPaths::getProjectDirectory(id, content.name);
        if (folder.empty()) continue;   // no place known for it: neither shown nor dropped
        if (!KDFileUtils::isDirectoryExist(folder)) {
            changed = true;
            continue;
        }
        if (!sharedList && id >= KDProjectRef::SHARED_ID_BASE) {
            changed = true;
            continue;
        }
        std::string name = localizedJsonText(entry, "name");
        if (name.empty()) name = makeDefaultProjectName(id);
        const std::string* hidden = textOf(entry, "hidden");
        if (hidden && *hidden == "1") continue;
        const std::string* author = textOf(entry, "report_token");
        if (author && !author->empty() && blocked && blocked->isBlockedUser(*author)) continue;
        kept.push_back(entry);

        KDProjectRef* record = KDProjectRef::create(id, name);
        // This hold lasts until the release after the callback; a receiver that keeps a record
        // longer needs a hold of its own.
        record->retain();
        records.push_back(record);
        // Indexing a const object requires the key to exist, which isUsableEntry has checked.
        const nlohmann::json& names = entry["name"];
        if (names.is_object()) {
            // An empty translation would hide the default name the record has.
            for (auto it = names.begin(); it != names.end(); ++it) {
                if (it->is_string() && !it->get_ref<const std::string&>().empty()) record->setName(it->get<std::string>(), it.key());
            }
        }

        readNumber(entry, "originalProjectId", record->originalProjectId);
        readNumber(entry, "sharedProjectId", record->sharedProjectId);
        readNumber(entry, "star", record->star);
        record->hasMineContent = hasMineContent;
        // The mere presence of a "protected" text makes the project read-only, even if the text is
        // "0".
        record->editable = !sharedList && textOf(entry, "protected") == nullptr;
        record->restorable = (record->editable && hasSnapshot(id)) || Settings::isServerProjectId(id);
        record->hasSaveData = KDFileUtils::isDirectoryExist(KDProjectPaths::getSaveDataDirectory(folder));
        record->author = localizedJsonText(entry, "author");
        readText(entry, "author_info", record->authorInfo);
        readText(entry, "report_token", record->reportToken);
        if (!content.name.empty()) record->setContent(&content);
        // The content's lesson is the default; the entry's own value, read next, replaces it.
        record->lesson = content.lesson;
        readNumber(entry, "lesson", record->lesson);
        readNumber(entry, "view", record->view);
        readNumber(entry, "like", record->like);
        readNumber(entry, "remix", record->remix);
        readNumber(entry, "parent_project_id", record->parentProjectId);
        readNumber(entry, "index", record->index);
        readFlag(entry, "liked", record->liked);
        readFlag(entry, "lock", record->lock);
        readNumber(entry, "start_at", record->startAt);
        readNumber(entry, "end_at", record->endAt);
        readFlag(entry, "disableAllowRemix", record->disableAllowRemix);

        if (id >= 1 && id <= lastContentProjectId) {
            // Ids 1 to 19999999 are recommended unless the entry says otherwise. With the key
            // present the flag starts from false: "1" gives true, "0" gives false, and a value
            // that is no text leaves false.
            record->recommended = true;
            if (entry.contains("recommended")) {
                record->recommended = false;
                readFlag(entry, "recommended", record->recommended);
            }
        } else if (isLocalProjectId(id)) {
            if (textOf(entry, "allowRemix")) {
                readFlag(entry, "allowRemix", record->allowRemix);
                // disableAllowRemix wins, so it has to be read before this: "1" for both keys ends
                // as false.
                record->allowRemix = record->allowRemix && !record->disableAllowRemix;
            }
            readFlag(entry, "disableShare", record->disableShare);
        } else if (id > KDProjectRef::SHARED_ID_BASE) {
            readFlag(entry, "disable_share", record->disableShare);
            // A default taken from the list's own status: "0" there gives index 1 and so status 0,
            // other texts give index 0 and status 3. The entry's "review_status", read below,
            // overrides it.
            record->reviewStatus = query.reviewIndex == 0 ? 3 : 0;
        }

        readFlag(entry, "allowPeel", record->allowPeel);
        readText(entry, "contestBarcode", record->contestBarcode);
        readNumber(entry, "review_status", record->reviewStatus);
        readNumber(entry, "review_reason", record->reviewReason);
        // Comes after the share flags are read, otherwise they could undo it.
        if (record->reviewReason == 6) record->disableShare = true;
        readFlag(entry, "hasTeacherEdited", record->hasTeacherEdited);
        readText(entry, "project_token", record->projectToken);
        readFlag(entry, "collaboration", record->collaboration);
        readText(entry, "assignmentId", record->assignmentId);
        readText(entry, "submissionId", record->submissionId);
        readText(entry, "submissionState", record->submissionState);
        readText(entry, "submissionUrl", record->submissionUrl);
        readText(entry, "badge", record->badge);
        readText(entry, "bgm", record->bgm);
    }

    // A failed write is only logged; the records are still delivered with Success.
    if (changed && !KDFileUtils::writeStringAtomically(
                       path, serializeJson(KDProjectDatabase::setProjectsArray(list, kept)))) {
        KDLog("KDProjectManager::parseProjectList: cannot write %s", path.c_str());
    }
    // Unlocked before the callback, so that the receiver's code does not run with the list files
    // locked.
    lists.unlock();
    const std::vector<KDProjectRef*> delivered = records;
    listCallback.completeCall(generation, Success, delivered);
    for (KDProjectRef* record : records) record->release();
}
