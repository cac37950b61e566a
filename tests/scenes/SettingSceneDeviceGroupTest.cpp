/*
 * Follows the parental control entry of the settings menu, whose rows depend on whether the device
 * belongs to a group. Tests set that state in the Settings record, choose rows by tag, and read
 * the results from the dialogs, from the programs the fake launcher was asked to start and from
 * the requests the fake server received. Registration takes a typed or scanned code, closes its
 * dialog and reports in an alert. Answers arrive over later frames, so the tests wait before
 * reading them.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "scenes/SettingFlowFixture.h"
#include "support/FileFixtures.h"
#include "ui/KDInputBox.h"

using testing_support::FakeHttpServer;

namespace {

// Adds the two steps the registration tests share: reaching the dialog through the menu, and
// submitting a code.
class SettingSceneDeviceGroupTest : public SettingFlowFixture {
protected:
    // The registration dialog of a device in no group, opened from the menu.
    SettingScene* openRegistration() {
        SettingScene* scene = open();
        // Null when the settings scene isn't running; the tests assert on that before using the
        // dialog.
        if (!scene) return nullptr;
        choose(scene, SettingMenuEntries::PARENTAL_CONTROL);
        chooseRow(SettingScene::REGISTER_DEVICE);
        return scene;
    }
    // Types the code into the open registration box and presses OK.
    static void enter(SettingScene* scene, const std::string& code) {
        // The box exists only while the registration dialog is open, so each submission needs the
        // dialog opened first.
        ASSERT_NE(scene->inputBox, nullptr);
        scene->inputBox->setText(code);
        press(scene->primaryDialog, "OK");
    }
};

TEST_F(SettingSceneDeviceGroupTest, TheMenuOffersRegistrationOutsideAGroupAndSyncInsideOne) {
    SettingScene* scene = open();
    ASSERT_NE(scene, nullptr);
    ASSERT_NO_FATAL_FAILURE(choose(scene, SettingMenuEntries::PARENTAL_CONTROL));
    EXPECT_EQ(menuRows(), (std::vector<std::string>{"Create Device Group", "Register Device"}));
    // Outside a group the menu carries no message; inside one it shows the group's name.
    EXPECT_EQ(messageOf(KDDialogBox::topmost()), "");
    ASSERT_NO_FATAL_FAILURE(chooseRow(SettingScene::CREATE_DEVICE_GROUP));
    EXPECT_EQ(KDDialogBox::topmost(), nullptr);
    ASSERT_FALSE(launcher.started().empty());
    EXPECT_EQ(launcher.started().back(),
              (std::vector<std::string>{"xdg-open", "https://spaces.kodara.example/parental_controls"}));

    // A reference into the live settings, so the changes are there when the menu is opened again
    // below. The rows are chosen at that moment, and the same scene can be kept.
    Settings::ParentalControl& record = Settings::getInstance()->parentalControl;
    record.enabled = true;
    record.name = "Sato family";
    api.setReply("POST", "/api/v1/parental_controls/mine", json(200, "{}"));
    ASSERT_NO_FATAL_FAILURE(choose(scene, SettingMenuEntries::PARENTAL_CONTROL));
    EXPECT_EQ(menuRows(), (std::vector<std::string>{"Sync settings"}));
    EXPECT_EQ(messageOf(KDDialogBox::topmost()), "Sato family");
    ASSERT_NO_FATAL_FAILURE(chooseRow(SettingScene::SYNC_SETTINGS));
    EXPECT_FALSE(scene->entryList->isVisible()) << "the list hides under the busy dialog";
    ASSERT_TRUE(testing_support::stepFramesUntil([scene] { return scene->busyDialog == nullptr; }));
    EXPECT_TRUE(scene->entryList->isVisible());
    EXPECT_EQ(scene->alertDialog, nullptr) << "a sync shows no message";
    const std::vector<FakeHttpServer::Request> requests = api.requests();
    // A single request in the whole test: creating a group only opens the browser and never
    // reaches this server.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/api/v1/parental_controls/mine");
}

TEST_F(SettingSceneDeviceGroupTest, AScannedCodeFillsTheBoxWithTheRegistrationCodeItCarries) {
    struct Case {
        const char* scanned;
        const char* text;
    };
    for (const Case& c : {Case{"makuvo:///device_registration_code/AB12CD", "AB12CD"},
                          Case{"makuvo:///space_app/app-7", "app-7"},
                          Case{"makuvo:///works/30000001", "makuvo:///works/30000001"},
                          Case{"makuvo:///device_registration_code", "makuvo:///device_registration_code"},
                          Case{"makuvo://device_registration_code/AB12", "makuvo://device_registration_code/AB12"},
                          Case{"AB12CD", "AB12CD"}}) {
        EXPECT_EQ(SettingScene::registrationTextOf(c.scanned), c.text) << c.scanned;
    }

    SettingScene* scene = openRegistration();
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(scene->registrationCodeBox, nullptr);
    EXPECT_EQ(scene->registrationCodeBox, scene->inputBox);
    KDButton* scan = findButton(scene->primaryDialog, "scanRegistrationCode");
    ASSERT_NE(scan, nullptr);
    std::string answer = "makuvo:///device_registration_code/123456";
    // Plays the scanner program: its first argument is the file to write the result to, and 0
    // reports success. The answer is captured by reference, so changing the string changes what
    // the next scan reads.
    launcher.answer = [&answer](const std::vector<std::string>& arguments, std::string*) {
        if (arguments.size() > 1) testing_support::writeFile(arguments[1], answer);
        return 0;
    };
    scan->notifyTapped();
    // Enough frames for the scan to finish and its result to reach the box.
    frames(12);
    EXPECT_EQ(scene->busyDialog, nullptr);
    EXPECT_EQ(scene->registrationCodeBox->textLabel->getString(), "123456");
    EXPECT_FALSE(scene->registrationCodeBox->placeholderLabel->isVisible());
    answer.clear();   // the camera read nothing: the box keeps its text
    scan->notifyTapped();
    frames(12);
    EXPECT_EQ(scene->registrationCodeBox->textLabel->getString(), "123456");
    // The lambda refers to a local string, so it is removed from the launcher before that string
    // goes out of scope.
    launcher.answer = nullptr;

    // A code that comes after the dialog has gone has no box to go into.
    scene->primaryDialog->close(0);
    frames(2);
    EXPECT_EQ(scene->registrationCodeBox, nullptr);
    // The box pointer is null by now. The late code must be dropped without a crash and without
    // opening a new dialog.
    scene->onBarcode("makuvo:///device_registration_code/654321");
    frames(2);
    EXPECT_EQ(scene->primaryDialog, nullptr);
}

TEST_F(SettingSceneDeviceGroupTest, RegistrationSendsTheCodeAndTheUserNameAndSaysHowItWent) {
    SettingScene* scene = openRegistration();
    ASSERT_NE(scene, nullptr);
    ASSERT_NO_FATAL_FAILURE(enter(scene, ""));
    ASSERT_NE(scene->alertDialog, nullptr);
    EXPECT_EQ(titleOf(scene->alertDialog), "Error");
    EXPECT_EQ(messageOf(scene->alertDialog), "Invalid code");
    ASSERT_NO_FATAL_FAILURE(press(scene->alertDialog, "OK"));
    EXPECT_EQ(scene->alertDialog, nullptr);
    // An empty code is turned down on the device itself, before anything is sent.
    EXPECT_TRUE(api.requests().empty());

    struct Case {
        const char* name;
        FakeHttpServer::Reply reply;
        const char* title;
        const char* message;
    };
    // The server's own error text isn't shown: a 404 with a detailed reason still reads "Server
    // error".
    for (const Case& c : {Case{"accepted", json(200, "{}"), "Registered", "Your device is registered successfully"},
                          Case{"refused", json(404, R"({"error":"The registration code is not valid."})"), "Error",
                               "Server error"}}) {
        // Cleared in each round, so the count of one below covers this registration alone.
        api.clearRequests();
        api.setReply("POST", "/api/v1/parental_controls/device", c.reply);
        ASSERT_NO_FATAL_FAILURE(choose(scene, SettingMenuEntries::PARENTAL_CONTROL));
        ASSERT_NO_FATAL_FAILURE(chooseRow(SettingScene::REGISTER_DEVICE));
        ASSERT_NO_FATAL_FAILURE(enter(scene, "123456"));
        ASSERT_TRUE(waitFor(scene->alertDialog)) << c.name;
        EXPECT_EQ(scene->busyDialog, nullptr) << c.name;
        EXPECT_TRUE(scene->entryList->isVisible()) << c.name;
        EXPECT_EQ(titleOf(scene->alertDialog), c.title) << c.name;
        EXPECT_EQ(messageOf(scene->alertDialog), c.message) << c.name;
        ASSERT_NO_FATAL_FAILURE(press(scene->alertDialog, "OK"));
        const std::vector<FakeHttpServer::Request> requests = api.requests();
        ASSERT_EQ(requests.size(), 1u) << c.name;
        // The false turns off parse exceptions, so a malformed body gives a discarded value
        // instead of throwing here.
        const nlohmann::json body = nlohmann::json::parse(requests[0].body, nullptr, false);
        EXPECT_EQ(body.value("device_registration_code", ""), "123456") << c.name;
        // The device is registered under the name of the current user, "kid", which nobody typed
        // into the dialog.
        EXPECT_EQ(body.value("device_registration_name", ""), "kid") << c.name;
        EXPECT_TRUE(body.contains("default_app_id")) << c.name;
    }

    // Without a connection the user gets the same message as for a refusal by the server.
    online = false;
    ASSERT_NO_FATAL_FAILURE(choose(scene, SettingMenuEntries::PARENTAL_CONTROL));
    ASSERT_NO_FATAL_FAILURE(chooseRow(SettingScene::REGISTER_DEVICE));
    ASSERT_NO_FATAL_FAILURE(enter(scene, "123456"));
    ASSERT_TRUE(waitFor(scene->alertDialog));
    EXPECT_EQ(messageOf(scene->alertDialog), "Server error") << "offline";
}

}  // namespace
