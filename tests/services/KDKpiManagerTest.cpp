/*
 * Exercises the event queue first as a table in kpi.db and then as the source of uploads to a
 * local fake server. An event passes through logEvent() or enqueueLog() into a row; sendLog()
 * posts up to a hundred of the oldest rows, which are deleted once the server has accepted them.
 * While an upload is pending the user's sendLogCallback is set, and the upload tests wait for it
 * to empty. Settings and the HTTP client outlive a single test, so the fixtures set them up and
 * put them back.
 */
#include "services/KDKpiManager.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/testing/HeadlessDirector.h"
#include "foundation/KDObject.h"
#include "foundation/Settings.h"
#include "services/KDHttpClient.h"
#include "services/KDUser.h"
#include "support/FakeHttpServer.h"
#include "support/FrameStepping.h"
#include "support/LogCapture.h"
#include "support/TestAppContext.h"
#include "support/TestPaths.h"

namespace {

// Opens a queue in the scratch folder under a fixed clock. The address in the settings only has to
// count as usable, because the tests on this fixture queue events and never send them.
class KpiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Settings is a singleton, so it is destroyed first to keep values of an earlier test out
        // of this one.
        Settings::destroyInstance();
        Settings* settings = Settings::getInstance();
        settings->useCloud = 1;
        settings->apiBaseUrl = "http://127.0.0.1:9";
        settings->mockTime = now;
        folder = testing_support::scratchDir() + "/userdata";
        manager = new KDKpiManager();
        ASSERT_TRUE(manager->open(folder));
    }
    void TearDown() override {
        // The manager is reference counted, so the test gives up its reference instead of deleting
        // it.
        if (manager) manager->release();
        Settings::destroyInstance();
    }

    // The queued rows, oldest first: (id, json).
    std::vector<std::pair<int, std::string>> rows() {
        std::vector<std::pair<int, std::string>> found;
        // Reads the table directly, so the checks don't depend on peekLog(). Returning false from
        // the row callback asks for the next row.
        KDDatabase::exec("test", manager->db, "SELECT id, json FROM logs ORDER BY id", nullptr,
                         [&found](sqlite3_stmt* statement) {
                             found.emplace_back(sqlite3_column_int(statement, 0),
                                                reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
                             return false;
                         });
        return found;
    }

    const int64_t now = 1700000000;
    std::string folder;
    KDKpiManager* manager = nullptr;
};

}  // namespace

TEST_F(KpiTest, LogEventQueuesOneCompactEventWithTheFieldsAndTheTime) {
    EXPECT_TRUE(std::filesystem::exists(folder + "/kpi.db"));
    // logEvent() adds the mocked time as the text "1700000000" because the event brings no
    // time_unix of its own. The stored keys come out in alphabetical order, which the exact
    // comparisons below rely on.
    EXPECT_TRUE(manager->logEvent({{"action", "set_font"}, {"font", "Noto Sans"}}));
    // The caller's own time stays; quotes and SQL in a value are stored as they are.
    EXPECT_TRUE(
        manager->logEvent({{"action", "edit_font"}, {"time_unix", "42"}, {"font", "x'); DROP TABLE logs; --\""}}));

    auto queued = rows();
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].second, R"({"action":"set_font","font":"Noto Sans","time_unix":"1700000000"})");
    EXPECT_EQ(queued[1].second, R"({"action":"edit_font","font":"x'); DROP TABLE logs; --\"","time_unix":"42"})");
    EXPECT_LT(queued[0].first, queued[1].first);
}

TEST_F(KpiTest, EventsAreDroppedWhileServerUseIsOff) {
    struct Case {
        int32_t useCloud;
        const char* apiBaseUrl;
    };
    // Each case breaks one condition: the switch is off, the address is empty, or its scheme is
    // not HTTP. The manager is already open, so the settings have to be looked up at the time of
    // the call.
    for (const Case& off : {Case{0, "http://127.0.0.1:9"}, Case{1, ""}, Case{1, "ftp://127.0.0.1"}}) {
        Settings::getInstance()->useCloud = off.useCloud;
        Settings::getInstance()->apiBaseUrl = off.apiBaseUrl;
        EXPECT_FALSE(manager->logEvent({{"action", "open_project"}})) << off.useCloud << " " << off.apiBaseUrl;
    }
    EXPECT_TRUE(rows().empty());
}

