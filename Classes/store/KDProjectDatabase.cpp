/*
 * Keeps an SQLite index of the projects, with their selectors, classrooms, assignments and the
 * last local project id handed out. A sync reads the JSON list files, drops entries whose folder
 * is gone, writes the remaining ones into the projects table and rewrites a list only if something
 * was dropped. Queries go through exec with one function that binds parameters and, for reads, one
 * that takes the rows. The connection and the cache of selector ids are shared state behind a
 * recursive mutex, so locking methods can call one another. Where the list files are locked too,
 * their mutex comes first.
 */
#include "store/KDProjectDatabase.h"

#include <sqlite3.h>

#include <cmath>
#include <ctime>

#include <nlohmann/json.hpp>

#include "foundation/KDFileUtils.h"
#include "foundation/KDJson.h"
#include "foundation/KDLog.h"
#include "foundation/KDNumberUtils.h"
#include "foundation/KDTimeUtils.h"
#include "store/KDProjectPaths.h"

namespace {

// Key of the single row in the sequences table that holds the last local project id; the three
// methods on new project ids must use the same key.
constexpr const char* sequenceName = "project";

void bindText(sqlite3_stmt* statement, int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call. That is needed because a
    // caller may pass a temporary: binding sequenceName builds a std::string that is gone before
    // the statement runs. The explicit length means that no terminator is searched for.
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// name, selector_id, original_id, star, shared_id, liked, contest_barcode, project_token from the index on.
void bindRowColumns(sqlite3_stmt* statement, int first, const KDProjectDatabase::Project& project) {
    // Fills eight consecutive placeholders, so the SQL must list the columns in this order. The
    // insert starts at 2, after the id, and fills 2 to 9; the update starts at 1 and fills 1 to 8.
    // Their own date and id bindings use the places left over, so a new column here shifts those
    // too.
    bindText(statement, first, project.name);
    sqlite3_bind_int(statement, first + 1, project.selector_id);
    sqlite3_bind_int(statement, first + 2, project.original_id);
    sqlite3_bind_int(statement, first + 3, project.star);
    sqlite3_bind_int(statement, first + 4, project.shared_id);
    sqlite3_bind_int(statement, first + 5, project.liked);
    bindText(statement, first + 6, project.contest_barcode);
    bindText(statement, first + 7, project.project_token);
}

std::string columnText(sqlite3_stmt* statement, int index) {
    // The text is fetched before its length: sqlite3_column_bytes then counts the bytes of the
    // UTF-8 form just produced. NULL becomes an empty text, which matters for contest_barcode and
    // project_token, since these columns were added without a default and are NULL in rows older
    // than them.
    const unsigned char* text = sqlite3_column_text(statement, index);
    if (text == nullptr) return std::string();
    const auto length = static_cast<size_t>(sqlite3_column_bytes(statement, index));
    return std::string(reinterpret_cast<const char*>(text), length);
}

// original_id, shared_id, liked, contest_barcode, project_token from the column on.
void readLinkColumns(sqlite3_stmt* statement, int first, KDProjectDatabase::Project& project) {
    // Reads five neighbouring columns, so each SELECT that uses this must name them together and
    // in this order. The start differs: 2 after id and name or after name and star, 3 after id,
    // name and star.
    project.original_id = sqlite3_column_int(statement, first);
    project.shared_id = sqlite3_column_int(statement, first + 1);
    project.liked = sqlite3_column_int(statement, first + 2);
    project.contest_barcode = columnText(statement, first + 3);
    project.project_token = columnText(statement, first + 4);
}

// The local calendar date of the moment as year * 10000 + month * 100 + day.
int32_t localDate(int64_t seconds) {
    std::time_t moment = static_cast<std::time_t>(seconds);
    // localtime_r fills a local structure instead of the shared one of localtime, so threads do
    // not overwrite each other's result.
    std::tm local{};
    if (localtime_r(&moment, &local) == nullptr) return 0;
    // tm_year counts from 1900 and tm_mon from 0: 124, 2 and 5 give 2024 * 10000 + 3 * 100 + 5 =
    // 20240305. Such numbers sort in calendar order, which lets the SQL compare dates with a plain
    // "<".
    return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

// The date written whenever a project row is inserted, updated or given a new size.
int32_t today() { return localDate(currentTimeSeconds()); }

// A list entry the rows can be built from: an object whose "id" is a text and whose "name" is a text or
// an object of texts by language.
bool isUsableEntry(const nlohmann::json& entry) {
    if (!entry.is_object()) return false;
    // find is called only after the object check above, and the types are tested here so that
    // syncList can read "id" as a text without an exception.
    auto id = entry.find("id");
    auto name = entry.find("name");
    return id != entry.end() && id->is_string() && name != entry.end() && (name->is_string() || name->is_object());
}

// List files hold their numbers as texts: "star":"3" is converted, while a missing key or a value
// of another type, such as the bare number 3, counts as 0.
int32_t entryNumber(const nlohmann::json& entry, const char* key) {
    auto found = entry.find(key);
    return found != entry.end() && found->is_string() ? toInt(found->get<std::string>()) : 0;
}

// A missing key and a value that is no text both give an empty text, so an optional field never
// makes an entry unusable.
std::string entryText(const nlohmann::json& entry, const char* key) {
    auto found = entry.find(key);
    return found != entry.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The first column of the first row of a sum over an id range; 0 without rows.
int32_t sumInRange(const char* tag, sqlite3* db, const char* sql, int32_t first, int32_t last) {
    // SQL sum gives one row holding NULL when no id matches, and sqlite3_column_int reads NULL as
    // 0. The start value covers the case that no row arrives at all.
    int32_t sum = 0;
    KDDatabase::exec(
        tag, db, sql,
        [first, last](sqlite3_stmt* statement) {
            // The statement must have the lower bound as its first placeholder and the upper as
            // its second; the statements passed in count both ends as inside the range.
            sqlite3_bind_int(statement, 1, first);
            sqlite3_bind_int(statement, 2, last);
        },
        [&sum](sqlite3_stmt* statement) {
            sum = sqlite3_column_int(statement, 0);
            return true;
        });
    return sum;
}

}  // namespace

// The only result of a failed open is a null pointer: the half-built object is deleted here, so
// the caller has nothing to release. On success the caller receives the raw pointer made by new.
KDProjectDatabase* KDProjectDatabase::create(const std::string& folder) {
    auto* database = new KDProjectDatabase();
    if (!database->open(folder)) {
        delete database;
        return nullptr;
    }
    return database;
}

KDProjectDatabase::~KDProjectDatabase() {
    // The check lets create delete an object that never got a connection.
    if (db) {
        sqlite3_close(db);
        db = nullptr;
    }
}

std::string KDProjectDatabase::getFileName() { return "projects.db"; }

// Lets a caller run several methods as one step, as long as it keeps the returned lock. The mutex
// is recursive, so those methods can lock it again on the same thread. A caller that also needs
// the list files must take listFilesMutex before this, the order sync uses; the opposite order
// could deadlock with it.
std::unique_lock<std::recursive_mutex> KDProjectDatabase::hold() { return std::unique_lock<std::recursive_mutex>(mutex); }

std::recursive_mutex& KDProjectDatabase::listFilesMutex() {
    // A function-local static is one mutex for the whole process, shared by all database objects,
    // and its first construction is thread-safe.
    static std::recursive_mutex lists;
    return lists;
}

// Each step holds a version, the statements that apply it and those that take it back. Order
// matters, as later steps alter tables made by earlier ones. The versions have 13 or 14 digits, so
// they ascend as texts but not as numbers. ADD COLUMN has no IF NOT EXISTS form in SQLite, so such
// a step fails if it runs twice. A new NOT NULL column needs a default because rows may already
// exist.
std::vector<KDDatabase::Migration> KDProjectDatabase::getMigrations() {
    return {
        {"20160713000000",
         {"CREATE TABLE IF NOT EXISTS selectors (id INTEGER PRIMARY KEY AUTOINCREMENT, name CHAR(255) NOT NULL)",
          "\n    CREATE TABLE IF NOT EXISTS projects (\n      id INTEGER PRIMARY KEY NOT NULL,\n"
          "      name CHAR(255) NOT NULL DEFAULT '',\n      selector_id INTEGER NOT NULL,\n"
          "      original_id INTEGER NOT NULL DEFAULT 0,\n      star INTEGER NOT NULL DEFAULT 0\n    )"},
         {"DROP TABLE IF EXISTS selectors", "DROP TABLE IF EXISTS projects"}},
        {"20160713000001",
         {"CREATE INDEX IF NOT EXISTS selectors_name_index on selectors(name)",
          "CREATE INDEX IF NOT EXISTS projects_star_index on projects(star)"},
         {"DROP INDEX IF EXISTS selectors_name_index", "DROP INDEX IF EXISTS projects_star_index"}},
        {"20170519000000",
         {"CREATE TABLE IF NOT EXISTS sequences (name CHAR(255) NOT NULL, id INTEGER NOT NULL)"},
         {"DROP TABLE IF EXISTS sequences"}},
        {"2017120900000", {"ALTER TABLE projects ADD COLUMN shared_id INTEGER NOT NULL DEFAULT 0"}, {""}},
        {"20180802000000",
         {"ALTER TABLE projects ADD COLUMN liked INTEGER NOT NULL DEFAULT 0",
          "CREATE INDEX IF NOT EXISTS projects_liked_index on projects(liked)"},
         {"DROP INDEX IF EXISTS projects_liked_index"}},
        {"20190906000000",
         {"ALTER TABLE projects ADD COLUMN contest_barcode CHAR(255)",
          "CREATE INDEX IF NOT EXISTS projects_contest_barcode_index on projects(contest_barcode)"},
         {"DROP INDEX IF EXISTS projects_contest_barcode_index"}},
        {"2020022500000",
         {"ALTER TABLE projects ADD COLUMN project_token CHAR(255)",
          "CREATE INDEX IF NOT EXISTS projects_project_token_index on projects(project_token)"},
         {"DROP INDEX IF EXISTS projects_project_token_index"}},
        {"2020040400001",
         {"ALTER TABLE projects ADD COLUMN kbytes INTEGER NOT NULL DEFAULT 0",
          "CREATE INDEX IF NOT EXISTS projects_kbytes_index on projects(kbytes)"},
         {"DROP INDEX IF EXISTS projects_kbytes_index"}},
        {"2020040400002",
         {"ALTER TABLE projects ADD COLUMN date INTEGER NOT NULL DEFAULT 0",
          "CREATE INDEX IF NOT EXISTS projects_atime_index on projects(date)"},
         {"DROP INDEX IF EXISTS projects_atime_index"}},
        {"2020080300002",
         {"\n    CREATE TABLE IF NOT EXISTS assignments (\n      id TEXT PRIMARY KEY,\n"
          "      project_id INTEGER NOT NULL DEFAULT 0,\n      classroom_id TEXT\n    )",
          "\n    CREATE TABLE IF NOT EXISTS classrooms (\n      id TEXT PRIMARY KEY,\n      name TEXT,\n"
          "      description TEXT\n    )"},
         {"DROP TABLE IF EXISTS assignments", "DROP TABLE IF EXISTS classrooms"}},
        {"2020080300003",
         {"CREATE INDEX IF NOT EXISTS assignments_classroom_index on assignments(classroom_id)"},
         {"DROP INDEX IF EXISTS assignments_classroom_index"}},
        {"2021041400001",
         {"ALTER TABLE classrooms ADD COLUMN updated_at INTEGER NOT NULL DEFAULT 0",
          "CREATE INDEX IF NOT EXISTS classrooms_updated_at_index on classrooms(updated_at)"},
         {"DROP INDEX IF EXISTS classrooms_updated_at_index"}},
    };
}

int32_t KDProjectDatabase::daysAgoToDate(int32_t value) {
    // Accepts a number of days or a finished date: 20240305 is above the limit and comes back
    // unchanged, while 7 becomes the local date seven times 86400 seconds ago.
    if (value > 19700000) return value;
    // The value is widened before the multiplication, because from 24856 days on the product no
    // longer fits into 32 bits.
    return localDate(currentTimeSeconds() - static_cast<int64_t>(value) * 86400);
}

// ---- list files

KDProjectDatabase::ListFile KDProjectDatabase::readListFile(const std::string& path, nlohmann::json& list) {
    // Cleared first, so that a caller who passes a used variable sees null and not old content
    // after each of the early returns.
    list = nullptr;
    if (!KDFileUtils::isFileExist(path)) return ListFile::Missing;
    std::string text;
    if (!KDFileUtils::readFile(path, text)) return ListFile::Unreadable;
    // A file of nothing but white space counts as missing, not as unreadable. The difference
    // matters to syncList, which reports failure only for content it could not read or parse.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return ListFile::Missing;
    // parseJson gives null only for a syntax error: a JSON null reads as an empty text.
    list = parseJson(text);
    return list.is_null() ? ListFile::Unreadable : ListFile::Read;
}

// A list has two accepted shapes: a bare array of entries, or an object with the entries under
// "projects". This test tells an empty list from a document of another shape; getProjectsArray
// returns an empty array for both.
bool KDProjectDatabase::isListDocument(const nlohmann::json& list) {
    if (list.is_array()) return true;
    if (!list.is_object()) return false;
    auto projects = list.find("projects");
    return projects != list.end() && projects->is_array();
}

// Returns a reference into the given document, not a copy, so it holds only while that document
// lives and is not changed.
const nlohmann::json& KDProjectDatabase::getProjectsArray(const nlohmann::json& list) {
    // Static, because the function returns a reference and an array local to the call would be
    // gone by then.
    static const nlohmann::json emptyJsonArray = nlohmann::json::array();
    if (list.is_array()) return list;
    if (list.is_object()) {
        auto projects = list.find("projects");
        if (projects != list.end() && projects->is_array()) return *projects;
    }
    return emptyJsonArray;
}

nlohmann::json KDProjectDatabase::setProjectsArray(const nlohmann::json& list, const nlohmann::json& projects) {
    // A bare array is replaced as a whole. For an object only "projects" is exchanged in a copy,
    // so its other members survive the rewrite.
    if (!list.is_object()) return projects;
    nlohmann::json replaced = list;
    replaced["projects"] = projects;
    return replaced;
}

bool KDProjectDatabase::sync(const std::map<std::string, std::string>& lists) {
    // The list files a sync may rewrite are locked before the database, as every writer of them does.
    std::lock_guard<std::recursive_mutex> listsHeld(listFilesMutex());
    std::lock_guard<std::recursive_mutex> held(mutex);
    const char* tag = "KDProjectDatabase::sync";
    // One transaction spans all the lists, which spares a commit per row. It is ended the same way
    // whether or not a list failed; a failure shows only in the return value.
    beginTransaction(tag);
    bool synced = true;
    // syncList stands left of && so that it runs for each list even after a failure; with the
    // operands swapped, the first failure would skip the rest. The map goes through selectors in
    // name order, so a project id found in two lists ends up with the later selector.
    for (const auto& [selector, path] : lists) synced = syncList(selector, path) && synced;
    endTransaction(tag, true);
    return synced;
}

// Brings one list file into the table. An absent file, a blank one and one without entries are no
// failure. Dropped entries disappear from the list file only; no row is deleted here.
bool KDProjectDatabase::syncList(const std::string& selector, const std::string& path) {
    std::lock_guard<std::recursive_mutex> held(mutex);
    if (!KDFileUtils::isFileExist(path)) return true;
    int32_t selectorId = ensureSelectorId(selector);
    if (selectorId == 0) return true;
    nlohmann::json list;
    ListFile found = readListFile(path, list);
    // Returning before anything is written leaves a file that cannot be read or parsed as it is,
    // instead of replacing it with an empty list.
    if (found == ListFile::Unreadable) return false;
    // This refers into `list`, so the loop gathers what remains in a separate array and leaves
    // `list` unchanged until the end.
    const nlohmann::json& entries = getProjectsArray(list);
    if (entries.empty()) return true;

    bool removed = false;
    nlohmann::json kept = nlohmann::json::array();
    for (const nlohmann::json& entry : entries) {
        if (!isUsableEntry(entry)) {
            removed = true;
            continue;
        }
        Project project;
        project.id = toInt(entry["id"].get<std::string>());
        // Without a known folder (no application, or a user name that cannot be a folder) the entry is
        // kept: only a folder that is known to be gone drops it.
        std::string folder = KDProjectPaths::getProjectDirectory(project.id, selector);
        if (!folder.empty() && !KDFileUtils::isDirectoryExist(folder)) {
            removed = true;
            continue;
        }
        kept.push_back(entry);
        project.name = localizedJsonText(entry, "name");
        project.selector_id = selectorId;
        project.original_id = entryNumber(entry, "originalProjectId");
        project.star = entryNumber(entry, "star");
        project.shared_id = entryNumber(entry, "sharedProjectId");
        project.liked = entryNumber(entry, "liked");
        project.contest_barcode = entryText(entry, "contestBarcode");
        project.project_token = entryText(entry, "project_token");
        // The lookup sets the id only when a row was found, so a match means that the row exists.
        // If a list names the same id twice, the second entry updates the row the first one made,
        // and its values win.
        if (findProjectById(project.id).id != project.id) {
            insertProject(project);
        } else {
            updateProject(project);
        }
    }
    // The file is written only if an entry was dropped, so a sync that finds nothing to remove
    // leaves it untouched.
    if (!removed) return true;
    // Replaces the file in one step, so that an interrupted write does not leave half a list. The
    // kept entries go back as they were read, with fields the table does not store.
    return KDFileUtils::writeStringAtomically(path, serializeJson(setProjectsArray(list, kept)));
}

// Turns each selector name into the path of its list in the database's folder: "a" becomes
// directory + "/a.json". A name given twice is synced once, because the names are map keys.
bool KDProjectDatabase::syncContent(const std::vector<std::string>& names) {
    std::map<std::string, std::string> lists;
    for (const std::string& name : names) lists[name] = directory + "/" + name + ".json";
    return sync(lists);
}

// ---- selectors

bool KDProjectDatabase::insertSelector(const std::string& name) {
    // The name column has no unique constraint, so a second insert of a name would make a second
    // selector. ensureSelectorId avoids that by looking first.
    std::lock_guard<std::recursive_mutex> held(mutex);
    return exec("KDProjectDatabase::insertSelector", db, "INSERT INTO selectors (name) VALUES(?)",
                [&name](sqlite3_stmt* statement) { bindText(statement, 1, name); });
}

std::string KDProjectDatabase::findSelectorNameById(int32_t id) {
    std::lock_guard<std::recursive_mutex> held(mutex);
    // Stays empty when no selector has the id.
    std::string name;
    exec("KDProjectDatabase::findSelectorNameById", db, "SELECT name FROM selectors where id = ? LIMIT 1",
         [id](sqlite3_stmt* statement) { sqlite3_bind_int(statement, 1, id); },
         [&name](sqlite3_stmt* statement) {
             name = columnText(statement, 0);
             return true;
         });
    return name;
}

int32_t KDProjectDatabase::findSelectorIdByName(const std::string& name) {
    std::lock_guard<std::recursive_mutex> held(mutex);
    // The cache spares a query on each lookup by name. It relies on a selector keeping its id for
    // as long as this object lives.
    auto cached = selectorIds.find(name);
    if (cached != selectorIds.end()) return cached->second;
    int32_t id = 0;
    exec("KDProjectDatabase::findSelectorIdByName", db, "SELECT id FROM selectors where name = ? LIMIT 1",
         [&name](sqlite3_stmt* statement) { bindText(statement, 1, name); },
         [&id](sqlite3_stmt* statement) {
             id = sqlite3_column_int(statement, 0);
             return true;
         });
    // Only ids that were found are remembered. A cached 0 would hide a selector inserted
    // afterwards, and ensureSelectorId looks again right after its insert.
    if (id != 0) selectorIds[name] = id;
    return id;
}

// Looks the name up, inserts it if it is unknown, then reads the id SQLite assigned. The lock
// covers all three steps, so two threads using this object cannot both insert the name. Assigned
// ids start at 1, which leaves 0 free to mean failure.
int32_t KDProjectDatabase::ensureSelectorId(const std::string& name) {
    std::lock_guard<std::recursive_mutex> held(mutex);
    int32_t id = findSelectorIdByName(name);
    if (id != 0) return id;
    if (!insertSelector(name)) return 0;
    return findSelectorIdByName(name);
}

int32_t KDProjectDatabase::countSelectors() {
    std::lock_guard<std::recursive_mutex> held(mutex);
    int32_t count = 0;
    exec("KDProjectDatabase::countSelectors", db, "SELECT count(id) FROM selectors", nullptr,
         [&count](sqlite3_stmt* statement) {
             count = sqlite3_column_int(statement, 0);
             return true;
         });
    return count;
}

// ---- projects

int32_t KDProjectDatabase::findProjectsInSelector(const std::string& name,
                                                  const std::function<void(Project*)>& callback) {
    // Only a lookup: asking for an unknown selector gives 0 projects and does not create the
    // selector.
    int32_t selectorId = findSelectorIdByName(name);
    if (selectorId < 1) return 0;
    int32_t count = 0;
    exec("KDProjectDatabase::findProjectsInSelector", db,
         "SELECT id,name,original_id,shared_id,liked,contest_barcode,project_token FROM projects WHERE selector_id = ?",
         [selectorId](sqlite3_stmt* statement) { sqlite3_bind_int(statement, 1, selectorId); },
         [&](sqlite3_stmt* statement) {
             // Each row is built in a local variable, so the pointer given to the callback is good
             // only during that call; a callback must copy what it wants to keep. The star is not
             // selected and keeps its default.
             Project project;
             project.id = sqlite3_column_int(statement, 0);
             project.name = columnText(statement, 1);
             project.selector_id = selectorId;
             readLinkColumns(statement, 2, project);
             ++count;
             // Without a callback the method just counts the rows.
             if (callback) callback(&project);
             // False asks for the next row; the lookups of a single row return true instead.
             return false;
         });
    return count;
}

int32_t KDProjectDatabase::findLikedProjects(const std::function<void(Project*)>& callback) {
    // The lock stays held while the callback runs. The callback may use this database on the same
    // thread, but other threads wait until the listing ends.
    std::lock_guard<std::recursive_mutex> held(mutex);
    int32_t count = 0;
    exec("KDProjectDatabase::findLikedProjects", db, "SELECT id,name,liked FROM projects WHERE 0 < liked", nullptr,
         [&](sqlite3_stmt* statement) {
             // Only id, name and liked are filled, so this object must not be handed to
             // updateProject, which would overwrite the other columns with defaults.
             Project project;
             project.id = sqlite3_column_int(statement, 0);
             project.name = columnText(statement, 1);
             project.liked = sqlite3_column_int(statement, 2);
             ++count;
             if (callback) callback(&project);
             return false;
         });
    return count;
}

std::vector<KDProjectDatabase::Project> KDProjectDatabase::getProjectsInSelector(const std::string& name) {
    std::lock_guard<std::recursive_mutex> held(mutex);
    std::vector<Project> projects;
    int32_t selectorId = findSelectorIdByName(name);
    if (selectorId < 1) return projects;
    exec("KDProjectDatabase::getProjectsInSelector", db,
         "SELECT id,name,star,original_id,shared_id,liked,contest_barcode,project_token FROM projects "
         "WHERE selector_id = ?",
         [selectorId](sqlite3_stmt* statement) { sqlite3_bind_int(statement, 1, selectorId); },
         [&](sqlite3_stmt* statement) {
             Project project;
             project.id = sqlite3_column_int(statement, 0);
             project.name = columnText(statement, 1);
             project.star = sqlite3_column_int(statement, 2);
             // Starts at 3 because this SELECT also reads the star, ahead of the five shared
             // columns.
             readLinkColumns(statement, 3, project);
             project.selector_id = selectorId;
             projects.push_back(project);
             return false;
         });
    return projects;
}

KDProjectDatabase::Project KDProjectDatabase::findProjectById(int32_t id) {
    std::lock_guard<std::recursive_mutex> held(mutex);
    Project project;
    exec("KDProjectDatabase::findProjectById", db,
         "SELECT name,star,original_id,shared_id,liked,contest_barcode,project_token,selector_id FROM projects "
         "WHERE id = ?",
         [id](sqlite3_stmt* statement) { sqlite3_bind_int(statement, 1, id); },
         [&](sqlite3_stmt* statement) {
             // Set from the argument and only when a row arrives; without one the caller gets a
             // default Project, and comparing its id with the one asked for shows that nothing was
             // found.
             project.id = id;
             project.name = columnText(statement, 0);
             project.star = sqlite3_column_int(statement, 1);
             readLinkColumns(statement, 2, project);
             // Column 7 follows name, star and the five link columns at 2 to 6.
             project.selector_id = sqlite3_column_int(statement, 7);
             return true;
         });
    return project;
}

// The id comes from the caller and is the primary key, so inserting one that already has a row
// fails. The size is not given and starts at its column default of 0.
bool KDProjectDatabase::insertProject(const Project& project) {
    std::lock_guard<std::recursive_mutex> held(mutex);
    return exec("KDProjectDatabase::insertProject", db,
                "INSERT INTO projects (id,name,selector_id,original_id,star,shared_id,liked,contest_barcode,"
                "project_token,date) VALUES(?,?,?,?,?,?,?,?,?,?)",
                [&project](sqlite3_stmt* statement) {
                    sqlite3_bind_int(statement, 1, project.id);
                    bindRowColumns(statement, 2, project);
                    sqlite3_bind_int(statement, 10, today());
                });
}

// Writes all the descriptive columns, so the caller must pass a complete Project, not one with
// just the changed field. The stored size is left alone. An id without a row changes nothing,
// which SQL does not treat as an error.
bool KDProjectDatabase::updateProject(const Project& project) {
    std::lock_guard<std::recursive_mutex> held(mutex);
    return exec("KDProjectDatabase::updateProject", db,
                "UPDATE projects SET name=?,selector_id=?,original_id=?,star=?,shared_id=?,liked=?,contest_barcode=?,"
                "project_token=?,date=? WHERE id=?",
                [&project](sqlite3_stmt* statement) {
                    bindRowColumns(statement, 1, project);
                    sqlite3_bind_int(statement, 9, today());
                    sqlite3_bind_int(statement, 10, project.id);
                });
}

bool KDProjectDatabase::deleteProject(int32_t id) {
    std::lock_guard<std::recursive_mutex> held(mutex);
    return exec("KDProjectDatabase::deleteProject", db, "DELETE FROM projects WHERE id = ?",
                [id](sqlite3_stmt* statement) { sqlite3_bind_int(statement, 1, id); });
}

bool KDProjectDatabase::deleteProjectsInRange(int32_t first, int32_t last) {
    std::lock_guard<std::recursive_mutex> held(mutex);
    // Both ends belong to the range: 5 and 7 delete 5, 6 and 7. If first is greater than last, no
    // row matches.
    return exec("KDProjectDatabase::deleteProjectsInRange", db, "DELETE FROM projects WHERE ?<=id AND id<=?",
                [first, last](sqlite3_stmt* statement) {
                    sqlite3_bind_int(statement, 1, first);
                    sqlite3_bind_int(statement, 2, last);
                });
}

bool KDProjectDatabase::updateProjectDate(int32_t id, int32_t daysAgo) {
    std::lock_guard<std::recursive_mutex> held(mutex);
    return exec("KDProjectDatabase::updateProjectDate", db, "UPDATE projects SET date=? WHERE id=?",
                [id, daysAgo](sqlite3_stmt* statement) {
                    // Because of the conversion the argument may be a number of days or a date
                    // such as 20240305.
                    sqlite3_bind_int(statement, 1, daysAgoToDate(daysAgo));
                    sqlite3_bind_int(statement, 2, id);
                });
}

bool KDProjectDatabase::updateProjectKbytes(int32_t id, int64_t bytes) {
    std::lock_guard<std::recursive_mutex> held(mutex);
    // Rounds to the nearest kilobyte, with halves going up for positive sizes: 1536 bytes are 1.5
    // and stored as 2, while 400 bytes are stored as 0.
    const auto kbytes = static_cast<int32_t>(std::lround(static_cast<double>(bytes) / 1024.0));
    return exec("KDProjectDatabase::updateProjectKbytes", db, "UPDATE projects SET kbytes=?,date=? WHERE id=?",
                [id, kbytes](sqlite3_stmt* statement) {
                    sqlite3_bind_int(statement, 1, kbytes);
                    // Recording a size also counts as use of the project, so it no longer appears
                    // among the old ones until enough days have passed.
                    sqlite3_bind_int(statement, 2, today());
                    sqlite3_bind_int(statement, 3, id);
                });
}

int32_t KDProjectDatabase::countStarsInRange(int32_t first, int32_t last) {
    std::lock_guard<std::recursive_mutex> held(mutex);
    return sumInRange("KDProjectDatabase::countStarsInRange", db,
                      "SELECT sum(star) FROM projects WHERE ?<=id AND id<=?", first, last);
}

int32_t KDProjectDatabase::countStarsInSelector(const std::string& name) {
    std::lock_guard<std::recursive_mutex> held(mutex);
    int32_t selectorId = findSelectorIdByName(name);
    // An unknown selector has no stars, and none is created by asking.
    if (selectorId < 1) return 0;
    int32_t sum = 0;
    exec("KDProjectDatabase::countStarsInSelector", db, "SELECT sum(star) FROM projects WHERE selector_id = ?",
         [selectorId](sqlite3_stmt* statement) { sqlite3_bind_int(statement, 1, selectorId); },
         [&sum](sqlite3_stmt* statement) {
             sum = sqlite3_column_int(statement, 0);
             return true;
         });
    return sum;
}

// Adds the rounded sizes recorded by updateProjectKbytes; a project whose size was not recorded
// yet counts as 0.
int32_t KDProjectDatabase::countKbytesInRange(int32_t first, int32_t last) {
    std::lock_guard<std::recursive_mutex> held(mutex);
    return sumInRange("KDProjectDatabase::countKbytesInRange", db,
                      "SELECT sum(kbytes) FROM projects WHERE ?<=id AND id<=?", first, last);
}

std::vector<KDProjectDatabase::Project> KDProjectDatabase::getProjectsOlderThanInRange(int32_t daysAgo, int32_t first,
                                                                                       int32_t last, int32_t limit) {
    std::vector<Project> projects;
    // The comparison is strict: with 7 days on 20240520 the limit is 20240513, and a project of
    // that very day is not returned. Rows that existed before the date column have date 0 and
    // count as old. Without an ORDER BY, a limit does not promise the oldest projects first.
    exec("KDProjectDatabase::getProjectsOlderThanInRange", db,
         "SELECT id FROM projects WHERE date<? AND ?<=id AND id<=? LIMIT ?",
         [=](sqlite3_stmt* statement) {
             sqlite3_bind_int(statement, 1, daysAgoToDate(daysAgo));
             sqlite3_bind_int(statement, 2, first);
             sqlite3_bind_int(statement, 3, last);
             sqlite3_bind_int(statement, 4, limit);
         },
         [&projects](sqlite3_stmt* statement) {
             // Only the id is filled; a caller that needs more has to look the project up.
             Project project;
             project.id = sqlite3_column_int(statement, 0);
             projects.push_back(project);
             return false;
         });
    return projects;
}

// ---- the local id sequence

int32_t KDProjectDatabase::incrementNewProjectId(int32_t delta) {
    // The lock covers both reading and writing the sequence, so two threads using this object
    // cannot receive the same id.
    std::lock_guard<std::recursive_mutex> held(mutex);
    bool found = false;
    int32_t id = -1;
    exec("KDProjectDatabase::incrementNewProjectId", db, "SELECT id FROM sequences WHERE name = ?",
         [](sqlite3_stmt* statement) { bindText(statement, 1, sequenceName); },
         [&](sqlite3_stmt* statement) {
             found = true;
             id = sqlite3_column_int(statement, 0);
             return true;
         });
    // Without a row in the sequence the result is -1, and a negative stored value is returned
    // unchanged; in both cases nothing is written. insertNewProjectId has to set a start first.
    if (!found || id < 0) return id;
    // The stored number is the last id handed out: with 100 stored and a delta of 1, the result
    // and the new stored value are 101.
    const int32_t next = id + delta;
    // An id that is not recorded would be handed out again by the next call.
    const bool written = exec("KDProjectDatabase::incrementNewProjectId", db, "UPDATE sequences SET id=? WHERE name = ?",
                              [next](sqlite3_stmt* statement) {
                                  sqlite3_bind_int(statement, 1, next);
                                  bindText(statement, 2, sequenceName);
                              });
    return written ? next : -1;
}

bool KDProjectDatabase::insertNewProjectId(int32_t id) {
    std::lock_guard<std::recursive_mutex> held(mutex);
    const char* tag = "KDProjectDatabase::insertNewProjectId";
    // One binder serves both statements because they use the numbered placeholders ?1 for the name
    // and ?2 for the id; with plain "?" the order would differ between them.
    auto bind = [id](sqlite3_stmt* statement) {
        bindText(statement, 1, sequenceName);
        sqlite3_bind_int(statement, 2, id);
    };
    // The sequences table has no unique name, so the insert adds the row only if there is none,
    // and the update then sets the value in either case. This keeps a single row however often the
    // method is called.
    return exec(tag, db,
                "INSERT INTO sequences (name,id) SELECT ?1,?2 WHERE NOT EXISTS (SELECT 1 FROM sequences WHERE name = ?1)",
                bind) &&
           exec(tag, db, "UPDATE sequences SET id=?2 WHERE name = ?1", bind);
}

bool KDProjectDatabase::giveBackNewProjectId(int32_t id) {
    std::lock_guard<std::recursive_mutex> held(mutex);
    // Steps back only if the id is still the last one handed out. With 101 stored, giving back 101
    // stores 100; if 102 has been handed out since, no row matches and the sequence stays, so 102
    // is not given twice.
    const bool ran = exec("KDProjectDatabase::giveBackNewProjectId", db,
                          "UPDATE sequences SET id=?1-1 WHERE name = ?2 AND id = ?1", [id](sqlite3_stmt* statement) {
                              sqlite3_bind_int(statement, 1, id);
                              bindText(statement, 2, sequenceName);
                          });
    // sqlite3_changes reports on the latest completed change of the connection. It is therefore
    // asked only if this update ran, and under the same lock, before another statement can alter
    // the count.
    return ran && sqlite3_changes(db) > 0;
}

// ---- classroom assignments and classrooms

int32_t KDProjectDatabase::findProjectIdByAssignmentId(const std::string& assignmentId) {
    std::lock_guard<std::recursive_mutex> held(mutex);
    // -1 stands for an unknown assignment, distinct from 0, the column's default for one without a
    // project.
    int32_t projectId = -1;
    exec("KDProjectDatabase::findProjectIdByAssignmentId", db, "SELECT project_id FROM assignments WHERE id = ?",
         [&assignmentId](sqlite3_stmt* statement) { bindText(statement, 1, assignmentId); },
         [&projectId](sqlite3_stmt* statement) {
             projectId = sqlite3_column_int(statement, 0);
             return true;
         });
    return projectId;
}

bool KDProjectDatabase::insertAssignment(const Assignment& assignment) {
    std::lock_guard<std::recursive_mutex> held(mutex);
    // The assignment id is the primary key, so a second insert with the same id fails and the
    // earlier link stays.
    return exec("KDProjectDatabase::insertAssignment", db,
                "INSERT INTO assignments (id,project_id,classroom_id) VALUES(?,?,?)",
                [&assignment](sqlite3_stmt* statement) {
                    bindText(statement, 1, assignment.id);
                    sqlite3_bind_int(statement, 2, assignment.project_id);
                    bindText(statement, 3, assignment.classroom_id);
                });
}

bool KDProjectDatabase::deleteAssignment(const std::string& assignmentId) {
    // Removes only the link; the project's own row is not touched.
    std::lock_guard<std::recursive_mutex> held(mutex);
    return exec("KDProjectDatabase::deleteAssignment", db, "DELETE FROM assignments WHERE id = ?",
                [&assignmentId](sqlite3_stmt* statement) { bindText(statement, 1, assignmentId); });
}

KDProjectDatabase::Classroom KDProjectDatabase::findClassroomById(const std::string& id) {
    std::lock_guard<std::recursive_mutex> held(mutex);
    Classroom classroom;
    exec("KDProjectDatabase::findClassroomById", db, "SELECT name,description FROM classrooms WHERE id = ?",
         [&id](sqlite3_stmt* statement) { bindText(statement, 1, id); },
         [&](sqlite3_stmt* statement) {
             // Filled only when a row was found, so a result whose id differs from the one asked
             // for means an unknown classroom.
             classroom.id = id;
             classroom.name = columnText(statement, 0);
             classroom.description = columnText(statement, 1);
             return true;
         });
    return classroom;
}

bool KDProjectDatabase::insertClassroom(const Classroom& classroom) {
    std::lock_guard<std::recursive_mutex> held(mutex);
    // updated_at is not set here and starts at 0. An id that already has a row makes the insert
    // fail; updateClassroom is for that case.
    return exec("KDProjectDatabase::insertClassroom", db, "INSERT INTO classrooms (id,name,description) VALUES(?,?,?)",
                [&classroom](sqlite3_stmt* statement) {
                    bindText(statement, 1, classroom.id);
                    bindText(statement, 2, classroom.name);
                    bindText(statement, 3, classroom.description);
                });
}

bool KDProjectDatabase::updateClassroom(const Classroom& classroom) {
    std::lock_guard<std::recursive_mutex> held(mutex);
    // Changes name and description only; the time kept by setClassroomUpdatedAt stays as it was.
    return exec("KDProjectDatabase::updateClassroom", db, "UPDATE classrooms SET name=?,description=? WHERE id=?",
                [&classroom](sqlite3_stmt* statement) {
                    bindText(statement, 1, classroom.name);
                    bindText(statement, 2, classroom.description);
                    bindText(statement, 3, classroom.id);
                });
}

int64_t KDProjectDatabase::getClassroomUpdatedAt(const std::string& id) {
    std::lock_guard<std::recursive_mutex> held(mutex);
    // 0 is returned both for an unknown classroom and for one whose time was not set yet.
    int64_t updatedAt = 0;
    exec("KDProjectDatabase::getClassroomUpdatedAt", db, "SELECT updated_at FROM classrooms WHERE id = ?",
         [&id](sqlite3_stmt* statement) { bindText(statement, 1, id); },
         [&updatedAt](sqlite3_stmt* statement) {
             // Read and written as 64 bits, since the 32-bit call would cut off larger values.
             updatedAt = sqlite3_column_int64(statement, 0);
             return true;
         });
    return updatedAt;
}

bool KDProjectDatabase::setClassroomUpdatedAt(const std::string& id, int64_t updatedAt) {
    std::lock_guard<std::recursive_mutex> held(mutex);
    // Only changes an existing row, so the classroom must be inserted first; otherwise nothing is
    // stored and getClassroomUpdatedAt goes on returning 0.
    return exec("KDProjectDatabase::setClassroomUpdatedAt", db, "UPDATE classrooms SET updated_at=? WHERE id=?",
                [&id, updatedAt](sqlite3_stmt* statement) {
                    sqlite3_bind_int64(statement, 1, updatedAt);
                    bindText(statement, 2, id);
                });
}
