#include "asseteditors/SoundEditorScene.h"

#include "engine/2d/Scene.h"

SoundEditorScene::SoundEditorScene() = default;

engine::Scene* SoundEditorScene::createScene() {
    return wrapInScene(new SoundEditorScene());
}

const char* SoundEditorScene::getSceneName() const { return "SoundEditorScene"; }

engine::Color4B SoundEditorScene::getFrameColor() const { return engine::Color4B(237, 232, 219, 255); }