TEST_F(KpiTest, TheQueueOutlivesTheManagerAndEnqueueTakesObjectsAsTheyAre) {
    // Unlike logEvent(), enqueueLog() adds no time_unix, so the stored text has just these two
    // members.
    nlohmann::json usage = {{"action", "usage"}, {"date", "20231114"}};
    EXPECT_TRUE(manager->enqueueLog(usage));
    manager->release();
    manager = new KDKpiManager();
    ASSERT_TRUE(manager->open(folder));
    auto queued = rows();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].second, R"({"action":"usage","date":"20231114"})");
}

TEST(KpiOpenTest, AFolderThatCannotHoldTheFileFailsToOpen) {
    // An ordinary file stands where the folder should be, so kpi.db cannot be created below it.
    std::string blocked = testing_support::scratchDir() + "/file";
    { std::ofstream(blocked) << "x"; }
    auto* manager = new KDKpiManager();
    EXPECT_FALSE(manager->open(blocked));
    manager->release();
}

TEST_F(KpiTest, PeekingGivesTheOldestHundredAsTextsAndRemovingDeletesUpToAnId) {
    std::vector<nlohmann::json> events;
    EXPECT_EQ(manager->peekLog(events), 0);
    EXPECT_TRUE(events.empty());

    for (int i = 0; i < 150; ++i) {
        // The numbers are stored as numbers here, but peekLog() hands them out as texts: 0 comes
        // back as "0".
        ASSERT_TRUE(manager->enqueueLog({{"action", "usage"}, {"time_elapsed", i}, {"time_unix", now + i}}));
    }
    // A row that is no JSON still counts towards the batch and its largest id.
    ASSERT_TRUE(KDDatabase::exec("test", manager->db, "UPDATE logs SET json = 'not json' WHERE id = 2"));
    int64_t maxId = manager->peekLog(events);
    ASSERT_EQ(events.size(), 100u);
    // The result is the row id of the hundredth event, not the number of events. It is the value
    // to pass to removeLogLessThanEqual() after the batch has been dealt with.
    EXPECT_EQ(maxId, rows()[99].first);
    EXPECT_EQ(events[0], (nlohmann::json{{"action", "usage"}, {"time_elapsed", "0"}, {"time_unix", "1700000000"}}));
    // The unreadable row keeps its place as a null, so the entries after it don't move up and the
    // row can be removed along with its batch.
    EXPECT_TRUE(events[1].is_null());
    EXPECT_EQ(events[99]["time_elapsed"], "99");

    manager->removeLogLessThanEqual(maxId);
    events.clear();
    manager->peekLog(events);
    ASSERT_EQ(events.size(), 50u);
    // Of 150 rows the first 100 are gone, so the next batch starts with the event numbered 100 and
    // holds the remaining 50.
    EXPECT_EQ(events[0]["time_elapsed"], "100");
}

TEST_F(KpiTest, RowIdsBeyondThirtyTwoBitsArePeekedAndRemovedWhole) {
    // This is 4294967301, which cut to 32 bits would be 5. A removal up to 5 would leave both rows
    // in place, so the single row left below shows that the whole id was used.
    constexpr int64_t large = (int64_t{1} << 32) + 5;
    ASSERT_TRUE(KDDatabase::exec("test", manager->db, "INSERT INTO logs (id, json) VALUES(?, '{}')",
                                 [](sqlite3_stmt* statement) { sqlite3_bind_int64(statement, 1, large); }));
    ASSERT_TRUE(manager->enqueueLog({{"action", "after"}}));   // gets the id after it
    std::vector<nlohmann::json> events;
    EXPECT_EQ(manager->peekLog(events), large + 1);
    manager->removeLogLessThanEqual(large);
    auto left = rows();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].second, R"({"action":"after"})");
}

// ---- Upload against the fake server ----

