/*
 * Keeps a user's project lists, database rows and project documents in step, and holds the query
 * state that says which list is being shown. The query on top of a stack names the selector; the
 * selector leads to the content settings, the list file and the one or two databases that a call
 * works on. Saving a project writes its row first, then its list entry, and for content projects
 * also the star in the project's own document. Rewrites of list files hold the shared list file
 * lock from the read to the write, and it is taken before any database lock. Slow work goes to a
 * worker queue, with the manager retained until its finish has run on the main thread.
 */
#include "store/KDProjectManager.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <mutex>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "foundation/I18N.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDJson.h"
#include "foundation/KDLog.h"
#include "foundation/KDNumberUtils.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"
#include "store/KDProjectTaskQueue.h"
#include "store/KDShareMeasures.h"
#include "store/KDSharedProjects.h"
#include "store/KDStoreServerSide.h"

namespace {

// Ids from here up are numbered for display by their distance from this base, see
// makeDefaultProjectName.
constexpr int32_t localProjectBase = 20000000;
// Inclusive end of the ids whose star is also kept in the project document, see saveProjectRef.
constexpr int32_t lastContentProjectId = 19999999;
// Exclusive end: a smaller original id is looked up through its row's list, not among the works,
// in compareWithOriginal.
constexpr int32_t kLessonIdEnd = 20000000;

// A list entry that names the project: an object whose "id" text reads as the id.
bool entryHasId(const nlohmann::json& entry, int32_t id) {
    // An id stored as a JSON number does not match; list entries carry ids as text, which is how
    // prependListEntry writes them.
    if (!entry.is_object()) return false;
    auto found = entry.find("id");
    return found != entry.end() && found->is_string() && toInt(found->get<std::string>()) == id;
}

// Compact, atomically: a failed write leaves the old file as it was.
bool writeJsonFile(const std::string& path, const nlohmann::json& value) {
    return KDFileUtils::writeStringAtomically(path, serializeJson(value));
}

// The project document at the path, or null (logged) when it is missing or no object.
nlohmann::json readProjectDocument(const std::string& path) {
    // An empty path means that the project has no folder; it skips the read and ends in the same
    // null as a document that is no object.
    nlohmann::json document = path.empty() ? nlohmann::json() : parseJson(KDFileUtils::getStringFromFile(path));
    if (!document.is_object()) {
        KDLog("project is null");
        return nlohmann::json();
    }
    return document;
}

// The flag is separate from the text because an existing empty file must not look like a missing
// one: compareWithOriginal tries its next source only when the file is absent.
std::string readIfExists(const std::string& path, bool& exists) {
    exists = !path.empty() && KDFileUtils::isFileExist(path);
    return exists ? KDFileUtils::getStringFromFile(path) : std::string();
}

// Drops a key at its default instead of storing the default, so an entry that never had the key
// and one that was reset compare as equal.
void setOrErase(nlohmann::json& entry, const char* key, bool keep, const std::string& value) {
    if (keep) {
        entry[key] = value;
    } else {
        entry.erase(key);
    }
}

}  // namespace

// The order matters: setSelector accepts only names found in contents, so they are copied first.
// With an empty directory no database is opened here, and the methods that use projectDatabase
// test it for null.
KDProjectManager::KDProjectManager(const std::string& directory)
    : userDataDirectory(directory), server(std::make_unique<KDStoreServerSide>(*this, [this] { finishListFetch(); })) {
    if (!directory.empty()) projectDatabase = KDProjectDatabase::create(directory);
    copyContents();
    setSelector(projectsKind);
}

// The waiting callbacks are answered while the members still exist. The database is deleted here
// because KDProjectDatabase::create hands ownership to its caller.
KDProjectManager::~KDProjectManager() {
    cancelAll(Canceled);
    delete projectDatabase;
}

const char* KDProjectManager::getClassName() const { return "KDProjectManager"; }

// Creates the user's manager on first use and keeps it in the user. It is stored before the sync
// starts, so a nested call of forUser finds it instead of creating a second one.
KDProjectManager* KDProjectManager::forUser(KDUser* user) {
    if (user == nullptr) return nullptr;
    if (user->projectManager == nullptr) {
        auto* manager = new KDProjectManager(user->getUserDataDirectory());
        user->projectManager = manager;
        manager->syncMissingSelectors();
    }
    return static_cast<KDProjectManager*>(user->projectManager);
}

void KDProjectManager::syncMissingSelectors() {
    if (projectDatabase == nullptr) return;
    const std::vector<Settings::Content>& catalogue = Settings::getInstance()->contents;
    // Equal counts skip the lookup of each name. With 12 catalogue entries and 10 selector rows,
    // each name is looked up and those answering 0 have their list files synced.
    if (static_cast<size_t>(projectDatabase->countSelectors()) == catalogue.size()) return;
    std::vector<std::string> missing;
    for (const Settings::Content& content : catalogue) {
        if (projectDatabase->findSelectorIdByName(content.name) == 0) missing.push_back(content.name);
    }
    projectDatabase->syncContent(missing);
}

