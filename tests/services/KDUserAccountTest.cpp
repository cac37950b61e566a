// The account requests of KDUser against the fake server on 127.0.0.1: what each request sends, how each
// kind of reply is taken, and what the user's fields and files hold afterwards.
#include "services/KDUser.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/testing/HeadlessDirector.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDJson.h"
#include "foundation/KDObject.h"
#include "foundation/KDTextUtils.h"
#include "foundation/KDUrl.h"
#include "foundation/Settings.h"
#include "platform/KDProcessLauncher.h"
#include "platform/PlatformFunctions.h"
#include "services/KDHttpClient.h"
#include "services/KDHttpRequest.h"
#include "services/KDKpiManager.h"
#include "services/KDNoticeManager.h"
#include "services/KDUsageManager.h"
#include "services/KDUserProjects.h"
#include "support/FakeHttpServer.h"
#include "support/FileFixtures.h"
#include "support/FrameStepping.h"
#include "support/LogCapture.h"
#include "support/TestAppContext.h"
#include "support/TestPaths.h"
#include "ui/KDBaseScene.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"

using testing_support::FakeHttpServer;
using testing_support::stepFramesUntil;

namespace {

// The same value goes into Settings, the app context and the hashed texts of parental records and
// teacher grants. If one of them named another device, the tokens built here would no longer
// match.
constexpr const char* kDevice = "device-1";
constexpr const char* kJsonType = "application/json; charset=utf-8";

// Records what would be opened; started programs end at once. Lives for the whole test program, since
// the opener's waiting thread may outlast a test.
class RecordingLauncher : public KDProcessLauncher {
public:
    // Keeps the argument list under the lock and hands back a fixed process number. wait() ignores
    // its argument and returns 0 at once, so several starts can share that number.
    long start(const std::vector<std::string>& arguments) override {
        std::lock_guard<std::mutex> lock(mutex);
        started.push_back(arguments);
        return 77;
    }
    int wait(long) override { return 0; }
    void terminate(long) override {}
    // Fails without recording, so a program launched this way would not show up in take().
    int run(const std::vector<std::string>&, std::string*) override { return -1; }

    // Swapping empties the record while the lock is held, so a call returns what was started since
    // the call before. SetUp relies on this to throw away leftovers of an earlier test, and the
    // classroom link test to look at one case at a time.
    std::vector<std::vector<std::string>> take() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::vector<std::string>> taken;
        taken.swap(started);
        return taken;
    }

private:
    std::mutex mutex;
    std::vector<std::vector<std::string>> started;
};

// Made on the heap and never deleted, so no destructor runs at program exit while a waiting thread
// may still use the object.
RecordingLauncher& launcher() {
    static auto* recording = new RecordingLauncher();
    return *recording;
}

// Classroom rows in memory; works fetches wait for the test to finish them.
class FakeUserProjects : public KDUserProjects {
public:
    struct Row {
        std::string name;
        std::string description;
        // Zero is also what getClassroomUpdatedAt() returns for an id without a row, so a missing
        // row and a row never updated look the same to the caller.
        int64_t updatedAt = 0;
    };

    // Leaves name and description untouched when there is no such row, so a caller's own values
    // survive a miss.
    bool findClassroom(KDUser*, const std::string& id, std::string& name, std::string& description) override {
        auto found = rows.find(id);
        if (found == rows.end()) return false;
        name = found->second.name;
        description = found->second.description;
        return true;
    }
    void saveClassroom(KDUser*, const std::string& id, const std::string& name,
                       const std::string& description) override {
        // The index creates a missing row with updatedAt 0. An existing row keeps its updatedAt,
        // because just the two texts are written.
        rows[id].name = name;
        rows[id].description = description;
    }
    int64_t getClassroomUpdatedAt(KDUser*, const std::string& id) override {
        auto found = rows.find(id);
        return found == rows.end() ? 0 : found->second.updatedAt;
    }
    // The ids are recorded before canFetch is looked at, so a refused request can be seen too. On
    // refusal the completion is dropped without being called and the caller has to finish by
    // itself. On acceptance it waits in pendingFetch until the test calls it; a further fetch
    // would overwrite it.
    bool fetchAssignmentWorks(KDUser*, const std::vector<int32_t>& ids, std::function<void(bool)> done) override {
        fetchedWorks.push_back(ids);
        if (!canFetch) return false;
        pendingFetch = std::move(done);
        return true;
    }

    bool importSignInProjects(KDUser*, const nlohmann::json& list) override {
        imported.push_back(list);
        return true;
    }

    std::map<std::string, Row> rows;
    std::vector<nlohmann::json> imported;
    std::vector<std::vector<int32_t>> fetchedWorks;
    bool canFetch = true;
    std::function<void(bool)> pendingFetch;
};

// Labels even plain text and HTML bodies as application/json, so a case that expects such a body
// to be refused cannot pass merely because of its content type.
FakeHttpServer::Reply reply(int status, const std::string& body, std::vector<FakeHttpServer::Header> headers = {}) {
    FakeHttpServer::Reply made;
    made.status = status;
    made.body = body;
    made.headers = std::move(headers);
    made.contentType = "application/json";
    return made;
}

// What a sign-in completion got.
struct SignInResult {
    // Counted instead of flagged, so that a completion called twice shows up as 2 and not as a
    // plain success.
    int calls = 0;
    bool ok = false;
    std::string appUrl;
    std::string error;
};

class KDUserAccountTest : public ::testing::Test {
protected:
    // The order matters: the server is started before its address goes into the settings, the old
    // Settings instance is destroyed before the device id is set and a new one is made, and the
    // project store and launcher are in place before the user exists.
    void SetUp() override {
        engine::HeadlessDirector::setUp();
        scratch = testing_support::scratchDir();
        ASSERT_TRUE(api.start());
        Settings::destroyInstance();
        Settings::setDeviceId(kDevice);
        settings = Settings::getInstance();
        settings->useCloud = 1;
        settings->apiBaseUrl = api.url("");
        settings->classroomUrl = "https://classroom.kodara.test";
        KDHttpClient::setLoopbackHttpAllowed(true);
        client = KDHttpClient::getInstance();
        // Reads the member when the client asks, so a test goes offline by setting online to
        // false. The client is shared between tests and outlives this fixture, which is why
        // TearDown has to remove the check that captured this.
        client->setConnectionCheck([this] { return online; });
        client->clearDefaultHeaders();
        // Token and app id left by an earlier test are emptied before the cookie is rebuilt,
        // otherwise it would be built from them. The default headers are cleared before that,
        // since the X-Cookiez header the tests read is itself one of them.
        client->apiToken.clear();
        client->appId.clear();
        client->rebuildCookie();
        client->setDefaultHeader("Accept-Language", "en");
        app = std::make_unique<TestAppContext>();
        app->deviceId = kDevice;
        app->setUsersDirectory(scratch + "/users");
        app->setUserDataDirectory(scratch + "/userdata");
        KDUserProjects::install(&projects);
        PlatformFunctions::setProcessLauncher(&launcher());
        launcher().take();
        taro = app->getUser("taro");
        taro->nickname = "Taro";
    }

    // The pool is drained once while the app and the running scene still exist, and again after
    // both are gone, to release what the resets put there. The project store is uninstalled after
    // the app is destroyed, so no user outlives the store it was given.
    void TearDown() override {
        KDObject::drainAutoreleasePool();
        app.reset();
        engine::HeadlessDirector::reset();
        KDObject::drainAutoreleasePool();
        PlatformFunctions::setProcessLauncher(nullptr);
        KDUserProjects::install(nullptr);
        KDHttpClient::setLoopbackHttpAllowed(false);
        client->setConnectionCheck(nullptr);
        client->clearDefaultHeaders();
        client->apiToken.clear();
        client->appId.clear();
        Settings::destroyInstance();
    }

