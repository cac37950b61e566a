#include "asseteditors/CharacterEditorScene.h"

#include "foundation/KDAppContext.h"
#include "engine/2d/Scene.h"
#include "model/KDCharacter.h"

CharacterEditorScene::CharacterEditorScene(KDCharacter* edited, const std::string& folder, bool posesEditable)
    : character(edited), directory(folder), poseEditingAllowed(posesEditable) {
    if (character) character->retain();
}

CharacterEditorScene::~CharacterEditorScene() {
    if (character) character->release();
}

engine::Scene* CharacterEditorScene::createScene(KDCharacter* character, const std::string& directory,
                                                 bool poseEditingAllowed) {
    return wrapInScene(new CharacterEditorScene(character, directory, poseEditingAllowed));
}

const char* CharacterEditorScene::getSceneName() const { return "CharacterEditorScene"; }

engine::Color4B CharacterEditorScene::getFrameColor() const { return engine::Color4B(237, 232, 219, 255); }

void CharacterEditorScene::update(float dt) {
    KDBaseScene::update(dt);
    KDAppContext::get().checkTimeLimit();
}
