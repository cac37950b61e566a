// FuzzReplies: what the harnesses of server replies share: an application context with one signed-in
// user, "fuzz", whose folders lie in the scratch folder, a headless director for what the readers post
// to the main thread, and replies of the API server carrying the input. Offline: nothing a reader sends
// leaves the process. Header-only, for harnesses of the services layer and above; one per process.
#pragma once
#include <cstdint>
#include <string>

#include "engine/testing/HeadlessDirector.h"
#include "foundation/KDAppContext.h"
#include "foundation/KDObject.h"
#include "foundation/Settings.h"
#include "fuzz/FuzzSupport.h"
#include "services/KDHttpRequest.h"
#include "services/KDHttpResponse.h"
#include "services/KDSession.h"
#include "services/KDUser.h"

namespace fuzz_support {

class ReplyContext : public KDAppContext, public KDSession {
public:
    ReplyContext() {
        engine::HeadlessDirector::setUp();
        Settings::setDocumentsDirectory(scratchFolder() + "/documents");
        Settings* settings = Settings::getInstance();
        settings->useCloud = 0;
        settings->apiBaseUrl = "https://api.kodara.test";
        setUsersDirectory(scratchFolder() + "/users");
        setUserDataDirectory(scratchFolder() + "/userdata");
        KDAppContext::install(this);
        KDSession::install(this);
        user = new KDUser("fuzz");
        user->loadSettings();
        user->signedIn = true;
    }
    KDUser* getUser(const std::string& name) override { return name == "fuzz" ? user : nullptr; }
    KDUser* getCurrentUser() override { return user; }
    std::string getUsername() const override { return "fuzz"; }

    KDUser* user = nullptr;   // one reference, kept for the process
};

inline ReplyContext& replyContext() {
    static auto* context = new ReplyContext();
    return *context;
}

// The API server's reply to a request of the method and tag: the status and the bytes as its body. Autoreleased.
inline KDHttpResponse* apiReply(uint32_t method, int32_t tag, int32_t status, const std::string& body) {
    KDHttpRequest* request = KDHttpRequest::create(method, Settings::getInstance()->apiBaseUrl + "/api/v1/fuzz");
    request->tag = tag;
    KDHttpResponse* response = KDHttpResponse::create(request);
    response->status = status;
    response->fromApiServer = true;
    if (!body.empty()) response->setBody(body.data(), body.size());
    return response;
}

// Ends an input: what the reader posted to the main thread runs, and the autoreleased objects go.
inline void endInput() {
    engine::HeadlessDirector::stepFrames(1);
    KDObject::drainAutoreleasePool();
}

}  // namespace fuzz_support
