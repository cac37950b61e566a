/*
 * Runs an HTTP server on a loopback port in its own thread, records each request that reaches a
 * route and answers it from a handler or a list of prepared replies. A route's handler copies the
 * library's request into a Request, stores it, asks the test's handler for a Reply and turns that
 * into the response. Handlers run on the server's threads while the test reads and changes the
 * same State, so the record and the reply lists are guarded by one mutex. A handler may block in
 * waitForRelease(), which release() or stop() ends.
 */
#include "support/FakeHttpServer.h"

// The library is built with these; its classes have their layout only when they are defined.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#ifndef CPPHTTPLIB_ZLIB_SUPPORT
#define CPPHTTPLIB_ZLIB_SUPPORT
#endif
#ifndef CPPHTTPLIB_BROTLI_SUPPORT
#define CPPHTTPLIB_BROTLI_SUPPORT
#endif
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cctype>
#include <map>
#include <mutex>
#include <thread>

namespace testing_support {
namespace {

// Header names are compared without regard to case. The casts matter because tolower is undefined
// for a negative char.
bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Route handlers keep a raw pointer to this, so the server thread must be joined before the State
// is destroyed.
struct FakeHttpServer::State {
    httplib::Server server;
    std::thread thread;
    mutable std::mutex mutex;
    std::vector<Request> requests;                 // mutex
    std::map<std::string, std::vector<Reply>> fixedReplies;   // by method, " " and path; mutex
    std::condition_variable releasedChanged;
    bool released = false;   // mutex
};

// A header sent twice gives two values, in recorded order; an absent one gives an empty list.
std::vector<std::string> FakeHttpServer::Request::headerValues(const std::string& name) const {
    std::vector<std::string> values;
    for (const Header& header : headers) {
        if (sameName(header.first, name)) values.push_back(header.second);
    }
    return values;
}

// The pointer leads into this request's own list, so it is valid only while the request lives; the
// first part of that name wins.
const FakeHttpServer::FormPart* FakeHttpServer::Request::formPart(const std::string& name) const {
    for (const FormPart& part : formParts) {
        if (part.name == name) return &part;
    }
    return nullptr;
}

FakeHttpServer::FakeHttpServer() : _state(std::make_unique<State>()) {}

// Destroying a joinable std::thread ends the program, so the destructor stops the server even when
// a test did not.
FakeHttpServer::~FakeHttpServer() { stop(); }

namespace {

FakeHttpServer::Request recorded(const httplib::Request& in) {
    FakeHttpServer::Request request;
    request.method = in.method;
    request.path = in.path;
    request.target = in.target;
    request.body = in.body;
    // The query is cut from the target: "/a?x=1&y=2" gives "x=1&y=2", and a target without a
    // question mark leaves it empty.
    size_t question = in.target.find('?');
    if (question != std::string::npos) request.query = in.target.substr(question + 1);
    for (const auto& file : in.files) {
        request.formParts.push_back({file.second.name, file.second.filename, file.second.content});
    }
    for (const auto& header : in.headers) request.headers.emplace_back(header.first, header.second);
    return request;
}

// The path as a regular expression that matches only itself.
std::string escapedPattern(const std::string& path) {
    std::string pattern;
    for (char c : path) {
        // Unescaped, the dot in "/a.json" would match any character; the pattern becomes
        // "/a\.json".
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) pattern += '\\';
        pattern += c;
    }
    return pattern;
}

void answer(const FakeHttpServer::Reply& reply, httplib::Response& out) {
    out.status = reply.status;
    for (const FakeHttpServer::Header& header : reply.headers) out.headers.emplace(header.first, header.second);
    if (reply.generatedBytes == 0) {
        out.set_content(reply.body, reply.contentType.c_str());
        return;
    }
    const size_t total = reply.generatedBytes;
    // The providers run after this function has returned, so the chunk and the counters are shared
    // pointers captured by value.
    auto chunk = std::make_shared<std::string>(64 * 1024, 'x');
    if (reply.dripMilliseconds > 0) {
        auto sent = std::make_shared<size_t>(0);
        const auto pause = std::chrono::milliseconds(reply.dripMilliseconds);
        // One byte goes out per call, after a pause: a total of 3 gives three pauses and three
        // bytes, and the fourth call ends the reply.
        out.set_chunked_content_provider(reply.contentType.c_str(), [sent, total, pause](size_t, httplib::DataSink& sink) {
            if (*sent >= total) {
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(pause);
            ++*sent;
            // A client that gave up makes the write fail, which ends the reply.
            return sink.write("x", 1);
        });
    } else if (reply.announceLength) {
        out.set_content_provider(total, reply.contentType.c_str(),
                                 [chunk](size_t offset, size_t length, httplib::DataSink& sink) {
                                     (void)offset;
                                     // The library asks again for what remains, so 100000 bytes go
                                     // out as 65536 and then 34464. The offset can be ignored
                                     // because every byte is the same.
                                     return sink.write(chunk->data(), std::min(length, chunk->size()));
                                 });
    } else {
        auto sent = std::make_shared<size_t>(0);
        out.set_chunked_content_provider(reply.contentType.c_str(),
                                         [chunk, sent, total](size_t, httplib::DataSink& sink) {
                                             if (*sent >= total) {
                                                 sink.done();
                                                 return true;
                                             }
                                             // Without an announced length the provider counts for
                                             // itself: 100000 bytes take two writes, and a third
                                             // call reports the end.
                                             const size_t length = std::min(total - *sent, chunk->size());
                                             *sent += length;
                                             return sink.write(chunk->data(), length);
                                         });
    }
}

}  // namespace

void FakeHttpServer::route(const std::string& method, const std::string& pathPattern, Handler handler) {
    State* state = _state.get();
    auto serve = [state, handler](const httplib::Request& in, httplib::Response& out) {
        Request request = recorded(in);
        {
            // The request is stored before the handler runs, so a test can see it while the
            // handler still blocks. The lock ends first, because handlers take the same mutex,
            // which is not recursive.
            std::lock_guard<std::mutex> lock(state->mutex);
            state->requests.push_back(request);
        }
        answer(handler(request), out);
    };
    // Any method name other than POST is registered as GET.
    if (method == "POST") {
        _state->server.Post(pathPattern, serve);
    } else {
        _state->server.Get(pathPattern, serve);
    }
}

void FakeHttpServer::setReply(const std::string& method, const std::string& path, Reply reply) {
    setReplies(method, path, {std::move(reply)});
}

// Replaces the replies still queued for this method and path. The list must not be empty, since
// the handler takes its front unconditionally.
void FakeHttpServer::setReplies(const std::string& method, const std::string& path, std::vector<Reply> replies) {
    const std::string key = method + " " + path;
    bool routed = false;
    {
        std::lock_guard<std::mutex> lock(_state->mutex);
        routed = _state->fixedReplies.count(key) > 0;
        _state->fixedReplies[key] = std::move(replies);
    }
    // The route is registered once per key; its handler looks the list up at each request, so a
    // later call only has to swap the list.
    if (routed) return;
    State* state = _state.get();
    route(method, escapedPattern(path), [state, key](const Request&) {
        std::lock_guard<std::mutex> lock(state->mutex);
        std::vector<Reply>& queue = state->fixedReplies[key];
        Reply reply = queue.front();
        // The last reply stays and repeats: with A and B queued, three requests get A, B and B.
        if (queue.size() > 1) queue.erase(queue.begin());
        return reply;
    });
}

bool FakeHttpServer::start() {
    if (_state->thread.joinable()) return true;
    // A reply written after the client gave up must not end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    // One request per connection: a kept-alive connection would hold stop() until it timed out.
    _state->server.set_keep_alive_max_count(1);
    // Binding happens before the thread starts, so url() has its port once start() returns true.
    _port = _state->server.bind_to_any_port("127.0.0.1");
    if (_port <= 0) return false;
    _state->thread = std::thread([this] { _state->server.listen_after_bind(); });
    // stop() only reaches a server that has started listening.
    while (!_state->server.is_running()) std::this_thread::yield();
    return true;
}

// Returns at once when release() came earlier, since the flag is never set back.
void FakeHttpServer::waitForRelease() {
    std::unique_lock<std::mutex> lock(_state->mutex);
    _state->releasedChanged.wait(lock, [this] { return _state->released; });
}

void FakeHttpServer::release() {
    {
        std::lock_guard<std::mutex> lock(_state->mutex);
        _state->released = true;
    }
    _state->releasedChanged.notify_all();
}

void FakeHttpServer::stop() {
    // A handler still waiting would keep the join below from finishing, so it is let go first. A
    // second call finds no joinable thread and returns.
    release();
    if (!_state->thread.joinable()) return;
    _state->server.stop();
    _state->thread.join();
}

std::string FakeHttpServer::url(const std::string& path) const {
    // The port is known only after a successful start().
    return "http://127.0.0.1:" + std::to_string(_port) + path;
}

std::vector<FakeHttpServer::Request> FakeHttpServer::requests() const {
    std::lock_guard<std::mutex> lock(_state->mutex);
    // A copy is returned, so the caller can walk it while further requests arrive.
    return _state->requests;
}

void FakeHttpServer::clearRequests() {
    std::lock_guard<std::mutex> lock(_state->mutex);
    // Only the record is emptied; routes and queued replies stay as they are.
    _state->requests.clear();
}

}  // namespace testing_support
