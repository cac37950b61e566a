// A launch address of a shared work, over an application with a signed-in user and the fake API server:
// a work the server does not know is reported and nothing opens. (tests/e2e/server.sh walks the
// download, the view and the opening against kodara-fake-server.)
#include "home/HomeScene.h"

#include <gtest/gtest.h>

#include <string>

#include "app/AppTestFixture.h"
#include "editor/KodaraScene.h"
#include "support/FrameStepping.h"
#include "services/KDUser.h"
#include "support/FakeHttpServer.h"
#include "support/FakeServerConnection.h"

using testing_support::FakeHttpServer;
using testing_support::stepFramesUntil;

namespace {

constexpr const char* kWork = "30000005";

// Leaves the status at the reply's default; a test that wants an error sets it on the returned
// object.
FakeHttpServer::Reply reply(const std::string& body, const char* type = "application/json") {
    FakeHttpServer::Reply made;
    made.body = body;
    made.contentType = type;
    return made;
}

class HomeSceneSharedWorkTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        startAsUser("taro");
        // A fatal failure here makes the test framework skip the test body, but TearDown still
        // runs.
        ASSERT_TRUE(testing_support::connectToFakeServer(api));
        KDUser* user = app->getCurrentUser();
        ASSERT_NE(user, nullptr);
        // The user's flags are set directly, so no sign-in exchange with the server is needed.
        user->signedIn = true;
        user->allowSharing = true;
    }

    void TearDown() override {
        // The application goes first, while the fake server is still connected.
        AppTest::TearDown();
        testing_support::disconnectFromFakeServer();
    }

    // Compares the whole path and ignores the HTTP method.
    size_t requestsTo(const std::string& path) {
        size_t count = 0;
        for (const FakeHttpServer::Request& request : api.requests()) count += request.path == path ? 1 : 0;
        return count;
    }

    void openAddress(const std::string& address) {
        // Queued before the scene is created, so the address is already waiting when the scene
        // starts.
        app->urlQueue.push_back(address);
        runScene(HomeScene::createScene());
    }

    FakeHttpServer api;
};

}  // namespace

TEST_F(HomeSceneSharedWorkTest, AWorkTheServerDoesNotKnowIsReportedAndNothingOpens) {
    // The optional group covers both "/api/v1/works" and "/api/v1/apps/7/works". The empty list
    // lets the listing succeed, leaving the view request as the one that fails.
    api.route("GET", "/api/v1(/apps/[^/]+)?/works", [](const FakeHttpServer::Request&) {
        return reply(R"({"projects":[],"current_page":"1","total_pages":"1"})");
    });
    FakeHttpServer::Reply missing = reply(R"({"error":"Not found."})");
    missing.status = 404;
    api.setReply("POST", std::string("/api/v1/works/view/") + kWork, missing);

    openAddress(std::string("makuvo:///works/") + kWork);
    auto* home = dynamic_cast<HomeScene*>(runningScreen());
    ASSERT_NE(home, nullptr);
    // Both conditions matter: the server counts the request before the reply has been handled, and
    // the busy dialog may also be absent before the request is sent.
    ASSERT_TRUE(stepFramesUntil([&] { return requestsTo(std::string("/api/v1/works/view/") + kWork) == 1 && !home->busyDialog; }));
    EXPECT_EQ(currentKodaraScene, nullptr);
    EXPECT_NE(home->primaryDialog, nullptr) << "no error was shown";
}
