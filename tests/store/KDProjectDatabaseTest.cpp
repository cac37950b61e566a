/*
 * Exercises the projects database in two settings. The first tests open the store directly on a
 * scratch file and cover its migrations, row round trips, selectors, sizes, dates and the local id
 * sequence; the later ones use the store held by the fixture's manager and mirror JSON list files
 * into rows. Dates come from the mocked clock in Settings, which has to be set before the call
 * that writes or computes a date. Columns that the record does not carry, such as date and kbytes,
 * are read back with SQL on the store's own connection.
 */
#include "store/KDProjectDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "StoreFixture.h"
#include "foundation/Settings.h"
#include "support/TestPaths.h"

namespace {

// Noon of the local calendar day, in seconds since 1970.
int64_t noonOf(int year, int month, int day) {
    // Value initialisation zeroes the minutes and seconds, which mktime also reads.
    std::tm local{};
    // tm_year counts from 1900 and tm_mon from 0, so 14 April 2021 becomes 121, 3, 14.
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = 12;
    // A negative value lets mktime work out whether daylight saving applies. At noon, an hour's
    // shift either way still falls on the same day.
    local.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&local));
}

// Every field of a row, in the record's order, separated by "|".
std::string describe(const KDProjectDatabase::Project& row) {
    // The size and the date are not part of the record, so comparing two of these texts says
    // nothing about them.
    return std::to_string(row.id) + "|" + row.name + "|" + std::to_string(row.selector_id) + "|" +
           std::to_string(row.original_id) + "|" + std::to_string(row.star) + "|" + std::to_string(row.shared_id) +
           "|" + std::to_string(row.liked) + "|" + row.contest_barcode + "|" + row.project_token;
}

// A store that knows only the first migrations of the projects database: a file an older program left.
class OlderProjectDatabase : public KDDatabase {
public:
    // The count must not exceed the current number of migrations, since resize would then append
    // empty ones.
    explicit OlderProjectDatabase(size_t count) : count_(count) {}
    ~OlderProjectDatabase() override {
        if (db) sqlite3_close(db);
        // The base destructor runs after this one and must not find a handle that is already
        // closed.
        db = nullptr;
    }
    // Has to be the name the current store uses; otherwise the later open would start a new file
    // instead of upgrading this one.
    std::string getFileName() override { return "projects.db"; }
    std::vector<Migration> getMigrations() override {
        // This instance is never opened; it only lends its list. Taking the first steps of the
        // real list keeps the old schema true to what those steps build.
        KDProjectDatabase current;
        std::vector<Migration> all = current.getMigrations();
        all.resize(count_);
        return all;
    }

private:
    size_t count_;
};

class ProjectDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Drops a mocked time left in the singleton by an earlier test.
        Settings::destroyInstance();
        // Only the path is set here. Tests open the store themselves, so that they can first set
        // the date or leave an older file in the folder.
        folder = testing_support::scratchDir() + "/userdata";
    }
    void TearDown() override {
        delete database;
        Settings::destroyInstance();
    }
    void open() {
        // The fixture owns the store and deletes it in TearDown. A test that opens twice has to
        // delete the first one itself.
        database = KDProjectDatabase::create(folder);
        ASSERT_NE(database, nullptr);
    }
    static void setToday(int year, int month, int day) { Settings::getInstance()->mockTime = noonOf(year, month, day); }

    std::vector<std::string> versions() {
        std::vector<std::string> list;
        // The rowid gives the order in which the steps were recorded. Sorting by numeric value
        // would not, because some versions have 13 digits and others 14.
        KDDatabase::exec("test", database->db, "SELECT version FROM schema_migrations ORDER BY rowid", nullptr,
                         [&list](sqlite3_stmt* statement) {
                             // SQLite's text pointer does not outlive the current row, so the text
                             // is copied into the list.
                             list.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
                             // Returning false lets the query go on to the next row.
                             return false;
                         });
        return list;
    }
    std::vector<std::string> columns(const std::string& table) {
        std::vector<std::string> list;
        KDDatabase::exec("test", database->db, "PRAGMA table_info(" + table + ")", nullptr,
                         [&list](sqlite3_stmt* statement) {
                             list.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
                             return false;
                         });
        return list;
    }
    std::string text(const std::string& sql) { return store_test::StoreFixture::queryText(database, sql); }

    static KDProjectDatabase::Project project(int32_t id, const std::string& name, int32_t selector) {
        KDProjectDatabase::Project row;
        row.id = id;
        row.name = name;
        row.selector_id = selector;
        return row;
    }

    std::string folder;
    KDProjectDatabase* database = nullptr;
};

}  // namespace

