/*
 * Drives a tab layer through injected touches and stepped frames, then compares its internal state
 * with what the test items recorded. The fixture's fill adds items, lays the strip out and runs a
 * frame; only then do the slot positions and node tags used by the helpers hold. Items and pages
 * note the sizes they were given and when they were deleted, which makes the layer's ownership
 * visible. In edit mode dragged tabs move at once, but the new order is reported and the strip
 * laid out again only when the mode ends.
 */
#include "ui/KDTabLayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WidgetFixture.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/MenuItem.h"
#include "engine/testing/InputInjector.h"
#include "engine/testing/SceneCapture.h"
#include "engine/textures/SpriteFrame.h"
#include "engine/ui/Scale9Sprite.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDMenu.h"
#include "ui/KDResizableLayer.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDTabItem.h"

using engine::Size;
using engine::Vec2;

namespace {

// Stands in for a tab's content and keeps the last size passed to onResize, so a test can see that
// a resize of the layer reached the page.
class Page : public KDResizableLayer {
public:
    static Page* create() {
        auto* page = new Page();
        page->init();
        page->autorelease();
        return page;
    }
    void onResize(const Size& size) override { resized = size; }
    Size resized;
};

// A tab item that records what the layer does with it. The log is a reference to the fixture's
// vector, so items must be deleted before the fixture's members are.
class Item : public KDTabItem {
public:
    Item(std::string itemName, std::vector<std::string>& sink) : name(std::move(itemName)), log(sink) {}
    ~Item() override { log.push_back("deleted " + name); }
    engine::Node* createContent(const Size& size) override {
        pageSize = size;
        page = Page::create();
        return page;
    }
    engine::Node* createIcon(const Size& size) override {
        // Returning null tells the layer to leave this item without a tab node.
        if (noIcon) return nullptr;
        engine::Node* icon = engine::LayerColor::create(engine::Color4B(80, 120, 200, 255), size.width, size.height);
        // A colour layer ignores its anchor by default; without this line the middle anchor set
        // next would not affect where the icon is placed.
        icon->setIgnoreAnchorPointForPosition(false);
        icon->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        return icon;
    }

    std::string name;
    std::vector<std::string>& log;
    Size pageSize;
    Page* page = nullptr;
    bool noIcon = false;
};

// A 300 x 300 tab layer at the origin with 60-point tabs: the strip spans world y 240..300 and tab k
// (from 0) world x 60 (k + 1) .. 60 (k + 2).
class KDTabLayerTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        tabs = KDTabLayer::create(Size(300, 300), 60);
        ASSERT_NE(tabs, nullptr);
        scene->addChild(tabs);
        tabs->setColor(engine::Color3B(220, 220, 220));
    }
    // The loop ends only because close takes the dialog off openDialogs. It runs before the base
    // class takes the scene down.
    void TearDown() override {
        while (!openDialogs.empty()) openDialogs.back()->close(0);
        WidgetFixture::TearDown();
    }
    // The button callback is set before the layout, so that the "+" gets its slot after the last
    // tab. layoutTabs runs once, after all items have been added.
    void fill(int count, bool withAdd = true) {
        if (withAdd) {
            tabs->setAddButton([this] {
                made.push_back(new Item("new", log));
                return made.back();
            });
        }
        for (int i = 0; i < count; ++i) {
            made.push_back(new Item("tab" + std::to_string(i + 1), log));
            tabs->addTab(made.back());
        }
        tabs->layoutTabs();
        frames(1);
    }
    // The centre of tab k's slot: tab 0 spans 60..120, so its centre is 90, and tab 1's is 150.
    static float centre(int k) { return 90.0f + 60.0f * float(k); }
    // With dx, the finger goes down at x and lifts at x + dx at the same height, which tests how
    // far a tap may slide.
    void tap(float x, float dx = 0) {
        input.touchBegan(1, Vec2(x, stripY));
        input.touchMoved(1, Vec2(x + dx, stripY));
        input.touchEnded(1, Vec2(x + dx, stripY));
    }
    std::vector<std::string> order() const {
        std::vector<std::string> names;
        // The cast holds because these tests add only Item objects to the layer.
        for (KDTabItem* item : tabs->items) names.push_back(static_cast<Item*>(item)->name);
        return names;
    }
    // Nodes are found by tag, which is the x of the slot given at the last layout. After a drag or
    // a removal, k therefore still means the old slot until layoutTabs runs.
    engine::Node* tabNode(int k) const { return tabs->scrollLayer->container->getChildByTag(60 * (k + 1)); }

    KDTabLayer* tabs = nullptr;
    float stripY = 270;
    // The layer deletes an item when its tab is removed. After that the pointer kept here may be
    // compared but not followed.
    std::vector<Item*> made;
    std::vector<std::string> log;
    engine::InputInjector input;
};

