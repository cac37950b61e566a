// Reporting a shared work and blocking its author from the project menu of the shared works list, against
// the fake API server: the report form refuses an empty reason, sends the report and hides the work once
// the server took it (a refused report says so and hides nothing); blocking leaves every work of the
// author out of the lists built afterwards, and unblocking brings them back.
#include "home/HomeProjectSelectorShared.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/2d/Label.h"
#include "engine/2d/MenuItem.h"
#include "engine/base/Director.h"
#include "home/HomeFixture.h"
#include "home/HomeSceneShared.h"
#include "services/KDUserBlockReportManager.h"
#include "support/FakeServerConnection.h"
#include "support/NodeSearch.h"
#include "ui/KDButton.h"
#include "ui/KDInputBox.h"
#include "ui/KDMenu.h"

using engine::Size;
using testing_support::FakeHttpServer;

using testing_support::findNamed;

namespace {

// Two works share Ann's report token and one belongs to Ben. This is what tells the two actions
// apart: reporting "Rocket" must leave "Moon" in place, while blocking Ann must remove both. The
// single page lets one request bring the whole list.
const char* const kWorks = R"({"current_page":"1","total_pages":"1","projects":[
  {"id":"30000001","name":"Rocket","author":"Ann","report_token":"annreport","thumbnail":"/thumbs/1.png","time":"3"},
  {"id":"30000002","name":"Moon","author":"Ann","report_token":"annreport","thumbnail":"/thumbs/2.png","time":"2"},
  {"id":"30000003","name":"Garden","author":"Ben","report_token":"benreport","thumbnail":"/thumbs/3.png","time":"1"}]})";

class HomeProjectSelectorReportTest : public HomeFixture {
protected:
    // The routes are in place before the client is connected to the fake server. The user is
    // signed in and allowed to share, the state in which the tests open the list.
    void SetUp() override {
        HomeFixture::SetUp();
        // The optional group lets the route answer both with and without an /apps/ segment in the
        // path.
        api.route("GET", "/api/v1(/apps/[^/]+)?/works", [](const FakeHttpServer::Request&) {
            return FakeHttpServer::Reply{200, {}, kWorks};
        });
        api.route("GET", "/thumbs/.*", [](const FakeHttpServer::Request&) {
            return FakeHttpServer::Reply{200, {}, "picture"};
        });
        // Reads `reportStatus` when a request arrives, not when the route is set up, so a test can
        // change the answer at any time before it sends a report.
        api.route("POST", "/api/v1/users/report", [this](const FakeHttpServer::Request&) {
            return FakeHttpServer::Reply{reportStatus, {}, reportStatus == 200 ? "{}" : R"({"error":"Busy."})"};
        });
        ASSERT_TRUE(testing_support::connectToFakeServer(api));
        user()->signedIn = true;
        user()->allowSharing = true;
        host = engine::Node::create();
        host->setContentSize(Size(800, 431));
        host->retain();
    }
    // Pending tasks are finished and the list is stopped while host and server still exist; only
    // then are the host released, the server stopped and the connection taken down.
    void TearDown() override {
        finishTasks();
        if (list) list->stop();
        host->release();
        api.stop();
        testing_support::disconnectFromFakeServer();
        HomeFixture::TearDown();
    }

