/*
 * Keeps blocked authors in an SQLite table and sends reports of works to the API server. The block
 * methods go through the base class's exec with a binder that fills the question marks and, for
 * queries, a row callback that writes into locals of the calling method. Reporting touches neither
 * the table nor the set of hidden works: the caller passes the work to hideReportedWork itself
 * once the reply is in.
 */
#include "services/KDUserBlockReportManager.h"

#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include "foundation/KDJson.h"
#include "foundation/Settings.h"
#include "services/KDHttpRequest.h"

namespace {

constexpr double kReportTimeout = 30;
// Ids above it are works shared on the server.
constexpr int32_t kLastLocalProjectId = 30000000;

// The explicit byte length keeps text after an embedded zero, and SQLITE_TRANSIENT makes SQLite
// copy the text, so it need not outlive this call.
void bindText(sqlite3_stmt* statement, int position, const std::string& text) {
    sqlite3_bind_text(statement, position, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string columnText(sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    // The byte count is asked for after the text, so it belongs to the UTF-8 form just fetched. A
    // NULL column becomes "".
    return text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(statement, column)) : "";
}

}  // namespace

KDUserBlockReportManager::~KDUserBlockReportManager() {
    if (db) {
        sqlite3_close(db);
        db = nullptr;
    }
}

std::string KDUserBlockReportManager::getFileName() { return "user_block_report.db"; }

std::vector<KDDatabase::Migration> KDUserBlockReportManager::getMigrations() {
    // The username column holds the token. As the primary key it allows one row per token.
    return {{"20170722000000",
             {"CREATE TABLE IF NOT EXISTS blocked_users (username CHAR(255) PRIMARY KEY, nickname CHAR(255) NOT NULL)"},
             {"DROP TABLE IF EXISTS blocked_users"}}};
}

bool KDUserBlockReportManager::isBlockedUser(const std::string& token) {
    bool found = false;
    exec("KDUserBlockReportManager::isBlockedUser", db, "SELECT username FROM blocked_users WHERE username = ?",
         [&token](sqlite3_stmt* statement) { bindText(statement, 1, token); },
         [&found](sqlite3_stmt*) {
             // Set only from the row callback, so no match leaves false.
             found = true;
             return true;
         });
    return found;
}

void KDUserBlockReportManager::blockUser(const std::string& token, const std::string& nickname) {
    // A stored nickname changes only through unblockUser followed by a new blockUser.
    exec("KDUserBlockReportManager::blockUser", db, "INSERT INTO blocked_users (username,nickname) VALUES(?,?)",
         [&](sqlite3_stmt* statement) {
             bindText(statement, 1, token);
             bindText(statement, 2, nickname);
         });
}

void KDUserBlockReportManager::unblockUser(const std::string& token) {
    exec("KDUserBlockReportManager::unblockUser", db, "DELETE FROM blocked_users WHERE username = ?",
         [&token](sqlite3_stmt* statement) { bindText(statement, 1, token); });
}

int32_t KDUserBlockReportManager::getBlockedUsers(
    const std::function<void(const std::string& token, const std::string& nickname)>& visit) {
    int32_t count = 0;
    exec("KDUserBlockReportManager::getBlockedUsers", db, "SELECT username,nickname FROM blocked_users", nullptr,
         [&](sqlite3_stmt* statement) {
             ++count;
             // Runs while the query is still stepping. The texts are temporaries, so a visitor
             // that keeps them must copy them. Returning false asks for the next row.
             if (visit) visit(columnText(statement, 0), columnText(statement, 1));
             return false;
         });
    return count;
}

int32_t KDUserBlockReportManager::countBlockedUsers() {
    int32_t count = 0;
    // The aggregate yields one row even for an empty table.
    exec("KDUserBlockReportManager::countBlockedUsers", db, "SELECT count(username) FROM blocked_users", nullptr,
         [&count](sqlite3_stmt* statement) {
             count = sqlite3_column_int(statement, 0);
             return true;
         });
    return count;
}

bool KDUserBlockReportManager::reportUser(const std::string& token, uint32_t reason, uint32_t projectId,
                                          int32_t originalProjectId, const std::string& comment,
                                          std::function<void(KDHttpResponse* response)> completion) {
    KDHttpRequest* request =
        KDHttpRequest::create(KDHttpRequest::POST, Settings::getInstance()->apiBaseUrl + "/api/v1/users/report");
    if (request == nullptr) return false;
    request->headers["content-type"] = "application/json; charset=utf-8";
    // Numbers travel as decimal strings, so reason 3 is sent as "3".
    nlohmann::json body = {{"token", token}, {"reason", std::to_string(reason)},
                           {"project_id", std::to_string(projectId)}};
    // The limit itself is still local: 30000000 is left out, 30000001 is sent.
    if (originalProjectId > kLastLocalProjectId) body["original_project_id"] = std::to_string(originalProjectId);
    if (!comment.empty()) body["comment"] = comment;
    request->body = serializeJson(body);
    request->send(std::move(completion), kReportTimeout);
    return true;
}

void KDUserBlockReportManager::hideReportedWork(int32_t projectId) { reportedWorks.insert(projectId); }

bool KDUserBlockReportManager::isReportedWork(int32_t projectId) const { return reportedWorks.count(projectId) > 0; }
