// The HTTP client and a server that closes idle keep-alive connections: a request sent on a connection
// that the server closes before any byte of a reply goes once more on a fresh connection; a request that
// got part of a reply, or failed on a fresh connection, is never sent twice; and more requests to one
// host than it opens connections to wait for one of them.
#include "engine/network/HttpClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/Director.h"
#include "engine/network/HttpRequest.h"
#include "engine/network/HttpResponse.h"

using engine::network::HttpClient;
using engine::network::HttpRequest;
using engine::network::HttpResponse;

namespace {

// A keep-alive HTTP/1.1 server on 127.0.0.1, a thread for each connection, that asks the test's rule what
// to do with each request: answer it, close the connection without a byte of reply (with a FIN or a
// reset), or send the start of a reply and then close. While it holds the first requests of its
// connections, none of them is answered before that many have come.
class ClosingServer {
public:
    enum class Act { Answer, Close, Reset, CutReply };
    struct Seen {
        int connection;   // counted from 0 in the order they were accepted
        int onConnection; // the request's place on its connection, from 0
        std::string method;
        std::string path;
        std::string body;
    };
    using Rule = std::function<Act(const Seen&)>;

    explicit ClosingServer(Rule rule) : _rule(std::move(rule)) {}
    ~ClosingServer() {
        _stopping = true;
        if (_thread.joinable()) _thread.join();
        for (std::thread& each : _connectionThreads) each.join();
        if (_listener >= 0) ::close(_listener);
    }

    // The first requests of connections are answered only once `count` of them have come.
    void holdFirstRequests(int count) { _held = count; }

    bool start() {
        _listener = ::socket(AF_INET, SOCK_STREAM, 0);
        if (_listener < 0) return false;
        int on = 1;
        ::setsockopt(_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
        if (::listen(_listener, 16) != 0) return false;
        socklen_t length = sizeof address;
        ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length);
        _port = ntohs(address.sin_port);
        _thread = std::thread([this] { serve(); });
        return true;
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(_port) + path; }

    std::vector<Seen> seen() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _seen;
    }
    int connections() const { return _connections; }

private:
    // Waits up to 20 ms for the socket to become readable; false while nothing is there.
    static bool readable(int fd) {
        pollfd polled{fd, POLLIN, 0};
        return ::poll(&polled, 1, 20) > 0;
    }

    void serve() {
        while (!_stopping) {
            if (!readable(_listener)) continue;
            const int connection = ::accept(_listener, nullptr, nullptr);
            if (connection < 0) continue;
            const int number = _connections++;
            _connectionThreads.emplace_back([this, connection, number] { serveConnection(connection, number); });
        }
    }

    void serveConnection(int fd, int number) {
        std::string buffer;
        int onConnection = 0;
        while (!_stopping) {
            const size_t end = buffer.find("\r\n\r\n");
            if (end == std::string::npos) {
                if (!readable(fd)) continue;
                char chunk[4096];
                const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
                if (got <= 0) break;   // the client closed the connection
                buffer.append(chunk, static_cast<size_t>(got));
                continue;
            }
            const std::string head = buffer.substr(0, end);
            size_t bodyLength = 0;
            const size_t field = head.find("Content-Length: ");
            if (field != std::string::npos) bodyLength = std::stoul(head.substr(field + 16));
            while (buffer.size() < end + 4 + bodyLength && !_stopping) {
                if (!readable(fd)) continue;
                char chunk[4096];
                const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
                if (got <= 0) break;
                buffer.append(chunk, static_cast<size_t>(got));
            }
            Seen request;
            request.connection = number;
            request.onConnection = onConnection++;
            const size_t space = head.find(' ');
            request.method = head.substr(0, space);
            request.path = head.substr(space + 1, head.find(' ', space + 1) - space - 1);
            request.body = buffer.substr(end + 4, bodyLength);
            buffer.erase(0, std::min(buffer.size(), end + 4 + bodyLength));
            {
                std::lock_guard<std::mutex> lock(_mutex);
                _seen.push_back(request);
            }
            if (request.onConnection == 0) {
                ++_firstRequests;
                while (_firstRequests < _held && !_stopping) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            const Act act = _rule(request);
            if (act == Act::Answer) {
                const std::string body = "reply to " + request.path;
                sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body);
                continue;
            }
            if (act == Act::CutReply) sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nthe start");
            if (act == Act::Reset) {
                linger abort{1, 0};   // closing sends a reset instead of a FIN
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            }
            break;
        }
        ::close(fd);
    }