KDProjectManager* KDProjectManager::current() { return forUser(KDSession::get().getCurrentUser()); }

KDStoreServerSide& KDProjectManager::serverSide() { return *server; }

// ---- contents and the query stack

void KDProjectManager::reloadContents() {
    // The settings must be loaded before the copy, since copyContents only mirrors what they hold.
    // The query stack is left as it is.
    Settings::getInstance()->loadContents();
    copyContents();
}

void KDProjectManager::copyContents() {
    contents.clear();
    for (const Settings::Content& entry : Settings::getInstance()->contents) contents[entry.name] = entry;
}

// Callers may rely on there being a query: an empty stack gets a default one. The reference is
// valid only until the stack is pushed to or popped.
KDProjectManager::Query& KDProjectManager::currentQuery() {
    if (queries.empty()) queries.emplace_back();
    return queries.back();
}

void KDProjectManager::pushQuery(uint32_t kind) {
    // Copied by value, because push_back can move the stack's storage. The new query starts with
    // the selector, pages and search of the one below and differs only in its kind.
    Query copy = currentQuery();
    // Kind 3 is not stacked on itself, so a single popQuery leaves it however often it was asked
    // for.
    if (kind == 3 && copy.kind == 3) return;
    copy.kind = kind;
    queries.push_back(copy);
}

void KDProjectManager::popQuery() {
    // Popping the last query is allowed; the next currentQuery then starts from a default one,
    // without the former selector, pages or search.
    if (!queries.empty()) queries.pop_back();
}

// Naming the current selector again changes nothing, so page and search survive. Any other name
// resets sort order, both page sets and the search, but the selector itself moves only to a name
// that is in contents.
void KDProjectManager::setSelector(const std::string& name) {
    Query& query = currentQuery();
    if (name == query.selector) return;
    if (contents.count(name) != 0) query.selector = name;
    query.sortOrder = 0;
    query.reviewIndex = 0;
    query.currentPage[0] = query.currentPage[1] = 1;
    query.totalPages[0] = query.totalPages[1] = 1;
    query.searchParameters.clear();
}

// Falls back from the name to the current selector and then to an empty content, which is static
// so that the returned reference stays valid. Callers pass an empty name to get the current
// selector's content, and can tell the last case by its empty name.
const Settings::Content& KDProjectManager::getContent(const std::string& name) {
    static const Settings::Content none;
    auto found = contents.find(name);
    if (found == contents.end()) found = contents.find(currentQuery().selector);
    return found == contents.end() ? none : found->second;
}

// The user's own database comes first, and findProjectRef stops at the first match, so a row there
// wins over one in the shared database. The pointer comparison keeps one database from being
// written twice.
std::vector<KDProjectDatabase*> KDProjectManager::getProjectDatabases(const std::string& name) {
    const std::string selector = name.empty() ? currentQuery().selector : name;
    std::vector<KDProjectDatabase*> databases;
    if (projectDatabase) databases.push_back(projectDatabase);
    if (KDProjectPaths::isPublicKind(selector)) {
        KDProjectDatabase* shared = KDSharedProjects::get().getSharedProjectDatabase();
        if (shared && shared != projectDatabase) databases.push_back(shared);
    }
    return databases;
}

std::string KDProjectManager::getListPath(const std::string& name) {
    return KDProjectPaths::getProjectListPath(name.empty() ? currentQuery().selector : name);
}

void KDProjectManager::syncListToDatabases(const std::string& name) {
    const std::string selector = name.empty() ? currentQuery().selector : name;
    syncListToDatabases(selector, getProjectDatabases(selector));
}

void KDProjectManager::syncListToDatabases(const std::string& selector,
                                           const std::vector<KDProjectDatabase*>& databases) {
    // The user's own database finds the list by name beside itself, through syncContent. Another
    // database lies in a different folder, so it has to be given the path, and is skipped when
    // there is none.
    const std::string path = getListPath(selector);
    for (KDProjectDatabase* database : databases) {
        if (database != projectDatabase && !path.empty()) database->sync({{selector, path}});
    }
    if (projectDatabase) projectDatabase->syncContent({selector});
}

// ---- paging

bool KDProjectManager::hasNextPage() {
    // A query has two page sets, chosen by reviewIndex. For the works they form one sequence: the
    // last page of set 0 is followed by the first of set 1. Kind 3 stays within its set.
    const Query& query = currentQuery();
    const int32_t set = query.reviewIndex;
    if (query.currentPage[set] < query.totalPages[set]) return true;
    if (query.kind == 3) return false;
    return getContent("").name == worksKind && set == 0;
}

