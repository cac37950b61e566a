/*
 * Maps a nickname and title to a file path in an SQLite table. forUser opens the store and keeps
 * it in the user object; the other methods run one statement each on its connection, with the
 * values bound to question marks. Insert and update are separate steps: an update adds no row, so
 * a caller first needs to know whether the pair exists.
 */
#include "store/KDAttachmentDatabase.h"

#include <sqlite3.h>

#include "foundation/KDAppContext.h"
#include "services/KDUser.h"

namespace {

void bindText(sqlite3_stmt* statement, int position, const std::string& text) {
    sqlite3_bind_text(statement, position, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

}  // namespace

KDAttachmentDatabase* KDAttachmentDatabase::forUser(KDUser* user) {
    if (user == nullptr) return nullptr;
    // The field is cast without a check, so nothing but a KDAttachmentDatabase may be stored in
    // it.
    if (user->attachmentDatabase) return static_cast<KDAttachmentDatabase*>(user->attachmentDatabase);
    const std::string& folder = KDAppContext::get().userDataDirectory;
    if (folder.empty()) return nullptr;
    auto* database = new KDAttachmentDatabase();
    if (!database->open(folder)) {
        delete database;
        return nullptr;
    }
    // Stored only after open succeeded, so later calls never get a store that failed to open.
    user->attachmentDatabase = database;
    return database;
}

KDAttachmentDatabase::~KDAttachmentDatabase() {
    if (db) {
        sqlite3_close(db);
        db = nullptr;
    }
}

std::string KDAttachmentDatabase::getFileName() { return "attachments.db"; }

std::vector<KDDatabase::Migration> KDAttachmentDatabase::getMigrations() {
    return {{"20181004000000",
             {"CREATE TABLE IF NOT EXISTS attachments (\n"
              "    nickname CHAR(255) NOT NULL DEFAULT '',\n"
              "    title CHAR(255) NOT NULL DEFAULT '',\n"
              "    path CHAR(255) NOT NULL DEFAULT '',\n"
              "    PRIMARY KEY (nickname, title))"},
             {"DROP TABLE IF EXISTS attachments"}}};
}

KDAttachmentDatabase::Attachment KDAttachmentDatabase::findAttachment(const std::string& nickname,
                                                                      const std::string& title) {
    Attachment found;
    exec("KDAttachmentDatabase::findAttachment", db, "SELECT path FROM attachments WHERE nickname=? AND title=?",
         [&](sqlite3_stmt* statement) {
             bindText(statement, 1, nickname);
             bindText(statement, 2, title);
         },
         [&](sqlite3_stmt* statement) {
             const unsigned char* path = sqlite3_column_text(statement, 0);
             // The names are filled in only when a row was found, which tells a row with an empty
             // path from no row.
             found.nickname = nickname;
             found.title = title;
             if (path) found.path.assign(reinterpret_cast<const char*>(path), sqlite3_column_bytes(statement, 0));
             return true;
         });
    return found;
}

bool KDAttachmentDatabase::insertAttachment(const Attachment& attachment) {
    return exec("KDAttachmentDatabase::insertAttachment", db,
                "INSERT INTO attachments (nickname,title,path) VALUES(?,?,?)", [&](sqlite3_stmt* statement) {
                    bindText(statement, 1, attachment.nickname);
                    bindText(statement, 2, attachment.title);
                    bindText(statement, 3, attachment.path);
                });
}

bool KDAttachmentDatabase::updateAttachment(const Attachment& attachment) {
    // Positions follow the question marks of this statement: the path is first here but third in
    // the insert.
    return exec("KDAttachmentDatabase::updateAttachment", db,
                "UPDATE attachments SET path=? WHERE nickname=? AND title=?", [&](sqlite3_stmt* statement) {
                    bindText(statement, 1, attachment.path);
                    bindText(statement, 2, attachment.nickname);
                    bindText(statement, 3, attachment.title);
                });
}

// Users' instances open the same file in the shared folder, so this removes the rows of all of
// them, not just those written through this instance.
bool KDAttachmentDatabase::clear() { return exec("KDAttachmentDatabase::clear", db, "DELETE FROM attachments"); }
