// SoundEditorScene: the sound editor screen, opened above the coding scene for one character: one tab per
// sound, each showing a KDSoundEditor. It keeps the character (retained) and the folder in which new
// sounds are made. A scene change asked for while it runs is deferred to the coding scene. Main thread only.
#pragma once
#include <string>

#include "ui/KDBaseScene.h"

namespace engine {
class Scene;
}
class KDCharacter;

class SoundEditorScene : public KDBaseScene {
public:
    // The editor of the character's sounds; new sounds are made in `resourceDirectory` (the project's
    // sounds folder prefix, as KDSound::createNew takes it).
    static engine::Scene* createScene(KDCharacter* character = nullptr,
                                      const std::string& resourceDirectory = std::string());

    const char* getSceneName() const override;
    engine::Color4B getFrameColor() const override;

    KDCharacter* getCharacter() const { return character; }
    const std::string& getResourceDirectory() const { return resourceDirectory; }

private:
    SoundEditorScene(KDCharacter* character, const std::string& resourceDirectory);
    ~SoundEditorScene() override;

    KDCharacter* character;   // retained
    std::string resourceDirectory;
};
