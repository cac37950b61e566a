/*
 * Takes requests to the engine's HTTP client and brings the replies back. send wraps the delegate
 * in a completion and gives it to the request, whose own send comes back through transmit or, when
 * nothing may be sent, through completeUnsent. onReply turns the engine's reply into a
 * KDHttpResponse, takes over a new token, stores a download and queues the delivery; both ways end
 * in the request's deliver on the scheduler. The cookie header is a stored text, so each change of
 * appId or apiToken must be followed by rebuildCookie.
 */
#include "services/KDHttpClient.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <memory>
#include <vector>

#include "foundation/KDAppContext.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/network/HttpClient.h"
#include "engine/network/HttpRequest.h"
#include "engine/network/HttpResponse.h"
#include "engine/platform/FileUtils.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDLog.h"
#include "foundation/KDTextUtils.h"
#include "foundation/KDUrl.h"
#include "foundation/Settings.h"
#include "platform/PlatformFunctions.h"
#include "services/KDHttpDelegate.h"
#include "services/KDHttpRequest.h"
#include "services/KDHttpResponse.h"

namespace {

// The operating-system name the server knows this client family by.
constexpr const char* kOsName = "win32";

// Kept at file level because isSecureUrl is static; setLoopbackHttpAllowed changes it together
// with the engine's redirect rule.
bool loopbackHttpAllowed = false;

// The longest whole-transfer time-out, in seconds.
constexpr size_t kLongestTimeoutSeconds = 86400;

std::string lowerCase(std::string text) { return toLowerInPlace(text); }

std::string upperCase(std::string text) {
    // The cast to unsigned char is needed because toupper is undefined for the negative values a
    // plain char can have.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Scheme, host and port, with the port the scheme implies when the URL names none.
struct Origin {
    std::string scheme;
    std::string host;
    std::string port;
};

// Returns false for an invalid URL or one without a host, and leaves origin untouched then. Only
// the host is lower-cased here; scheme and port are taken as KDUrl gives them.
bool originOf(const std::string& text, Origin& origin) {
    KDUrl url(text);
    if (!url.valid || url.host.empty()) return false;
    origin.scheme = url.scheme;
    origin.host = lowerCase(url.host);
    origin.port = url.port;
    // Filling in the port makes an https URL without a port equal to the same one with :443. A
    // scheme other than http and https keeps an empty port.
    if (origin.port.empty()) origin.port = origin.scheme == "https" ? "443" : origin.scheme == "http" ? "80" : "";
    return true;
}

// The reply header block as a map: a line splits at its first ":", lines without one are skipped,
// names are trimmed and upper-cased, values trimmed, a later line replaces an earlier one.
std::map<std::string, std::string> parseHeaders(const std::vector<char>& raw) {
    std::map<std::string, std::string> headers;
    for (const std::string& line : split(std::string(raw.begin(), raw.end()), '\n', std::numeric_limits<int>::max())) {
        // The limit of 2 keeps later colons in the value, as in a Location header that holds a
        // full URL.
        std::vector<std::string> pieces = split(line, ':', 2);
        if (pieces.size() < 2) continue;
        std::string name = pieces[0];
        std::string value = pieces[1];
        trimRight(trimLeft(name));
        trimRight(trimLeft(value));
        // Upper-case keys let onReply find a header however the server wrote its name.
        headers[upperCase(name)] = value;
    }
    return headers;
}

}  // namespace

KDHttpClient* KDHttpClient::getInstance() {
    // The static is initialised once, on the first call, and the cookie is built before anyone
    // gets the pointer.
    static KDHttpClient* instance = [] {
        auto* made = new KDHttpClient();
        made->rebuildCookie();
        return made;
    }();
    return instance;
}

// Each value is URL-encoded, so a "&" or "=" inside a device name cannot split the list. The app
// part is left out while appId is empty, the token part while there is no token. The stored header
// is replaced as a whole.
void KDHttpClient::rebuildCookie() {
    std::string cookie;
    if (!appId.empty()) cookie += "app=" + urlEncode(appId);
    cookie += "&device=" + urlEncode(KDAppContext::get().getDeviceId());
    cookie += "&app_ver=" + urlEncode(PlatformFunctions::appVersion());
    cookie += "&build=" + urlEncode(PlatformFunctions::buildHash());
    cookie += "&model_name=" + urlEncode(PlatformFunctions::deviceModel());
    cookie += "&os=" + urlEncode(kOsName);
    cookie += "&os_ver=" + urlEncode(PlatformFunctions::osVersion());
    if (!apiToken.empty()) cookie += "&api_token=" + urlEncode(apiToken);
    _defaultHeaders[kCookieHeader] = cookie;
}

void KDHttpClient::setAppAndServer(const std::string& newAppId, const std::string& serverUrl) {
    // The address is only checked for its shape, not kept: "host/path" has two pieces and changes
    // nothing. The server that requests are compared with comes from the settings.
    if (split(serverUrl, '/', 4).size() < 3) return;
    appId = newAppId;
    // Must precede rebuildCookie, or the new header would still carry the old token.
    apiToken.clear();
    rebuildCookie();
    engine::network::HttpClient::getInstance()->setProxy(Settings::getInstance()->proxy);
}

// The settings are checked first, so the connection is tested only when a usable https server is
// configured.
bool KDHttpClient::isOnline() const {
    const Settings* settings = Settings::getInstance();
    if (settings->useCloud <= 0 || settings->apiBaseUrl.empty()) return false;
    if (!isSecureUrl(settings->apiBaseUrl)) {
        // Remembers the last refused address, so repeated calls log it once; it is logged again
        // only after a different address was refused in between.
        static std::string refused;
        if (refused != settings->apiBaseUrl) {
            refused = settings->apiBaseUrl;
            KDLog("KDHttpClient: the API server %s is not an https address; the server features stay offline",
                  refused.c_str());
        }
        return false;
    }
    return _connectionCheck ? _connectionCheck() : PlatformFunctions::isInternetConnected();
}

void KDHttpClient::send(KDHttpRequest* request, KDHttpDelegate* delegate) {
    if (!request) return;
    KDHttpRequest::Completion completion;
    if (delegate) {
        // The completion holds a plain pointer to the delegate and a weak token of its life. The
        // token does not keep the delegate alive; it only tells whether the pointer may still be
        // used when the reply comes.
        std::weak_ptr<void> life = delegate->lifeToken();
        completion = [delegate, life](KDHttpResponse* response) {
            if (!life.expired()) delegate->onHttpResponse(response);
        };
    }
    request->send(completion, Settings::getInstance()->connectTimeout);
}

// Replaces a value stored under exactly this name. A value set for kCookieHeader lasts only until
// the next rebuildCookie.
void KDHttpClient::setDefaultHeader(const std::string& name, const std::string& value) {
    _defaultHeaders[name] = value;
}

// With an empty or invalid "apiBaseUrl" no URL counts as the API server, so no request gets the
// default headers and no reply can set the token.
bool KDHttpClient::isApiServerUrl(const std::string& url) {
    Origin target;
    Origin server;
    if (!originOf(url, target) || !originOf(Settings::getInstance()->apiBaseUrl, server)) return false;
    return target.scheme == server.scheme && target.host == server.host && target.port == server.port;
}

bool KDHttpClient::isSecureUrl(const std::string& url) {
    Origin origin;
    if (!originOf(url, origin)) return false;
    if (origin.scheme == "https") return true;
    // The host is compared as a whole, so a name that merely begins with "localhost" does not
    // pass.
    const bool loopback = origin.host == "127.0.0.1" || origin.host == "localhost" || origin.host == "::1";
    return loopbackHttpAllowed && origin.scheme == "http" && loopback;
}

void KDHttpClient::setLoopbackHttpAllowed(bool allowed) {
    loopbackHttpAllowed = allowed;
    engine::network::HttpClient::setLoopbackRedirectsAllowed(allowed);
}

// Builds the engine's request from ours: body, headers, limits, then the callback. The body comes
// before the headers because the multipart content type is only final once getBody has run.
void KDHttpClient::transmit(KDHttpRequest* request, int timeoutSeconds) {
    auto* outgoing = new engine::network::HttpRequest();
    outgoing->setUrl(request->url);
    if (request->method == KDHttpRequest::POST) {
        outgoing->setRequestType(engine::network::HttpRequest::Type::POST);
        if (!request->multipart.parts.empty()) {
            const char* bytes = request->multipart.getBody();
            outgoing->setRequestData(bytes, request->multipart.getLength());
        } else {
            outgoing->setRequestData(request->body.data(), request->body.size());
        }
    }
    // The body may have chosen another boundary than the one the parts were added with.
    if (!request->multipart.parts.empty()) request->headers["Content-Type"] = request->multipart.contentType;
    std::vector<std::string> lines;
    // Default headers need both the request's consent and the API server as target, which keeps
    // the token in the cookie away from other hosts.
    if (request->withDefaultHeaders && isApiServerUrl(request->url)) {
        for (const auto& [name, value] : _defaultHeaders) lines.push_back(name + ": " + value);
    }
    for (const auto& [name, value] : request->headers) lines.push_back(name + ": " + value);
    outgoing->setHeaders(lines);
    outgoing->setMaxResponseSize(request->maxBodyBytes);
    if (timeoutSeconds > 0) {
        // With a time-out of 10 s, an upload of 6,553,600 bytes adds 100 s and makes 110. The
        // division drops remainders, so less than 64 KiB adds nothing. maxBodyBytes counts only
        // for a download to a file, as the largest amount that may arrive.
        const size_t moved = outgoing->getRequestDataSize() + (request->downloadPath.empty() ? 0 : request->maxBodyBytes);
        const size_t total = static_cast<size_t>(timeoutSeconds) + moved / kSlowLineBytesPerSecond;
        // The cap also keeps the value within the range of int before the cast.
        outgoing->setTimeout(static_cast<int>(std::min<size_t>(total, kLongestTimeoutSeconds)));
    }

    // The engine keeps the callback until the reply is handled or dropped; the request lives as long.
    request->retain();
    // The deleter gives back the reference taken just above, so it is released exactly once, when
    // the last copy of the callback goes.
    std::shared_ptr<KDHttpRequest> held(request, [](KDHttpRequest* r) { r->release(); });
    // Read now, so that the reply is delivered under this send's number even if the request's own
    // number has changed by then.
    const uint32_t sendNumber = request->getSendNumber();
    outgoing->setResponseCallback([held, sendNumber](engine::network::HttpClient*,
                                                     engine::network::HttpResponse* reply) {
        KDHttpClient::getInstance()->onReply(held.get(), sendNumber, reply);
    });
    engine::network::HttpClient* engineClient = engine::network::HttpClient::getInstance();
    // These three belong to the shared engine client, not to this request, so they are set anew
    // before each send. Unlike the total above, the connect and read limits do not grow with the
    // size.
    engineClient->setTimeoutForConnect(timeoutSeconds);
    engineClient->setTimeoutForRead(timeoutSeconds);
    engineClient->setExtraCertificatesFile(Settings::getInstance()->trustedCertificates);
    engineClient->send(outgoing);
    outgoing->release();
}

// Works through the reply before anything is delivered: the token is in place and the file written
// by the time the completion runs, so a request sent from there already carries the new cookie.
void KDHttpClient::onReply(KDHttpRequest* request, uint32_t sendNumber, engine::network::HttpResponse* reply) {
    KDLog("responseCode:%d %s", static_cast<int>(reply->getResponseCode()), request->getLoggableUrl().c_str());
    KDHttpResponse* response = KDHttpResponse::create(request);
    // The response is used after this method has returned; the queued function gives this
    // reference back.
    response->retain();
    response->status = static_cast<int32_t>(reply->getResponseCode());
    response->headers = parseHeaders(*reply->getResponseHeader());
    response->tooLarge = reply->isTooLarge();
    if (response->tooLarge) KDLog("KDHttpClient: refused %s: %s", request->getLoggableUrl().c_str(), reply->getErrorBuffer());

    // After a redirect the final response may come from another host: only the API server sets the token.
    const std::string& answeredBy = reply->getFinalUrl().empty() ? request->url : reply->getFinalUrl();
    response->fromApiServer = isApiServerUrl(request->url) && isApiServerUrl(answeredBy);
    auto token = response->headers.find("X-API-TOKEN");
    if (token != response->headers.end() && response->fromApiServer) {
        // A token is taken whatever the status is. An empty one clears apiToken, and the cookie
        // then leaves that part out.
        if (token->second.size() > kMaxTokenBytes) {
            KDLog("KDHttpClient: refused an API token of %zu bytes", token->second.size());
        } else {
            apiToken = token->second;
            rebuildCookie();
        }
    }

    const std::vector<char>& data = *reply->getResponseData();
    // The body is set for error replies too, so the completion can read the server's message.
    if (!data.empty()) response->setBody(data.data(), data.size());
    const bool good = response->status >= 1 && response->status <= 299;
    if (!request->downloadPath.empty() && !data.empty() && good) {
        // The good copy is replaced only by a complete download.
        const std::string part = request->downloadPath + ".part";
        // The rename is tried only after the write succeeded. If either fails, the partial file is
        // removed and the status becomes -1, so the completion sees a failed request although the
        // server answered well.
        if (!KDFileUtils::writeFileAtomically(part, data.data(), data.size()) ||
            !engine::FileUtils::getInstance()->renameFile(part, request->downloadPath)) {
            KDLog("KDHttpClient: cannot write %s", request->downloadPath.c_str());
            KDFileUtils::removePath(part);
            response->status = -1;
        }
    }

    // The response holds the request until the delivery has run.
    engine::Director::getInstance()->getScheduler()->performFunctionInCocosThread([request, response, sendNumber] {
        // The response must be released after deliver, since its reference is what keeps the
        // request alive until then.
        request->deliver(response, sendNumber);
        response->release();
    });
}

bool KDHttpClient::mayReach(const std::string& url) { return isSecureUrl(url); }

// Queues the answer instead of calling the completion directly, so the caller's send returns
// before the completion runs. No response exists yet to hold the request, so the request is
// retained here and released at the end of the queued function.
void KDHttpClient::completeUnsent(KDHttpRequest* request) {
    request->retain();
    const uint32_t sendNumber = request->getSendNumber();
    engine::Director::getInstance()->getScheduler()->performFunctionInCocosThread([request, sendNumber] {
        KDHttpResponse* response = KDHttpResponse::create(request);
        response->retain();
        response->status = -1;
        request->deliver(response, sendNumber);
        response->release();
        request->release();
    });
}
