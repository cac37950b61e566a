// SettingFlowFixture: the settings menu of a current user "kid" whose account requests go to a
// FakeHttpServer on the loopback address, with a documents folder and a caches folder of its own below the
// scratch folder. Helpers open the menu, run an entry and read the dialogs it shows.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "engine/2d/Label.h"
#include "engine/2d/MenuItem.h"
#include "foundation/Settings.h"
#include "platform/PlatformFunctions.h"
#include "scenes/SettingMenuEntries.h"
#include "scenes/SettingScene.h"
#include "scenes/SettingSceneAbout.h"
#include "scenes/WelcomeFixture.h"
#include "services/KDHttpClient.h"
#include "services/KDUser.h"
#include "support/FakeHttpServer.h"
#include "support/FrameStepping.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDMenu.h"
#include "ui/KDScrollingLayer.h"

// Prepares a signed-up test user, folders of its own, a local HTTP server and known settings, so
// that the settings menu can be driven from opening to dialog without the network. A test opens
// the menu, runs an entry by its tag, waits for a dialog and then reads or presses what it shows.
// Both connection checks read the one flag "online", so a test can cut the connection at any
// moment by changing it. The settings, folders and checks are process-wide, so TearDown puts back
// those that would disturb the next test.
class SettingFlowFixture : public WelcomeFixture {
protected:
    void SetUp() override {
        WelcomeFixture::SetUp();
        makeUserFolder("kid");
        context.setUsername("kid");
        documents = scratch + "/Documents/";
        caches = scratch + "/Caches/";
        std::filesystem::create_directories(documents);
        std::filesystem::create_directories(caches);
        Settings::setDocumentsDirectory(documents);
        PlatformFunctions::setCachesDirectory(caches);
        // The server has to be running before its address goes into the settings below; if it does
        // not start, SetUp ends here and the test body is not run.
        ASSERT_TRUE(api.start());
        Settings* settings = Settings::getInstance();
        settings->useCloud = 1;
        settings->apiBaseUrl = api.url("");
        settings->spaceUrl = "https://spaces.kodara.example";
        settings->classroomUrl = "https://classroom.kodara.example";
        settings->supportMail = "support@kodara.example";
        // The settings object outlives a single test, so the parental control values start from
        // their defaults here and are reset again in TearDown.
        settings->parentalControl = Settings::ParentalControl();
        // The fake server speaks plain HTTP on the loopback address, which the client has to be
        // told to accept.
        KDHttpClient::setLoopbackHttpAllowed(true);
        // The check captures this fixture and reads the flag at every call, so it must be removed
        // in TearDown before the fixture is destroyed.
        KDHttpClient::getInstance()->setConnectionCheck([this] { return online; });
        SettingSceneAbout::setConnectivityCheck([this] { return online; });
    }
    void TearDown() override {
        SettingSceneAbout::setConnectivityCheck(nullptr);
        KDHttpClient::getInstance()->setConnectionCheck(nullptr);
        KDHttpClient::setLoopbackHttpAllowed(false);
        Settings::getInstance()->parentalControl = Settings::ParentalControl();
        PlatformFunctions::setCachesDirectory("");
        WelcomeFixture::TearDown();
        Settings::setDocumentsDirectory("");
    }

    KDUser* user() { return context.getCurrentUser(); }
    SettingScene* open() {
        show(SettingScene::createScene());
        return running<SettingScene>();
    }
    // The body is sent as given and is not parsed, so a test can also answer with broken JSON.
    static testing_support::FakeHttpServer::Reply json(int status, const std::string& body) {
        testing_support::FakeHttpServer::Reply reply;
        reply.status = status;
        reply.body = body;
        reply.contentType = "application/json";
        return reply;
    }
    // Runs the entry as a tap on it does.
    static void choose(SettingScene* scene, int tag) {
        auto* item = dynamic_cast<engine::MenuItem*>(scene->entryMenu->getChildByTag(tag));
        // A failed assertion leaves just this helper; the calling test goes on after it.
        ASSERT_NE(item, nullptr) << tag;
        item->activate();
        frames(2);
    }
    // The labels of the topmost dialog's menu, in order.
    static std::vector<std::string> menuRows() {
        // Empty both when no dialog is open and when the topmost one has no menu. The texts are
        // the node names of the items.
        std::vector<std::string> rows;
        KDDialogBox* top = KDDialogBox::topmost();
        if (!top || !top->menu) return rows;
        for (engine::Node* item : top->menu->getChildren()) rows.push_back(item->getName());
        return rows;
    }
    static void chooseRow(int tag) {
        KDDialogBox* top = KDDialogBox::topmost();
        ASSERT_TRUE(top && top->menu);
        auto* item = dynamic_cast<engine::MenuItem*>(top->menu->getChildByTag(tag));
        ASSERT_NE(item, nullptr) << tag;
        item->activate();
        frames(2);
    }
    // Gives an empty string for a missing box or label, so tests can compare without checking for
    // null first.
    static std::string titleOf(KDDialogBox* box) { return box && box->titleLabel ? box->titleLabel->getString() : ""; }
    static std::string messageOf(KDDialogBox* box) {
        return box && box->messageLabel ? box->messageLabel->getString() : "";
    }
    // Steps frames until the dialog of the slot is open; false when it never opens.
    static bool waitFor(KDDialogBox* const& slot) {
        // The slot is taken by reference so that every frame reads the pointer anew; a copy would
        // stay null for good.
        return testing_support::stepFramesUntil([&slot] { return slot != nullptr; });
    }
    // Presses the button of the dialog with that label.
    static void press(KDDialogBox* box, const std::string& label) {
        ASSERT_NE(box, nullptr);
        KDButton* button = findButton(box, label);
        ASSERT_NE(button, nullptr) << label;
        button->notifyTapped();
        frames(2);
    }
    // Searches depth first and returns the first button whose node name matches; a child is tested
    // before its own descendants. Null when the whole tree has none.
    static KDButton* findButton(engine::Node* node, const std::string& label) {
        for (engine::Node* child : node->getChildren()) {
            auto* button = dynamic_cast<KDButton*>(child);
            if (button && button->getName() == label) return button;
            if (KDButton* found = findButton(child, label)) return found;
        }
        return nullptr;
    }

    testing_support::FakeHttpServer api;
    std::string documents;
    std::string caches;
    bool online = true;
};