// A frame for the delete badge image.
void addBadgeFrame() {
    // Reuses the dialog close image's texture and rectangle under the badge's name. That frame
    // must already be loaded, and the call must come before the tabs are laid out.
    const engine::SpriteFrame* close = engine::SpriteFrameCache::getInstance()->getSpriteFrameByName("kuvo_dialog_close.png");
    ASSERT_NE(close, nullptr);
    engine::SpriteFrameCache::getInstance()->addSpriteFrame(
        engine::SpriteFrame::createWithTexture(close->getTexture(), close->getRect()), "button_delete.png");
}

}  // namespace

TEST_F(KDTabLayerTest, LaysOutTabsFromTheSecondSlotWithThePlusButtonLast) {
    fill(3);
    for (int k = 0; k < 3; ++k) {
        ASSERT_NE(tabNode(k), nullptr) << k;
        EXPECT_EQ(tabNode(k)->getPosition(), Vec2(60.0f * float(k + 1), 0));
        EXPECT_EQ(made[size_t(k) + 0]->tag, 60 * (k + 1));
        EXPECT_NE(tabNode(k)->getChildByTag(KDTabLayer::ICON_TAG), nullptr);
    }
    EXPECT_EQ(tabs->addButton->getPosition(), Vec2(270, 30));
    // The empty first slot, three tabs and the "+" make 5 * 60 = 300, which just fits. At a width
    // of 250 the same strip has to scroll.
    EXPECT_FLOAT_EQ(tabs->scrollLayer->contentBounds.size.width, 300);
    EXPECT_FALSE(tabs->scrollLayer->scrollsHorizontally);
    EXPECT_EQ(tabs->selectedItem, made[0]);
    EXPECT_EQ(tabs->currentContent, made[0]->page);
    EXPECT_EQ(made[0]->pageSize, Size(300, 240));
    EXPECT_EQ(tabs->selectionMark->getPosition(), Vec2(90, 30));

    tabs->resize(Size(250, 300));
    EXPECT_EQ(made[0]->page->resized, Size(250, 240));
    tabs->layoutTabs();
    EXPECT_TRUE(tabs->scrollLayer->scrollsHorizontally);
}

TEST_F(KDTabLayerTest, AddingSelectsTheFirstItemAndNeverAddsTwice) {
    auto* first = new Item("a", log);
    auto* second = new Item("b", log);
    tabs->addTab(first);
    tabs->addTab(second);
    EXPECT_EQ(tabs->selectedItem, first);
    // Adding an item that is already there selects it instead of listing it twice.
    tabs->addTab(second);
    EXPECT_EQ(tabs->selectedItem, second);
    EXPECT_EQ(tabs->items.size(), 2u);
    second->noIcon = true;
    tabs->layoutTabs();
    EXPECT_EQ(tabs->scrollLayer->container->getChildByTag(120), nullptr);   // no icon, no tab
}

TEST_F(KDTabLayerTest, ATapSelectsWithinHalfATabOfSidewaysMovement) {
    fill(3);
    std::vector<KDTabItem*> told;
    tabs->onTabSelected = [&told](KDTabItem* item) {
        told.push_back(item);
        return true;
    };
    // Half a tab is 30 points: a slide of 31 is no tap any more, while 30 still counts.
    tap(centre(1), 31);
    EXPECT_EQ(tabs->selectedItem, made[0]);
    tap(centre(1), 30);
    EXPECT_EQ(tabs->selectedItem, made[1]);
    EXPECT_EQ(told, std::vector<KDTabItem*>{made[1]});
    EXPECT_EQ(tabs->currentContent, made[1]->page);
    tap(centre(1));   // the selected tab again: nothing new
    EXPECT_EQ(told.size(), 1u);
}

