#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/2d/MenuItem.h"
#include "engine/testing/SceneCapture.h"
#include "engine/textures/SpriteFrameCache.h"
#include "support/FileFixtures.h"
#include "ui/KDKeyboard.h"
#include "ui/KDMenu.h"
#include "ui/SettingsDialogFixture.h"

using engine::Color4B;
using engine::HeadlessDirector;
using engine::Vec2;

namespace {

class KDBaseSceneLanguageTest : public SettingsDialogFixture {
protected:
    void SetUp() override {
        SettingsDialogFixture::SetUp();
        screen = SettingsScreen::run();
        ASSERT_NE(screen, nullptr);
    }
    // A resource folder searched before the shipped one, holding `name` with `text`.
    void overrideResource(const std::string& name, const std::string& text) {
        const std::string folder = scratch + "/override/";
        testing_support::writeFile(folder + name, text);
        engine::FileUtils::getInstance()->addSearchPath(folder, true);
    }
    // The rows of the language menu as text and tag.
    static std::vector<std::pair<std::string, int>> menuRows(KDDialogBox* dialog) {
        std::vector<std::pair<std::string, int>> rows;
        for (engine::MenuItem* item : menuItems(dialog)) rows.emplace_back(firstText(item), item->getTag());
        return rows;
    }
    static std::vector<engine::MenuItem*> menuItems(KDDialogBox* dialog) {
        std::vector<engine::MenuItem*> items;
        for (engine::Node* child : dialog->menu->getChildren()) {
            if (auto* item = dynamic_cast<engine::MenuItem*>(child)) items.push_back(item);
        }
        return items;
    }
    static std::string firstText(engine::Node* node) {
        if (auto* label = dynamic_cast<engine::Label*>(node)) return label->getString();
        for (engine::Node* child : node->getChildren()) {
            const std::string text = firstText(child);
            if (!text.empty()) return text;
        }
        return "";
    }
    KDDialogBox* openFontMenu() {
        screen->showFontMenu();
        return topDialog();
    }
    std::vector<engine::Node*>& fontRows() { return Settings::getInstance()->fontPreviewCache; }
    // One run of the font list job: half a second.
    static void halfSecond() { HeadlessDirector::stepFrames(30); }
    static std::vector<std::string> families(int count) {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) names.push_back("Family " + std::to_string(100 + i));
        return names;
    }

    SettingsScreen* screen = nullptr;
};

}  // namespace

TEST_F(KDBaseSceneLanguageTest, GlobeButtonOpensAMenuOfTheShippedLanguages) {
    ASSERT_TRUE(screen->addLanguageButton());
    EXPECT_EQ(screen->languageButton->getLocalZOrder(), 1004);
    EXPECT_TRUE(screen->languageButton->exclusive);
    screen->languageButton->notifyTapped();
    KDDialogBox* menu = topDialog();
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu->menu, nullptr);
    EXPECT_EQ(menuRows(menu), (std::vector<std::pair<std::string, int>>{{"English", 0}, {"日本語", 9}}));
}

TEST_F(KDBaseSceneLanguageTest, RowsComeFromUsableEntriesInFileOrder) {
    overrideResource("text/languages.json",
                     R"([["English", 0], ["Solo"], "text", ["日本語", "9", "extra"], {"name": "x"}])");
    screen->showLanguageMenu();
    ASSERT_NE(topDialog(), nullptr);
    EXPECT_EQ(menuRows(topDialog()), (std::vector<std::pair<std::string, int>>{{"English", 0}, {"日本語", 9}}));
    topDialog()->close(0);

    for (const char* text : {"[]", "{\"English\": 0}", "not json", "[[\"Solo\"]]"}) {
        overrideResource("text/languages.json", text);
        screen->showLanguageMenu();
        EXPECT_EQ(topDialog(), nullptr) << text;
    }
}

TEST_F(KDBaseSceneLanguageTest, ChoosingALanguageSwitchesReloadsAndRebuildsEvenWhenUnchanged) {
    for (int choice : {1, 0}) {
        screen->showLanguageMenu();
        KDDialogBox* menu = topDialog();
        ASSERT_NE(menu, nullptr);
        const std::vector<engine::MenuItem*> items = menuItems(menu);
        ASSERT_EQ(items.size(), 2u);
        items[choice]->activate();
        EXPECT_EQ(engine::SpriteFrameCache::getInstance()->getSpriteFrameByName("ic_language_white_36dp.png"),
                  nullptr);
        EXPECT_EQ(topDialog(), nullptr);
        ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(
            "spritesheet/spritesheet-kuvo.plist"));
    }
    EXPECT_EQ(host.languages, (std::vector<int>{9, 0}));
    EXPECT_EQ(host.contentReloads, 2);
    EXPECT_EQ(screen->reloads, 2);
}

TEST_F(KDBaseSceneLanguageTest, FontBoxShowsTheAppDefaultAndOkStoresAnEmptyName) {
    KDDialogBox* dialog = openFontMenu();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleLabel->getString(), "Font");
    KDInputBox* box = findBox(dialog, "fontName");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(textOf(box), "App Default Font");
    EXPECT_FALSE(box->placeholderLabel->isVisible());
    KDButton* ok = okButton(dialog);
    ok->notifyTapped();
    EXPECT_FALSE(ok->enabled);
    EXPECT_EQ(Settings::getInstance()->fontName, "");
    EXPECT_FALSE(mySettingsExist());
    ASSERT_EQ(host.events.size(), 1u);
    EXPECT_EQ(host.events[0], (std::map<std::string, std::string>{{"action", "set_font"}, {"font", ""}}));
    EXPECT_EQ(screen->reloads, 1);
}

