/*
 * Runs HttpClient against a FakeHttpServer whose handlers live in this same program, and checks
 * what reached the server as well as what came back. A test builds a request with a recording
 * callback, sends it, then steps the Director until the reply has been handed over on the main
 * thread and copied into the fixture's list of deliveries. Handlers that must stall wait on a
 * gate, which has to be opened before the server can finish with them. The redirect rules are also
 * checked directly, without a server, through a static function.
 */
#include "engine/network/HttpClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/network/HttpRequest.h"
#include "engine/network/HttpResponse.h"
#include "support/FakeHttpServer.h"

using engine::network::HttpClient;
using engine::network::HttpRequest;
using engine::network::HttpResponse;
using testing_support::FakeHttpServer;

namespace {

// What a callback saw, copied out of the response while it is alive.
struct Delivery {
    HttpClient* client = nullptr;
    long code = 0;
    bool succeed = false;
    std::string body;
    std::string header;
    std::string url;
    // Thread the callback ran on, compared later with the test's own thread.
    std::thread::id thread;
    bool tooLarge = false;
};

// Blocks server handlers until opened; opened at the latest when destroyed.
class Gate {
public:
    // Opening twice does no harm, so this may follow the open() in TearDown or in a test.
    ~Gate() { open(); }
    void wait() {
        std::unique_lock<std::mutex> lock(_mutex);
        // The predicate makes a wait that starts after open() return at once and sends a spurious
        // wake-up back to sleep. Nothing sets the flag back to false, so once a test has opened
        // the gate, "/slow" answers without delay.
        _changed.wait(lock, [this] { return _open; });
    }
    void open() {
        {
            // The flag changes under the lock so that a waiter which has just found it false
            // cannot miss the notification before it falls asleep. The inner block ends the lock
            // before notify_all, so woken threads need not wait for it.
            std::lock_guard<std::mutex> lock(_mutex);
            _open = true;
        }
        _changed.notify_all();
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _open = false;
};

// Gives each test its own server and a fresh client. Tests use makeRequest, then send, then
// waitForDeliveries, and read the results from deliveries.
class HttpClientTest : public ::testing::Test {
protected:
    // If the server does not start, the fatal assertion leaves SetUp early and googletest skips
    // the test body, so client is still null when TearDown runs.
    void SetUp() override {
        server.route("GET", "/echo", [](const FakeHttpServer::Request& r) {
            FakeHttpServer::Reply reply;
            reply.body = r.method + " " + r.path;
            return reply;
        });
        server.route("POST", "/echo", [](const FakeHttpServer::Request& r) {
            FakeHttpServer::Reply reply;
            reply.body = r.body;
            reply.contentType = "application/octet-stream";
            return reply;
        });
        // Blocks its handler until the gate opens, so the client sees a connection that was
        // accepted but stays silent.
        server.route("GET", "/slow", [this](const FakeHttpServer::Request&) {
            gate.wait();
            return FakeHttpServer::Reply{};
        });
        ASSERT_TRUE(server.start());
        client = HttpClient::getInstance();
        client->setTimeoutForConnect(5);
        client->setTimeoutForRead(10);
    }

    // The order matters. Opening the gate first frees handlers still blocked in "/slow"; then the
    // client goes; the last frame runs what is still queued for the main thread while the fixture,
    // which the callbacks reach through a captured pointer, still exists.
    void TearDown() override {
        gate.open();
        HttpClient::destroyInstance();
        pump();
    }

