// HomeSceneAssignment: the home tab of the classroom's assignments. So far the least form: a plain screen;
// a later issue grows it into the tab with its list. Main thread only.
#pragma once
#include "ui/KDBaseScene.h"

namespace engine {
class Scene;
}

class HomeSceneAssignment : public KDBaseScene {
public:
    static engine::Scene* createScene();

    const char* getSceneName() const override;

private:
    HomeSceneAssignment();
};
