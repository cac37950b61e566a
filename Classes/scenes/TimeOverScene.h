// TimeOverScene: the screen pushed over the running one when a student has used up the day's time.
// `enforced` is true when the limit has been reached. So far a plain screen. Main thread only.
#pragma once
#include "ui/KDBaseScene.h"

namespace engine {
class Scene;
}

class TimeOverScene : public KDBaseScene {
public:
    static engine::Scene* createScene(bool enforced);

    const char* getSceneName() const override;
    engine::Color4B getFrameColor() const override;
    bool isEnforced() const { return _enforced; }

private:
    explicit TimeOverScene(bool enforced);

    bool _enforced;
};