    // Returns a request that the caller owns one reference to; send() gives that reference up. The
    // callback appends in order of arrival, which need not be the order of sending. It takes no
    // lock because it runs in the thread that pumps, as CallbacksRunOnTheMainThreadOncePerRequest
    // checks.
    HttpRequest* makeRequest(HttpRequest::Type type, const std::string& url) {
        auto* request = new HttpRequest();
        request->setRequestType(type);
        request->setUrl(url);
        request->setResponseCallback([this](HttpClient* from, HttpResponse* response) {
            Delivery d;
            d.client = from;
            d.code = response->getResponseCode();
            d.succeed = response->isSucceed();
            d.body.assign(response->getResponseData()->begin(), response->getResponseData()->end());
            d.header.assign(response->getResponseHeader()->begin(), response->getResponseHeader()->end());
            d.url = response->getHttpRequest()->getUrl();
            d.thread = std::this_thread::get_id();
            d.tooLarge = response->isTooLarge();
            deliveries.push_back(d);
        });
        return request;
    }

    // Sends and lets go of the request, as callers do.
    void send(HttpRequest* request) {
        client->send(request);
        // The callback still reads the request's URL later, so this relies on the client holding a
        // reference of its own from send() until the reply is delivered.
        request->release();
    }

    // Steps one frame of a 60th of a second; queued replies reach their callbacks in here, on the
    // calling thread.
    static void pump() { engine::Director::getInstance()->stepFrame(1.0f / 60.0f); }

    // Runs scheduler passes until `count` replies arrived; false when they do not come within 20 s.
    bool waitForDeliveries(size_t count) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The count is the total since the test began, not the number of further replies: a test
        // that has seen one reply passes 2 to wait for the next. If enough have arrived already,
        // no frame is run at all.
        while (deliveries.size() < count) {
            // Checked between frames on the steady clock, so a change of the system time neither
            // shortens nor stretches the wait.
            if (std::chrono::steady_clock::now() > deadline) return false;
            pump();
            std::this_thread::yield();
        }
        return true;
    }

