/*
 * Checks KDMenu both alone, as a grid of items, and as the content of a KDScrollingLayer. In the
 * second role the menu is also the layer's delegate: it hangs from the container's origin, shows
 * arrows where content is hidden, turns keys and arrow taps into scrolling, and refuses presses
 * outside the view. The container's y drives these checks; in the 300-high view it runs from 300
 * at the top of the list to the content height at its end. The layer's bounds and delegate must be
 * set before the arrows are updated.
 */
#include "ui/KDMenu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "WidgetFixture.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/MenuItemSprite.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Ref.h"
#include "engine/testing/InputInjector.h"
#include "engine/testing/SceneCapture.h"
#include "ui/KDButton.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSpriteUtils.h"

using engine::Color3B;
using engine::Rect;
using engine::Size;
using engine::Vec2;
using KeyCode = engine::EventKeyboard::KeyCode;

namespace {

// Tags count from 1 in the order of the texts, so position and tag can be checked against each
// other.
std::vector<KDMenuItem> itemsNamed(const std::vector<std::string>& texts) {
    std::vector<KDMenuItem> items;
    int tag = 1;
    for (const std::string& text : texts) items.push_back(KDMenuItem{text, Color3B(30, 40, 34), tag++, nullptr});
    return items;
}

// Copies the children in the order in which the menu added them, which is the order of the items.
std::vector<engine::Node*> itemsOf(KDMenu* menu) {
    std::vector<engine::Node*> items;
    for (engine::Node* child : menu->getChildren()) items.push_back(child);
    return items;
}

// The scrolled set-up is built on request, so the pointers stay null in tests that make a menu on
// its own.
class KDMenuTest : public WidgetFixture {
protected:
    // A 300-high view at (100, 60) inside `area` (the dialog's content), with the four arrow nodes.
    void buildScrolledMenu(int count) {
        area = engine::Node::create();
        area->setContentSize(Size(400, 300));
        scene->addChild(area);
        layer = KDScrollingLayer::create(400, 300);
        layer->setPosition(100, 60);
        area->addChild(layer);
        // Runs over consecutive tag values. Plain nodes will do, since the menu finds its arrows
        // by tag and just moves, shows or hides them.
        for (int tag = KDMenu::ARROW_HIDDEN_1; tag <= KDMenu::ARROW_UP; ++tag) {
            engine::Node* arrow = engine::Node::create();
            arrow->setTag(tag);
            area->addChild(arrow);
        }
        std::vector<std::string> texts;
        for (int i = 0; i < count; ++i) texts.push_back("Item " + std::to_string(i + 1));
        menu = KDMenu::create(itemsNamed(texts), [this](engine::Ref* item) { chosen.push_back(item); }, 1,
                              Size(380, 40), engine::TextHAlignment::LEFT, 20, 10);
        // ASSERT_NE compiles only in a function that returns void, so the builder hands its
        // results over through the fields.
        ASSERT_NE(menu, nullptr);
        // The container's origin is the top of the content, so a menu shifted down by its own
        // height has its upper edge there.
        menu->setPosition(0, -menu->getContentSize().height);
        layer->container->addChild(menu);
        layer->contentBounds = Rect(0, 0, menu->getContentSize().width, menu->getContentSize().height);
        layer->delegate = menu;
        // No scroll has happened yet that would tell the menu, so the arrows get their first state
        // by hand, after the bounds and delegate they depend on.
        menu->updateScrollArrows(layer);
        frames(1);
    }
    bool arrowShown(int tag) const { return area->getChildByTag(tag)->isVisible(); }
    // Moves the container at once, without the layer's animation, and so has to tell the menu
    // itself.
    void scrollTo(float y) {
        layer->container->setPositionY(y);
        menu->updateScrollArrows(layer);
    }

    engine::Node* area = nullptr;
    KDScrollingLayer* layer = nullptr;
    KDMenu* menu = nullptr;
    std::vector<engine::Ref*> chosen;
};

}  // namespace

