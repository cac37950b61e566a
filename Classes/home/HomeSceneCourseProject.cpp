/*
 * Keeps its own copies of the selector names and the quiet flag, so the caller's vector may go
 * away after createScene; the getters then hand these values out unchanged.
 */
#include "home/HomeSceneCourseProject.h"

#include "engine/2d/Scene.h"

HomeSceneCourseProject::HomeSceneCourseProject(const std::vector<std::string>& selectors, bool quiet) : _selectors(selectors), _quiet(quiet) {}

engine::Scene* HomeSceneCourseProject::createScene(const std::vector<std::string>& selectors, bool quiet) {
    return wrapInScene(new HomeSceneCourseProject(selectors, quiet));
}

const char* HomeSceneCourseProject::getSceneName() const { return "HomeSceneCourseProject"; }

bool HomeSceneCourseProject::init() {
    if (!HomeTabScene::init()) return false;
    addBackButton([this] { stopListAndGoHome(); });
    return true;
}