bool KDProjectManager::hasPreviousPage() {
    // The mirror of hasNextPage: page 1 of set 1 still has a predecessor for the works, namely the
    // last page of set 0.
    const Query& query = currentQuery();
    const int32_t set = query.reviewIndex;
    if (query.currentPage[set] > 1) return true;
    if (query.kind == 3) return false;
    return getContent("").name == worksKind && set == 1;
}

void KDProjectManager::goToNextPage() {
    // The check also guards the else branch below, which is reached only when a second set
    // follows. With totals of 3 and 2, page 3 of set 0 leads to page 1 of set 1.
    if (!hasNextPage()) return;
    Query& query = currentQuery();
    const int32_t set = query.reviewIndex;
    if (query.currentPage[set] < query.totalPages[set]) {
        query.currentPage[set] += 1;
    } else {
        query.reviewIndex = 1;
        query.currentPage[1] = 1;
    }
}

void KDProjectManager::goToPreviousPage() {
    // The way back enters set 0 at its end: with totals of 3 and 2, page 1 of set 1 leads to page
    // 3 of set 0, so stepping forward and back returns to the same page.
    if (!hasPreviousPage()) return;
    Query& query = currentQuery();
    const int32_t set = query.reviewIndex;
    if (query.currentPage[set] >= 2) {
        query.currentPage[set] -= 1;
    } else {
        query.reviewIndex = 0;
        query.currentPage[0] = query.totalPages[0];
    }
}

// ---- search parameters

std::string KDProjectManager::getSearchTitle() { return currentQuery().searchParameters["title"]; }

std::string KDProjectManager::getSearchNickname() { return currentQuery().searchParameters["nickname"]; }

std::string KDProjectManager::getSearchReportToken() { return currentQuery().searchParameters["report_token"]; }

// The ids are kept as the text of a JSON array of strings, the form setSearchProjectIds writes.
// Text that is no array gives an empty result, and elements that are not strings are skipped:
// ["12",7] gives 12 alone.
std::vector<int32_t> KDProjectManager::getSearchProjectIds() {
    std::vector<int32_t> ids;
    const std::string& text = currentQuery().searchParameters["project_ids"];
    if (text.empty()) return ids;
    const nlohmann::json list = parseJson(text);
    if (!list.is_array()) return ids;
    for (const nlohmann::json& element : list) {
        if (element.is_string()) ids.push_back(toInt(element.get<std::string>()));
    }
    return ids;
}

// Reads the same form as getSearchProjectIds, but keeps each element as text.
std::vector<std::string> KDProjectManager::getSearchProjectTokens() {
    std::vector<std::string> tokens;
    const std::string& text = currentQuery().searchParameters["project_tokens"];
    if (text.empty()) return tokens;
    const nlohmann::json list = parseJson(text);
    if (!list.is_array()) return tokens;
    for (const nlohmann::json& element : list) {
        if (element.is_string()) tokens.push_back(element.get<std::string>());
    }
    return tokens;
}

// Changes the query first and then the list file, so the new search applies in memory even when
// false is returned. An unchanged value, or a list that has no file yet, counts as success without
// a write.
bool KDProjectManager::setSearchParameter(const std::string& key, const std::string& value) {
    Query& query = currentQuery();
    auto stored = query.searchParameters.find(key);
    if (stored != query.searchParameters.end() && stored->second == value) {
        KDLog("search keyword not changed");
        return true;
    }
    // A new search has other results, so it starts again on the first page of set 0.
    query.reviewIndex = 0;
    query.currentPage[0] = 1;
    query.searchParameters[key] = value;

    const std::string path = getListPath("");
    // Held from the read to the write, so that a change made to the list by another thread in
    // between is not overwritten.
    std::lock_guard<std::recursive_mutex> lists(KDProjectDatabase::listFilesMutex());
    nlohmann::json list;
    switch (KDProjectDatabase::readListFile(path, list)) {
        case KDProjectDatabase::ListFile::Missing:
            return true;
        case KDProjectDatabase::ListFile::Unreadable:
            return false;
        case KDProjectDatabase::ListFile::Read:
            break;
    }
    // A document that holds no list is left untouched rather than having a member added.
    if (!KDProjectDatabase::isListDocument(list)) return false;
    // Only an object can carry the parameter beside its entries, so a bare array is wrapped: [a,b]
    // with title "cat" becomes {"projects":[a,b],"title":"cat"}. Later rewrites keep the member,
    // because setProjectsArray copies the object.
    if (!list.is_object()) list = nlohmann::json::object({{"projects", list}});
    list[key] = value;
    return writeJsonFile(path, list);
}

bool KDProjectManager::setSearchTitle(const std::string& title) { return setSearchParameter("title", title); }

// Unlike setSearchParameter this stays in memory and does not touch the list file. The ids 5 and 7
// are stored as ["5","7"], which getSearchProjectIds reads back.
void KDProjectManager::setSearchProjectIds(const std::vector<int32_t>& ids) {
    nlohmann::json texts = nlohmann::json::array();
    for (int32_t id : ids) texts.push_back(std::to_string(id));
    Query& query = currentQuery();
    query.searchParameters["project_ids"] = serializeJson(texts);
    query.reviewIndex = 0;
    query.currentPage[0] = 1;
}

