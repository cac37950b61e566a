#include "editor/KodaraScene.h"

#include "app/AppDelegate.h"
#include "editor/KDProgramEditor.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "foundation/KDLog.h"
#include "foundation/KDObject.h"
#include "foundation/KDTimerManager.h"
#include "platform/PlatformFunctions.h"
#include "runtime/KDProcessor.h"
#include "ui/KDTouchOwner.h"

KodaraScene* currentKodaraScene = nullptr;

KodaraScene::KodaraScene() {
    currentKodaraScene = this;
    // The open project's editor, also when it was loaded into the content layer without setEditor.
    _scriptRunner.setTapBlockToPlay([this] {
        KDProgramEditor* editor = _editor ? _editor : currentProgramEditor;
        return editor && editor->isTapBlockToPlay();
    });
}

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
    engine::Director* director = engine::Director::getInstance();
    director->setOnBeforeDrawScene([] { touchOwner = nullptr; });
    director->setOnAfterDrawScene([this] { runtimeFrameHook(); });
}

void KodaraScene::onExit() {
    engine::Director* director = engine::Director::getInstance();
    director->setOnBeforeDrawScene(nullptr);
    director->setOnAfterDrawScene(nullptr);
    KDBaseScene::onExit();
}

void KodaraScene::update(float dt) {
    KDBaseScene::update(dt);
    KDTimerManager::getInstance()->advanceFrame(dt);
    if (appInstance) appInstance->checkTimeLimit();
}

void KodaraScene::setReturnScene(engine::Scene* scene) {
    if (scene == _returnScene) return;
    if (scene) scene->retain();
    if (_returnScene) _returnScene->release();
    _returnScene = scene;
}

void KodaraScene::setEditor(KDProgramEditor* editor) {
    if (editor == _editor) return;
    if (_editor) _editor->removeFromParent();
    _editor = editor;
    if (_editor) addChild(_editor);
}

void KodaraScene::runtimeFrameHook() {
    PlatformFunctions::captureScreenFrame();
    _scriptRunner.runFrame();
    if (!_leaveRequested || _returnScene == nullptr) return;
    _leaveRequested = false;
    KDProcessor::releaseAll();
    KDObject::drainAutoreleasePool();
    engine::Director::getInstance()->replaceScene(_returnScene);
}

void KodaraScene::onMoviesFinished() { KDLog("KodaraScene::onMoviesFinished"); }

void KodaraScene::onMovieStarted(const std::string& movieName) {
    KDLog("KodaraScene::onMovieStarted: %s", movieName.c_str());
}
