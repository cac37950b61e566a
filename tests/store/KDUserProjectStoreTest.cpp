/*
 * Checks the classroom part of KDUserProjectStore for the current user: a lookup before and after
 * saving, then again directly in that user's project database. The steps build on one another, so
 * their order matters.
 */
#include "store/KDUserProjectStore.h"

#include "StoreFixture.h"
#include "services/KDUser.h"

namespace {

using store_test::StoreFixture;

class KDUserProjectStoreTest : public StoreFixture {};

}  // namespace

TEST_F(KDUserProjectStoreTest, ClassroomRowsAreInsertedThenUpdatedInTheUsersProjectsDatabase) {
    KDUserProjectStore store;
    KDUser* alice = app->getCurrentUser();
    std::string name = "unchanged";
    std::string description = "unchanged";
    EXPECT_FALSE(store.findClassroom(alice, "c1", name, description));
    EXPECT_EQ(name, "unchanged");

    store.saveClassroom(alice, "c1", "Class", "First");
    // Saving the same id again must update the row, so "Second" replaces "First".
    store.saveClassroom(alice, "c1", "Class", "Second");
    ASSERT_TRUE(store.findClassroom(alice, "c1", name, description));
    EXPECT_EQ(name, "Class");
    EXPECT_EQ(description, "Second");
    EXPECT_EQ(KDProjectManager::forUser(alice)->projectDatabase->findClassroomById("c1").description, "Second");
    // Saving leaves the update time at 0; it changes only through setClassroomUpdatedAt.
    EXPECT_EQ(store.getClassroomUpdatedAt(alice, "c1"), 0);
    KDProjectManager::forUser(alice)->projectDatabase->setClassroomUpdatedAt("c1", 42);
    EXPECT_EQ(store.getClassroomUpdatedAt(alice, "c1"), 42);
    EXPECT_FALSE(store.fetchAssignmentWorks(alice, {30000001}, [](bool) {}));
}
