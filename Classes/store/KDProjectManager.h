// KDProjectManager: one user's store of projects: the content catalogue, the projects database, the
// query stack that says which list is being shown and on which page, the lists read from their files into
// records (and cleaned of entries whose projects are gone), the rebuild of the own list from the folders,
// the local ids, the records kept in step with their database rows and list entries, the content packages
// installed from their archives, the tasks that copy, delete, install and remove projects, the shared
// lists, thumbnails and project archives fetched from the API server, and the sign-in import of the own
// list, and the works shared, viewed, liked, submitted to contests or downloaded by token. Made on first
// use for a user object (forUser), which owns it.
// Main thread. The tasks run one after another on the store's serial worker queue (KDProjectTaskQueue);
// each holds a reference to the manager until its finish has run on the main thread, reads only what was
// resolved for it when it started (paths, databases, packages), makes its records held rather than
// autoreleased, and finishes its completion on the main thread. List files are read and rewritten under
// KDProjectDatabase::listFilesMutex, databases under their own locks. Server requests are queued and sent
// on the main thread and their replies come back there; a manager destroyed meanwhile hears of none.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <set>

#include <nlohmann/json_fwd.hpp>

#include "foundation/KDObject.h"
#include "foundation/Settings.h"
#include "services/KDHttpDelegate.h"
#include "store/KDCompletion.h"

class KDHttpRequest;
class KDHttpResponse;
class KDProjectDatabase;
class KDProjectRef;
class KDUser;

class KDProjectManager : public KDObject, public KDHttpDelegate {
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

    using ListCompletion = std::function<void(Result, const std::vector<KDProjectRef*>&)>;
    using CopyCompletion = std::function<void(Result, const std::string&, KDProjectRef*)>;

    // The manager of the user whose data lives in the folder (its "projects.db" is opened there; an
    // empty folder opens none), showing the user's own works.
    explicit KDProjectManager(const std::string& userDataDirectory = std::string());
    // Completes every pending completion but pathCallback's as canceled.
    ~KDProjectManager() override;
    const char* getClassName() const override;

    // The user's manager, made on first use and owned by the user object; null for a null user. A new
    // manager whose database has fewer or more selectors than the catalogue has contents mirrors the
    // list files of the contents that have no selector yet.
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
    // main thread (true); packages to install start the package task (false). A shared list asks the server
    // for its page (state 0), then for the thumbnails that are newer than their copies (state 1), and is
    // parsed when the last reply was handled (false while requests are out); a user who is not signed in
    // gets the cached list. False without anything new while a package task runs or replies are awaited:
    // the end of that work serves the latest call.
    bool fetchProjectList();
    // The packages of the content that the list load installs: a missing project folder or another version
    // in the version file, and after a base package (no list of its own) every package with a list.
    std::vector<Settings::ContentPackage> packagesToInstall(const Settings::Content& content);
    // The current user's data folder + "/" + the package archive's name without ".zip" + ".version".
    static std::string versionFilePath(const Settings::ContentPackage& package);
    // Reads the current content's list file into records for the list call of the generation: the query
    // takes the file's paging, sort and search values; entries that are malformed, lack their folder, or
    // are downloaded works outside a shared list leave the file (rewritten only then); hidden entries and
    // works of blocked authors are not shown. Nothing for an older call. The completion gets Success with
    // the records, Error with none when the file exists but does not parse (the file is left as it was).
    void parseProjectList(uint64_t generation);
    // Starts the content restore task; a pending load completion is completed as canceled first. The
    // callback gets the task's result. Always true.
    bool restoreContent(std::function<void(Result)> callback);
    // Whether a download of the file is needed for the change stamp: false when the stamp beside it
    // (path + ".time") is at least as new (both read as 64-bit numbers); otherwise the stamp is staged in
    // path + ".time.tmp" (written atomically) and true. An empty stamp on either side asks for a download.
    static bool stageTimeStamp(const std::string& path, const std::string& stamp);
    // Whether the project has a snapshot file.
    bool hasSnapshot(int32_t id);

