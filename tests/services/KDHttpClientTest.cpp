/*
 * Runs the HTTP client against two servers on the loopback address: api plays the application's
 * own server and other a foreign host. The fixture puts the client singleton, its settings and the
 * static loopback switch into a known state before each test. A test then builds a request, sends
 * it, and steps frames until the completion has run, because replies are handed over on the main
 * thread during those frames. What came back is read from a Seen, and what went out from the
 * server's list of received requests.
 */
#include "services/KDHttpClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/testing/HeadlessDirector.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDUrl.h"
#include "foundation/Settings.h"
#include "platform/PlatformFunctions.h"
#include "services/KDHttpDelegate.h"
#include "services/KDHttpRequest.h"
#include "services/KDHttpResponse.h"
#include "support/FakeHttpServer.h"
#include "support/FrameStepping.h"
#include "support/LogCapture.h"
#include "support/TestPaths.h"

using testing_support::FakeHttpServer;

namespace {

// How many replies the HTTP layer has taken in so far.
long repliesLogged(const LogCapture& log) {
    // One log line with this text stands for one reply, which lets a test wait for replies that
    // reach no completion. If the wording of the log changes, those waits run out.
    return std::count_if(log.lines.begin(), log.lines.end(),
                         [](const std::string& line) { return line.find("responseCode:") != std::string::npos; });
}

// What a completion saw, copied while the response lives.
struct Seen {
    bool called = false;
    bool nullResponse = false;
    int status = 0;
    std::string body;
    bool jsonIsNull = false;
    std::string jsonName;
    std::map<std::string, std::string> headers;
    bool fromApiServer = false;
};

class HttpLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::HeadlessDirector::setUp();
        FakeHttpServer::Handler echo = [](const FakeHttpServer::Request& r) {
            FakeHttpServer::Reply reply;
            // The echo shows what reached the server as method, path and body joined by spaces, so
            // a request without a body comes back as "GET /echo " with the space still at the end.
            reply.body = r.method + " " + r.path + " " + r.body;
            return reply;
        };
        api.route("GET", "/echo", echo);
        api.route("POST", "/echo", echo);
        api.route("GET", "/token/(.*)", [](const FakeHttpServer::Request& r) {
            FakeHttpServer::Reply reply;
            // substr(7) cuts off "/token/", so /token/abc hands out the token abc and /token/ an
            // empty one. The header name is in lower case here, while the tests look it up in
            // upper case.
            reply.headers = {{"x-api-token", r.path.substr(7)}, {"Date", "Mon, 01 Jan 2024 10:00:00 GMT"}};
            reply.body = R"({"name":"kodara","n":3})";
            return reply;
        });
        api.route("GET", "/missing", [](const FakeHttpServer::Request&) {
            FakeHttpServer::Reply reply;
            reply.status = 404;
            reply.body = "not here";
            return reply;
        });
        api.route("GET", "/empty", [](const FakeHttpServer::Request&) { return FakeHttpServer::Reply{}; });
        other.route("GET", "/file", [](const FakeHttpServer::Request&) {
            FakeHttpServer::Reply reply;
            // The foreign host offers a token too, already in upper case, so tests can show that
            // it is not taken over.
            reply.headers = {{"X-API-TOKEN", "stolen"}};
            reply.body = "bytes";
            return reply;
        });
        ASSERT_TRUE(api.start());
        ASSERT_TRUE(other.start());

