// HomeSceneSchool: the school tab: the school subjects of the content catalogue as cards; a card opens the subject's sample page; back goes to the samples tab (home in the partner edition, which reaches it from home).
// Every visit builds a new tab; owned by its engine scene; main thread only.
#pragma once
#include "home/HomeTabScene.h"

namespace engine {
class Scene;
}

class HomeSceneSchool : public HomeTabScene {
public:
    static engine::Scene* createScene();

    const char* getSceneName() const override;
    // Replaces the running scene by a new tab.
    void reloadScene() override;

private:
    HomeSceneSchool() = default;
    bool init() override;
};