TEST_F(KDMenuTest, LaysOutFiveItemsInTwoColumnsFromTheTop) {
    KDMenu* grid = KDMenu::create(itemsNamed({"a", "b", "c", "d", "e"}), nullptr, 2, Size::ZERO,
                                  engine::TextHAlignment::CENTER, 20, 10);
    ASSERT_NE(grid, nullptr);
    const std::vector<engine::Node*> items = itemsOf(grid);
    ASSERT_EQ(items.size(), 5u);
    // Size::ZERO asks for the default item size of 400 x 40.
    EXPECT_EQ(items[0]->getContentSize(), Size(400, 40));
    // Two columns of 400 + 10 give 820, and five items need three rows of 40 + 10, which gives
    // 150.
    EXPECT_EQ(grid->getContentSize(), Size(820, 150));
    // Items fill a row from left to right and the rows from the top down. Half the spacing lies
    // around each item, so the first centre is at x 5 + 200 = 205 and y 150 - 25 = 125; the next
    // column is 410 further and the next row 50 lower. The fifth item stands alone at the left.
    const Vec2 expected[] = {Vec2(205, 125), Vec2(615, 125), Vec2(205, 75), Vec2(615, 75), Vec2(205, 25)};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(items[i]->getPosition(), expected[i]) << i;
        EXPECT_EQ(items[i]->getTag(), int(i) + 1);
    }
    EXPECT_EQ(grid->getPosition(), Vec2::ZERO);
    // The position refers to the anchor point, which callers rely on when they hang the menu from
    // a container.
    EXPECT_FALSE(grid->isIgnoreAnchorPointForPosition());
}

TEST_F(KDMenuTest, BuildsNothingFromNoItemsAndOneColumnFromZero) {
    EXPECT_EQ(KDMenu::create({}, nullptr, 2, Size::ZERO, engine::TextHAlignment::LEFT, 20, 0), nullptr);
    // Zero columns are treated as one, so two items of 30 without spacing stack to 60.
    KDMenu* single = KDMenu::create(itemsNamed({"a", "b"}), nullptr, 0, Size(100, 30),
                                    engine::TextHAlignment::LEFT, 20, 0);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->getContentSize(), Size(100, 60));
}

TEST_F(KDMenuTest, ItemsCarryTheirUserObjectAndShowThreeStates) {
    engine::Node* payload = engine::Node::create();
    std::vector<KDMenuItem> items = itemsNamed({"a"});
    items[0].userObject = payload;
    KDMenu* one = KDMenu::create(items, nullptr, 1, Size(100, 30), engine::TextHAlignment::RIGHT, 20, 0);
    ASSERT_NE(one, nullptr);
    auto* item = dynamic_cast<engine::MenuItemSprite*>(itemsOf(one)[0]);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getUserObject(), payload);
    // A disabled item is drawn with opacity 60, the same value that the whole menu takes below
    // when it is disabled.
    EXPECT_EQ(item->getDisabledImage()->getOpacity(), 60);
    EXPECT_EQ(item->getNormalImage()->getOpacity(), 255);

    engine::Node* image = KDMenu::createItemImage(items[0], Size(100, 30), engine::TextHAlignment::RIGHT,
                                                  KDMenu::NORMAL, 20);
    engine::Label* label = nullptr;
    // The image has other children besides the text, so the label is picked by type.
    for (engine::Node* child : image->getChildren()) {
        if (auto* found = dynamic_cast<engine::Label*>(child)) label = found;
    }
    ASSERT_NE(label, nullptr);
    // Right-aligned text ends at the padding, 100 - 20 = 80, and is centred in the height of 30.
    EXPECT_EQ(label->getPosition(), Vec2(80, 15));
    EXPECT_EQ(label->getAnchorPoint(), Vec2::ANCHOR_MIDDLE_RIGHT);

    one->setEnabled(false);
    EXPECT_EQ(one->getOpacity(), 60);
    one->setEnabled(true);
    EXPECT_EQ(one->getOpacity(), 255);
}

