/*
 * Stacks a title at the top of the page and a grid in the space left below it, and answers reload
 * and resize requests. init places the title first because the grid's height is measured from the
 * title's lower edge, and relayout repeats the two steps in the same order. Nothing is refreshed
 * in place: a reload builds a whole new scene and swaps it in.
 */
#include "scenes/SettingSceneBlockedUsers.h"

#include "engine/2d/Label.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "foundation/I18N.h"
#include "scenes/SettingSelectorBlockedUsers.h"
#include "ui/KDLabelFactory.h"

using engine::Size;

namespace {

const engine::Color3B ink(30, 40, 34);
constexpr float titleGapAtStart = 30.0f;
constexpr float titleGapOnRelayout = 20.0f;
constexpr float gridGap = 20.0f;

}  // namespace

engine::Scene* SettingSceneBlockedUsers::createScene() { return wrapInScene(new SettingSceneBlockedUsers()); }

const char* SettingSceneBlockedUsers::getSceneName() const { return "SettingSceneBlockedUsers"; }

engine::Color4B SettingSceneBlockedUsers::getFrameColor() const { return engine::Color4B(237, 232, 219, 255); }

bool SettingSceneBlockedUsers::init() {
    if (!initWithSize(Size::ZERO)) return false;
    addBackButton([] { engine::Director::getInstance()->popScene(); });
    titleLabel = createSizedLabel(translate("Blocked Users"), 20, Size::ZERO);
    if (!titleLabel) return false;
    titleLabel->setName("blockedUsersTitle");
    titleLabel->setColor(ink);
    contentLayer->addChild(titleLabel);
    placeTitle(titleGapAtStart);
    const float gridHeight = titleLabel->getBoundingBox().getMinY() - gridGap;
    selector = SettingSelectorBlockedUsers::create(frameLayer, contentLayer, Size(getContentSize().width, gridHeight));
    if (selector) selector->setName("blockedUsers");
    return selector != nullptr;
}

void SettingSceneBlockedUsers::placeTitle(float topGap) {
    const Size& area = contentLayer->getContentSize();
    // Half the label's height comes off besides the gap: in an area 600 high, a label 24 high with
    // a gap of 30 goes to 600 - 12 - 30 = 558.
    titleLabel->setPosition(area.width / 2, area.height - getLabelSize(titleLabel).height / 2 - topGap);
}

void SettingSceneBlockedUsers::reloadScene() {
    // If no new scene could be made, the present page stays.
    if (engine::Scene* scene = createScene()) engine::Director::getInstance()->replaceScene(scene);
}

void SettingSceneBlockedUsers::relayout() {
    layoutForFittedSize();
    if (!titleLabel) return;
    placeTitle(titleGapOnRelayout);
    const Size& area = contentLayer->getContentSize();
    if (selector) selector->onResize(Size(area.width, titleLabel->getBoundingBox().getMinY() - gridGap));
}