    // ---- project tasks: on the worker queue, completed on the main thread
    // Deletes the project of the record: its rows in the databases of its list, its list entry (a list
    // that does not parse is left as it was), its folder and its snapshot; then the texture cache is
    // emptied. A pending load completion is completed as canceled first; the callback gets Success.
    // Always true.
    bool deleteProject(KDProjectRef* project, std::function<void(Result)> callback);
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
    // A text as part of an export file name: no ".", spaces as "_", no characters a file name cannot
    // hold or outside the Basic Multilingual Plane, at most 20 characters, cut between characters.
    static std::string makeExportFileName(const std::string& text);
    // Both texts as export file name parts, joined by "_" unless the first one is empty.
    static std::string makeExportArchiveName(const std::string& first, const std::string& second);

    // ---- content packages (called by the tasks on the worker queue, or wherever no task runs)
    // Unpacks the package archive (a path, or a resource name such as "custom/a.zip") into the current
    // user's data folder, its "userdata/" becoming that folder. The archive is unpacked aside first and
    // placed only when every entry was written; a list file that exists already is merged with the
    // package's (as addProjectsJson merges). True when something was unpacked.
    bool unzipProjects(const std::string& archivePath);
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
    // Merges the package's list file (in the user's data folder) into the named list: its entries replace
    // the entries of catalogue ids and are appended when new, the user's own projects (ids from 20000000
    // on) keep their entries, entries without an id leave, and a package lesson number goes into every
    // merged entry. False, writing nothing, when the named list exists but does not parse or cannot be
    // written.
    bool addProjectsJson(const Settings::ContentPackage& package, const std::string& listName);

    // ---- the files of a project that go into an archive
    // Adds the decimal "id" of every record of the array that has both an "id" and a "resource" text.
    static void collectResourceIds(const nlohmann::json& records, std::set<int32_t>& ids);
    // The same for the character's "images" and "sounds".
    static void collectCharacterResourceIds(const nlohmann::json& character, std::set<int32_t>& imageIds,
                                            std::set<int32_t>& soundIds);
    // The library images and sounds the document names: the stage's backdrops and sounds, every
    // character's images and sounds. False (logged, the sets as they were) when the document is missing,
    // empty, no object or has no "characters" array.
    static bool collectProjectResourceIds(const std::string& documentPath, std::set<int32_t>& backdropIds,
                                          std::set<int32_t>& imageIds, std::set<int32_t>& soundIds);
    // Appends to `files` the paths, relative to the project folder (given without a trailing "/"), of what
    // an archive of the project holds: the documents and thumbnail, then (unless documentsOnly) each
    // backdrop once, the character images and the sounds whose ids are not in the sets, and the saved
    // pictures and films. Library images and sounds without a local copy are copied from "custom/" first;
    // a resource name that is not a plain relative name below it (no "..", leading "/", "\" or ":") is
    // refused and logged, and the copy is not made.
    static void copyProjectResources(const std::string& projectFolder, const std::set<int32_t>& backdropIds,
                                     const std::set<int32_t>& imageIds, const std::set<int32_t>& soundIds,
                                     std::vector<std::string>& files, bool documentsOnly);

    // ---- completions
    // Completes every pending completion but pathCallback's with the result (empty texts, no records).
    void cancelAll(Result result);
    // The completion of the call of the generation, when it is still pending.
    void completeLoad(Result result, uint64_t generation);
    void completeUnshare(Result result, uint64_t generation);
    void completeGetAnalysis(Result result, const std::string& text, uint64_t generation);
    void completeContestStatus(Result result, const std::string& text, uint64_t generation);

