/*
 * Exercises a menu item that holds several faces and shows one at a time. The fixture puts a
 * toggle with two faces of different size into a menu, taps it with injected touches, and records
 * the index that the toggle reports from inside its callback. The tests compare that record with
 * the parents of the faces and the size of the toggle.
 */
#include "engine/2d/MenuItemToggle.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/2d/Menu.h"
#include "engine/2d/MenuItemSprite.h"
#include "engine/testing/InputInjector.h"
#include "support/HeadlessTest.h"

namespace {

using engine::MenuItemSprite;
using engine::MenuItemToggle;
using engine::Node;
using engine::Vec2;

MenuItemSprite* face(float w, float h) {
    Node* image = Node::create();
    image->setContentSize(engine::Size(w, h));
    return MenuItemSprite::create(image, nullptr, nullptr);
}

class MenuItemToggleTest : public RunningNodeTest {
protected:
    void SetUp() override {
        RunningNodeTest::SetUp();
        faces = {face(100, 30), face(60, 60)};
        // The index is read from the sender during the call, so the record tells whether the
        // switch came before the callback.
        toggle = MenuItemToggle::createWithCallback(
            [this](engine::Ref* sender) { shown.push_back(static_cast<MenuItemToggle*>(sender)->getSelectedIndex()); },
            faces);
        ASSERT_NE(toggle, nullptr);
        toggle->setPosition(Vec2(100, 100));
        engine::Menu* menu = engine::Menu::createWithArray({toggle});
        menu->setPosition(Vec2::ZERO);
        node->addChild(menu);
    }

    std::vector<engine::MenuItem*> faces;
    MenuItemToggle* toggle = nullptr;
    std::vector<unsigned int> shown;
    engine::InputInjector input;
};

}  // namespace

TEST_F(MenuItemToggleTest, EachTapShowsTheNextFaceBeforeTheCallback) {
    EXPECT_EQ(toggle->getSelectedIndex(), 0u);
    EXPECT_EQ(faces[0]->getParent(), toggle);
    EXPECT_EQ(toggle->getContentSize().width, 100);
    input.tap(Vec2(100, 100));
    input.tap(Vec2(100, 100));
    // Two faces wrap round: the first tap goes from 0 to 1, the second back to 0.
    EXPECT_EQ(shown, (std::vector<unsigned int>{1, 0}));
    toggle->setSelectedIndex(1);
    EXPECT_EQ(faces[1]->getParent(), toggle);
    EXPECT_EQ(faces[0]->getParent(), nullptr);
    EXPECT_EQ(toggle->getContentSize().width, 60);
    toggle->setSelectedIndex(7);   // past the last: ignored
    EXPECT_EQ(toggle->getSelectedIndex(), 1u);
}

TEST_F(MenuItemToggleTest, ADisabledToggleIgnoresTapsAndDisablesItsFaces) {
    // Disabling has to reach both faces and also stop a direct activate(), not just touches.
    toggle->setEnabled(false);
    EXPECT_FALSE(faces[0]->isEnabled());
    EXPECT_FALSE(faces[1]->isEnabled());
    input.tap(Vec2(100, 100));
    toggle->activate();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(toggle->getSelectedIndex(), 0u);
    EXPECT_EQ(MenuItemToggle::createWithCallback(nullptr, {}), nullptr);
}
