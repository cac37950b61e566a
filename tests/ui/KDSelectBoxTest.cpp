/*
 * Tests the pop-up list from row layout through panel placement to touches and closing. Most tests
 * call open, which places the anchor, shows a box in area and runs a frame; its callbacks write
 * selections and closings to log, which the tests compare as strings. The open box is shared
 * through currentSelectBox, so TearDown closes it before the next test. Touches are given in world
 * points, which match area's own points as long as area is unscaled.
 */
#include "ui/KDSelectBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WidgetFixture.h"
#include "engine/2d/Label.h"
#include "engine/2d/Layer.h"
#include "engine/2d/LayerColor.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/testing/InputInjector.h"
#include "engine/testing/SceneCapture.h"
#include "foundation/KDObject.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSelectBoxItem.h"

using engine::Size;
using engine::Vec2;

namespace {

// A minimal concrete KDObject, so that a test can pass an owner and watch its reference count.
class OwnerObject : public KDObject {
public:
    const char* getClassName() const override { return "OwnerObject"; }
};

// Row i carries the value "v" + i, so a selection of the second row shows up in log as "select
// v1".
std::vector<KDSelectBoxItem*> rows(int count, float height = 40) {
    std::vector<KDSelectBoxItem*> made;
    for (int i = 0; i < count; ++i) {
        made.push_back(KDSelectBoxItem::createWithText("v" + std::to_string(i), "Row " + std::to_string(i), height, 20));
    }
    return made;
}

// The box covers `area` (800 x 431 at the origin); the anchor is a 100 x 30 node placed by each test.
class KDSelectBoxTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        area = engine::Layer::create();
        area->setContentSize(Size(800, 431));
        scene->addChild(area);
        anchor = engine::Node::create();
        anchor->setContentSize(Size(100, 30));
        area->addChild(anchor);
    }
    void TearDown() override {
        // Closed ahead of the base teardown because the callbacks passed by open use anchor and
        // log.
        KDSelectBox::close();
        WidgetFixture::TearDown();
    }
    // Calling this while a box is open closes that one first, which adds "close" to log. Tests
    // that compare log exactly clear it or account for that entry.
    KDSelectBox* open(float x, float y, const std::vector<KDSelectBoxItem*>& items, KDObject* object = nullptr) {
        anchor->setPosition(x, y);
        KDSelectBox* box = KDSelectBox::show(
            area, anchor, object, items,
            [this](engine::Ref* from, KDObject*, const std::string& value) {
                EXPECT_EQ(from, anchor);
                log.push_back("select " + value);
            },
            [this](engine::Ref*, KDObject*) { log.push_back("close"); });
        frames(1);
        return box;
    }

    engine::Layer* area = nullptr;
    engine::Node* anchor = nullptr;
    std::vector<std::string> log;
    engine::InputInjector input;
};

}  // namespace

TEST_F(KDSelectBoxTest, RowsPlaceTheirIconsAndTextFromTheLeftEdge) {
    KDSelectBoxItem* plain = KDSelectBoxItem::createWithText("a", "Apple", 40, 20);
    ASSERT_NE(plain->label, nullptr);
    EXPECT_EQ(plain->label->getPosition(), Vec2(6, 20));
    EXPECT_EQ(plain->value, "a");
    const float labelWidth = plain->label->getContentSize().width * plain->label->getScaleX();
    // The label counts as at least 40 wide, and 6 points are added on each side, so the narrowest
    // row is 52.
    EXPECT_FLOAT_EQ(plain->getContentSize().width, std::max(labelWidth, 40.0f) + 12);
    EXPECT_EQ(plain->getAnchorPoint(), Vec2::ANCHOR_TOP_LEFT);

    engine::Node* wide = engine::Node::create();
    wide->setContentSize(Size(80, 40));
    KDSelectBoxItem* withIcon = KDSelectBoxItem::create("b", {wide}, "B", 40, 20);
    // The icon is fitted into 36 points, 0.9 of the row height of 40. Its width of 80 is the
    // limiting side, giving a scale of 0.45.
    EXPECT_FLOAT_EQ(wide->getScale(), 36.0f / 80.0f);
    // The icon is centred in a 40 point slot after the left margin: 6 + 20 = 26. The text follows
    // the slot and another 6 points: 6 + 40 + 6 = 52.
    EXPECT_EQ(wide->getPosition(), Vec2(26, 20));
    EXPECT_EQ(withIcon->label->getPosition(), Vec2(52, 20));

    engine::Node* small = engine::Node::create();
    small->setContentSize(Size(20, 20));
    KDSelectBoxItem::create("c", {small}, "", 40, 20);
    // A 20 point icon would need a scale of 1.8 to fill 36 points, but small icons are not
    // enlarged: the scale stops at 0.9.
    EXPECT_FLOAT_EQ(small->getScale(), 0.9f);
}

