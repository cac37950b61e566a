// The shared works tab against the in-process fake server: when its list asks the server.
#include "home/HomeSceneShared.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "home/HomeFixture.h"
#include "home/HomeProjectSelectorShared.h"
#include "support/FakeServerConnection.h"
#include "ui/KDButton.h"

using testing_support::FakeHttpServer;

namespace {

const char* const kWorks = R"({"current_page":"1","total_pages":"1","projects":[
  {"id":"30000001","name":"Rocket","author":"Ann","thumbnail":"/thumbs/1.png","time":"3"},
  {"id":"30000002","name":"Moon","author":"Ann","thumbnail":"/thumbs/2.png","time":"2"}]})";

class HomeSceneSharedTest : public HomeFixture {
protected:
    void SetUp() override {
        HomeFixture::SetUp();
        api.route("GET", "/api/v1(/apps/[^/]+)?/works", [this](const FakeHttpServer::Request& request) {
            ++listRequests;
            idsAsked = idsAsked || request.query.find("shared_project_ids") != std::string::npos;
            return FakeHttpServer::Reply{200, {}, kWorks};
        });
        api.route("GET", "/thumbs/.*", [](const FakeHttpServer::Request&) {
            return FakeHttpServer::Reply{200, {}, "picture"};
        });
        ASSERT_TRUE(testing_support::connectToFakeServer(api));
        user()->signedIn = true;
        user()->allowSharing = true;
    }
    void TearDown() override {
        finishTasks();
        if (auto* tab = running<HomeSceneShared>()) tab->list->stop();
        api.stop();
        testing_support::disconnectFromFakeServer();
        HomeFixture::TearDown();
    }

    static std::set<std::string> shownNames(HomeSceneShared* tab) {
        std::set<std::string> names;
        for (const auto& [project, cell] : tab->list->cells) names.insert(project->getName());
        return names;
    }

    FakeHttpServer api;
    std::atomic<int> listRequests{0};
    std::atomic<bool> idsAsked{false};
};

// Leaving the coding screen makes the tab it goes back to at once but puts it on screen only when its own
// exit has finished, some frames later: the tab asks for its list then, and only then.
TEST_F(HomeSceneSharedTest, ATabShownFramesAfterItsMakingLoadsItsListOnceOnScreen) {
    struct Case {
        const char* what;
        std::vector<int> ids;
    };
    for (const Case& c : {Case{"the plain list", {}}, Case{"a search by work ids", {30000001, 30000002}}}) {
        SCOPED_TRACE(c.what);
        show(engine::Scene::create());   // the coding screen, still running
        listRequests = 0;
        idsAsked = false;
        engine::Scene* made = HomeSceneShared::createScene(false, "", "", "", c.ids);
        made->retain();
        frames(5);
        finishTasks();
        EXPECT_EQ(listRequests, 0) << "a tab not yet on screen asked for its list";

        engine::Director::getInstance()->replaceScene(made);
        made->release();
        ASSERT_TRUE(runUntil([] {
            auto* tab = running<HomeSceneShared>();
            return tab && !tab->list->busyDialog && tab->list->cells.size() == 2;
        }));
        HomeSceneShared* tab = running<HomeSceneShared>();
        EXPECT_EQ(shownNames(tab), (std::set<std::string>{"Rocket", "Moon"}));
        EXPECT_EQ(listRequests, 1);
        EXPECT_EQ(idsAsked, !c.ids.empty());
        // The first page of the first review set: the back arrow leads nowhere.
        EXPECT_FALSE(tab->list->previousButton->enabled);
        tab->list->stop();
    }
}

}  // namespace
