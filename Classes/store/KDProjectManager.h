// KDProjectManager: one user's store of projects: the content catalogue, the projects database, the
// query stack that says which list is being shown, and the records kept in step with their database
// rows and list entries. Made on first use for a user object (forUser), which owns it. Fetching, the project tasks
// on worker threads and sharing are still to come. Main thread, and one worker task at
// a time for the operations that say so.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "foundation/KDObject.h"
#include "foundation/Settings.h"

class KDProjectDatabase;
class KDProjectRef;
class KDUser;

class KDProjectManager : public KDObject {
public:
    // The first argument of every completion.
    enum Result : int32_t {
        Success = 0,
        Canceled = 1,
        NotFound = 2,
        NotSignedIn = 3,
        InvalidParameters = 4,
        ServerError = 5,
        SizeTooLarge = 6,
        Error = 7,
    };

    // One element of the query stack: which list is shown, on which page, with which search.
    struct Query {
        uint32_t kind = 0;   // 0 home, 1 featured works, 2 liked works, 3 a project opened, 4 a search
        int32_t sortOrder = 0;
        std::string selector;
        int32_t reviewIndex = 0;
        int32_t currentPage[2] = {1, 1};
        int32_t totalPages[2] = {1, 1};
        std::map<std::string, std::string> searchParameters;
    };

    // The manager of the user whose data lives in the folder (its "projects.db" is opened there; an
    // empty folder opens none), showing the user's own works.
    explicit KDProjectManager(const std::string& userDataDirectory = std::string());
    ~KDProjectManager() override;
    const char* getClassName() const override;

    // The user's manager, made on first use and owned by the user object; null for a null user.
    static KDProjectManager* forUser(KDUser* user);
    // The current user's manager; null when there is no current user.
    static KDProjectManager* current();

    // ---- contents and the query stack
    // Reads the settings' content catalogue again (its texts follow the interface language), then
    // empties `contents` and fills it from the catalogue's records in order; a later record of a name
    // replaces an earlier one.
    void reloadContents();
    // The last query; a default one is pushed first when the stack is empty.
    Query& currentQuery();
    // A copy of the current query with the kind; nothing when both it and the current kind are 3.
    void pushQuery(uint32_t kind);
    void popQuery();
    // Shows the content's list on the current query: a content name becomes its selector, and a name
    // other than the current selector resets the sort order, pages and search (a name that is no content
    // leaves the selector as it was). Nothing for the current selector.
    void setSelector(const std::string& name);
    // The record of the name when it is a content, else the current query's selector's record (an empty
    // name gives that too). A selector that names no content gives an empty record of kind MINE.
    const Settings::Content& getContent(const std::string& name);
    // The databases that hold the rows of the named list ("" the current selector's): the user's, and
    // for the public lists ("works", "featured", "favorites") also the shared one of the application.
    std::vector<KDProjectDatabase*> getProjectDatabases(const std::string& name);
    // The list file of the named list in the user's folder ("" the current selector's).
    std::string getListPath(const std::string& name);
    // Mirrors the named list into its databases: a public list into the shared one, then every list into
    // the user's.
    void syncListToDatabases(const std::string& name);

    // ---- records, rows and list entries
    // The record of the id from the first database of the current selector that has its row, with its
    // content; null when none has it. Autoreleased.
    KDProjectRef* findProjectRef(int32_t id);
    // Writes the record's row into every database of the current selector; always true.
    bool updateDatabaseRow(KDProjectRef* project);
    // Fills a new list entry from the record (a record without a name in the application language gets
    // the default name first).
    void writeRefToAttributes(KDProjectRef* project, nlohmann::json& entry);
    // Updates a list entry from the record, marking it "dirty" when it changed.
    void writeRefToListEntry(KDProjectRef* project, nlohmann::json& entry);
    // A project added to its list: the row, and a new entry at the head of the list (an older entry of
    // the id goes). The completion (may be empty) gets Success or Error; false when a write failed.
    bool saveRefToList(KDProjectRef* project, const std::function<void(Result)>& completion);
    // Puts a new entry of the id, completed by `fill`, at the head of the list and drops the list's other
    // entries of the id; a missing list file is made. False, writing nothing, when the existing file is no
    // list or the write fails.
    bool prependListEntry(int32_t id, const std::string& listName, const std::function<void(nlohmann::json&)>& fill);
    // Runs the edit on the entries of the list whose "id" is the id (every entry for 0) until one answers
    // true, and writes the list back; false when the list file is missing or nothing matched.
    bool editListEntry(int32_t id, const std::string& listName, const std::function<bool(nlohmann::json&)>& edit);
    // Sets the attribute in the document of every project of the current list; for "star" also in the
    // user's rows and the list entries. The completion (may be empty) gets Success; false when a list
    // write failed.
    bool setAllProjectsAttribute(const std::string& key, const std::string& value,
                                 const std::function<void(Result)>& completion);
    // After the editor saved: the row, the list entry and, for lessons, the star in the document and the
    // user's lesson number. The completion (may be empty) gets Success or Error; false when a write failed.
    bool saveProjectRef(KDProjectRef* project, const std::function<void(Result)>& completion);
    // Creates the project's backup document from its document when there is none; false when the
    // project has no document.
    bool ensureProjectBackup(KDProjectRef* project);

    // ---- attributes in the project document (the language variant of the application language when it
    // exists, else "project.json", of the project's folder in the list; "" the current selector)
    // The attribute's text in the application language; for "name" a missing or empty name gives the
    // default name.
    std::string readProjectName(int32_t id, const std::string& key, const std::string& selector = std::string());
    // Sets the attribute to the text (in the current selector's folder), writing only a change. False when
    // the document has no "attributes" object or the write fails.
    bool writeProjectAttribute(int32_t id, const std::string& key, const std::string& value);
    // Sets every attribute of the map, writing the document once when anything changed. False when the
    // document has no "attributes" object or the write fails.
    bool writeProjectAttributes(int32_t id, const std::map<std::string, std::string>& attributes,
                                const std::string& selector = std::string());
    // The translated "project" followed by the local number (the id less 20000000 for local ids).
    static std::string makeDefaultProjectName(int32_t id);

    std::map<std::string, Settings::Content> contents;
    KDProjectDatabase* projectDatabase = nullptr;   // owned; null when it cannot be opened
    std::vector<Query> queries;

private:
    // `contents` from the catalogue as the settings hold it now; a new manager starts with it.
    void copyContents();
    // The document path of the project in the selector's folder; "" when the folder is unknown.
    std::string projectDocumentPath(int32_t id, const std::string& selector);

    std::string userDataDirectory;
};