    Gate gate;   // outlives the server, whose handlers wait on it
    // Must stay below gate: members are destroyed in reverse order of declaration, so the server
    // goes first.
    FakeHttpServer server;
    HttpClient* client = nullptr;
    std::vector<Delivery> deliveries;
};

TEST_F(HttpClientTest, SendsHeaderLinesAsGivenWithDuplicatesInOrder) {
    HttpRequest* request = makeRequest(HttpRequest::Type::GET, server.url("/echo"));
    // The last entry has a line break inside its value. Written out unchanged it would reach the
    // server as two headers, so the checks below expect neither X-Evil nor X-Injected: the whole
    // entry is left out, not cut at the break.
    request->setHeaders({"X-Seq: 3", "X-Other: a", "X-Seq: 1", "Accept-Language: ja", "X-Seq: 2",
                         "X-Evil: a\r\nX-Injected: b"});
    send(request);
    ASSERT_TRUE(waitForDeliveries(1));

    ASSERT_EQ(server.requests().size(), 1u);
    const FakeHttpServer::Request received = server.requests()[0];
    EXPECT_EQ(received.headerValues("X-Seq"), (std::vector<std::string>{"3", "1", "2"}));
    EXPECT_EQ(received.headerValues("X-Other"), (std::vector<std::string>{"a"}));
    EXPECT_EQ(received.headerValues("Accept-Language"), (std::vector<std::string>{"ja"}));
    EXPECT_TRUE(received.headerValues("X-Injected").empty());
    EXPECT_TRUE(received.headerValues("X-Evil").empty());
    // The list above holds no Expect line, so one found here would have been added on the client's
    // side.
    EXPECT_TRUE(received.headerValues("Expect").empty());
}

TEST_F(HttpClientTest, DeliversRawHeadersOfTheFinalResponseWithStatusLine) {
    server.route("GET", "/token", [](const FakeHttpServer::Request&) {
        FakeHttpServer::Reply reply;
        // A success code other than 200, to show that the exact status is passed on and still
        // counts as success.
        reply.status = 201;
        reply.headers = {{"x-api-token", "abc"}, {"Last-Modified", "Mon, 01 Jan 2024 10:00:00 GMT"}};
        reply.body = "made";
        return reply;
    });
    send(makeRequest(HttpRequest::Type::GET, server.url("/token")));
    ASSERT_TRUE(waitForDeliveries(1));

    const Delivery& d = deliveries[0];
    EXPECT_EQ(d.code, 201);
    EXPECT_TRUE(d.succeed);
    EXPECT_EQ(d.body, "made");
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the header block begins with the status line.
    EXPECT_EQ(d.header.rfind("HTTP/1.1 201", 0), 0u) << d.header;
    // The leading line break in the pattern proves that the name starts a line; its lower case
    // must come through unchanged, too.
    EXPECT_NE(d.header.find("\r\nx-api-token: abc\r\n"), std::string::npos) << d.header;
    EXPECT_NE(d.header.find("\r\nLast-Modified: Mon, 01 Jan 2024 10:00:00 GMT\r\n"), std::string::npos);
}

TEST_F(HttpClientTest, ARedirectToPlainHttpIsTheReplyItselfAndTheHeadersGoNowhereElse) {
    server.route("GET", "/moved", [this](const FakeHttpServer::Request&) {
        FakeHttpServer::Reply reply;
        reply.status = 302;
        // The target is plain http, which is not followed unless loopback redirects are switched
        // on, as ARepeatedPostGoesOnlyToItsOwnOrigin does.
        reply.headers = {{"Location", server.url("/echo")}, {"X-Hop", "1"}};
        return reply;
    });
    HttpRequest* request = makeRequest(HttpRequest::Type::GET, server.url("/moved"));
    request->setHeaders({"X-Cookiez: secret"});
    send(request);
    ASSERT_TRUE(waitForDeliveries(1));
    EXPECT_EQ(deliveries[0].code, 302);
    EXPECT_NE(deliveries[0].header.find("X-Hop: 1"), std::string::npos) << deliveries[0].header;
    // The server records what it was asked for, so a followed redirect would show here as a second
    // request, carrying X-Cookiez along if headers were passed on.
    ASSERT_EQ(server.requests().size(), 1u);   // "/echo" was never asked for
    EXPECT_EQ(server.requests()[0].path, "/moved");
}

TEST_F(HttpClientTest, ABodyUpToTheLimitArrivesAndOneByteMoreIsRefused) {
    struct Case { size_t bytes; bool announced; bool refused; };
    // With a limit of 100, 100 bytes pass and 101 do not. An announced length gives the excess
    // away in the headers; a chunked reply shows it only as bytes arrive, so both forms are tried.
    // The last case, 4 MiB (4,194,304 bytes) unannounced, is far beyond the limit.
    const std::vector<Case> cases = {{100, true, false}, {101, true, true}, {100, false, false}, {101, false, true},
                                     {4u << 20, false, true}};
    for (size_t i = 0; i < cases.size(); ++i) {
        FakeHttpServer::Reply reply;
        reply.generatedBytes = cases[i].bytes;
        reply.announceLength = cases[i].announced;
        // Each case gets a path of its own because the transfers run side by side and the URL is
        // what links a delivery to its case.
        const std::string path = "/sized" + std::to_string(i);
        server.setReply("GET", path, reply);
        HttpRequest* request = makeRequest(HttpRequest::Type::GET, server.url(path));
        request->setMaxResponseSize(100);
        send(request);
    }
    ASSERT_TRUE(waitForDeliveries(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(std::to_string(cases[i].bytes) + (cases[i].announced ? " announced" : " chunked"));
        const std::string url = server.url("/sized" + std::to_string(i));
        // Deliveries come in any order, so the index of a case says nothing about its place in the
        // list.
        const Delivery& d = *std::find_if(deliveries.begin(), deliveries.end(),
                                          [&url](const Delivery& each) { return each.url == url; });
        EXPECT_EQ(d.tooLarge, cases[i].refused);
        EXPECT_EQ(d.succeed, !cases[i].refused);
        EXPECT_EQ(d.code, cases[i].refused ? HttpResponse::kConnectionFailed : 200);
        // A refused reply hands over no bytes, not even the first 100 that would have fitted.
        EXPECT_EQ(d.body.size(), cases[i].refused ? 0u : cases[i].bytes);
    }
}

// Needs no fixture, since redirectTarget is static and works on strings alone. Headers stay only
// if scheme, host and port all match: an explicit :443 equals the https default, while :8443,
// another host or a start from http loses them. Going from https to http or ftp, or to something
// that is no URL, is not followed and clears the flag as well.
TEST(HttpClientRedirect, OnlyHttpsIsFollowedAndHeadersStayWithTheirOrigin) {
    struct Case { const char* from; const char* location; bool followed; bool keepHeaders; };
    for (const Case& c : {Case{"https://api.example/a", "https://api.example/b", true, true},
                          Case{"https://api.example/a", "https://api.example:443/b", true, true},
                          Case{"https://api.example/a", "https://files.example/b", true, false},
                          Case{"https://api.example/a", "https://api.example:8443/b", true, false},
                          Case{"http://api.example/a", "https://api.example/b", true, false},
                          Case{"https://api.example/a", "http://api.example/b", false, false},
                          Case{"https://api.example/a", "ftp://api.example/b", false, false},
                          Case{"https://api.example/a", "not a url", false, false}}) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.location);
        // Starts as true so that a false seen afterwards must have been written by redirectTarget.
        bool keepHeaders = true;
        const std::string target = HttpClient::redirectTarget(c.from, c.location, keepHeaders);
        EXPECT_EQ(target, c.followed ? c.location : "");
        EXPECT_EQ(keepHeaders, c.keepHeaders);
    }
}

