// KDProjectManager: one user's local store of projects: the content catalogue, the projects database, the
// query stack that says which list is being shown and on which page, the lists read from their files into
// records (and cleaned of entries whose projects are gone), the rebuild of the own list from the folders,
// the local ids, the records kept in step with their database rows and list entries, the content packages
// installed from their archives, the tasks that copy, delete, snapshot, export, import, install and remove
// projects, and the sign-in import of the own list. What the store asks of the API server (the shared lists,
// downloads, sharing and the other works requests) is its server side (KDStoreServerSide), which the
// manager owns. Made on first use for a user object (forUser), which owns it.
// Main thread. The tasks run one after another on the store's serial worker queue (KDProjectTaskQueue);
// each holds a reference to the manager until its finish has run on the main thread, reads only what was
// resolved for it when it started (paths, databases, packages), makes its records held rather than
// autoreleased, and finishes its completion on the main thread. List files are read and rewritten under
// KDProjectDatabase::listFilesMutex, databases under their own locks.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "foundation/KDObject.h"
#include "foundation/Settings.h"
#include "store/KDCompletion.h"
#include "store/KDStoreResult.h"

class KDProjectDatabase;
class KDProjectRef;
class KDStoreServerSide;
class KDUser;

class KDProjectManager : public KDObject, public KDStoreResult {
public:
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

    using ListCompletion = std::function<void(Result, const std::vector<KDProjectRef*>&)>;
    using CopyCompletion = std::function<void(Result, const std::string&, KDProjectRef*)>;

    // The manager of the user whose data lives in the folder (its "projects.db" is opened there; an
    // empty folder opens none), showing the user's own works.
    explicit KDProjectManager(const std::string& userDataDirectory = std::string());
    // Completes every pending completion but pathCallback's as canceled (the server side's too).
    ~KDProjectManager() override;
    const char* getClassName() const override;

    // The user's manager, made on first use and owned by the user object; null for a null user. A new
    // manager whose database has fewer or more selectors than the catalogue has contents mirrors the
    // list files of the contents that have no selector yet.
    static KDProjectManager* forUser(KDUser* user);
    // The current user's manager; null when there is no current user.
    static KDProjectManager* current();
    // The store's server side: the shared lists, downloads and works requests of this user's projects.
    KDStoreServerSide& serverSide();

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

    // ---- paging of the current query (the shared works page through review status 3, then 0)
    bool hasNextPage();
    bool hasPreviousPage();
    // The page buttons: the next page, else the first page of the second review set; the previous page,
    // else the last page of the first review set. Nothing beyond either end.
    void goToNextPage();
    void goToPreviousPage();

    // ---- search parameters of the current query
    // The value under "title", "nickname", "report_token" ("" when absent).
    std::string getSearchTitle();
    std::string getSearchNickname();
    std::string getSearchReportToken();
    // The ids and tokens of the JSON arrays under "project_ids" and "project_tokens" (their texts only).
    std::vector<int32_t> getSearchProjectIds();
    std::vector<std::string> getSearchProjectTokens();
    // A changed value goes back to the first page of the first review set and is written into the current
    // list file too (when one exists), so that a list read from the file keeps its search. False when the
    // list file cannot be read or holds no list: it is left as it was (the query has the value all the same).
    bool setSearchParameter(const std::string& key, const std::string& value);
    bool setSearchTitle(const std::string& title);
    // The ids as a JSON array of decimal texts, without comparing or touching the list file; back to the
    // first page of the first review set.
    void setSearchProjectIds(const std::vector<int32_t>& ids);

    // ---- lists
    // Asks for the current list: a pending list completion is completed as canceled, the callback (may
    // be empty) waits for the parse that ends the load (from the file at once, else after the fetch). The
    // result of fetchProjectList, or true from the cache.
    bool loadProjects(ListCompletion callback, bool fromCache);
    // Brings the current content's list up to date: when nothing has to be done the parse is posted to the
    // main thread (true); packages to install start the package task (false). For a shared list the server
    // side asks for its page (state 0), then for the thumbnails that are newer than their copies (state 1), and is
    // parsed when the last reply was handled (false while requests are out); a user who is not signed in
    // gets the cached list. False without anything new while a package task runs or replies are awaited:
    // the end of that work serves the latest call.
    bool fetchProjectList();
    // The packages of the content that the list load installs: a missing project folder or another version
    // in the version file, and after a base package (no list of its own) every package with a list.
    std::vector<Settings::ContentPackage> packagesToInstall(const Settings::Content& content);
    // The current user's data folder + "/" + the package archive's name without ".zip" + ".version".
    static std::string versionFilePath(const Settings::ContentPackage& package);
    // Starts the content restore task; a pending load completion is completed as canceled first. The
    // callback gets the task's result. Always true.
    bool restoreContent(std::function<void(Result)> callback);
    // Whether the project has a snapshot file.
    bool hasSnapshot(int32_t id);