namespace {

using testing_support::FakeHttpServer;
using ResultCompletion = KDUser::ResultCompletion;

FakeHttpServer::Reply status(int code, const std::string& body = "") {
    FakeHttpServer::Reply reply;
    reply.status = code;
    reply.body = body;
    reply.contentType = "application/json";
    return reply;
}

// The signed-in current user "taro" with its queue, the API server on 127.0.0.1.
class KpiUploadTest : public ::testing::Test {
protected:
    // The order matters: the server is started before its URL goes into the settings, and the user
    // is signed in before its queue is fetched.
    void SetUp() override {
        engine::HeadlessDirector::setUp();
        scratch = testing_support::scratchDir();
        ASSERT_TRUE(api.start());
        Settings::destroyInstance();
        Settings* settings = Settings::getInstance();
        settings->useCloud = 1;
        settings->apiBaseUrl = api.url("");
        settings->mockTime = 1700000000;
        KDHttpClient::setLoopbackHttpAllowed(true);
        // The check reads the fixture's online flag at each call, so a test can go offline
        // halfway. It holds a pointer to the fixture, so TearDown has to take it off the shared
        // client before the fixture is destroyed.
        KDHttpClient::getInstance()->setConnectionCheck([this] { return online; });
        app = std::make_unique<TestAppContext>();
        app->setUsersDirectory(scratch + "/users");
        app->setUserDataDirectory(scratch + "/userdata");
        app->setUsername("taro");
        taro = app->getUser("taro");
        taro->signedIn = true;
        queue = taro->getKpiManager();
        ASSERT_NE(queue, nullptr);
    }
    void TearDown() override {
        // Drained once while the application context still exists, and again further down for
        // objects released while the context and the director are torn down.
        KDObject::drainAutoreleasePool();
        app.reset();
        engine::HeadlessDirector::reset();
        KDObject::drainAutoreleasePool();
        KDHttpClient::setLoopbackHttpAllowed(false);
        KDHttpClient::getInstance()->setConnectionCheck(nullptr);
        Settings::destroyInstance();
    }

    void queueEvents(int count) {
        // The n member numbers the events as texts from "0", which lets a test tell which batch a
        // request carried.
        for (int i = 0; i < count; ++i) ASSERT_TRUE(queue->logEvent({{"action", "open_project"}, {"n", std::to_string(i)}}));
    }
    int queued() {
        int count = 0;
        KDDatabase::exec("test", queue->db, "SELECT count(*) FROM logs", nullptr, [&count](sqlite3_stmt* statement) {
            count = sqlite3_column_int(statement, 0);
            return true;
        });
        return count;
    }
    // One upload attempt, waited for until its completion has run.
    void sendAndWait() {
        queue->sendLog();
        // An empty sendLogCallback means that no upload is pending. If sendLog() sent nothing, the
        // condition holds at once and the wait ends without proving a request, so callers check
        // the requests as well.
        ASSERT_TRUE(testing_support::stepFramesUntil([this] { return !taro->sendLogCallback; }));
    }
    std::vector<nlohmann::json> uploadedBodies() {
        std::vector<nlohmann::json> bodies;
        for (const FakeHttpServer::Request& request : api.requests()) {
            EXPECT_EQ(request.path, "/api/v1/logs/create");
            // With exceptions turned off, a malformed body gives a discarded value instead of a
            // throw, and the caller's is_object() check then fails.
            bodies.push_back(nlohmann::json::parse(request.body, nullptr, false));
        }
        return bodies;
    }

    std::string scratch;
    bool online = true;
    FakeHttpServer api;
    std::unique_ptr<TestAppContext> app;
    KDUser* taro = nullptr;
    KDKpiManager* queue = nullptr;
};

}  // namespace

TEST_F(KpiUploadTest, BatchesOfAHundredLeaveTheQueueOnlyWhenTheServerAcceptsThem) {
    queueEvents(150);
    // The replies are used up in order, one for each upload attempt in the loop below.
    api.setReplies("POST", "/api/v1/logs/create", {status(500), status(200), status(200)});
    struct Step {
        const char* what;
        size_t sent;
        const char* first;
        int left;
    };
    // The refused attempt leaves all 150 rows, so the second one sends events 0 to 99 again. Its
    // acceptance leaves 50, and the third attempt starts at event 100 and empties the table.
    for (const Step& step : {Step{"refused", 100, "0", 150}, Step{"accepted", 100, "0", 50},
                             Step{"the rest", 50, "100", 0}}) {
        api.clearRequests();
        sendAndWait();
        std::vector<nlohmann::json> bodies = uploadedBodies();
        ASSERT_EQ(bodies.size(), 1u) << step.what;
        ASSERT_TRUE(bodies[0].is_object()) << step.what;
        EXPECT_EQ(bodies[0].size(), 1u) << step.what;   // "logs" only without a parental record
        EXPECT_EQ(bodies[0]["logs"].size(), step.sent) << step.what;
        EXPECT_EQ(bodies[0]["logs"][0]["n"], step.first) << step.what;
        EXPECT_EQ(queued(), step.left) << step.what;
    }
    // An empty queue sends nothing.
    api.clearRequests();
    queue->sendLog();
    // The callback is checked right after sendLog(), without stepping frames: with no rows, no
    // upload may even become pending.
    EXPECT_FALSE(taro->sendLogCallback);
    EXPECT_TRUE(api.requests().empty());
}