        // Settings are created anew for each test. useCloud has to be 1, since with 0 a request
        // ends as offline, and the base address is asked for only after the server has started.
        Settings::destroyInstance();
        settings = Settings::getInstance();
        settings->useCloud = 1;
        settings->apiBaseUrl = api.url("");
        // The fake servers speak plain http on the loopback address.
        KDHttpClient::setLoopbackHttpAllowed(true);
        client = KDHttpClient::getInstance();
        client->setConnectionCheck([] { return true; });
        client->clearDefaultHeaders();
        client->appId.clear();
        client->apiToken.clear();
        // The fields above are written directly, which does not touch the cookie header. That
        // header is itself a default header and was just cleared, so it must be built again here,
        // after them.
        client->rebuildCookie();
        client->setDefaultHeader("Accept-Language", "en");
    }

    void TearDown() override {
        engine::HeadlessDirector::reset();
        KDObject::drainAutoreleasePool();
        // The switch is static and the client a singleton, so both would carry this test's state
        // into later suites if left alone.
        KDHttpClient::setLoopbackHttpAllowed(false);
        client->setConnectionCheck(nullptr);
        client->clearDefaultHeaders();
        client->apiToken.clear();
        Settings::destroyInstance();
    }

    // The returned function holds a reference, so the Seen must live until the completion has run.
    // The values are copied out inside the call; after a null response the fields other than the
    // two flags keep their defaults.
    KDHttpRequest::Completion recordInto(Seen& seen) {
        return [&seen](KDHttpResponse* response) {
            seen.called = true;
            seen.nullResponse = response == nullptr;
            if (!response) return;
            seen.status = response->status;
            seen.body = response->getBodyString();
            nlohmann::json json = response->getBodyJson();
            seen.jsonIsNull = json.is_null();
            if (json.is_object() && json.contains("name")) seen.jsonName = json["name"].get<std::string>();
            seen.headers = response->headers;
            seen.fromApiServer = response->fromApiServer;
        };
    }

    Seen get(const std::string& url) {
        Seen seen;
        KDHttpRequest::create(KDHttpRequest::GET, url)->send(recordInto(seen), 5);
        // EXPECT is used because gtest's ASSERT macros need a function returning void. The frames
        // are stepped in here, so calls in a row run one after the other, which the token tests
        // need.
        EXPECT_TRUE(testing_support::stepFramesUntil([&] { return seen.called; }));
        return seen;
    }

    std::string cookieSentLast() {
        std::vector<FakeHttpServer::Request> received = api.requests();
        if (received.empty()) return "<none>";
        std::vector<std::string> values = received.back().headerValues("X-Cookiez");
        // Anything but exactly one cookie header yields a marker such as "<0 values>" or "<2
        // values>", which then appears in the failure message.
        return values.size() == 1 ? values[0] : "<" + std::to_string(values.size()) + " values>";
    }

    FakeHttpServer api;
    FakeHttpServer other;
    Settings* settings = nullptr;
    KDHttpClient* client = nullptr;
};

TEST_F(HttpLayerTest, CookieDescribesTheClientWithEncodedValues) {
    const std::string cookie = client->getDefaultHeaders().at("X-Cookiez");
    // rfind with position 0 can match only at the start, so this is a prefix test. With appId
    // empty the app pair is left out, but the & before device stays.
    EXPECT_EQ(cookie.rfind("&device=", 0), 0u) << cookie;
    EXPECT_NE(cookie.find("&os=win32&os_ver="), std::string::npos) << cookie;
    const std::string tail = "&os_ver=" + urlEncode(PlatformFunctions::osVersion());
    EXPECT_EQ(cookie.substr(cookie.size() - tail.size()), tail);
    EXPECT_NE(cookie.find("&model_name=" + urlEncode(PlatformFunctions::deviceModel()) + "&"), std::string::npos);

    client->appId = "com.kodakuvo school";
    client->apiToken = "t/k=1";
    client->rebuildCookie();
    const std::string withBoth = client->getDefaultHeaders().at("X-Cookiez");
    // Values are encoded as in a query: the space in the app id becomes +, and t/k=1 becomes
    // t%2Fk%3D1, so a value cannot be taken for a separator.
    EXPECT_EQ(withBoth.rfind("app=com.kodakuvo+school&device=", 0), 0u) << withBoth;
    const std::string token = "&api_token=t%2Fk%3D1";
    EXPECT_EQ(withBoth.substr(withBoth.size() - token.size()), token);
}

TEST_F(HttpLayerTest, SetAppAndServerNeedsAServerUrlWithTwoSlashes) {
    client->appId = "old";
    client->apiToken = "secret";
    // The address has no double slash, so the call changes neither the id nor the token. The
    // accepted call below also empties the token and rebuilds the cookie without a separate call.
    client->setAppAndServer("new", "example.com/api");
    EXPECT_EQ(client->appId, "old");
    EXPECT_EQ(client->apiToken, "secret");
    client->setAppAndServer("new", "https://example.com");
    EXPECT_EQ(client->appId, "new");
    EXPECT_EQ(client->apiToken, "");
    EXPECT_EQ(client->getDefaultHeaders().at("X-Cookiez").rfind("app=new&", 0), 0u);
}