// ---- completions and tasks

void KDProjectManager::cancelAll(Result result) {
    // The copy and list callbacks take more than a result, so they are given empty values with it.
    loadCallback.complete(result);
    copyCallback.complete(result, std::string(), nullptr);
    listCallback.complete(result, std::vector<KDProjectRef*>());
    server->cancelPending(result);
}

// The generation is the one that replace returned when the load began; it ties a result to its own
// call, since a newer load may have taken the callback's place.
void KDProjectManager::completeLoad(Result result, uint64_t generation) { loadCallback.completeCall(generation, result); }

bool KDProjectManager::restoreContent(std::function<void(Result)> callback) {
    // Taken before the task starts, because the task carries this generation to its completion.
    const uint64_t generation = loadCallback.replace(std::move(callback), Canceled);
    const Settings::Content& content = getContent("");
    restoreContentTask(resolveContentTask(content, content.packages), generation);
    return true;
}

// Runs work on the queue, then finish on the main thread. The manager is retained for the whole
// trip, so both functions may use it even if its other owners let go meanwhile.
void KDProjectManager::startTask(std::function<void()> work, std::function<void()> finish) {
    retain();   // handed to the finish once the work has run
    auto run = [this, work = std::move(work), finish = std::move(finish)] {
        work();
        // A finish that the director drops unrun (the task ending after it has gone) lets go of the
        // manager when destroyInstance destroys it, on the main thread.
        std::shared_ptr<KDProjectManager> held(this, [](KDProjectManager* manager) { manager->release(); });
        // The reference moves into the queued function, so it is released whether that function
        // runs or is destroyed unrun.
        engine::Director::performInMainThread([held = std::move(held), finish]() mutable {
            finish();
            // Released straight after the finish, on the main thread, instead of whenever the
            // function object happens to be destroyed.
            held.reset();
        });
    };
    // Passed without a move, so run is still whole if the queue refuses it. In that case the work
    // blocks the calling thread, while its finish still goes through the director.
    if (!KDProjectTaskQueue::shared().post(run)) {
        KDLog("KDProjectManager::startTask: the worker queue cannot run it; the task runs here");
        run();
    }
}

void KDProjectManager::finishListFetch() {
    fetchState = 3;
    // The generation is read when the parse runs on the main thread, not when it is queued.
    postToMainThread([this] { parseProjectList(listCallback.generation()); });
}

void KDProjectManager::postToMainThread(std::function<void()> function) {
    // Paired with the release after the function, so the manager cannot go while the call waits
    // for the scheduler.
    retain();
    engine::Director::getInstance()->getScheduler()->performFunctionInCocosThread([this, function] {
        function();
        release();
    });
}

bool KDProjectManager::hasSnapshot(int32_t id) {
    const std::string path = KDProjectPaths::getSnapshotPath(id);
    return !path.empty() && KDFileUtils::isFileExist(path);
}

// ---- records, rows and list entries

KDProjectRef* KDProjectManager::findProjectRef(int32_t id) {
    // Must be refused here: a record that was not found also has id 0, so the comparison below
    // would take it for a match.
    if (id == 0) return nullptr;
    KDProjectDatabase::Project row;
    KDProjectDatabase* holder = nullptr;
    for (KDProjectDatabase* database : getProjectDatabases("")) {
        row = database->findProjectById(id);
        if (row.id == id) {
            holder = database;
            break;
        }
    }
    // Also covers the case without any database, where the row keeps its default id 0.
    if (row.id != id) return nullptr;

    KDProjectRef* project = KDProjectRef::create(id, row.name);
    project->originalProjectId = row.original_id;
    project->sharedProjectId = row.shared_id;
    project->star = row.star;
    // A work keeps the content of its own list, whichever list is current (Recommended loads several
    // lists one after the other and then finds its fallback works).
    auto works = contents.find(worksKind);
    auto own = holder && row.selector_id != 0 ? contents.find(holder->findSelectorNameById(row.selector_id))
                                              : contents.end();
    // Ids from SHARED_ID_BASE up take the works content, others that of the row's own list, and
    // the current content serves when neither is known. A content with an empty name is the
    // placeholder from getContent and is not set.
    const Settings::Content& content = id >= KDProjectRef::SHARED_ID_BASE && works != contents.end() ? works->second
                                       : own != contents.end()                                    ? own->second
                                                                                                  : getContent("");
    if (!content.name.empty()) project->setContent(&content);
    return project;
}

bool KDProjectManager::updateDatabaseRow(KDProjectRef* project) {
    return writeDatabaseRows(project, getProjectDatabases(""));
}

