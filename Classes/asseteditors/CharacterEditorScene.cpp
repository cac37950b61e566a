#include "asseteditors/CharacterEditorScene.h"

#include "app/AppDelegate.h"
#include "engine/2d/Scene.h"

CharacterEditorScene::CharacterEditorScene() = default;

engine::Scene* CharacterEditorScene::createScene() {
    return wrapInScene(new CharacterEditorScene());
}

const char* CharacterEditorScene::getSceneName() const { return "CharacterEditorScene"; }

engine::Color4B CharacterEditorScene::getFrameColor() const { return engine::Color4B(237, 232, 219, 255); }

void CharacterEditorScene::update(float dt) {
    KDBaseScene::update(dt);
    if (appInstance) appInstance->checkTimeLimit();
}
