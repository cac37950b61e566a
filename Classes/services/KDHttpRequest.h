// KDHttpRequest: one call to the API server, an upload target or a download location, built by a
// service object and sent through the HTTP layer (KDHttpClient). Carries the method, URL, headers,
// a JSON body or multipart parts, a file to write the reply body to, and the caller's own data (tag,
// user object, text, number, parent request). Its completion runs exactly once per send, on the main
// thread, also offline or refused (status -1). Reference counted (KDObject); main thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "foundation/KDObject.h"
#include "services/KDHttpMultipart.h"

namespace engine {
class Ref;
}
class KDHttpResponse;

class KDHttpRequest : public KDObject {
public:
    using Part = KDHttpPart;
    using Completion = std::function<void(KDHttpResponse* response)>;
    enum Method : uint32_t { GET = 0, POST = 1 };
    // The largest reply body a request accepts unless its caller sets another.
    static constexpr size_t kDefaultMaxBodyBytes = 32u * 1024u * 1024u;
    // The limit of a request whose reply is read as JSON: such a reply is parsed on the main thread.
    static constexpr size_t kMaxJsonBodyBytes = 2u * 1024u * 1024u;

    // Autoreleased, with the multipart content type prepared. Only method 1 is sent as POST.
    static KDHttpRequest* create(uint32_t method, const std::string& url);
    const char* getClassName() const override;

    // The first part sets the header "Content-Type" to the multipart type. A file part is kept only
    // when its file exists, a text part always, a part of another kind never.
    void addPart(const Part& part);
    // Retains the new object, then releases the previous one.
    void setUserObject(engine::Ref* object);
    engine::Ref* getUserObject() const { return _userObject; }
    // Retains the new parent, then releases the previous one.
    void setParentRequest(KDHttpRequest* parent);
    KDHttpRequest* getParentRequest() const { return _parentRequest; }
    void setDownloadPath(const std::string& path) { downloadPath = path; }

    // Sends with the completion and a time-out in whole seconds (the fraction is dropped; what it bounds
    // is told at KDHttpClient::transmit). A completion
    // of an earlier send that has not been delivered yet is called first with a null response; its
    // reply is then dropped. The request holds itself until its reply has been delivered.
    void send(const Completion& completion, double timeoutSeconds);
    // The URL as the log may show it: without query and fragment, or the text a caller set for a URL
    // whose path holds a secret.
    std::string getLoggableUrl() const;

    // Called by the HTTP layer on the main thread with the reply of the send numbered `sendNumber`.
    void deliver(KDHttpResponse* response, uint32_t sendNumber);
    uint32_t getSendNumber() const { return _sendNumber; }

    uint32_t method = GET;
    std::string url;
    // When set, a body of at least one byte in a reply with a status of 1 to 299 is also written here:
    // first to downloadPath + ".part", which then replaces the file. Any other reply leaves the file as
    // it was.
    std::string downloadPath;
    size_t maxBodyBytes = kDefaultMaxBodyBytes;   // a longer body is refused (the response says tooLarge)
    std::string body;           // POST data of a request without parts
    std::map<std::string, std::string> headers;   // sent after the client's default headers
    KDHttpMultipart multipart;
    std::string userString;
    int32_t tag = 0;
    Completion callback;
    bool sent = false;          // handed to the engine (stays false offline)
    int32_t number = 0;
    uint64_t callGeneration = 0;   // which call of its caller the reply belongs to
    std::string loggedUrl;      // what the log shows in place of a URL that holds a secret
    // The client's default headers go with a request to the API server unless this is cleared (an
    // upload to a storage URL the server named gets none of them, wherever it points).
    bool withDefaultHeaders = true;

protected:
    KDHttpRequest(uint32_t method, const std::string& url);
    ~KDHttpRequest() override;

private:
    engine::Ref* _userObject = nullptr;        // retained
    KDHttpRequest* _parentRequest = nullptr;   // retained
    uint32_t _sendNumber = 0;
    bool _inFlight = false;   // a send is outstanding and holds one reference
};