    // A new shared works list, loaded from the server; the names of its works.
    std::set<std::string> loadList() {
        // The previous list is stopped and taken off the host first, so only one list loads at a
        // time. Calling this again is how the tests see the effect of a report or a block, since
        // those are applied when a list is built.
        if (list) {
            list->stop();
            list->removeFromParent();
        }
        list = HomeProjectSelectorShared::create(host, host, Size(600, 381), {"works"});
        EXPECT_NE(list, nullptr);
        if (!list) return {};
        manager()->setSelector("works");
        bool loaded = false;
        list->setLoadedCallback([&loaded](const std::vector<KDButton*>&) { loaded = true; });
        list->startLoading(false);
        // Loading finishes through the callback while frames run, so the cells may be read only
        // after this wait.
        EXPECT_TRUE(runUntil([&loaded] { return loaded; }));
        std::set<std::string> names;
        // The names go into a set, so the comparisons do not depend on the order of the cards.
        for (const auto& [project, cell] : list->cells) names.insert(project->getName());
        return names;
    }
    // The project comes from the current list's cells. Look it up again after loadList(), which
    // replaces that list, and do not keep the pointer.
    KDProjectRef* work(const std::string& name) {
        for (const auto& [project, cell] : list->cells) {
            if (project->getName() == name) return project;
        }
        ADD_FAILURE() << "no card of " << name;
        return nullptr;
    }
    // Chooses the item of the topmost menu dialog.
    static void choose(int tag) {
        // Works on whichever dialog is on top, so successive calls walk through nested menus:
        // first the action, then its confirmation. The frame run at the end lets the follow-up
        // dialog appear before the caller looks for it.
        KDDialogBox* menu = topDialog();
        ASSERT_NE(menu, nullptr);
        ASSERT_NE(menu->menu, nullptr);
        auto* item = dynamic_cast<engine::MenuItem*>(menu->menu->getChildByTag(tag));
        ASSERT_NE(item, nullptr) << tag;
        item->activate();
        frames(1);
    }
    // The report form of the kind opened from the work's menu, the reason typed and Report tapped.
    void report(KDProjectRef* project, int kind, const std::string& reason) {
        ASSERT_TRUE(list->onProjectMenuItem(project, HomeProjectSelector::BLOCK_OR_REPORT));
        // A fatal failure inside choose() only leaves choose(), so this wrapper is needed to stop
        // here as well. The tests wrap their calls to report() for the same reason.
        ASSERT_NO_FATAL_FAILURE(choose(kind));
        KDDialogBox* form = list->primaryDialog;
        ASSERT_NE(form, nullptr);
        auto* box = dynamic_cast<KDInputBox*>(findNamed(form, "reportReason"));
        auto* send = dynamic_cast<KDButton*>(findNamed(form, "reportSend"));
        ASSERT_NE(box, nullptr);
        ASSERT_NE(send, nullptr);
        EXPECT_EQ(box->maxLength, 255);
        // The text goes straight into the label without passing through keyboard input, which is
        // why the length limit is checked separately above.
        box->textLabel->setString(reason);
        send->notifyTapped();
        frames(1);
    }
    // The server also records the requests for works and thumbnails, so they are filtered by path.
    // The result covers the whole test: a count after a second report includes the first.
    std::vector<FakeHttpServer::Request> reports() {
        std::vector<FakeHttpServer::Request> found;
        for (const FakeHttpServer::Request& request : api.requests()) {
            if (request.path == "/api/v1/users/report") found.push_back(request);
        }
        return found;
    }
    // Waits for the report's outcome; the message it shows.
    std::string outcome() {
        // Both conditions are needed: while the request runs there is a busy dialog, and the
        // outcome can be read only once that is gone and a primary dialog is open.
        EXPECT_TRUE(runUntil([this] { return !list->busyDialog && list->primaryDialog; }));
        return list->primaryDialog && list->primaryDialog->messageLabel ? list->primaryDialog->messageLabel->getString()
                                                                         : std::string();
    }

    FakeHttpServer api;
    int reportStatus = 200;
    engine::Node* host = nullptr;
    HomeProjectSelectorShared* list = nullptr;
};

TEST_F(HomeProjectSelectorReportTest, AnotherUsersWorkOffersBlockOrReportInRed) {
    ASSERT_EQ(loadList(), (std::set<std::string>{"Rocket", "Moon", "Garden"}));
    const std::vector<KDMenuItem> items = list->projectMenuItems(work("Rocket"));
    // Searches by tag, so the place of the entry among the other items does not matter.
    auto entry = std::find_if(items.begin(), items.end(),
                              [](const KDMenuItem& item) { return item.tag == HomeProjectSelector::BLOCK_OR_REPORT; });
    ASSERT_NE(entry, items.end());
    EXPECT_EQ(entry->text, "Block or Report");
    EXPECT_EQ(entry->color, engine::Color3B::RED);

    ASSERT_TRUE(list->onProjectMenuItem(work("Rocket"), HomeProjectSelector::BLOCK_OR_REPORT));
    KDDialogBox* menu = topDialog();
    ASSERT_NE(menu, nullptr);
    std::vector<int> tags;
    // The children are compared in order, so the test fixes the sequence of the three entries as
    // well as their presence.
    for (engine::Node* item : menu->menu->getChildren()) tags.push_back(item->getTag());
    EXPECT_EQ(tags, (std::vector<int>{HomeProjectSelector::BLOCK_USER, HomeProjectSelector::REPORT_SPAM,
                                      HomeProjectSelector::REPORT_ABUSE}));
    menu->close(0);
    frames(1);
    EXPECT_TRUE(reports().empty()) << "closing the menu does nothing";
}

