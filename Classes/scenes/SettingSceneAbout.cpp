#include "scenes/SettingSceneAbout.h"

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "engine/2d/Label.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDJson.h"
#include "ui/KDDialogBox.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSpriteUtils.h"

namespace {

constexpr float panelInsetAtStart = 60.0f;
constexpr float panelInsetOnRelayout = 30.0f;
constexpr float defaultFontSize = 14.0f;
constexpr float logoWidth = 320.0f;
constexpr float logoGap = 25.0f;
const engine::Color4B textColor(30, 40, 34, 255);

std::string textMember(const nlohmann::json& paragraph, const char* key) {
    auto it = paragraph.find(key);
    return it != paragraph.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A decimal integer read the way strtol reads it ("12.5" gives 12, no digits give 0); 14 when the
// member is missing or no text.
float fontSizeOf(const nlohmann::json& paragraph) {
    auto it = paragraph.find("fontSize");
    if (it == paragraph.end() || !it->is_string()) return defaultFontSize;
    return static_cast<float>(std::strtol(it->get_ref<const std::string&>().c_str(), nullptr, 10));
}

}  // namespace

engine::Scene* SettingSceneAbout::createScene(const std::string& title, const std::string& page, bool showLogo) {
    engine::Scene* scene = engine::Scene::create();
    auto* layer = new SettingSceneAbout();
    if (!layer->initWithPage(title, page, showLogo)) {
        delete layer;
        return scene;
    }
    layer->autorelease();
    scene->addChild(layer);
    return scene;
}

SettingSceneAbout::~SettingSceneAbout() {
    // The page is going anyway: closing its panel now must not pop another scene.
    if (primaryDialog) primaryDialog->onClose = nullptr;
}

bool SettingSceneAbout::initWithPage(const std::string& title, const std::string& page, bool showLogo) {
    if (!KDBaseScene::initWithSize(engine::Size::ZERO)) return false;
    const engine::Size& frameSize = frameLayer->getContentSize();
    engine::Size panelSize(frameSize.width - panelInsetAtStart, frameSize.height - panelInsetAtStart);
    KDDialogBox* dialog = KDDialogBox::create(frameLayer, this, panelSize, title, "", 25, 14, 16);
    if (dialog == nullptr) return true;
    primaryDialog = dialog;
    dialog->onClose = [this, dialog] {
        if (primaryDialog == dialog) primaryDialog = nullptr;
        engine::Director::getInstance()->popScene();
    };
    dialog->setCloseButton(30);

    const engine::Size& contentSize = dialog->content->getContentSize();
    scrollLayer = KDScrollingLayer::create(contentSize.width, contentSize.height);
    dialog->content->addChild(scrollLayer);
    float y = 0;
    if (showLogo) {
        if (engine::Sprite* logo = createLogoSprite()) {
            logo->setColor(engine::Color3B(2, 182, 135));
            logo->setScale(logoWidth / logo->getContentSize().width);
            float height = logo->getContentSize().height * logo->getScale();
            logo->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
            logo->setPosition(contentSize.width / 2, -height / 2);
            scrollLayer->container->addChild(logo);
            y = -height - logoGap;
        }
    }
    loadDocument(page, scrollLayer, y);
    scrollLayer->contentBounds = engine::Rect(0, 0, 0, -y);
    return true;
}

const char* SettingSceneAbout::getSceneName() const { return "SettingSceneAbout"; }

engine::Color4B SettingSceneAbout::getFrameColor() const { return engine::Color4B(237, 232, 219, 255); }

void SettingSceneAbout::relayout() {
    layoutForDesignSize();
    if (primaryDialog == nullptr || scrollLayer == nullptr) return;
    const engine::Size& frameSize = frameLayer->getContentSize();
    primaryDialog->layoutPanel(
        engine::Size(frameSize.width - panelInsetOnRelayout, frameSize.height - panelInsetOnRelayout));
    const engine::Size& contentSize = primaryDialog->content->getContentSize();
    scrollLayer->setContentSize(contentSize);
    scrollLayer->container->setPosition(0, contentSize.height);
}

void SettingSceneAbout::addTextParagraph(const std::string& text, KDScrollingLayer* scrollLayer, float& y,
                                         float fontSize) {
    engine::Label* label = createSizedLabel(text, static_cast<int>(fontSize), engine::Size::ZERO,
                                            engine::TextHAlignment::LEFT, engine::TextVAlignment::TOP);
    if (label == nullptr) return;
    float width = scrollLayer->getContentSize().width;
    float scale = label->getScale() > 0 ? label->getScale() : 1.0f;
    label->setMaxLineWidth(width / scale);
    if (label->getLabelType() == engine::Label::LabelType::SYSTEM_FONT) label->setWidth(width / scale);
    label->setTextColor(textColor);
    label->setAnchorPoint(engine::Vec2(0, 1));
    label->setPosition(0, y);
    scrollLayer->container->addChild(label);
    y -= label->getContentSize().height * label->getScale();
}

void SettingSceneAbout::loadDocument(const std::string& name, KDScrollingLayer* scrollLayer, float& y) {
    std::string path = "text/" + name + "-" + (interfaceIsJapanese() ? "ja" : "en") + ".json";
    std::string text = engine::FileUtils::getInstance()->getStringFromFile(path);
    if (text.empty()) return;
    nlohmann::json document = parseJson(text);
    if (!document.is_array()) return;
    for (const nlohmann::json& paragraph : document) {
        if (!paragraph.is_object()) continue;
        std::string paragraphText = textMember(paragraph, "text");
        if (!paragraphText.empty()) addTextParagraph(paragraphText, scrollLayer, y, fontSizeOf(paragraph));
    }
}
