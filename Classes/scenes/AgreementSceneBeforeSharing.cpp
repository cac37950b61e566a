/*
 * Adds two buttons at the lower end of a text page's scroll content. The base class has to lay out
 * the text first, because both the buttons' place and the enlarged scroll range are computed from
 * the height it leaves in contentBounds. Each button pushes its scene, so this page stays beneath
 * it.
 */
#include "scenes/AgreementSceneBeforeSharing.h"

#include "engine/2d/Layer.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "foundation/I18N.h"
#include "scenes/AgreementScene.h"
#include "ui/KDButton.h"
#include "ui/KDScrollingLayer.h"

namespace {

constexpr float buttonHeight = 40.0f;
constexpr float gapAboveButtons = 40.0f;

KDButton* createPageButton(float width, const char* frameName, const char* text) {
    KDButton* button = KDButton::createRoundedButton(engine::Size(width, buttonHeight), frameName, 20, translate(text),
                                                     engine::Color3B::WHITE, engine::Color3B(30, 40, 34));
    button->exclusive = true;
    return button;
}

}  // namespace

engine::Scene* AgreementSceneBeforeSharing::createScene() { return wrapInScene(new AgreementSceneBeforeSharing()); }

bool AgreementSceneBeforeSharing::init() {
    if (!initWithPage(translate("Terms"), "before-sharing", false)) return false;
    // A page without a scroll layer still counts as built; it just has no buttons.
    if (scrollLayer == nullptr) return true;
    const float w = scrollLayer->getContentSize().width;
    const float textHeight = scrollLayer->contentBounds.size.height;
    // The buttons' middle line: a text 500 high gives -500 - 40 = -540. Their lower edge is then
    // at -560, which matches the height 500 + 40 + 20 set at the end.
    const float y = -textHeight - gapAboveButtons;

    KDButton* terms = createPageButton(w / 3, "project_text_tos.png", "Terms of Service");
    terms->setPosition(w / 4, y);
    terms->setName("terms");
    terms->tapCallback = [](KDButton*) {
        engine::Director::getInstance()->pushScene(AgreementScene::createScene("", {"tos"}));
    };
    scrollLayer->container->addChild(terms);

    KDButton* rules = createPageButton(w / 3, "project_text_rule.png", "Rules");
    rules->setPosition(3 * w / 4, y);
    rules->setName("rules");
    rules->tapCallback = [](KDButton*) {
        engine::Director::getInstance()->pushScene(SettingSceneAbout::createScene("", "guideline", false));
    };
    scrollLayer->container->addChild(rules);

    // The content reaches the buttons' lower edge, so that they can be scrolled wholly into view.
    scrollLayer->contentBounds.size.height = textHeight + gapAboveButtons + buttonHeight / 2;
    return true;
}