bool KDProjectManager::writeDatabaseRows(KDProjectRef* project, const std::vector<KDProjectDatabase*>& databases) {
    const std::string list = project->getSelectorName();
    for (KDProjectDatabase* database : databases) {
        // The lookup below decides between update and insert, so both stay under one hold;
        // otherwise another thread could add or delete the row in between.
        const std::unique_lock<std::recursive_mutex> held = database->hold();
        KDProjectDatabase::Project row;
        row.id = project->id;
        row.name = project->getName();
        // Looked up in each database anew, because a selector id is a row id of that database and
        // may differ in the next.
        row.selector_id = database->findSelectorIdByName(list);
        row.original_id = project->originalProjectId;
        row.star = project->star;
        row.shared_id = project->sharedProjectId;
        row.liked = project->liked ? 1 : 0;
        row.contest_barcode = project->contestBarcode;
        row.project_token = project->projectToken;
        if (database->findProjectById(project->id).id == project->id) {
            database->updateProject(row);
        } else {
            database->insertProject(row);
        }
    }
    return true;
}

// Fills a fresh entry, so it only adds values that differ from their default and removes nothing;
// writeRefToListEntry is the one for entries that exist. A project without a name is given the
// default one, in the record as well as in the entry.
void KDProjectManager::writeRefToAttributes(KDProjectRef* project, nlohmann::json& entry) {
    if (project->getName().empty()) project->setName(makeDefaultProjectName(project->id));
    entry["name"] = project->getLocalizedNames();
    if (project->originalProjectId > 0) entry["originalProjectId"] = std::to_string(project->originalProjectId);
    const std::pair<const char*, bool> flags[] = {{"disableAllowRemix", project->disableAllowRemix},
                                                  {"disableShare", project->disableShare},
                                                  {"hasTeacherEdited", project->hasTeacherEdited},
                                                  {"allowPeel", project->allowPeel}};
    for (const auto& [key, set] : flags) {
        if (set) entry[key] = "1";
    }
    if (project->startAt != 0) entry["start_at"] = std::to_string(project->startAt);
    if (project->endAt != 0) entry["end_at"] = std::to_string(project->endAt);
    const std::pair<const char*, const std::string*> texts[] = {{"assignmentId", &project->assignmentId},
                                                                {"submissionId", &project->submissionId},
                                                                {"submissionState", &project->submissionState},
                                                                {"submissionUrl", &project->submissionUrl}};
    for (const auto& [key, text] : texts) {
        if (!text->empty()) entry[key] = *text;
    }
}

// Brings an existing entry up to date with the record. Keys that are not handled here, such as
// "start_at" or "assignmentId", keep their stored values.
void KDProjectManager::writeRefToListEntry(KDProjectRef* project, nlohmann::json& entry) {
    if (!entry.is_object()) return;
    // The copy is what the dirty mark at the end is decided by.
    const nlohmann::json before = entry;
    setOrErase(entry, "star", project->star >= 1, std::to_string(project->star));
    // The names are replaced only when the record has one in the application's language; otherwise
    // the stored names stay.
    auto name = project->names.find(KDProjectRef::applicationLanguageCode());
    if (name != project->names.end() && !name->second.empty()) entry["name"] = project->getLocalizedNames();
    if (project->originalProjectId > 0) entry["originalProjectId"] = std::to_string(project->originalProjectId);
    // Without a shared id just the id is erased; the counters already in the entry remain.
    if (project->sharedProjectId < 1) {
        entry.erase("sharedProjectId");
    } else {
        entry["sharedProjectId"] = std::to_string(project->sharedProjectId);
        entry["view"] = std::to_string(project->view);
        entry["like"] = std::to_string(project->like);
        entry["remix"] = std::to_string(project->remix);
        entry["liked"] = project->liked ? "1" : "0";
    }
    setOrErase(entry, "project_token", !project->projectToken.empty(), project->projectToken);
    // The barcode is only removed here, never written: one held by the record leaves the entry's
    // value as it is.
    if (project->contestBarcode.empty()) entry.erase("contestBarcode");
    // -1 stands for no status, so 0 is a real value and is stored.
    setOrErase(entry, "review_status", project->reviewStatus != -1, std::to_string(project->reviewStatus));
    setOrErase(entry, "review_reason", project->reviewReason != -1, std::to_string(project->reviewReason));
    setOrErase(entry, "lock", project->lock, "1");
    setOrErase(entry, "hasTeacherEdited", project->hasTeacherEdited, "1");
    if (!project->submissionState.empty()) entry["submissionState"] = project->submissionState;
    // Saving the same values again leaves the entry equal to its copy and unmarked. A mark that is
    // already there is not cleared here.
    if (entry != before) entry["dirty"] = "1";
}

// The completion runs before this returns and gets the same outcome as the return value.
bool KDProjectManager::saveRefToList(KDProjectRef* project, const std::function<void(Result)>& completion) {
    const bool saved = addToList(project, getProjectDatabases(""));
    if (completion) completion(saved ? Success : Error);
    return saved;
}