TEST_F(HttpClientTest, PostSendsTheWholeBodyAndGetSendsNone) {
    std::string body(1 << 20, '\0');
    // Yields 0, 31, 62 and so on, with i = 9 giving 279 % 251 = 28. The pattern repeats only after
    // 251 bytes, which does not line up with power-of-two buffers, so a lost or doubled block
    // shows. The zero bytes catch code that treats the body as a C string.
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 31) % 251);
    HttpRequest* post = makeRequest(HttpRequest::Type::POST, server.url("/echo"));
    post->setRequestData(body.data(), body.size());
    post->setHeaders({"Content-Type: application/octet-stream"});
    // One after another: transfers under way at the same time reach the server in any order.
    send(post);
    ASSERT_TRUE(waitForDeliveries(1));
    HttpRequest* get = makeRequest(HttpRequest::Type::GET, server.url("/echo"));
    // Data set on a GET must be ignored, not sent and not turned into a POST.
    get->setRequestData("ignored", 7);
    send(get);
    ASSERT_TRUE(waitForDeliveries(2));
    // A POST without any data must still go out as a POST and be answered.
    HttpRequest* emptyPost = makeRequest(HttpRequest::Type::POST, server.url("/echo"));
    send(emptyPost);
    ASSERT_TRUE(waitForDeliveries(3));

    std::vector<FakeHttpServer::Request> received = server.requests();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].method, "POST");
    // Compared inside EXPECT_TRUE so that a failure prints the size received and not a megabyte of
    // binary data.
    EXPECT_TRUE(received[0].body == body) << "received " << received[0].body.size() << " bytes";
    EXPECT_TRUE(deliveries[0].body == body);
    EXPECT_EQ(received[1].method, "GET");
    EXPECT_EQ(received[1].body, "");
    EXPECT_EQ(received[2].method, "POST");
    EXPECT_EQ(received[2].body, "");
    EXPECT_EQ(deliveries[2].code, 200);
}