TEST_F(ProjectDatabaseTest, ANewFileGetsEveryVersionAsWrittenAndTheWholeSchema) {
    open();
    // Versions are compared as texts, 13-digit ones included, so neither padding nor reordering
    // them goes unnoticed.
    EXPECT_EQ(versions(), (std::vector<std::string>{"20160713000000", "20160713000001", "20170519000000",
                                                    "2017120900000", "20180802000000", "20190906000000",
                                                    "2020022500000", "2020040400001", "2020040400002",
                                                    "2020080300002", "2020080300003", "2021041400001"}));
    EXPECT_EQ(columns("projects"),
              (std::vector<std::string>{"id", "name", "selector_id", "original_id", "star", "shared_id", "liked",
                                        "contest_barcode", "project_token", "kbytes", "date"}));
    EXPECT_EQ(columns("selectors"), (std::vector<std::string>{"id", "name"}));
    EXPECT_EQ(columns("sequences"), (std::vector<std::string>{"name", "id"}));
    EXPECT_EQ(columns("assignments"), (std::vector<std::string>{"id", "project_id", "classroom_id"}));
    EXPECT_EQ(columns("classrooms"), (std::vector<std::string>{"id", "name", "description", "updated_at"}));
    for (const char* index : {"selectors_name_index", "projects_star_index", "projects_liked_index",
                              "projects_contest_barcode_index", "projects_project_token_index",
                              "projects_kbytes_index", "projects_atime_index", "assignments_classroom_index",
                              "classrooms_updated_at_index"}) {
        EXPECT_EQ(text(std::string("SELECT name FROM sqlite_master WHERE type='index' AND name='") + index + "'"),
                  index);
    }
}

TEST_F(ProjectDatabaseTest, AnOlderFileGetsOnlyTheMissingSteps) {
    {
        // Eleven of the twelve steps are applied. The inner block closes this connection before
        // the current store opens the same file.
        OlderProjectDatabase older(11);
        ASSERT_TRUE(older.open(folder));
    }
    open();
    EXPECT_EQ(versions().size(), 12u);
    EXPECT_EQ(versions().back(), "2021041400001");
    EXPECT_EQ(columns("classrooms").back(), "updated_at");
    delete database;
    database = nullptr;
    open();   // nothing left to apply: the open succeeds without running a step twice
    EXPECT_EQ(versions().size(), 12u);
}

TEST_F(ProjectDatabaseTest, ARowWrittenBeforeTheTokenColumnsReadsEmptyTexts) {
    {
        // With five steps applied, the table takes a row that knows nothing of the later columns.
        // Whatever the upgrade leaves in them must read as "", because SQLite returns a null
        // pointer for the text of a NULL column.
        OlderProjectDatabase older(5);
        ASSERT_TRUE(older.open(folder));
        ASSERT_TRUE(KDDatabase::exec(
            "test", older.db, "INSERT INTO projects (id,name,selector_id,star,shared_id) VALUES(7,'old',1,2,9)"));
    }
    open();
    KDProjectDatabase::Project row = database->findProjectById(7);
    EXPECT_EQ(row.id, 7);
    EXPECT_EQ(row.name, "old");
    EXPECT_EQ(row.star, 2);
    EXPECT_EQ(row.shared_id, 9);
    EXPECT_EQ(row.project_token, "");
    EXPECT_EQ(row.contest_barcode, "");
}