TEST_F(HttpLayerTest, RepliesArriveOnTheMainThreadAfterSendWithUpperCasedHeadersAndToken) {
    Seen seen;
    KDHttpRequest* request = KDHttpRequest::create(KDHttpRequest::GET, api.url("/token/abc"));
    request->headers["X-Own"] = "mine";
    request->send(recordInto(seen), 5);
    // sent is already true on return when the request went out, while the completion waits for a
    // later frame. Refused and offline requests leave it false.
    EXPECT_TRUE(request->sent);
    EXPECT_FALSE(seen.called) << "never inside send";
    ASSERT_TRUE(testing_support::stepFramesUntil([&] { return seen.called; }));

    EXPECT_EQ(seen.status, 200);
    EXPECT_TRUE(seen.fromApiServer);
    EXPECT_EQ(seen.jsonName, "kodara");
    EXPECT_EQ(seen.headers["X-API-TOKEN"], "abc");
    EXPECT_EQ(seen.headers["DATE"], "Mon, 01 Jan 2024 10:00:00 GMT");
    const FakeHttpServer::Request received = api.requests().at(0);
    EXPECT_EQ(received.headerValues("X-Own"), std::vector<std::string>{"mine"});
    EXPECT_EQ(received.headerValues("Accept-Language"), std::vector<std::string>{"en"});
    EXPECT_EQ(cookieSentLast().find("api_token"), std::string::npos);

    // The lower-case reply header replaced the token: the next request carries it, an empty one removes it.
    EXPECT_EQ(client->apiToken, "abc");
    get(api.url("/echo"));
    EXPECT_NE(cookieSentLast().find("&api_token=abc"), std::string::npos) << cookieSentLast();
    get(api.url("/token/"));
    get(api.url("/echo"));
    EXPECT_EQ(cookieSentLast().find("api_token"), std::string::npos) << cookieSentLast();
}

TEST_F(HttpLayerTest, ATokenLongerThanAnyRealOneIsRefused) {
    // A token of exactly the limit is accepted and one byte more is refused: the token already
    // held stays in use and goes out with the next request.
    const std::string longest(KDHttpClient::kMaxTokenBytes, 't');
    get(api.url("/token/" + longest));
    EXPECT_EQ(client->apiToken, longest);
    get(api.url("/token/" + longest + "u"));
    EXPECT_EQ(client->apiToken, longest) << "the token held is kept";
    get(api.url("/echo"));
    EXPECT_NE(cookieSentLast().find("&api_token=" + longest), std::string::npos);
}

TEST_F(HttpLayerTest, ARequestEndsAtItsTimeOutWhileItsReplyDrips) {
    FakeHttpServer::Reply drip;
    drip.generatedBytes = 600;
    drip.dripMilliseconds = 100;   // fast enough for the read time-out, never done in a second
    api.setReply("GET", "/drip", drip);
    Seen seen;
    KDHttpRequest::create(KDHttpRequest::GET, api.url("/drip"))->send(recordInto(seen), 1);
    ASSERT_TRUE(testing_support::stepFramesUntil([&] { return seen.called; }));
    // A request cut off by its limit ends like a failed one: the bytes that had already come in
    // are not handed over.
    EXPECT_EQ(seen.status, -1);
    EXPECT_EQ(seen.body, "");
}