    // Runs one whole sign-in and returns what its completion got. It steps frames because replies
    // are delivered during them; a completion that already came inside the call ends the wait as
    // well. Success is not checked here, so refused sign-ins can use it too.
    SignInResult signIn(bool googleClassroom = false) {
        SignInResult result;
        taro->signIn(
            [&result](bool ok, const std::string& appUrl, const std::string& error) {
                ++result.calls;
                result.ok = ok;
                result.appUrl = appUrl;
                result.error = error;
            },
            googleClassroom);
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(stepFramesUntil([&] { return result.calls > 0; }));
        return result;
    }

    // The last request the server saw, with its body as JSON (null when it is none).
    FakeHttpServer::Request last() {
        // Gives an empty request when the server saw none, so the comparisons in a test fail with
        // a message instead of reading past an empty list.
        std::vector<FakeHttpServer::Request> seen = api.requests();
        return seen.empty() ? FakeHttpServer::Request{} : seen.back();
    }
    // With exceptions turned off, text that is not JSON gives a discarded value. It equals none of
    // the expected bodies, so the check fails and the test goes on.
    static nlohmann::json bodyOf(const FakeHttpServer::Request& request) {
        return nlohmann::json::parse(request.body, nullptr, false);
    }
    // Returns the value just when the header was sent exactly once. A missing header gives "<0
    // values>" and a doubled one "<2 values>", so both fail the comparison and the message says
    // why.
    static std::string header(const FakeHttpServer::Request& request, const char* name) {
        std::vector<std::string> values = request.headerValues(name);
        return values.size() == 1 ? values[0] : "<" + std::to_string(values.size()) + " values>";
    }

    std::string settingsPath() const { return scratch + "/users/taro/userdata/settings.json"; }
    std::string savedText() const { return KDFileUtils::getStringFromFile(settingsPath()); }

    // A parental-control record that Settings accepts for this device.
    static nlohmann::json parentalRecord(const std::string& limit) {
        // The window from 1 to 99999999999 holds the real clock as well as the mock time
        // 1700000000. The token is the hash of the fields joined by colons: a limit of 3600 gives
        // "device-1:1:99999999999:3600::::". The four closing colons are part of the hashed text,
        // and the numbers travel as texts.
        const std::string t1 = "1";
        const std::string t2 = "99999999999";
        std::string message = std::string(kDevice) + ":" + t1 + ":" + t2 + ":" + limit + "::::";
        return {{"t1", t1}, {"t2", t2}, {"time_over_in_sec", limit}, {"token", sha256HexOfText(message)}};
    }

    std::string scratch;
    bool online = true;
    FakeHttpServer api;
    Settings* settings = nullptr;
    KDHttpClient* client = nullptr;
    std::unique_ptr<TestAppContext> app;
    // Declared after app and therefore destroyed before it. TearDown resets app and uninstalls the
    // store by hand, so that the app does not outlive the store.
    FakeUserProjects projects;
    // Borrowed from app, which hands it out; it must not be used after app.reset().
    KDUser* taro = nullptr;
};

}  // namespace

// ---- Sign-in ----

TEST_F(KDUserAccountTest, SignInPostsTheNicknameToSignUpThenToSignInWithTheIdTheServerGave) {
    // Both addresses answer with the same id, so the path a request takes depends on what the user
    // holds: without an id it goes to sign_up, and once u-100 is stored it goes to sign_in.
    api.setReply("POST", "/api/v1/users/sign_up", reply(200, R"({"username":"u-100"})"));
    api.setReply("POST", "/api/v1/users/sign_in", reply(200, R"({"username":"u-100"})"));
    struct Case {
        bool googleClassroom;
        const char* path;
        nlohmann::json body;
    };
    // The rows build on each other and cannot be reordered: the first one earns the id the other
    // two send. Braced lists of pairs with a text in front become JSON objects. The last_noticed
    // of "1" is what is sent while no notice is stored.
    const std::vector<Case> cases = {
        {false, "/api/v1/users/sign_up", {{"nickname", "Taro"}, {"last_noticed", "1"}}},
        {false, "/api/v1/users/sign_in", {{"nickname", "Taro"}, {"last_noticed", "1"}, {"username", "u-100"}}},
        {true, "/api/v1/users/sign_in",
         {{"nickname", "Taro"}, {"last_noticed", "1"}, {"username", "u-100"}, {"google_classroom", "1"}}},
    };
    for (const Case& c : cases) {
        SignInResult result = signIn(c.googleClassroom);
        EXPECT_TRUE(result.ok) << c.path;
        FakeHttpServer::Request request = last();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, c.path);
        EXPECT_EQ(bodyOf(request), c.body) << request.body;
        EXPECT_EQ(header(request, "content-type"), kJsonType);
        EXPECT_EQ(header(request, "Accept-Language"), "en");
        // rfind with position 0 tests for a prefix, so the cookie must begin with the escaped app
        // id followed by the device field; what comes after "device=" is left open.
        EXPECT_EQ(header(request, "X-Cookiez").rfind("app=" + urlEncode(settings->appId) + "&device=", 0), 0u);
    }
    EXPECT_TRUE(taro->signedIn);
    EXPECT_EQ(taro->getServerUserId(), "u-100");
    // Values given by a server are filed under that server's address in the settings file, so ids
    // from different servers do not mix.
    EXPECT_EQ(parseJson(savedText())["serverValues"][api.url("")]["id"], "u-100");
}

