// The downloaded shared works kept within the cache limits: works unused for longer than the days go
// (at most 100 a visit) with their rows, the rest stays; only when none is that old does the total size
// count, and passing it clears every downloaded work; without the database file everything is cleared.
#include "store/KDSharedWorksCache.h"

#include <gtest/gtest.h>

#include "foundation/KDFileUtils.h"
#include "foundation/KDGlobals.h"
#include "store/KDProjectDatabase.h"
#include "store/StoreFixture.h"

namespace {

class KDSharedWorksCacheTest : public store_test::StoreFixture {
protected:
    KDProjectDatabase* shared() { return KDSharedProjects::get().getSharedProjectDatabase(); }
    // A downloaded work used the days ago, of the size, with its folder.
    void download(int32_t id, int32_t daysAgo, int64_t bytes) {
        KDProjectDatabase::Project row;
        row.id = id;
        ASSERT_TRUE(shared()->insertProject(row));
        ASSERT_TRUE(shared()->updateProjectKbytes(id, bytes));
        ASSERT_TRUE(shared()->updateProjectDate(id, daysAgo));
        makeProject(id, worksKind, "{}");
    }
    bool hasFolder(int32_t id) { return KDFileUtils::isDirectoryExist(KDProjectPaths::getProjectDirectory(id, worksKind)); }
    std::vector<int32_t> plan(KDSharedWorksCache::Step expected, int32_t days, int32_t mbytes) {
        std::vector<int32_t> expired;
        EXPECT_EQ(KDSharedWorksCache::plan(days, mbytes, expired), expected);
        return expired;
    }
};

TEST_F(KDSharedWorksCacheTest, WorksOlderThanTheDaysGoAndTheRestStays) {
    download(30000001, 20, 1024);
    download(30000002, 3, 1024);
    download(30000003, 15, 1024);
    // An own work of the user in the same database is never the cache's.
    KDProjectDatabase::Project own;
    own.id = 20000001;
    ASSERT_TRUE(shared()->insertProject(own));
    ASSERT_TRUE(shared()->updateProjectDate(20000001, 90));

    std::vector<int32_t> expired = plan(KDSharedWorksCache::Step::Trim, 14, 1024);
    std::sort(expired.begin(), expired.end());
    EXPECT_EQ(expired, (std::vector<int32_t>{30000001, 30000003}));
    KDSharedWorksCache::removeWorks(shared(), expired);
    EXPECT_FALSE(hasFolder(30000001));
    EXPECT_FALSE(hasFolder(30000003));
    EXPECT_TRUE(hasFolder(30000002));
    EXPECT_EQ(shared()->countKbytesInRange(KDSharedWorksCache::FIRST_ID, KDSharedWorksCache::LAST_ID), 1);
    plan(KDSharedWorksCache::Step::Open, 14, 1024);
}

TEST_F(KDSharedWorksCacheTest, AVisitRemovesAtMostAHundred) {
    for (int32_t id = 30000001; id <= 30000105; ++id) download(id, 30, 10);
    EXPECT_EQ(plan(KDSharedWorksCache::Step::Trim, 14, 1024).size(), 100u);
}

TEST_F(KDSharedWorksCacheTest, TheSizeCountsOnlyWhenNothingIsOldAndThenEverythingGoes) {
    download(30000001, 1, 700LL * 1024 * 1024);
    download(30000002, 2, 400LL * 1024 * 1024);
    plan(KDSharedWorksCache::Step::Open, 14, 1100);
    plan(KDSharedWorksCache::Step::Clear, 14, 1099);
    // An old work is trimmed first, whatever the size.
    download(30000003, 40, 1);
    plan(KDSharedWorksCache::Step::Trim, 14, 1);

    KDSharedWorksCache::clearAll(shared());
    for (int32_t id : {30000001, 30000002, 30000003}) EXPECT_FALSE(hasFolder(id)) << id;
    EXPECT_EQ(shared()->countKbytesInRange(KDSharedWorksCache::FIRST_ID, KDSharedWorksCache::LAST_ID), 0);
}

TEST_F(KDSharedWorksCacheTest, WithoutTheDatabaseFileEverythingIsCleared) {
    makeProject(30000001, worksKind, "{}");
    ASSERT_FALSE(KDFileUtils::isFileExist(KDSharedWorksCache::databasePath()));
    plan(KDSharedWorksCache::Step::Clear, 14, 1024);
    KDSharedWorksCache::clearAll(nullptr);
    EXPECT_FALSE(hasFolder(30000001));
}

}  // namespace
