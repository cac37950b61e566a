// HomeTabProjectScene: the home tabs whose right panel is a project list (my works, assignments, the
// content pages, the shared works). The list is `selector` as well; leaving stops it first so that no late
// reply reaches it. Never made itself; main thread only.
#pragma once
#include "home/HomeTabScene.h"

class HomeProjectSelector;

class HomeTabProjectScene : public HomeTabScene {
public:
    HomeProjectSelector* projectSelector = nullptr;

protected:
    HomeTabProjectScene() = default;
    // Places the list as the right panel.
    void placeProjectList(HomeProjectSelector* list);
    // Stops the list (when there is one) and replaces the running scene with a new home screen.
    void stopListAndGoHome();
};