// All rows run on one user, with the full reply first. The later rows therefore also show that its
// 50 MB limit and its token do not linger: a reply without a usable limit brings back 20, and an
// unusable reply leaves the token empty.
TEST_F(KDUserAccountTest, EachKindOfLoginReplyCompletesOnceAndLeavesTheFieldsItCarries) {
    // The contest and presigned_post members hold "0", yet the checks expect both fields to be
    // true afterwards: being present is what sets them, not the value.
    const std::string full = R"({"username":"u-7","report_token":"rt-1","nickname_info":"taken","app_url":"https://app",
        "backup_token":"bk","contest":"0","error":"note","max_upload_mbytes":"50","presigned_post":"0",
        "remix_share_threshold":"0.25","app_id":"com.school","app_name":"School"})";
    struct Case {
        const char* what;
        int status;
        std::string body;
        bool ok;
        const char* appUrl;
        const char* error;
        const char* appToken;
        int32_t maxUpload;
        bool contest;
    };
    // The ok column needs a 200 and a body that is empty or parses. A JSON null counts as a
    // success that carries nothing, and the 400 with an object still delivers its error, app_url
    // and header token. Replies that cannot be used share the text "Under maintenance", whatever
    // their body said.
    const std::vector<Case> cases = {
        {"full object", 200, full, true, "https://app", "note", "app-token", 50, true},
        {"empty body", 200, "", true, "", "", "", 20, false},
        {"plain text error", 503, "down for a while", false, "", "Under maintenance", "", 20, false},
        {"malformed JSON", 200, "{\"username\":", false, "", "Under maintenance", "", 20, false},
        {"captive portal page", 200, "<html><body>Log in to the Wi-Fi</body></html>", false, "", "Under maintenance", "",
         20, false},
        {"redirect not followed", 302, "", false, "", "Under maintenance", "", 20, false},
        {"redirect with an object", 301, full, false, "", "Under maintenance", "", 20, false},
        {"null", 200, "null", true, "", "", "app-token", 20, false},
        {"refusal with an object", 400, R"({"error":"bad name","app_url":"https://help"})", false, "https://help",
         "bad name", "app-token", 20, false},
    };
    for (const Case& c : cases) {
        // Put back by hand so that the true from the first row is not taken for a result of a
        // later one. The server values are emptied as well, otherwise the id u-7 would send the
        // next request to sign_in, where no reply is set.
        taro->contest = false;
        // The token header is sent in every row, so an empty appToken shows that it was left aside
        // on purpose. Location matters in the two redirect rows: the client does not follow an ftp
        // address, so the redirect itself is the final reply.
        api.setReply("POST", "/api/v1/users/sign_up",
                     reply(c.status, c.body, {{"X-APP-TOKEN", "app-token"}, {"Location", "ftp://elsewhere/"}}));
        *taro->serverValues = nlohmann::json::object();
        SignInResult result = signIn();
        EXPECT_EQ(result.calls, 1) << c.what;
        EXPECT_EQ(result.ok, c.ok) << c.what;
        EXPECT_EQ(result.appUrl, c.appUrl) << c.what;
        EXPECT_EQ(result.error, c.error) << c.what;
        EXPECT_EQ(taro->signedIn, c.ok) << c.what;
        EXPECT_EQ(taro->appToken, c.appToken) << c.what;
        EXPECT_EQ(taro->maxUploadMbytes, c.maxUpload) << c.what;
        EXPECT_EQ(taro->contest, c.contest) << c.what;
        // The && binds tighter than the ?:, so u-7 is expected when the reply succeeded and had
        // the full body. The 301 row carries the same body but fails, and must leave no id.
        EXPECT_EQ(taro->getServerUserId(), c.ok && c.body == full ? "u-7" : "") << c.what;
    }
    // The full reply's other members.
    api.setReply("POST", "/api/v1/users/sign_up", reply(200, full));
    *taro->serverValues = nlohmann::json::object();
    signIn();
    EXPECT_EQ(taro->getServerUserId(), "u-7");
    EXPECT_EQ(taro->getServerValue("reportToken"), "rt-1");
    EXPECT_EQ(taro->nicknameInfo, "taken");
    EXPECT_EQ(taro->backupToken, "bk");
    EXPECT_TRUE(taro->presignedPost);
    EXPECT_DOUBLE_EQ(taro->remixShareThreshold, 0.25);
    EXPECT_EQ(taro->serverAppId, "com.school");
    EXPECT_EQ(taro->appName, "School");
    EXPECT_EQ(client->appId, "com.school");
    // The app id from the reply has to reach the cookie within the same sign-in, because later
    // requests are sent with it.
    EXPECT_EQ(client->getDefaultHeaders().at("X-Cookiez").rfind("app=com.school&", 0), 0u);
    EXPECT_EQ(parseJson(savedText())["serverValues"][api.url("")]["reportToken"], "rt-1");
}

TEST_F(KDUserAccountTest, AReplyOfAnotherOriginAfterARedirectSignsNobodyIn) {
    FakeHttpServer elsewhere;
    elsewhere.setReply("GET", "/landing",
                       reply(200, R"({"username":"u-evil","report_token":"rt-evil","backup_token":"bk-evil"})",
                             {{"X-APP-TOKEN", "app-evil"}}));
    ASSERT_TRUE(elsewhere.start());
    for (int code : {303, 307}) {
        api.setReply("POST", "/api/v1/users/sign_up", reply(code, "", {{"Location", elsewhere.url("/landing")}}));
        SignInResult result = signIn();
        EXPECT_FALSE(result.ok) << code;
        EXPECT_EQ(result.error, "Under maintenance") << code;
        EXPECT_FALSE(taro->signedIn) << code;
        EXPECT_EQ(taro->appToken, "") << code;
        EXPECT_EQ(taro->backupToken, "") << code;
        EXPECT_EQ(taro->getServerUserId(), "") << code;
        // Checked together with the other fields, since a value taken before the origin is judged
        // would stay behind even though the sign-in is reported as failed.
        EXPECT_EQ(taro->getServerValue("reportToken"), "") << code;
    }
    // The 303 went on as a GET without the body; the 307 would have repeated the POST there.
    ASSERT_EQ(elsewhere.requests().size(), 1u);
    EXPECT_EQ(elsewhere.requests()[0].method, "GET");
}

// Tests both sides of the limit: one byte more than kMaxJsonBodyBytes is refused, exactly that
// many bytes are taken.
TEST_F(KDUserAccountTest, ALoginReplyLargerThanAnyJsonReplyMayBeIsRefusedUnread) {
    // A valid reply of exactly the size given, its padding in a member nobody reads.
    auto replyOf = [](size_t bytes) {
        const std::string head = R"({"username":"u-big","pad":")";
        const std::string tail = "\"}";
        // The head has 27 characters and the tail 2, so a reply of 100 bytes gets 71 letters of
        // padding. The size asked for must be at least 29, as the subtraction is unsigned and
        // would wrap around.
        return head + std::string(bytes - head.size() - tail.size(), 'p') + tail;
    };
    api.setReply("POST", "/api/v1/users/sign_up", reply(200, replyOf(KDHttpRequest::kMaxJsonBodyBytes + 1)));
    SignInResult refused = signIn();
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(taro->getServerUserId(), "");

    // The refused reply left no id behind, so this sign-in goes to sign_up again and not to
    // sign_in.
    api.setReply("POST", "/api/v1/users/sign_up", reply(200, replyOf(KDHttpRequest::kMaxJsonBodyBytes)));
    SignInResult taken = signIn();
    EXPECT_TRUE(taken.ok);
    EXPECT_EQ(taro->getServerUserId(), "u-big");
}

// Calls applyServerValues() directly, without a request. A value that cannot be used sets the
// field to its default; it does not keep what was there before.
TEST_F(KDUserAccountTest, ServerValuesThatAreNoNumbersInRangeKeepTheDefaults) {
    struct Case {
        const char* limit;
        int32_t maxUpload;
    };
    // Whole numbers from 1 to 1024 are taken, and both ends are in the list. Fractions, exponents
    // and numbers too large for 32 bits give 20, and are not rounded or cut to fit.
    for (const Case& c : {Case{"50", 50}, Case{"1", 1}, Case{"1024", 1024}, Case{"abc", 20}, Case{"1e300", 20},
                          Case{"0", 20}, Case{"-5", 20}, Case{"1025", 20}, Case{"99999999999", 20}, Case{"", 20},
                          Case{"12.5", 20}}) {
        // Neither the default nor an expected result, so a call that leaves the field alone is
        // caught.
        taro->maxUploadMbytes = 7;
        taro->applyServerValues({{"max_upload_mbytes", c.limit}});
        EXPECT_EQ(taro->maxUploadMbytes, c.maxUpload) << c.limit;
    }
    struct Threshold {
        const char* text;
        double value;
    };
    // The whole text must be a finite number that is not negative. "0.25abc" is therefore not read
    // as 0.25, and "1e999", too large for a double, gives the default 0.5 like "inf" does. Zero is
    // allowed.
    for (const Threshold& c : {Threshold{"0.25", 0.25}, Threshold{"0", 0}, Threshold{"3", 3}, Threshold{"NaN", 0.5},
                               Threshold{"inf", 0.5}, Threshold{"-1", 0.5}, Threshold{"0.25abc", 0.5},
                               Threshold{"", 0.5}, Threshold{"1e999", 0.5}}) {
        taro->remixShareThreshold = 9;
        taro->applyServerValues({{"remix_share_threshold", c.text}});
        EXPECT_DOUBLE_EQ(taro->remixShareThreshold, c.value) << c.text;
    }
}