    // ---- project tasks: on the worker queue, completed on the main thread
    // Deletes the project of the record: its rows in the databases of its list, its list entry (a list
    // that does not parse is left as it was), its folder and its snapshot; then the texture cache is
    // emptied. A pending load completion is completed as canceled first; the callback gets Success, or
    // Error when the list entry could not be taken out or the folder is still there. Always true.
    bool deleteProject(KDProjectRef* project, std::function<void(Result)> callback);
    // The delete of the home screen: a work shared on the server (a shared id above the server base) is
    // unshared first and a work entered in a contest has its entry cancelled first; only when the server
    // took it off is it deleted (deleteProject). When the server refuses or cannot be reached the work is
    // kept, so that nothing the child believes deleted stays public, and the callback gets that failure
    // (the record still names its shared copy or its barcode). A pending load completion is completed as
    // canceled first, and a later load operation cancels this one. False when it completed at once.
    bool unshareAndDeleteProject(KDProjectRef* project, std::function<void(Result)> callback);
    // Copies the project into the own works under a new local id, named `name` (the default name of the
    // id for ""): the document of the application language becomes "project.json", the other documents
    // stay behind, the copy is unlocked, and its record (taking over the source's flags and origin) heads
    // the own list. A pending copy completion is completed as canceled first; the callback gets the
    // result of adding it to the list and the new record. No free local id: NotFound at once, nothing
    // copied, false.
    bool copyProject(KDProjectRef* source, const std::string& name, CopyCompletion callback);
    // Copies the files of one project folder over another's, breadth-first, leaving the target's other
    // files and the download stamps (".lastModified", ".time") alone; then the texture cache is emptied.
    // A pending load completion is completed as canceled first; the callback gets Success. Always true.
    bool copyProjectFiles(int32_t sourceId, const std::string& sourceKind, int32_t targetId,
                          const std::string& targetKind, std::function<void(Result)> callback);

    // ---- snapshots and archives of one project: on the worker queue, completed on the main thread
    using PathCompletion = std::function<void(Result, const std::string&)>;
    // Saves the project's folder as its snapshot, after refreshing the backup document from the current
    // document. The archive is written beside the snapshot and renamed over it only when complete, so a
    // failed save keeps the older snapshot. A pending path completion is completed as canceled first; the
    // callback gets Success with the snapshot's path, or Error with "" when the project has no document
    // or the archive could not be written. Always true.
    bool saveSnapshot(KDProjectRef* project, PathCompletion callback);
    // Puts the project back: a downloaded shared work keeps only its thumbnail (its size set to 0 so that
    // it is downloaded again); any other project gets its folder from the snapshot, else from its
    // content's packages. The old folder stays aside until the new one is complete, and comes back when
    // nothing could be restored (an archive missing, empty, damaged, or with an entry that would leave
    // the folder): Error then, else Success after the list is mirrored into the databases again and the
    // texture cache is emptied. A pending load completion is completed as canceled first. Always true.
    bool restoreSnapshot(KDProjectRef* project, std::function<void(Result)> callback);
    // On the worker queue: the project's folder restored from its snapshot or packages, keeping the
    // document and thumbnail at the paths given (a fresh download); a pending load completion is
    // completed as canceled first, and the callback gets the result. Always true.
    bool restoreDownloadedProjectTask(KDProjectRef* project, const std::string& documentPath,
                                      const std::string& thumbnailPath, std::function<void(Result)> callback);
    // Makes every block of the palette visible again: every "hideLevel" and "invisibleOnPalet" at any
    // depth (in arrays of objects too) becomes "0", every "showblocks" an empty array.
    static void resetHideFlags(nlohmann::json& object);

