#include "scenes/WelcomeScene.h"

#include "engine/2d/Label.h"
#include "engine/2d/LayerColor.h"
#include "engine/base/Director.h"
#include "platform/PlatformFunctions.h"
#include "scenes/WelcomeStartScene.h"
#include "ui/KDLabelFactory.h"

WelcomeScene::WelcomeScene() = default;

engine::Scene* WelcomeScene::createScene() { return wrapInScene(new WelcomeScene()); }

bool WelcomeScene::init() { return initWithSize(engine::Size(DESIGN_WIDTH, DESIGN_HEIGHT)); }

const char* WelcomeScene::getSceneName() const { return "WelcomeScene"; }

void WelcomeScene::reloadScene() { engine::Director::getInstance()->replaceScene(WelcomeStartScene::createScene()); }

void WelcomeScene::relayout() {
    layoutForDesignSize();
    placeVersionLabel();
}

engine::Color4B WelcomeScene::getFrameColor() const { return engine::Color4B(2, 185, 135, 255); }

bool WelcomeScene::addVersionLabel() {
    versionLabel = createSizedLabel(PlatformFunctions::appVersion(), 18, engine::Size::ZERO);
    if (versionLabel == nullptr) return true;
    versionLabel->setTextColor(engine::Color4B(128, 218, 195, 255));
    versionLabel->setAnchorPoint(engine::Vec2::ANCHOR_MIDDLE);
    frameLayer->addChild(versionLabel);
    placeVersionLabel();
    return true;
}

void WelcomeScene::placeVersionLabel() {
    if (versionLabel == nullptr) return;
    const engine::Size size = getLabelSize(versionLabel);
    versionLabel->setPosition(size.width * 0.5f + 12, size.height * 0.5f + 8);
    snapToWindowEdge(versionLabel);
}