// An oversized value is dropped by itself and the rest of the reply still counts: the sign-in
// succeeds, and the backup token of exactly kMaxTokenBytes next to the huge ones is kept.
TEST_F(KDUserAccountTest, TokensAndIdsLongerThanAnyRealOneAreRefused) {
    const std::string huge(60 * 1024, 'k');
    const std::string longest(KDHttpClient::kMaxTokenBytes, 'k');
    // The same huge text is sent through the body and through the headers, since ids and tokens
    // arrive by both ways and each needs its own length check.
    api.setReply("POST", "/api/v1/users/sign_up",
                 reply(200, nlohmann::json{{"username", huge}, {"report_token", huge}, {"backup_token", longest}}.dump(),
                       {{"X-APP-TOKEN", huge}, {"X-API-TOKEN", huge}}));
    SignInResult result = signIn();
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(taro->getServerUserId(), "");
    EXPECT_EQ(taro->getServerValue("reportToken"), "");
    EXPECT_EQ(taro->appToken, "");
    EXPECT_EQ(client->apiToken, "");
    EXPECT_EQ(taro->backupToken, longest) << "the longest one allowed is kept";

    api.setReply("GET", "/api/v1/users/inquiry_token", reply(200, nlohmann::json{{"inquiry_token", huge}}.dump()));
    std::vector<std::string> got;
    // A token that is too long still completes the call, with an empty text, so the caller is not
    // left waiting.
    taro->fetchInquiryToken([&got](const std::string& token) { got.push_back(token); });
    ASSERT_TRUE(stepFramesUntil([&] { return !got.empty(); }));
    EXPECT_EQ(got, std::vector<std::string>{""});
}

TEST_F(KDUserAccountTest, ASignInThatCannotReachTheServerCompletesAtOnceAndSendsNothing) {
    struct Case {
        const char* what;
        bool online;
        int useCloud;
    };
    for (const Case& c : {Case{"offline", false, 1}, Case{"server use off", true, 0}}) {
        online = c.online;
        settings->useCloud = c.useCloud;
        int calls = 0;
        // The sum tells the outcomes apart: one failure gives 1, two failures 2 and a success 100.
        // No frames are stepped before the check, so the completion has to come from inside
        // signIn().
        taro->signIn([&calls](bool ok, const std::string&, const std::string&) { calls += ok ? 100 : 1; });
        EXPECT_EQ(calls, 1) << c.what;
        EXPECT_FALSE(taro->signedIn);
    }
    EXPECT_TRUE(api.requests().empty());
}

TEST_F(KDUserAccountTest, TheLoginRepliesNoticesAreSavedAndTheNextSignInSendsTheNewestUpdate) {
    // Of the three elements just the first is an object with an id, so one notice is stored. Its
    // updated_at is 104 above 4294967296, the first number past 32 bits; cut to 32 bits it would
    // come back as 104.
    api.setReply("POST", "/api/v1/users/sign_up",
                 reply(200, R"({"username":"u-1","notices":[
                     {"id":"5","target":"0","released_at":"10","updated_at":"4294967400","title_en":"New",
                      "body_en":"Hello","title_ja":"","body_ja":""},
                     "not a notice", {"title_en":"no id"}]})"));
    api.setReply("POST", "/api/v1/users/sign_in", reply(200, R"({"notices":"none"})"));
    ASSERT_TRUE(signIn().ok);
    KDNoticeManager* notices = taro->getNoticeManager();
    ASSERT_NE(notices, nullptr);
    EXPECT_EQ(notices->countNotices(0, "en"), 1);
    EXPECT_EQ(notices->countUnread("en"), 1);
    // The first reply gave the id u-1, so this one goes to sign_in. Its notices member is a text
    // and not a list, which must not fail the sign-in or disturb the stored notice.
    ASSERT_TRUE(signIn().ok);
    EXPECT_EQ(bodyOf(last())["last_noticed"], "4294967400");
}

TEST_F(KDUserAccountTest, PastUsageIsMarkedReportedOnlyWhenTheLogQueueTookIt) {
    api.setReply("POST", "/api/v1/users/sign_up", reply(200, "{}"));
    settings->mockTime = 1700000000;
    // Two days back is 1699827200. It falls on an earlier calendar day than the mock time in every
    // time zone, as does the second period 100 seconds later.
    const int64_t past = 1700000000 - 2 * 86400;
    KDUsageManager* usage = taro->getUsageManager();
    ASSERT_NE(usage, nullptr);
    for (int64_t begin : {past, past + 100}) {
        // The periods are written straight into the table, because the test needs usage from a day
        // that has passed. The date column comes from the same begin time, so the row agrees with
        // itself.
        ASSERT_TRUE(KDDatabase::exec("test", usage->db, "INSERT INTO usages (date,elapsed,begin,end) VALUES(?,?,?,?)",
                                     [begin](sqlite3_stmt* statement) {
                                         sqlite3_bind_int(statement, 1, localDateNumber(begin));
                                         sqlite3_bind_int(statement, 2, 60);
                                         sqlite3_bind_int64(statement, 3, begin);
                                         sqlite3_bind_int64(statement, 4, begin + 60);
                                     }));
    }
    // Counts the periods still waiting to be reported. Reading them does not mark them, as the
    // first count of 2 is followed by a sign-in that queues both.
    auto unreported = [usage] {
        std::vector<nlohmann::json> events;
        usage->getUsageLogs(events);
        return events.size();
    };
    // A queue that refuses the events leaves the periods to the next sign-in.
    KDKpiManager* queue = taro->getKpiManager();
    ASSERT_NE(queue, nullptr);
    // With query_only on, SQLite refuses writes on this connection, so the queue cannot store the
    // events while its database stays open and readable. The sign-in itself still has to succeed.
    ASSERT_TRUE(KDDatabase::exec("test", queue->db, "PRAGMA query_only = ON"));
    ASSERT_TRUE(signIn().ok);
    EXPECT_EQ(unreported(), 2u);

    ASSERT_TRUE(KDDatabase::exec("test", queue->db, "PRAGMA query_only = OFF"));
    ASSERT_TRUE(signIn().ok);
    EXPECT_EQ(unreported(), 0u);
    std::vector<nlohmann::json> queued;
    queue->peekLog(queued);
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0]["action"], "usage");
    // The queue keeps the periods in the order they began, so the first event has to carry
    // 1699827200.
    EXPECT_EQ(queued[0]["time_unix"], std::to_string(past));
    EXPECT_EQ(queued[1]["time_elapsed"], "60");
}

TEST_F(KDUserAccountTest, OnlyASuccessfulLoginReplyHandsItsProjectsToTheProjectStore) {
    // The replies are handed out in this order, one for each sign-in. None of them brings an id,
    // so the three requests go to the same address. The first fails by its status, the second has
    // a text where the list belongs, and the third is imported.
    api.setReplies("POST", "/api/v1/users/sign_up",
                   {reply(500, R"({"projects":[{"id":"20000001"}]})"), reply(200, R"({"projects":"none"})"),
                    reply(200, R"({"projects":[{"id":"20000002"}]})")});
    for (int round = 0; round < 3; ++round) signIn(false);
    ASSERT_EQ(projects.imported.size(), 1u);
    EXPECT_EQ(projects.imported[0], nlohmann::json::parse(R"([{"id":"20000002"}])"));
}

TEST_F(KDUserAccountTest, ARepeatedReportTokenLeavesTheSettingsFileAlone) {
    taro->setServerValue("id", "u-1");
    taro->setServerValue("reportToken", "rt-1");
    taro->saveSettings();
    // The added space keeps the file valid JSON but would be lost if the settings were written
    // again. Finding it afterwards proves that the file was not touched, not just that it says the
    // same.
    const std::string marked = savedText() + " ";
    testing_support::writeFile(settingsPath(), marked);
    api.setReply("POST", "/api/v1/users/sign_in", reply(200, R"({"username":"u-1","report_token":"rt-1"})"));
    signIn();
    EXPECT_EQ(savedText(), marked);
}

