// The tuning and volume dialogs of the base scene: the display scales (automatic or fixed) and the
// music and effect volumes, with the gear button that opens the tuning dialog.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/platform/UserDefault.h"
#include "engine/ui/Scale9Sprite.h"
#include "foundation/I18N.h"
#include "foundation/Settings.h"
#include "ui/KDBaseScene.h"
#include "ui/KDBgmManager.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDInputBox.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSeekBar.h"
#include "ui/KDSettingsDialog.h"
#include "ui/KDSettingsHost.h"

using engine::Size;
using engine::Vec2;

namespace {

constexpr int SETTINGS_BUTTON_Z = 1004;
const Vec2 RIGHT_MIDDLE(1.0f, 0.5f);

// Without a settings host the scale counts as 1.0, which the automatic choices then build on.
float screenScale() {
    KDSettingsHost* host = KDSettingsHost::getInstance();
    return host ? host->computeScreenScale() : 1.0f;
}

// Automatic art comes in two steps: a screen scale of 1.19 gives 1.0, while 1.2 and above give
// 2.0.
float automaticResourceScale(float scale) { return scale >= 1.2f ? 2.0f : 1.0f; }

// The OK handler of the tuning dialog parses this text as a number, so a translation must not
// start with a digit: text starting with a word parses as 0, which means automatic.
std::string automaticText(float scale) { return I18N::format(translate("Auto (%.2f1)"), {double(scale)}); }

// The automatic text while nothing is stored under the key, else the whole part of the factor in use.
std::string scaleText(const char* key, float inUse, float automatic) {
    // Zero stands both for a key that was never stored and for a stored automatic choice, so both
    // show the automatic text.
    if (engine::UserDefault::getInstance()->getFloatForKey(key, 0.0f) == 0.0f) return automaticText(automatic);
    return std::to_string(static_cast<int>(inUse));
}

// With a host, both factors go through it in one call; without one they are written straight to
// KDScaleFactors.
void applyScaleFactors(float resourceScale, float fontScale) {
    if (KDSettingsHost* host = KDSettingsHost::getInstance()) {
        host->applyScaleFactors(resourceScale, fontScale);
    } else {
        KDScaleFactors::setResourceScaleFactor(resourceScale);
        KDScaleFactors::setFontScaleFactor(fontScale);
    }
}

// Returns null when the seek bar cannot be created, so callers must check the result. The new
// slider becomes a child of the form's row container, with its right edge on the x that the input
// boxes of the tuning dialog use.
KDSeekBar* addVolumeSlider(KDSettingsDialog& form, float y, float volume) {
    KDSeekBar* slider = KDSeekBar::create(Size(302, 22), "program_seek_bar_white.png");
    if (!slider) return nullptr;
    if (slider->bar) slider->bar->setColor(engine::Color3B(128, 128, 128));
    if (slider->knob) slider->knob->setColor(engine::Color3B(255, 190, 90));
    slider->setAnchorPoint(RIGHT_MIDDLE);
    slider->setPosition(KDSettingsDialog::CONTROL_RIGHT_X, y);
    slider->setValue(volume);
    form.rows->container->addChild(slider);
    return slider;
}

}  // namespace

bool KDBaseScene::addSettingsButton() {
    // With a frame layer 1024 points wide this gives (1000, 60); the width is read at the time of
    // the call.
    const Vec2 position(getFrameLayer()->getContentSize().width - 24.0f, 60.0f);
    placeCornerButton(settingsButton,
                      KDSettingsDialog::createCornerIcon("ic_settings_white_36dp.png", [this] { showTuningDialog(); }),
                      position, true, SETTINGS_BUTTON_Z);
    if (settingsButton) settingsButton->setVisible(true);
    return true;
}