TEST_F(HttpLayerTest, CredentialsGoOnlyToTheApiServer) {
    KDHttpClient::setLoopbackHttpAllowed(true);
    client->apiToken = "secret";
    client->rebuildCookie();
    // Both servers are on the loopback address, so the port is what makes this one foreign; the
    // API origin is compared including the port.
    Seen seen = get(other.url("/file"));
    EXPECT_EQ(seen.status, 200);
    EXPECT_FALSE(seen.fromApiServer);
    EXPECT_EQ(seen.body, "bytes");
    const FakeHttpServer::Request received = other.requests().at(0);
    EXPECT_TRUE(received.headerValues("X-Cookiez").empty());
    EXPECT_TRUE(received.headerValues("Accept-Language").empty());
    EXPECT_EQ(client->apiToken, "secret") << "another host cannot set the token";

    // A request that takes none of them gets none, even from the API server's origin; its own go.
    Seen bare;
    KDHttpRequest* upload = KDHttpRequest::create(KDHttpRequest::POST, api.url("/echo"));
    upload->withDefaultHeaders = false;
    upload->headers["X-Own"] = "kept";
    upload->send(recordInto(bare), 5);
    ASSERT_TRUE(testing_support::stepFramesUntil([&] { return bare.called; }));
    const FakeHttpServer::Request uploaded = api.requests().back();
    EXPECT_TRUE(uploaded.headerValues("X-Cookiez").empty());
    EXPECT_TRUE(uploaded.headerValues("Accept-Language").empty());
    EXPECT_EQ(uploaded.headerValues("X-Own"), std::vector<std::string>{"kept"});
}

TEST_F(HttpLayerTest, AFileHoldingTheBoundaryIsSentUnderAnotherOne) {
    const std::string file = testing_support::scratchDir() + "/trap.bin";
    // The content holds the plain boundary and the one with 1 appended, so the first candidate
    // that does not occur in the file is the one ending in 2, as the Content-Type check below
    // expects.
    const std::string trap = std::string("a\r\n--") + KDHttpMultipart::kBoundary + "\r\nb--" + KDHttpMultipart::kBoundary + "1";
    // The temporary stream is closed at the end of the statement, so the bytes are written out
    // before the request reads the file.
    std::ofstream(file, std::ios::binary) << trap;
    api.route("POST", "/form", [](const FakeHttpServer::Request&) { return FakeHttpServer::Reply{}; });
    Seen seen;
    KDHttpRequest* request = KDHttpRequest::create(KDHttpRequest::POST, api.url("/form"));
    request->addPart({KDHttpPart::TEXT, "name", "line one\r\nline two\n"});
    request->addPart({KDHttpPart::FILE, "file", file});
    request->send(recordInto(seen), 5);
    ASSERT_TRUE(testing_support::stepFramesUntil([&] { return seen.called; }));
    const FakeHttpServer::Request received = api.requests().back();
    ASSERT_NE(received.formPart("file"), nullptr);
    EXPECT_EQ(received.formPart("file")->content, trap);
    ASSERT_NE(received.formPart("name"), nullptr);
    // Line breaks are taken out of text parts, so \r\n and \n vanish and the words run together;
    // the file part above keeps its bytes unchanged.
    EXPECT_EQ(received.formPart("name")->content, "line oneline two");
    EXPECT_EQ(received.headerValues("Content-Type"),
              std::vector<std::string>{std::string("multipart/form-data; boundary=") + KDHttpMultipart::kBoundary + "2"});
}

TEST_F(HttpLayerTest, PlainHttpToAnotherHostIsRefusedAsIfOffline) {
    KDHttpClient::setLoopbackHttpAllowed(false);
    // An https base address keeps the client itself online, so the refusal comes from the plain
    // http address of this request alone.
    settings->apiBaseUrl = "https://127.0.0.1:" + std::to_string(api.port());
    Seen seen;
    KDHttpRequest* request = KDHttpRequest::create(KDHttpRequest::GET, other.url("/file"));
    request->send(recordInto(seen), 5);
    ASSERT_TRUE(testing_support::stepFramesUntil([&] { return seen.called; }));
    EXPECT_EQ(seen.status, -1);
    EXPECT_FALSE(request->sent);
    EXPECT_TRUE(other.requests().empty());

    struct Case { const char* url; bool allowLoopback; bool secure; };
    for (const Case& c : {Case{"https://storage.example.com/up", false, true}, Case{"http://storage.example.com/up", true, false},
                          Case{"http://127.0.0.1:8080/x", false, false}, Case{"http://127.0.0.1:8080/x", true, true},
                          Case{"http://localhost/x", true, true}, Case{"ftp://example.com/x", true, false},
                          Case{"https:///nohost", false, false}, Case{"", true, false}}) {
        KDHttpClient::setLoopbackHttpAllowed(c.allowLoopback);
        EXPECT_EQ(KDHttpClient::isSecureUrl(c.url), c.secure) << c.url << " loopback " << c.allowLoopback;
    }
    EXPECT_TRUE(KDHttpClient::isApiServerUrl(settings->apiBaseUrl + "/api/v1/x?y=1"));
    EXPECT_FALSE(KDHttpClient::isApiServerUrl(other.url("/api/v1/x")));
}

