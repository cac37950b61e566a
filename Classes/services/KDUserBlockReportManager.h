// KDUserBlockReportManager: the authors one local user has blocked, kept in "user_block_report.db" of the
// user's data folder by the token that names an author in project lists ("report_token") and the nickname
// the author had when blocked. The list parser leaves out works of blocked authors; the project pages block
// authors and the settings page lists and unblocks them. A report of a work goes straight to the API
// server and is not stored; the works the server took a report of are only kept out of the lists for as
// long as the program runs. Owned by its user object (made on first use); main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "foundation/KDDatabase.h"

class KDHttpResponse;

class KDUserBlockReportManager : public KDDatabase {
public:
    ~KDUserBlockReportManager() override;
    std::string getFileName() override;
    std::vector<Migration> getMigrations() override;

    // Whether the author's token has a row; false also when the query fails.
    bool isBlockedUser(const std::string& token);
    // A token that is blocked already keeps its first nickname (the insert fails on the key, logged).
    void blockUser(const std::string& token, const std::string& nickname);
    void unblockUser(const std::string& token);
    // Each row (token, nickname) to the visitor, which may be empty, in the store's order; the number of rows.
    int32_t getBlockedUsers(const std::function<void(const std::string& token, const std::string& nickname)>& visit);
    // 0 when the query fails.
    int32_t countBlockedUsers();

    // Reports a work to the server ("/api/v1/users/report") with the author's token, the reason, the
    // project, its original when that is a shared work, and the comment when there is one. The completion
    // gets the reply once, on the main thread (status -1 when offline); there is no retry. False, and no
    // call of the completion, when no request could be made.
    bool reportUser(const std::string& token, uint32_t reason, uint32_t projectId, int32_t originalProjectId,
                    const std::string& comment, std::function<void(KDHttpResponse* response)> completion);
    // A work whose report the server took: the lists leave it out from now on, until the program ends.
    void hideReportedWork(int32_t projectId);
    bool isReportedWork(int32_t projectId) const;

private:
    std::set<int32_t> reportedWorks;
};