TEST_F(ProjectDatabaseTest, AFolderThatCannotHoldTheFileGivesNoStore) {
    // A plain file occupies the folder's path, so no database can be created beneath it; create
    // answers with a null pointer instead of a half-open store.
    store_test::StoreFixture::write(folder, "a file where the folder should be");
    EXPECT_EQ(KDProjectDatabase::create(folder), nullptr);
}

TEST_F(ProjectDatabaseTest, ProjectRowsRoundTripTheirTextsAsData) {
    // Inserting stamps the row with the current date, so the clock is set first.
    setToday(2021, 4, 14);
    open();
    KDProjectDatabase::Project missing = database->findProjectById(20000001);
    EXPECT_EQ(missing.id, 0);
    EXPECT_EQ(missing.name + missing.project_token + missing.contest_barcode, "");

    // The quotes and the closing bracket would end the statement early if the name were pasted
    // into the SQL rather than bound.
    KDProjectDatabase::Project row = project(20000001, "Bob's \"game\"'); DROP TABLE projects; --", 3);
    row.original_id = 10000300;
    row.star = 2;
    row.shared_id = 55;
    row.liked = 1;
    row.contest_barcode = "C-1";
    row.project_token = "tok'en";
    ASSERT_TRUE(database->insertProject(row));
    EXPECT_FALSE(database->insertProject(row));   // the id is taken

    EXPECT_EQ(describe(database->findProjectById(20000001)), describe(row));
    EXPECT_EQ(text("SELECT date FROM projects WHERE id=20000001"), "20210414");

    // 4096 bytes are stored as 4. Writing the size before updateProject lets the later check show
    // that the update leaves that column alone.
    ASSERT_TRUE(database->updateProjectKbytes(20000001, 4096));
    // Moving the clock shows that an update stamps the row anew: 20210414 becomes 20210420.
    setToday(2021, 4, 20);
    row.name = "renamed";
    row.selector_id = 4;
    row.star = 3;
    ASSERT_TRUE(database->updateProject(row));
    EXPECT_EQ(describe(database->findProjectById(20000001)), describe(row));
    EXPECT_EQ(text("SELECT date FROM projects WHERE id=20000001"), "20210420");
    EXPECT_EQ(text("SELECT kbytes FROM projects WHERE id=20000001"), "4");   // the update keeps the size

    ASSERT_TRUE(database->deleteProject(20000001));
    EXPECT_EQ(database->findProjectById(20000001).id, 0);
}

TEST_F(ProjectDatabaseTest, SelectorIdsAreFoundInsertedAndCachedOnceKnown) {
    open();
    EXPECT_EQ(database->findSelectorIdByName("course1"), 0);
    EXPECT_EQ(database->countSelectors(), 0);
    ASSERT_TRUE(database->insertSelector("course1"));
    ASSERT_TRUE(database->insertSelector("works"));
    int32_t id = database->findSelectorIdByName("course1");
    EXPECT_GT(id, 0);
    EXPECT_EQ(database->findSelectorNameById(id), "course1");
    EXPECT_EQ(database->findSelectorNameById(999), "");
    EXPECT_EQ(database->countSelectors(), 2);
    // A known name gives its existing id and adds no row; the unknown name on the next line is
    // inserted, which takes the count from 2 to 3.
    EXPECT_EQ(database->ensureSelectorId("works"), database->findSelectorIdByName("works"));
    EXPECT_GT(database->ensureSelectorId("new"), 0);
    EXPECT_EQ(database->countSelectors(), 3);

    // A found id is served from the cache afterwards.
    ASSERT_TRUE(KDDatabase::exec("test", database->db, "DELETE FROM selectors"));
    EXPECT_EQ(database->findSelectorIdByName("course1"), id);
}

