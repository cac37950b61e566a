/*
 * Shows a screen that blocks further use and has two ways back besides quitting. update runs
 * checkDay each frame, which compares the local date with the usage manager's periodDate and on a
 * difference swaps the whole scene stack for the first screen. onUnlock instead restarts the count
 * and pops back to the screen beneath. Both close the old counting period before they begin a new
 * one, and both work on the current user's usage manager.
 */
#include "scenes/TimeOverScene.h"

#include <ctime>

#include "engine/2d/Label.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Layer.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "foundation/I18N.h"
#include "foundation/KDLog.h"
#include "scenes/AgreementScene.h"
#include "scenes/KDApplicationQuit.h"
#include "services/KDSession.h"
#include "services/KDUsageManager.h"
#include "services/KDUser.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDSpriteUtils.h"

using engine::Size;
using engine::Vec2;

namespace {

KDUsageManager* currentUsageManager() {
    KDUser* user = KDSession::get().getCurrentUser();
    return user ? user->getUsageManager() : nullptr;
}

}  // namespace

engine::Scene* TimeOverScene::createScene() { return wrapInScene(new TimeOverScene()); }

bool TimeOverScene::init() {
    // Set before the dialog is made, so the gesture stays enabled even when the dialog cannot be
    // created.
    if (!initWithSize(Size::ZERO)) return false;
    // The way back for a teacher: the base scene's hidden gesture runs onUnlock.
    unlockEnabled = true;
    KDDialogBox* dialog = KDDialogBox::create(frameLayer, this, Size(600, 400), "", "", 27, 18, 16);
    if (dialog == nullptr) return true;
    dialog->modal = true;
    dialog->setCloseButton(0);
    primaryDialog = dialog;
    const Size area = dialog->content->getContentSize();

    if (engine::Label* message = createSizedLabel(translate("That's all for today.\nQuit the app and go outside!"),
                                                  27, Size::ZERO, engine::TextHAlignment::CENTER)) {
        message->setTextColor(engine::Color4B(30, 40, 34, 255));
        message->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
        message->setPosition(area.width * 0.5f, area.height - 40);
        message->setName("message");
        dialog->content->addChild(message);
    }
    if (engine::Sprite* picture = createSprite("timeover.png")) {
        // Brings an image drawn at resource resolution back to layout units: 600 pixels at a
        // factor of 2 show as 300.
        picture->setScale(1.0f / KDScaleFactors::resourceScaleFactor());
        picture->setAnchorPoint(Vec2::ANCHOR_MIDDLE_BOTTOM);
        picture->setPosition(area.width * 0.5f, 80);
        dialog->content->addChild(picture);
    }
    quitButton = KDButton::createRoundedButton(Size(240, 54), "", 27, translate("Quit"), engine::Color3B(2, 182, 135),
                                               engine::Color3B::WHITE);
    // With its centre at 40 and a height of 54 the button reaches from 13 to 67, which leaves 13
    // units below the picture that starts at 80.
    quitButton->setPosition(area.width * 0.5f, 40);
    quitButton->tapCallback = [](KDButton*) { quitApplication(); };
    dialog->content->addChild(quitButton);
    return true;
}

void TimeOverScene::update(float dt) {
    KDBaseScene::update(dt);
    checkDay();
}

void TimeOverScene::checkDay() {
    // Once the switch has begun, further frames must not end the period and replace the scenes
    // again.
    if (leaving) return;
    KDUsageManager* usage = currentUsageManager();
    if (usage == nullptr) return;
    const int32_t today = localDateNumber(static_cast<int64_t>(std::time(nullptr)));
    // Any difference counts, so a clock set back to an earlier date leaves this screen too.
    if (today == usage->periodDate) return;
    KDLog("TimeOverScene: a new day (%d, counted %d)", today, usage->periodDate);
    leaving = true;
    usage->endTime();
    if (primaryDialog) primaryDialog->onClose = nullptr;
    engine::Director* director = engine::Director::getInstance();
    // replaceScene alone would swap just the top scene; popping to the root first keeps the
    // screens of the old day from staying beneath the new one.
    director->popToRootScene();
    director->replaceScene(AgreementScene::createFirstScene());
    usage->beginTime();
}

void TimeOverScene::onUnlock() {
    KDLog("TimeOverScene::onUnlock");
    // Clears the gesture's start time so that the finished gesture is not carried on.
    unlockStartTime = 0;
    if (KDUsageManager* usage = currentUsageManager()) {
        // The running period is written before the new one begins, so no counted time is lost.
        if (usage->isCounting()) usage->endTime();
        usage->beginTime();
        // Zeroed after beginTime so that nothing the two calls do to the counter outlasts it.
        // Without this the used-up time would still count against the day.
        usage->todaySeconds = 0;
    }
    if (primaryDialog) primaryDialog->onClose = nullptr;
    // This runs without a usage manager as well; the screen then just closes and no count changes.
    engine::Director::getInstance()->popScene();
}

const char* TimeOverScene::getSceneName() const { return "TimeOverScene"; }

void TimeOverScene::relayout() {
    layoutForDesignSize();
    if (primaryDialog) primaryDialog->relayout(getWindowSize());
}

engine::Color4B TimeOverScene::getFrameColor() const { return engine::Color4B(237, 232, 219, 255); }
