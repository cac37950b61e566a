/*
 * Drives the settings screen's tuning and volume dialogs without real input: tests tap buttons and
 * pick choices through fixture helpers, then check labels, stored keys, values applied to the host
 * and screen reloads. Each test starts from the screen that SetUp() runs. The tuning tests go
 * through openTuning(), which sets the host's screen scale before the dialog opens, while the
 * volume tests reach their bars through slider(). In both dialogs the edits take effect when OK is
 * tapped, so the checks on storage come after that tap. The last test renders both dialogs and
 * samples pixels.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/2d/Sprite.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/testing/SceneCapture.h"
#include "engine/textures/SpriteFrameCache.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSeekBar.h"
#include "ui/SettingsDialogFixture.h"

using engine::Color4B;
using engine::HeadlessDirector;
using engine::Vec2;

namespace {

class KDBaseSceneTuningTest : public SettingsDialogFixture {
protected:
    // The base SetUp() comes first because the screen runs on what it prepares. A failed ASSERT
    // here makes gtest skip the test body, so tests use screen without checking it again.
    void SetUp() override {
        SettingsDialogFixture::SetUp();
        screen = SettingsScreen::run();
        ASSERT_NE(screen, nullptr);
    }
    // The scale has to be set before the dialog is shown, since the "Auto" labels depend on it:
    // 1.53 gives "Auto (1.53)" for the font.
    KDDialogBox* openTuning(float screenScale) {
        host.screenScale = screenScale;
        screen->showTuningDialog();
        return topDialog();
    }
    // The -1 default marks a key that was never written. It can't be confused with 0, which is
    // what choosing "Auto" stores.
    static float stored(const char* key) { return engine::UserDefault::getInstance()->getFloatForKey(key, -1.0f); }
    // Picks `value` from the choice list of the box.
    static void pick(KDDialogBox* dialog, const char* key, const std::string& value) {
        findBox(dialog, key)->onTap();
        choose(value);
    }
    // Searches only the first scrolling layer among the content's children. Returns null if there
    // is no such layer, or if the named child is absent or not a KDSeekBar.
    KDSeekBar* slider(KDDialogBox* dialog, const char* name) {
        for (engine::Node* child : dialog->content->getChildren()) {
            if (auto* rows = dynamic_cast<KDScrollingLayer*>(child)) {
                return dynamic_cast<KDSeekBar*>(rows->container->getChildByName(name));
            }
        }
        return nullptr;
    }
    SettingsScreen* screen = nullptr;
};

}  // namespace

TEST_F(KDBaseSceneTuningTest, GearButtonSitsAboveTheGlobeAndOpensTuning) {
    ASSERT_TRUE(screen->addSettingsButton());
    ASSERT_TRUE(screen->addLanguageButton());
    EXPECT_EQ(screen->settingsButton->getPosition(), Vec2(776, 60));
    EXPECT_EQ(screen->languageButton->getPosition(), Vec2(776, 24));
    EXPECT_EQ(screen->settingsButton->basePosition, Vec2(776, 60));
    screen->settingsButton->notifyTapped();
    ASSERT_NE(topDialog(), nullptr);
    EXPECT_EQ(topDialog()->titleLabel->getString(), "Tuning");
}

TEST_F(KDBaseSceneTuningTest, RowsOfferTheAutomaticScalesThenOneAndTwo) {
    KDDialogBox* dialog = openTuning(1.53f);
    ASSERT_NE(dialog, nullptr);
    KDInputBox* resource = findBox(dialog, "resourceScaleFactor");
    KDInputBox* font = findBox(dialog, "fontScaleFactor");
    EXPECT_EQ(textOf(resource), "Auto (2.00)");
    EXPECT_EQ(textOf(font), "Auto (1.53)");
    resource->onTap();
    EXPECT_EQ(choices(), (std::vector<std::string>{"Auto (2.00)", "1", "2"}));
    font->onTap();
    EXPECT_EQ(choices(), (std::vector<std::string>{"Auto (1.53)", "1", "2"}));
    choose("2");
    EXPECT_EQ(textOf(font), "2");
    EXPECT_EQ(stored("fontScaleFactor"), -1.0f);   // a choice alone stores nothing
}

TEST_F(KDBaseSceneTuningTest, OkStoresTheFactorsAppliesThemAndRebuilds) {
    struct Case { const char* resource; const char* font; float storedResource; float storedFont;
                  float resourceInUse; float fontInUse; };
    // "Auto" is stored as 0 but applied as the computed scale, so the second case stores 0 and 0
    // yet uses 2.0 and 1.53. The order matters: the last case leaves resource factor 2 and font
    // factor 1 stored for the checks after the loop.
    for (const Case& c : {Case{"1", "2", 1.0f, 2.0f, 1.0f, 2.0f},
                          Case{"Auto (2.00)", "Auto (1.53)", 0.0f, 0.0f, 2.0f, 1.53f},
                          Case{"2", "1", 2.0f, 1.0f, 2.0f, 1.0f}}) {
        KDDialogBox* dialog = openTuning(1.53f);
        ASSERT_NE(dialog, nullptr);
        pick(dialog, "resourceScaleFactor", c.resource);
        pick(dialog, "fontScaleFactor", c.font);
        // The count keeps growing across the cases, so each one compares with the value just
        // before its own OK.
        const int reloads = screen->reloads;
        KDButton* ok = okButton(dialog);
        ok->notifyTapped();
        EXPECT_FALSE(ok->enabled);
        EXPECT_EQ(ok->getContent()->getOpacity(), 60);
        EXPECT_EQ(screen->reloads, reloads + 1);
        EXPECT_FLOAT_EQ(stored("resourceScaleFactor"), c.storedResource) << c.resource;
        EXPECT_FLOAT_EQ(stored("fontScaleFactor"), c.storedFont) << c.font;
        EXPECT_FLOAT_EQ(host.appliedResourceScale, c.resourceInUse) << c.resource;
        EXPECT_FLOAT_EQ(host.appliedFontScale, c.fontInUse) << c.font;
        // Closed by hand so that the next openTuning() doesn't start on top of this dialog.
        dialog->close(0);
    }
    // Fixed factors show as their whole number when the dialog opens again.
    pick(openTuning(1.53f), "fontScaleFactor", "2");
    okButton(topDialog())->notifyTapped();
    topDialog()->close(0);
    KDDialogBox* reopened = openTuning(1.53f);
    EXPECT_EQ(textOf(findBox(reopened, "fontScaleFactor")), "2");
    // The resource row was not touched in the second dialog, so this 2 comes from the loop's last
    // case and shows that OK kept it.
    EXPECT_EQ(textOf(findBox(reopened, "resourceScaleFactor")), "2");
}

TEST_F(KDBaseSceneTuningTest, HelpButtonPushesTheTuningPage) {
    KDDialogBox* dialog = openTuning(1.0f);
    ASSERT_NE(dialog->helpButton, nullptr);
    dialog->helpButton->notifyTapped();
    EXPECT_EQ(host.pages, std::vector<std::string>{"about-tuning"});
}

TEST_F(KDBaseSceneTuningTest, VolumeOkWithoutMovingWritesNothingButMakesTheMusicManager) {
    screen->showVolumeDialog();
    KDDialogBox* dialog = topDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->helpButton, nullptr);
    KDSeekBar* music = slider(dialog, "volumeBGM");
    ASSERT_NE(music, nullptr);
    EXPECT_FLOAT_EQ(music->value, 1.0f);
    okButton(dialog)->notifyTapped();
    EXPECT_FALSE(mySettingsExist());
    // Reads the field instead of calling getBgmManager(), so the result comes from OK and not from
    // the check itself.
    EXPECT_NE(host.bgmManager, nullptr);
    EXPECT_EQ(screen->reloads, 1);
}

TEST_F(KDBaseSceneTuningTest, VolumeOkStoresTheSlidersAndRetunesPlayingMusic) {
    Settings* settings = Settings::getInstance();
    settings->volumeBGM = 1.5f;   // outside the slider's range: the slider stays at 0
    screen->showVolumeDialog();
    KDDialogBox* dialog = topDialog();
    KDSeekBar* music = slider(dialog, "volumeBGM");
    KDSeekBar* effect = slider(dialog, "volumeSE");
    ASSERT_NE(effect, nullptr);
    EXPECT_FLOAT_EQ(music->value, 0.0f);
    // 0.25 has an exact float value, so it can be matched as plain text in the settings below.
    music->setValue(0.25f);
    effect->setValue(0.0f);
    // Set before OK, because the final check expects the engine's music volume to follow the
    // slider while this slot is set.
    host.getBgmManager()->musicSlot = 0;
    okButton(dialog)->notifyTapped();
    EXPECT_FLOAT_EQ(settings->volumeSE, 0.0f);
    EXPECT_FLOAT_EQ(settings->volumeBGM, 0.25f);
    // An exact text match: it also fixes the order of the two keys and the lack of spaces between
    // them.
    EXPECT_NE(mySettings().find(R"("volumeBGM":0.25,"volumeSE":0)"), std::string::npos) << mySettings();
    EXPECT_FLOAT_EQ(engine::audio::SimpleAudioEngine::getInstance()->getBackgroundMusicVolume(), 0.25f);
}

TEST_F(KDBaseSceneTuningTest, ScreenshotsOfTheTuningAndVolumeDialogs) {
    engine::SceneCapture capture(1600, 862);
    ASSERT_TRUE(capture.isValid());
    ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("spritesheet/spritesheet-kuvo.plist"));
    // Set before the volume dialog opens, because the bar takes its starting value from the
    // settings.
    Settings::getInstance()->volumeSE = 0.5f;
    KDDialogBox* tuning = openTuning(1.53f);
    HeadlessDirector::stepFrames(2);
    ASSERT_TRUE(capture.grab());
    ASSERT_TRUE(capture.writePNG(scratch + "/tuning.png"));
    EXPECT_TRUE(engine::SceneCapture::near(capture.pixelAtPoint(Vec2(300, 86)), Color4B(2, 182, 135, 255), 16));
    // Closed so that the volume dialog is the one captured next.
    tuning->close(0);

    screen->showVolumeDialog();
    HeadlessDirector::stepFrames(2);
    ASSERT_TRUE(capture.grab());
    ASSERT_TRUE(capture.writePNG(scratch + "/volume.png"));
    // The effect knob halfway along its bar.
    KDSeekBar* effect = slider(topDialog(), "volumeSE");
    ASSERT_NE(effect, nullptr);
    // A node's position is relative to its parent, so the parent does the conversion to the world
    // point that is sampled.
    const Vec2 knob = effect->knob->getParent()->convertToWorldSpace(effect->knob->getPosition());
    EXPECT_TRUE(engine::SceneCapture::near(capture.pixelAtPoint(knob), Color4B(255, 190, 90, 255), 24));
}
