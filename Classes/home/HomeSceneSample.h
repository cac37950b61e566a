// HomeSceneSample: the samples tab ("Put together"): the sample sets, the special content when allowed and the card of the school tab; back goes home.
// Every visit builds a new tab; owned by its engine scene; main thread only.
#pragma once
#include "home/HomeTabScene.h"

namespace engine {
class Scene;
}

class HomeSceneSample : public HomeTabScene {
public:
    static engine::Scene* createScene();

    const char* getSceneName() const override;
    // Replaces the running scene by a new tab.
    void reloadScene() override;

private:
    HomeSceneSample() = default;
    bool init() override;
};
