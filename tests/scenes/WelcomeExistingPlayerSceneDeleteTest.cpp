// Deleting a user from the user list: the question offline and online, the typed confirmation, the
// withdrawal with the user's own credentials against the fake server, and what is left afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/2d/Label.h"
#include "engine/2d/Menu.h"
#include "engine/2d/MenuItem.h"
#include "foundation/Settings.h"
#include "scenes/WelcomeExistingPlayerScene.h"
#include "scenes/WelcomeFixture.h"
#include "services/KDHttpClient.h"
#include "services/KDUser.h"
#include "support/FakeHttpServer.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDInputBox.h"
#include "ui/KDMenu.h"

using testing_support::FakeHttpServer;

namespace {

// Works on the list scene as a user does: tap the icon, choose a row, type the name where it is
// asked for, then step frames until the folder is gone. The fake server records what was sent,
// which lets the tests prove silence as well as the right requests.
class WelcomeExistingPlayerSceneDeleteTest : public WelcomeFixture {
protected:
    void SetUp() override {
        WelcomeFixture::SetUp();
        // Search text, sort mode and scroll position are static and survive a scene, so a value
        // left by another test could hide or reorder the cells.
        WelcomeExistingPlayerScene::userSearchText.clear();
        WelcomeExistingPlayerScene::userListSortMode = WelcomeExistingPlayerScene::NO_ORDER;
        WelcomeExistingPlayerScene::userListScrollX = 0;
    }
    void TearDown() override {
        KDHttpClient* client = KDHttpClient::getInstance();
        // The client and the settings are shared by the whole program; what useServer and the
        // tests changed is undone here even when a test stops early.
        client->setConnectionCheck(nullptr);
        KDHttpClient::setLoopbackHttpAllowed(false);
        Settings::getInstance()->teacherMode = 0;
        WelcomeFixture::TearDown();
    }
    void useServer() {
        ASSERT_TRUE(api.start());
        Settings* settings = Settings::getInstance();
        settings->useCloud = 1;
        settings->apiBaseUrl = api.url("");
        // The fake server speaks plain HTTP on this machine, which has to be allowed explicitly,
        // and the connection check is answered with true so that no real network is needed.
        KDHttpClient::setLoopbackHttpAllowed(true);
        KDHttpClient::getInstance()->setConnectionCheck([] { return true; });
    }
    WelcomeExistingPlayerScene* open() {
        show(WelcomeExistingPlayerScene::createScene());
        return running<WelcomeExistingPlayerScene>();
    }
    // Finds the cell by the user's name and then the icon inside it, named for example
    // "delete:Ken". Null means there is no such cell or its content has no such button.
    static KDButton* deleteIconOf(WelcomeExistingPlayerScene* screen, const std::string& name) {
        for (KDButton* cell : screen->cells) {
            if (cell->getName() != name) continue;
            return dynamic_cast<KDButton*>(cell->getContent()->getChildByName("delete:" + name));
        }
        return nullptr;
    }
    // Collects only the children that are menu items, in menu order; a missing dialog or menu
    // gives an empty list.
    static std::vector<engine::MenuItem*> menuItems(KDDialogBox* dialog) {
        std::vector<engine::MenuItem*> items;
        if (dialog == nullptr || dialog->menu == nullptr) return items;
        for (engine::Node* child : dialog->menu->getChildren()) {
            if (auto* item = dynamic_cast<engine::MenuItem*>(child)) items.push_back(item);
        }
        return items;
    }
    static std::vector<int> tagsOf(KDDialogBox* dialog) {
        std::vector<int> tags;
        for (engine::MenuItem* item : menuItems(dialog)) tags.push_back(item->getTag());
        return tags;
    }
    // Taps the delete icon and chooses the menu row of the tag.
    void choose(WelcomeExistingPlayerScene* screen, const std::string& name, int tag) {
        KDButton* icon = deleteIconOf(screen, name);
        ASSERT_NE(icon, nullptr);
        tap(icon);
        frames(1);
        // The loop returns straight after activate, because the action may close the dialog and
        // with it the remaining items.
        for (engine::MenuItem* item : menuItems(KDDialogBox::topmost())) {
            if (item->getTag() == tag) {
                item->activate();
                frames(1);
                return;
            }
        }
        FAIL() << "no row " << tag;
    }
    void confirm(WelcomeExistingPlayerScene* screen, const std::string& typed) {
        ASSERT_NE(screen->inputBox, nullptr);
        screen->inputBox->setText(typed);
        // The callback is copied before the dialog is closed, so that it can still be called
        // whatever closing does to the member. It gets the typed text just as it is, including
        // spaces.
        auto callback = screen->inputCallback;
        screen->closeDialog();
        if (callback) callback(typed);
    }
    bool deleted(WelcomeExistingPlayerScene* screen, const std::string& name) {
        // Deletion takes several frames, so both conditions are awaited: the busy dialog has gone
        // and the folder no longer exists.
        return testing_support::stepFramesUntil([this, screen, name] {
            return screen->busyDialog == nullptr && !std::filesystem::exists(usersDirectory + "/" + name);
        });
    }