    // ---- the server's lists and downloads
    // Request tags: what a reply is for.
    enum RequestTag : int32_t {
        ListPageTag = 2001,
        ThumbnailTag = 2002,
        ProjectArchiveTag = 2003,
        AnalysisTag = 2004,
        WorksListTag = 2005,
        SecondWorksListTag = 2006,
        ContestStatusTag = 2007,
        ShareTag = 3001,
        UnshareTag = 3002,
        ViewTag = 3003,
        LikeTag = 3004,
        RemixCountTag = 3005,
        ContestSubmitTag = 3006,
        ContestCancelTag = 3007,
        PresignedUploadTag = 3008,
        TurnInTag = 3009,
        ReclaimTag = 3010,
    };
    // Queues (does not send) the request of a page of the shared works, with the search given; its reply
    // is written to the "works" list path + ".tmp". Every value taken from a text is encoded. False when
    // the user is not signed in or the URL cannot be made.
    bool createWorksRequest(std::vector<KDHttpRequest*>& pending, int32_t page, int32_t perPage,
                            const std::string& title, const std::string& nickname, const std::string& reportToken,
                            const std::vector<int32_t>& sharedIds, int32_t originalProjectId,
                            const std::vector<std::string>& projectTokens, int32_t reviewStatus);
    // What a works request asks for to find the record's work on the server: its project token when it
    // has one, otherwise its server id (its own for a downloaded work, its shared copy's for an own work).
    static void worksSearchFor(const KDProjectRef* project, std::vector<int32_t>& sharedIds,
                               std::vector<std::string>& projectTokens);
    // Queues (does not send) the archive download of the entry of the id in the list (every entry with a
    // URL or a project token for a negative id), to "userdata.zip" in its folder. True when a request was
    // queued, or at once when the archive on disk is as new as the entry and `force` is false.
    bool downloadProjectFile(std::vector<KDHttpRequest*>& pending, int32_t id, const std::string& listName, bool force);
    // Sends every queued request not sent yet, with the manager as the receiver of the replies.
    void sendPendingRequests();
    // Every reply to a request of the manager, on the main thread: a list page replaces the list file only
    // when it is a list (the cached list stays otherwise), thumbnails and archives replace their files only
    // when they arrived, with their stamps; then the load completion and, once nothing is pending, the parse.
    void onHttpResponse(KDHttpResponse* response) override;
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

    // ---- whether a project is worth sharing (over a document as parseJson reads it: scalars are texts)
    // The top-level blocks of the sprite's programs that an event block ("~on...") starts and that
    // something follows: none for a sprite hidden from the palette ("invisibleOnPalet" 1 or more), none
    // of a hidden program ("hideLevel" 1 or more).
    static int32_t countRunnablePrograms(const nlohmann::json& sprite);
    // The operations used by the programs countRunnablePrograms counts, as collectBlockCalls names them.
    static void collectProgramCalls(const nlohmann::json& sprite, std::set<std::string>& calls);
    // The call of every block of the array and of their children: built-ins without their "@", other
    // calls as they are; reserved calls ("~...") add nothing, their children do.
    static void collectBlockCalls(const nlohmann::json& blocks, std::set<std::string>& calls);
    // How much the project's programs differ from those of the project it was remixed from: 0 for the
    // same programs, 1 when they share none and have equally many, more when the larger side has many
    // of its own. 1 for a project of the user's own (no source, or a local one); 0 when a document to
    // compare with cannot be found.
    double compareWithOriginal(KDProjectRef* project);
    // The sorted fingerprints of the programs of the document's background and characters.
    static std::vector<uint64_t> collectProgramFingerprints(const std::string& documentText);
    // Appends the fingerprints of the sprite's programs that stand in the palette and start with a
    // reserved block or take inputs; a sprite or program that carries a hiding attribute adds none.
    static void fingerprintPrograms(const nlohmann::json& sprite, std::vector<uint64_t>& fingerprints);
    // Removes, at any depth, every object member whose value is an empty array.
    static void removeEmptyArrays(nlohmann::json& value);
    // The 64-bit FNV-1a hash of the bytes.
    static uint64_t hashFnv1a(const std::string& bytes);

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