TEST_F(KDTabLayerTest, ThePlusButtonAddsAndSelectsANewItem) {
    fill(2);
    input.tap(Vec2(210, 270));   // the "+" centre after two tabs
    ASSERT_EQ(tabs->items.size(), 3u);
    EXPECT_EQ(tabs->selectedItem, tabs->items.back());
    EXPECT_EQ(static_cast<Item*>(tabs->selectedItem)->name, "new");
    // The new tab takes the slot 180..240, so the "+" moves one slot on, from centre 210 to 270.
    EXPECT_EQ(tabs->addButton->getPosition(), Vec2(270, 30));
}

TEST_F(KDTabLayerTest, ALongPressEntersEditModeUnlessTheStripScrolls) {
    fill(3);
    // Here only the reorder callback is set, and the long press leads to edit mode. Once
    // onTabLongPressed is set, further down, the press goes to that callback and the mode stays
    // normal.
    tabs->onTabsReordered = [](const std::vector<KDTabItem*>&) {};
    input.touchBegan(1, Vec2(centre(0), 270));
    tabs->scrollLayer->velocity.x = 5;   // still moving by inertia
    frames(70);
    EXPECT_EQ(tabs->tabMode, KDTabLayer::NORMAL_MODE);
    input.touchEnded(1, Vec2(centre(0), 270));
    tabs->scrollLayer->velocity.x = 0;

    input.touchBegan(1, Vec2(centre(0), 270));
    // The press has to last about a second: 59 frames are too few, and two more are enough.
    frames(59);
    EXPECT_EQ(tabs->tabMode, KDTabLayer::NORMAL_MODE);
    frames(2);
    EXPECT_EQ(tabs->tabMode, KDTabLayer::EDIT_MODE);
    // Entering edit mode lets go of the pressed tab, so lifting the finger doesn't act on it.
    EXPECT_EQ(tabs->pressedTab, nullptr);
    input.touchEnded(1, Vec2(centre(0), 270));
    EXPECT_FALSE(tabs->selectionMark->isVisible());
    for (int k = 0; k < 3; ++k) EXPECT_NE(tabNode(k)->getActionByTag(KDTabLayer::WIGGLE_ACTION_TAG), nullptr);
    frames(12);
    // The second tab rests at x 120; the wiggle may move it by at most 2 points either way.
    const Vec2 jitter = tabNode(1)->getPosition() - Vec2(120, 0);
    EXPECT_LE(std::abs(jitter.x), 2.0f);
    EXPECT_LE(std::abs(jitter.y), 2.0f);

    std::vector<KDTabItem*> pressed;
    tabs->setTabMode(KDTabLayer::NORMAL_MODE);
    tabs->layoutTabs();
    frames(1);
    tabs->onTabLongPressed = [&pressed](KDTabItem* item) { pressed.push_back(item); };
    input.touchBegan(1, Vec2(centre(2), 270));
    frames(61);
    input.touchEnded(1, Vec2(centre(2), 270));
    EXPECT_EQ(pressed, std::vector<KDTabItem*>{made[2]});
    EXPECT_EQ(tabs->tabMode, KDTabLayer::NORMAL_MODE);
}

TEST_F(KDTabLayerTest, ALongPressOfARemovedItemDoesNothing) {
    fill(3);
    tabs->onTabsReordered = [](const std::vector<KDTabItem*>&) {};
    input.touchBegan(1, Vec2(centre(1), 270));
    // Removes and deletes the item while the finger is still on its tab. The long press that falls
    // due later must not act on it.
    tabs->removeTab(made[1]);
    frames(70);
    EXPECT_EQ(tabs->tabMode, KDTabLayer::NORMAL_MODE);
    EXPECT_EQ(log, std::vector<std::string>{"deleted tab2"});
    input.touchEnded(1, Vec2(centre(1), 270));
}