TEST_F(KpiUploadTest, TheRequestCarriesJsonTextsAndTheParentalFieldsWhenARecordIsInForce) {
    api.setReply("POST", "/api/v1/logs/create", status(200));
    ASSERT_TRUE(queue->enqueueLog({{"action", "usage"}, {"time_elapsed", 75}, {"time_unix", 1700000000}}));
    // The enabled record and the user's appId bring in the two extra members beside "logs". The
    // elapsed time queued as the number 75 is expected as the text "75".
    Settings::getInstance()->parentalControl.enabled = true;
    taro->appId = "com.family";
    sendAndWait();
    ASSERT_EQ(api.requests().size(), 1u);
    const FakeHttpServer::Request request = api.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.headerValues("content-type"), std::vector<std::string>{"application/json; charset=utf-8"});
    EXPECT_EQ(request.body, R"({"default_app_id":"com.family","logs":[{"action":"usage","time_elapsed":"75",)"
                            R"("time_unix":"1700000000"}],"parental_control":"1"})");
}

TEST_F(KpiUploadTest, NothingIsSentOrDeletedUnlessTheCurrentUserIsSignedInOnlineWithThisQueue) {
    queueEvents(3);
    struct Case {
        const char* what;
        bool online;
        bool signedIn;
        const char* current;
        bool skipLine;
    };
    // Only the offline case is expected to write the "skip sendLog" line; the other two stop
    // without it.
    for (const Case& c : {Case{"offline", false, true, "taro", true}, Case{"signed out", true, false, "taro", false},
                          Case{"another user is current", true, true, "hanako", false}}) {
        online = c.online;
        taro->signedIn = c.signedIn;
        app->setUsername(c.current);
        // The other user is signed in too, so in the last case the mismatch between the current
        // user and this queue is the one thing that can stop the upload.
        app->getUser("hanako")->signedIn = true;
        LogCapture log;
        queue->sendLog();
        EXPECT_FALSE(taro->sendLogCallback) << c.what;
        EXPECT_EQ(log.contains("skip sendLog"), c.skipLine) << c.what;
        EXPECT_EQ(queued(), 3) << c.what;
    }
    EXPECT_TRUE(api.requests().empty());
}

TEST_F(KpiUploadTest, ANewAttemptAbandonsThePendingOneWhoseReplyIsThenDropped) {
    // The server accepts the first batch of two and refuses the second of three, whatever the order.
    api.route("POST", "/api/v1/logs/create", [](const FakeHttpServer::Request& request) {
        nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
        // The number of events tells the two attempts apart: two are accepted with 200, three are
        // refused with 500.
        return status(body.is_object() && body["logs"].size() == 2 ? 200 : 500);
    });
    queueEvents(2);
    LogCapture log;
    int firstCalls = 0;
    queue->sendLog();
    ASSERT_TRUE(taro->sendLogCallback);
    // The pending completion is copied and wrapped, so the test can count its calls while the
    // original still runs.
    ResultCompletion first = taro->sendLogCallback;
    taro->sendLogCallback = [&firstCalls, first](bool ok, const std::string& text) {
        EXPECT_FALSE(ok);
        ++firstCalls;
        first(ok, text);
    };
    queueEvents(1);
    queue->sendLog();   // before the first reply is delivered
    EXPECT_TRUE(log.contains("sendLog interrupted"));
    // Starting the second attempt ends the first one within the same call, by running its
    // completion with false. The count has to stay at 1 afterwards, so the late reply must not run
    // it again.
    EXPECT_EQ(firstCalls, 1);
    // Waits for both events, because the second completion and the dropping of the first reply may
    // come in either order.
    ASSERT_TRUE(testing_support::stepFramesUntil([&log, this] {
        return !taro->sendLogCallback && log.contains("dropped the reply");
    }));
    // The first batch's acceptance does not accept the second, which the server refused.
    EXPECT_EQ(firstCalls, 1);
    // The first two rows were accepted by the server, but in an attempt already given up, so all
    // three stay queued for a later upload.
    EXPECT_EQ(queued(), 3);
}