// Both steps run before their results are combined. The caller chooses the databases, while the
// list file follows from the project's own selector.
bool KDProjectManager::addToList(KDProjectRef* project, const std::vector<KDProjectDatabase*>& databases) {
    const bool rowWritten = writeDatabaseRows(project, databases);
    const bool entryWritten = prependListEntry(project->id, project->getSelectorName(), [this, project](nlohmann::json& entry) {
        writeRefToAttributes(project, entry);
    });
    return rowWritten && entryWritten;
}

// Puts the entry first and drops older ones with the same id, so the id appears once: adding 9 to
// 7, 9, 5 gives 9, 7, 5. A missing file is created as a bare array, while an unreadable one is
// never replaced.
bool KDProjectManager::prependListEntry(int32_t id, const std::string& listName,
                                        const std::function<void(nlohmann::json&)>& fill) {
    const std::string path = getListPath(listName);
    if (path.empty()) return false;
    nlohmann::json entry = nlohmann::json::object();
    entry["id"] = std::to_string(id);
    // Called before the lock is taken, so the callback does not run under it.
    if (fill) fill(entry);

    std::lock_guard<std::recursive_mutex> lists(KDProjectDatabase::listFilesMutex());
    nlohmann::json document;
    nlohmann::json entries = nlohmann::json::array({entry});
    const KDProjectDatabase::ListFile found = KDProjectDatabase::readListFile(path, document);
    if (found == KDProjectDatabase::ListFile::Read) {
        // A file that holds no list is left alone rather than replaced by a list of one entry.
        if (!KDProjectDatabase::isListDocument(document)) return false;
        for (const nlohmann::json& existing : KDProjectDatabase::getProjectsArray(document)) {
            if (!entryHasId(existing, id)) entries.push_back(existing);
        }
    } else if (found == KDProjectDatabase::ListFile::Unreadable) {
        return false;
    }
    // Given the document as read, so the other members of an object, such as search parameters,
    // survive; after a missing file it is null and the entries are written alone.
    return writeJsonFile(path, KDProjectDatabase::setProjectsArray(document, entries));
}

// Edits the entries with the id, or every object entry when the id is 0, until the callback
// returns true. False when nothing matched, in which case the file is not rewritten; a document
// that holds no list ends the same way, since its entries come back empty.
bool KDProjectManager::editListEntry(int32_t id, const std::string& listName,
                                     const std::function<bool(nlohmann::json&)>& edit) {
    const std::string path = getListPath(listName);
    std::lock_guard<std::recursive_mutex> lists(KDProjectDatabase::listFilesMutex());
    nlohmann::json document;
    if (KDProjectDatabase::readListFile(path, document) != KDProjectDatabase::ListFile::Read) return false;
    nlohmann::json entries = KDProjectDatabase::getProjectsArray(document);
    bool matched = false;
    for (nlohmann::json& entry : entries) {
        if (!entry.is_object() || (id != 0 && !entryHasId(entry, id))) continue;
        matched = true;
        if (edit && edit(entry)) break;
    }
    if (!matched) return false;
    return writeJsonFile(path, KDProjectDatabase::setProjectsArray(document, entries));
}

// The result covers the row and the list entry. The star in the project document and the user's
// lesson are brought along afterwards and do not affect it.
bool KDProjectManager::saveProjectRef(KDProjectRef* project, const std::function<void(Result)>& completion) {
    const std::string list = project->getSelectorName();
    const bool rowWritten = updateDatabaseRow(project);
    const bool entryWritten = editListEntry(project->id, list, [this, project](nlohmann::json& entry) {
        writeRefToListEntry(project, entry);
        return true;
    });

    if (project->id >= 1 && project->id <= lastContentProjectId) {
        // Compared first, so the project document is rewritten only for a star that differs.
        if (toInt(readProjectName(project->id, "star")) != project->star) {
            writeProjectAttribute(project->id, "star", std::to_string(project->star));
        }
        KDUser* user = KDSession::get().getCurrentUser();
        if (project->star > 0 && user) {
            const int32_t parentalLevel = Settings::getInstance()->parentalControl.level;
            // A parental level of 1 or more replaces the user's lesson as the threshold. With
            // level 0 and the user at lesson 4, a starred project of lesson 6 moves the user to 6,
            // while one of lesson 3 changes nothing.
            const int32_t base = parentalLevel >= 1 ? parentalLevel : user->lessonNo;
            // The second condition avoids saving the settings when the lesson is already the
            // user's.
            if (project->lesson > base && project->lesson != user->lessonNo) {
                user->lessonNo = project->lesson;
                user->saveSettings();
            }
        }
    }

    const bool saved = rowWritten && entryWritten;
    if (completion) completion(saved ? Success : Error);
    return saved;
}

