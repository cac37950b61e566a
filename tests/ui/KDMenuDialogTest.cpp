/*
 * Opens menu dialogs through KDDialogBox::createMenu and checks their layout, scrolling and
 * reaction to input. A menu that fits is placed directly in the dialog's content node; a taller
 * one goes into a scrolling layer inside it, with arrow buttons beside the list. Injected taps and
 * keys travel through the engine's event handling, and chosen items come back through a callback
 * that fills a list in the fixture. Scrolling is animated, so a test steps frames before it reads
 * a position.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/DialogFixture.h"
#include "engine/2d/Label.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/2d/LayerColor.h"
#include "engine/testing/InputInjector.h"
#include "engine/testing/SceneCapture.h"
#include "engine/ui/Scale9Sprite.h"
#include "ui/KDButton.h"
#include "ui/KDMenu.h"
#include "ui/KDScrollingLayer.h"

using engine::EventKeyboard;
using engine::HeadlessDirector;
using engine::Size;
using engine::Vec2;

namespace {

// The fixture itself is passed as the opener, which lets the tests see its list of open dialogs
// change.
class KDMenuDialogTest : public DialogFixture {
protected:
    // A menu of `rows` rows that the menu lays out 200 points wide and 50 points a row.
    KDDialogBox* openMenu(int rows, const std::string& title = "", const std::string& message = "") {
        std::vector<KDMenuItem> items;
        // Tags start at 100, so the tag of a chosen item tells its row: row 0 has 100, row 1 has
        // 101.
        for (int i = 0; i < rows; ++i) items.push_back(KDMenuItem{"Item " + std::to_string(i), {30, 40, 34}, 100 + i});
        // An item of 190 x 40 with 10 points of spacing gives the row of 200 x 50 on which the
        // expected sizes rest.
        return KDDialogBox::createMenu(frameLayer, this, title, message, items,
                                       [this](engine::Ref* item) { chosen.push_back(item); }, 1, Size(190, 40));
    }

    // Searches the direct children of the content node. Null means that the menu fitted and was
    // placed there without a scrolling layer.
    static KDScrollingLayer* scrollerOf(KDDialogBox* dialog) {
        for (engine::Node* child : dialog->content->getChildren()) {
            if (auto* layer = dynamic_cast<KDScrollingLayer*>(child)) return layer;
        }
        return nullptr;
    }

    // Holds plain pointers without a reference of its own, so read them while the dialog that owns
    // the items is still open.
    std::vector<engine::Ref*> chosen;
    engine::InputInjector input;
};

}  // namespace

TEST_F(KDMenuDialogTest, AMenuThatFitsIsCentredInADialogAHundredPointsLarger) {
    KDDialogBox* dialog = openMenu(3);
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->menu, nullptr);
    // Three rows of 50 make 150; the panel adds 100 in both directions and becomes 300 x 250.
    EXPECT_EQ(dialog->menu->getContentSize(), Size(200, 150));
    EXPECT_EQ(dialog->panel->getContentSize(), Size(300, 250));
    EXPECT_EQ(dialog->opener, this);
    EXPECT_FALSE(dialog->modal);
    EXPECT_TRUE(dialog->swallowTouches);
    EXPECT_NE(dialog->closeButton, nullptr);
    EXPECT_EQ(dialog->menu->getParent(), dialog->content);
    EXPECT_EQ(dialog->menu->getBoundingBox().getMidX(), dialog->content->getContentSize().width / 2);
    EXPECT_EQ(dialog->menu->getBoundingBox().getMidY(), dialog->content->getContentSize().height / 2);
    EXPECT_EQ(scrollerOf(dialog), nullptr);

    // The choice reaches the callback with its engine item; the dialog stays until the owner closes it.
    const Vec2 firstRow = dialog->menu->convertToWorldSpace(Vec2(100, 125));
    // The y axis points up and the first item is on top, so in a menu 150 high its row spans 100
    // to 150 and 125 is its middle.
    input.tap(firstRow);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(static_cast<engine::Node*>(chosen[0])->getTag(), 100);
    EXPECT_EQ(topDialog(), dialog);

    // Without items there is no dialog: the call returns null and the list of open dialogs still
    // holds just the first one.
    EXPECT_EQ(KDDialogBox::createMenu(frameLayer, this, "", "", {}, nullptr, 1, Size::ZERO), nullptr);
    EXPECT_EQ(openDialogs.size(), 1u);
}

TEST_F(KDMenuDialogTest, ATapOutsideClosesItWithoutReachingTheScreenBelow) {
    engine::Node* below = engine::Node::create();
    // Order -1 puts the node beneath the dialog, where it would get a touch that the dialog lets
    // through.
    frameLayer->addChild(below, -1);
    int reached = 0;
    auto* listener = engine::EventListenerTouchOneByOne::create();
    // The count is raised before the comparison, so the listener would claim a touch that reached
    // it.
    listener->onTouchBegan = [&reached](engine::Touch*, engine::Event*) { return ++reached > 0; };
    below->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, below);

    openMenu(3);
    // This point lies outside the 300 x 250 panel. The tap must close the dialog and be swallowed
    // by it, so neither the node below nor the menu notices.
    input.tap(Vec2(20, 20));
    EXPECT_TRUE(openDialogs.empty());
    EXPECT_EQ(reached, 0);
    EXPECT_TRUE(chosen.empty());
}

TEST_F(KDMenuDialogTest, ATallMenuScrollsInsideNinetyPercentOfTheParentWithArrows) {
    KDDialogBox* dialog = openMenu(10);
    ASSERT_NE(dialog, nullptr);
    // Ten rows of 50 points.
    EXPECT_EQ(dialog->menu->getContentSize(), Size(200, 500));
    EXPECT_FLOAT_EQ(dialog->panel->getContentSize().width, 300);
    // The menu would need 500 + 100 = 600 points, so the panel stops at nine tenths of the
    // parent's height: 0.9 x 431 = 387.9.
    EXPECT_FLOAT_EQ(dialog->panel->getContentSize().height, 387.9f);

    KDScrollingLayer* scroller = scrollerOf(dialog);
    ASSERT_NE(scroller, nullptr);
    const Size area = dialog->content->getContentSize();
    EXPECT_FLOAT_EQ(scroller->getContentSize().width, 300);
    EXPECT_FLOAT_EQ(scroller->getContentSize().height, area.height);
    // The layer is as wide as the panel and so begins 50 points left of the content node, half of
    // the 100 that the panel adds.
    EXPECT_FLOAT_EQ(scroller->getPositionX(), -50);
    EXPECT_TRUE(scroller->scrollsVertically);
    EXPECT_FALSE(scroller->scrollsHorizontally);
    // As the layer's delegate the menu hears about scrolling and can show or hide the arrows.
    EXPECT_EQ(scroller->delegate, static_cast<KDScrollingLayerDelegate*>(dialog->menu));
    EXPECT_EQ(dialog->menu->getParent(), scroller->container);
    EXPECT_FLOAT_EQ(dialog->menu->getBoundingBox().getMaxY(), 0);   // hangs down from the top
    EXPECT_EQ(dialog->menu->arrowSize, 16);
    EXPECT_EQ(dialog->menu->arrowMargin, 30);

    for (int tag = 1129; tag <= 1132; ++tag) {
        auto* arrow = dynamic_cast<KDButton*>(dialog->content->getChildByTag(tag));
        ASSERT_NE(arrow, nullptr) << tag;
        EXPECT_EQ(arrow->hitMargin, 30);
        EXPECT_NEAR(arrow->getContentSize().width, 16, 0.01f);
    }
    EXPECT_TRUE(dialog->content->getChildByTag(1130)->isVisible());   // more below
    EXPECT_FALSE(dialog->content->getChildByTag(1132)->isVisible());
    EXPECT_FALSE(dialog->content->getChildByTag(1129)->isVisible());

    // The down arrow scrolls a page and the list then shows its upper arrow.
    const float top = scroller->container->getPositionY();
    dialog->content->getChildByTag<KDButton*>(1130)->notifyTapped();
    HeadlessDirector::stepFrames(31);
    // A page is the height of the content area. The container stops at 500, where the end of a
    // list 500 points high meets the bottom of the view.
    EXPECT_FLOAT_EQ(scroller->container->getPositionY(), std::min(top + area.height, 500.0f));
    EXPECT_TRUE(dialog->content->getChildByTag(1132)->isVisible());
}

TEST_F(KDMenuDialogTest, ArrowAndPageKeysScrollTheList) {
    // Twenty rows make 1000 points, enough for a page and a fifth from the top without touching
    // the lower limit, so the exact step sizes can be checked.
    KDDialogBox* dialog = openMenu(20);
    KDScrollingLayer* scroller = scrollerOf(dialog);
    ASSERT_NE(scroller, nullptr);
    const float h = dialog->content->getContentSize().height;
    const float top = scroller->container->getPositionY();

    input.keyPressed(EventKeyboard::KeyCode::KEY_DOWN_ARROW);
    // An arrow key's step is finished after 7 frames, a page after 31. Reading earlier would catch
    // the animation under way.
    HeadlessDirector::stepFrames(7);
    EXPECT_NEAR(scroller->container->getPositionY(), top + h / 5, 0.01f);
    input.keyPressed(EventKeyboard::KeyCode::KEY_PG_DOWN);
    HeadlessDirector::stepFrames(31);
    EXPECT_NEAR(scroller->container->getPositionY(), top + h / 5 + h, 0.01f);
    input.keyPressed(EventKeyboard::KeyCode::KEY_PG_UP);
    HeadlessDirector::stepFrames(31);
    input.keyPressed(EventKeyboard::KeyCode::KEY_UP_ARROW);
    HeadlessDirector::stepFrames(7);
    // One page and one step up undo the moves above exactly.
    EXPECT_NEAR(scroller->container->getPositionY(), top, 0.01f);
    // A key without a scrolling role leaves the list where it is.
    input.keyPressed(EventKeyboard::KeyCode::KEY_A);
    HeadlessDirector::stepFrames(7);
    EXPECT_NEAR(scroller->container->getPositionY(), top, 0.01f);
}

TEST_F(KDMenuDialogTest, TheMessageReservesItsHeightAndSitsBelowTheTitle) {
    EXPECT_EQ(openMenu(3, "", " ")->panel->getContentSize(), Size(300, 250));   // one space reserves nothing
    EXPECT_EQ(topDialog()->messageLabel->getString(), " ");

    // Opened on top of the previous dialog, which stays open.
    KDDialogBox* untitled = openMenu(3, "", "Choose one");
    // The label may be rendered larger and scaled down, so its height on screen needs the scale.
    const float messageHeight =
        untitled->messageLabel->getContentSize().height * untitled->messageLabel->getScaleY();
    EXPECT_FLOAT_EQ(untitled->panel->getContentSize().height, 250 + messageHeight);
    EXPECT_FLOAT_EQ(untitled->messageLabel->getPositionY(), untitled->panel->getContentSize().height - 30);

    KDDialogBox* titled = openMenu(3, "Level", "Choose one");
    // With a title the message is placed from the top of the frame, 20 points below it, instead of
    // 30 below the top of the panel.
    const float bodyTop = titled->frame->getContentSize().height * titled->frame->getScaleY();
    EXPECT_FLOAT_EQ(titled->messageLabel->getPositionY(), bodyTop - 20);
}

TEST_F(KDMenuDialogTest, ScreenshotOfAScrollingMenu) {
    // Two pixels per point: 1600 x 862 for a screen of 800 x 431.
    engine::SceneCapture capture(1600, 862);
    ASSERT_TRUE(capture.isValid());
    ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("spritesheet/spritesheet-kuvo.plist"));
    frameLayer->addChild(engine::LayerColor::create(engine::Color4B(250, 248, 240, 255), 800, 431), -1);
    KDDialogBox* dialog = openMenu(12, "Language", "Choose the language of the interface.");
    ASSERT_NE(dialog, nullptr);
    HeadlessDirector::stepFrames(20);   // the arrows have faded in
    ASSERT_TRUE(capture.grab());
    ASSERT_TRUE(capture.writePNG(testing_support::scratchDir() + "/menu-dialog.png"));

    auto* down = dialog->content->getChildByTag<KDButton*>(1130);
    const Vec2 arrow = down->getParent()->convertToWorldSpace(down->getPosition());
    EXPECT_TRUE(down->isVisible());
    // The arrow sits beneath the content area, so it doesn't cover the last visible row.
    EXPECT_LT(arrow.y, dialog->panel->getPositionY() + dialog->content->getPositionY());
    // The list starts right at the top of the content area, below the message, with its first row whole.
    KDScrollingLayer* scroller = scrollerOf(dialog);
    ASSERT_NE(scroller, nullptr);
    // The scroll range is exactly the menu's height, so no gap opens above the first row or below
    // the last.
    EXPECT_FLOAT_EQ(scroller->contentBounds.size.height, dialog->menu->getContentSize().height);
    const engine::Rect firstRow = dialog->menu->getChildren()[0]->getBoundingBox();
    const Vec2 rowTop = dialog->menu->convertToWorldSpace(Vec2(firstRow.getMidX(), firstRow.getMaxY()));
    const Vec2 areaTop = dialog->content->convertToWorldSpace(Vec2(0, dialog->content->getContentSize().height));
    EXPECT_NEAR(rowTop.y, areaTop.y - 5, 0.5f);   // half the item spacing
    // Half of the backdrop colour set above, 250, 248, 240: the dialog darkens the screen around
    // it by half.
    const engine::Color4B dimmed(125, 124, 120, 255);
    EXPECT_TRUE(engine::SceneCapture::near(capture.pixelAtPoint(Vec2(20, 400)), dimmed, 3));
}