TEST_F(KDTabLayerTest, TwoDragsInEditModeReportTheOrderInWhichTheTabsStand) {
    fill(3);
    std::vector<std::string> reported;
    tabs->onTabsReordered = [this, &reported](const std::vector<KDTabItem*>&) { reported = order(); };
    tabs->setTabMode(KDTabLayer::EDIT_MODE);

    input.touchBegan(1, Vec2(centre(0), 270));
    // A drag starts only after more than 16 points of movement, so a slightly unsteady tap doesn't
    // move a tab.
    input.touchMoved(1, Vec2(centre(0) + 16, 270));
    EXPECT_EQ(tabs->draggingTab, nullptr);
    input.touchMoved(1, Vec2(centre(0) + 17, 270));
    engine::Node* dragged = tabs->draggingTab;
    ASSERT_EQ(dragged, tabNode(0));
    // The dragged node's x is the finger's x, 90 + 17 = 107, and not its slot's left edge plus the
    // movement, which would be 77.
    EXPECT_FLOAT_EQ(dragged->getPositionX(), centre(0) + 17);
    input.touchMoved(1, Vec2(200, 270));
    input.touchMoved(1, Vec2(200, 270));   // the finger rests: the others make room
    frames(20);
    EXPECT_NEAR(tabNode(1)->getPositionX(), 60, 2);    // tab2 and tab3 made room (node tags keep the old slots)
    EXPECT_NEAR(tabNode(2)->getPositionX(), 120, 2);
    input.touchEnded(1, Vec2(200, 270));
    frames(30);
    // Dropping a tab reports nothing. The tabs now stand as tab2, tab3, tab1, and the second drag
    // starts from there.
    EXPECT_TRUE(reported.empty());

    input.touchBegan(1, Vec2(150, 270));   // tab3, now in the second slot, to the front
    input.touchMoved(1, Vec2(133, 270));
    input.touchMoved(1, Vec2(10, 270));
    input.touchMoved(1, Vec2(10, 270));
    frames(20);
    input.touchEnded(1, Vec2(10, 270));
    frames(30);
    EXPECT_TRUE(reported.empty());

    input.tap(Vec2(250, 242));   // off the tabs and below the "+" button's centre
    EXPECT_EQ(reported, (std::vector<std::string>{"tab3", "tab2", "tab1"}));
    EXPECT_EQ(order(), reported);
    EXPECT_EQ(tabs->tabMode, KDTabLayer::NORMAL_MODE);
    // The layout after edit mode gives out new tags, so tag 60 now belongs to tab3. The user data
    // is a void pointer and is cast back to KDTabItem before the step down to Item.
    EXPECT_EQ(static_cast<Item*>(static_cast<KDTabItem*>(tabNode(0)->getUserData()))->name, "tab3");
    EXPECT_EQ(static_cast<Item*>(static_cast<KDTabItem*>(tabNode(2)->getUserData()))->name, "tab1");
}

TEST_F(KDTabLayerTest, WithoutAPlusButtonATouchOffTheTabsEndsEditMode) {
    fill(2, false);
    int reports = 0;
    tabs->onTabsReordered = [&reports](const std::vector<KDTabItem*>&) { ++reports; };
    tabs->setTabMode(KDTabLayer::EDIT_MODE);
    tap(centre(0));   // a tap on a tab leaves nothing pressed
    EXPECT_EQ(tabs->pressedTab, nullptr);
    // Two tabs cover x 60..180, so 280 is clear of both.
    input.tap(Vec2(280, 290));
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(tabs->tabMode, KDTabLayer::NORMAL_MODE);
}

