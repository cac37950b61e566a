// The blocked-authors store: blocking, unblocking, the first nickname winning and the visits of its rows;
// the report of a work against the fake server.
#include "services/KDUserBlockReportManager.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/testing/HeadlessDirector.h"
#include "foundation/KDObject.h"
#include "foundation/Settings.h"
#include "services/KDHttpClient.h"
#include "services/KDHttpResponse.h"
#include "support/FakeHttpServer.h"
#include "support/FrameStepping.h"
#include "support/TestPaths.h"

namespace {

// Keeps one opened store per test, in a file below the test's scratch folder. The fatal assertion
// in SetUp keeps a test body from running against a store that did not open.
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

// The count returned is the number of rows, so the second call for tok-a must neither add a row
// nor change its nickname: three calls leave two rows, tok-a with Aki and tok-b with Bo.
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
    // Without a visitor the call still returns the number of rows.
    EXPECT_EQ(store.getBlockedUsers(nullptr), 2);
    EXPECT_EQ(store.countBlockedUsers(), 2);
}

TEST_F(KDUserBlockReportManagerTest, AReportedWorkIsHiddenForTheRunOnlyAndBlocksNoAuthor) {
    EXPECT_FALSE(store.isReportedWork(30000005));
    store.hideReportedWork(30000005);
    EXPECT_TRUE(store.isReportedWork(30000005));
    EXPECT_FALSE(store.isReportedWork(30000006));
    EXPECT_EQ(store.countBlockedUsers(), 0);
    // Nothing of it is written: the same file opened again knows no reported work.
    KDUserBlockReportManager reopened;
    // The first store is still open here, so the two objects share the file but not their memory;
    // a hidden work that had reached the file would show up in the second one.
    ASSERT_TRUE(reopened.open(testing_support::scratchDir() + "/userdata"));
    EXPECT_FALSE(reopened.isReportedWork(30000005));
}

namespace {

using testing_support::FakeHttpServer;

// Adds a local server that answers the report path with 201, and points the client at it. The
// settings and the HTTP client are singletons that outlive a test, so what SetUp changes in them
// has to be undone in TearDown.
class ReportTest : public KDUserBlockReportManagerTest {
protected:
    void SetUp() override {
        KDUserBlockReportManagerTest::SetUp();
        engine::HeadlessDirector::setUp();
        ASSERT_TRUE(api.start());
        FakeHttpServer::Reply accepted;
        accepted.status = 201;
        accepted.body = R"({"ok":"1"})";
        api.setReply("POST", "/api/v1/users/report", accepted);
        Settings::destroyInstance();
        Settings::getInstance()->useCloud = 1;
        Settings::getInstance()->apiBaseUrl = api.url("");
        KDHttpClient::setLoopbackHttpAllowed(true);
        // The check reads the member through this on each call, so a test can go offline after
        // SetUp just by clearing online.
        KDHttpClient::getInstance()->setConnectionCheck([this] { return online; });
    }
    void TearDown() override {
        KDObject::drainAutoreleasePool();
        engine::HeadlessDirector::reset();
        KDHttpClient::setLoopbackHttpAllowed(false);
        // The installed check holds a pointer to this fixture; left in the client, it would read a
        // destroyed object in a later test.
        KDHttpClient::getInstance()->setConnectionCheck(nullptr);
        Settings::destroyInstance();
    }

    // Reports and waits for the completion; the status it got.
    int report(uint32_t reason, uint32_t projectId, int32_t originalId, const std::string& comment) {
        // The completion writes to these locals by reference, which is why the frames are stepped
        // here until it has run. A null response would give 0, which keeps it apart from the -1 of
        // an offline report.
        int status = 0;
        int calls = 0;
        EXPECT_TRUE(store.reportUser("author-token", reason, projectId, originalId, comment,
                         [&status, &calls](KDHttpResponse* response) {
                             ++calls;
                             status = response ? response->status : 0;
                         }));
        EXPECT_TRUE(testing_support::stepFramesUntil([&calls] { return calls > 0; }));
        // Stepping stops at the first completion, so this catches one that was called twice by
        // then.
        EXPECT_EQ(calls, 1);
        return status;
    }

    bool online = true;
    FakeHttpServer api;
};

}  // namespace

TEST_F(ReportTest, TheReportCarriesTheOriginalOnlyForASharedWorkAndTheCommentOnlyWhenGiven) {
    struct Case {
        int32_t originalId;
        const char* comment;
        const char* body;
    };
    // The bodies are compared as text, so key order matters: the keys are sorted and numbers are
    // sent as strings. An original of 30000000 or -1 is left out while 30000001 is sent, so the
    // limit lies just above 30000000.
    const std::vector<Case> cases = {
        {30000000, "", R"({"project_id":"30000123","reason":"2","token":"author-token"})"},
        {30000001, "", R"({"original_project_id":"30000001","project_id":"30000123","reason":"2","token":"author-token"})"},
        {-1, "rude \"words\"", R"({"comment":"rude \"words\"","project_id":"30000123","reason":"2","token":"author-token"})"},
    };
    for (const Case& c : cases) {
        // Requests pile up in the server, so they are cleared to make the count of one below
        // belong to this case.
        api.clearRequests();
        EXPECT_EQ(report(2, 30000123, c.originalId, c.comment), 201) << c.body;
        std::vector<FakeHttpServer::Request> seen = api.requests();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].method, "POST");
        EXPECT_EQ(seen[0].body, c.body);
        EXPECT_EQ(seen[0].headerValues("content-type"), std::vector<std::string>{"application/json; charset=utf-8"});
    }
    EXPECT_EQ(store.countBlockedUsers(), 0);   // a report is not stored
}

TEST_F(ReportTest, AReportWhileOfflineCompletesWithMinusOneAndReachesNoServer) {
    online = false;
    // The completion still runs when offline, with a response object whose status is -1, so a
    // caller waiting for it is not left hanging.
    EXPECT_EQ(report(1, 30000123, 0, "x"), -1);
    EXPECT_TRUE(api.requests().empty());
}
