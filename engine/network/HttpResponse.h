// HttpResponse: the outcome of one HttpRequest, built by the HttpClient on the main thread and handed
// to the request's callback. Holds (retains) its request.
//
// getResponseCode() is the HTTP status of the final response, or HttpResponse::kConnectionFailed (-1)
// whenever the transfer did not complete (no connection, refused, time-out, TLS failure, aborted body);
// isSucceed() is then false and getErrorBuffer() says why; isTooLarge() tells a body refused for its
// size apart. getFinalUrl() is the URL that gave the final response (the last hop of a redirect).
#pragma once
#include <string>
#include <vector>

#include "engine/base/Ref.h"

namespace engine {
namespace network {

class HttpRequest;

class HttpResponse : public Ref {
public:
    static constexpr long kConnectionFailed = -1;

    explicit HttpResponse(HttpRequest* request);
    ~HttpResponse() override;

    HttpRequest* getHttpRequest() const { return _request; }
    bool isSucceed() const { return _succeed; }
    long getResponseCode() const { return _responseCode; }
    // The body bytes as received (no terminating zero).
    std::vector<char>* getResponseData() { return &_data; }
    // The raw header bytes of the final response, status line first, each line ending in CR LF.
    std::vector<char>* getResponseHeader() { return &_header; }
    const char* getErrorBuffer() const { return _error.c_str(); }
    bool isTooLarge() const { return _tooLarge; }
    const std::string& getFinalUrl() const { return _finalUrl; }

    void setSucceed(bool succeed) { _succeed = succeed; }
    void setResponseCode(long code) { _responseCode = code; }
    void setResponseData(std::vector<char> data) { _data = std::move(data); }
    void setResponseHeader(std::vector<char> header) { _header = std::move(header); }
    void setErrorBuffer(const std::string& error) { _error = error; }
    void setTooLarge(bool tooLarge) { _tooLarge = tooLarge; }
    void setFinalUrl(const std::string& url) { _finalUrl = url; }

private:
    HttpRequest* _request;
    bool _succeed = false;
    long _responseCode = kConnectionFailed;
    std::vector<char> _data;
    std::vector<char> _header;
    std::string _error;
    bool _tooLarge = false;
    std::string _finalUrl;
};

}  // namespace network
}  // namespace engine
