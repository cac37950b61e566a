// HttpClient: the engine's one HTTP client. send() queues a request; a single network thread performs
// all sent transfers at the same time (libcurl's multi interface, no signals, TLS peer and host verified
// against the system's CA store and an optional file of further trusted certificates, http and https
// only, redirects followed, but a 307 or 308 that would repeat a POST at another origin is the reply
// itself: no body goes elsewhere), at most six connections to one host at a time, the host's further
// transfers waiting for one of them. A slow or stalled server so holds only its own transfers; each reply
// is delivered to the request's callback on the main thread (Director::performInMainThread) as soon as
// its transfer has ended. Connect and read time-outs and the proxy are client-wide settings; send()
// takes the values current at the call, so setting them before a send applies to that request and the
// ones after it. A request's own time-out bounds the whole transfer. Connections are kept open for later
// requests; a request that failed because every kept connection it went out on had been closed by the
// server before a byte of reply is sent once more on a new connection (never one that got any reply).
// Created on first use by the main thread; destroyInstance() stops the network thread. A reply that
// ends after the director has gone, or is still queued when it goes, is not delivered: its request is
// released by Director::destroyInstance() (Director::performInMainThread).
#pragma once
#include <memory>
#include <string>

namespace engine {
namespace network {

class HttpRequest;

class HttpClient {
public:
    static HttpClient* getInstance();
    // Aborts the transfer in progress, drops queued requests without calling them back and joins the
    // network thread. Replies already handed to the scheduler are still delivered (with a null client).
    static void destroyInstance();

    // Retains the request until its reply has been delivered. Main thread only.
    void send(HttpRequest* request);
    // Requests sent whose reply has not been delivered yet (queued, in transfer, or handed to the
    // scheduler and not yet run), of any client instance; a reply the director drops counts until
    // Director::destroyInstance lets go of it. Safe from any thread.
    static int getRequestsInFlight();

    // Whole seconds; 0 means no limit of our own. The read time-out fails a transfer during which no
    // byte arrived for that long (a request's own time-out bounds the whole of it).
    void setTimeoutForConnect(int seconds) { _timeoutForConnect = seconds; }
    int getTimeoutForConnect() const { return _timeoutForConnect; }
    void setTimeoutForRead(int seconds) { _timeoutForRead = seconds; }
    int getTimeoutForRead() const { return _timeoutForRead; }

    // A libcurl proxy text such as "http://host:8080" or "socks5://host"; empty connects directly.
    void setProxy(const std::string& proxy) { _proxy = proxy; }
    const std::string& getProxy() const { return _proxy; }

    // A PEM file of CA certificates trusted besides the system's (a local test server's own CA); empty
    // trusts only the system's. Peer and host are verified either way.
    void setExtraCertificatesFile(const std::string& path) { _extraCertificatesFile = path; }
    const std::string& getExtraCertificatesFile() const { return _extraCertificatesFile; }

    // Where a redirect from `from` to `location` (an absolute URL) is followed: the location when it is
    // https (or plain http to the loopback address while that is allowed), else "" (not followed: the
    // redirect itself is the reply). `keepHeaders` tells whether the
    // request's own header lines go along: only to the same origin (scheme, host and port).
    static std::string redirectTarget(const std::string& from, const std::string& location, bool& keepHeaders);
    // Off by default: only tests against local servers follow plain http redirects to 127.0.0.1.
    static void setLoopbackRedirectsAllowed(bool allowed);

private:
    struct Worker;

    HttpClient();
    ~HttpClient();

    int _timeoutForConnect = 30;
    int _timeoutForRead = 60;
    std::string _proxy;
    std::string _extraCertificatesFile;
    std::unique_ptr<Worker> _worker;
};

}  // namespace network
}  // namespace engine