TEST_F(ProjectDatabaseTest, SelectorQueriesVisitTheirRows) {
    open();
    ASSERT_TRUE(database->insertSelector("course1"));
    ASSERT_TRUE(database->insertSelector("other"));
    int32_t course = database->findSelectorIdByName("course1");
    int32_t other = database->findSelectorIdByName("other");
    // The two rows in course1 carry 2 + 1 stars. The third lies in another selector and in a
    // distant id range, so a missing filter would raise the totals to 6.
    KDProjectDatabase::Project first = project(1, "one", course);
    first.star = 2;
    first.liked = 1;
    first.project_token = "t1";
    KDProjectDatabase::Project second = project(2, "two", course);
    second.star = 1;
    KDProjectDatabase::Project third = project(30000005, "three", other);
    third.star = 3;
    third.liked = 1;
    for (const auto& row : {first, second, third}) ASSERT_TRUE(database->insertProject(row));

    std::vector<int32_t> seen;
    EXPECT_EQ(database->findProjectsInSelector("course1",
                                               [&seen](KDProjectDatabase::Project* row) {
                                                   seen.push_back(row->id);
                                                   EXPECT_EQ(row->star, 0);   // not read by this query
                                                   EXPECT_GT(row->selector_id, 0);
                                               }),
              2);
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2}));
    // A null visitor is allowed and turns the call into a plain count.
    EXPECT_EQ(database->findProjectsInSelector("course1", nullptr), 2);
    EXPECT_EQ(database->findProjectsInSelector("missing", nullptr), 0);

    std::vector<KDProjectDatabase::Project> rows = database->getProjectsInSelector("course1");
    ASSERT_EQ(rows.size(), 2u);
    // Unlike the visiting query above, this one does fill the stars and the token.
    EXPECT_EQ(rows[0].star, 2);
    EXPECT_EQ(rows[0].project_token, "t1");
    EXPECT_EQ(rows[0].selector_id, course);
    EXPECT_TRUE(database->getProjectsInSelector("missing").empty());

    seen.clear();
    EXPECT_EQ(database->findLikedProjects([&seen](KDProjectDatabase::Project* row) { seen.push_back(row->id); }), 2);
    // Liked rows are gathered across selectors: 1 belongs to course1 and 30000005 to the other
    // one.
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 30000005}));

    EXPECT_EQ(database->countStarsInSelector("course1"), 3);
    EXPECT_EQ(database->countStarsInSelector("missing"), 0);
    // The range is one of project ids. 30000005 lies outside it, which leaves 2 + 1 = 3.
    EXPECT_EQ(database->countStarsInRange(0, 19999999), 3);
    EXPECT_EQ(database->countStarsInRange(40000000, 50000000), 0);

    // 2147483647 is the largest 32-bit id, so the range has no upper end in practice.
    ASSERT_TRUE(database->deleteProjectsInRange(30000000, 2147483647));
    EXPECT_EQ(database->findProjectById(30000005).id, 0);
    EXPECT_EQ(database->findProjectById(2).id, 2);
}

TEST_F(ProjectDatabaseTest, SizesAreRoundedToTheNearestKibibyte) {
    open();
    // A sum over no rows is NULL in SQLite, and it has to arrive as 0.
    EXPECT_EQ(database->countKbytesInRange(0, 2147483647), 0);
    struct Case {
        int64_t bytes;
        const char* kbytes;
    };
    int32_t id = 30000001;
    // Halves go up, as if 512 were added before dividing by 1024: 1536 gives 2048 / 1024 = 2,
    // while 1535 gives 2047 / 1024 = 1 after truncation. In the same way 511 falls to 0 and 512
    // reaches 1.
    for (const Case& c : {Case{1536, "2"}, Case{1535, "1"}, Case{511, "0"}, Case{512, "1"}}) {
        ASSERT_TRUE(database->insertProject(project(id, "w", 1)));
        ASSERT_TRUE(database->updateProjectKbytes(id, c.bytes));
        EXPECT_EQ(text("SELECT kbytes FROM projects WHERE id=" + std::to_string(id)), c.kbytes) << c.bytes;
        ++id;
    }
    // Adds the rounded values of the rows: 2 + 1 + 0 + 1 = 4.
    EXPECT_EQ(database->countKbytesInRange(30000000, 2147483647), 4);
}