TEST_F(KDSelectBoxTest, OpensOnTheSideWithMoreRoomAndScrollsWhenItDoesNotFit) {
    struct Case { float anchorY; int count; float rowHeight; float panelY; float height; bool scrolls; };
    // Room below is the anchor's y; room above is 431 - (y + 30). A list below gets panel y =
    // anchor y - height, as in 300 - 200 = 100, and one above starts at the anchor's top, as in
    // 100 + 30 = 130. With the anchor at 200, the 480 points of rows fit neither 200 below nor 201
    // above, so the panel takes 201. The last case needs 10 * 30 = 300 points and has exactly 300,
    // which already counts as scrolling.
    for (const Case& c : {Case{300, 5, 40, 100, 200, false},   // room below 300, above 101
                          Case{100, 5, 40, 130, 200, false},   // room below 100, above 301: above
                          Case{100, 2, 40, 20, 80, false},     // less room below, but the list fits there
                          Case{200, 12, 40, 230, 201, true},   // too tall for either side: the larger, cut
                          Case{300, 10, 30, 0, 300, true}}) {  // exactly the room below: scrolls
        // Each pass replaces the box of the pass before, so the checks below must use the newly
        // returned pointer.
        KDSelectBox* box = open(20, c.anchorY, rows(c.count, c.rowHeight));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->panel->getPosition(), Vec2(20, c.panelY)) << c.anchorY << " " << c.count;
        EXPECT_FLOAT_EQ(box->panel->getContentSize().height, c.height);
        EXPECT_EQ(box->scrollLayer->scrollsVertically, c.scrolls);
        EXPECT_EQ(box->getParent(), area);
        EXPECT_EQ(currentSelectBox, box);
    }
}

TEST_F(KDSelectBoxTest, InAScaledParentTheRoomIsMeasuredInTheListsOwnPoints) {
    area->setScale(2.0f);
    area->setContentSize(Size(400, 400));
    // Room below 150 / 2 = 75, above (400 - 170) / 2 = 115; two rows of 30 fit below.
    anchor->setContentSize(Size(100, 20));
    KDSelectBox* box = open(10, 150, rows(2, 30));
    ASSERT_NE(box, nullptr);
    EXPECT_FLOAT_EQ(box->panel->getScale(), 2.0f);
    // The panel is 60 of its own points high, which at scale 2 cover 120 of the parent's: 150 -
    // 120 = 30.
    EXPECT_EQ(box->panel->getPosition(), Vec2(10, 30));
    EXPECT_FLOAT_EQ(box->panel->getContentSize().height, 60);
}

TEST_F(KDSelectBoxTest, ListsNearTheRightEdgeEndAtItButNeverStartLeftOfZero) {
    KDSelectBox* box = open(760, 300, rows(3));
    const float width = box->panel->getContentSize().width;
    // Even the narrowest row, 52 points, would reach 812 from x 760, so the panel is moved left
    // until its right edge is at 800.
    EXPECT_FLOAT_EQ(box->panel->getPositionX(), 800 - width);

    std::vector<KDSelectBoxItem*> wide = {KDSelectBoxItem::createWithText("w", std::string(120, 'W'), 40, 20)};
    box = open(760, 300, wide);
    // Without a list wider than the parent the next check would prove nothing: only then is 800 -
    // width negative and the left limit of 0 takes over.
    ASSERT_GT(box->panel->getContentSize().width, 800);
    EXPECT_FLOAT_EQ(box->panel->getPositionX(), 0);
}

