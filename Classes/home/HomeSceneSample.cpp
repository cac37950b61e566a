/*
 * Builds the samples tab in a fixed order: the base frame, the heading with its way home, then the
 * grid, which is sized from the finished frame. A failed base init or a missing grid makes init
 * return false before anything is placed in the right panel.
 */
#include "home/HomeSceneSample.h"

#include "engine/2d/LayerColor.h"
#include "engine/2d/Scene.h"
#include "home/HomeScene.h"
#include "home/HomeSelectorSample.h"
#include "home/HomeTab.h"

engine::Scene* HomeSceneSample::createScene() { return wrapInScene(new HomeSceneSample()); }

const char* HomeSceneSample::getSceneName() const { return "HomeSceneSample"; }

bool HomeSceneSample::init() {
    if (!HomeTabScene::init()) return false;
    buildContentTab("mascot_green.png", "home_icon_sample.png", "Put together", "See example programs to get ideas!", [] { showScene(HomeScene::createScene()); });
    HomeSelector* grid = HomeSelectorSample::create(frameLayer, contentLayer, rightPanelSize());
    if (!grid) return false;
    placeRightPanel(grid);
    return true;
}

void HomeSceneSample::reloadScene() { showScene(createScene()); }
