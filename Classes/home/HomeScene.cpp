#include "home/HomeScene.h"

#include "foundation/KDAppContext.h"
#include "engine/2d/Scene.h"
#include "foundation/KDLog.h"

HomeScene::HomeScene() = default;

engine::Scene* HomeScene::createScene() {
    return wrapInScene(new HomeScene());
}

const char* HomeScene::getSceneName() const { return "HomeScene"; }

engine::Color4B HomeScene::getFrameColor() const { return engine::Color4B(237, 232, 219, 255); }

void HomeScene::onEnterTransitionDidFinish() {
    KDBaseScene::onEnterTransitionDidFinish();
    openLaunchUrl();
}

void HomeScene::openLaunchUrl() {
    std::string url;
    if (!KDAppContext::get().takeQueuedUrl(url)) return;
    _launchUrl = url;
    KDLog("HomeScene::openLaunchUrl: %s", _launchUrl.c_str());
}