    static void sendAll(int fd, const std::string& text) {
        size_t sent = 0;
        while (sent < text.size()) {
            const ssize_t wrote = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (wrote <= 0) return;
            sent += static_cast<size_t>(wrote);
        }
    }

    Rule _rule;
    int _listener = -1;
    int _port = 0;
    std::atomic<bool> _stopping{false};
    std::atomic<int> _connections{0};
    std::atomic<int> _held{0};
    std::atomic<int> _firstRequests{0};
    std::vector<std::thread> _connectionThreads;   // the accepting thread's
    std::mutex _mutex;
    std::vector<Seen> _seen;
    std::thread _thread;
};

struct Delivery {
    bool arrived = false;
    long code = 0;
    std::string body;
};

class HttpClientReuseTest : public ::testing::Test {
protected:
    void SetUp() override {
        client = HttpClient::getInstance();
        client->setTimeoutForConnect(5);
        client->setTimeoutForRead(10);
    }
    void TearDown() override {
        HttpClient::destroyInstance();
        engine::Director::getInstance()->stepFrame(1.0f / 60.0f);
    }

    // Sends the request; its reply goes to the delivery.
    void send(Delivery& delivery, HttpRequest::Type type, const std::string& url, const std::string& body = "") {
        auto* request = new HttpRequest();
        request->setRequestType(type);
        request->setUrl(url);
        if (type == HttpRequest::Type::POST) request->setRequestData(body.data(), body.size());
        request->setResponseCallback([&delivery](HttpClient*, HttpResponse* response) {
            delivery.arrived = true;
            delivery.code = response->getResponseCode();
            delivery.body.assign(response->getResponseData()->begin(), response->getResponseData()->end());
        });
        client->send(request);
        request->release();
    }

