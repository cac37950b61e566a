// HttpRequest: one transfer for the HttpClient to perform: URL, GET or POST, body bytes, header lines
// ("Name: value", sent in the given order, duplicates allowed) and the function that receives the reply.
// Created and filled on the main thread; HttpClient::send copies what the transfer needs, so the
// request may be released right after it is sent.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/base/Ref.h"

namespace engine {
namespace network {

class HttpClient;
class HttpResponse;

// Called once per sent request, on the main thread. The client pointer is null when the client was
// destroyed before the reply was delivered.
using ccHttpRequestCallback = std::function<void(HttpClient* client, HttpResponse* response)>;

class HttpRequest : public Ref {
public:
    enum class Type { GET, POST };

    HttpRequest() = default;

    void setRequestType(Type type) { _type = type; }
    Type getRequestType() const { return _type; }

    void setUrl(const std::string& url) { _url = url; }
    const std::string& getUrl() const { return _url; }

    // Copies the bytes; only a POST sends them.
    void setRequestData(const char* data, size_t size);
    const char* getRequestData() const { return _data.empty() ? nullptr : _data.data(); }
    size_t getRequestDataSize() const { return _data.size(); }

    void setHeaders(const std::vector<std::string>& headers) { _headers = headers; }
    const std::vector<std::string>& getHeaders() const { return _headers; }

    // The largest body accepted, in bytes; 0 accepts any. A longer body ends the transfer as soon as it
    // is known to be longer (from its announced length, else when the bytes pass the limit), so no more
    // than the limit is ever held.
    void setMaxResponseSize(size_t bytes) { _maxResponseSize = bytes; }
    size_t getMaxResponseSize() const { return _maxResponseSize; }

    // Whole seconds the whole transfer may take, redirects included; 0 sets no limit of its own. A
    // transfer that passes it fails as a time-out.
    void setTimeout(int seconds) { _timeout = seconds; }
    int getTimeout() const { return _timeout; }

    void setResponseCallback(const ccHttpRequestCallback& callback) { _callback = callback; }
    const ccHttpRequestCallback& getCallback() const { return _callback; }

private:
    Type _type = Type::GET;
    std::string _url;
    std::vector<char> _data;
    std::vector<std::string> _headers;
    size_t _maxResponseSize = 0;
    int _timeout = 0;
    ccHttpRequestCallback _callback;
};

}  // namespace network
}  // namespace engine
