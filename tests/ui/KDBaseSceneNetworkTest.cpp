#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/base/Log.h"
#include "engine/testing/SceneCapture.h"
#include "foundation/KDJson.h"
#include "foundation/KDLog.h"
#include "ui/SettingsDialogFixture.h"

using engine::Color4B;
using engine::HeadlessDirector;
using engine::Vec2;

namespace {

class KDBaseSceneNetworkTest : public SettingsDialogFixture {
protected:
    KDDialogBox* openNetworkSettings() {
        screen = SettingsScreen::run();
        if (!screen) return nullptr;
        screen->showNetworkSettings();
        return topDialog();
    }
    SettingsScreen* screen = nullptr;
};

}  // namespace

TEST_F(KDBaseSceneNetworkTest, CloudButtonsNeedAShippedServerAndFollowUseCloud) {
    screen = SettingsScreen::run();
    ASSERT_NE(screen, nullptr);
    Settings* settings = Settings::getInstance();
    const std::string shipped = settings->shippedApiBaseUrl;
    settings->shippedApiBaseUrl = "";
    EXPECT_FALSE(screen->addNetworkButtons());
    EXPECT_EQ(screen->cloudButton, nullptr);
    EXPECT_EQ(screen->cloudOffButton, nullptr);

    settings->shippedApiBaseUrl = shipped;
    settings->useCloud = 0;
    ASSERT_TRUE(screen->addNetworkButtons());
    ASSERT_NE(screen->cloudButton, nullptr);
    ASSERT_NE(screen->cloudOffButton, nullptr);
    EXPECT_EQ(screen->cloudOffButton->getPosition(), Vec2(740, 24));
    EXPECT_FLOAT_EQ(screen->cloudButton->getPositionY(), KDBaseScene::HIDDEN_Y);
    EXPECT_EQ(screen->cloudButton->getLocalZOrder(), 1004);
    EXPECT_TRUE(screen->cloudButton->exclusive);
    EXPECT_NEAR(screen->cloudOffButton->getContentSize().width, 24.0f, 0.01f);

    screen->cloudOffButton->notifyTapped();
    EXPECT_NE(topDialog(), nullptr);
}

TEST_F(KDBaseSceneNetworkTest, EditedNumbersAndProxyAreCheckedWhenTheKeyboardCloses) {
    KDDialogBox* dialog = openNetworkSettings();
    ASSERT_NE(dialog, nullptr);
    struct Case { const char* key; const char* typed; const char* kept; };
    for (const Case& c : {Case{"connectTimeout", "5000", "999"}, Case{"connectTimeout", "-5", "0"},
                          Case{"connectTimeout", "45", "45"}, Case{"connectTimeout", "12a", "30"},
                          Case{"cacheDays", "abc", "14"}, Case{"cacheDays", "", "0"},
                          Case{"cacheMbytes", "", "0"}, Case{"cacheMbytes", "2000000", "999999"},
                          Case{"cacheMbytes", "x1", "1024"}, Case{"proxy", "ftp://proxy:21", ""},
                          Case{"proxy", "HTTP://proxy:8080", ""}, Case{"proxy", "htt", ""},
                          Case{"proxy", "http://proxy:8080", "http://proxy:8080"}}) {
        KDInputBox* box = findBox(dialog, c.key);
        ASSERT_NE(box, nullptr) << c.key;
        typeInto(box, c.typed);
        EXPECT_EQ(textOf(box), c.kept) << c.key << " " << c.typed;
        EXPECT_EQ(box->placeholderLabel->isVisible(), std::string(c.kept).empty()) << c.key << " " << c.typed;
    }
    EXPECT_EQ(findBox(dialog, "proxy")->placeholderLabel->getString(), "http://<proxyhost>:<port>");
    EXPECT_EQ(findBox(dialog, "connectTimeout")->mode, KDKeyboard::NUMBER);
    EXPECT_EQ(findBox(dialog, "cacheMbytes")->maxLength, 6);
    EXPECT_EQ(findBox(dialog, "proxy")->mode, KDKeyboard::LOWER_CASE);
}

TEST_F(KDBaseSceneNetworkTest, OkWithoutChangesWritesNoFile) {
    KDDialogBox* dialog = openNetworkSettings();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(textOf(findBox(dialog, "useCloud")), "Yes");
    EXPECT_EQ(textOf(findBox(dialog, "connectTimeout")), "30");
    EXPECT_EQ(textOf(findBox(dialog, "presignedPost")), "No");
    okButton(dialog)->notifyTapped();
    EXPECT_FALSE(mySettingsExist());
    EXPECT_EQ(topDialog(), nullptr);
}