    // Writes the project's origin and flags into its document's attributes, then packs it as
    // "<user>_<project>.makuvoproj" in the caches folder: in mode "export_project" without the library
    // images and sounds the documents name, in mode "show_size" with everything. A pending path
    // completion is completed as canceled first; the callback gets Success with the archive's path, or
    // Error with "" when it could not be written (an older archive of the name is then left). Always true.
    bool exportProject(KDProjectRef* project, const std::string& mode, PathCompletion callback);
    // Unpacks an exported archive into a new project at the head of the own works, its document the one
    // of the application language, its backup made, its origin kept unless it was a local project of the
    // exporting computer. No file or no free local id: NotFound at once, false. Otherwise a pending copy
    // completion is completed as canceled first, and the callback gets the result of adding the record to
    // the list with the record, or Error with none when the archive is missing, empty, damaged, holds an
    // entry that would leave the folder or no project document: then no folder is left behind.
    bool importProject(const std::string& archivePath, CopyCompletion callback);
    // Both texts as export file name parts, joined by "_" unless the first one is empty.
    static std::string makeExportArchiveName(const std::string& first, const std::string& second);

    // ---- content packages (called by the tasks on the worker queue, or wherever no task runs)
    // Installs the one project of the record from a package archive into the user data folder (the
    // current user's for ""): its list entry from the list files in the archive (the record's list, then
    // the lists of its content's packages), then its folder, which replaces the old folder only when the
    // archive held the project. False without a record, archive or project in it (nothing changes then).
    bool installProjectArchive(const std::string& archivePath, KDProjectRef* project, const std::string& userDataFolder);
    // Takes the entry of the id from the archive's list file of that entry name into the kind's list file:
    // it replaces the local entry of the id, or heads the list when there is none. False when the archive
    // has no such list or entry, or the local list cannot be written.
    bool installListEntryFromArchive(const std::string& archivePath, const std::string& entryName,
                                     const std::string& kind, int32_t id);

    // ---- completions
    // Completes every pending completion but pathCallback's with the result (empty texts, no records):
    // the manager's own, then the server side's.
    void cancelAll(Result result);
    // The completion of the call of the generation, when it is still pending.
    void completeLoad(Result result, uint64_t generation);

    // ---- classroom assignment projects (the kind "assignments")
    // Makes the local project of every assignment of the current user that has none yet (from the
    // downloaded shared work or the content package it names, with its description, "assignment.json"
    // and link row; one that yields no document is skipped and tried again next time), rebuilds the list
    // file from the assignments with their submission fields, and records the classroom's update time.
    // A pending list completion is completed as canceled first; the callback gets Success and the
    // records. InvalidParameters at once, changing nothing, while the current selector is another list.
    bool syncAssignmentProjects(ListCompletion callback);
    // Removes the project, rows and folder of every assignment of the current user, the list file, and
    // then the user's assignments. A pending load completion is completed as canceled first; the callback
    // gets Success. Always true.
    bool deleteAssignmentProjects(std::function<void(Result)> callback);
    // ---- the statistics of the user's shared works
    // The server side's getAnalysis: the completion gets the reply body (empty: nothing changed).
    bool getAnalysis(std::function<void(Result, const std::string&)> callback);
    // Stores the records the statistics changed: their entries in the current list's file (the first
    // record of an id writes its fields; the file is rewritten only when an entry changed), the star
    // attribute of a lesson project's document when it differs, and in one transaction per database of
    // the list the rows of the records whose entry changed (name, selector, original id, star, shared id,
    // liked; a row keeps its stored contest barcode and project token). NotFound, writing nothing, when
    // the list file is missing; Error when it does not parse or cannot be written; else Success.
    Result updateProjects(const std::vector<KDProjectRef*>& updated);

    // ---- the sign-in import
    // After a sign-in, when the user has no own list yet: the own list's first package is installed and the
    // server's projects of the local id range are added with an empty document each; the local ids
    // continue above them. False when the list existed already or could not be made.
    bool importSignInProjects(const nlohmann::json& projects);

    // ---- the own list rebuilt from the folders
    // Resets the query to a fresh one on "projects" and, when that content is the user's own works, gives
    // every local project folder with a document (not a classroom assignment's) the row and list entry it
    // lacks; nothing is deleted. False, writing nothing, when the list file exists but does not parse.
    bool rebuildMyProjects();

