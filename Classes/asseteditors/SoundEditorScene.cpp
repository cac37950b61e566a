#include "asseteditors/SoundEditorScene.h"

#include "engine/2d/Scene.h"
#include "model/KDCharacter.h"

SoundEditorScene::SoundEditorScene(KDCharacter* edited, const std::string& folder)
    : character(edited), resourceDirectory(folder) {
    if (character) character->retain();
}

SoundEditorScene::~SoundEditorScene() {
    if (character) character->release();
}

engine::Scene* SoundEditorScene::createScene(KDCharacter* character, const std::string& resourceDirectory) {
    return wrapInScene(new SoundEditorScene(character, resourceDirectory));
}

const char* SoundEditorScene::getSceneName() const { return "SoundEditorScene"; }

engine::Color4B SoundEditorScene::getFrameColor() const { return engine::Color4B(237, 232, 219, 255); }