TEST_F(ProjectDatabaseTest, DaysAgoAreLocalCalendarDates) {
    setToday(2021, 3, 1);
    EXPECT_EQ(KDProjectDatabase::daysAgoToDate(0), 20210301);
    // 2021 is not a leap year, so the day before 1 March is 28 February; subtracting from the
    // digits 20210301 would give no valid date.
    EXPECT_EQ(KDProjectDatabase::daysAgoToDate(1), 20210228);
    // An argument that is already a date in year-month-day digits comes back unchanged, so callers
    // can pass either form.
    EXPECT_EQ(KDProjectDatabase::daysAgoToDate(20210414), 20210414);
    setToday(2021, 1, 1);
    EXPECT_EQ(KDProjectDatabase::daysAgoToDate(1), 20201231);
    // 2020 had 366 days, so this lands exactly on its first day.
    EXPECT_EQ(KDProjectDatabase::daysAgoToDate(366), 20200101);
}

TEST_F(ProjectDatabaseTest, OldRowsAreFoundByTheirLastDate) {
    setToday(2021, 4, 14);
    open();
    for (int32_t id : {30000001, 30000002, 30000003, 20000001}) {
        ASSERT_TRUE(database->insertProject(project(id, "w", 1)));
    }
    ASSERT_TRUE(database->updateProjectDate(30000001, 20));      // 25 March
    // A full date is stored as given, without being counted back from today.
    ASSERT_TRUE(database->updateProjectDate(30000002, 20210401));
    // This row is old enough, but its id lies below the range asked for, so it must not turn up in
    // the results.
    ASSERT_TRUE(database->updateProjectDate(20000001, 30));
    EXPECT_EQ(text("SELECT date FROM projects WHERE id=30000001"), "20210325");

    // Fourteen days before 14 April is 31 March. The row of 25 March is older; the one of 1 April
    // is not, and 30000003 still carries today's date from its insertion.
    std::vector<KDProjectDatabase::Project> old = database->getProjectsOlderThanInRange(14, 30000000, 2147483647, 100);
    ASSERT_EQ(old.size(), 1u);
    EXPECT_EQ(old[0].id, 30000001);
    // The query does not read the name, so the field keeps its empty default.
    EXPECT_EQ(old[0].name, "");
    // With 0 days the limit is today. The row dated today is left out, so the comparison is strict
    // and two rows remain.
    EXPECT_EQ(database->getProjectsOlderThanInRange(0, 30000000, 2147483647, 100).size(), 2u);
    // The last argument caps the number of rows returned.
    EXPECT_EQ(database->getProjectsOlderThanInRange(0, 30000000, 2147483647, 1).size(), 1u);
}

TEST_F(ProjectDatabaseTest, TheLocalIdSequenceCountsOnlyOnceItHasARow) {
    open();
    // Without a row there is nothing to count from: the answer is -1, and the attempt must not
    // create a row either.
    EXPECT_EQ(database->incrementNewProjectId(1), -1);
    EXPECT_EQ(text("SELECT count(*) FROM sequences"), "0");
    ASSERT_TRUE(database->insertNewProjectId(20000005));
    EXPECT_EQ(database->incrementNewProjectId(1), 20000006);
    EXPECT_EQ(text("SELECT id FROM sequences WHERE name='project'"), "20000006");

    // A stored -1 counts as no sequence. Adding 1 to it would hand out 0, the id that
    // findProjectById uses for a missing project.
    ASSERT_TRUE(KDDatabase::exec("test", database->db, "UPDATE sequences SET id=-1"));
    EXPECT_EQ(database->incrementNewProjectId(1), -1);
    EXPECT_EQ(text("SELECT id FROM sequences WHERE name='project'"), "-1");
}

