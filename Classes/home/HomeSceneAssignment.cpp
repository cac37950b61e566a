#include "home/HomeSceneAssignment.h"

#include "engine/2d/Scene.h"

HomeSceneAssignment::HomeSceneAssignment() = default;

engine::Scene* HomeSceneAssignment::createScene() {
    return wrapInScene(new HomeSceneAssignment());
}

const char* HomeSceneAssignment::getSceneName() const { return "HomeSceneAssignment"; }

bool HomeSceneAssignment::init() {
    if (!HomeTabScene::init()) return false;
    addBackButton([this] { stopListAndGoHome(); });
    return true;
}
