#include "store/KDProjectDatabase.h"

#include <sqlite3.h>

KDProjectDatabase* KDProjectDatabase::create(const std::string& folder) {
    auto* database = new KDProjectDatabase();
    if (!database->open(folder)) {
        delete database;
        return nullptr;
    }
    return database;
}

KDProjectDatabase::~KDProjectDatabase() {
    if (db) {
        sqlite3_close(db);
        db = nullptr;
    }
}

std::string KDProjectDatabase::getFileName() { return "projects.db"; }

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

bool KDProjectDatabase::deleteProjectsInRange(int32_t first, int32_t last) {
    return exec("KDProjectDatabase::deleteProjectsInRange", db, "DELETE FROM projects WHERE ?<=id AND id<=?",
                [first, last](sqlite3_stmt* statement) {
                    sqlite3_bind_int(statement, 1, first);
                    sqlite3_bind_int(statement, 2, last);
                });
}