TEST_F(HttpClientTest, ReadTimeOutReportsOneFailure) {
    // The gate is shut, so "/slow" sends nothing and only the read time-out can end this transfer.
    client->setTimeoutForRead(1);
    send(makeRequest(HttpRequest::Type::GET, server.url("/slow")));
    ASSERT_TRUE(waitForDeliveries(1));
    // Opened only after the failure has been delivered; from here the blocked handler can finish
    // and try to answer a request that the client has given up.
    gate.open();
    client->setTimeoutForRead(10);
    send(makeRequest(HttpRequest::Type::GET, server.url("/echo")));
    ASSERT_TRUE(waitForDeliveries(2));
    // Extra frames give a late second report for "/slow" the chance to appear; the size check
    // below would then find three deliveries.
    for (int i = 0; i < 10; ++i) pump();

    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_EQ(deliveries[0].code, HttpResponse::kConnectionFailed);
    EXPECT_FALSE(deliveries[0].succeed);
    EXPECT_EQ(deliveries[1].code, 200) << "the client keeps working after a time-out";
}

TEST_F(HttpClientTest, CallbacksRunOnTheMainThreadOncePerRequest) {
    const std::thread::id mainThread = std::this_thread::get_id();
    // The counter is static and so shared beyond this client; tests compare with the value they
    // started from and do not assume zero.
    const int inFlight = HttpClient::getRequestsInFlight();
    std::multiset<std::string> urls;
    for (int i = 0; i < 6; ++i) {
        // The query makes the six URLs distinct, so a reply delivered twice or lost can be told
        // apart from the others.
        const std::string url = server.url("/echo") + "?n=" + std::to_string(i);
        urls.insert(url);
        send(makeRequest(i % 2 ? HttpRequest::Type::POST : HttpRequest::Type::GET, url));
    }
    // No frame has been stepped since the first send, so even a reply that has already arrived
    // must still be waiting in the queue.
    EXPECT_TRUE(deliveries.empty()) << "nothing is delivered inside send()";
    EXPECT_EQ(HttpClient::getRequestsInFlight(), inFlight + 6);
    ASSERT_TRUE(waitForDeliveries(urls.size()));
    EXPECT_EQ(HttpClient::getRequestsInFlight(), inFlight) << "every reply delivered";
    for (int i = 0; i < 10; ++i) pump();

    std::multiset<std::string> delivered;
    for (const Delivery& d : deliveries) {
        delivered.insert(d.url);
        EXPECT_EQ(d.thread, mainThread);
        EXPECT_EQ(d.client, client);
    }
    // Multisets ignore the order of arrival but count repeats: one URL delivered twice makes them
    // differ.
    EXPECT_EQ(delivered, urls);
}

TEST_F(HttpClientTest, AStalledTransferHoldsNoOther) {
    // With 0 the stalled transfer must not be cut off while the gate is shut; it is expected to
    // end with 200 once the gate opens.
    client->setTimeoutForRead(0);
    send(makeRequest(HttpRequest::Type::GET, server.url("/slow")));
    send(makeRequest(HttpRequest::Type::GET, server.url("/echo")));
    ASSERT_TRUE(waitForDeliveries(1));
    // "/slow" was sent first, yet "/echo" has to arrive first, which could not happen if transfers
    // waited for one another.
    EXPECT_EQ(deliveries[0].url, server.url("/echo"));
    EXPECT_EQ(deliveries[0].body, "GET /echo");
    gate.open();
    ASSERT_TRUE(waitForDeliveries(2));
    EXPECT_EQ(deliveries[1].url, server.url("/slow"));
    EXPECT_EQ(deliveries[1].code, 200);
}

