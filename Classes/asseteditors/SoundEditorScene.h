// SoundEditorScene: the sound editor screen, opened above the coding scene. A scene change asked for while it
// runs is deferred to the coding scene. So far a plain screen. Main thread only.
#pragma once
#include "ui/KDBaseScene.h"

namespace engine {
class Scene;
}

class SoundEditorScene : public KDBaseScene {
public:
    static engine::Scene* createScene();

    const char* getSceneName() const override;
    engine::Color4B getFrameColor() const override;

private:
    SoundEditorScene();
};
