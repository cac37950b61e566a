#include "scenes/TimeOverScene.h"

#include "engine/2d/Scene.h"

TimeOverScene::TimeOverScene(bool enforced) : _enforced(enforced) {}

engine::Scene* TimeOverScene::createScene(bool enforced) {
    return wrapInScene(new TimeOverScene(enforced));
}

const char* TimeOverScene::getSceneName() const { return "TimeOverScene"; }

engine::Color4B TimeOverScene::getFrameColor() const { return engine::Color4B(237, 232, 219, 255); }
