#include "home/HomeSceneSharedProject.h"

#include "engine/2d/Scene.h"

HomeSceneSharedProject::HomeSceneSharedProject(const std::vector<std::string>& selectors, bool quiet) : _selectors(selectors), _quiet(quiet) {}

engine::Scene* HomeSceneSharedProject::createScene(const std::vector<std::string>& selectors, bool quiet) {
    return wrapInScene(new HomeSceneSharedProject(selectors, quiet));
}

const char* HomeSceneSharedProject::getSceneName() const { return "HomeSceneSharedProject"; }

bool HomeSceneSharedProject::init() {
    if (!HomeTabScene::init()) return false;
    addBackButton([this] { stopListAndGoHome(); });
    return true;
}
