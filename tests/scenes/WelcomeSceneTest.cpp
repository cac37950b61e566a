// Choosing a user through the welcome base: offline, refused names, the sign-in's update offer and error
// against the fake server, and a preparation that outlives the director.
#include "scenes/WelcomeScene.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "engine/2d/Label.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "scenes/WelcomeFixture.h"
#include "scenes/WelcomeStartScene.h"
#include "foundation/Settings.h"
#include "services/KDHttpClient.h"
#include "services/KDUser.h"
#include "support/FakeHttpServer.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"

using testing_support::FakeHttpServer;

namespace {

// A welcome screen with nothing on it but what the base gives.
class PlainWelcomeScene : public WelcomeScene {
public:
    // Gives the tests a concrete screen to open; what they see on it comes from WelcomeScene.
    static engine::Scene* createScene() { return wrapInScene(new PlainWelcomeScene()); }
};

class WelcomeSceneTest : public WelcomeFixture {
protected:
    // The connection check and the loopback permission belong to the process, so they are put back
    // even for tests that never called useServer().
    void TearDown() override {
        KDHttpClient* client = KDHttpClient::getInstance();
        client->setConnectionCheck(nullptr);
        KDHttpClient::setLoopbackHttpAllowed(false);
        WelcomeFixture::TearDown();
    }
    PlainWelcomeScene* open() {
        show(PlainWelcomeScene::createScene());
        return running<PlainWelcomeScene>();
    }
    // Sign-ins reach the fake server.
    void useServer() {
        ASSERT_TRUE(api.start());
        Settings* settings = Settings::getInstance();
        settings->useCloud = 1;
        settings->apiBaseUrl = api.url("");
        KDHttpClient::setLoopbackHttpAllowed(true);
        KDHttpClient::getInstance()->setConnectionCheck([] { return true; });
    }
    // The server answers a new user's sign-up with the reply.
    void signUpReply(int status, const std::string& body) {
        FakeHttpServer::Reply reply;
        reply.status = status;
        reply.body = body;
        reply.contentType = "application/json";
        api.setReply("POST", "/api/v1/users/sign_up", reply);
    }
    // Chooses the user as the list does; `ready` counts the continuation's runs.
    void choose(WelcomeScene* screen, const std::string& name) {
        // The busy dialog is opened by the caller and not by selectUser(), which is why a refusal
        // is also checked for having closed it.
        screen->showBusy("Loading");
        // The continuation captures the fixture and not the screen, so the count stays readable
        // after the screen has gone.
        screen->selectUser(name, [this] { ++ready; });
    }
    // Steps frames until the condition holds, the worker's work done first.
    static bool until(const std::function<bool()>& condition) {
        return testing_support::stepFramesUntil([&condition] {
            // Waiting in each step lets the worker's results be posted before the condition is
            // read, so the outcome depends less on how fast the worker runs.
            KDProjectTaskQueue::shared().waitUntilIdle();
            return condition();
        });
    }
    // Buttons come in the order in which they were added to the dialog's content; press() counts
    // from 0 in that order.
    static std::vector<KDButton*> buttonsOf(KDDialogBox* dialog) {
        std::vector<KDButton*> buttons;
        for (engine::Node* child : dialog->content->getChildren()) {
            if (auto* button = dynamic_cast<KDButton*>(child)) buttons.push_back(button);
        }
        return buttons;
    }
    void press(KDDialogBox* dialog, size_t index) {
        std::vector<KDButton*> buttons = buttonsOf(dialog);
        // Stops before the index is used when a dialog has fewer buttons than expected. The ASSERT
        // ends this helper alone, and the test goes on.
        ASSERT_LT(index, buttons.size());
        tap(buttons[index]);
        frames(1);
    }