TEST_F(KDUserAccountTest, AReplyToAnOlderSignInCompletesNothing) {
    // The two travel at the same time: the older reply is dropped whether it comes first or last.
    api.setReply("POST", "/api/v1/users/sign_up", reply(200, R"({"nickname_info":"older"})"));
    // Setting the id between the two calls sends the newer request to the other address, so the
    // server can give the two requests different answers.
    api.setReply("POST", "/api/v1/users/sign_in", reply(200, R"({"nickname_info":"newer"})"));
    LogCapture log;
    std::vector<bool> olderCalls;
    taro->signIn([&](bool ok, const std::string&, const std::string&) { olderCalls.push_back(ok); });
    taro->setServerUserId("u-2");
    SignInResult newer = signIn();
    // The older reply may arrive after the newer sign-in has completed, so the test waits for its
    // log line. Without that wait the checks below could pass before the older reply had a chance
    // to do harm.
    ASSERT_TRUE(stepFramesUntil([&] { return log.contains("dropped the reply"); }));
    EXPECT_EQ(olderCalls, std::vector<bool>{false});
    EXPECT_EQ(newer.calls, 1);
    EXPECT_TRUE(newer.ok);
    EXPECT_EQ(taro->nicknameInfo, "newer");
    EXPECT_EQ(api.requests().size(), 2u);
}

TEST_F(KDUserAccountTest, ATeacherGrantCountsOnceWithinItsWindow) {
    const int64_t now = 1700000000;
    // Builds a grant with a matching token, the hash of app id, device, user id and both times
    // joined by colons. For the valid row the text ends in "device-1:u-1:1699999990:1700000010".
    // The times travel as texts, and as numbers they are refused even with the right token.
    auto grant = [&](int64_t t1, int64_t t2) {
        const std::string text = taro->getAppId() + ":" + kDevice + ":u-1:" + std::to_string(t1) + ":" +
                                 std::to_string(t2);
        return nlohmann::json{{"t1", std::to_string(t1)}, {"t2", std::to_string(t2)}, {"token", sha256HexOfText(text)}};
    };
    struct Case {
        const char* what;
        nlohmann::json teacher;
        bool accepted;
    };
    nlohmann::json wrongToken = grant(now - 10, now + 10);
    wrongToken["token"] = "0000";
    nlohmann::json numberTimes = grant(now - 10, now + 10);
    numberTimes["t1"] = now - 10;
    // The order is part of the test: the valid grant is used up by its row, so the next row is
    // refused. The last row begins earlier than the used one and still counts, so being used is a
    // matter of the single grant. Its end equals now, which is still inside the window.
    const std::vector<Case> cases = {
        {"window ended a second ago", grant(now - 100, now - 1), false},
        {"window not begun", grant(now + 1, now + 100), false},
        {"wrong token", wrongToken, false},
        {"times not texts", numberTimes, false},
        {"valid", grant(now - 10, now + 10), true},
        {"the same grant again", grant(now - 10, now + 10), false},
        {"window ends now", grant(now - 20, now), true},
    };
    for (const Case& c : cases) EXPECT_EQ(taro->verifyTeacherToken("u-1", c.teacher, now), c.accepted) << c.what;

    // Through a login reply, with the id that was sent, from a server reached over TLS (the loopback
    // allowance stands in for it here) and never over plain http.
    settings->mockTime = now;
    // The grant's token is made for u-1, so the user must hold that id when the request goes out.
    taro->setServerUserId("u-1");
    api.setReply("POST", "/api/v1/users/sign_in", reply(200, nlohmann::json{{"teacher", grant(now - 5, now + 5)}}.dump()));
    KDHttpClient::setLoopbackHttpAllowed(false);
    signIn();
    EXPECT_EQ(taro->level, 0);
    KDHttpClient::setLoopbackHttpAllowed(true);
    // The same grant is offered again and now counts, so the attempt before did not use it up.
    signIn();
    EXPECT_EQ(taro->level, 1);
    EXPECT_EQ(taro->serverLevel, 1);
}

TEST_F(KDUserAccountTest, SignInKeepsTheParentalRecordUntilAReplyBringsOne) {
    ASSERT_TRUE(settings->applyParentalControl(parentalRecord("3600")));
    online = false;
    // An offline sign-in completes inside the call, so the record can be checked without stepping
    // frames.
    taro->signIn([](bool, const std::string&, const std::string&) {});
    EXPECT_EQ(settings->parentalControl.time_over_in_sec, 3600);

    online = true;
    api.setReply("POST", "/api/v1/users/sign_up", reply(200, R"({"nickname_info":"x"})"));
    signIn();
    EXPECT_EQ(settings->parentalControl.time_over_in_sec, 3600);

    api.setReply("POST", "/api/v1/users/sign_up",
                 reply(200, nlohmann::json{{"parental_control", parentalRecord("600")}}.dump()));
    signIn();
    EXPECT_EQ(settings->parentalControl.time_over_in_sec, 600);
    // The limit is kept in seconds and shown in minutes: 600 / 60 = 10.
    EXPECT_EQ(taro->getTimeOverText(), "10");
}

// ---- Sign-out, withdrawal, inquiry token ----

TEST_F(KDUserAccountTest, SignOutTellsTheServerOnlyWhenSignedInAndAlwaysEndsTheSignedInState) {
    api.setReply("POST", "/api/v1/users/sign_up", reply(200, "{}"));
    // The server answers the sign-out with an error on purpose. The user must end up signed out
    // here all the same.
    api.setReply("POST", "/api/v1/users/sign_out", reply(500, "oops"));
    struct Case {
        const char* what;
        bool signInFirst;
        const char* newDeviceId;
        bool requested;
        nlohmann::json body;
    };
    const std::vector<Case> cases = {
        {"never signed in", false, "", false, nullptr},
        {"signed in", true, "", true, nlohmann::json::object()},
        {"signed in, handing over", true, "dev-2", true, {{"new_device_id", "dev-2"}}},
    };
    for (const Case& c : cases) {
        if (c.signInFirst) {
            ASSERT_TRUE(signIn().ok);
        }
        // Creates the usage manager first, because the check that it is gone would prove nothing
        // if it had never existed.
        taro->getUsageManager();
        // Drops the sign_up request, so the count below sees what signOut() sent and nothing else.
        api.clearRequests();
        int calls = 0;
        taro->signOut([&calls] { ++calls; }, c.newDeviceId);
        EXPECT_TRUE(stepFramesUntil([&] { return calls > 0; })) << c.what;
        EXPECT_EQ(calls, 1) << c.what;
        EXPECT_FALSE(taro->signedIn) << c.what;
        EXPECT_EQ(taro->peekUsageManager(), nullptr) << c.what;
        std::vector<FakeHttpServer::Request> seen = api.requests();
        ASSERT_EQ(seen.size(), c.requested ? 1u : 0u) << c.what;
        if (c.requested) {
            EXPECT_EQ(seen[0].path, "/api/v1/users/sign_out");
            EXPECT_EQ(bodyOf(seen[0]), c.body);
            EXPECT_EQ(header(seen[0], "content-type"), kJsonType);
        }
    }
}

TEST_F(KDUserAccountTest, ASignInReplyAfterASignOutDoesNotSignTheUserInAgain) {
    api.setReply("POST", "/api/v1/users/sign_up", reply(200, "{}"));
    LogCapture log;
    std::vector<bool> signInCalls;
    taro->signIn([&](bool ok, const std::string&, const std::string&) { signInCalls.push_back(ok); });
    int signOutCalls = 0;
    taro->signOut([&] { ++signOutCalls; });
    // Checked before frames are stepped: signOut() itself completes the pending sign-in with
    // false. The user was not signed in yet, so the sign-out also completes at once and sends no
    // request, which leaves the sign_up as the single one seen.
    EXPECT_EQ(signInCalls, std::vector<bool>{false});
    EXPECT_EQ(signOutCalls, 1);
    ASSERT_TRUE(stepFramesUntil([&] { return log.contains("dropped the reply"); }));
    EXPECT_EQ(api.requests().size(), 1u);
    EXPECT_FALSE(taro->signedIn);
    EXPECT_EQ(signInCalls.size(), 1u);
}