TEST_F(KDTabLayerTest, TheDeleteBadgeOpensADeleteMenuThatRemovesTheTab) {
    addBadgeFrame();
    std::vector<KDTabItem*> removed;
    tabs->onTabRemoved = [&removed](KDTabItem* item) { removed.push_back(item); };
    fill(3);
    auto* badge = dynamic_cast<KDButton*>(tabNode(1)->getChildByTag(KDTabLayer::DELETE_BADGE_TAG));
    ASSERT_NE(badge, nullptr);
    EXPECT_FALSE(badge->isVisible());
    EXPECT_FALSE(badge->enabled);
    tabs->setTabMode(KDTabLayer::EDIT_MODE);
    EXPECT_TRUE(badge->isVisible());
    EXPECT_TRUE(badge->enabled);
    EXPECT_EQ(badge->content->getOpacity(), 255);

    // Calls the handler directly, so the test doesn't depend on hitting a small badge on a
    // wiggling tab.
    tabs->onButtonTapped(badge);
    ASSERT_EQ(openDialogs.size(), 1u);
    KDMenu* menu = nullptr;
    // The pattern visits nodes at any depth below the dialog, and returning true ends the search
    // at the first menu.
    openDialogs.back()->enumerateChildren("//.*", [&menu](engine::Node* node) {
        menu = dynamic_cast<KDMenu*>(node);
        return menu != nullptr;
    });
    ASSERT_NE(menu, nullptr);
    auto* entry = dynamic_cast<engine::MenuItem*>(menu->getChildren().front());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->getTag(), KDTabLayer::DELETE_BADGE_TAG);
    entry->activate();
    // The item has been deleted by now, so only its address is compared.
    EXPECT_EQ(removed, std::vector<KDTabItem*>{made[1]});
    EXPECT_EQ(log, std::vector<std::string>{"deleted tab2"});
    EXPECT_EQ(order(), (std::vector<std::string>{"tab1", "tab3"}));
    EXPECT_EQ(tabNode(1), nullptr);
    // tab3 keeps the tag of its old slot, 180, because removing a tab doesn't move the others.
    EXPECT_NE(tabNode(2), nullptr);   // not laid out again
    EXPECT_TRUE(openDialogs.empty());

    tabs->removeTab(made[2]);
    tabs->onButtonTapped(dynamic_cast<KDButton*>(tabNode(0)->getChildByTag(KDTabLayer::DELETE_BADGE_TAG)));
    EXPECT_TRUE(openDialogs.empty());   // the last tab cannot be deleted
}

TEST_F(KDTabLayerTest, SetTabModeWithTheCurrentModeChangesNothing) {
    fill(2);
    tabs->setTabMode(KDTabLayer::NORMAL_MODE);
    EXPECT_TRUE(tabs->selectionMark->isVisible());
    EXPECT_EQ(tabNode(0)->getActionByTag(KDTabLayer::WIGGLE_ACTION_TAG), nullptr);
}

TEST_F(KDTabLayerTest, ScreenshotOfATabStrip) {
    engine::SceneCapture capture(800, 431);
    ASSERT_TRUE(capture.isValid());
    ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("spritesheet/spritesheet-kuvo.plist"));
    // This also drops the layer made in SetUp, so tabs has to point to the new one before fill
    // uses it.
    scene->removeAllChildren();
    scene->addChild(engine::LayerColor::create(engine::Color4B(250, 250, 250, 255), 800, 431));
    tabs = KDTabLayer::create(Size(800, 431), 60);
    tabs->tabMargin = 12;
    scene->addChild(tabs);
    tabs->setColor(engine::Color3B(220, 220, 220));
    fill(4);
    // The strip is the top 60 points of a layer 431 high, 371..431, so its middle is 401. The tap
    // below needs this value instead of the default 270.
    stripY = 401;
    tap(centre(1));
    frames(1);
    ASSERT_TRUE(capture.grab());
    ASSERT_TRUE(capture.writePNG(testing_support::scratchDir() + "/tab_strip.png"));
    // The page colour below the strip, the selection mark behind the second tab, the "+" button's plate.
    EXPECT_TRUE(engine::SceneCapture::near(capture.pixelAtPoint(Vec2(400, 200)), engine::Color4B(220, 220, 220, 255), 2));
    EXPECT_TRUE(engine::SceneCapture::near(capture.pixelAtPoint(Vec2(125, 400)), engine::Color4B(220, 220, 220, 255), 8));
    const engine::Color4B plate = capture.pixelAtPoint(Vec2(312, 401));
    EXPECT_GT(int(plate.r), 200);
}
