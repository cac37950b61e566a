// The blocked-authors store: blocking, unblocking, the first nickname winning and the visits of its rows.
#include "services/KDUserBlockReportManager.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/TestPaths.h"

namespace {

class KDUserBlockReportManagerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(store.open(testing_support::scratchDir() + "/userdata")); }

    KDUserBlockReportManager store;
};

}  // namespace

TEST_F(KDUserBlockReportManagerTest, AnAuthorIsBlockedFromBlockingUntilUnblocking) {
    EXPECT_FALSE(store.isBlockedUser("tok-a"));
    store.blockUser("tok-a", "Aki");
    EXPECT_TRUE(store.isBlockedUser("tok-a"));
    EXPECT_FALSE(store.isBlockedUser("tok-b"));
    EXPECT_FALSE(store.isBlockedUser("' OR 1=1 --"));   // the token is bound, never part of the statement
    store.unblockUser("tok-a");
    EXPECT_FALSE(store.isBlockedUser("tok-a"));
    EXPECT_EQ(store.countBlockedUsers(), 0);
}

TEST_F(KDUserBlockReportManagerTest, BlockingTwiceKeepsTheFirstNicknameAndRowsAreVisitedOrCounted) {
    store.blockUser("tok-a", "Aki");
    store.blockUser("tok-a", "Later name");
    store.blockUser("tok-b", "Bo");
    std::vector<std::pair<std::string, std::string>> rows;
    EXPECT_EQ(store.getBlockedUsers([&rows](const std::string& token, const std::string& nickname) {
        rows.emplace_back(token, nickname);
    }),
              2);
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::string>>{{"tok-a", "Aki"}, {"tok-b", "Bo"}}));
    EXPECT_EQ(store.getBlockedUsers(nullptr), 2);
    EXPECT_EQ(store.countBlockedUsers(), 2);
}
