#include "editor/KodaraScene.h"

#include "app/AppDelegate.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "foundation/KDLog.h"
#include "foundation/KDObject.h"

KodaraScene* currentKodaraScene = nullptr;

KodaraScene::KodaraScene() { currentKodaraScene = this; }

KodaraScene::~KodaraScene() {
    if (appInstance) appInstance->removeMovieDelegate(this);
    if (_returnScene) _returnScene->release();
    if (currentKodaraScene == this) currentKodaraScene = nullptr;
}

engine::Scene* KodaraScene::createScene() {
    return wrapInScene(new KodaraScene());
}

const char* KodaraScene::getSceneName() const { return "KodaraScene"; }

engine::Color4B KodaraScene::getWindowColor() const { return engine::Color4B(237, 237, 237, 255); }

bool KodaraScene::initWithSize(const engine::Size& size) {
    if (!KDBaseScene::initWithSize(size)) return false;
    if (appInstance) appInstance->addMovieDelegate(this);
    return true;
}

void KodaraScene::onEnter() {
    KDBaseScene::onEnter();
    engine::Director::getInstance()->setOnAfterDrawScene([this] { runtimeFrameHook(); });
}

void KodaraScene::onExit() {
    engine::Director::getInstance()->setOnAfterDrawScene(nullptr);
    KDBaseScene::onExit();
}

void KodaraScene::update(float dt) {
    KDBaseScene::update(dt);
    if (appInstance) appInstance->checkTimeLimit();
}

void KodaraScene::setReturnScene(engine::Scene* scene) {
    if (scene == _returnScene) return;
    if (scene) scene->retain();
    if (_returnScene) _returnScene->release();
    _returnScene = scene;
}

void KodaraScene::runtimeFrameHook() {
    KDObject::drainAutoreleasePool();
    if (!_leaveRequested || _returnScene == nullptr) return;
    _leaveRequested = false;
    engine::Director::getInstance()->replaceScene(_returnScene);
}

void KodaraScene::onMoviesFinished() { KDLog("KodaraScene::onMoviesFinished"); }

void KodaraScene::onMovieStarted(const std::string& movieName) {
    KDLog("KodaraScene::onMovieStarted: %s", movieName.c_str());
}