    // ---- works on the API server: sharing, views, likes, contests, the classroom reclaim, downloads
    using ShareCompletion = std::function<void(Result, const std::string&, KDProjectRef*)>;
    using MessageCompletion = std::function<void(Result, const std::string&)>;
    // The entrant of a contest submission; email and fullName are required.
    struct ContestEntry {
        std::string email;
        std::string fullName;
        std::string school;
        std::string grade;
        std::string responsibleName;
        std::string division;
    };
    // Signed in, and the parental control's sharing value when it is set, else the user's own setting.
    static bool hasSharingPermission();
    // The bytes of the project's own files that a share archive holds (the library resources its
    // documents name left out). Writes nothing.
    int64_t prepareShareFiles(KDProjectRef* project);
    // Packs the project and sends it to be shared; a large project goes in two steps when the server
    // offers presigned uploads. A pending share completion is completed as canceled first. Every early
    // failure completes at once and answers false.
    bool shareProject(KDProjectRef* project, bool keepReviewStatus, ShareCompletion callback);
    // The second step of a share, contest submission or turn-in whose first request (may be null) got the
    // storage target in its reply: the full archive to the target's URL with its fields. A failure is
    // finished through the operation of the first request (which undoes the first step). True when sent.
    bool uploadPresignedPost(KDProjectRef* project, const nlohmann::json& presignedPost, KDHttpRequest* firstRequest);
    // The only ways these operations complete: a failure after the server accepted the first step (the
    // record is uploading) undoes that step first, then the caller hears of the failure once. The
    // generation names the call whose completion is meant (0: whichever is pending).
    void finishShare(Result result, const std::string& message, KDProjectRef* project, uint64_t generation = 0);
    void finishContestSubmission(Result result, const std::string& message, KDProjectRef* project,
                                 uint64_t generation = 0);
    void finishTurnIn(Result result, const std::string& message, KDProjectRef* project, uint64_t generation = 0);
    // Every operation below completes a pending completion of its family as canceled when a new call
    // replaces it; the reply of the older call then completes nothing.
    // Withdraws the shared copy.
    bool unshareProject(KDProjectRef* project, std::function<void(Result)> callback);
    // Counts a view of the work; a pending view completion is completed as canceled first.
    bool viewProject(KDProjectRef* project, ShareCompletion callback);
    // Likes a work that is not liked, unlikes a liked one; a pending like completion is completed as
    // canceled first.
    bool likeProject(KDProjectRef* project, ShareCompletion callback);
    // Submits the project to the contest of the 13-character barcode, in two steps as a share does.
    bool submitContest(KDProjectRef* project, const std::string& barcode, const ContestEntry& entry,
                       MessageCompletion callback);
    bool cancelContest(KDProjectRef* project, const std::string& barcode, MessageCompletion callback);
    // Takes back a turned-in classroom assignment.
    bool reclaimAssignment(KDProjectRef* project, MessageCompletion callback);
    // Makes the work complete on disk: a shared work (or the shared copy of a local project) is
    // downloaded when its archive is not current, through a works list of its id or token when forced or
    // not listed; a project whose folder lacks its resources is restored around its document. A pending
    // load completion is completed as canceled first. False when it completed at once with a failure.
    bool downloadProject(KDProjectRef* project, std::function<void(Result)> callback, bool force);
    // On the worker queue: the project's folder restored from its snapshot or packages, keeping the
    // document and thumbnail at the paths given (a fresh download); a pending load completion is
    // completed as canceled first, and the callback gets the result. Always true.
    bool restoreDownloadedProjectTask(KDProjectRef* project, const std::string& documentPath,
                                      const std::string& thumbnailPath, std::function<void(Result)> callback);
    // The reply to a works request (tags 3001 to 3010): the record, its rows and its list entry updated on
    // success, the second step started, the operation's completion called.
    void handleJsonResponse(KDHttpResponse* response);
    // The "works" list of a download by id or token has arrived: its archives are asked for and the
    // record takes the work's id and flags. False when no archive download could be queued.
    bool handleWorksListResponse(KDHttpResponse* response);

    std::map<std::string, Settings::Content> contents;
    KDProjectDatabase* projectDatabase = nullptr;   // owned; null when it cannot be opened
    std::vector<Query> queries;
    // 0 the next fetch starts afresh, 1 requests are pending, 2 packages are being installed, 3 the list
    // has been handed to the parse.
    uint32_t fetchState = 0;
    // Requests queued or sent and not answered yet; each holds the manager's reference until it is sent.
    std::vector<KDHttpRequest*> pendingRequests;