TEST_F(KDUserAccountTest, WithdrawalPostsTheNicknameAndIdUnlessSkipped) {
    taro->setServerUserId("u-9");
    api.setReply("POST", "/api/v1/users/withdraw", reply(404, "gone"));
    // The skipped call runs first, so the number of requests goes from 0 to 1 without clearing in
    // between. Both calls complete once, the second one in spite of the 404.
    for (bool skip : {true, false}) {
        int calls = 0;
        taro->withdraw([&calls] { ++calls; }, skip);
        EXPECT_TRUE(stepFramesUntil([&] { return calls > 0; }));
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(api.requests().size(), skip ? 0u : 1u);
    }
    FakeHttpServer::Request request = last();
    EXPECT_EQ(request.path, "/api/v1/users/withdraw");
    EXPECT_EQ(bodyOf(request), (nlohmann::json{{"nickname", "Taro"}, {"username", "u-9"}}));
    EXPECT_EQ(header(request, "content-type"), kJsonType);
}

TEST_F(KDUserAccountTest, TheInquiryTokenIsFetchedOnceAndAnEncodedIdTravelsOnlyWhileSignedOut) {
    // Holds a space, & and =, which would add a second parameter if sent as they are. Encoded they
    // become +, %26 and %3D, and the query stays one username.
    taro->setServerUserId("u 1&admin=1");
    struct Case {
        const char* what;
        std::string body;
        const char* token;
    };
    // The row with a real token has to come last, because a fetched token is kept and later calls
    // are answered from it. The failed rows before it keep nothing, so the next call asks the
    // server again.
    const std::vector<Case> cases = {
        {"malformed", "{\"inquiry_token\"", ""},
        {"not text", R"({"inquiry_token":["x"]})", ""},
        {"null", "null", ""},
        {"token", R"({"inquiry_token":"iq-1"})", "iq-1"},
    };
    for (const Case& c : cases) {
        api.setReply("GET", "/api/v1/users/inquiry_token", reply(200, c.body));
        std::vector<std::string> got;
        taro->fetchInquiryToken([&got](const std::string& token) { got.push_back(token); });
        EXPECT_TRUE(stepFramesUntil([&] { return !got.empty(); })) << c.what;
        EXPECT_EQ(got, std::vector<std::string>{c.token}) << c.what;
        EXPECT_EQ(last().query, "username=u+1%26admin%3D1") << c.what;
    }
    const size_t asked = api.requests().size();
    std::string cached;
    // No frames are stepped, so the kept token must be handed over inside the call, and the
    // request count must stay as it was.
    taro->fetchInquiryToken([&cached](const std::string& token) { cached = token; });
    EXPECT_EQ(cached, "iq-1");
    EXPECT_EQ(api.requests().size(), asked);

    // Clearing the kept token forces a new request. The signed-in state is set by hand, since what
    // matters here is that the id is then left out of the query.
    taro->inquiryToken.clear();
    taro->signedIn = true;
    std::string fresh;
    taro->fetchInquiryToken([&fresh](const std::string& token) { fresh = token; });
    ASSERT_TRUE(stepFramesUntil([&] { return !fresh.empty(); }));
    EXPECT_EQ(last().query, "");
}

TEST_F(KDUserAccountTest, ASecondInquiryFetchInterruptsTheFirstAndTheFirstReplyCompletesNothing) {
    api.setReply("GET", "/api/v1/users/inquiry_token", reply(200, R"({"inquiry_token":"iq-2"})"));
    LogCapture log;
    std::vector<std::string> first;
    std::vector<std::string> second;
    taro->fetchInquiryToken([&first](const std::string& token) { first.push_back(token); });
    taro->fetchInquiryToken([&second](const std::string& token) { second.push_back(token); });
    // The second call ends the first one itself, before frames are stepped, so a caller who is
    // replaced still gets its one completion.
    EXPECT_EQ(first, std::vector<std::string>{""});
    ASSERT_TRUE(stepFramesUntil([&] { return !second.empty() && log.contains("dropped the reply"); }));
    EXPECT_EQ(second, std::vector<std::string>{"iq-2"});
    EXPECT_EQ(first.size(), 1u);
    EXPECT_EQ(taro->inquiryToken, "iq-2");
}

// ---- Device registration and parental control ----

TEST_F(KDUserAccountTest, RegistrationAndFetchSendTheirBodiesAndOnlyASuccessfulRegistrationReplacesTheRecord) {
    // A marker for what else changes with the record: it survives each failed registration and the
    // reply without a record, and is empty once a new record is accepted.
    settings->fontName = "Rounded";
    ASSERT_TRUE(settings->applyParentalControl(parentalRecord("3600")));
    const std::string withRecord =
        nlohmann::json{{"parental_control", parentalRecord("600")}, {"app", {{"max_upload_mbytes", "8"}}}}.dump();
    struct Case {
        const char* what;
        bool online;
        int status;
        std::string body;
        bool ok;
        int32_t limit;
        const char* font;
    };
    // The accepted row comes last, as it changes the limit and the font the rows before it expect
    // to find. The 422 row carries a complete record, which shows that registration goes by the
    // status before it looks at the record.
    const std::vector<Case> cases = {
        {"offline", false, 200, withRecord, false, 3600, "Rounded"},
        {"refused code", true, 422, withRecord, false, 3600, "Rounded"},
        {"malformed reply", true, 200, "{\"parental", false, 3600, "Rounded"},
        {"reply without a record", true, 200, "{}", true, 3600, "Rounded"},
        {"accepted", true, 200, withRecord, true, 600, ""},
    };
    for (const Case& c : cases) {
        online = c.online;
        api.setReply("POST", "/api/v1/parental_controls/device",
                     reply(c.status, c.body, {{"X-APP-TOKEN", "app-2"}}));
        std::vector<bool> got;
        taro->registerDevice("CODE-1", "", [&got](bool ok, const std::string&) { got.push_back(ok); });
        EXPECT_TRUE(stepFramesUntil([&] { return !got.empty(); })) << c.what;
        EXPECT_EQ(got, std::vector<bool>{c.ok}) << c.what;
        EXPECT_EQ(settings->parentalControl.time_over_in_sec, c.limit) << c.what;
        EXPECT_EQ(settings->fontName, c.font) << c.what;
    }
    EXPECT_EQ(taro->appToken, "app-2");
    EXPECT_EQ(taro->maxUploadMbytes, 8);
    FakeHttpServer::Request request = last();
    EXPECT_EQ(request.path, "/api/v1/parental_controls/device");
    // The registration had an empty device name, and the exact comparison shows that the name is
    // then left out of the body. The second registration below gives a name and sends it.
    EXPECT_EQ(bodyOf(request), (nlohmann::json{{"device_registration_code", "CODE-1"}, {"default_app_id", taro->appId}}));
    EXPECT_EQ(header(request, "content-type"), kJsonType);

    bool registered = false;
    taro->registerDevice("CODE-2", "Kitchen PC", [&registered](bool, const std::string&) { registered = true; });
    ASSERT_TRUE(stepFramesUntil([&] { return registered; }));
    EXPECT_EQ(bodyOf(last())["device_registration_name"], "Kitchen PC");

    // Unlike a registration, a fetch takes the record even from a refusal: the completion gets
    // false while the limit becomes 1200.
    api.setReply("POST", "/api/v1/parental_controls/mine",
                 reply(403, nlohmann::json{{"parental_control", parentalRecord("1200")}}.dump()));
    std::vector<bool> fetched;
    taro->fetchParentalControl([&fetched](bool ok, const std::string&) { fetched.push_back(ok); });
    ASSERT_TRUE(stepFramesUntil([&] { return !fetched.empty(); }));
    EXPECT_EQ(fetched, std::vector<bool>{false});
    EXPECT_EQ(settings->parentalControl.time_over_in_sec, 1200);
    EXPECT_EQ(last().path, "/api/v1/parental_controls/mine");
    EXPECT_EQ(bodyOf(last()), (nlohmann::json{{"default_app_id", taro->appId}}));
}

