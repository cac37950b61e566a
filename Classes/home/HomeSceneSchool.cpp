/*
 * Builds the school tab from the base frame, a heading and a grid of subjects, in that order
 * because the grid takes its layers and size from the frame. Without a grid, init returns false.
 */
#include "home/HomeSceneSchool.h"

#include "engine/2d/LayerColor.h"
#include "engine/2d/Scene.h"
#include "foundation/Settings.h"
#include "home/HomeScene.h"
#include "home/HomeSceneSample.h"
#include "home/HomeSelectorSchool.h"
#include "home/HomeTab.h"

namespace {

const char* const kSchoolDescription = "Use coding in your school subjects!";

}  // namespace

engine::Scene* HomeSceneSchool::createScene() { return wrapInScene(new HomeSceneSchool()); }

const char* HomeSceneSchool::getSceneName() const { return "HomeSceneSchool"; }

bool HomeSceneSchool::init() {
    if (!HomeTabScene::init()) return false;
    // The edition is asked when back is tapped, not when the tab is built, and just the chosen
    // destination scene is created.
    buildContentTab("mascot_green.png", "sample_icon_school.png", "School", kSchoolDescription, [] { showScene(Settings::getInstance()->isPartnerEdition() ? HomeScene::createScene() : HomeSceneSample::createScene()); });
    HomeSelector* grid = HomeSelectorSchool::create(frameLayer, contentLayer, rightPanelSize());
    if (!grid) return false;
    placeRightPanel(grid);
    return true;
}

void HomeSceneSchool::reloadScene() { showScene(createScene()); }
