// FakeHttpServer: an HTTP server on 127.0.0.1 for tests, listening on a free port picked at start().
// Tests add routes (method and path pattern, a regular expression over the path) whose handlers build
// the reply, or set fixed replies for exact paths (also while it runs); every request that reaches a
// route or a fixed reply is recorded with its headers and body. Handlers run on the server's own threads.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

class FakeHttpServer {
public:
    using Header = std::pair<std::string, std::string>;

    // One part of a multipart/form-data body.
    struct FormPart {
        std::string name;
        std::string filename;
        std::string content;
    };

    struct Request {
        std::string method;
        std::string path;                 // decoded
        std::string target;               // the path and query as sent, still encoded
        std::string query;                // the raw text after "?", "" without one
        std::vector<Header> headers;   // same-name headers in the order they arrived
        std::string body;
        std::vector<FormPart> formParts;   // grouped by name in name order, same names in body order

        const FormPart* formPart(const std::string& name) const;   // the first of that name, or null
        std::vector<std::string> headerValues(const std::string& name) const;   // name without regard to case
    };

    struct Reply {
        int status = 200;
        std::vector<Header> headers;
        std::string body;
        std::string contentType = "text/plain";
        // When not 0, the body is this many bytes made while they are sent (never held whole), with the
        // length announced in "Content-Length" or, when announceLength is false, sent in chunks.
        size_t generatedBytes = 0;
        bool announceLength = true;
    };

    using Handler = std::function<Reply(const Request& request)>;

    FakeHttpServer();
    ~FakeHttpServer();   // stops the server
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    // method is "GET" or "POST". Routes are added before start(), or while no request is being served.
    void route(const std::string& method, const std::string& pathPattern, Handler handler);
    // A fixed reply to the method and the exact path (without query); a later call replaces it. A route
    // added before for the path wins over it. Safe while the server runs, as route() is.
    void setReply(const std::string& method, const std::string& path, Reply reply);
    // Fixed replies given out in turn, the last one to every later request.
    void setReplies(const std::string& method, const std::string& path, std::vector<Reply> replies);
    bool start();
    void stop();

    // Blocks the handler that calls it until release() or stop(): a reply that never comes in time.
    void waitForRelease();
    void release();

    int port() const { return _port; }
    std::string url(const std::string& path) const;   // "http://127.0.0.1:<port>" + path
    std::vector<Request> requests() const;            // in order of arrival
    void clearRequests();

private:
    struct State;

    std::unique_ptr<State> _state;
    int _port = -1;
};

}  // namespace testing_support
