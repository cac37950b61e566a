// KDHttpResponse: the reply to one KDHttpRequest as its completion sees it: the status (-1 when the
// request was not sent because the system is offline, or the transfer failed or was refused), the body
// bytes and the reply headers with upper-cased names, and whether the API server gave it. Holds
// (retains) its request. Reference counted (KDObject); main thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "foundation/KDObject.h"

class KDHttpRequest;

class KDHttpResponse : public KDObject {
public:
    // Autoreleased; status 0, no body, no headers.
    static KDHttpResponse* create(KDHttpRequest* request);
    const char* getClassName() const override;

    // Copies the bytes and keeps one zero byte after them (not counted).
    void setBody(const char* bytes, size_t count);
    // Null when the reply carried no body.
    const char* getBody() const { return _body.empty() ? nullptr : _body.data(); }
    // The `length` bytes of the body; "" without a body.
    std::string getBodyString() const;
    // The body up to its first zero byte through parseJson; null without a body or when it does not parse.
    nlohmann::json getBodyJson() const;
    // The value of the header (upper-cased name); "" when the reply did not carry it.
    std::string getHeader(const std::string& upperCaseName) const;

    int32_t status = 0;
    int32_t length = 0;
    std::map<std::string, std::string> headers;   // names upper-cased
    bool tooLarge = false;   // status -1 because the body passed the request's maxBodyBytes
    // Sent to the API server and answered by it (also the last hop of a redirect): only such a reply
    // may set tokens and account values.
    bool fromApiServer = false;
    KDHttpRequest* request = nullptr;   // retained

protected:
    explicit KDHttpResponse(KDHttpRequest* request);
    ~KDHttpResponse() override;

private:
    std::vector<char> _body;
};
