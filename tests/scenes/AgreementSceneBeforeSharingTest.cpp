/*
 * Checks a screen that offers two documents through buttons at the end of a scrolled text. SetUp
 * stores an accepted agreement, pushes the screen above an empty scene and finds both buttons by
 * name. One test measures the layout below the text, the other taps each button and looks at the
 * scene that opens.
 */
#include "scenes/AgreementSceneBeforeSharing.h"

#include <gtest/gtest.h>

#include "engine/2d/Label.h"
#include "scenes/AgreementScene.h"
#include "scenes/SceneFixture.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"

namespace {

class AgreementSceneBeforeSharingTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        // Has to be stored before the tests open a document: it puts AgreementScene into reading
        // mode.
        defaults()->setStringForKey("agreement", "2");
        show(engine::Scene::create());
        engine::Director::getInstance()->pushScene(AgreementSceneBeforeSharing::createScene());
        frames(2);
        screen = running<AgreementSceneBeforeSharing>();
        ASSERT_NE(screen, nullptr);
        terms = dynamic_cast<KDButton*>(screen->scrollLayer->container->getChildByName("terms"));
        rules = dynamic_cast<KDButton*>(screen->scrollLayer->container->getChildByName("rules"));
        ASSERT_NE(terms, nullptr);
        ASSERT_NE(rules, nullptr);
    }

    AgreementSceneBeforeSharing* screen = nullptr;
    KDButton* terms = nullptr;
    KDButton* rules = nullptr;
};

TEST_F(AgreementSceneBeforeSharingTest, TwoButtonsStandBelowTheTextAndCanBeScrolledIntoView) {
    ASSERT_NE(screen->primaryDialog->titleLabel, nullptr);
    EXPECT_EQ(screen->primaryDialog->titleLabel->getString(), "Terms");
    const float w = screen->scrollLayer->getContentSize().width;
    float textBottom = 0;
    for (engine::Node* child : screen->scrollLayer->container->getChildren()) {
        if (auto* label = dynamic_cast<engine::Label*>(child)) {
            // The last label wins, giving the lower edge of the final text.
            textBottom = label->getPositionY() - label->getContentSize().height * label->getScale();
        }
    }
    ASSERT_LT(textBottom, 0.0f);
    for (KDButton* button : {terms, rules}) {
        EXPECT_NEAR(button->getContentSize().width, w / 3, 0.01f);
        EXPECT_NEAR(button->getContentSize().height, 40.0f, 0.01f);
        // The button is placed by its centre. With textBottom = -500 it spans -520 to -560, so the
        // content is 560 high.
        EXPECT_NEAR(button->getPositionY(), textBottom - 40, 0.01f);
    }
    EXPECT_NEAR(terms->getPositionX(), w / 4, 0.01f);
    EXPECT_NEAR(rules->getPositionX(), 3 * w / 4, 0.01f);
    EXPECT_NEAR(screen->scrollLayer->contentBounds.size.height, -textBottom + 60, 0.01f);
}

TEST_F(AgreementSceneBeforeSharingTest, TheButtonsPushTheTermsOfServiceAndTheRules) {
    screen->scrollLayer->scrollBy(engine::Vec2(0, 10000), 0);
    frames(2);
    tap(terms);
    frames(2);
    auto* tos = running<AgreementScene>();
    ASSERT_NE(tos, nullptr);
    EXPECT_FALSE(tos->isAgreementMode());
    EXPECT_EQ(tos->documents, std::vector<std::string>{"tos"});
    engine::Director::getInstance()->popScene();
    frames(2);
    // The same instance must come back, because rules still points into its node tree.
    ASSERT_EQ(running<AgreementSceneBeforeSharing>(), screen);

    screen->scrollLayer->scrollBy(engine::Vec2(0, 10000), 0);
    frames(2);
    tap(rules);
    frames(2);
    auto* guideline = running<SettingSceneAbout>();
    ASSERT_NE(guideline, nullptr);
    // The pointer types are related, so the cast alone could also accept the old screen.
    EXPECT_NE(guideline, screen);
    EXPECT_FALSE(guideline->scrollLayer->container->getChildren().empty());
}

}  // namespace
