#include "scenes/WelcomeScene.h"

WelcomeScene::WelcomeScene() = default;

const char* WelcomeScene::getSceneName() const { return "WelcomeScene"; }

engine::Color4B WelcomeScene::getFrameColor() const { return engine::Color4B(2, 185, 135, 255); }