TEST_F(KDUserAccountTest, ASecondParentalFetchInterruptsTheFirstAndTheFirstReplyCompletesNothing) {
    api.setReply("POST", "/api/v1/parental_controls/mine", reply(200, "{}"));
    LogCapture log;
    std::vector<bool> first;
    std::vector<bool> second;
    taro->fetchParentalControl([&first](bool ok, const std::string&) { first.push_back(ok); });
    taro->fetchParentalControl([&second](bool ok, const std::string&) { second.push_back(ok); });
    // The interrupted fetch is completed inside the second call, before a reply can have been
    // handled.
    EXPECT_EQ(first, std::vector<bool>{false});
    ASSERT_TRUE(stepFramesUntil([&] { return !second.empty() && log.contains("dropped the reply"); }));
    EXPECT_EQ(second, std::vector<bool>{true});
    EXPECT_EQ(first.size(), 1u);
}

TEST_F(KDUserAccountTest, AChangedRecordIsToldToTheScreenInFrontOnlyWhenItChanged) {
    int told = 0;
    // Stands in for the screen in front and counts how often it is told. It holds a reference to
    // the test's local counter, so it must not live longer than the test body.
    struct Screen : KDBaseScene {
        explicit Screen(int& count) : count(count) {}
        void onParentalControlChanged() override { ++count; }
        int& count;
    };
    auto* screen = new Screen(told);
    ASSERT_TRUE(screen->initWithSize(engine::Size(800, 431)));
    screen->autorelease();
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(screen);
    engine::Director::getInstance()->runWithScene(scene);
    // One frame, so that the scene is the running one before the first request is made.
    engine::HeadlessDirector::stepFrames(1);

    const std::string withRecord = nlohmann::json{{"parental_control", parentalRecord("600")}}.dump();
    struct Case {
        const char* what;
        std::function<void(KDUser::ResultCompletion)> request;
        // A running total over the rows and not a count for the row, so 1 in the later rows means
        // that nothing was added.
        int told;
        bool logged;
    };
    api.setReply("POST", "/api/v1/logs/create", reply(200, withRecord));
    api.setReply("POST", "/api/v1/parental_controls/mine", reply(200, withRecord));
    const std::vector<Case> cases = {
        {"usage log with a new record", [this](auto done) { taro->sendUsageLog(nlohmann::json::object(), done); }, 1, true},
        {"usage log with the same record", [this](auto done) { taro->sendUsageLog(nlohmann::json::object(), done); }, 1, false},
        {"fetch with the same record", [this](auto done) { taro->fetchParentalControl(done); }, 1, false},
    };
    for (const Case& c : cases) {
        LogCapture log;
        bool done = false;
        c.request([&done](bool, const std::string&) { done = true; });
        ASSERT_TRUE(stepFramesUntil([&] { return done; })) << c.what;
        // The screen may be told after the request has completed, so two more frames pass before
        // the count is read. This also gives an unwanted call time to show itself.
        engine::HeadlessDirector::stepFrames(2);
        EXPECT_EQ(told, c.told) << c.what;
        EXPECT_EQ(log.contains("onParentalControlChanged"), c.logged) << c.what;
    }
    // With the record gone, the same record from the server is a change again. The total rises by
    // one and not by two, so clearing it does not tell the screen by itself.
    settings->clearParentalControl();
    bool fetched = false;
    taro->fetchParentalControl([&fetched](bool, const std::string&) { fetched = true; });
    ASSERT_TRUE(stepFramesUntil([&] { return fetched; }));
    engine::HeadlessDirector::stepFrames(2);
    EXPECT_EQ(told, 2) << "a fetch that brings the record back";
    // Replaces the scene and lets it go while the counter is still alive, because the screen
    // refers to it.
    engine::Director::getInstance()->replaceScene(engine::Scene::create());
    engine::HeadlessDirector::stepFrames(2);
}

// ---- Classroom and assignments ----

TEST_F(KDUserAccountTest, TheClassroomOfALoginReplyMirrorsItsRowAndRefusesAnIdThatIsNoFileName) {
    projects.rows["c1"] = {"Class 1", "Stored", 0};
    struct Case {
        const char* what;
        nlohmann::json reply;
        const char* id;
        const char* name;
        const char* description;
        bool listRemoved;
    };
    // With an id alone the texts come from the stored row. As soon as the reply brings a text, the
    // reply's own texts count, so the name becomes empty; the row is updated and the old list
    // removed. A refused id leaves the name in the fields but creates no row.
    const std::vector<Case> cases = {
        {"id only: the row's texts", {{"classroom_id", "c1"}}, "c1", "Class 1", "Stored", false},
        {"new description", {{"classroom_id", "c1"}, {"classroom_description", "New"}}, "c1", "", "New", true},
        {"an id that climbs out", {{"classroom_id", "../../x"}, {"classroom_name", "Bad"}}, "", "Bad", "", false},
        {"no classroom", nlohmann::json::object(), "", "", "", false},
    };
    for (const Case& c : cases) {
        taro->clearClassroom();
        // The id is set for a moment because the list's path depends on it. The fields are then
        // cleared again, so applyClassroom() starts without a classroom while the file of c1
        // exists.
        taro->classroomId = "c1";
        const std::string list = taro->getAssignmentsListPath();
        testing_support::writeFile(list, "[]");
        taro->clearClassroom();
        taro->applyClassroom(c.reply);
        EXPECT_EQ(taro->classroomId, c.id) << c.what;
        EXPECT_EQ(taro->classroomName, c.name) << c.what;
        EXPECT_EQ(taro->classroomDescription, c.description) << c.what;
        EXPECT_EQ(!std::filesystem::exists(list), c.listRemoved) << c.what;
    }
    EXPECT_EQ(projects.rows["c1"].description, "New");
    EXPECT_EQ(projects.rows.count("../../x"), 0u);
}

TEST_F(KDUserAccountTest, NewAssignmentsAreDueWithoutAListOrWhenTheServerUpdatedTheClassroom) {
    taro->applyClassroom({{"classroom_id", "c1"}, {"classroom_name", "Class"}, {"classroom_updated_at", "200"}});
    EXPECT_EQ(taro->classroomUpdatedAt, 200);
    EXPECT_TRUE(taro->hasNewAssignments());
    testing_support::writeFile(taro->getAssignmentsListPath(), "[]");
    // One second older than the server's 200, so new assignments are due although the list exists.
    // At exactly 200 they no longer are.
    projects.rows["c1"].updatedAt = 199;
    EXPECT_TRUE(taro->hasNewAssignments());
    projects.rows["c1"].updatedAt = 200;
    EXPECT_FALSE(taro->hasNewAssignments());
}