    // One pending completion per operation family.
    KDCompletion<Result> loadCallback;
    KDCompletion<Result, const std::string&> pathCallback;
    KDCompletion<Result, const std::vector<KDProjectRef*>&> listCallback;
    KDCompletion<Result, const std::string&, KDProjectRef*> copyCallback;
    KDCompletion<Result, const std::string&, KDProjectRef*> shareCallback;
    KDCompletion<Result> unshareCallback;
    KDCompletion<Result, const std::string&, KDProjectRef*> viewCallback;
    KDCompletion<Result, const std::string&, KDProjectRef*> likeCallback;
    KDCompletion<Result, const std::string&, KDProjectRef*> remixCallback;
    KDCompletion<Result, const std::string&> analysisCallback;
    KDCompletion<Result, const std::string&> contestStatusCallback;
    KDCompletion<Result, const std::string&> contestSubmitCallback;
    KDCompletion<Result, const std::string&> contestCancelCallback;
    KDCompletion<Result, const std::string&> turnInCallback;
    KDCompletion<Result, const std::string&> reclaimCallback;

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

    // The shared list's requests for the fetch state, sent; the parse posted when none was needed.
    bool fetchSharedList(const Settings::Content& content);
    // apiBaseUrl + "/api/v1", and "/apps/" + the signed-in user's app token when there is one.
    static std::string apiPrefix();
    // A GET request queued with the manager's reference.
    KDHttpRequest* queueRequest(std::vector<KDHttpRequest*>& pending, const std::string& url, int32_t tag,
                                const std::string& downloadPath);
    // A list page brought to ".tmp" moved over its list file (the path becomes the list file's); false,
    // leaving both, when it holds no list or cannot be moved. Other downloads are in place already.
    bool installDownload(KDHttpRequest* request, std::string& path);
    // When nothing is pending any more: the fetch is over and its parse posted.
    void finishWhenIdle();
    // Queued requests not sent yet, each holding one reference of the manager's.
    std::set<KDHttpRequest*> queuedRequests;

    // ---- works on the API server
    // Whether a project of the size goes in two steps (presigned uploads offered, and above 1 MiB or 0).
    static bool usesPresignedUpload(int64_t size);
    // Packs the project's documents and thumbnail, or every file it is made of, into the archive: NotFound
    // when none was written, SizeTooLarge above the user's upload limit.
    Result writeShareArchive(KDProjectRef* project, const std::string& archivePath, bool documentsOnly);
    // A POST of the works API for the call of the generation, the record its user object, the reply ours.
    void sendWorksRequest(KDHttpRequest* request, KDProjectRef* project, int32_t tag, uint64_t generation);
    // Takes back the server's acceptance of a first step (share, contest submission of the barcode,
    // turn-in); its answer changes nothing here and then runs `then`. False when it cannot be sent.
    bool sendUndoRequest(int32_t tag, KDProjectRef* project, const std::string& barcode, std::function<void()> then);
    // A failure while the record is uploading: the flag is cleared and the undo sent, `then` running once
    // it was answered. False (nothing sent) for a success, a record not uploading or an undo not sent.
    bool undoAcceptedStep(Result result, int32_t tag, KDProjectRef* project, const std::string& barcode,
                          std::function<void()> then);
    // The operation of the first request finished with the outcome of its second step.
    void finishSecondStep(KDHttpRequest* firstRequest, Result result, const std::string& message, KDProjectRef* project);
    // The accepted reply of the first request applied to the record, its rows and its list entry; with
    // `mayUpload` a reply naming a storage target starts the second step instead (true then).
    bool applyWorksReply(KDHttpRequest* request, KDProjectRef* project, const nlohmann::json& body, bool mayUpload);
    // A works list of a download named no work to download: the list of review status 0 is asked for
    // after the first one, and the load completes with NotFound after the second.
    void askForWorkAgain(KDHttpRequest* request);
    // Sends the requests queued and not sent yet with the record as their user object (and the tag, unless 0).
    void sendQueuedFor(KDProjectRef* project, int32_t tag);
    // The completion of the request's operation with the result.
    void completeWorksRequest(KDHttpRequest* request, Result result, const std::string& message, KDProjectRef* project);

    std::string userDataDirectory;
};