TEST_F(ProjectDatabaseTest, AnIdThatCannotBeRecordedIsNotHandedOut) {
    open();
    ASSERT_TRUE(database->insertNewProjectId(20000005));
    // The trigger aborts each update of the table, so the new value cannot be written. Returning
    // 20000006 all the same would let a later call hand out that number again.
    ASSERT_TRUE(KDDatabase::exec("test", database->db,
                                 "CREATE TRIGGER refuse BEFORE UPDATE ON sequences BEGIN SELECT RAISE(ABORT, 'no'); END"));
    EXPECT_EQ(database->incrementNewProjectId(1), -1);
    EXPECT_EQ(text("SELECT id FROM sequences WHERE name='project'"), "20000005");
}

TEST_F(ProjectDatabaseTest, AGivenBackIdLowersTheSequenceOnlyWhileItIsTheLastOneHandedOut) {
    open();
    EXPECT_FALSE(database->giveBackNewProjectId(20000006));   // no sequence yet
    ASSERT_TRUE(database->insertNewProjectId(20000005));
    const int32_t first = database->incrementNewProjectId(1);
    ASSERT_EQ(first, 20000006);
    // The sequence goes from 20000006 back to 20000005, so the next increment reaches the same id.
    EXPECT_TRUE(database->giveBackNewProjectId(first));
    EXPECT_EQ(database->incrementNewProjectId(1), first);   // the same id comes again

    // A project made after it keeps its number: the earlier id is not handed out twice.
    const int32_t later = database->incrementNewProjectId(1);
    ASSERT_EQ(later, 20000007);
    // The sequence stands at 20000007, which is not the id given back, so it stays there.
    EXPECT_FALSE(database->giveBackNewProjectId(first));
    EXPECT_EQ(text("SELECT id FROM sequences WHERE name='project'"), "20000007");
}

TEST_F(ProjectDatabaseTest, RecordingAnIdKeepsOneValueForTheSequence) {
    open();
    // The second call has to replace the -1. A further row would leave two values under one name,
    // and reading the -1 would switch the sequence off.
    ASSERT_TRUE(database->insertNewProjectId(-1));
    ASSERT_TRUE(database->insertNewProjectId(20000003));
    EXPECT_EQ(text("SELECT count(*) FROM sequences"), "1");
    EXPECT_EQ(database->incrementNewProjectId(1), 20000004);

    // A file in which an older program left two rows reads one value again.
    ASSERT_TRUE(KDDatabase::exec("test", database->db, "INSERT INTO sequences (name,id) VALUES('project',-1)"));
    ASSERT_TRUE(database->insertNewProjectId(20000010));
    // Distinct values are counted, not rows: both rows may remain as long as they hold the same
    // id.
    EXPECT_EQ(text("SELECT count(DISTINCT id) FROM sequences WHERE name='project'"), "1");
    EXPECT_EQ(database->incrementNewProjectId(1), 20000011);
}

TEST_F(ProjectDatabaseTest, AssignmentsAndClassrooms) {
    open();
    // A missing assignment is reported as -1, whereas a missing project row has id 0.
    EXPECT_EQ(database->findProjectIdByAssignmentId("a1"), -1);
    ASSERT_TRUE(database->insertAssignment({"a1", 20000003, "c1"}));
    // The assignment id is the key, so a second project for it is refused and the lookup below
    // still finds the first.
    EXPECT_FALSE(database->insertAssignment({"a1", 20000004, "c1"}));
    EXPECT_EQ(database->findProjectIdByAssignmentId("a1"), 20000003);
    ASSERT_TRUE(database->deleteAssignment("a1"));
    EXPECT_EQ(database->findProjectIdByAssignmentId("a1"), -1);

    KDProjectDatabase::Classroom none = database->findClassroomById("c1");
    EXPECT_EQ(none.id + none.name + none.description, "");
    // A classroom without a row reads as time 0, the same kind of answer as for one never updated.
    EXPECT_EQ(database->getClassroomUpdatedAt("c1"), 0);
    ASSERT_TRUE(database->insertClassroom({"c1", "Class 1", "Tuesdays"}));
    ASSERT_TRUE(database->updateClassroom({"c1", "Class A", "Fridays"}));
    KDProjectDatabase::Classroom found = database->findClassroomById("c1");
    EXPECT_EQ(found.id, "c1");
    EXPECT_EQ(found.name, "Class A");
    EXPECT_EQ(found.description, "Fridays");
    ASSERT_TRUE(database->setClassroomUpdatedAt("c1", 1618370000));
    EXPECT_EQ(database->getClassroomUpdatedAt("c1"), 1618370000);
    ASSERT_TRUE(database->setClassroomUpdatedAt("c1", 1618370000123));   // milliseconds need 64 bits
    EXPECT_EQ(database->getClassroomUpdatedAt("c1"), 1618370000123);
}

