/*
 * Drives a menu with injected touches and checks which item gets selected, activated or left
 * alone. The fixture builds two items with separate normal, pressed and disabled images, and their
 * shared callback appends the sender to a list, so a test can read both how often and by which
 * item it was called. Touches run as began, moved, ended with one id; activation is expected at
 * the end of the touch, while selection follows the finger. The last test builds an item without a
 * menu.
 */
#include "engine/2d/Menu.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/2d/MenuItemSprite.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/testing/InputInjector.h"
#include "support/HeadlessTest.h"

namespace {

using engine::Menu;
using engine::MenuItem;
using engine::MenuItemSprite;
using engine::Node;
using engine::Vec2;

Node* image(float w, float h) {
    Node* node = Node::create();
    node->setContentSize(engine::Size(w, h));
    // A middle anchor differs from the (0, 0) that the item is expected to give its normal image,
    // so the size test can see the change.
    node->setAnchorPoint(Vec2(0.5f, 0.5f));
    return node;
}

// A menu at the origin with two 100 x 40 items centred at (100, 100) and (100, 200).
class MenuTest : public RunningNodeTest {
protected:
    void SetUp() override {
        RunningNodeTest::SetUp();
        for (int i = 0; i < 2; ++i) {
            normal[i] = image(100, 40);
            pressed[i] = image(100, 40);
            disabled[i] = image(100, 40);
            items[i] = MenuItemSprite::create(normal[i], pressed[i], disabled[i],
                                              [this](engine::Ref* sender) { activated.push_back(sender); });
            items[i]->setTag(10 + i);
            items[i]->setPosition(Vec2(100, 100 + 100 * i));
        }
        menu = Menu::createWithArray({items[0], items[1]});
        // With the anchor respected and set to (0, 0) at the origin, item positions equal the
        // touch points used below.
        menu->setIgnoreAnchorPointForPosition(false);
        menu->setAnchorPoint(Vec2(0, 0));
        menu->setPosition(Vec2(0, 0));
        node->addChild(menu);
    }

    Node* normal[2] = {};
    Node* pressed[2] = {};
    Node* disabled[2] = {};
    MenuItemSprite* items[2] = {};
    Menu* menu = nullptr;
    std::vector<engine::Ref*> activated;
    engine::InputInjector input;
};

TEST_F(MenuTest, ATapActivatesTheItemUnderIt) {
    // Item 1 spans x 50 to 150 and y 180 to 220, so this off-centre point still hits it.
    input.tap(Vec2(140, 210));
    ASSERT_EQ(activated.size(), 1u);
    EXPECT_EQ(activated[0], items[1]);
    EXPECT_EQ(static_cast<MenuItem*>(activated[0])->getTag(), 11);
    input.tap(Vec2(100, 300));   // between nothing
    EXPECT_EQ(activated.size(), 1u);
}

TEST_F(MenuTest, PressedItemShowsItsSelectedImageUntilReleased) {
    input.touchBegan(1, Vec2(100, 100));
    EXPECT_TRUE(items[0]->isSelected());
    EXPECT_TRUE(pressed[0]->isVisible());
    EXPECT_FALSE(normal[0]->isVisible());
    EXPECT_EQ(menu->getState(), Menu::State::TRACKING_TOUCH);
    input.touchEnded(1, Vec2(100, 100));
    EXPECT_FALSE(items[0]->isSelected());
    EXPECT_TRUE(normal[0]->isVisible());
    EXPECT_FALSE(pressed[0]->isVisible());
    EXPECT_EQ(activated.size(), 1u);
}

TEST_F(MenuTest, SlidingFollowsTheFingerAndReleasingOutsideActivatesNothing) {
    input.touchBegan(1, Vec2(100, 100));
    input.touchMoved(1, Vec2(100, 200));
    EXPECT_FALSE(items[0]->isSelected());
    EXPECT_TRUE(items[1]->isSelected());
    // Leaving both items drops the selection but not the touch; the menu goes back to waiting once
    // the touch ends.
    input.touchMoved(1, Vec2(400, 400));
    EXPECT_FALSE(items[1]->isSelected());
    input.touchEnded(1, Vec2(400, 400));
    EXPECT_TRUE(activated.empty());
    EXPECT_EQ(menu->getState(), Menu::State::WAITING);
}

TEST_F(MenuTest, DisabledItemsAndMenusTakeNoTouches) {
    items[0]->setEnabled(false);
    EXPECT_TRUE(disabled[0]->isVisible());
    EXPECT_FALSE(normal[0]->isVisible());
    input.tap(Vec2(100, 100));
    EXPECT_TRUE(activated.empty());

    menu->setEnabled(false);
    input.tap(Vec2(100, 200));
    EXPECT_TRUE(activated.empty());
    menu->setEnabled(true);
    // The menu is enabled again here, so it is the hidden parent alone that keeps the tap out.
    node->setVisible(false);
    input.tap(Vec2(100, 200));
    EXPECT_TRUE(activated.empty());
}

TEST_F(MenuTest, ClaimedTouchesAreSwallowed) {
    int behind = 0;
    // This listener counts the touches that get past the menu. The tap on item 0 is claimed and
    // leaves the count at 0; the one at (500, 100) hits no item and raises it to 1.
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&](engine::Touch*, engine::Event*) {
        ++behind;
        return true;
    };
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
    input.tap(Vec2(100, 100));
    EXPECT_EQ(behind, 0);
    input.tap(Vec2(500, 100));
    EXPECT_EQ(behind, 1);
}

TEST_F(MenuTest, AnItemMayRemoveItsMenuFromItsCallback) {
    // The menu leaves the tree while it is still handling the touch, so its touch handling must
    // cope with losing its parent halfway.
    items[0]->setCallback([this](engine::Ref*) { menu->removeFromParent(); });
    input.tap(Vec2(100, 100));
    EXPECT_EQ(menu->getParent(), nullptr);
}

TEST(MenuItemSprite, TakesItsSizeFromTheNormalImageAndNeedsOne) {
    // There is no fixture here, so the test sets up the headless director and resets it itself.
    engine::HeadlessDirector::setUp();
    Node* normal = image(30, 20);
    MenuItemSprite* item = MenuItemSprite::create(normal, nullptr, nullptr);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getContentSize().width, 30);
    EXPECT_EQ(item->getContentSize().height, 20);
    EXPECT_EQ(normal->getAnchorPoint().x, 0);
    EXPECT_TRUE(item->isCascadeOpacityEnabled());
    item->selected();
    EXPECT_TRUE(normal->isVisible());   // no selected image: the normal one stays
    // A selected image can't stand in for the normal one: without a normal image creation fails.
    EXPECT_EQ(MenuItemSprite::create(nullptr, image(1, 1), nullptr), nullptr);
    engine::HeadlessDirector::reset();
}

}  // namespace
