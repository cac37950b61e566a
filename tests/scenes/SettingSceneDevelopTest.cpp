/*
 * Checks the developer settings screen and the server table behind it. The table tests feed
 * addresses straight to the functions that pick a set of servers and accept or refuse an address.
 * The screen tests type or scan values into the boxes, then confirm or close the dialog, and read
 * the outcome from the Settings object, from my-settings.json on disk and from the URL queue.
 * Settings and the queue are shared by the whole process, so the fixture gives them known values
 * before each test.
 */
#include "scenes/SettingSceneDevelop.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/2d/Label.h"
#include "engine/2d/Layer.h"
#include "foundation/KDAppContext.h"
#include "foundation/KDTimeUtils.h"
#include "foundation/Settings.h"
#include "scenes/KDServerEnvironments.h"
#include "scenes/InputBoxEditing.h"
#include "scenes/SceneFixture.h"
#include "scenes/WelcomeStartScene.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDInputBox.h"

namespace {

using testing_support::boxText;
using testing_support::enterText;

using Servers = KDServerEnvironments::Servers;

// Opens the screen on known server addresses and reads back the settings file it writes in the
// scratch folder.
class SettingSceneDevelopTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        Settings::setDocumentsDirectory(scratch + "/");
        Settings* settings = Settings::getInstance();
        // The address in use and the shipped one start out equal. The shipped copy is what takes
        // over when the box is emptied, so both have to be set.
        settings->apiBaseUrl = settings->shippedApiBaseUrl = "https://api.kodara.example";
        settings->contestUrl = settings->shippedContestUrl = "https://contest.kodara.example";
        settings->classroomUrl = settings->shippedClassroomUrl = "https://classroom.kodara.example";
        settings->spaceUrl = settings->shippedSpaceUrl = "https://spaces.kodara.example";
        // The queue outlives a single test; an entry left in it would upset the size checks.
        KDAppContext::get().urlQueue.clear();
    }
    SettingSceneDevelop* open() {
        show(SettingSceneDevelop::createScene());
        return running<SettingSceneDevelop>();
    }
    // Reads the file anew on each call, so it shows the latest save. Without a file the text is
    // empty.
    std::string mySettings() const {
        std::ifstream file(scratch + "/my-settings.json");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
};

TEST(KDServerEnvironments, AnApiAddressChoosesItsEnvironmentsServersByPrefix) {
    const std::vector<Servers>& table = KDServerEnvironments::table();
    // Fatal, because the entries are then taken by index: 0 is used as production and 1 as
    // staging.
    ASSERT_EQ(table.size(), 3u);
    const Servers& production = table[0];
    const Servers& staging = table[1];
    struct Case {
        std::string url;
        Servers expected;
    };
    // An exact address gives its own environment. Production with "/v2" added still matches by
    // prefix: api keeps the suffix while the other three are production's. An address outside the
    // table serves as all four, and an empty one leaves all four empty.
    const std::vector<Case> cases = {
        {staging.api, staging},
        {production.api + "/v2", {production.api + "/v2", production.contest, production.classroom, production.spaces}},
        {"https://127.0.0.1:8443", {"https://127.0.0.1:8443", "https://127.0.0.1:8443", "https://127.0.0.1:8443",
                                    "https://127.0.0.1:8443"}},
        {"", {"", "", "", ""}},
    };
    for (const Case& c : cases) {
        const Servers got = KDServerEnvironments::forApiUrl(c.url);
        EXPECT_EQ(got.api, c.expected.api) << c.url;
        EXPECT_EQ(got.contest, c.expected.contest) << c.url;
        EXPECT_EQ(got.classroom, c.expected.classroom) << c.url;
        EXPECT_EQ(got.spaces, c.expected.spaces) << c.url;
    }
}

TEST(KDServerEnvironments, OnlyHttpsOrHttpToThisComputerIsAccepted) {
    struct Case {
        const char* url;
        bool accepted;
    };
    for (const Case& c : {Case{"https://api.example.org", true}, Case{"https://127.0.0.1:8443/base", true},
                          Case{"http://localhost:8080", true}, Case{"http://127.0.0.1", true},
                          Case{"http://api.example.org", false}, Case{"http://127.0.0.1.example.org", false},
                          Case{"http://localhost.example.org", false}, Case{"ftp://api.example.org", false},
                          Case{"api.example.org", false}, Case{"https://", false}, Case{"", false}}) {
        EXPECT_EQ(KDServerEnvironments::isAcceptedApiUrl(c.url), c.accepted) << c.url;
    }
}

