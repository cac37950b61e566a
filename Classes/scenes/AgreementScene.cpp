#include "scenes/AgreementScene.h"

#include "engine/2d/Scene.h"

AgreementScene::AgreementScene(const std::string& title, const std::vector<std::string>& documents)
    : _title(title), _documents(documents) {}

engine::Scene* AgreementScene::createScene(const std::string& title, const std::vector<std::string>& documents) {
    return wrapInScene(new AgreementScene(title, documents));
}

const char* AgreementScene::getSceneName() const { return "AgreementScene"; }

engine::Color4B AgreementScene::getFrameColor() const { return engine::Color4B(237, 232, 219, 255); }
