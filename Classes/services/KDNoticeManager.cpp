/*
 * Keeps announcements in a SQLite table and answers counts and lists of them for one language.
 * Incoming notices are JSON objects whose members are texts; saveNotice looks the id up and then
 * updates or inserts, and both ways bind their values through bindFields. The reading queries
 * choose between two fixed SQL texts by language code. Values are bound by position, so a change
 * to a statement's question marks must be matched in its binder.
 */
#include "services/KDNoticeManager.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>

#include <nlohmann/json.hpp>

#include "foundation/KDAppContext.h"
#include "foundation/KDJson.h"
#include "foundation/KDNumberUtils.h"

namespace {

// A statement that reads the texts of one language: the column names are part of its text, so there is
// one fixed text per language and nothing of the caller's ever joins it.
struct LanguageStatement {
    // Both texts need the same placeholders and result columns in the same order, since one binder
    // and one row reader serve the two.
    const char* english;
    const char* japanese;

    const char* in(const std::string& language) const {
        const std::string& chosen = language.empty() ? KDAppContext::get().getLanguageCode() : language;
        // Only the exact code "ja" gives Japanese; "JA" or "ja-JP" would give English.
        return chosen == "ja" ? japanese : english;
    }
};

// The test on the body leaves out notices that have no text in the chosen language.
constexpr LanguageStatement kCountUnread = {
    "SELECT count(id) FROM notices WHERE read = ? AND target = ? AND body_en <> ''",
    "SELECT count(id) FROM notices WHERE read = ? AND target = ? AND body_ja <> ''"};
constexpr LanguageStatement kCountNotices = {
    "SELECT count(id) FROM notices WHERE target = ? AND body_en <> ''",
    "SELECT count(id) FROM notices WHERE target = ? AND body_ja <> ''"};
// There is no test on the body here, so a notice with an empty body in the language is listed
// although countNotices does not count it.
constexpr LanguageStatement kGetNotices = {
    "SELECT title_en,body_en,read FROM notices WHERE target = ? ORDER BY released_at DESC",
    "SELECT title_ja,body_ja,read FROM notices WHERE target = ? ORDER BY released_at DESC"};

void bindText(sqlite3_stmt* statement, int position, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call. bindFields needs that: it
    // passes temporary strings that are gone before the statement runs.
    sqlite3_bind_text(statement, position, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string columnText(sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    // The byte count is asked for after the text, so it is the length of the UTF-8 form just
    // fetched. A NULL column gives "".
    return text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(statement, column)) : "";
}

std::string textOf(const nlohmann::json& notice, const char* key) {
    // A notice that is not an object is treated like one without the member, so a malformed entry
    // yields "" here.
    const std::string* text = notice.is_object() ? jsonTextMember(notice, key) : nullptr;
    return text ? *text : "";
}

int64_t numberOf(const nlohmann::json& notice, const char* key) { return toInt64(textOf(notice, key)); }

// Binds target, released_at, updated_at and the four texts from `first` on.
void bindFields(sqlite3_stmt* statement, int first, const nlohmann::json& notice) {
    // Takes seven positions in a row. With first = 2, target is 2, the two times are 3 and 4, and
    // the texts are 5 to 8. The order must stay that of the columns in both the INSERT and the
    // UPDATE.
    sqlite3_bind_int64(statement, first, numberOf(notice, "target"));
    sqlite3_bind_int64(statement, first + 1, numberOf(notice, "released_at"));
    sqlite3_bind_int64(statement, first + 2, numberOf(notice, "updated_at"));
    int position = first + 3;
    for (const char* key : {"title_en", "title_ja", "body_en", "body_ja"}) {
        bindText(statement, position++, textOf(notice, key));
    }
}

int32_t countWith(const char* tag, sqlite3* db, const char* sql, const std::function<void(sqlite3_stmt*)>& binder) {
    // Stays 0 when no row is read, so callers cannot tell a failed query from a count of zero.
    int32_t count = 0;
    KDDatabase::exec(tag, db, sql, binder, [&count](sqlite3_stmt* statement) {
        count = sqlite3_column_int(statement, 0);
        return true;
    });
    return count;
}

}  // namespace

KDNoticeManager::~KDNoticeManager() {
    if (db) {
        sqlite3_close(db);
        // db belongs to the base class, whose destructor runs after this one, so it is not left
        // pointing at a closed handle.
        db = nullptr;
    }
}

std::string KDNoticeManager::getFileName() { return "notices.db"; }

std::vector<KDDatabase::Migration> KDNoticeManager::getMigrations() {
    const std::string indent(16, ' ');
    const std::string column = ",\n" + std::string(52, ' ');
    // The last step adds target with the default 0, so notices stored before it belong to target
    // 0, the one countUnread looks at.
    return {
        {"20180423000000",
         {"\n" + indent + "CREATE TABLE IF NOT EXISTS notices (id INTEGER PRIMARY KEY" + column +
          "released_at INTEGER NOT NULL" + column + "updated_at INTEGER NOT NULL" + column +
          "title_en CHAR(255) NOT NULL" + column + "title_ja CHAR(255) NOT NULL" + column +
          "body_en  CHAR(255) NOT NULL" + column + "body_ja  CHAR(255) NOT NULL" + column +
          "read INTEGER NOT NULL DEFAULT 0)\n" + indent},
         {"DROP TABLE IF EXISTS notices"}},
        {"20180424000000",
         {"CREATE INDEX IF NOT EXISTS notices_released_at_index on notices(released_at)",
          "CREATE INDEX IF NOT EXISTS notices_updated_at_index on notices(updated_at)",
          "CREATE INDEX IF NOT EXISTS notices_read_index on notices(read)"},
         {"DROP INDEX IF EXISTS notices_released_at_index", "DROP INDEX IF EXISTS notices_updated_at_index",
          "DROP INDEX IF EXISTS notices_read_index"}},
        // Files in use record this stamp with its 13 digits.
        {"2018042500000", {"ALTER TABLE notices ADD COLUMN target INTEGER NOT NULL DEFAULT 0"}, {""}},
    };
}

int64_t KDNoticeManager::getLastNoticed() {
    int64_t last = 1;
    exec("KDNoticeManager::getLastNoticed", db, "SELECT max(updated_at) FROM notices", nullptr,
         [&last](sqlite3_stmt* statement) {
             // On an empty table max() still gives one row, holding NULL, which reads as 0; the
             // comparison then keeps the starting value 1.
             last = std::max(last, static_cast<int64_t>(sqlite3_column_int64(statement, 0)));
             return true;
         });
    return last;
}

int32_t KDNoticeManager::countNoticeById(int64_t id) {
    // id is the primary key, so the count is 0 or 1.
    return countWith("KDNoticeManager::countNoticeById", db, "SELECT count(id) FROM notices WHERE id = ?",
                     [id](sqlite3_stmt* statement) { sqlite3_bind_int64(statement, 1, id); });
}

int32_t KDNoticeManager::countUnread(const std::string& language) {
    return countWith("KDNoticeManager::countUnread", db, kCountUnread.in(language), [](sqlite3_stmt* statement) {
        // Position 1 is the read mark, where 0 means unread; position 2 is the target.
        sqlite3_bind_int(statement, 1, 0);
        sqlite3_bind_int(statement, 2, 0);
    });
}

int32_t KDNoticeManager::countNotices(int32_t target, const std::string& language) {
    return countWith("KDNoticeManager::countNotices", db, kCountNotices.in(language),
                     [target](sqlite3_stmt* statement) { sqlite3_bind_int(statement, 1, target); });
}

std::vector<KDNoticeManager::Notice> KDNoticeManager::getNotices(int32_t target, const std::string& language) {
    std::vector<Notice> notices;
    exec("KDNoticeManager::getNotices", db, kGetNotices.in(language),
         [target](sqlite3_stmt* statement) { sqlite3_bind_int(statement, 1, target); },
         [&notices](sqlite3_stmt* statement) {
             // The column order title, body, read must match the order of the fields in Notice.
             notices.push_back({columnText(statement, 0), columnText(statement, 1), sqlite3_column_int(statement, 2)});
             return false;
         });
    return notices;
}

void KDNoticeManager::readAll(int32_t target) {
    // Marks the target's notices whatever their language, including those with no body in the
    // language on display.
    exec("KDNoticeManager::readAll", db, "UPDATE notices SET read = ? WHERE target = ?", [target](sqlite3_stmt* statement) {
        sqlite3_bind_int(statement, 1, 1);
        sqlite3_bind_int(statement, 2, target);
    });
}

bool KDNoticeManager::insertNotice(const nlohmann::json& notice) {
    // read is not among the columns, so a new row takes its default 0 and starts as unread. An id
    // already stored makes the statement fail, as id is the primary key.
    return exec("KDNoticeManager::insertNotice", db,
                "INSERT INTO notices (id,target,released_at,updated_at,title_en,title_ja,body_en,body_ja) "
                "VALUES (?,?,?,?,?,?,?,?)",
                [&notice](sqlite3_stmt* statement) {
                    sqlite3_bind_int64(statement, 1, numberOf(notice, "id"));
                    bindFields(statement, 2, notice);
                });
}

bool KDNoticeManager::updateNotice(const nlohmann::json& notice) {
    return exec("KDNoticeManager::updateNotice", db,
                "UPDATE notices SET read=?,target=?,released_at=?,updated_at=?,title_en=?,title_ja=?,body_en=?,"
                "body_ja=? WHERE id=?",
                [&notice](sqlite3_stmt* statement) {
                    // The read mark takes position 1, bindFields fills 2 to 8, and the id for the
                    // WHERE clause follows at 9.
                    sqlite3_bind_int(statement, 1, 0);
                    bindFields(statement, 2, notice);
                    sqlite3_bind_int64(statement, 9, numberOf(notice, "id"));
                });
}

bool KDNoticeManager::saveNotice(const nlohmann::json& notice) {
    const std::string id = textOf(notice, "id");
    // Tested as text, because a missing id would otherwise turn into the number 0 and be stored as
    // row 0.
    if (id.empty()) return false;
    // The first notice with id "7" finds a count of 0 and is inserted; the next one with that id
    // finds 1 and overwrites the row.
    return countNoticeById(toInt64(id)) != 0 ? updateNotice(notice) : insertNotice(notice);
}
