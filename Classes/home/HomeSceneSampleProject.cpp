/*
 * Builds the plain tab frame and gives it a back button that stops the list and goes home; the
 * list names and quiet flag are just stored for the accessors to return.
 */
#include "home/HomeSceneSampleProject.h"

#include "engine/2d/Scene.h"

HomeSceneSampleProject::HomeSceneSampleProject(const std::vector<std::string>& selectors, bool quiet) : _selectors(selectors), _quiet(quiet) {}

engine::Scene* HomeSceneSampleProject::createScene(const std::vector<std::string>& selectors, bool quiet) {
    return wrapInScene(new HomeSceneSampleProject(selectors, quiet));
}

const char* HomeSceneSampleProject::getSceneName() const { return "HomeSceneSampleProject"; }

bool HomeSceneSampleProject::init() {
    if (!HomeTabScene::init()) return false;
    addBackButton([this] { stopListAndGoHome(); });
    return true;
}
