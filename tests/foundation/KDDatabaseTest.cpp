/*
 * Exercises KDDatabase on SQLite files in the scratch folder. TestStore supplies a fixed file name
 * and a list of migrations; open() makes the folder, applies the versions not yet recorded in
 * schema_migrations and records them. The tests then read the result back through exec(), which
 * compiles a statement and lets callbacks bind its values and receive its rows. Failures show up
 * as false results and as tagged log lines, which LogCapture collects.
 */
#include "foundation/KDDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "engine/base/Log.h"
#include "foundation/KDLog.h"
#include "support/LogCapture.h"
#include "support/TestPaths.h"

namespace {

class TestStore : public KDDatabase {
public:
    explicit TestStore(std::vector<Migration> migrations) : migrations_(std::move(migrations)) {}
    std::string getFileName() override { return "test.db"; }
    std::vector<Migration> getMigrations() override { return migrations_; }
    // Adds one entry per statement, so a migration with two statements shows its version twice.
    void onMigrationStatement(Migration& migration) override { statementsRun.push_back(migration.version); }

    std::vector<std::string> statementsRun;

private:
    std::vector<Migration> migrations_;
};

// Collects the first column of each row as text, with NULL turned into an empty string. The bytes
// are copied at once because SQLite keeps them valid only until the next step; returning false
// asks for the next row.
std::vector<std::string> column(sqlite3* db, const std::string& sql) {
    std::vector<std::string> values;
    KDDatabase::exec("test", db, sql, nullptr, [&values](sqlite3_stmt* statement) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        values.push_back(text ? reinterpret_cast<const char*>(text) : "");
        return false;
    });
    return values;
}

// Looks the name up in SQLite's own table list. The row callback assigns and returns true in one
// go, which stops after the first match.
bool hasTable(sqlite3* db, const std::string& name) {
    bool found = false;
    KDDatabase::exec(
        "test", db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?",
        [&name](sqlite3_stmt* statement) { sqlite3_bind_text(statement, 1, name.c_str(), -1, SQLITE_TRANSIENT); },
        [&found](sqlite3_stmt*) { return found = true; });
    return found;
}

const KDDatabase::Migration createA{"20160713000000", {"CREATE TABLE a (x INTEGER)", "INSERT INTO a VALUES (1)"}, {"DROP TABLE a"}};
const KDDatabase::Migration createB{"20160713000001", {"CREATE TABLE b (y TEXT)"}, {"DROP TABLE b"}};
// The first statement succeeds and the second fails for want of its table, so table c exists for a
// moment and only a rollback can remove it.
const KDDatabase::Migration failing{"20170101000000", {"CREATE TABLE c (z)", "INSERT INTO missing VALUES (1)"}, {"DROP TABLE c"}};

}  // namespace

TEST(KDDatabase, EmptyMigrationListCreatesTheVersionTable) {
    std::string dir = testing_support::scratchDir() + "/new/folder";
    TestStore store({});
    ASSERT_TRUE(store.open(dir));
    EXPECT_EQ(store.directory, dir);
    EXPECT_TRUE(std::filesystem::exists(dir + "/test.db"));
    EXPECT_TRUE(hasTable(store.db, "schema_migrations"));
    EXPECT_TRUE(column(store.db, "SELECT version FROM schema_migrations").empty());
}

TEST(KDDatabase, AppliesOnlyMissingVersionsInListOrder) {
    std::string dir = testing_support::scratchDir();
    {
        TestStore store({createB});
        ASSERT_TRUE(store.open(dir));
        EXPECT_EQ(store.statementsRun, std::vector<std::string>{"20160713000001"});
    }
    // The older-dated step comes later in the list and is still applied; the recorded one is skipped
    // even though its statements changed.
    KDDatabase::Migration changedB = createB;
    changedB.up = {"CREATE TABLE should_not_exist (q)"};
    TestStore store({changedB, createA});
    ASSERT_TRUE(store.open(dir));
    EXPECT_EQ(store.statementsRun, (std::vector<std::string>{"20160713000000", "20160713000000"}));
    EXPECT_FALSE(hasTable(store.db, "should_not_exist"));
    EXPECT_EQ(column(store.db, "SELECT x FROM a"), std::vector<std::string>{"1"});
    // The rowid follows the order of insertion, so this shows the order in which the versions were
    // applied.
    EXPECT_EQ(column(store.db, "SELECT version FROM schema_migrations ORDER BY rowid"),
              (std::vector<std::string>{"20160713000001", "20160713000000"}));

    TestStore again({changedB, createA});
    ASSERT_TRUE(again.open(dir));
    EXPECT_TRUE(again.statementsRun.empty());
}

TEST(KDDatabase, FailingMigrationRollsBackEveryStepOfTheOpenAndIsReported) {
    std::string dir = testing_support::scratchDir();
    LogCapture log;
    {
        // createA succeeds before the failure and createB comes after it; the file reopened below
        // must hold none of the three tables.
        TestStore store({createA, failing, createB});
        EXPECT_FALSE(store.open(dir));
        EXPECT_TRUE(log.contains("migration failed"));
        EXPECT_TRUE(log.contains("KDDatabase::migrateSchema: err=1(no such table: missing)"));
    }
    TestStore check({});
    ASSERT_TRUE(check.open(dir));
    EXPECT_FALSE(hasTable(check.db, "a"));
    EXPECT_FALSE(hasTable(check.db, "c"));
    EXPECT_FALSE(hasTable(check.db, "b"));
    EXPECT_TRUE(column(check.db, "SELECT version FROM schema_migrations").empty());
}

