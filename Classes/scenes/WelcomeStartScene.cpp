#include "scenes/WelcomeStartScene.h"

#include "engine/2d/Scene.h"
#include "foundation/I18N.h"
#include "foundation/KDLog.h"

WelcomeStartScene::WelcomeStartScene() = default;

engine::Scene* WelcomeStartScene::createScene() {
    return wrapInScene(new WelcomeStartScene());
}

const char* WelcomeStartScene::getSceneName() const { return "WelcomeStartScene"; }

void WelcomeStartScene::showHint() {
    _shownHint = translate("Once you choose a user on the next page, the content will start!");
    KDLog("WelcomeStartScene::showHint: %s", _shownHint.c_str());
}