TEST(ProjectDatabaseLists, TheEntriesAreTheArrayOrTheProjectsMember) {
    nlohmann::json bare = nlohmann::json::array({{{"id", "1"}}});
    nlohmann::json wrapped = {{"projects", bare}, {"current_page", "2"}};
    EXPECT_EQ(KDProjectDatabase::getProjectsArray(bare), bare);
    EXPECT_EQ(KDProjectDatabase::getProjectsArray(wrapped), bare);
    // A text, a null and a "projects" member that is no array all yield an empty array, so callers
    // can loop over the result without checking its type.
    for (const nlohmann::json& other : {nlohmann::json("text"), nlohmann::json(), nlohmann::json{{"projects", "x"}}}) {
        EXPECT_TRUE(KDProjectDatabase::getProjectsArray(other).is_array());
        EXPECT_TRUE(KDProjectDatabase::getProjectsArray(other).empty());
    }

    // Only the "projects" member is exchanged and the paging member stays. For a bare array, the
    // new list is the whole result.
    nlohmann::json replaced = KDProjectDatabase::setProjectsArray(wrapped, nlohmann::json::array());
    EXPECT_EQ(replaced, (nlohmann::json{{"projects", nlohmann::json::array()}, {"current_page", "2"}}));
    EXPECT_EQ(KDProjectDatabase::setProjectsArray(bare, nlohmann::json::array()), nlohmann::json::array());
}

// ---- mirroring list files into the rows

namespace {

class ProjectDatabaseSyncTest : public store_test::StoreFixture {
protected:
    // The manager owns this store, so no test here may delete it.
    KDProjectDatabase* database() { return manager->projectDatabase; }
    std::string listPath(const std::string& name) { return userDirectory + "/" + name + ".json"; }
};

}  // namespace

TEST_F(ProjectDatabaseSyncTest, DropsEntriesWithoutAFolderOrANameAndKeepsThePagingMembers) {
    ASSERT_NE(database(), nullptr);
    // 1003 is left without a folder on purpose. 1004 has one, so its entries can fall only because
    // of their names.
    makeProject(1001, "course1");
    makeProject(1002, "course1");
    makeProject(1004, "course1");
    write(listPath("course1"),
          R"({"current_page":2,"total_pages":"5","projects":[)"
          R"({"id":"1001","name":"One","star":"2","liked":true,"originalProjectId":"7","sharedProjectId":"8",)"
          R"("contestBarcode":"B","project_token":"T","extra":null},)"
          R"({"id":1002,"name":{"en":"Two","ja":"Ni"}},)"
          R"({"id":"1003","name":"Gone"},)"
          R"({"id":"1004","name":["not","a","name"]},)"
          R"({"id":"1004"}]})");

    // Three of the five entries go: 1003 for its folder, and 1004 twice, once for an array as its
    // name and once for having none.
    database()->syncContent({"course1"});

    nlohmann::json list = readJson(listPath("course1"));
    // Rewriting turns plain values into texts: the number 2 becomes "2", the null in "extra"
    // becomes "", and the numeric id 1002 becomes "1002".
    EXPECT_EQ(list["current_page"], "2");
    EXPECT_EQ(list["total_pages"], "5");
    ASSERT_EQ(list["projects"].size(), 2u);
    EXPECT_EQ(list["projects"][0]["id"], "1001");
    EXPECT_EQ(list["projects"][0]["extra"], "");
    EXPECT_EQ(list["projects"][1]["id"], "1002");

    int32_t selector = database()->findSelectorIdByName("course1");
    EXPECT_GT(selector, 0);
    // Texts and booleans from the list arrive as numbers in the row: star "2" as 2 and liked true
    // as 1, with the original id 7 ahead of the stars and the shared id 8 after them.
    EXPECT_EQ(describe(database()->findProjectById(1001)), "1001|One|" + std::to_string(selector) + "|7|2|8|1|B|T");
    EXPECT_EQ(database()->findProjectById(1002).name, "Two");
    EXPECT_EQ(database()->findProjectById(1003).id, 0);
    EXPECT_EQ(database()->findProjectById(1004).id, 0);
}

