/*
 * Checks the category tabs of the block palette, from their parts up to their drawn pixels. The
 * tests start an engine with the art loaded, create tabs through KDBlock and search a tab's
 * children for its icon and label. One test compares the layout and text of each category, one
 * checks the button wrapped around a tab, and the last draws a full set and samples a pixel. Both
 * the text shown on a tab and the internal category name appear here, and they differ for some
 * categories.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/2d/Label.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/testing/HeadlessDirector.h"
#include "engine/testing/SceneCapture.h"
#include "model/KDBlock.h"
#include "support/ArtTestSupport.h"
#include "support/TestPaths.h"
#include "ui/KDButton.h"

using engine::Label;
using engine::Node;
using engine::Size;
using engine::Vec2;

namespace {

class KDBlockGroupTabTest : public ::testing::Test {
protected:
    void SetUp() override { model_test::startEngineWithArt(2.0f); }
    void TearDown() override {
        // The capture goes before the engine stops, since it belongs to the running engine.
        capture.reset();
        model_test::stopEngine();
    }

    // Returns the first label among the direct children, or null when there is none.
    static Label* labelOf(Node* tab) {
        for (Node* child : tab->getChildren()) {
            if (auto* label = dynamic_cast<Label*>(child)) return label;
        }
        return nullptr;
    }
    static engine::Sprite* iconOf(Node* tab) {
        for (Node* child : tab->getChildren()) {
            if (auto* icon = dynamic_cast<engine::Sprite*>(child)) return icon;
        }
        return nullptr;
    }

    std::unique_ptr<engine::SceneCapture> capture;
};

}  // namespace

TEST_F(KDBlockGroupTabTest, EveryCategoryHasItsIconAndTabLabel) {
    // The position in this table is the category number; category 0 has an icon but an empty
    // label.
    const char* labels[] = {"",         "Events",  "Control",  "Motion", "Angle", "Sprites",
                            "Operator", "Sensing", "Variable", "New",    "Pen",   "Music"};
    for (KDBlock::Group group = 0; group < 12; ++group) {
        SCOPED_TRACE(group);
        Node* tab = KDBlock::createGroupTab(group);
        EXPECT_EQ(tab->getContentSize(), Size(92, 42));
        engine::Sprite* icon = iconOf(tab);
        ASSERT_NE(icon, nullptr);
        EXPECT_NEAR(icon->getBoundingBox().size.height, 14.4f, 1e-4);
        // The icon is centred at its own height of 14.4 from the left and at half the tab height
        // of 42. The label then starts at twice that distance, 28.8.
        EXPECT_EQ(icon->getPosition(), Vec2(14.4f, 21));
        EXPECT_EQ(icon->getAnchorPoint(), Vec2::ANCHOR_MIDDLE);
        Label* label = labelOf(tab);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getString(), labels[group]);
        EXPECT_EQ(label->getColor(), engine::Color3B(30, 40, 34));
        EXPECT_EQ(label->getAnchorPoint(), Vec2::ANCHOR_MIDDLE_LEFT);
        EXPECT_EQ(label->getPosition(), Vec2(28.8f, 21));
        EXPECT_EQ(label->getHorizontalAlignment(), engine::TextHAlignment::LEFT);
        // A text wider than 56 has to be shrunk: 28.8 + 56 = 84.8 leaves 7.2 free at the right of
        // the 92 wide tab. The extra 0.01 allows for rounding.
        EXPECT_LE(label->getBoundingBox().size.width, 56.01f);
    }
    // A category outside the table has neither an icon frame nor a label.
    Node* unknown = KDBlock::createGroupTab(12);
    EXPECT_EQ(iconOf(unknown), nullptr);
    ASSERT_NE(labelOf(unknown), nullptr);
    EXPECT_EQ(labelOf(unknown)->getString(), "");
    EXPECT_EQ(KDBlock::getGroupName(12), "");
    // Tab labels are not internal names.
    EXPECT_EQ(KDBlock::getGroupByName("Events"), 0);
    // Category 1 shows "Events" but is named "Message" inside, so looking up the shown text falls
    // back to 0.
    EXPECT_EQ(KDBlock::getGroupByName("Message"), 1);
}

TEST_F(KDBlockGroupTabTest, TheButtonIsNamedByTheInternalName) {
    KDButton* button = KDBlock::createGroupTabButton(2);
    ASSERT_NE(button, nullptr);
    // The name is the internal one while the label reads "Control", so code that finds the button
    // by name must use "Flow".
    EXPECT_EQ(button->getName(), "Flow");
    EXPECT_EQ(labelOf(button->getContent())->getString(), "Control");
    EXPECT_EQ(button->getAnchorPoint(), Vec2::ANCHOR_MIDDLE);
    EXPECT_FALSE(button->isIgnoreAnchorPointForPosition());
    EXPECT_EQ(button->getLocalZOrder(), 1);
    EXPECT_EQ(button->getContentSize(), Size(92, 42));
    EXPECT_EQ(button->getContent()->getAnchorPoint(), Vec2::ANCHOR_MIDDLE);
    EXPECT_EQ(button->getContent()->getPosition(), Vec2(46, 21));
}

TEST_F(KDBlockGroupTabTest, TheTabColumnIsDrawnWithTheRealArt) {
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(engine::LayerColor::create(engine::Color4B(235, 238, 236, 255)));
    for (KDBlock::Group group = 0; group < 12; ++group) {
        KDButton* button = KDBlock::createGroupTabButton(group);
        // The integer division splits the tabs into two columns of six, at x 60 and 160. Category
        // 3 lands at x 60 and y 400 - 150 = 250.
        button->setPosition(60 + 100 * float(group / 6), 400 - 50 * float(group % 6));
        scene->addChild(button);
    }
    engine::Director::getInstance()->runWithScene(scene);
    capture = std::make_unique<engine::SceneCapture>(800, 431);
    // A frame has to be drawn before grab(), or there would be no picture of the scene to read.
    engine::HeadlessDirector::stepFrames(1);
    ASSERT_TRUE(capture->grab());
    ASSERT_TRUE(capture->writePNG(testing_support::scratchDir() + "/group_tabs.png"));
    // The Motion icon (yellow) at the left of the fourth tab of the first column.
    const engine::Color4B motion = capture->pixelAtPoint(Vec2(60 - 46 + 14.4f, 250));
    // The tab is 92 wide and centred on 60, so the sampled point is at x 60 - 46 + 14.4 = 28.4,
    // the icon's centre. The backdrop is also bright in red and green, but its blue is 236, so the
    // low blue value is what proves that the icon was drawn.
    EXPECT_GT(motion.r, 200);
    EXPECT_GT(motion.g, 200);
    EXPECT_LT(motion.b, 150);
}