TEST_F(HttpClientTest, ADrippingReplyEndsAtTheRequestsTimeOut) {
    // One byte every 100 ms passes the read time-out, not the request's own one.
    FakeHttpServer::Reply drip;
    // 600 bytes at 100 ms each take about 60 seconds, well past the 20 seconds waitForDeliveries
    // allows, so the test can pass only if the request's own time-out cuts the reply short.
    drip.generatedBytes = 600;
    drip.dripMilliseconds = 100;
    server.setReply("GET", "/drip", drip);
    HttpRequest* request = makeRequest(HttpRequest::Type::GET, server.url("/drip"));
    request->setTimeout(1);
    send(request);
    send(makeRequest(HttpRequest::Type::GET, server.url("/echo")));
    ASSERT_TRUE(waitForDeliveries(2));
    // Either transfer may finish first, so the dripping one is picked by its URL.
    const Delivery& dripped = deliveries[0].url == server.url("/drip") ? deliveries[0] : deliveries[1];
    EXPECT_EQ(dripped.code, HttpResponse::kConnectionFailed);
    EXPECT_FALSE(dripped.succeed);
    // Bytes that came in before the time-out are not handed over as a partial body.
    EXPECT_TRUE(dripped.body.empty());
}

TEST_F(HttpClientTest, ARepeatedPostGoesOnlyToItsOwnOrigin) {
    // The test servers speak plain http, whose redirects are otherwise not followed. The switch is
    // static and outlives this test's client, so it is turned off again below;
    // ARedirectToPlainHttpIsTheReplyItselfAndTheHeadersGoNowhereElse depends on it being off.
    HttpClient::setLoopbackRedirectsAllowed(true);
    // A second server on the same machine has another port, which is enough to make it another
    // origin.
    FakeHttpServer elsewhere;
    elsewhere.route("POST", "/echo", [](const FakeHttpServer::Request& r) {
        FakeHttpServer::Reply reply;
        reply.body = r.body;
        return reply;
    });
    ASSERT_TRUE(elsewhere.start());
    // 307 and 308 tell a client to repeat the request with the same method and body, so following
    // them would send the form again.
    for (const char* code : {"307", "308"}) {
        server.setReply("POST", std::string("/away") + code,
                        FakeHttpServer::Reply{std::atoi(code), {{"Location", elsewhere.url("/echo")}}, "", "text/plain"});
        server.setReply("POST", std::string("/here") + code,
                        FakeHttpServer::Reply{std::atoi(code), {{"Location", server.url("/echo")}}, "", "text/plain"});
    }
    for (const char* path : {"/away307", "/away308", "/here307", "/here308"}) {
        HttpRequest* post = makeRequest(HttpRequest::Type::POST, server.url(path));
        post->setRequestData("secret form", 11);
        send(post);
        // The argument is worked out before the wait, so this means one more reply than now.
        // Waiting inside the loop keeps the deliveries in the order of the paths: 0 and 1 are the
        // "/away" ones, 2 and 3 the "/here" ones.
        ASSERT_TRUE(waitForDeliveries(deliveries.size() + 1)) << path;
    }
    HttpClient::setLoopbackRedirectsAllowed(false);
    EXPECT_TRUE(elsewhere.requests().empty()) << "the body went to another origin";
    // The redirect itself is the reply when it is not followed, so its own status comes back.
    EXPECT_EQ(deliveries[0].code, 307);
    EXPECT_EQ(deliveries[1].code, 308);
    for (size_t i : {2u, 3u}) {
        EXPECT_EQ(deliveries[i].code, 200) << "a repeat at the same origin is followed";
        EXPECT_EQ(deliveries[i].body, "secret form");
    }
}

TEST_F(HttpClientTest, UnreachableOrForbiddenTargetsGiveTheFailureCode) {
    FakeHttpServer closed;
    ASSERT_TRUE(closed.start());
    const std::string refused = closed.url("/echo");
    // Starting and then stopping a server yields a well-formed URL on a port where this server no
    // longer listens.
    closed.stop();

    const std::vector<std::string> urls = {refused, "file:///etc/hostname", "ftp://127.0.0.1/x", "not a url"};
    // Targets that can never be fetched must still be reported through the callback, one failure
    // each, and not dropped silently.
    for (const std::string& url : urls) send(makeRequest(HttpRequest::Type::GET, url));
    ASSERT_TRUE(waitForDeliveries(urls.size()));

    for (const Delivery& d : deliveries) {
        SCOPED_TRACE(d.url);
        EXPECT_EQ(d.code, HttpResponse::kConnectionFailed);
        EXPECT_FALSE(d.succeed);
        EXPECT_TRUE(d.body.empty());
    }
}