TEST_F(ProjectDatabaseSyncTest, ABareListStaysBareAndANameFollowsTheLanguage) {
    // The language has to be set before the sync, because the row keeps only the one text chosen
    // at that moment.
    setInterfaceLanguage(languageCodeJapanese);
    makeProject(1002, "course1");
    write(listPath("course1"), R"([{"id":"1002","name":{"en":"Two","ja":"Ni"}},{"id":"1003","name":"Gone"}])");
    database()->syncContent({"course1"});
    // The file keeps both languages and gains no wrapping object; only the entry without a folder
    // is gone.
    EXPECT_EQ(read(listPath("course1")), R"([{"id":"1002","name":{"en":"Two","ja":"Ni"}}])");
    EXPECT_EQ(database()->findProjectById(1002).name, "Ni");
}

TEST_F(ProjectDatabaseSyncTest, AListWithNothingToDropIsNotRewrittenAndRowsStayOnePerProject) {
    makeProject(20000001, "projects");
    // The odd spacing would not survive being parsed and written again, so an unchanged text shows
    // the file was left alone.
    const std::string text = R"([ {"id": "20000001", "name": "Mine", "star": 1} ])";
    write(listPath("projects"), text);
    // The time also catches a rewrite that happens to produce the same bytes.
    auto before = std::filesystem::last_write_time(listPath("projects"));
    database()->syncContent({"projects"});
    EXPECT_EQ(read(listPath("projects")), text);
    EXPECT_EQ(std::filesystem::last_write_time(listPath("projects")), before);
    EXPECT_EQ(database()->findProjectById(20000001).star, 1);

    write(listPath("projects"), R"([{"id":"20000001","name":"Renamed","star":"3"}])");
    database()->syncContent({"projects"});
    // The second sync finds the id already present and updates that row instead of adding one.
    EXPECT_EQ(queryText(database(), "SELECT count(*) FROM projects"), "1");
    EXPECT_EQ(database()->findProjectById(20000001).name, "Renamed");
    EXPECT_EQ(database()->findProjectById(20000001).star, 3);
}

TEST_F(ProjectDatabaseSyncTest, AnUnreadableListChangesNothing) {
    KDProjectDatabase::Project row;
    row.id = 1001;
    row.name = "kept";
    ASSERT_TRUE(database()->insertProject(row));
    // The list breaks off before its closing brackets. Its name differs from the stored one, so a
    // partly applied entry would show up in the row.
    const std::string text = R"([{"id":"1001","name":"broken")";
    write(listPath("course1"), text);
    // The call names one broken and one absent list. It reports failure, leaves the broken text as
    // it was and does not create the absent file.
    EXPECT_FALSE(database()->sync({{"course1", listPath("course1")}, {"absent", listPath("absent")}}));
    EXPECT_EQ(read(listPath("course1")), text);
    EXPECT_EQ(database()->findProjectById(1001).name, "kept");
    EXPECT_FALSE(KDFileUtils::isFileExist(listPath("absent")));
}