TEST_F(KDSelectBoxTest, ATapSelectsUnlessTheFingerMovedMoreThanTenPointsVertically) {
    KDSelectBox* box = open(20, 300, rows(5));   // rows from y 300 down: row 1 spans 220..260
    ASSERT_NE(box, nullptr);
    struct Case { float dy; float dx; bool selects; };
    // The limit is inclusive in both directions: 10 points still select, 11 do not. The last case
    // moves 40 points sideways and still selects, so only vertical movement counts.
    for (const Case& c : {Case{10, 0, true}, Case{11, 0, false}, Case{-10, 0, true}, Case{-11, 0, false},
                          Case{0, 40, true}}) {
        log.clear();
        input.touchBegan(1, Vec2(60, 240));
        input.touchMoved(1, Vec2(60 + c.dx, 240 + c.dy));
        input.touchEnded(1, Vec2(60 + c.dx, 240 + c.dy));
        EXPECT_EQ(log, c.selects ? std::vector<std::string>{"select v1"} : std::vector<std::string>{}) << c.dy;
        // The pressed row must be forgotten after each release, whether or not it was selected.
        EXPECT_EQ(box->pressedItem, nullptr);
        // Puts the rows back at their unscrolled place, in case the move shifted them, so that y
        // 240 is the middle of row 1 again in the next case.
        box->scrollLayer->container->setPosition(0, box->panel->getContentSize().height);
        frames(1);
    }
    EXPECT_EQ(currentSelectBox, box);   // a selection leaves the box open for its owner to close
}

TEST_F(KDSelectBoxTest, EachRowIsDrawnInsideItsOwnBoxAndATapOnTheBoxSelectsIt) {
    // Whatever finds a row by its box (a window script reading the scene) must find it where it is drawn.
    KDSelectBox* box = open(20, 280, rows(4));
    ASSERT_NE(box, nullptr);
    // Rows are 40 high, so (0, 40) in a row's own points is its top left corner.
    EXPECT_NEAR(box->items[0]->convertToWorldSpace(Vec2(0, 40)).y, 280, 0.01f)
        << "the first row starts right below the anchor";
    for (size_t k = 0; k < box->items.size(); ++k) {
        KDSelectBoxItem* row = box->items[k];
        const engine::Rect own = row->getBoundingBox();
        // A bounding box is in the parent's coordinates and so is converted through the parent,
        // while the label's position below is in the row's own and goes through the row. Comparing
        // both in world points shows whether box and drawing agree.
        const Vec2 bottomLeft = row->getParent()->convertToWorldSpace(Vec2(own.getMinX(), own.getMinY()));
        const Vec2 topRight = row->getParent()->convertToWorldSpace(Vec2(own.getMaxX(), own.getMaxY()));
        const Vec2 text = row->convertToWorldSpace(row->label->getPosition());
        // Tops step down by one row height: row 2 starts at 280 - 80 = 200.
        EXPECT_NEAR(topRight.y, 280 - 40.0f * float(k), 0.01f) << k;
        EXPECT_NEAR(text.y, (bottomLeft.y + topRight.y) / 2, 0.01f) << k;
        log.clear();
        // One box serves all the taps, since selecting a row does not close it.
        input.tap((bottomLeft + topRight) * 0.5f);
        EXPECT_EQ(log, std::vector<std::string>{"select v" + std::to_string(k)});
    }
}

