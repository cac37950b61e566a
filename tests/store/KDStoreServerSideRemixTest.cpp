/*
 * Runs the remix count against a local fake works server and checks what is sent, what is stored
 * and how often the caller hears. A count starts with countRemix, which either refuses at once
 * through the callback or posts the work's id and completes after waitFor. On success the server's
 * number goes to the record and to its entry in the list file; on failure both stay as they were.
 * A single callback slot is shared by successive counts, so a new count first completes the one
 * still pending.
 */
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "foundation/Settings.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectRef.h"
#include "store/KDStoreServerSide.h"
#include "WorksServerFixture.h"

using store_test::Outcome;
using store_test::kOwnId;

namespace {

using RemixCountTest = store_test::WorksServerFixture;

TEST_F(RemixCountTest, TheServerIsToldAndItsCountGoesToTheRecordAndItsEntry) {
    KDProjectRef* record = ownProject();
    record->remix = 2;
    // The count comes as text and the server's number wins over a local increment: the record
    // takes it as the integer 3, while the list entry keeps the text "3".
    api.setReply("POST", "/api/v1/works/remix/20000001", {200, {}, R"({"remix":"3"})"});
    Outcome outcome;
    ASSERT_TRUE(manager->serverSide().countRemix(record, recordInto(outcome)));
    waitFor(outcome);
    EXPECT_EQ(outcome.result, KDProjectManager::Success);
    EXPECT_EQ(outcome.record, record);
    ASSERT_EQ(api.requests().size(), 1u);
    EXPECT_EQ(api.requests()[0].method, "POST");
    EXPECT_EQ(api.requests()[0].target, "/api/v1/works/remix/20000001");
    EXPECT_TRUE(api.requests()[0].body.empty());
    EXPECT_EQ(record->remix, 3);
    EXPECT_EQ(firstEntry()["remix"], "3");
}

TEST_F(RemixCountTest, AFailedCountLeavesTheRecordAndIsTheResult) {
    KDProjectRef* record = ownProject();
    record->remix = 2;
    api.setReply("POST", "/api/v1/works/remix/20000001", {500, {}, R"({"error":"down"})"});
    Outcome outcome;
    ASSERT_TRUE(manager->serverSide().countRemix(record, recordInto(outcome)));
    waitFor(outcome);
    EXPECT_EQ(outcome.result, KDProjectManager::ServerError);
    EXPECT_EQ(outcome.message, "down");
    EXPECT_EQ(record->remix, 2);
    // The 2 was set on the record in memory alone, so an entry without the key shows that the
    // failed count wrote nothing to the list.
    EXPECT_EQ(firstEntry().count("remix"), 0u);
}

TEST_F(RemixCountTest, WithoutTheSharingPermissionNothingIsSent) {
    KDProjectRef* record = ownProject();
    struct Case { const char* what; bool signedIn; int32_t parental; bool own; };
    // A parental value of -1 leaves the decision to the user's own setting, and 0 forbids whatever
    // the user chose. Each case fails for one reason, so no check can hide behind another.
    for (const Case& c : {Case{"signed out", false, -1, true}, Case{"parent forbids", true, 0, true},
                          Case{"own setting forbids", true, -1, false}}) {
        SCOPED_TRACE(c.what);
        user->signedIn = c.signedIn;
        Settings::getInstance()->parentalControl.allow_sharing = c.parental;
        user->allowSharing = c.own;
        Outcome outcome;
        EXPECT_FALSE(manager->serverSide().countRemix(record, recordInto(outcome)));
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(outcome.result, KDProjectManager::NotSignedIn);
        EXPECT_EQ(outcome.record, record);
    }
    // A request queued by mistake would need some frames to go out, so a few pass before the
    // server is looked at.
    engine::HeadlessDirector::stepFrames(3);
    EXPECT_TRUE(api.requests().empty());
}

TEST_F(RemixCountTest, ANewCountCompletesThePendingOneAsCanceled) {
    KDProjectRef* record = ownProject();
    api.setReply("POST", "/api/v1/works/remix/20000001", {200, {}, R"({"remix":"1"})"});
    Outcome first, second;
    ASSERT_TRUE(manager->serverSide().countRemix(record, recordInto(first)));
    ASSERT_TRUE(manager->serverSide().countRemix(record, recordInto(second)));
    // The first caller hears inside the second countRemix call, before any frame is stepped.
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(first.result, KDProjectManager::Canceled);
    waitFor(second);
    // Extra frames give a late reply to the first request the chance to arrive; it must not call
    // the first callback a second time or complete the second one twice.
    engine::HeadlessDirector::stepFrames(3);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.result, KDProjectManager::Success);
}

}  // namespace