TEST_F(HttpLayerTest, OfflineCompletesAfterSendWithStatusMinusOne) {
    for (int round = 0; round < 2; ++round) {
        // Two causes of being offline are tried: first the connection check fails, then it
        // succeeds while useCloud is 0. The check is set back in round 1 so that only the setting
        // can be the cause.
        if (round == 0) client->setConnectionCheck([] { return false; });
        if (round == 1) {
            client->setConnectionCheck([] { return true; });
            settings->useCloud = 0;
        }
        Seen seen;
        KDHttpRequest* request = KDHttpRequest::create(KDHttpRequest::POST, api.url("/echo"));
        request->send(recordInto(seen), 5);
        // Even with no reply to wait for, the completion is deferred to a later frame, so the code
        // after send runs first here as well.
        EXPECT_FALSE(seen.called);
        ASSERT_TRUE(testing_support::stepFramesUntil([&] { return seen.called; }));
        EXPECT_EQ(seen.status, -1);
        EXPECT_EQ(seen.body, "");
        EXPECT_TRUE(seen.jsonIsNull);
        EXPECT_TRUE(seen.headers.empty());
        EXPECT_FALSE(request->sent);
    }
    EXPECT_TRUE(api.requests().empty());
}

TEST_F(HttpLayerTest, BodiesFollowTheMethodAndParts) {
    const std::string file = testing_support::scratchDir() + "/project.json";
    std::ofstream(file, std::ios::binary) << R"({"a":1})";
    Seen getSeen, postSeen, emptySeen, partsSeen;
    KDHttpRequest* getWithBody = KDHttpRequest::create(KDHttpRequest::GET, api.url("/echo"));
    getWithBody->body = "ignored";
    getWithBody->send(recordInto(getSeen), 5);
    KDHttpRequest* post = KDHttpRequest::create(KDHttpRequest::POST, api.url("/echo"));
    post->body = R"({"b":2})";
    post->send(recordInto(postSeen), 5);
    KDHttpRequest::create(KDHttpRequest::POST, api.url("/echo"))->send(recordInto(emptySeen), 5);
    KDHttpRequest* parts = KDHttpRequest::create(KDHttpRequest::POST, api.url("/echo"));
    parts->body = "not sent";
    parts->addPart({KDHttpPart::TEXT, "name", "map"});
    parts->addPart({KDHttpPart::FILE, "file", file});
    parts->send(recordInto(partsSeen), 5);
    ASSERT_TRUE(testing_support::stepFramesUntil(
        [&] { return getSeen.called && postSeen.called && emptySeen.called && partsSeen.called; }));

    EXPECT_EQ(getSeen.body, "GET /echo ");
    EXPECT_EQ(postSeen.body, R"(POST /echo {"b":2})");
    EXPECT_EQ(emptySeen.body, "POST /echo ");
    // The four travel at the same time: the multipart one is the one with parts.
    FakeHttpServer::Request received;
    for (const FakeHttpServer::Request& each : api.requests()) {
        if (!each.formParts.empty()) received = each;
    }
    ASSERT_NE(received.formPart("name"), nullptr);
    EXPECT_EQ(received.formPart("name")->content, "map");
    ASSERT_NE(received.formPart("file"), nullptr);
    EXPECT_EQ(received.formPart("file")->filename, "project.json");
    EXPECT_EQ(received.formPart("file")->content, R"({"a":1})");
}