// A reply that no director runs is never delivered, makes no director, and lets go of its request on
// the main thread when Director::destroyInstance destroys it: one queued when the director goes, and one
// that comes after the director has gone.
TEST_F(HttpClientTest, AReplyNoDirectorRunsLetsGoOfItsRequestAndMakesNoDirector) {
    const int inFlight = HttpClient::getRequestsInFlight();
    // Each callback stores a copy of this pointer, so a use count of 1 means that only the test's
    // own copy is left and the requests are gone together with their callbacks.
    auto held = std::make_shared<int>(0);   // by the requests' callbacks
    int called = 0;
    auto sendHolding = [&](const std::string& path) {
        auto* request = new HttpRequest();
        request->setUrl(server.url(path));
        request->setResponseCallback([held, &called](HttpClient*, HttpResponse*) { ++called; });
        send(request);
    };
    // Polls without stepping frames, unlike waitForDeliveries: a frame would run the queued reply
    // and call the callback, which must not happen here.
    auto waitFor = [](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::yield();
        }
        return true;
    };

    sendHolding("/echo");
    engine::Scheduler* scheduler = engine::Director::getInstance()->getScheduler();
    ASSERT_TRUE(waitFor([scheduler] { return scheduler->hasQueuedFunctions(); }));
    // The reply is queued but no frame has run it, so destroying the director has to discard it
    // and release its request.
    engine::Director::destroyInstance();
    EXPECT_EQ(held.use_count(), 1) << "the queued reply let go of its request";
    EXPECT_EQ(HttpClient::getRequestsInFlight(), inFlight);

    engine::Director::getInstance();
    sendHolding("/slow");
    ASSERT_TRUE(waitFor([this] { return !server.requests().empty(); }));
    engine::Director::destroyInstance();
    // Opened only now, so the reply to "/slow" cannot arrive while there is still a director to
    // take it.
    gate.open();
    // Without a director, destroyInstance only lets go of what was dropped; the reply is among it once
    // the transfer has ended.
    ASSERT_TRUE(waitFor([inFlight] {
        engine::Director::destroyInstance();
        return HttpClient::getRequestsInFlight() == inFlight;
    }));
    // Asks for a director without calling getInstance, which would create one and spoil the check;
    // false means there is none.
    EXPECT_FALSE(engine::Director::performInMainThread(std::function<void()>())) << "the reply made a director";
    EXPECT_EQ(held.use_count(), 1) << "the dropped reply let go of its request";
    EXPECT_EQ(called, 0);
}

TEST_F(HttpClientTest, DestroyingTheClientAbortsAStalledTransferWithoutACallback) {
    const int inFlight = HttpClient::getRequestsInFlight();
    client->setTimeoutForRead(0);
    send(makeRequest(HttpRequest::Type::GET, server.url("/slow")));
    send(makeRequest(HttpRequest::Type::GET, server.url("/echo")));
    while (server.requests().empty()) std::this_thread::yield();

    // The gate is still shut, so "/slow" is cut off in mid-transfer. The fixture's client pointer
    // refers to a destroyed object from here on and must not be used.
    HttpClient::destroyInstance();
    // Frames in which a callback queued too late would show up.
    for (int i = 0; i < 5; ++i) pump();
    // The other transfer runs beside it on a connection of its own and may have finished before the
    // client went; the stalled one never calls back.
    for (const Delivery& d : deliveries) EXPECT_EQ(d.url.find("/slow"), std::string::npos) << d.url;
    EXPECT_EQ(HttpClient::getRequestsInFlight(), inFlight) << "an aborted request is in flight no more";
}

}  // namespace
