// KDProjectDatabase: the local index of projects in "projects.db": selectors, project rows, the local id
// sequence, classroom assignments and classrooms, and the mirroring of list files into the rows. One per
// user (owned by the user's project manager) and one shared instance for downloaded public works (kept by
// the application object). The list files and project folders are the primary data; the rows follow them.
// Main thread and the project tasks: every operation holds the database's recursive lock, a sync holds it
// from its BEGIN to its COMMIT, and hold() keeps it over statements that belong together, so a statement
// of another thread never lands inside someone else's transaction. Every operation logs its failure and
// answers its default; nothing is thrown.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "foundation/KDDatabase.h"

class KDProjectDatabase : public KDDatabase {
public:
    // A row of "projects" (its kbytes and date columns are not part of it); id 0 when none was found.
    struct Project {
        int32_t id = 0;
        std::string name;
        int32_t selector_id = 0;
        int32_t original_id = 0;
        int32_t star = 0;
        int32_t shared_id = 0;
        int32_t liked = 0;
        std::string contest_barcode;
        std::string project_token;
    };
    struct Classroom {
        std::string id;
        std::string name;
        std::string description;
    };
    struct Assignment {
        std::string id;
        int32_t project_id = 0;
        std::string classroom_id;
    };

    // The store of "projects.db" in the folder, opened; null when it cannot be opened. Owned by the caller.
    static KDProjectDatabase* create(const std::string& directory);
    ~KDProjectDatabase() override;

    std::string getFileName() override;
    std::vector<Migration> getMigrations() override;

    // The database's lock for a lookup and the write it decides (or any run of statements that must not
    // interleave with another thread's); every operation takes it too.
    std::unique_lock<std::recursive_mutex> hold();
    // The lock of every list file: held around each read and rewrite of one, by the syncs here and by the
    // project manager, and always taken before a database's lock.
    static std::recursive_mutex& listFilesMutex();

    // A value above 19700000 is a YYYYMMDD date already; any other is a number of days before today
    // (the settings' mock time counts as now), given as that day's local YYYYMMDD.
    static int32_t daysAgoToDate(int32_t value);

    // ---- list files
    // What reading a list file found: no file (or one holding only white space), a file that cannot be
    // read or does not parse (never to be rewritten), or its document.
    enum class ListFile { Missing, Unreadable, Read };
    // Reads and parses the list file; `list` holds the document when it was read, else null.
    static ListFile readListFile(const std::string& path, nlohmann::json& list);
    // Whether the document holds a list: an array, or an object whose "projects" is an array.
    static bool isListDocument(const nlohmann::json& list);
    // The entries of a list document: the array itself, or the "projects" array of an object; an empty
    // array for anything else.
    static const nlohmann::json& getProjectsArray(const nlohmann::json& list);
    // The document with its entries replaced: a copy of an object (other members kept) with "projects"
    // set, otherwise the array alone.
    static nlohmann::json setProjectsArray(const nlohmann::json& list, const nlohmann::json& projects);
    // Mirrors every list (selector name → list file) into the rows, in one transaction; entries whose
    // project folder has gone, and malformed ones, are dropped from the file (written atomically). False
    // when a list file could not be read or parsed (it is left as it was) or a rewrite failed.
    bool sync(const std::map<std::string, std::string>& lists);
    // sync of the named lists, each the "<name>.json" beside this database.
    bool syncContent(const std::vector<std::string>& names);

    // ---- selectors
    bool insertSelector(const std::string& name);
    std::string findSelectorNameById(int32_t id);
    // The id of the selector's row (cached once found), 0 when there is none.
    int32_t findSelectorIdByName(const std::string& name);
    // The selector's id, its row inserted first when there is none; 0 when that fails.
    int32_t ensureSelectorId(const std::string& name);
    int32_t countSelectors();

    // ---- projects
    // Each row of the selector to the callback (may be empty; star is not read); the number of rows.
    int32_t findProjectsInSelector(const std::string& name, const std::function<void(Project*)>& callback);
    // Each row with a like (id, name and liked set); the number of rows.
    int32_t findLikedProjects(const std::function<void(Project*)>& callback);
    std::vector<Project> getProjectsInSelector(const std::string& name);
    // The row of the id, or a record with id 0.
    Project findProjectById(int32_t id);
    // The row written with today as its date; false (and logged) when the statement fails.
    bool insertProject(const Project& project);
    bool updateProject(const Project& project);
    bool deleteProject(int32_t id);
    bool deleteProjectsInRange(int32_t first, int32_t last);
    // The row's date becomes the local date the days before today.
    bool updateProjectDate(int32_t id, int32_t daysAgo);
    // The size in KiB rounded to the nearest (halves up), and today's date.
    bool updateProjectKbytes(int32_t id, int64_t bytes);
    int32_t countStarsInRange(int32_t first, int32_t last);
    int32_t countStarsInSelector(const std::string& name);
    int32_t countKbytesInRange(int32_t first, int32_t last);
    // Up to `limit` rows of the id range last used before the day (see daysAgoToDate); only ids are set.
    std::vector<Project> getProjectsOlderThanInRange(int32_t daysAgo, int32_t first, int32_t last, int32_t limit);

    // ---- the local id sequence (row "project" of sequences)
    // The stored id plus delta, written back; -1 without a row, and a negative stored value as it is
    // (both without writing); -1 when the new value cannot be written.
    int32_t incrementNewProjectId(int32_t delta);
    // The row becomes the id: inserted when there is none, else updated (every row of the name, so a
    // file that holds several reads one value again).
    bool insertNewProjectId(int32_t id);
    // Hands the id of a project deleted unsaved back to the sequence: the stored id is lowered by one
    // only while it still is that id (a later project keeps its number); true when it was lowered.
    bool giveBackNewProjectId(int32_t id);

    // ---- classroom assignments and classrooms
    // -1 when the assignment has no row.
    int32_t findProjectIdByAssignmentId(const std::string& assignmentId);
    bool insertAssignment(const Assignment& assignment);
    bool deleteAssignment(const std::string& assignmentId);
    // All three texts empty when the classroom has no row.
    Classroom findClassroomById(const std::string& id);
    bool insertClassroom(const Classroom& classroom);
    bool updateClassroom(const Classroom& classroom);
    // 0 when the classroom has no row.
    int64_t getClassroomUpdatedAt(const std::string& id);
    bool setClassroomUpdatedAt(const std::string& id, int64_t updatedAt);

private:
    bool syncList(const std::string& selector, const std::string& path);

    std::recursive_mutex mutex;
    std::map<std::string, int32_t> selectorIds;   // guarded by mutex
};
