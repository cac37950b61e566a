/*
 * Keeps the reply's bytes with one zero byte behind them, so the same buffer serves as counted
 * bytes and as a C string. getBodyString goes by the count, getBodyJson by the first zero byte.
 */
#include "services/KDHttpResponse.h"

#include <cstring>

#include <nlohmann/json.hpp>

#include "foundation/KDJson.h"
#include "services/KDHttpRequest.h"

KDHttpResponse* KDHttpResponse::create(KDHttpRequest* request) {
    auto* response = new KDHttpResponse(request);
    response->autorelease();
    return response;
}

KDHttpResponse::KDHttpResponse(KDHttpRequest* forRequest) : request(forRequest) {
    if (request) request->retain();
}

KDHttpResponse::~KDHttpResponse() {
    if (request) request->release();
}

const char* KDHttpResponse::getClassName() const { return "KDHttpResponse"; }

void KDHttpResponse::setBody(const char* bytes, size_t count) {
    _body.assign(bytes, bytes + count);
    // Even a count of 0 leaves this byte in the buffer, so getBody then returns an empty text and
    // not null.
    _body.push_back('\0');
    length = static_cast<int32_t>(count);
}

std::string KDHttpResponse::getBodyString() const {
    if (_body.empty() || length <= 0) return std::string();
    return std::string(_body.data(), static_cast<size_t>(length));
}

nlohmann::json KDHttpResponse::getBodyJson() const {
    if (_body.empty()) return nullptr;
    return parseJson(std::string(_body.data(), std::strlen(_body.data())));
}

std::string KDHttpResponse::getHeader(const std::string& upperCaseName) const {
    // The match is exact: the caller must pass the name upper-cased.
    auto found = headers.find(upperCaseName);
    return found == headers.end() ? std::string() : found->second;
}