    FakeHttpServer api;
};

TEST_F(WelcomeExistingPlayerSceneDeleteTest, OfflineOnlyTheExactNicknameDeletesTheUserAndNothingIsSent) {
    makeUserFolder("Ken");
    makeUserFolder("Mia");
    context.setUsername("Ken");
    WelcomeExistingPlayerScene* screen = open();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(deleteIconOf(screen, "Ken"), nullptr);
    tap(deleteIconOf(screen, "Ken"));
    frames(1);
    // Offline there is no row for withdrawing the shared projects, as that needs the server.
    EXPECT_EQ(tagsOf(KDDialogBox::topmost()),
              (std::vector<int>{WelcomeExistingPlayerScene::DELETE_KEEP_SHARING, WelcomeExistingPlayerScene::DELETE_NO}));
    // The menu was opened only to read its rows; choose taps the icon again and must find no
    // dialog in the way.
    KDDialogBox::closeTopmost();

    choose(screen, "Ken", WelcomeExistingPlayerScene::DELETE_NO);
    EXPECT_EQ(screen->primaryDialog, nullptr);
    // Different case, a trailing space and an empty text are all refused, which shows that the
    // name is neither folded nor trimmed before it is compared.
    for (const std::string typed : {"ken", "Ken ", ""}) {
        choose(screen, "Ken", WelcomeExistingPlayerScene::DELETE_KEEP_SHARING);
        ASSERT_NE(screen->primaryDialog, nullptr);
        EXPECT_NE(screen->primaryDialog->messageLabel->getString().find(
                      "All shared projects of this user will continue to be shared."),
                  std::string::npos);
        confirm(screen, typed);
        frames(2);
        EXPECT_TRUE(std::filesystem::exists(usersDirectory + "/Ken")) << typed;
    }
    choose(screen, "Ken", WelcomeExistingPlayerScene::DELETE_KEEP_SHARING);
    confirm(screen, "Ken");
    ASSERT_TRUE(deleted(screen, "Ken"));
    EXPECT_EQ(userFolders(), (std::set<std::string>{"Mia"}));
    // Ken was the current user, so deleting the folder must also clear the current name and drop
    // the cached user object.
    EXPECT_EQ(context.getUsername(), "");
    EXPECT_EQ(context.users.count("Ken"), 0u);
    // One cell is Mia's; the other belongs to no user folder, since Mia's is the only one left.
    ASSERT_EQ(screen->cells.size(), 2u);
    EXPECT_EQ(screen->cells[0]->getName(), "Mia");
}

TEST_F(WelcomeExistingPlayerSceneDeleteTest, StoppingTheSharingSignsTheUserInAndWithdrawsWithItsOwnToken) {
    useServer();
    makeUserFolder("Ken");
    KDUser* ken = context.getUser("Ken");
    ken->nickname = "Ken";
    // The server id marks the user as having an account; it returns as "username" in the
    // withdrawal request.
    ken->setServerUserId("u-7");
    FakeHttpServer::Reply signedIn;
    signedIn.body = "{}";
    signedIn.contentType = "application/json";
    // The token in this header is what the withdrawal must carry later, which ties the two
    // requests together.
    signedIn.headers.push_back({"X-API-TOKEN", "ken-token"});
    api.setReply("POST", "/api/v1/users/sign_in", signedIn);
    FakeHttpServer::Reply gone;
    // The withdrawal is made to fail, so the test covers the request and the deletion despite the
    // error at once.
    gone.status = 500;
    api.setReply("POST", "/api/v1/users/withdraw", gone);
    Settings::getInstance()->teacherMode = 2;   // no typed confirmation

    WelcomeExistingPlayerScene* screen = open();
    ASSERT_NE(screen, nullptr);
    tap(deleteIconOf(screen, "Ken"));
    frames(1);
    EXPECT_EQ(tagsOf(KDDialogBox::topmost()),
              (std::vector<int>{WelcomeExistingPlayerScene::DELETE_AND_UNSHARE, WelcomeExistingPlayerScene::DELETE_KEEP_SHARING,
                                WelcomeExistingPlayerScene::DELETE_NO}));
    KDDialogBox::closeTopmost();
    choose(screen, "Ken", WelcomeExistingPlayerScene::DELETE_AND_UNSHARE);
    EXPECT_EQ(screen->primaryDialog, nullptr);
    // A failed withdrawal still deletes the local user.
    ASSERT_TRUE(deleted(screen, "Ken"));
    const std::vector<FakeHttpServer::Request> requests = api.requests();
    // Exactly two requests in this order: the withdrawal needs the token that only signing in
    // provides.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/api/v1/users/sign_in");
    EXPECT_EQ(requests[1].path, "/api/v1/users/withdraw");
    // Compared as parsed JSON, so the order of the keys and the spacing do not matter.
    EXPECT_EQ(nlohmann::json::parse(requests[1].body), (nlohmann::json{{"nickname", "Ken"}, {"username", "u-7"}}));
    const std::vector<std::string> cookies = requests[1].headerValues("X-Cookiez");
    ASSERT_EQ(cookies.size(), 1u);
    // The token must be Ken's own from the sign-in reply, sent in a single X-Cookiez header; find
    // allows other values beside it.
    EXPECT_NE(cookies[0].find("api_token=ken-token"), std::string::npos);
    EXPECT_EQ(context.users.count("Ken"), 0u);
}

TEST_F(WelcomeExistingPlayerSceneDeleteTest, KeepingTheSharingOrAUserWithoutAccountSendsNothing) {
    useServer();
    makeUserFolder("Ken");
    makeUserFolder("Mia");
    // Only Ken gets a server id. Ken has an account but keeps the sharing, Mia asks to stop it but
    // has no account, so neither deletion has anything to send.
    context.getUser("Ken")->setServerUserId("u-7");
    // With this mode no name has to be typed, so choosing the row starts the deletion directly.
    Settings::getInstance()->teacherMode = 2;
    WelcomeExistingPlayerScene* screen = open();
    ASSERT_NE(screen, nullptr);
    choose(screen, "Ken", WelcomeExistingPlayerScene::DELETE_KEEP_SHARING);
    ASSERT_TRUE(deleted(screen, "Ken"));
    choose(screen, "Mia", WelcomeExistingPlayerScene::DELETE_AND_UNSHARE);
    ASSERT_TRUE(deleted(screen, "Mia"));
    EXPECT_TRUE(api.requests().empty());
    EXPECT_TRUE(userFolders().empty());
}

TEST_F(WelcomeExistingPlayerSceneDeleteTest, ForgettingAUserEndsItsUsagePeriodBeforeItGoes) {
    makeUserFolder("Ken");
    KDUser* ken = context.getUser("Ken");
    // Keeps the object alive past forgetUser, which drops it from the context; without the extra
    // reference the checks below would read freed memory. The release at the end gives it back.
    ken->retain();
    KDUsageManager* usage = ken->getUsageManager();
    ASSERT_NE(usage, nullptr);
    ken->signIn([](bool, const std::string&, const std::string&) {});
    ASSERT_NE(ken->peekUsageManager(), nullptr);
    context.forgetUser("Ken");
    // Looks with peekUsageManager, which can report that there is none, to see that the manager is
    // gone while the user object still exists.
    EXPECT_EQ(ken->peekUsageManager(), nullptr);
    EXPECT_EQ(context.users.count("Ken"), 0u);
    ken->release();
}

}  // namespace
