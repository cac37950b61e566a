// HomeSceneAssignment: the home tab of the classroom's assignments. So far the tab frame with its back button
// home; a later issue adds its list. Main thread only.
#pragma once
#include "home/HomeTabProjectScene.h"

namespace engine {
class Scene;
}

class HomeSceneAssignment : public HomeTabProjectScene {
public:
    static engine::Scene* createScene();

    bool init() override;
    const char* getSceneName() const override;

private:
    HomeSceneAssignment();
};
