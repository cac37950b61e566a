#include "home/HomeSceneMine.h"

#include "engine/2d/Scene.h"

HomeSceneMine::HomeSceneMine(bool quiet) : _quiet(quiet) {}

engine::Scene* HomeSceneMine::createScene(bool quiet) {
    return wrapInScene(new HomeSceneMine(quiet));
}

const char* HomeSceneMine::getSceneName() const { return "HomeSceneMine"; }
