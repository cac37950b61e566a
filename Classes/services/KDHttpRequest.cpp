/*
 * Carries a request from its setup to its completion. send takes a reference, gives the send a
 * number and either hands the request to KDHttpClient or has the client complete it unsent.
 * deliver accepts only the reply whose number is the current one, runs the completion and gives
 * that reference back.
 */
#include "services/KDHttpRequest.h"

#include <algorithm>

#include "engine/base/Ref.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDLog.h"
#include "services/KDHttpClient.h"

KDHttpRequest* KDHttpRequest::create(uint32_t method, const std::string& url) {
    auto* request = new KDHttpRequest(method, url);
    request->autorelease();
    return request;
}

KDHttpRequest::KDHttpRequest(uint32_t requestMethod, const std::string& requestUrl)
    : method(requestMethod), url(requestUrl) {}

KDHttpRequest::~KDHttpRequest() {
    if (_userObject) _userObject->release();
    if (_parentRequest) _parentRequest->release();
}

const char* KDHttpRequest::getClassName() const { return "KDHttpRequest"; }

void KDHttpRequest::addPart(const Part& part) {
    if (multipart.parts.empty()) headers["Content-Type"] = multipart.contentType;
    if (part.kind == Part::FILE) {
        if (KDFileUtils::isFileExist(part.value)) multipart.parts.push_back(part);
    } else if (part.kind == Part::TEXT) {
        multipart.parts.push_back(part);
    }
}

void KDHttpRequest::setUserObject(engine::Ref* object) {
    // Retaining first keeps the object alive when the same one is set again.
    if (object) object->retain();
    if (_userObject) _userObject->release();
    _userObject = object;
}

void KDHttpRequest::setParentRequest(KDHttpRequest* parent) {
    if (parent) parent->retain();
    if (_parentRequest) _parentRequest->release();
    _parentRequest = parent;
}

void KDHttpRequest::send(const Completion& completion, double timeoutSeconds) {
    // The new send's hold comes first, so dropping the earlier one cannot end the request.
    retain();
    // From here on a reply to the earlier send carries an old number, and deliver drops it.
    ++_sendNumber;
    if (_inFlight) {
        Completion superseded = std::move(callback);
        callback = nullptr;
        if (superseded) superseded(nullptr);
        release();
    }
    _inFlight = true;
    callback = completion;
    KDHttpClient* client = KDHttpClient::getInstance();
    if (!client->isOnline()) {
        client->completeUnsent(this);
        return;
    }
    if (!KDHttpClient::mayReach(url)) {
        KDLog("KDHttpRequest: refused a URL that is neither the API server nor https: %s", getLoggableUrl().c_str());
        client->completeUnsent(this);
        return;
    }
    // 12.7 becomes 12 in the cast, 100000 is capped at 86400, and zero or a negative value gives
    // 0.
    const double whole = timeoutSeconds > 0 ? std::min(timeoutSeconds, 86400.0) : 0.0;
    client->transmit(this, static_cast<int>(whole));
    sent = true;
}

std::string KDHttpRequest::getLoggableUrl() const {
    if (!loggedUrl.empty()) return loggedUrl;
    return url.substr(0, url.find_first_of("?#"));
}

void KDHttpRequest::deliver(KDHttpResponse* response, uint32_t sendNumber) {
    if (!_inFlight || sendNumber != _sendNumber) return;
    // The state is cleared before the completion runs, so the completion may call send on this
    // request again; that send takes its own reference.
    _inFlight = false;
    Completion completion = std::move(callback);
    callback = nullptr;
    if (completion) completion(response);
    // This may be the last reference, so no member may be touched after it.
    release();
}