TEST_F(KpiUploadTest, APendingUploadOutlivesTheSignOutThatLetsGoOfTheQueue) {
    api.setReply("POST", "/api/v1/logs/create", status(200));
    queueEvents(2);
    queue->retain();   // the test's own look at the rows after the user let go
    queue->sendLog();
    // Makes the user let go of its queue while the request is still under way. The accepted rows
    // must be deleted all the same, so the completion cannot depend on the user's kpiManager.
    taro->resetLoginState();
    EXPECT_EQ(taro->kpiManager, nullptr);
    ASSERT_TRUE(testing_support::stepFramesUntil([this] { return !taro->sendLogCallback; }));
    EXPECT_EQ(queued(), 0);
    // Balances the retain() above, after the last look at the rows.
    queue->release();
    queue = nullptr;
}

TEST_F(KpiUploadTest, ThePeriodicUploadRunsEveryMinuteUntilTheQueueGoes) {
    api.setReply("POST", "/api/v1/logs/create", status(200));
    queueEvents(1);
    queue->startPeriodicUpload();
    engine::Scheduler* scheduler = engine::Director::getInstance()->getScheduler();
    EXPECT_TRUE(scheduler->isScheduled("KPIManager", queue));
    // The waits for the server step frames of 0 s: only the two 30 s frames move the schedule on.
    ASSERT_TRUE(testing_support::stepFramesUntil([this] { return !taro->sendLogCallback; }, 0.0f));
    // The first upload starts with the schedule itself: no time has passed in the frames so far,
    // yet one request has arrived.
    EXPECT_EQ(api.requests().size(), 1u);

    queueEvents(1);
    // After 30 s the minute is only half over and the new event stays queued; the second 30 s
    // frame completes it and triggers the upload.
    engine::HeadlessDirector::stepFrames(1, 30.0f);
    EXPECT_EQ(api.requests().size(), 1u);
    engine::HeadlessDirector::stepFrames(1, 30.0f);
    ASSERT_TRUE(testing_support::stepFramesUntil([this] { return queued() == 0; }, 0.0f));
    EXPECT_EQ(api.requests().size(), 2u);

    // The address is kept just as the key for the scheduler lookup. It is not dereferenced after
    // resetLoginState(), which may have destroyed the queue.
    KDKpiManager* gone = queue;
    taro->resetLoginState();
    EXPECT_FALSE(scheduler->isScheduled("KPIManager", gone));
}

TEST_F(KpiUploadTest, NoLogLineShowsTheServerIdOrATokenOfTheSignInAndTheUpload) {
    // The id and the tokens in both replies contain "secret", so a single search per log line
    // covers them all.
    api.setReply("POST", "/api/v1/users/sign_in",
                 {200,
                  {{"X-APP-TOKEN", "secret-app-token"}, {"X-API-TOKEN", "secret-api-token"}},
                  R"({"username":"secret-id","report_token":"secret-report","backup_token":"secret-backup"})",
                  "application/json"});
    api.setReply("POST", "/api/v1/logs/create", {200, {{"X-APP-TOKEN", "secret-app-token-2"}}, "{}", "application/json"});
    taro->setServerUserId("secret-id");
    queueEvents(1);
    LogCapture log;
    bool done = false;
    taro->signIn([&done](bool, const std::string&, const std::string&) { done = true; });
    ASSERT_TRUE(testing_support::stepFramesUntil([&done] { return done; }));
    ASSERT_TRUE(taro->signedIn);
    sendAndWait();
    // The token from the upload reply has replaced the one from the sign-in, which shows that both
    // replies were taken in before the log is searched.
    EXPECT_EQ(taro->appToken, "secret-app-token-2");
    // Without this check an empty capture would let the loop below pass without looking at
    // anything.
    ASSERT_FALSE(log.lines.empty());
    for (const std::string& line : log.lines) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}