TEST_F(HttpLayerTest, ADownloadReplacesTheFileOnlyWhenItSucceeded) {
    const std::string folder = testing_support::scratchDir() + "/download";
    KDFileUtils::createDirectory(folder);
    // The old content is what reveals an overwritten file. The three cases are an error status
    // with a body, a success without a body, and a success with one; only the last replaces its
    // file.
    for (const char* name : {"/error.txt", "/kept.txt", "/new.txt"}) std::ofstream(folder + name) << "old";

    Seen missing, empty, fresh;
    KDHttpRequest* first = KDHttpRequest::create(KDHttpRequest::GET, api.url("/missing"));
    first->setDownloadPath(folder + "/error.txt");
    first->send(recordInto(missing), 5);
    KDHttpRequest* second = KDHttpRequest::create(KDHttpRequest::GET, api.url("/empty"));
    second->setDownloadPath(folder + "/kept.txt");
    second->send(recordInto(empty), 5);
    KDHttpRequest* third = KDHttpRequest::create(KDHttpRequest::GET, api.url("/echo"));
    third->setDownloadPath(folder + "/new.txt");
    third->send(recordInto(fresh), 5);
    ASSERT_TRUE(testing_support::stepFramesUntil([&] { return missing.called && empty.called && fresh.called; }));

    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "not here") << "the completion still sees the error body";
    EXPECT_EQ(KDFileUtils::getStringFromFile(folder + "/error.txt"), "old");
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(KDFileUtils::getStringFromFile(folder + "/kept.txt"), "old");
    EXPECT_EQ(fresh.status, 200);
    EXPECT_EQ(KDFileUtils::getStringFromFile(folder + "/new.txt"), "GET /echo ");
    // The .part names beside the targets must be gone after each outcome, success or failure, so
    // no half download is left in the folder.
    for (const char* name : {"/error.txt.part", "/kept.txt.part", "/new.txt.part"}) {
        EXPECT_FALSE(KDFileUtils::isFileExist(folder + name)) << name;
    }
}

TEST_F(HttpLayerTest, ABodyPastTheLimitIsRefusedAndTheFileKept) {
    // With a length announced, 50 MiB against a limit of 1 MiB can be refused from the header;
    // chunked, the excess shows only while the arriving bytes are counted. Both must end alike,
    // and the file is written anew in each round.
    for (bool announced : {true, false}) {
        SCOPED_TRACE(announced ? "with Content-Length" : "chunked");
        FakeHttpServer::Reply huge;
        huge.generatedBytes = 50u * 1024u * 1024u;
        huge.announceLength = announced;
        api.setReply("GET", "/huge", huge);
        const std::string file = testing_support::scratchDir() + "/huge.bin";
        std::ofstream(file) << "old";
        Seen seen;
        KDHttpRequest* request = KDHttpRequest::create(KDHttpRequest::GET, api.url("/huge"));
        request->maxBodyBytes = 1024 * 1024;
        request->setDownloadPath(file);
        request->send(recordInto(seen), 5);
        ASSERT_TRUE(testing_support::stepFramesUntil([&] { return seen.called; }));
        EXPECT_EQ(seen.status, -1);
        EXPECT_EQ(seen.body, "");
        EXPECT_EQ(KDFileUtils::getStringFromFile(file), "old");
    }
}

TEST_F(HttpLayerTest, ARedirectToAnotherHostTakesNoCredentialsAndSetsNoToken) {
    KDHttpClient::setLoopbackHttpAllowed(true);
    client->apiToken = "secret";
    client->rebuildCookie();
    api.route("GET", "/moved", [this](const FakeHttpServer::Request&) {
        FakeHttpServer::Reply reply;
        reply.status = 302;
        reply.headers = {{"Location", other.url("/file")}};
        return reply;
    });
    Seen seen;
    KDHttpRequest* request = KDHttpRequest::create(KDHttpRequest::GET, api.url("/moved"));
    // The request's own Authorization header is dropped at the redirect too, not just the client's
    // default headers.
    request->headers["Authorization"] = "Bearer mine";
    request->send(recordInto(seen), 5);
    ASSERT_TRUE(testing_support::stepFramesUntil([&] { return seen.called; }));
    EXPECT_EQ(seen.status, 200);
    EXPECT_EQ(seen.body, "bytes");
    EXPECT_FALSE(seen.fromApiServer) << "answered by another origin";
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_TRUE(other.requests()[0].headerValues("X-Cookiez").empty());
    EXPECT_TRUE(other.requests()[0].headerValues("Authorization").empty());
    EXPECT_EQ(client->apiToken, "secret") << "the other host's X-API-TOKEN does not count";
}

