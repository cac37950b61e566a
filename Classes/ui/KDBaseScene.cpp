#include "ui/KDBaseScene.h"

#include "engine/2d/LayerColor.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "foundation/KDObject.h"
#include "ui/KDTouchOwner.h"

KDBaseScene::KDBaseScene() = default;

KDBaseScene* KDBaseScene::getRunningScene() {
    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    if (scene == nullptr || scene->getChildrenCount() < 2) return nullptr;
    return dynamic_cast<KDBaseScene*>(scene->getChildren()[1]);
}

bool KDBaseScene::init() { return initWithSize(engine::Size::ZERO); }

bool KDBaseScene::initWithSize(const engine::Size&) {
    if (!engine::Layer::init()) return false;
    addChild(engine::LayerColor::create(getWindowColor()));
    return true;
}

void KDBaseScene::onEnter() {
    engine::Layer::onEnter();
    scheduleUpdate();
}

void KDBaseScene::update(float) {
    touchOwner = nullptr;
    KDObject::drainAutoreleasePool();
}

const char* KDBaseScene::getSceneName() const { return "KDBaseScene"; }

void KDBaseScene::reloadScene() {}

void KDBaseScene::showHint() {}

void KDBaseScene::onParentalControlChanged() {}

engine::Color4B KDBaseScene::getWindowColor() const { return getFrameColor(); }

engine::Color4B KDBaseScene::getFrameColor() const { return engine::Color4B(255, 255, 255, 255); }

engine::Scene* KDBaseScene::wrapInScene(KDBaseScene* newScreen) {
    if (!newScreen->init()) {
        delete newScreen;
        return nullptr;
    }
    newScreen->autorelease();
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(newScreen);
    return scene;
}