// Each row shows either the automatic text or a number, and the text of the two boxes is the
// dialog's whole state: the OK handler parses it back, stores it, applies the factors and reloads
// the scene.
void KDBaseScene::showTuningDialog() {
    KDSettingsDialog form(this, Size(600, 370), translate("Tuning"), 120);
    if (!form.isOpen()) return;
    form.addHelpButton("about-tuning");
    KDDialogBox* dialog = form.dialog;

    const float scale = screenScale();
    const std::string resourceAuto = automaticText(automaticResourceScale(scale));
    const std::string fontAuto = automaticText(scale);
    // Captures by reference, which is fine because it runs only inside this function. It returns
    // null when the input box cannot be created.
    auto addRow = [&](float y, const char* label, const std::string& key, const std::string& text,
                      const std::string& automatic) {
        form.addLabel(translate(label), Vec2(80.0f, y));
        KDInputBox* box = form.addInputBox(Size(160, 50), 20, text, RIGHT_MIDDLE, Vec2(KDSettingsDialog::CONTROL_RIGHT_X, y));
        if (!box) return box;
        box->fieldKey = key;
        // This callback outlives the function, so it holds the dialog and box pointers and its own
        // copy of the automatic text, not the local form.
        box->setTapCallback([dialog, box, automatic] { KDSettingsDialog::showChoices(dialog, box, {automatic, "1", "2"}); });
        return box;
    };
    KDInputBox* resourceBox =
        addRow(-30.0f, "Resource Scale", "resourceScaleFactor",
               scaleText("resourceScaleFactor", KDScaleFactors::resourceScaleFactor(), automaticResourceScale(scale)),
               resourceAuto);
    KDInputBox* fontBox = addRow(-90.0f, "Font Scale", "fontScaleFactor",
                                 scaleText("fontScaleFactor", KDScaleFactors::fontScaleFactor(), scale), fontAuto);
    // The OK handler reads both boxes without a null check, so the dialog is closed here unless
    // both exist.
    if (!resourceBox || !fontBox) {
        dialog->close(0);
        return;
    }

    form.addOkButton([this, resourceBox, fontBox](KDButton* ok) {
        KDSettingsDialog::disable(ok);
        engine::UserDefault* defaults = engine::UserDefault::getInstance();
        // Computed again, so an automatic choice follows the screen scale at the moment of
        // confirming.
        const float automatic = screenScale();
        // Reads the leading whole number: "2" gives 2, and text that starts with no number gives
        // 0.
        const long resource = std::strtol(resourceBox->textLabel->getString().c_str(), nullptr, 10);
        // The parsed number is stored, not the factor derived from it, so that 0 goes on meaning
        // automatic.
        defaults->setFloatForKey("resourceScaleFactor", static_cast<float>(resource));
        // The factor in use is 1 or 2 whatever was entered: 3 is stored as 3 but applied as 2.0.
        const float resourceScale = resource == 0 ? automaticResourceScale(automatic) : (resource >= 2 ? 2.0f : 1.0f);
        const double font = std::strtod(fontBox->textLabel->getString().c_str(), nullptr);
        defaults->setFloatForKey("fontScaleFactor", static_cast<float>(font));
        // An entered font scale may have a fraction but is raised to at least 1: 1.5 stays 1.5,
        // 0.5 is applied as 1.0. The automatic scale is not raised.
        const float fontScale = font == 0.0 ? automatic : std::max(1.0f, static_cast<float>(font));
        // The factors must be set before the reload, so that the scene is rebuilt with them.
        applyScaleFactors(resourceScale, fontScale);
        reloadScene();
    });
}

void KDBaseScene::showVolumeDialog() {
    KDSettingsDialog form(this, Size(600, 300), translate("Volume"), 120);
    if (!form.isOpen()) return;
    const Settings* settings = Settings::getInstance();
    form.addLabel(translate("BGM"), Vec2(60.0f, -30.0f));
    KDSeekBar* music = addVolumeSlider(form, -30.0f, settings->volumeBGM);
    form.addLabel(translate("Effect"), Vec2(60.0f, -90.0f));
    KDSeekBar* effect = addVolumeSlider(form, -90.0f, settings->volumeSE);
    if (music) music->setName("volumeBGM");
    if (effect) effect->setName("volumeSE");

    // Runs after this function has returned, so it captures the slider pointers by value and
    // fetches the settings again.
    form.addOkButton([this, music, effect](KDButton* ok) {
        KDSettingsDialog::disable(ok);
        Settings* settings = Settings::getInstance();
        // A slider that could not be created counts as full volume.
        const float m = music ? music->value : 1.0f;
        const float e = effect ? effect->value : 1.0f;
        // The settings are saved only when a value differs from the stored one; the reload below
        // happens either way.
        if (m != settings->volumeBGM || e != settings->volumeSE) {
            settings->volumeSE = std::clamp(e, 0.0f, 1.0f);
            settings->volumeBGM = std::clamp(m, 0.0f, 1.0f);
            settings->save();
        }
        KDSettingsHost* host = KDSettingsHost::getInstance();
        if (KDBgmManager* manager = host ? host->getBgmManager() : nullptr) {
            // The slots merely tell whether there is music to re-tune: the volume goes to the one
            // shared audio engine, and a negative slot is skipped. With both slots at -1 the new
            // volume is just stored.
            for (int32_t slot : {manager->musicSlot, manager->secondMusicSlot}) {
                if (slot < 0) continue;
                engine::audio::SimpleAudioEngine::getInstance()->setBackgroundMusicVolume(m < 0 ? settings->volumeBGM
                                                                                                : m);
            }
        }
        reloadScene();
    });
}