TEST_F(HttpLayerTest, ASecondSendCompletesTheFirstWithNullAndEachSendOnce) {
    Seen first, second;
    int secondCalls = 0;
    LogCapture log;
    KDHttpRequest* request = KDHttpRequest::create(KDHttpRequest::GET, api.url("/echo"));
    request->send(recordInto(first), 5);
    request->send([&](KDHttpResponse* response) {
        ++secondCalls;
        recordInto(second)(response);
    }, 5);
    // The first completion runs inside the second send, with null; no frame has been stepped yet
    // at this point.
    EXPECT_TRUE(first.called);
    EXPECT_TRUE(first.nullResponse);
    // The first send's reply arrives too, before or after the second's, and is dropped.
    ASSERT_TRUE(testing_support::stepFramesUntil([&] { return second.called && repliesLogged(log) == 2; }));
    // The wait can end as soon as both replies are logged and the second is handed over; the extra
    // frames would expose a further call.
    engine::HeadlessDirector::stepFrames(3);
    EXPECT_EQ(secondCalls, 1);
    EXPECT_EQ(second.status, 200);
}

TEST_F(HttpLayerTest, ADelegateDestroyedBeforeTheReplyIsNotCalled) {
    struct Receiver : KDHttpDelegate {
        explicit Receiver(int& count) : calls(count) {}
        void onHttpResponse(KDHttpResponse*) override { ++calls; }
        int& calls;
    };
    int kept = 0, gone = 0;
    LogCapture log;
    Receiver keeper(kept);
    auto* leaving = new Receiver(gone);
    client->send(KDHttpRequest::create(KDHttpRequest::GET, api.url("/echo")), leaving);
    client->send(KDHttpRequest::create(KDHttpRequest::GET, api.url("/echo")), &keeper);
    delete leaving;
    // Both replies arrive, the departed receiver's too, in either order; each is handled a pass later.
    ASSERT_TRUE(testing_support::stepFramesUntil([&] {
        return kept == 1 && repliesLogged(log) == 2;
    }));
    engine::HeadlessDirector::stepFrames(2);
    EXPECT_EQ(gone, 0);
}

}  // namespace

// The unnamed namespace holding the fixture has closed above, but its names stay visible to the
// end of this translation unit, so the test can still use it.
TEST_F(HttpLayerTest, APlainHttpApiServerIsRefusedAndTheClientStaysOffline) {
    // SetUp gave the client an http address on the loopback; with the switch off that same address
    // is no longer accepted as a server, so apiBaseUrl need not be changed.
    KDHttpClient::setLoopbackHttpAllowed(false);
    client->apiToken = "secret";
    client->rebuildCookie();
    LogCapture log;
    EXPECT_FALSE(client->isOnline());
    EXPECT_TRUE(log.contains("is not an https address; the server features stay offline")) << settings->apiBaseUrl;

    Seen seen;
    KDHttpRequest* request = KDHttpRequest::create(KDHttpRequest::POST, api.url("/api/v1/users/sign_in"));
    request->body = R"({"nickname":"Mika","username":"u1"})";
    request->send(recordInto(seen), 5);
    ASSERT_TRUE(testing_support::stepFramesUntil([&] { return seen.called; }));
    EXPECT_EQ(seen.status, -1);
    EXPECT_FALSE(request->sent);
    EXPECT_TRUE(api.requests().empty()) << "the body and the token went to the server in clear";

    // The same server named over https is a server the client goes online for.
    settings->apiBaseUrl = "https://127.0.0.1:" + std::to_string(api.port());
    // The server behind this port speaks plain http, so the answer is drawn from the address and
    // the connection check, not from a reply over https.
    EXPECT_TRUE(client->isOnline());
}