TEST_F(HomeProjectSelectorReportTest, AnAcceptedReportCarriesTheReasonAndHidesTheWorkOnly) {
    ASSERT_EQ(loadList().size(), 3u);
    ASSERT_NO_FATAL_FAILURE(report(work("Rocket"), HomeProjectSelector::REPORT_SPAM, ""));
    // The refusal uses a slot of its own, `alertDialog`, so it can lie over the form without
    // closing it and the user can still add a reason.
    ASSERT_NE(list->alertDialog, nullptr) << "an empty reason is refused";
    EXPECT_EQ(list->alertDialog->messageLabel->getString(), "Reason is empty.");
    EXPECT_NE(findNamed(list->primaryDialog, "reportReason"), nullptr) << "the form stays";
    // The alert and the form are closed one after the other, and a frame is run, so that the next
    // report can open its own form.
    list->alertDialog->close(0);
    list->primaryDialog->close(0);
    frames(1);
    EXPECT_TRUE(reports().empty());

    ASSERT_NO_FATAL_FAILURE(report(work("Rocket"), HomeProjectSelector::REPORT_ABUSE, "It says mean things"));
    EXPECT_EQ(outcome(), "Report: done");
    EXPECT_EQ(list->primaryDialog->titleLabel->getString(), "Report abusive behavior");
    ASSERT_EQ(reports().size(), 1u);
    // Parsed JSON objects are compared by content, so the order of keys in the body does not
    // matter, but types do: the project id and the reason must be sent as strings. The reason is
    // "2" for abuse and "1" for spam, as the next test shows.
    EXPECT_EQ(nlohmann::json::parse(reports()[0].body),
              (nlohmann::json{{"comment", "It says mean things"}, {"project_id", "30000001"}, {"reason", "2"},
                              {"token", "annreport"}}));
    EXPECT_EQ(user()->getUserBlockReportManager()->countBlockedUsers(), 0) << "a report blocks nobody";
    // The list is loaded again from a server that still sends all three works, so the missing one
    // was left out on this side.
    EXPECT_EQ(loadList(), (std::set<std::string>{"Moon", "Garden"})) << "the reported work is gone, its author stays";
}

TEST_F(HomeProjectSelectorReportTest, ARefusedOrUnsentReportSaysItFailedAndHidesNothing) {
    ASSERT_EQ(loadList().size(), 3u);
    // The route now answers with an error status and an error body; the message expected below is
    // the general failure text, not the server's.
    reportStatus = 503;
    ASSERT_NO_FATAL_FAILURE(report(work("Garden"), HomeProjectSelector::REPORT_SPAM, "spam"));
    EXPECT_EQ(outcome(), "Report: failed");
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(reports()[0].body)["reason"], "1");
    // Closes the failure message so that the second report can use the primary slot.
    list->closeDialog();

    // With the check answering false the report fails before it reaches the server, so the count
    // of requests stays at the 1 of the refused report.
    KDHttpClient::getInstance()->setConnectionCheck([] { return false; });
    ASSERT_NO_FATAL_FAILURE(report(work("Garden"), HomeProjectSelector::REPORT_SPAM, "spam"));
    EXPECT_EQ(outcome(), "Report: failed");
    EXPECT_EQ(reports().size(), 1u) << "offline: nothing reached the server";
    list->closeDialog();
    // The client is a shared instance, so the check must be put back: the reload on the next line
    // needs the server, and later tests would inherit the offline state.
    KDHttpClient::getInstance()->setConnectionCheck([] { return true; });
    EXPECT_EQ(loadList(), (std::set<std::string>{"Rocket", "Moon", "Garden"}));
}

