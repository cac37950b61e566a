// KDAttachmentDatabase: where the local copy of each attachment lives: one path per (nickname, title) in
// "attachments.db" of the application's shared data folder, used by the upload and download built-ins
// when the user is not signed in. Each user object opens its own instance on first use and owns it.
// Main thread, and the cache clearing task.
#pragma once
#include <string>
#include <vector>

#include "foundation/KDDatabase.h"

class KDAttachmentDatabase : public KDDatabase {
public:
    struct Attachment {
        std::string nickname;
        std::string title;
        std::string path;   // relative to the owner's user folder
    };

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