    // ---- project ids
    // 20000001..29999999: a project made on this computer.
    static bool isLocalProjectId(int32_t id);
    // The next free local id of the current user's sequence, recorded there; ids whose folder exists in the
    // projects folder are passed over and none lies above the local range. -1 when no id is free or it
    // cannot be recorded (then no folder may be made for it).
    static int32_t newLocalProjectId(const std::string& projectsDirectory);
    // Starts the user's local id sequence above the highest local id among the objects of the array (their
    // "id" texts; ids outside the local range do not count). False when it cannot be recorded.
    bool startLocalIdsAbove(const nlohmann::json& projects);
    // The translated "Remix of %s1" with the name.
    static std::string makeRemixTitle(const std::string& name);

    // ---- works made from a lesson, brought to a lesson level
    // The level that applies now: the parental control's when it sets one (1 or more), else the current
    // user's lesson number (0 without a user).
    static int lessonLevelNow();
    // Brings the palette lists of the project's document to the blocks of the level (a negative level:
    // the one that applies now). Opening (level < 0) touches only an unlocked work made from a lesson
    // template (not from the plain starter, whose origin a work of unknown origin gets too) whose
    // document has no "lesson" of its own; a chosen level of 1 or more is recorded as "lesson" when a
    // list changed, 0 takes "lesson" away. A missing document, or one that does not parse, is rebuilt
    // from the folder: false when that write fails. Otherwise true; `written` (may be null) says whether
    // every write the upgrade needed went through.
    bool upgradeLessonProject(KDProjectRef* project, int level, bool* written = nullptr);
    // Replaces the object's "showblocks" by the level's block ids unless it is missing, empty or already
    // holds exactly those ids (in any order); whether it was replaced.
    static bool updateShowBlocks(nlohmann::json& object, int level);
    // A new document at the path from the folder beside it: the backdrop pictures and sounds, a sprite
    // for each picture folder, the camera and recorder allowed and the level's palette; the write's result.
    static bool rebuildProjectDocument(const std::string& path, int level);

    // ---- whether a remix is worth sharing
    // How much the project's programs differ from those of the project it was remixed from
    // (KDShareMeasures' fingerprints): 0 for the same programs, 1 when they share none and have equally
    // many, more when the larger side has many of its own. 1 for a project of the user's own (no source,
    // or a local one); 0 when a document to compare with cannot be found.
    double compareWithOriginal(KDProjectRef* project);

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
    // user's rows and the list entries. The completion (may be empty) gets Success, or Error when the list
    // file does not parse (it is left as it was) or cannot be written; false then.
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
    // Every attribute as text: "maxInstances" "100" unless the document sets it, texts as they are,
    // objects by their text in the application language; other values are left out. Empty when the
    // document has no "attributes" object.
    std::map<std::string, std::string> readProjectAttributes(int32_t id, const std::string& selector = std::string());
    // The translated "project" followed by the local number (the id less 20000000 for local ids).
    static std::string makeDefaultProjectName(int32_t id);

    std::map<std::string, Settings::Content> contents;
    KDProjectDatabase* projectDatabase = nullptr;   // owned; null when it cannot be opened
    std::vector<Query> queries;
    // 0 the next fetch starts afresh, 1 requests are pending, 2 packages are being installed, 3 the list
    // has been handed to the parse.
    uint32_t fetchState = 0;

    // One pending completion per operation family.
    KDCompletion<Result> loadCallback;
    KDCompletion<Result, const std::string&> pathCallback;
    KDCompletion<Result, const std::vector<KDProjectRef*>&> listCallback;
    KDCompletion<Result, const std::string&, KDProjectRef*> copyCallback;

private:
    // `contents` from the catalogue as the settings hold it now; a new manager starts with it.
    void copyContents();
    // Mirrors the lists of the catalogue's contents that have no selector row, unless the counts agree.
    void syncMissingSelectors();
    // One package of a task, with what the main thread resolved for it.
    struct PackageStep {
        Settings::ContentPackage package;
        std::string archive;       // the archive's full path; "" when it was not found
        std::string versionFile;
    };
    // A content as a task sees it, resolved on the main thread when the task started.
    struct ContentTask {
        Settings::Content content;
        std::vector<PackageStep> steps;
        std::vector<KDProjectDatabase*> databases;   // of the content's list
    };
    ContentTask resolveContentTask(const Settings::Content& content, const std::vector<Settings::ContentPackage>& packages);

