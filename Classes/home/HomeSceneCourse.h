// HomeSceneCourse: the courses tab ("Rewards"): the courses of the content catalogue as cards; a card opens its course page, back goes home.
// Every visit builds a new tab; owned by its engine scene; main thread only.
#pragma once
#include "home/HomeTabScene.h"

namespace engine {
class Scene;
}

class HomeSceneCourse : public HomeTabScene {
public:
    static engine::Scene* createScene();

    const char* getSceneName() const override;
    // Replaces the running scene by a new tab.
    void reloadScene() override;

private:
    HomeSceneCourse() = default;
    bool init() override;
};