TEST_F(HomeProjectSelectorReportTest, BlockingLeavesOutEveryWorkOfTheAuthorUntilUnblocked) {
    ASSERT_EQ(loadList().size(), 3u);
    ASSERT_TRUE(list->onProjectMenuItem(work("Moon"), HomeProjectSelector::BLOCK_OR_REPORT));
    ASSERT_NO_FATAL_FAILURE(choose(HomeProjectSelector::BLOCK_USER));
    // Choosing to block does not block yet: a confirmation is now on top, and the next choose()
    // acts on that one.
    ASSERT_NE(topDialog(), nullptr);
    EXPECT_EQ(topDialog()->messageLabel->getString(), "Are you sure to block this user?");
    ASSERT_NO_FATAL_FAILURE(choose(HomeProjectSelector::CONFIRM_NO));
    EXPECT_EQ(user()->getUserBlockReportManager()->countBlockedUsers(), 0) << "No changes nothing";

    // The list is not reloaded between the rounds, so the card of "Moon" is still there to be
    // blocked a second time.
    for (int round = 0; round < 2; ++round) {   // a second block of the same author adds no row
        ASSERT_TRUE(list->onProjectMenuItem(work("Moon"), HomeProjectSelector::BLOCK_OR_REPORT));
        ASSERT_NO_FATAL_FAILURE(choose(HomeProjectSelector::BLOCK_USER));
        ASSERT_NO_FATAL_FAILURE(choose(HomeProjectSelector::CONFIRM_YES));
        ASSERT_NE(list->primaryDialog, nullptr);
        EXPECT_EQ(list->primaryDialog->messageLabel->getString(), "Block: done\nAnn");
        list->closeDialog();
    }
    KDUserBlockReportManager* blocked = user()->getUserBlockReportManager();
    EXPECT_EQ(blocked->countBlockedUsers(), 1);
    // The block is stored under the report token, not the author's name; the name is only what the
    // message shows.
    EXPECT_TRUE(blocked->isBlockedUser("annreport"));
    EXPECT_EQ(loadList(), (std::set<std::string>{"Garden"}));

    blocked->unblockUser("annreport");
    EXPECT_EQ(loadList(), (std::set<std::string>{"Rocket", "Moon", "Garden"}));
}

// The tab comes again from home's tile, which replaces the running scene from a tap: its list loads
// once the tab runs, without the blocked author, and with her again after the unblock.
TEST_F(HomeProjectSelectorReportTest, TheTabOpenedFromHomeAgainShowsWhatTheBlocksLeave) {
    // Gives the director a running scene that is not the tab, so the first call below has
    // something to replace and cannot take an earlier tab for its own.
    show(engine::Scene::create());
    // Replaces the running scene with a new tab and waits until the running scene is that kind of
    // tab, its list is idle and it holds exactly `count` cells. The counts asked for are 3, 1 and
    // 3, each different from the one before, so the outgoing tab cannot satisfy the wait for its
    // successor.
    auto tabShows = [this](size_t count) {
        engine::Director::getInstance()->replaceScene(HomeSceneShared::createScene(false, "", "", "", {}));
        return runUntil([count] {
            auto* tab = dynamic_cast<HomeSceneShared*>(KDBaseScene::getRunningScene());
            return tab && tab->list && !tab->list->busyDialog && tab->list->cells.size() == count;
        });
    };
    EXPECT_TRUE(tabShows(3));
    // Blocks through the manager without touching the open tab; with Ann's two works left out,
    // only Ben's remains for the new one.
    user()->getUserBlockReportManager()->blockUser("annreport", "Ann");
    EXPECT_TRUE(tabShows(1));
    user()->getUserBlockReportManager()->unblockUser("annreport");
    EXPECT_TRUE(tabShows(3));
}

}  // namespace