    // On the worker queue: the packages installed or removed (stars earned on the content's projects
    // survive a reinstall), the content's list mirrored into its databases, then (main thread) the list's
    // parse for the call of the generation, or a fresh fetch for a later call that waited.
    void fetchProjectListTask(const ContentTask& task, uint64_t generation);
    // The worker part of the package task.
    void installPackages(const ContentTask& task);
    // A package of the content removed: the projects it installed (never a project of the local range),
    // their list entries, rows, folders and snapshots, and its version file.
    void removePackage(const ContentTask& task, const PackageStep& step);
    // On the worker queue: the content brought back to its installed state (the downloaded works deleted
    // for the shared list), then (main thread) the load completion of the call of the generation.
    void restoreContentTask(const ContentTask& task, uint64_t generation);
    // Runs the work on the worker queue (on this thread when the queue cannot run it), then the finish on
    // the main thread; the manager is held meanwhile.
    void startTask(std::function<void()> work, std::function<void()> finish);
    // Mirrors the list into the databases resolved for it (the user's last).
    void syncListToDatabases(const std::string& selector, const std::vector<KDProjectDatabase*>& databases);
    // The record's row written into each database; a lookup and its write hold the database together.
    static bool writeDatabaseRows(KDProjectRef* project, const std::vector<KDProjectDatabase*>& databases);
    // saveRefToList on the databases given.
    bool addToList(KDProjectRef* project, const std::vector<KDProjectDatabase*>& databases);
    // What a copy or an import task hands to its completion on the main thread.
    struct CopyOutcome {
        Result result = Error;
        KDProjectRef* record = nullptr;   // held until the completion ran
    };
    // A copy's or an import's completion: the new record joins the own works' content, the caller hears
    // and the record is let go.
    void completeCopy(uint64_t generation, const CopyOutcome& outcome);
    // A document attribute read by a copy or an import: set when it is "1"; its number, 0 when missing.
    static bool isSet(const std::map<std::string, std::string>& attributes, const char* key);
    static int64_t numberOf(const std::map<std::string, std::string>& attributes, const char* key);
    // The full path of an archive given as a path or a resource name; "" when there is none.
    static std::string findArchive(const std::string& archivePath);
    // Runs the function on the main thread at the next frame, the manager held until then.
    void postToMainThread(std::function<void()> function);
    // The document path of the project in the selector's folder; "" when the folder is unknown.
    std::string projectDocumentPath(int32_t id, const std::string& selector);

    // Reads the current content's list file into records for the list call of the generation: the query
    // takes the file's paging, sort and search values; entries that are malformed, lack their folder, or
    // are downloaded works outside a shared list leave the file (rewritten only then); hidden entries and
    // works of blocked authors are not shown. Nothing for an older call. The completion gets Success with
    // the records, Error with none when the file exists but does not parse (the file is left as it was).
    void parseProjectList(uint64_t generation);
    // The end of a list fetch: its parse posted for the latest list call.
    void finishListFetch();
    // Unpacks the package archive (a path, or a resource name such as "custom/a.zip") into the current
    // user's data folder, its "userdata/" becoming that folder. The archive is unpacked aside first and
    // placed only when every entry was written; a list file that exists already is merged with the
    // package's (as addProjectsJson merges). True when something was unpacked.
    bool unzipProjects(const std::string& archivePath);
    // Merges the package's list file (in the user's data folder) into the named list: its entries replace
    // the entries of catalogue ids and are appended when new, the user's own projects (ids from 20000000
    // on) keep their entries, entries without an id leave, and a package lesson number goes into every
    // merged entry. False, writing nothing, when the named list exists but does not parse or cannot be
    // written.
    bool addProjectsJson(const Settings::ContentPackage& package, const std::string& listName);

    // A text as part of an export file name: no ".", spaces as "_", no characters a file name cannot
    // hold or outside the Basic Multilingual Plane, at most 20 characters, cut between characters.
    static std::string makeExportFileName(const std::string& text);

    std::string userDataDirectory;
    std::unique_ptr<KDStoreServerSide> server;
};
