/*
 * Shows the nickname of the current session and asks whether to look at the settings before going
 * home. init stacks the parts from the top down, each position derived from the one above, with
 * the measured heights of the heading and the question as the variable parts. onYes brings the
 * user's allowTieUp in line with the device's and opens the limits screen with home set as its
 * next scene; onNo fades straight to home. Each exit replaces this scene, so it never waits
 * beneath another.
 */
#include "scenes/WelcomeConfirmPlayerScene.h"

#include "engine/2d/Label.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Scene.h"
#include "engine/2d/TransitionFade.h"
#include "engine/base/Director.h"
#include "engine/ui/Scale9Sprite.h"
#include "foundation/I18N.h"
#include "foundation/Settings.h"
#include "home/HomeScene.h"
#include "scenes/SettingSceneLimit.h"
#include "scenes/WelcomeExistingPlayerScene.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "ui/KDButton.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDSpriteUtils.h"

using engine::Size;
using engine::Vec2;

namespace {

const engine::Color3B darkText(30, 40, 34);
const engine::Color3B homeBeige(237, 232, 219);

// The scaled height of a heading sprite or label.
float heightOf(engine::Node* node) { return node->getContentSize().height * node->getScaleY(); }

}  // namespace

WelcomeConfirmPlayerScene::WelcomeConfirmPlayerScene() = default;

engine::Scene* WelcomeConfirmPlayerScene::createScene() { return wrapInScene(new WelcomeConfirmPlayerScene()); }

const char* WelcomeConfirmPlayerScene::getSceneName() const { return "WelcomeConfirmPlayerScene"; }

bool WelcomeConfirmPlayerScene::init() {
    if (!initWithSize(Size(DESIGN_WIDTH, DESIGN_HEIGHT))) return false;
    const Size& area = contentLayer->getContentSize();
    const float centreX = area.width * 0.5f;
    const float scale = KDScaleFactors::resourceScaleFactor();

    addBackButton([] { engine::Director::getInstance()->replaceScene(WelcomeExistingPlayerScene::createScene()); });

    // Stays 0 when no heading can be made; the rows below then move up instead of leaving a hole.
    float headingHeight = 0;
    if (engine::Node* heading = createFrameSpriteOrLabel("welcome_text_parent1.png", 23,
                                                         translate("Check with your parents/teacher!"), 23)) {
        heading->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
        heading->setColor(engine::Color3B::WHITE);
        heading->setPosition(centreX, area.height - 36);
        heading->setName("heading");
        contentLayer->addChild(heading);
        headingHeight = heightOf(heading);
    }

    // With H as the area height and a heading 30 tall, the caption's top is at H - 36 - 66 = H -
    // 102.
    const float captionY = area.height - 36 - (headingHeight + 36);
    if (engine::Label* caption = createSizedLabel(translate("Nickname"), 20, Size::ZERO)) {
        caption->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
        caption->setPosition(centreX, captionY);
        contentLayer->addChild(caption);
    }

    // This is the plate's centre, not its top: from a caption at H - 102 it comes to H - 158, and
    // the 60 tall plate covers H - 128 down to H - 188.
    const float plateY = captionY - (20 + 36);
    const Size plateSize(470, 60);
    if (engine::ui::Scale9Sprite* plate = createScale9Sprite("kuvo_button_radius16.png")) {
        plate->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        // Sized in resource pixels and scaled back: at a factor of 2 the plate is 940 by 120,
        // shown at 0.5 as 470 by 60.
        plate->setContentSize(plateSize * scale);
        plate->setScale(1.0f / scale);
        plate->setPosition(centreX, plateY);
        contentLayer->addChild(plate);
    }
    // Added after the plate and given the same size and centre, so the name is drawn over it and
    // centred within it.
    if (engine::Label* name = createSizedLabel(KDSession::get().getUsername(), 30, plateSize,
                                               engine::TextHAlignment::CENTER, engine::TextVAlignment::CENTER)) {
        name->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        name->setTextColor(engine::Color4B(darkText, 255));
        name->setPosition(centreX, plateY);
        name->setName("name");
        contentLayer->addChild(name);
    }

    // The top of the question: a plate centred at H - 158 puts it at H - 254.
    const float questionY = plateY - (60 + 36);
    float questionHeight = 0;
    if (engine::Node* question = createFrameSpriteOrLabel("welcome_text_parent2.png", 24,
                                                          translate("Would you like to check the settings?"), 24)) {
        question->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
        question->setColor(engine::Color3B::WHITE);
        question->setPosition(centreX, questionY);
        contentLayer->addChild(question);
        questionHeight = heightOf(question);
    }

    // The last 30 is half a button's height, as buttons are placed by their centre. A question 30
    // tall at H - 254 ends at H - 284; the buttons are centred at H - 334 and start at H - 304, 20
    // below it.
    const float buttonsY = questionY - (questionHeight + 20) - 30;
    yesButton = KDButton::createRoundedButton(Size(200, 60), "welcome_text_yes.png", 26, translate("Yes"), homeBeige,
                                              darkText);
    // Half a button plus 20 to each side of the centre leaves a gap of 40 between the two.
    yesButton->setPosition(centreX - 100 - 20, buttonsY);
    yesButton->tapCallback = [this](KDButton*) { onYes(); };
    contentLayer->addChild(yesButton);
    noButton = KDButton::createRoundedButton(Size(200, 60), "welcome_text_no.png", 26, translate("No"),
                                             engine::Color3B(83, 95, 96), engine::Color3B::WHITE);
    noButton->setPosition(centreX + 100 + 20, buttonsY);
    noButton->tapCallback = [this](KDButton*) { onNo(); };
    contentLayer->addChild(noButton);
    return true;
}

void WelcomeConfirmPlayerScene::onYes() {
    if (KDUser* user = KDSession::get().getCurrentUser()) {
        // Reduces the device's value to 0 or 1, so a zero or negative value counts as 0. The
        // user's settings are saved only when this changes them, and before the limits screen is
        // created, so that screen starts from the new value.
        const int32_t allowTieUp = Settings::getInstance()->allowTieUp > 0 ? 1 : 0;
        if (user->allowTieUp != allowTieUp) {
            user->allowTieUp = allowTieUp;
            user->saveSettings();
        }
    }
    // The limits screen goes on to home when it closes.
    engine::Scene* limits = SettingSceneLimit::createScene();
    // The screen is the second child of the wrapping scene. The count is tested first because the
    // scene has no such child when there is no current user; the way then leads directly to home.
    auto* screen =
        limits && limits->getChildrenCount() >= 2 ? dynamic_cast<KDBaseScene*>(limits->getChildren()[1]) : nullptr;
    if (!screen) {
        engine::Director::getInstance()->replaceScene(HomeScene::createScene());
        return;
    }
    // Needed because this scene is replaced, not covered: without a next scene the limits screen
    // would end by popping and would not lead to home.
    screen->setNextScene(HomeScene::createScene());
    engine::Director::getInstance()->replaceScene(limits);
}

void WelcomeConfirmPlayerScene::onNo() {
    // Leaves allowTieUp as it is; only the other answer copies the device's value.
    engine::Director::getInstance()->replaceScene(engine::TransitionFade::create(1.0f, HomeScene::createScene(), homeBeige));
}
