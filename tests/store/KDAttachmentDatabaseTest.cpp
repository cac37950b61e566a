/*
 * Exercises the attachment store on a real SQLite file, so the schema, its constraints and the
 * binding of texts all take part in the result. SetUp opens the store before each test, and the
 * cases then write through the store's own calls and read back through findAttachment. A pair
 * without a row comes back as empty texts, which is how the tests recognise absence.
 */
#include "store/KDAttachmentDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "support/TestPaths.h"

namespace {

class AttachmentDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(database.open(testing_support::scratchDir() + "/userdata")); }

    bool hasMigration(const std::string& version) {
        bool found = false;
        // The row callback runs only for a matching row, so found stays false for a version that
        // was not recorded.
        KDDatabase::exec("test", database.db, "SELECT version FROM schema_migrations WHERE version=?",
                         [&](sqlite3_stmt* s) { sqlite3_bind_text(s, 1, version.c_str(), -1, SQLITE_TRANSIENT); },
                         [&](sqlite3_stmt*) { return found = true; });
        return found;
    }

    KDAttachmentDatabase database;
};

TEST_F(AttachmentDatabaseTest, StoresOnePathPerNicknameAndTitle) {
    EXPECT_TRUE(hasMigration("20181004000000"));
    KDAttachmentDatabase::Attachment none = database.findAttachment("alice", "map");
    EXPECT_EQ(none.nickname + none.title + none.path, "");

    // Quotes and SQL in the texts are data, not statements.
    const std::string title = "map'); DROP TABLE attachments; --";
    EXPECT_TRUE(database.insertAttachment({"alice", title, "/projects/p/savedata/map.png"}));
    // Nickname and title together are the key: the second path for alice is refused and the first
    // one stays, while bob can use the same title.
    EXPECT_FALSE(database.insertAttachment({"alice", title, "/other.png"}));
    EXPECT_TRUE(database.insertAttachment({"bob", title, "/bob.png"}));

    KDAttachmentDatabase::Attachment found = database.findAttachment("alice", title);
    EXPECT_EQ(found.nickname, "alice");
    EXPECT_EQ(found.title, title);
    EXPECT_EQ(found.path, "/projects/p/savedata/map.png");

    EXPECT_TRUE(database.updateAttachment({"alice", title, "/new.png"}));
    EXPECT_EQ(database.findAttachment("alice", title).path, "/new.png");
    EXPECT_EQ(database.findAttachment("bob", title).path, "/bob.png");
    // Updating a pair without a row finishes and adds nothing.
    EXPECT_TRUE(database.updateAttachment({"carol", title, "/c.png"}));
    EXPECT_EQ(database.findAttachment("carol", title).nickname, "");
}

TEST_F(AttachmentDatabaseTest, ClearEmptiesTheTable) {
    // The row must exist first, or the empty path after clear() would prove nothing.
    ASSERT_TRUE(database.insertAttachment({"alice", "map", "/a.png"}));
    EXPECT_TRUE(database.clear());
    EXPECT_EQ(database.findAttachment("alice", "map").path, "");
}

}  // namespace
