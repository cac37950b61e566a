// KDNoticeManager: the announcements the API server delivers to one local user, in English and Japanese
// with a read mark, kept in "notices.db" of the user's data folder. The sign-in saves the reply's notices
// and sends the newest update time stored; the home badge counts the unread ones and the notices page
// lists them and marks them read. A language argument picks the English or Japanese texts: "ja" is
// Japanese, "" the application's language, anything else English. Owned by its user object (made on
// first use, gone with the signed-in state); main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "foundation/KDDatabase.h"

class KDNoticeManager : public KDDatabase {
public:
    // One notice in the chosen language.
    struct Notice {
        std::string title;
        std::string body;
        int32_t read = 0;
    };

    ~KDNoticeManager() override;
    std::string getFileName() override;
    std::vector<Migration> getMigrations() override;

    // The newest update time stored, at least 1 (also for an empty store or a failed query).
    int64_t getLastNoticed();
    int32_t countNoticeById(int64_t id);
    // Unread notices of target 0 that have a body in the language.
    int32_t countUnread(const std::string& language = "");
    // Notices of the target that have a body in the language.
    int32_t countNotices(int32_t target, const std::string& language = "");
    // The target's notices, newest release first.
    std::vector<Notice> getNotices(int32_t target, const std::string& language = "");
    void readAll(int32_t target);

    // A notice object of the sign-in reply (members as texts; a missing one is 0 or ""). Updates the
    // stored notice of its "id", which then reads as unread again, or inserts it; false without an id
    // or when the statement failed.
    bool saveNotice(const nlohmann::json& notice);
    bool insertNotice(const nlohmann::json& notice);
    bool updateNotice(const nlohmann::json& notice);
};
