#include "scenes/AgreementScene.h"

#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDSpriteUtils.h"

AgreementScene::AgreementScene(const std::string& title, const std::vector<std::string>& documents)
    : _title(title), _documents(documents) {}

engine::Scene* AgreementScene::createScene(const std::string& title, const std::vector<std::string>& documents) {
    return wrapInScene(new AgreementScene(title, documents));
}

bool AgreementScene::init() {
    if (!KDBaseScene::init()) return false;
    if (engine::Sprite* logo = createLogoSprite()) {
        logo->setScale(1.0f / KDScaleFactors::resourceScaleFactor());
        logo->setName("logo");
        addChild(logo);
        _logo = logo;
        centreLogo();
    }
    return true;
}

void AgreementScene::relayout() {
    KDBaseScene::relayout();
    centreLogo();
}

void AgreementScene::centreLogo() {
    if (!_logo) return;
    const engine::Size& size = getContentSize();
    _logo->setPosition(size.width / 2, size.height / 2);
}

const char* AgreementScene::getSceneName() const { return "AgreementScene"; }

engine::Color4B AgreementScene::getFrameColor() const { return engine::Color4B(237, 232, 219, 255); }