TEST(KDDatabase, OpenReportsFilesThatCannotBeOpenedOrMigrated) {
    std::string dir = testing_support::scratchDir();
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before open() runs. A plain file cannot have a subfolder, hence SQLite's status 14.
    std::ofstream(dir + "/plain-file") << "x";
    LogCapture log;
    TestStore blocked({createA});
    EXPECT_FALSE(blocked.open(dir + "/plain-file/sub"));
    EXPECT_TRUE(log.contains("KDDatabase::open: status=14 (unable to open database file)"));

    // SQLite does not read a file's header until a statement needs it, so opening this one
    // succeeds and the failure shows up in the migration step.
    std::ofstream(dir + "/test.db") << std::string(4096, 'x');
    TestStore garbage({createA});
    EXPECT_FALSE(garbage.open(dir));
    EXPECT_TRUE(log.contains("migration failed"));
    EXPECT_TRUE(garbage.statementsRun.empty());
}

TEST(KDDatabase, ExecStepsRowsAndStopsWhenAsked) {
    std::string dir = testing_support::scratchDir();
    TestStore store(std::vector<KDDatabase::Migration>{{"1", {"CREATE TABLE t (v TEXT)", "INSERT INTO t VALUES ('a'), ('b'), ('c')"}, {}}});
    ASSERT_TRUE(store.open(dir));

    int rows = 0;
    // Returning true ends the stepping after one of three rows, and exec() still reports success.
    EXPECT_TRUE(KDDatabase::exec("test", store.db, "SELECT v FROM t", nullptr, [&rows](sqlite3_stmt*) {
        ++rows;
        return true;
    }));
    EXPECT_EQ(rows, 1);
    EXPECT_TRUE(KDDatabase::exec("test", store.db, "SELECT v FROM t"));
    // A text with only a comment compiles to no statement at all and counts as success.
    EXPECT_TRUE(KDDatabase::exec("test", store.db, "  -- nothing to run"));

    // Only the first statement of a text is compiled.
    EXPECT_TRUE(KDDatabase::exec("test", store.db, "DELETE FROM t WHERE v = 'a'; DROP TABLE t"));
    EXPECT_EQ(column(store.db, "SELECT v FROM t ORDER BY v"), (std::vector<std::string>{"b", "c"}));
}

TEST(KDDatabase, BoundTextStaysData) {
    std::string dir = testing_support::scratchDir();
    TestStore store(std::vector<KDDatabase::Migration>{{"1", {"CREATE TABLE t (v TEXT)"}, {}}});
    ASSERT_TRUE(store.open(dir));
    // Pasted into the SQL, this text would close the literal and drop the table; bound to the
    // placeholder it is stored unchanged.
    const std::string hostile = "x'); DROP TABLE t; --";
    EXPECT_TRUE(KDDatabase::exec("test", store.db, "INSERT INTO t VALUES (?)", [&hostile](sqlite3_stmt* statement) {
        sqlite3_bind_text(statement, 1, hostile.c_str(), -1, SQLITE_TRANSIENT);
    }));
    EXPECT_EQ(column(store.db, "SELECT v FROM t"), std::vector<std::string>{hostile});
}

TEST(KDDatabase, FailuresAreLoggedWithTheTag) {
    std::string dir = testing_support::scratchDir();
    TestStore store(std::vector<KDDatabase::Migration>{{"1", {"CREATE TABLE t (v TEXT UNIQUE)", "INSERT INTO t VALUES ('a')"}, {}}});
    ASSERT_TRUE(store.open(dir));
    LogCapture log;
    EXPECT_FALSE(KDDatabase::exec("Store::query", store.db, "SELEC nothing"));
    EXPECT_TRUE(log.contains("Store::query: err=1(near \"SELEC\": syntax error)"));
    EXPECT_FALSE(KDDatabase::exec("Store::insert", store.db, "INSERT INTO t VALUES ('a')"));
    EXPECT_TRUE(log.contains("Store::insert: err=19(UNIQUE constraint failed: t.v)"));

    // true asks for a commit and false for a rollback. With no transaction open the commit fails,
    // and the log is where this test sees it.
    store.endTransaction("Store::end", true);
    EXPECT_TRUE(log.contains("Store::end: err=1(cannot commit - no transaction is active)"));
    store.beginTransaction("Store::begin");
    EXPECT_TRUE(KDDatabase::exec("test", store.db, "INSERT INTO t VALUES ('b')"));
    // The rollback takes back the b inserted since beginTransaction, leaving the a from the
    // migration.
    store.endTransaction("Store::end", false);
    EXPECT_EQ(column(store.db, "SELECT v FROM t"), std::vector<std::string>{"a"});
}
