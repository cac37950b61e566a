// CharacterEditorScene: the pose and backdrop editor screen, opened above the coding scene for one
// character. It keeps the character (retained), the folder its images are saved in and whether poses
// may be edited. A scene change asked for while it runs is deferred to the coding scene. So far a plain
// screen. Main thread only.
#pragma once
#include <string>

#include "ui/KDBaseScene.h"

namespace engine {
class Scene;
}
class KDCharacter;

class CharacterEditorScene : public KDBaseScene {
public:
    // The editor of the character's images in `directory` (backdrops for the stage, else poses).
    static engine::Scene* createScene(KDCharacter* character = nullptr, const std::string& directory = std::string(),
                                      bool poseEditingAllowed = true);

    const char* getSceneName() const override;
    engine::Color4B getFrameColor() const override;
    void update(float dt) override;

    KDCharacter* getCharacter() const { return character; }
    const std::string& getDirectory() const { return directory; }
    bool isPoseEditingAllowed() const { return poseEditingAllowed; }

private:
    CharacterEditorScene(KDCharacter* character, const std::string& directory, bool poseEditingAllowed);
    ~CharacterEditorScene() override;

    KDCharacter* character;   // retained
    std::string directory;
    bool poseEditingAllowed;
};
