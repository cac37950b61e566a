#include "foundation/KDDatabase.h"

#include <sqlite3.h>

#include "foundation/KDFileUtils.h"
#include "foundation/KDOwnerOnlyFile.h"
#include "foundation/KDLog.h"

namespace {

const char* const migrateTag = "KDDatabase::migrateSchema";
constexpr int busyTimeoutMilliseconds = 5000;

}  // namespace

KDDatabase::KDDatabase() = default;

KDDatabase::~KDDatabase() {
    if (db != nullptr) {
        sqlite3_close(db);
        db = nullptr;
    }
}

void KDDatabase::onMigrationStatement(Migration&) {}

bool KDDatabase::exec(const char* tag, sqlite3* db, const std::string& sql,
                      const std::function<void(sqlite3_stmt*)>& binder,
                      const std::function<bool(sqlite3_stmt*)>& rowCallback) {
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr);
    if (result != SQLITE_OK) {
        KDLog("%s: err=%d(%s)", tag, result, sqlite3_errmsg(db));
        sqlite3_finalize(statement);
        return false;
    }
    if (statement == nullptr) return true;  // only blanks or comments
    if (binder) binder(statement);
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
        if (rowCallback && rowCallback(statement)) {
            sqlite3_finalize(statement);
            return true;
        }
    }
    if (result != SQLITE_DONE) KDLog("%s: err=%d(%s)", tag, result, sqlite3_errmsg(db));
    sqlite3_finalize(statement);
    return result == SQLITE_DONE;
}

// The write lock is taken at BEGIN, where a connection kept waiting by another one's transaction waits
// out the busy time-out; taken later, inside the transaction, the wait would be refused at once.
void KDDatabase::beginTransaction(const char* tag) {
    exec(tag, db, "BEGIN IMMEDIATE TRANSACTION");
}

void KDDatabase::endTransaction(const char* tag, bool commit) {
    exec(tag, db, commit ? "COMMIT" : "ROLLBACK");
}

bool KDDatabase::open(const std::string& directory) {
    KDFileUtils::createDirectory(directory);
    this->directory = directory;
    std::string path = directory + "/" + getFileName();
    // The stores hold a user's private data: a new file is the owner's only (SQLite gives its journal
    // the database file's mode).
    createOwnerOnlyFile(path);
    int status = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (status != SQLITE_OK) {
        KDLog("%s: status=%d (%s)", "KDDatabase::open", status, db ? sqlite3_errmsg(db) : sqlite3_errstr(status));
        return false;
    }
    // Another connection to the same file (a second store of the same user, a task's) holds its lock for
    // one transaction: a statement waits for it rather than failing.
    sqlite3_busy_timeout(db, busyTimeoutMilliseconds);
    return migrateSchema();
}

bool KDDatabase::migrateSchema() {
    if (!exec(migrateTag, db, "CREATE TABLE IF NOT EXISTS schema_migrations (version CHAR(255) UNIQUE NOT NULL)")) {
        KDLog("%s: migration failed", migrateTag);
        return false;
    }
    // Without a transaction the steps would land one by one; without a commit none of them did.
    if (!exec(migrateTag, db, "BEGIN IMMEDIATE TRANSACTION")) {
        KDLog("%s: migration failed", migrateTag);
        return false;
    }
    for (Migration& migration : getMigrations()) {
        auto bindVersion = [&migration](sqlite3_stmt* statement) {
            sqlite3_bind_text(statement, 1, migration.version.c_str(), -1, SQLITE_STATIC);
        };
        bool applied = false;
        exec(migrateTag, db, "SELECT version FROM schema_migrations WHERE version = ?", bindVersion,
             [&applied](sqlite3_stmt*) { return applied = true; });
        if (applied) continue;
        bool succeeded = true;
        for (const std::string& statement : migration.up) {
            if (!exec(migrateTag, db, statement)) {
                succeeded = false;
                break;
            }
            onMigrationStatement(migration);
        }
        if (succeeded) {
            succeeded = exec(migrateTag, db, "INSERT INTO schema_migrations (version) VALUES(?)", bindVersion);
        }
        if (!succeeded) {
            endTransaction(migrateTag, false);
            KDLog("%s: migration failed", migrateTag);
            return false;
        }
    }
    if (!exec(migrateTag, db, "COMMIT")) {
        endTransaction(migrateTag, false);
        KDLog("%s: migration failed", migrateTag);
        return false;
    }
    return true;
}