    // Runs frames until every delivery arrived (20 s at most).
    static bool waitFor(const std::vector<Delivery*>& deliveries) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        auto arrived = [&deliveries] {
            for (const Delivery* each : deliveries) {
                if (!each->arrived) return false;
            }
            return true;
        };
        while (!arrived() && std::chrono::steady_clock::now() < deadline) {
            engine::Director::getInstance()->stepFrame(1.0f / 60.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return arrived();
    }

    // Sends the request and runs frames until its reply arrived.
    Delivery fetch(HttpRequest::Type type, const std::string& url, const std::string& body = "") {
        Delivery& delivery = kept.emplace_back();
        send(delivery, type, url, body);
        EXPECT_TRUE(waitFor({&delivery})) << url;
        return delivery;
    }

    static std::vector<std::string> paths(const std::vector<ClosingServer::Seen>& seen) {
        std::vector<std::string> made;
        for (const ClosingServer::Seen& each : seen) made.push_back(each.method + " " + each.path);
        return made;
    }

    HttpClient* client = nullptr;
    std::deque<Delivery> kept;   // replies that may still come while a failed test ends
};

TEST_F(HttpClientReuseTest, ARequestOnAReusedConnectionClosedBeforeAnyReplyGoesOnceMoreOnAFreshOne) {
    using Act = ClosingServer::Act;
    for (Act close : {Act::Close, Act::Reset}) {
        for (HttpRequest::Type type : {HttpRequest::Type::GET, HttpRequest::Type::POST}) {
            SCOPED_TRACE(std::string(close == Act::Close ? "closed" : "reset") +
                         (type == HttpRequest::Type::GET ? " GET" : " POST"));
            // The server answers the first request of each connection and drops the connection when a
            // second one comes on it: the idle connection it closes just as the client uses it again.
            ClosingServer server([close](const ClosingServer::Seen& seen) {
                return seen.onConnection == 0 ? Act::Answer : close;
            });
            ASSERT_TRUE(server.start());
            EXPECT_EQ(fetch(HttpRequest::Type::GET, server.url("/first")).code, 200);
            const Delivery second = fetch(type, server.url("/second"), "the body");
            EXPECT_EQ(second.code, 200);
            EXPECT_EQ(second.body, "reply to /second");
            const std::vector<ClosingServer::Seen> seen = server.seen();
            const std::string method = type == HttpRequest::Type::GET ? "GET" : "POST";
            EXPECT_EQ(paths(seen), (std::vector<std::string>{"GET /first", method + " /second", method + " /second"}));
            ASSERT_EQ(seen.size(), 3u);
            EXPECT_EQ(seen[1].connection, 0) << "the second request did not reuse the connection";
            EXPECT_EQ(seen[2].connection, 1);
            if (type == HttpRequest::Type::POST) EXPECT_EQ(seen[2].body, "the body");
            HttpClient::destroyInstance();   // a fresh client, with no connection kept, for the next case
            client = HttpClient::getInstance();
        }
    }
}

TEST_F(HttpClientReuseTest, ARequestFindsANewConnectionWhenEveryConnectionKeptOpenWasClosed) {
    using Act = ClosingServer::Act;
    for (HttpRequest::Type type : {HttpRequest::Type::GET, HttpRequest::Type::POST}) {
        SCOPED_TRACE(type == HttpRequest::Type::GET ? "GET" : "POST");
        // A page's pictures come at once, each on a connection of its own, which the server then closes
        // as idle while the client keeps them all for later requests.
        constexpr int kPictures = 6;   // as many as the client opens to one host
        ClosingServer server([](const ClosingServer::Seen& seen) {
            return seen.onConnection == 0 ? Act::Answer : Act::Reset;
        });
        server.holdFirstRequests(kPictures);
        ASSERT_TRUE(server.start());
        std::vector<Delivery*> pictures;
        for (int i = 0; i < kPictures; ++i) {
            pictures.push_back(&kept.emplace_back());
            send(*pictures.back(), HttpRequest::Type::GET, server.url("/picture" + std::to_string(i)));
        }
        ASSERT_TRUE(waitFor(pictures));
        for (const Delivery* picture : pictures) EXPECT_EQ(picture->code, 200);
        ASSERT_EQ(server.connections(), kPictures);

        const Delivery next = fetch(type, server.url("/next"), "the body");
        EXPECT_EQ(next.code, 200);
        EXPECT_EQ(next.body, "reply to /next");
        const std::vector<ClosingServer::Seen> seen = server.seen();
        ASSERT_GT(seen.size(), static_cast<size_t>(kPictures + 1));
        EXPECT_EQ(seen.back().path, "/next");
        EXPECT_EQ(seen.back().onConnection, 0) << "the reply did not come on a new connection";
        EXPECT_EQ(seen.back().connection, kPictures);
        HttpClient::destroyInstance();
        client = HttpClient::getInstance();
    }
}

TEST_F(HttpClientReuseTest, RequestsBeyondSixToOneHostWaitForAConnectionAndAllArrive) {
    ClosingServer server([](const ClosingServer::Seen&) { return ClosingServer::Act::Answer; });
    ASSERT_TRUE(server.start());
    std::vector<Delivery*> replies;
    for (int i = 0; i < 15; ++i) {
        replies.push_back(&kept.emplace_back());
        send(*replies.back(), HttpRequest::Type::GET, server.url("/picture" + std::to_string(i)));
    }
    ASSERT_TRUE(waitFor(replies));
    for (const Delivery* reply : replies) EXPECT_EQ(reply->code, 200);
    EXPECT_EQ(server.seen().size(), 15u);
    EXPECT_LE(server.connections(), 6);
}

TEST_F(HttpClientReuseTest, ARequestIsNotRetriedAfterPartOfAReplyNorTwiceNorOnAFreshConnection) {
    using Act = ClosingServer::Act;
    struct Case {
        const char* what;
        ClosingServer::Rule rule;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"a reply cut short", [](const ClosingServer::Seen& s) { return s.onConnection == 0 ? Act::Answer : Act::CutReply; },
         {"GET /first", "POST /second"}},
        {"the retry's connection closed too",
         [](const ClosingServer::Seen& s) { return s.connection == 0 && s.onConnection == 0 ? Act::Answer : Act::Close; },
         {"GET /first", "POST /second", "POST /second"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClosingServer server(c.rule);
        ASSERT_TRUE(server.start());
        EXPECT_EQ(fetch(HttpRequest::Type::GET, server.url("/first")).code, 200);
        const Delivery second = fetch(HttpRequest::Type::POST, server.url("/second"), "once");
        EXPECT_EQ(second.code, HttpResponse::kConnectionFailed);
        EXPECT_TRUE(second.body.empty());
        EXPECT_EQ(paths(server.seen()), c.expected);
        HttpClient::destroyInstance();
        client = HttpClient::getInstance();
    }

    // The first request of a fresh connection that the server closes is not sent again.
    ClosingServer closing([](const ClosingServer::Seen&) { return Act::Close; });
    ASSERT_TRUE(closing.start());
    EXPECT_EQ(fetch(HttpRequest::Type::GET, closing.url("/only")).code, HttpResponse::kConnectionFailed);
    EXPECT_EQ(paths(closing.seen()), std::vector<std::string>{"GET /only"});
}

}  // namespace
