// CharacterEditorScene: the pose and backdrop editor screen, opened above the coding scene. A scene change asked for while it
// runs is deferred to the coding scene. So far a plain screen. Main thread only.
#pragma once
#include "ui/KDBaseScene.h"

namespace engine {
class Scene;
}

class CharacterEditorScene : public KDBaseScene {
public:
    static engine::Scene* createScene();

    const char* getSceneName() const override;
    engine::Color4B getFrameColor() const override;
    void update(float dt) override;

private:
    CharacterEditorScene();
};
