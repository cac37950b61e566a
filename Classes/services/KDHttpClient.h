// KDHttpClient: the one HTTP layer of every server call. It keeps the default headers that requests to
// the API server carry ("Accept-Language", set by the application object, and the client description
// "X-Cookiez" with the API token), hands requests to the engine's HTTP client, turns its replies into
// KDHttpResponse objects and delivers each on the main thread; offline it answers with status -1.
// The default headers, and the token in reply headers "X-API-TOKEN", are exchanged only with the API
// server, the origin (scheme, host, port) of the setting "apiBaseUrl". Every host, the API server too, is
// reached only over https (so neither a plain-http setting nor a URL named by a server reply sends a body
// or the token in clear); a refused request completes as if offline, and with a plain-http API server
// the client stays offline. HTTPS trusts the system's certificates and those of the setting
// "trustedCertificates". A redirect's last hop sets the token only when it is the API server too, and a
// token longer than kMaxTokenBytes is refused. A reply body longer than the request's limit is refused
// (status -1, tooLarge) without being held past the limit. Requests travel at the same time: a slow
// server holds only its own.
// One instance, created on first use and kept for the run; main thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

class KDHttpDelegate;
class KDHttpRequest;

namespace engine {
namespace network {
class HttpResponse;
}
}  // namespace engine

class KDHttpClient {
public:
    static constexpr const char* kCookieHeader = "X-Cookiez";
    // The longest token or id taken from a reply; a longer one is refused and the one held is kept.
    static constexpr size_t kMaxTokenBytes = 2048;
    // A transfer that moves a file is given one second more per this many bytes it may move.
    static constexpr size_t kSlowLineBytesPerSecond = 64 * 1024;

    static KDHttpClient* getInstance();

    // Recomposes "X-Cookiez" from the app id, the device and application facts and the API token.
    void rebuildCookie();
    // With a server URL of at least three "/"-separated pieces: takes the app id, forgets the API token,
    // rebuilds the cookie and gives the engine client the proxy of the settings. Otherwise nothing.
    void setAppAndServer(const std::string& appId, const std::string& serverUrl);
    // Server use is switched on with an https API server configured, and the system has a connection.
    bool isOnline() const;
    // Sends with the time-out of the setting "connectTimeout"; the reply reaches the delegate's
    // onHttpResponse unless the delegate is null or was destroyed meanwhile.
    void send(KDHttpRequest* request, KDHttpDelegate* delegate);

    void setDefaultHeader(const std::string& name, const std::string& value);
    const std::map<std::string, std::string>& getDefaultHeaders() const { return _defaultHeaders; }
    // Forgets every default header (tests).
    void clearDefaultHeaders() { _defaultHeaders.clear(); }

    // Whether the URL has the scheme, host and port of the setting "apiBaseUrl".
    static bool isApiServerUrl(const std::string& url);
    // An https URL with a host; plain http only to the loopback address while the test allowance is on.
    static bool isSecureUrl(const std::string& url);
    // Off by default: only tests against the local fake server switch it on (redirects to the loopback
    // address over plain http are followed then too).
    static void setLoopbackHttpAllowed(bool allowed);
    // How the connection is tested; null restores PlatformFunctions::isInternetConnected (tests answer here).
    void setConnectionCheck(std::function<bool()> check) { _connectionCheck = std::move(check); }

    // KDHttpRequest::send hands an online request over with its time-out in whole seconds: the time
    // to connect, the longest wait for a byte and the time the whole transfer may take, plus one
    // second per kSlowLineBytesPerSecond of the body it sends and, with a download path, of the most
    // it may receive. 0 sets no limit.
    void transmit(KDHttpRequest* request, int timeoutSeconds);
    // A URL that isSecureUrl accepts; other URLs are not requested.
    static bool mayReach(const std::string& url);
    // KDHttpRequest::send hands a request over that it does not send (offline, or a URL it may not
    // reach): the completion gets status -1 at the next scheduler pass.
    void completeUnsent(KDHttpRequest* request);

    std::string appId;
    std::string apiToken;

private:
    KDHttpClient() = default;
    void onReply(KDHttpRequest* request, uint32_t sendNumber, engine::network::HttpResponse* reply);

    std::map<std::string, std::string> _defaultHeaders;
    std::function<bool()> _connectionCheck;
};
