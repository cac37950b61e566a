/*
 * Builds a tab whose heading depends on the quest type and whose right panel is a grid of that
 * type's quests. init first lets the base class build the frame, then adds the heading and its
 * back action, and last the grid, which needs the layers and panel size of that frame. Reloading
 * makes a new scene from the stored type.
 */
#include "home/HomeSceneQuest.h"

#include "engine/2d/LayerColor.h"
#include "engine/2d/Scene.h"
#include "foundation/Settings.h"
#include "home/HomeScene.h"
#include "home/HomeSelectorQuest.h"
#include "home/HomeTab.h"

engine::Scene* HomeSceneQuest::createScene(int type, const std::string& selectedKey) {
    (void)selectedKey;
    return wrapInScene(new HomeSceneQuest(type));
}

const char* HomeSceneQuest::getSceneName() const { return "HomeSceneQuest"; }

bool HomeSceneQuest::init() {
    if (!HomeTabScene::init()) return false;
    auto back = [] { showScene(HomeScene::createScene()); };
    if (questType == Settings::QUEST_BASIC) {
        buildContentTab("", "home_icon_basic.png", "Basic", "Collect rewards by learning skills!", back);
    } else if (questType == Settings::QUEST_ADVANCED) {
        buildContentTab("", "home_icon_advanced.png", "Advanced", "Make your original work!", back);
    } else {
        // Any type other than basic or advanced gets the Puzzle heading, while the grid still
        // receives the type unchanged.
        buildContentTab("mascot_green.png", "home_icon_quest.png", "Puzzle", "Solve a puzzle in the program!", back);
    }
    HomeSelectorQuest* grid = HomeSelectorQuest::create(frameLayer, contentLayer, rightPanelSize(), questType);
    if (!grid) return false;
    placeRightPanel(grid);
    return true;
}

void HomeSceneQuest::reloadScene() { showScene(createScene(questType, "")); }
