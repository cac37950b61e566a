// KDDatabase: the base of every local SQLite store. Opens "<directory>/<file name>", brings the schema
// up to date with the store's dated migrations (applied versions are kept in "schema_migrations"),
// and runs statements with bound parameters. Each store gives its file name, migrations and queries.
// Used from the main thread and worker jobs; no lock of its own. A statement kept from the file by another
// connection's transaction waits for it (up to a few seconds) instead of failing.
#pragma once
#include <functional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class KDDatabase {
public:
    // One schema step. `version` is compared for equality only; `down` is kept, never run.
    struct Migration {
        std::string version;
        std::vector<std::string> up;
        std::vector<std::string> down;
    };

    KDDatabase();
    // Closes a connection that the store left open.
    virtual ~KDDatabase();
    virtual std::string getFileName() = 0;
    virtual std::vector<Migration> getMigrations() = 0;
    // Called after each statement of a migration that ran to completion.
    virtual void onMigrationStatement(Migration& migration);

    // Creates the folder, opens or creates the file and applies the missing migrations in one
    // transaction. False when the file cannot be opened or a migration fails (then nothing of this
    // call's migrations stays); the owner then drops the store.
    bool open(const std::string& directory);

    // Runs the first statement of `sql`: the binder binds its parameters, the row callback sees each
    // row and returns true to stop. True when it finished or was stopped; failures are logged
    // "<tag>: err=<code>(<message>)".
    static bool exec(const char* tag, sqlite3* db, const std::string& sql,
                     const std::function<void(sqlite3_stmt*)>& binder = nullptr,
                     const std::function<bool(sqlite3_stmt*)>& rowCallback = nullptr);
    void beginTransaction(const char* tag);
    void endTransaction(const char* tag, bool commit);

    sqlite3* db = nullptr;
    std::string directory;

private:
    bool migrateSchema();
};
