/*
 * Shows the course grid beside the tab's title and back button. init needs the base tab first,
 * then the content frame, then the grid, which is made in the right panel's size; a grid that
 * cannot be made fails init.
 */
#include "home/HomeSceneCourse.h"

#include "engine/2d/LayerColor.h"
#include "engine/2d/Scene.h"
#include "home/HomeScene.h"
#include "home/HomeSelectorCourse.h"
#include "home/HomeTab.h"

engine::Scene* HomeSceneCourse::createScene() { return wrapInScene(new HomeSceneCourse()); }

const char* HomeSceneCourse::getSceneName() const { return "HomeSceneCourse"; }

bool HomeSceneCourse::init() {
    if (!HomeTabScene::init()) return false;
    buildContentTab("mascot_green.png", "home_icon_course.png", "Rewards", "Collect rewards by learning skills!", [] { showScene(HomeScene::createScene()); });
    HomeSelector* grid = HomeSelectorCourse::create(frameLayer, contentLayer, rightPanelSize());
    if (!grid) return false;
    placeRightPanel(grid);
    return true;
}

void HomeSceneCourse::reloadScene() { showScene(createScene()); }