TEST_F(KDBaseSceneLanguageTest, FontFamiliesAreBuiltThirtyAtATimeBehindTheBusyIndicator) {
    host.families = families(75);
    KDDialogBox* dialog = openFontMenu();
    KDInputBox* box = findBox(dialog, "fontName");
    box->onTap();
    ASSERT_NE(screen->busyDialog, nullptr);
    EXPECT_EQ(fontRows().size(), 1u);
    EXPECT_EQ(getCurrentKeyboard(), nullptr);
    for (size_t expected : {31u, 61u, 76u}) {
        halfSecond();
        EXPECT_EQ(fontRows().size(), expected);
        EXPECT_EQ(currentSelectBox, nullptr);
    }
    halfSecond();
    ASSERT_EQ(fontRows().size(), 77u);
    EXPECT_EQ(screen->busyDialog, nullptr);
    ASSERT_NE(currentSelectBox, nullptr);
    EXPECT_EQ(currentSelectBox->items.size(), 77u);
    const std::vector<std::string> texts = choices();
    EXPECT_EQ(texts.front(), "App Default Font");
    EXPECT_EQ(texts[1], "Family 100");
    EXPECT_EQ(texts[75], "Family 174");
    EXPECT_EQ(texts.back(), "Enter Font Name");
    EXPECT_EQ(currentSelectBox->items[1]->label->getSystemFontName(), "Family 100");
    EXPECT_FALSE(screen->isScheduled("fontList"));

    // A family row: the box shows the name in that font, and the shared rows leave the list.
    choose("Family 120");
    EXPECT_EQ(currentSelectBox, nullptr);
    EXPECT_EQ(textOf(box), "Family 120");
    EXPECT_EQ(box->textLabel->getSystemFontName(), "Family 120");
    for (engine::Node* row : fontRows()) EXPECT_EQ(row->getParent(), nullptr);

    // Later openings show the kept rows on the first run.
    box->onTap();
    halfSecond();
    ASSERT_NE(currentSelectBox, nullptr);
    EXPECT_EQ(currentSelectBox->items.size(), 77u);
    KDSelectBox::close();   // a tap outside the list
    for (engine::Node* row : fontRows()) EXPECT_EQ(row->getParent(), nullptr);
    box->onTap();
    halfSecond();
    ASSERT_NE(currentSelectBox, nullptr);
    choose("");
    EXPECT_EQ(textOf(box), "App Default Font");
}

TEST_F(KDBaseSceneLanguageTest, AClosedBusyIndicatorStopsTheFontList) {
    host.families = families(40);
    KDDialogBox* dialog = openFontMenu();
    findBox(dialog, "fontName")->onTap();
    halfSecond();
    EXPECT_EQ(fontRows().size(), 31u);
    screen->hideBusy();
    for (int run = 0; run < 3; ++run) halfSecond();
    EXPECT_EQ(fontRows().size(), 31u);
    EXPECT_EQ(currentSelectBox, nullptr);
}

TEST_F(KDBaseSceneLanguageTest, TheEntryRowOpensTheKeyboardAndATypedNameIsStored) {
    host.families = families(2);
    KDDialogBox* dialog = openFontMenu();
    KDInputBox* box = findBox(dialog, "fontName");
    box->onTap();
    halfSecond();
    halfSecond();
    ASSERT_NE(currentSelectBox, nullptr);
    choose("@enterItemId");
    KDKeyboard* keyboard = getCurrentKeyboard();
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(keyboard->getDelegate(), static_cast<KDKeyboardDelegate*>(box));
    box->textLabel->setString("Noto Sans Mono");
    okButton(dialog)->notifyTapped();
    EXPECT_EQ(Settings::getInstance()->fontName, "Noto Sans Mono");
    EXPECT_EQ(mySettings().find(R"("fontName":"Noto Sans Mono")") != std::string::npos, true) << mySettings();
    EXPECT_EQ(host.events.back().at("font"), "Noto Sans Mono");
}

TEST_F(KDBaseSceneLanguageTest, ScreenshotOfTheFontList) {
    engine::SceneCapture capture(1600, 862);
    ASSERT_TRUE(capture.isValid());
    ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("spritesheet/spritesheet-kuvo.plist"));
    std::vector<std::string> system = KDSettingsHost::systemFontFamilies();
    if (system.size() > 6) system.resize(6);
    host.families = system;
    host.families.push_back("Family Not Installed");
    screen->addSettingsButton();
    screen->addLanguageButton();
    KDDialogBox* dialog = openFontMenu();
    findBox(dialog, "fontName")->onTap();
    halfSecond();
    halfSecond();
    ASSERT_NE(currentSelectBox, nullptr);
    HeadlessDirector::stepFrames(2);
    ASSERT_TRUE(capture.grab());
    ASSERT_TRUE(capture.writePNG(scratch + "/font-menu.png"));
    // The right end of the green "OK" button beside the list, and the list's white body over its middle.
    EXPECT_TRUE(engine::SceneCapture::near(capture.pixelAtPoint(Vec2(522, 120)), Color4B(2, 182, 135, 255), 16));
    EXPECT_TRUE(engine::SceneCapture::near(capture.pixelAtPoint(Vec2(400, 120)), Color4B(255, 255, 255, 255), 8));
}
