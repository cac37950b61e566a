/*
 * Builds the plain tab frame and gives it a back button that stops the list and goes home; the
 * list names and quiet flag are just stored for the accessors to return.
 */
#include "home/HomeSceneQuestProject.h"

#include "engine/2d/Scene.h"

HomeSceneQuestProject::HomeSceneQuestProject(const std::vector<std::string>& selectors, bool quiet) : _selectors(selectors), _quiet(quiet) {}

engine::Scene* HomeSceneQuestProject::createScene(const std::vector<std::string>& selectors, bool quiet) {
    return wrapInScene(new HomeSceneQuestProject(selectors, quiet));
}

const char* HomeSceneQuestProject::getSceneName() const { return "HomeSceneQuestProject"; }

bool HomeSceneQuestProject::init() {
    if (!HomeTabScene::init()) return false;
    addBackButton([this] { stopListAndGoHome(); });
    return true;
}
