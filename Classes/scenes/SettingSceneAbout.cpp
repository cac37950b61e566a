/*
 * Shows a text document, optionally under a logo, in a scrolling panel that fills most of the
 * frame. createScene builds the page, initWithPage makes the panel and the scroll layer, and
 * loadDocument adds the paragraphs one under another. They share a running top `y`, which starts
 * at 0 and falls with what is added, so its negative is the content's height at the end. Closing
 * the panel pops the scene, so the page must have been pushed. The connectivity check decides
 * whether links can be tapped and is also used by the settings menu.
 */
#include "scenes/SettingSceneAbout.h"

#include <utility>

#include "engine/2d/Layer.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "foundation/Settings.h"
#include "platform/PlatformFunctions.h"
#include "scenes/AgreementScene.h"
#include "scenes/KDLinkConfirmDialog.h"
#include "scenes/KDTextDocument.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSpriteUtils.h"

namespace {

constexpr float panelInsetAtStart = 60.0f;
constexpr float panelInsetOnRelayout = 30.0f;
constexpr float logoWidth = 320.0f;
constexpr float logoGap = 25.0f;

// Holds the one check shared by the whole program. It is created on first use and returned by
// reference, so setConnectivityCheck can assign to it.
SettingSceneAbout::ConnectivityCheck& connectivityCheck() {
    static SettingSceneAbout::ConnectivityCheck check;
    return check;
}

}  // namespace

engine::Scene* SettingSceneAbout::createScene(const std::string& title, const std::string& page, bool showLogo) {
    engine::Scene* scene = engine::Scene::create();
    auto* layer = new SettingSceneAbout();
    if (!layer->initWithPage(title, page, showLogo)) {
        // The layer has not been autoreleased or added to a parent yet, so it is deleted directly.
        // The caller still gets a scene and never null.
        delete layer;
        return scene;
    }
    layer->autorelease();
    scene->addChild(layer);
    return scene;
}

void SettingSceneAbout::setConnectivityCheck(ConnectivityCheck check) { connectivityCheck() = std::move(check); }

bool SettingSceneAbout::isOnline() {
    // An empty function object counts as false, which is how clearing the check brings the
    // platform's answer back.
    const ConnectivityCheck& check = connectivityCheck();
    return check ? check() : PlatformFunctions::isInternetConnected();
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
    // A page without a panel still counts as built: it stays blank, with primaryDialog null, which
    // relayout tests for.
    if (dialog == nullptr) return true;
    primaryDialog = dialog;
    dialog->onClose = [this, dialog] {
        // The comparison leaves the member alone if another dialog has become the primary one in
        // the meantime.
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
            // The height after scaling to logoWidth. A logo of 640 by 200 is scaled by 0.5 to a
            // height of 100; its centre goes to -50 and the text starts at y = -100 - 25 = -125.
            float height = logo->getContentSize().height * logo->getScale();
            logo->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
            logo->setPosition(contentSize.width / 2, -height / 2);
            scrollLayer->container->addChild(logo);
            y = -height - logoGap;
        }
    }
    loadDocument(page, scrollLayer, y, frameLayer);
    // Set last, when `y` has its final value: with the 125 of the logo example and 300 of text,
    // `y` is -425 and the content 425 high.
    scrollLayer->contentBounds = engine::Rect(0, 0, 0, -y);
    return true;
}

const char* SettingSceneAbout::getSceneName() const { return "SettingSceneAbout"; }

engine::Color4B SettingSceneAbout::getFrameColor() const { return engine::Color4B(237, 232, 219, 255); }

// Resizes the panel and the view only; the paragraphs keep the positions they were given when the
// page was built.
void SettingSceneAbout::relayout() {
    layoutForDesignSize();
    if (primaryDialog == nullptr || scrollLayer == nullptr) return;
    const engine::Size& frameSize = frameLayer->getContentSize();
    primaryDialog->layoutPanel(
        engine::Size(frameSize.width - panelInsetOnRelayout, frameSize.height - panelInsetOnRelayout));
    const engine::Size& contentSize = primaryDialog->content->getContentSize();
    scrollLayer->setContentSize(contentSize);
    // The container's origin belongs on the view's top edge, as the content hangs below it. This
    // also takes the reader back to the start of the page.
    scrollLayer->container->setPosition(0, contentSize.height);
}

void SettingSceneAbout::addLinkParagraph(const std::string& visibleText, const std::string& url,
                                         KDScrollingLayer* scrollLayer, float& y, engine::Node* dialogParent,
                                         float fontSize) {
    KDButton* link = createLinkButton(visibleText, url, scrollLayer, dialogParent, fontSize, true);
    // Without a button `y` is left as it was, so no gap appears.
    if (link == nullptr) return;
    const engine::Size size = link->getContentSize();
    // The position is the link's centre. With a font size of 16, a link of 200 by 20 and y = -100,
    // it goes to (116, -110), its left edge at 16, and `y` becomes -130.
    link->setPosition(fontSize + size.width / 2, y - size.height / 2);
    scrollLayer->container->addChild(link);
    y -= 1.5f * size.height;
}

void SettingSceneAbout::loadDocument(const std::string& name, KDScrollingLayer* scrollLayer, float& y,
                                     engine::Node* dialogParent) {
    const bool webUrl = Settings::getInstance()->hasWebUrl();
    for (const KDTextDocument::Paragraph& paragraph : KDTextDocument::load(name)) {
        // The connection is asked last, so only for paragraphs with a link and while the web
        // address is set. It is asked again for each of them.
        if (webUrl && !paragraph.link.empty() && isOnline()) {
            // A link without text of its own shows its address instead.
            addLinkParagraph(paragraph.text.empty() ? paragraph.link : paragraph.text, paragraph.link, scrollLayer,
                             y, dialogParent, paragraph.fontSize);
        } else if (!paragraph.text.empty()) {
            AgreementScene::addTextParagraph(paragraph.text, scrollLayer, y, paragraph.fontSize);
        }
    }
}