TEST_F(SettingSceneDevelopTest, ShowsTheSettingsAndOkStoresTheServersWithoutATrailingSlash) {
    SettingSceneDevelop* screen = open();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->primaryDialog, nullptr);
    // The full height with the server row; the partner edition in the last test is 36 lower, at
    // 344.
    EXPECT_EQ(screen->primaryDialog->panel->getContentSize(), engine::Size(600, 380));
    EXPECT_EQ(boxText(screen->apiUrlBox), "https://api.kodara.example");
    EXPECT_EQ(boxText(screen->logBox), "-1");
    EXPECT_EQ(screen->customUrlBox->placeholderLabel->getString(), "makuvo:///");
    ASSERT_NE(screen->apiUrlBox->getParent()->getChildByName("scanCode"), nullptr);

    const Servers staging = KDServerEnvironments::table()[1];
    // The added slash must neither hide the staging match nor reach the stored address, which is
    // compared with staging.api itself.
    enterText(screen->apiUrlBox, staging.api + "/");
    screen->confirm();
    frames(2);
    EXPECT_NE(running<WelcomeStartScene>(), nullptr) << "OK returns to a new start screen";
    const Settings* settings = Settings::getInstance();
    EXPECT_EQ(settings->apiBaseUrl, staging.api);
    EXPECT_EQ(settings->contestUrl, staging.contest);
    EXPECT_EQ(settings->classroomUrl, staging.classroom);
    EXPECT_EQ(settings->spaceUrl, staging.spaces);
    // The contest address was never typed, so finding it in the file shows that the derived
    // servers are saved too.
    EXPECT_NE(mySettings().find(staging.contest), std::string::npos);

    // Emptied: saved as empty, the shipped servers stand in until the program ends.
    screen = open();
    ASSERT_NE(screen, nullptr);
    enterText(screen->apiUrlBox, "");
    screen->confirm();
    frames(2);
    EXPECT_EQ(settings->apiBaseUrl, "https://api.kodara.example");
    EXPECT_EQ(settings->spaceUrl, "https://spaces.kodara.example");
    // The shipped address is used in memory only; the file must not contain the key at all, or a
    // saved value would go on overriding it.
    EXPECT_EQ(mySettings().find("apiBaseUrl"), std::string::npos);
}

TEST_F(SettingSceneDevelopTest, AnHttpAddressOfAnotherComputerIsRefusedTypedOrScanned) {
    SettingSceneDevelop* screen = open();
    ASSERT_NE(screen, nullptr);
    enterText(screen->apiUrlBox, "http://api.example.org");
    // A refused address puts the earlier text back in the box and raises the alert, so confirming
    // later can't store it.
    EXPECT_EQ(boxText(screen->apiUrlBox), "https://api.kodara.example");
    ASSERT_NE(screen->alertDialog, nullptr);
    EXPECT_EQ(screen->alertDialog->getName(), "apiUrlRefused");
    screen->alertDialog->close(0);
    // The closed alert needs a frame to go; the next accepted address is then checked to leave
    // alertDialog null.
    frames(1);

    enterText(screen->apiUrlBox, "http://127.0.0.1:8443");
    EXPECT_EQ(boxText(screen->apiUrlBox), "http://127.0.0.1:8443");
    EXPECT_EQ(screen->alertDialog, nullptr);

    // A scan passes the same check as typing, and falls back to the last accepted text, not to the
    // shipped address.
    screen->onBarcode("http://scanned.example.org");
    EXPECT_EQ(boxText(screen->apiUrlBox), "http://127.0.0.1:8443");
    ASSERT_NE(screen->alertDialog, nullptr);
    screen->alertDialog->close(0);
    frames(1);
    // An empty scan result leaves the box as it was.
    screen->onBarcode("");
    EXPECT_EQ(boxText(screen->apiUrlBox), "http://127.0.0.1:8443");
    screen->onBarcode("https://scanned.example.org/");
    // The box keeps the trailing slash as scanned; it is removed only when the dialog is
    // confirmed.
    EXPECT_EQ(boxText(screen->apiUrlBox), "https://scanned.example.org/");
    screen->confirm();
    frames(2);
    EXPECT_EQ(Settings::getInstance()->apiBaseUrl, "https://scanned.example.org");
    // The scanned host is in no environment, so it serves as the contest server as well.
    EXPECT_EQ(Settings::getInstance()->contestUrl, "https://scanned.example.org");
}