// Writes the attribute into the document of each project in the current list. Only "star" also
// lives in the rows and list entries, so for other keys the list file is read but not rewritten. A
// missing list file counts as success.
bool KDProjectManager::setAllProjectsAttribute(const std::string& key, const std::string& value,
                                               const std::function<void(Result)>& completion) {
    const std::map<std::string, std::string> attributes = {{key, value}};
    // -1 marks a key other than "star" and makes the loop skip rows and entries.
    const int32_t star = key == "star" ? toInt(value) : -1;
    const std::string path = getListPath("");
    std::unique_lock<std::recursive_mutex> lists(KDProjectDatabase::listFilesMutex());
    nlohmann::json document;
    const KDProjectDatabase::ListFile found = KDProjectDatabase::readListFile(path, document);
    if (found == KDProjectDatabase::ListFile::Unreadable) {
        // Unlocked before the completion, here and at the end, so that the callback does not run
        // under the list file lock.
        lists.unlock();
        if (completion) completion(Error);
        return false;
    }
    bool written = true;
    if (found == KDProjectDatabase::ListFile::Read) {
        nlohmann::json entries = KDProjectDatabase::getProjectsArray(document);
        bool changed = false;
        for (nlohmann::json& entry : entries) {
            auto idText = entry.is_object() ? entry.find("id") : entry.end();
            // Entries without a text id name no project; they are passed over but stay in the
            // file.
            if (!entry.is_object() || idText == entry.end() || !idText->is_string()) continue;
            const int32_t id = toInt(idText->get<std::string>());
            writeProjectAttributes(id, attributes);
            if (star < 0) continue;
            if (projectDatabase) {
                KDProjectDatabase::Project row = projectDatabase->findProjectById(id);
                // The whole row is read and only its star changed, because updateProject takes a
                // full record and the other fields would otherwise be lost.
                if (row.id == id) {
                    row.star = star;
                    projectDatabase->updateProject(row);
                } else {
                    row.id = id;
                    row.name = localizedJsonText(entry, "name");
                    // The project may be the first of its list in this database, so the selector's
                    // row is inserted if needed before its id is used.
                    row.selector_id = projectDatabase->ensureSelectorId(currentQuery().selector);
                    row.star = star;
                    projectDatabase->insertProject(row);
                }
            }
            entry["star"] = std::to_string(star);
            changed = true;
        }
        if (changed) written = writeJsonFile(path, KDProjectDatabase::setProjectsArray(document, entries));
    }
    lists.unlock();
    if (completion) completion(written ? Success : Error);
    return written;
}

// Document and backup are chosen as a pair: the localized document goes with the localized backup,
// and if it is absent the plain ones are used together. False when there is no folder or no
// document.
bool KDProjectManager::ensureProjectBackup(KDProjectRef* project) {
    const std::string folder = KDProjectPaths::getProjectDirectory(project->id, currentQuery().selector);
    if (folder.empty()) return false;
    const std::string code = KDProjectRef::applicationLanguageCode();
    std::string document = KDProjectPaths::getLocalizedProjectJsonPath(folder, code);
    std::string backup = KDProjectPaths::getLocalizedBackupJsonPath(folder, code);
    if (!KDFileUtils::isFileExist(document)) {
        document = KDProjectPaths::getProjectJsonPath(folder);
        backup = KDProjectPaths::getBackupJsonPath(folder);
    }
    if (!KDFileUtils::isFileExist(document)) return false;
    // A backup that exists is kept, so later edits of the document do not replace the earlier
    // state.
    if (!KDFileUtils::isFileExist(backup)) KDFileUtils::copyFile(document, backup);
    return true;
}

// ---- attributes in the project document

std::string KDProjectManager::projectDocumentPath(int32_t id, const std::string& selector) {
    // An empty selector means the current list. An empty result stands for a project without a
    // folder, which readProjectDocument turns into null.
    const std::string kind = selector.empty() ? currentQuery().selector : selector;
    const std::string folder = KDProjectPaths::getProjectDirectory(id, kind);
    return folder.empty() ? std::string() : KDProjectPaths::findProjectJsonPath(folder);
}

// Reads any attribute, not just the name: saveProjectRef asks it for "star". Only "name" has a
// substitute when the value is missing, and not when the document itself cannot be read.
std::string KDProjectManager::readProjectName(int32_t id, const std::string& key, const std::string& selector) {
    const nlohmann::json document = readProjectDocument(projectDocumentPath(id, selector));
    if (document.is_null()) return std::string();
    auto attributes = document.find("attributes");
    std::string value =
        attributes != document.end() && attributes->is_object() ? localizedJsonText(*attributes, key) : std::string();
    if (!value.empty()) return value;
    return key == "name" ? makeDefaultProjectName(id) : std::string();
}

bool KDProjectManager::writeProjectAttribute(int32_t id, const std::string& key, const std::string& value) {
    return writeProjectAttributes(id, {{key, value}});
}