    FakeHttpServer api;
    int ready = 0;
};

// The username is set at once by the choice, before the preparation ends; the continuation follows
// later and runs once. Afterwards the stored callback must be empty, so that it can't run again or
// keep what it captured.
TEST_F(WelcomeSceneTest, OfflineTheChosenUserIsReadyWithoutADialog) {
    PlainWelcomeScene* screen = open();
    ASSERT_NE(screen, nullptr);
    choose(screen, "Ken");
    EXPECT_EQ(context.username, "Ken");
    ASSERT_TRUE(waitForPreparation(screen));
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(screen->primaryDialog, nullptr);
    EXPECT_EQ(screen->alertDialog, nullptr);
    EXPECT_FALSE(screen->onUserReady);
    EXPECT_TRUE(std::filesystem::exists(usersDirectory + "/Ken/userdata/projects.db"));
    KDUser* user = context.getUser("Ken");
    ASSERT_NE(user, nullptr);
    EXPECT_FALSE(user->signedIn);
}

// Covers an empty name, the two dot names, both kinds of slash, a NUL and 256 characters, one more
// than the 255 bytes a file name may usually have. Each is refused at once, before any
// preparation, and the username chosen earlier stays "Hana".
TEST_F(WelcomeSceneTest, ANameThatCannotBeAFolderIsRefused) {
    context.setUsername("Hana");
    PlainWelcomeScene* screen = open();
    ASSERT_NE(screen, nullptr);
    for (const std::string& name : {std::string(""), std::string("."), std::string(".."), std::string("a/b"),
                                    std::string("a\\b"), std::string("..\\x"), std::string("x\0y", 3),
                                    std::string(256, 'a')}) {
        choose(screen, name);
        EXPECT_FALSE(screen->preparing) << name;
        EXPECT_EQ(screen->busyDialog, nullptr) << name;
        ASSERT_NE(screen->primaryDialog, nullptr) << name;
        ASSERT_NE(screen->primaryDialog->messageLabel, nullptr);
        // The label shows a text up to a NUL.
        EXPECT_EQ(screen->primaryDialog->messageLabel->getString(), name.c_str() + std::string(" already exists"));
        press(screen->primaryDialog, 0);
        EXPECT_EQ(screen->primaryDialog, nullptr) << name;
        EXPECT_EQ(context.username, "Hana") << name;
    }
    // Gives a wrongly queued continuation the chance to run before the count is read.
    frames(2);
    EXPECT_EQ(ready, 0);
    EXPECT_EQ(userFolders(), std::set<std::string>{});
}

TEST_F(WelcomeSceneTest, AReplacedScreenDropsItsContinuation) {
    PlainWelcomeScene* screen = open();
    ASSERT_NE(screen, nullptr);
    // Showing another scene drops the director's hold on this one; the extra reference keeps the
    // object alive so that its state can still be read. It is given back at the end.
    screen->retain();
    choose(screen, "Ken");
    show(WelcomeStartScene::createScene());
    // The preparation still runs to its end on the replaced screen. What is dropped is the
    // continuation, which would otherwise act although the player is elsewhere.
    ASSERT_TRUE(waitForPreparation(screen));
    frames(2);
    EXPECT_EQ(ready, 0);
    EXPECT_NE(running<WelcomeStartScene>(), nullptr);
    screen->release();
}

// Each reply holds both an update address and an error. The offer appears for all four cases, yet
// a page is opened only for the https address with the first button. Whatever is pressed, the user
// becomes ready, and the error in the same reply is not shown.
TEST_F(WelcomeSceneTest, TheUpdateOfferOpensOnlyAnHttpsPageAndHidesTheError) {
    struct Case {
        const char* appUrl;
        size_t button;
        bool opened;
    };
    useServer();
    for (const Case& c : {Case{"https://kodara.test/update", 0, true}, Case{"https://kodara.test/update", 1, false},
                          Case{"http://kodara.test/update", 0, false}, Case{"file:///tmp/Setup.exe", 0, false}}) {
        signUpReply(200, std::string("{\"app_url\":\"") + c.appUrl + "\",\"error\":\"Server trouble\"}");
        PlainWelcomeScene* screen = open();
        ASSERT_NE(screen, nullptr);
        // The counter grows by one per case, so it also yields a new name each time, user0 to
        // user3. A new user is needed because the prepared reply is for sign-ups.
        const int before = ready;
        // The launcher keeps its list across the cases, so a case compares with the length it
        // found.
        const size_t startedBefore = launcher.started().size();
        choose(screen, std::string("user") + std::to_string(before));
        ASSERT_TRUE(until([screen] { return screen->primaryDialog != nullptr; })) << c.appUrl;
        ASSERT_NE(screen->primaryDialog->messageLabel, nullptr);
        EXPECT_EQ(screen->primaryDialog->messageLabel->getString(), "Update the app?");
        // The offer comes in the middle of the preparation, so the busy dialog must still be there
        // beneath it.
        EXPECT_NE(screen->busyDialog, nullptr);
        press(screen->primaryDialog, c.button);
        ASSERT_TRUE(waitForPreparation(screen)) << c.appUrl;
        EXPECT_EQ(ready, before + 1) << c.appUrl;
        EXPECT_EQ(screen->alertDialog, nullptr) << c.appUrl;
        const std::vector<std::vector<std::string>> started = launcher.started();
        ASSERT_EQ(started.size(), startedBefore + (c.opened ? 1 : 0)) << c.appUrl;
        if (c.opened) {
            // The address is passed as an argument of its own, not as part of a command line.
            EXPECT_EQ(started.back(), (std::vector<std::string>{"xdg-open", c.appUrl}));
        }
    }
}

// The server's text is shown in an alert, and the preparation waits for it: the count is still 0
// while the alert is open and 1 after it is closed. The user is then usable but not signed in.
TEST_F(WelcomeSceneTest, ASignInErrorIsShownAndTheUserWorksOffline) {
    useServer();
    signUpReply(403, "{\"error\":\"This nickname is not allowed\"}");
    PlainWelcomeScene* screen = open();
    ASSERT_NE(screen, nullptr);
    choose(screen, "Ken");
    ASSERT_TRUE(until([screen] { return screen->alertDialog != nullptr; }));
    ASSERT_NE(screen->alertDialog->titleLabel, nullptr);
    EXPECT_EQ(screen->alertDialog->titleLabel->getString(), "Error");
    EXPECT_EQ(screen->alertDialog->messageLabel->getString(), "This nickname is not allowed");
    EXPECT_EQ(ready, 0);
    press(screen->alertDialog, 0);
    EXPECT_EQ(screen->alertDialog, nullptr);
    ASSERT_TRUE(waitForPreparation(screen));
    EXPECT_EQ(ready, 1);
    EXPECT_FALSE(context.getUser("Ken")->signedIn);
}

// The worker's rebuild ends after the director has gone (the program closing while a user is chosen):
// the sign-in it posts is dropped unrun, and destroying it lets go of the screen and the user.
TEST_F(WelcomeSceneTest, APreparationThatOutlivesTheDirectorLetsGoOfTheScreenAndTheUser) {
    PlainWelcomeScene* screen = open();
    ASSERT_NE(screen, nullptr);
    KDUser* user = context.getUser("Ken");
    ASSERT_NE(user, nullptr);
    // Taken before the choice, as the number to return to: a higher count at the end would mean
    // that the dropped work still holds the user.
    const unsigned int userReferences = user->getReferenceCount();
    // Keeps the screen alive past the director, so that its count can be read at the end. By then
    // this should be the one reference left.
    screen->retain();
    // The store's worker is serial: the preparation waits behind this until the director is gone.
    std::promise<void> directorGone;
    // A shared_future keeps the lambda below copyable, which a plain future would not.
    std::shared_future<void> gone = directorGone.get_future().share();
    KDProjectTaskQueue::shared().post([gone] { gone.wait(); });
    choose(screen, "Ken");
    // Has to come before set_value(). Were the worker released first, the preparation could post
    // its sign-in to a director that still exists, and the case would not be tested.
    engine::Director::destroyInstance();
    directorGone.set_value();
    KDProjectTaskQueue::shared().waitUntilIdle();
    // The call reports false when there is no director to take the function, so an empty function
    // serves as a probe.
    EXPECT_FALSE(engine::Director::performInMainThread(std::function<void()>())) << "the worker made a director";
    engine::Director::destroyInstance();   // without a director: destroys what was dropped
    EXPECT_EQ(screen->getReferenceCount(), 1u);
    EXPECT_EQ(user->getReferenceCount(), userReferences);
    EXPECT_EQ(ready, 0);
    screen->release();
}

}  // namespace