TEST_F(SettingSceneDevelopTest, MockTimeLogAndCustomUrl) {
    struct MockCase {
        const char* typed;
        const char* kept;
    };
    SettingSceneDevelop* screen = open();
    ASSERT_NE(screen, nullptr);
    // Only eight digits, a dash and six digits are kept. The first case leaves a valid text, so
    // the second shows that a bad entry empties the box instead of restoring the earlier value.
    for (const MockCase& c : {MockCase{"20191231-235959", "20191231-235959"}, MockCase{"20191231", ""},
                              MockCase{"2019/12/31-23:59:59", ""}, MockCase{"20191231-2359", ""}}) {
        enterText(screen->mockTimeBox, c.typed);
        EXPECT_EQ(boxText(screen->mockTimeBox), c.kept) << c.typed;
    }
    // Typed again because the last case of the loop left the box empty.
    enterText(screen->mockTimeBox, "20191231-235959");
    enterText(screen->logBox, "1");
    screen->customUrlBox->setText("makuvo:///works/12");
    screen->confirm();
    frames(2);
    Settings* settings = Settings::getInstance();
    EXPECT_EQ(settings->mockTimeText, "20191231-235959");
    EXPECT_EQ(settings->mockTime, parseDateStamp("20191231-235959"));
    // Exact equality holds because the mocked clock stands still at the given second.
    EXPECT_EQ(currentTimeSeconds(), settings->mockTime);
    EXPECT_EQ(settings->logSwitch, 1);
    EXPECT_NE(mySettings().find("\"KDLog\":1"), std::string::npos);
    EXPECT_EQ(mySettings().find("mock"), std::string::npos) << "the mock time stays in memory";
    ASSERT_EQ(KDAppContext::get().urlQueue.size(), 1u);
    EXPECT_EQ(KDAppContext::get().urlQueue.back(), "makuvo:///works/12");

    // An empty mock time switches it off; a log text without digits is 0; an empty custom URL is queued too.
    screen = open();
    ASSERT_NE(screen, nullptr);
    enterText(screen->mockTimeBox, "");
    // The log switch was stored as 1 just before, so the 0 expected below is a real change.
    screen->logBox->setText("abc");
    screen->confirm();
    frames(2);
    EXPECT_EQ(settings->mockTime, 0);
    EXPECT_EQ(settings->logSwitch, 0);
    // The first address is still queued, and the empty one is added behind it.
    ASSERT_EQ(KDAppContext::get().urlQueue.size(), 2u);
    EXPECT_EQ(KDAppContext::get().urlQueue.back(), "");
}

TEST_F(SettingSceneDevelopTest, ClosingStoresNothingAndAPartnerEditionHasNoServerRow) {
    SettingSceneDevelop* screen = open();
    ASSERT_NE(screen, nullptr);
    enterText(screen->apiUrlBox, "https://other.example.org");
    enterText(screen->mockTimeBox, "20191231-235959");
    // Both edits are valid and would be stored by confirm(). Closing the dialog still returns to
    // the start screen, but drops them.
    screen->primaryDialog->close(0);
    frames(2);
    EXPECT_NE(running<WelcomeStartScene>(), nullptr);
    EXPECT_EQ(Settings::getInstance()->apiBaseUrl, "https://api.kodara.example");
    EXPECT_EQ(Settings::getInstance()->mockTime, 0);
    EXPECT_TRUE(KDAppContext::get().urlQueue.empty());

    Settings::getInstance()->appId = "com.kodakuvo.partner";
    screen = open();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->apiUrlBox, nullptr);
    EXPECT_EQ(screen->primaryDialog->panel->getContentSize(), engine::Size(600, 344));
    // There is no address box in this edition, so both a scan and a confirmation have to work with
    // a null apiUrlBox and leave the server unchanged.
    screen->onBarcode("https://other.example.org");
    screen->confirm();
    frames(2);
    EXPECT_EQ(Settings::getInstance()->apiBaseUrl, "https://api.kodara.example");
}

}  // namespace