// Needs a document that already has an "attributes" object; otherwise it returns false and writes
// nothing.
bool KDProjectManager::writeProjectAttributes(int32_t id, const std::map<std::string, std::string>& attributes,
                                              const std::string& selector) {
    const std::string path = projectDocumentPath(id, selector);
    nlohmann::json document = readProjectDocument(path);
    if (document.is_null()) return false;
    auto stored = document.find("attributes");
    if (stored == document.end() || !stored->is_object()) return false;
    bool changed = false;
    for (const auto& [key, value] : attributes) {
        auto current = stored->find(key);
        // A value held as an object of translations is no string, so it counts as different and is
        // replaced by the plain text.
        if (current != stored->end() && current->is_string() && current->get<std::string>() == value) continue;
        (*stored)[key] = value;
        changed = true;
    }
    // When every value was already stored, this is a success without touching the file.
    return !changed || writeJsonFile(path, document);
}

std::map<std::string, std::string> KDProjectManager::readProjectAttributes(int32_t id, const std::string& selector) {
    std::map<std::string, std::string> values;
    const nlohmann::json document = readProjectDocument(projectDocumentPath(id, selector));
    if (document.is_null()) return values;
    auto attributes = document.find("attributes");
    if (attributes == document.end() || !attributes->is_object()) return values;
    // Set before the loop, so that a value stored in the document replaces this default.
    values["maxInstances"] = "100";
    const std::string language = KDProjectRef::applicationLanguageCode();
    for (auto it = attributes->begin(); it != attributes->end(); ++it) {
        if (it->is_string()) {
            values[it.key()] = it->get<std::string>();
        } else if (it->is_object()) {
            // Of a translated value only the text in the application's language is taken; without
            // one the key is left out.
            auto text = it->find(language);
            if (text != it->end() && text->is_string()) values[it.key()] = text->get<std::string>();
        }
    }
    return values;
}

std::string KDProjectManager::makeDefaultProjectName(int32_t id) {
    // Ids from the base up show only their offset, so 20000007 gets the number 7, while 42 stays
    // 42.
    return translate("project") + std::to_string(id >= localProjectBase ? id - localProjectBase : id);
}

// ---- whether a remix is worth sharing

double KDProjectManager::compareWithOriginal(KDProjectRef* project) {
    // Measures how far a remix has moved from its source: 0.0 for the same program, growing with
    // the difference. A project or document that cannot be found also gives 0.0.
    if (!project) return 0.0;
    const int32_t original = project->originalProjectId;
    // Without an original, or with one in the id range between lessons and shared works, no source
    // is looked up and the remix counts as fully different.
    if (original <= 0 || (original >= kLessonIdEnd && original <= KDProjectRef::SHARED_ID_BASE)) return 1.0;

    const std::string folder = KDProjectPaths::getProjectDirectory(project->id, currentQuery().selector);
    if (folder.empty()) return 0.0;
    // A lesson or content project lies where its row's list keeps it, a server work among the works.
    std::string sourceSelector = "works";
    if (original < kLessonIdEnd) {
        sourceSelector = projectDatabase
                             ? projectDatabase->findSelectorNameById(projectDatabase->findProjectById(original).selector_id)
                             : std::string();
    }
    const std::string sourceFolder = KDProjectPaths::getProjectDirectory(original, sourceSelector);

    bool ownExists = false;
    const std::string own = readIfExists(KDProjectPaths::findProjectJsonPath(folder), ownExists);
    bool sourceExists = false;
    std::string source = sourceFolder.empty() ? std::string() : readIfExists(KDProjectPaths::findProjectJsonPath(sourceFolder), sourceExists);
    // The source's own document is preferred; if it is absent, the original kept in the remix's
    // folder is tried, then the backup there.
    if (!sourceExists) source = readIfExists(KDProjectPaths::getOriginalJsonPath(folder), sourceExists);
    if (!sourceExists) source = readIfExists(KDProjectPaths::findBackupJsonPath(folder), sourceExists);
    if (!ownExists || !sourceExists) return 0.0;

    const std::vector<uint64_t> mine = KDShareMeasures::collectProgramFingerprints(own);
    const std::vector<uint64_t> theirs = KDShareMeasures::collectProgramFingerprints(source);
    // Handled apart, since the division below needs a smaller size above zero: two empty programs
    // are alike, an empty and a filled one differ.
    if (mine.empty() || theirs.empty()) return mine.size() != theirs.size() ? 1.0 : 0.0;
    std::vector<uint64_t> both;
    // set_union needs sorted input, so collectProgramFingerprints has to return its values in
    // ascending order. A fingerprint found in both programs is not counted twice.
    std::set_union(mine.begin(), mine.end(), theirs.begin(), theirs.end(), std::back_inserter(both));
    const size_t smaller = std::min(mine.size(), theirs.size());
    // Four fingerprints against three that are all among them give 4 / 3 - 1, about 0.33. Three
    // against three with none in common give 6 / 3 - 1 = 1. The result can pass 1: ten that
    // contain all of two give 4.
    return static_cast<double>(both.size()) / static_cast<double>(smaller) - 1.0;
}