TEST_F(KDSelectBoxTest, ATapOutsideClosesTheBoxOnceAndReachesNothingBehind) {
    int behind = 0;
    engine::Node* below = engine::Node::create();
    area->addChild(below);
    auto* listener = engine::EventListenerTouchOneByOne::create();
    // Counts a touch wherever it lands, without a hit test, so any touch that gets past the box is
    // noticed.
    listener->onTouchBegan = [&behind](engine::Touch*, engine::Event*) {
        ++behind;
        return true;
    };
    below->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, below);

    auto* owner = new OwnerObject();
    KDSelectBox* box = open(20, 300, rows(3), owner);
    ASSERT_NE(box, nullptr);
    // One reference comes from new and belongs to the test; the box holds the second while it is
    // open.
    EXPECT_EQ(owner->getReferenceCount(), 2u);
    EXPECT_EQ(box->getLocalZOrder(), 1);
    input.tap(Vec2(700, 50));
    EXPECT_EQ(log, std::vector<std::string>{"close"});
    EXPECT_EQ(currentSelectBox, nullptr);
    EXPECT_EQ(behind, 0);
    // The box's reference to the owner is checked only after another frame, not straight after the
    // closing tap.
    frames(1);
    EXPECT_EQ(owner->getReferenceCount(), 1u);
    owner->release();
    // Closing with no box open must not run the close callback again.
    KDSelectBox::close();
    EXPECT_EQ(log, std::vector<std::string>{"close"});
}

TEST_F(KDSelectBoxTest, ShowingAnotherBoxClosesTheOpenOneFirst) {
    open(20, 300, rows(3));
    int buildsSeen = 0;
    KDSelectBox* second = KDSelectBox::show(
        area, anchor, nullptr, rows(2), nullptr, [&](engine::Ref*, KDObject*) { ++buildsSeen; });
    // The single entry comes from the first box; the second has its own close callback, which must
    // not have run yet.
    EXPECT_EQ(log, std::vector<std::string>{"close"});
    EXPECT_EQ(currentSelectBox, second);
    EXPECT_EQ(buildsSeen, 0);
}

TEST_F(KDSelectBoxTest, RefusesAnAnchorOutsideTheParent) {
    engine::Node* stray = engine::Node::create();
    // The stray node is a sibling of area, not a descendant, so it is refused just like a null
    // anchor, and no box becomes current.
    scene->addChild(stray);
    EXPECT_EQ(KDSelectBox::show(area, stray, nullptr, rows(2), nullptr, nullptr), nullptr);
    EXPECT_EQ(KDSelectBox::show(area, nullptr, nullptr, rows(2), nullptr, nullptr), nullptr);
    EXPECT_EQ(currentSelectBox, nullptr);
}

TEST_F(KDSelectBoxTest, ScreenshotOfAnOpenList) {
    engine::SceneCapture capture(800, 431);
    ASSERT_TRUE(capture.isValid());
    ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("spritesheet/spritesheet-kuvo.plist"));
    area->addChild(engine::LayerColor::create(engine::Color4B(120, 180, 200, 255), 800, 431), -1);
    engine::Node* button = engine::LayerColor::create(engine::Color4B(240, 160, 60, 255), 140, 30);
    anchor->addChild(button);
    std::vector<KDSelectBoxItem*> items;
    // Eight rows of 36 need 288 points, more than the 260 below the anchor, which forces the
    // scrolling checked later.
    for (const char* name : {"Cat", "Dog", "Bird", "Fish", "Frog", "Rabbit", "Turtle", "Horse"}) {
        items.push_back(KDSelectBoxItem::createWithText(name, name, 36, 20));
    }
    KDSelectBox* box = open(300, 260, items);   // 260 points below, 141 above: opens below, cut and scrolling
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->scrollLayer->scrollsVertically);
    frames(1);
    ASSERT_TRUE(capture.grab());
    ASSERT_TRUE(capture.writePNG(testing_support::scratchDir() + "/select_box.png"));
    // Inside the list, away from the text: the frame's light body; the backdrop beside the list.
    const engine::Color4B body = capture.pixelAtPoint(Vec2(300 + box->panel->getContentSize().width - 10, 240));
    // The backdrop has a red of 120, so a red above 200 shows that the list was drawn over it at
    // this point.
    EXPECT_GT(int(body.r), 200);
    EXPECT_TRUE(engine::SceneCapture::near(capture.pixelAtPoint(Vec2(200, 200)), engine::Color4B(120, 180, 200, 255), 4));
}
