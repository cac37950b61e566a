#include "home/HomeSceneProjectPage.h"

#include "engine/2d/Scene.h"

HomeSceneProjectPage::HomeSceneProjectPage(Kind kind, const std::vector<std::string>& selectors, bool quiet)
    : _kind(kind), _selectors(selectors), _quiet(quiet) {}

engine::Scene* HomeSceneProjectPage::createScene(Kind kind, const std::vector<std::string>& selectors, bool quiet) {
    return wrapInScene(new HomeSceneProjectPage(kind, selectors, quiet));
}

const char* HomeSceneProjectPage::getSceneName() const {
    switch (_kind) {
    case Kind::Course: return "HomeSceneCourseProject";
    case Kind::Quest: return "HomeSceneQuestProject";
    case Kind::Sample: return "HomeSceneSampleProject";
    case Kind::Shared: return "HomeSceneSharedProject";
    }
    return "HomeSceneProjectPage";
}

bool HomeSceneProjectPage::init() {
    if (!HomeTabScene::init()) return false;
    addBackButton([this] { stopListAndGoHome(); });
    return true;
}