TEST_F(KDMenuTest, ShowsTheArrowsWhereMoreContentLies) {
    buildScrolledMenu(20);   // 20 rows of 50: 1000 high in a 300-high view
    ASSERT_FLOAT_EQ(layer->contentBounds.size.height, 1000);
    struct Case { float y; bool down; bool up; };
    // At 300 the list is at its top and at 1000 at its end, so one arrow shows; at 600 content is
    // hidden on both sides and both show.
    for (const Case& c : {Case{300, true, false}, Case{600, true, true}, Case{1000, false, true}}) {
        scrollTo(c.y);
        EXPECT_EQ(arrowShown(KDMenu::ARROW_DOWN), c.down) << c.y;
        EXPECT_EQ(arrowShown(KDMenu::ARROW_UP), c.up) << c.y;
        EXPECT_FALSE(arrowShown(KDMenu::ARROW_HIDDEN_1));
        EXPECT_FALSE(arrowShown(KDMenu::ARROW_HIDDEN_2));
        // A visible arrow is centred on the 400-wide area, 24 points below its lower edge or above
        // its upper one (300 + 24). A hidden arrow is parked far off the screen as well.
        EXPECT_EQ(area->getChildByTag(KDMenu::ARROW_DOWN)->getPosition(), c.down ? Vec2(200, -24) : Vec2(-1000, -1000));
        EXPECT_EQ(area->getChildByTag(KDMenu::ARROW_UP)->getPosition(), c.up ? Vec2(200, 324) : Vec2(-1000, -1000));
    }
}

TEST_F(KDMenuTest, ArrowAndPageKeysScrollAndStopAtTheEnds) {
    buildScrolledMenu(20);
    engine::InputInjector input;
    menu->installKeyHandler(layer);
    struct Case { KeyCode key; float y; };
    // A page is 300 points and an arrow key moves a fifth of it, 60. From 300 the list goes to
    // 600, 660 and 720; the next page would reach 1020 and stops at 1000, where another page
    // changes nothing. On the way back 340 - 60 = 280 is held at the upper limit of 300.
    for (const Case& c : {Case{KeyCode::KEY_PG_DOWN, 600}, Case{KeyCode::KEY_DOWN_ARROW, 660},
                          Case{KeyCode::KEY_DPAD_DOWN, 720}, Case{KeyCode::KEY_PG_DOWN, 1000},
                          Case{KeyCode::KEY_PG_DOWN, 1000}, Case{KeyCode::KEY_UP_ARROW, 940},
                          Case{KeyCode::KEY_A, 940}, Case{KeyCode::KEY_PG_UP, 640}, Case{KeyCode::KEY_PG_UP, 340},
                          Case{KeyCode::KEY_DPAD_UP, 300}}) {
        input.keyPressed(c.key);
        // Lets one scroll finish before the next key, so that the distances add up.
        frames(40);
        EXPECT_FLOAT_EQ(layer->container->getPositionY(), c.y) << int(c.key);
    }
    EXPECT_FALSE(arrowShown(KDMenu::ARROW_UP));   // the scroll's end told the menu
    EXPECT_TRUE(arrowShown(KDMenu::ARROW_DOWN));
}

TEST_F(KDMenuTest, ArrowButtonsScrollAPageOfTheAreaHeight) {
    buildScrolledMenu(20);
    // One handler serves both buttons and takes the direction from the tag of the button it is
    // given.
    const auto tap = KDMenu::arrowTapHandler(layer);
    KDButton* down = KDButton::create(engine::Node::create());
    down->setTag(KDMenu::ARROW_DOWN);
    KDButton* up = KDButton::create(engine::Node::create());
    up->setTag(KDMenu::ARROW_UP);
    area->addChild(down);
    area->addChild(up);
    tap(down);
    frames(40);
    // One page of 300 from the starting position of 300.
    EXPECT_FLOAT_EQ(layer->container->getPositionY(), 600);
    tap(up);
    frames(40);
    EXPECT_FLOAT_EQ(layer->container->getPositionY(), 300);
}