TEST_F(KDBaseSceneNetworkTest, OkStoresTheChangedFieldsAndSwapsTheCloudIcons) {
    Settings* settings = Settings::getInstance();
    settings->useCloud = 0;
    screen = SettingsScreen::run();
    ASSERT_TRUE(screen->addNetworkButtons());
    screen->cloudOffButton->notifyTapped();
    KDDialogBox* dialog = topDialog();
    ASSERT_NE(dialog, nullptr);

    KDInputBox* useCloud = findBox(dialog, "useCloud");
    EXPECT_EQ(textOf(useCloud), "No");
    useCloud->onTap();
    EXPECT_EQ(choices(), (std::vector<std::string>{"Yes", "No"}));
    choose("Yes");
    EXPECT_EQ(currentSelectBox, nullptr);
    EXPECT_EQ(textOf(useCloud), "Yes");
    findBox(dialog, "presignedPost")->onTap();
    choose("Yes");
    // Texts that did not pass the keyboard's check are clamped to the stored ranges.
    findBox(dialog, "connectTimeout")->textLabel->setString("5000");
    findBox(dialog, "cacheDays")->textLabel->setString("5000");
    typeInto(findBox(dialog, "proxy"), "http://proxy.school:3128");

    KDButton* ok = okButton(dialog);
    ok->notifyTapped();
    EXPECT_FALSE(ok->enabled);
    EXPECT_EQ(ok->getContent()->getOpacity(), 60);
    EXPECT_EQ(settings->useCloud, 1);
    EXPECT_EQ(settings->connectTimeout, 3600);
    EXPECT_EQ(settings->cacheDays, 999);
    EXPECT_EQ(settings->cacheMbytes, 1024);
    EXPECT_TRUE(settings->presignedPost);
    EXPECT_EQ(settings->proxy, "http://proxy.school:3128");
    EXPECT_EQ(mySettings(),
              R"({"KDLog":0,"allowTieUp":1,"cacheDays":999,"connectTimeout":3600,"presignedPost":"1","proxy":"http://proxy.school:3128","useCloud":1})");
    EXPECT_EQ(topDialog(), nullptr);
    EXPECT_EQ(screen->cloudButton->getPosition(), screen->cloudButton->basePosition);
    EXPECT_FLOAT_EQ(screen->cloudOffButton->getPositionY(), KDBaseScene::HIDDEN_Y);
}

TEST_F(KDBaseSceneNetworkTest, ClosingWithoutOkDiscardsTheEditsAndAProxyIsNeverLogged) {
    std::vector<std::string> lines;
    engine::setLogSink([&lines](const std::string& line) { lines.push_back(line); });
    KDLog_SetEnabled(true);
    KDDialogBox* dialog = openNetworkSettings();
    ASSERT_NE(dialog, nullptr);
    typeInto(findBox(dialog, "proxy"), "http://user:secret@proxy:8080");
    typeInto(findBox(dialog, "cacheDays"), "3");
    dialog->close(0);
    EXPECT_EQ(Settings::getInstance()->cacheDays, 14);
    EXPECT_EQ(Settings::getInstance()->proxy, "");

    dialog = openNetworkSettings();
    typeInto(findBox(dialog, "proxy"), "http://user:secret@proxy:8080");
    okButton(dialog)->notifyTapped();
    EXPECT_EQ(Settings::getInstance()->proxy, "http://user:secret@proxy:8080");
    KDLog_SetEnabled(false);
    engine::setLogSink(nullptr);
    for (const std::string& line : lines) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

TEST_F(KDBaseSceneNetworkTest, HelpButtonPushesTheNetworkPage) {
    KDDialogBox* dialog = openNetworkSettings();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->helpButton, nullptr);
    dialog->helpButton->notifyTapped();
    HeadlessDirector::stepFrames(1);
    EXPECT_EQ(host.pages, std::vector<std::string>{"about-network"});
    EXPECT_NE(engine::Director::getInstance()->getRunningScene(), screen->getParent());
    engine::Director::getInstance()->popScene();
    HeadlessDirector::stepFrames(1);
    EXPECT_EQ(topDialog(), dialog);
}

TEST_F(KDBaseSceneNetworkTest, ScreenshotOfTheNetworkDialog) {
    engine::SceneCapture capture(1600, 862);
    ASSERT_TRUE(capture.isValid());
    Settings::getInstance()->proxy = "http://proxy.school:3128";
    screen = SettingsScreen::run();
    ASSERT_NE(screen, nullptr);
    screen->addNetworkButtons();
    screen->addSettingsButton();
    screen->addLanguageButton();
    screen->showNetworkSettings();
    HeadlessDirector::stepFrames(2);
    ASSERT_TRUE(capture.grab());
    ASSERT_TRUE(capture.writePNG(scratch + "/network-settings.png"));
    // The green "OK" button at the bottom of the panel, the white panel body around the rows.
    EXPECT_TRUE(engine::SceneCapture::near(capture.pixelAtPoint(Vec2(330, 70)), Color4B(2, 182, 135, 255), 16));
}

TEST_F(KDBaseSceneNetworkTest, HelpPagesExistInBothLanguagesAsParagraphLists) {
    for (const char* page : {"about-network", "about-tuning"}) {
        for (const char* language : {"en", "ja"}) {
            const std::string name = std::string("text/") + page + "-" + language + ".json";
            const nlohmann::json document = parseJson(engine::FileUtils::getInstance()->getStringFromFile(name));
            ASSERT_TRUE(document.is_array()) << name;
            EXPECT_FALSE(document.empty()) << name;
            for (const nlohmann::json& paragraph : document) {
                EXPECT_TRUE(paragraph.is_object() && paragraph.contains("text")) << name;
            }
        }
    }
}
