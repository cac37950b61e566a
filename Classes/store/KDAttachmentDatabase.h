// KDAttachmentDatabase: where the local copy of each attachment lives: one path per (nickname, title) in
// "attachments.db" of the application's shared data folder, used by the upload and download built-ins
// when the user is not signed in. Each user object has its own instance, opened on first use (forUser) and owned by it.
// Main thread, and the cache clearing task.
#pragma once
#include <string>
#include <vector>

#include "foundation/KDDatabase.h"

class KDUser;

class KDAttachmentDatabase : public KDDatabase {
public:
    struct Attachment {
        std::string nickname;
        std::string title;
        std::string path;   // relative to the owner's user folder
    };

    // The user's store, opened on first use in the application's shared data folder and owned by the
    // user object; null for a null user or when it cannot be opened (the next call tries again).
    static KDAttachmentDatabase* forUser(KDUser* user);

    ~KDAttachmentDatabase() override;
    std::string getFileName() override;
    std::vector<Migration> getMigrations() override;

    // The row of the pair; a record with three empty texts when there is none.
    Attachment findAttachment(const std::string& nickname, const std::string& title);
    // True when the statement finished (an existing pair fails on the key).
    bool insertAttachment(const Attachment& attachment);
    // Sets the path of the pair; true when the statement finished, also when no row had the pair.
    bool updateAttachment(const Attachment& attachment);
    bool clear();
};