TEST_F(KDMenuTest, RefusesPressesOnItemsScrolledOutOfView) {
    buildScrolledMenu(20);
    // Item 1 is centred at (290, 335) in the world: its row lies in the view.
    EXPECT_TRUE(menu->onTouchBegan(touchAt(1, 290, 335), nullptr));
    // Ends the accepted press without choosing the item, so the next press meets a menu that is
    // not tracking a touch.
    menu->onTouchCancelled(touchAt(1, 290, 335), nullptr);
    // Item 8 (world y 0..40 minus 25) lies below the view's bottom at y 60.
    EXPECT_FALSE(menu->onTouchBegan(touchAt(2, 290, 10), nullptr));

    engine::InputInjector input;
    // The same point as a full tap through the event system: press and release together choose the
    // item.
    input.tap(Vec2(290, 335));
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(static_cast<engine::Node*>(chosen[0])->getTag(), 1);
}

TEST_F(KDMenuTest, ScreenshotOfAMenuInsideAScrollingLayer) {
    engine::SceneCapture capture(800, 431);
    ASSERT_TRUE(capture.isValid());
    ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("spritesheet/spritesheet-kuvo.plist"));
    scene->addChild(engine::LayerColor::create(engine::Color4B(120, 180, 200, 255), 800, 431), -2);
    area = engine::Node::create();
    area->setContentSize(Size(440, 240));
    area->setPosition(180, 100);
    scene->addChild(area);
    layer = KDScrollingLayer::create(440, 240);
    layer->setBackgroundColor(engine::Color4B(250, 250, 245, 255));
    area->addChild(layer);
    // Just the two arrows that can become visible are added here.
    for (int tag : {int(KDMenu::ARROW_DOWN), int(KDMenu::ARROW_UP)}) {
        engine::Sprite* arrow = createSprite("program_icon_arrow.png");
        ASSERT_NE(arrow, nullptr);
        arrow->setScale(0.5f);
        arrow->setTag(tag);
        area->addChild(arrow);
    }
    std::vector<KDMenuItem> items = itemsNamed({"New", "Open", "Save", "Rename", "Copy", "Delete", "Share",
                                                "Export", "Settings", "About"});
    items[5].color = Color3B(220, 40, 60);
    menu = KDMenu::create(items, nullptr, 2, Size(200, 40), engine::TextHAlignment::CENTER, 20, 10);
    ASSERT_NE(menu, nullptr);
    // Leaves a margin of 5 at the left and at the top, which the bounds below count on both sides.
    menu->setPosition(5, -menu->getContentSize().height - 5);
    layer->container->addChild(menu);
    // Ten items in two columns make five rows, 250 + 10 = 260 points in a view of 240, so the list
    // scrolls. In the world the fifth row spans y 85 to 135 and crosses the view's lower edge at
    // 100.
    layer->contentBounds = Rect(0, 0, 430, menu->getContentSize().height + 10);
    layer->delegate = menu;
    menu->updateScrollArrows(layer);
    frames(1);
    ASSERT_TRUE(capture.grab());
    ASSERT_TRUE(capture.writePNG(testing_support::scratchDir() + "/menu_in_scrolling_layer.png"));

    EXPECT_TRUE(arrowShown(KDMenu::ARROW_DOWN));
    EXPECT_FALSE(arrowShown(KDMenu::ARROW_UP));
    // The first button's white body, the view's background between the columns, the backdrop outside.
    const engine::Color4B button = capture.pixelAtPoint(Vec2(180 + 5 + 20, 100 + 240 - 5 - 25));
    EXPECT_GT(int(button.r), 235);
    EXPECT_GT(int(button.g), 235);
    // The first column's item ends at x 390 and the second's begins at 400, so 397 falls into the
    // gap between them.
    EXPECT_TRUE(engine::SceneCapture::near(capture.pixelAtPoint(Vec2(397, 310)),
                                           engine::Color4B(250, 250, 245, 255), 4));
    EXPECT_TRUE(engine::SceneCapture::near(capture.pixelAtPoint(Vec2(100, 100)), engine::Color4B(120, 180, 200, 255), 4));
    // The fifth row lies below the view's bottom edge and is clipped away.
    EXPECT_TRUE(engine::SceneCapture::near(capture.pixelAtPoint(Vec2(180 + 5 + 100, 95)),
                                           engine::Color4B(120, 180, 200, 255), 4));
}
