// FakeServerConnection: points the application's settings and HTTP client at a FakeHttpServer on the
// loopback address, as a signed-in child with sharing allowed would reach the real one, and back again.
// For tests that talk to the server; main thread.
#pragma once
#include "foundation/Settings.h"
#include "services/KDHttpClient.h"
#include "support/FakeHttpServer.h"

namespace testing_support {

// Starts the server and makes it the cloud the settings name, with sharing left to the user and the
// connection check always passing; false when the server cannot start.
inline bool connectToFakeServer(FakeHttpServer& server) {
    if (!server.start()) return false;
    Settings* settings = Settings::getInstance();
    settings->useCloud = 1;
    settings->apiBaseUrl = server.url("");
    settings->parentalControl.allow_sharing = -1;
    KDHttpClient::setLoopbackHttpAllowed(true);
    KDHttpClient::getInstance()->setConnectionCheck([] { return true; });
    return true;
}

inline void disconnectFromFakeServer() {
    KDHttpClient::getInstance()->setConnectionCheck(nullptr);
    KDHttpClient::setLoopbackHttpAllowed(false);
}

}  // namespace testing_support