TEST_F(KDUserAccountTest, AssignmentsKeepTheCompleteElementsAndFetchOnlyTheSharedWorks) {
    // Six elements, four of which are kept: a4 has no submission_state and the last is not an
    // object. An unusable project id does not drop an element but becomes 0, and an address that
    // is no web page is emptied.
    const std::string list = R"([
        {"id":"a1","title":"Draw","project_id":"30000000","selector":"assignments","submission_id":"s1",
         "submission_state":"CREATED"},
        {"id":"a2","description":"Move","project_id":"30000001","selector":"assignments","submission_id":"s2",
         "submission_state":"TURNED_IN","submission_url":"https://sub"},
        {"id":"a5","project_id":"20000001","selector":"assignments","submission_id":"s5","submission_state":"NEW",
         "submission_url":"file:///etc/passwd"},
        {"id":"a3","project_id":"x","selector":"assignments","submission_id":"s3","submission_state":"NEW"},
        {"id":"a4","project_id":"1","selector":"assignments","submission_id":"s4"},
        "not an object"
    ])";
    api.setReply("GET", "/api/v1/google_classroom_course_works", reply(200, list));
    std::vector<bool> got;
    taro->fetchAssignments([&got](bool ok, const std::string&) { got.push_back(ok); });
    // Waits for the store to be asked and not for the completion, which is held back until the
    // works have arrived.
    ASSERT_TRUE(stepFramesUntil([&] { return projects.pendingFetch != nullptr; }));
    EXPECT_EQ(last().method, "GET");
    // One id is asked for: 20000001 is left out, and so are 0 and 30000000.
    EXPECT_EQ(projects.fetchedWorks, std::vector<std::vector<int32_t>>{{30000001}});
    ASSERT_EQ(taro->assignments.size(), 4u);
    EXPECT_EQ(taro->assignments[0].title, "Draw");
    EXPECT_EQ(taro->assignments[0].projectId, 30000000);
    EXPECT_EQ(taro->assignments[1].description, "Move");
    EXPECT_EQ(taro->assignments[1].submissionUrl, "https://sub");
    EXPECT_EQ(taro->assignments[2].submissionUrl, "") << "only a web page is kept to open";
    EXPECT_EQ(taro->assignments[3].projectId, 0);
    EXPECT_TRUE(got.empty());
    // The test plays the store and reports a failure. The completion passes it on, but the
    // assignments already read are kept.
    projects.pendingFetch(false);
    EXPECT_EQ(got, std::vector<bool>{false});
    EXPECT_EQ(taro->assignments.size(), 4u);

    EXPECT_TRUE(taro->setSubmissionState("s2", "RECLAIMED_BY_STUDENT"));
    EXPECT_EQ(taro->assignments[1].submissionState, "RECLAIMED_BY_STUDENT");
    EXPECT_FALSE(taro->setSubmissionState("s9", "X"));
}

TEST_F(KDUserAccountTest, AssignmentRepliesWithoutWorksCompleteWithTheirStatus) {
    struct Case {
        const char* what;
        bool online;
        int status;
        std::string body;
        bool ok;
        size_t count;
    };
    const std::string one =
        R"([{"id":"a1","project_id":"20000001","selector":"s","submission_id":"s1","submission_state":"NEW"}])";
    // Status and content are judged apart. The 500 with a valid list fails but keeps its element,
    // while an object in place of a list succeeds with none. The offline row follows it and
    // expects 0, so old assignments are not kept when nothing could be fetched.
    const std::vector<Case> cases = {
        {"local project", true, 200, one, true, 1},
        {"not an array", true, 200, R"({"id":"a1"})", true, 0},
        {"malformed", true, 200, "[{", false, 0},
        {"redirect not followed", true, 302, one, false, 0},
        {"server error", true, 500, one, false, 1},
        {"offline", false, 200, one, false, 0},
    };
    for (const Case& c : cases) {
        online = c.online;
        api.setReply("GET", "/api/v1/google_classroom_course_works", reply(c.status, c.body));
        std::vector<bool> got;
        taro->fetchAssignments([&got](bool ok, const std::string&) { got.push_back(ok); });
        // The completion must not come from inside the call, not even offline, where signIn() does
        // complete at once.
        EXPECT_TRUE(got.empty()) << c.what;
        EXPECT_TRUE(stepFramesUntil([&] { return !got.empty(); })) << c.what;
        EXPECT_EQ(got, std::vector<bool>{c.ok}) << c.what;
        EXPECT_EQ(taro->assignments.size(), c.count) << c.what;
    }
    // Works that cannot be asked for were not fetched.
    online = true;
    // The store then refuses without calling its completion, so fetchAssignments() has to report
    // the failure itself.
    projects.canFetch = false;
    api.setReply("GET", "/api/v1/google_classroom_course_works",
                 reply(200, R"([{"id":"a","project_id":"30000005","selector":"s","submission_id":"s",
                                 "submission_state":"NEW"}])"));
    std::vector<bool> got;
    taro->fetchAssignments([&got](bool ok, const std::string&) { got.push_back(ok); });
    ASSERT_TRUE(stepFramesUntil([&] { return !got.empty(); }));
    EXPECT_EQ(got, std::vector<bool>{false});
}

TEST_F(KDUserAccountTest, TheClassroomLinkOpensTheHttpsPageWithTheTokenAsOneSegment) {
    struct Case {
        const char* what;
        std::string classroomUrl;
        std::string body;
        std::string opened;   // "" nothing opened
    };
    const std::string site = "https://classroom.kodara.test";
    const std::string auth = site + "/user_google_classroom_courses/tk-1/auth";
    // A token is escaped as one path segment, so the slashes in "../../evil?x=1" become %2F and
    // the question mark %3F, and the address stays below the courses path. A missing
    // has_google_auth_token leads straight to the auth page, as "1" does; "0" goes by way of the
    // help page, with the auth address escaped as its parameter.
    const std::vector<Case> cases = {
        {"allowed already", site, R"({"perishable_token":"tk-1","has_google_auth_token":"1"})", auth},
        {"not yet allowed", site, R"({"perishable_token":"tk-1","has_google_auth_token":"0"})",
         site + "/home/how_to_link_with_google_classroom?step=5&redirect_to=" + urlEncode(auth)},
        {"a token that would climb", site, R"({"perishable_token":"../../evil?x=1"})",
         site + "/user_google_classroom_courses/..%2F..%2Fevil%3Fx%3D1/auth"},
        {"no token", site, R"({"has_google_auth_token":"1"})", ""},
        {"malformed", site, "{\"perishable_token\":", ""},
        {"plain http site", "http://classroom.kodara.test", R"({"perishable_token":"tk-1"})", ""},
    };
    for (const Case& c : cases) {
        settings->classroomUrl = c.classroomUrl;
        api.setReply("GET", "/api/v1/users/perishable_token", reply(200, c.body));
        api.clearRequests();
        LogCapture log;
        taro->linkGoogleClassroom();
        // The reply is handled one pass after it arrived, and the opening is posted one pass later.
        ASSERT_TRUE(stepFramesUntil([&] { return log.contains("/api/v1/users/perishable_token"); })) << c.what;
        engine::HeadlessDirector::stepFrames(3);
        ASSERT_EQ(api.requests().size(), 1u);
        EXPECT_EQ(api.requests()[0].path, "/api/v1/users/perishable_token");
        EXPECT_EQ(api.requests()[0].query, "google_classroom=1");
        std::vector<std::vector<std::string>> expected;
        // The address is an argument of its own and not part of a command line, so its characters
        // are not read by a shell.
        if (!c.opened.empty()) expected.push_back({"xdg-open", c.opened});
        // Compares the whole list, so a second opening would fail too, and empties the record for
        // the next row. The rows that open nothing still sent their request, the plain http site
        // among them.
        EXPECT_EQ(launcher().take(), expected) << c.what;
    }
    // Without a classroom address there is nothing to open, so the token is not even asked for.
    settings->classroomUrl.clear();
    api.clearRequests();
    taro->linkGoogleClassroom();
    engine::HeadlessDirector::stepFrames(3);
    EXPECT_TRUE(api.requests().empty());
}
