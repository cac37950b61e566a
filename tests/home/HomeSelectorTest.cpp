/*
 * Checks how a HomeSelector places items in its scrolling grid and when that grid scrolls. The
 * tests build a selector of a given size on a shared host node, add square cards with or without
 * an index, and then read the item maps, the card positions and the scroll layer's bounds
 * directly. Adding an item lays the grid out at once, so no frames are run here, and autoreleased
 * nodes stay alive for the length of a test.
 */
#include "home/HomeSelector.h"

#include <gtest/gtest.h>

#include "engine/2d/Scene.h"
#include "home/HomeFixture.h"
#include "ui/KDScrollingLayer.h"

using engine::Size;

namespace {

class TestSelector : public HomeSelector {
public:
    TestSelector(engine::Node* frame, engine::Node* content) : HomeSelector(frame, content) {}
    // Can be changed between two addItem() calls; the new height counts from the next layout on.
    float footer = 0;
    float getFooterHeight() const override { return footer; }
};

class HomeSelectorTest : public HomeFixture {
protected:
    // The base fixture comes first here and last in TearDown, so the host node lives entirely
    // within the base fixture's setup. The retain keeps it alive independently of the autorelease
    // pool.
    void SetUp() override {
        HomeFixture::SetUp();
        host = engine::Node::create();
        host->retain();
    }
    void TearDown() override {
        host->release();
        HomeFixture::TearDown();
    }
    TestSelector* make(const Size& size) {
        auto* selector = new TestSelector(host, host);
        // EXPECT is used because ASSERT returns without a value, which a function returning a
        // pointer does not allow.
        EXPECT_TRUE(selector->initWithSize(size));
        // The reference from new passes to the autorelease pool, so callers must not release the
        // selector.
        selector->autorelease();
        return selector;
    }
    static engine::Node* card(float side) {
        engine::Node* node = engine::Node::create();
        node->setContentSize(Size(side, side));
        // With a middle anchor the position of a card is its centre, which the expected
        // coordinates below rely on.
        node->setAnchorPoint(engine::Vec2::ANCHOR_MIDDLE);
        return node;
    }
    engine::Node* host = nullptr;
};

TEST_F(HomeSelectorTest, ANegativeIndexTakesTheSmallestFreeOne) {
    struct Case {
        std::vector<int> taken;
        int expected;
    };
    // The lowest gap wins, not the place after the highest index: {0, 2} gives 1 and {5} gives 0.
    for (const Case& c : {Case{{}, 0}, Case{{0, 1, 2}, 3}, Case{{0, 2}, 1}, Case{{1, 2}, 0}, Case{{0, 1, 3, 4}, 2},
                          Case{{5}, 0}}) {
        TestSelector* selector = make(Size(600, 431));
        for (int index : c.taken) selector->addItem(card(170), index);
        EXPECT_EQ(selector->firstFreeIndex(), c.expected) << ::testing::PrintToString(c.taken);
        engine::Node* next = card(170);
        // Without an index the item must land exactly where firstFreeIndex() pointed.
        selector->addItem(next);
        EXPECT_EQ(selector->itemsByIndex.at(c.expected), next);
    }
}

TEST_F(HomeSelectorTest, TheGridSharesTheFreeWidthAndHangsRowsFromTheTop) {
    struct Case {
        int index;
        float x;
        float y;
        float contentHeight;   // in a selector 300 high, footer 0
    };
    // Three cards of 170 leave 600 - 510 = 90, shared by four gaps of 22.5, so the first centre is
    // 22.5 + 85 = 107.5 and the next is 192.5 further. Rows are 190 apart, starting at -(20 + 85)
    // = -105. Index 7 is column 1 of the third row, with a content height of 20 + 3 * 190 = 590,
    // even though it is the sole item.
    for (const Case& c : {Case{0, 107.5f, -105, 300}, Case{1, 300, -105, 300}, Case{2, 492.5f, -105, 300},
                          Case{3, 107.5f, -295, 400}, Case{7, 300, -485, 590}}) {
        TestSelector* selector = make(Size(600, 300));
        engine::Node* item = card(170);
        selector->addItem(item, c.index);
        EXPECT_FLOAT_EQ(item->getPositionX(), c.x) << c.index;
        EXPECT_FLOAT_EQ(item->getPositionY(), c.y) << c.index;
        EXPECT_FLOAT_EQ(selector->scrollLayer->contentBounds.size.height, c.contentHeight) << c.index;
        // Content of one row needs 210 but is raised to the view's 300, and equal heights do not
        // scroll.
        EXPECT_EQ(selector->scrollLayer->scrollsVertically, c.contentHeight > 300) << c.index;
        // The container sits at the top edge of the view, which is why the rows have negative y
        // values.
        EXPECT_FLOAT_EQ(selector->scrollLayer->container->getPositionY(), 300) << c.index;
        EXPECT_EQ(item->getParent(), selector->scrollLayer->container);
    }
}

TEST_F(HomeSelectorTest, AShortListWithAFooterScrollsWithoutOne) {
    TestSelector* selector = make(Size(600, 431));
    selector->addItem(card(170));
    EXPECT_FALSE(selector->scrollLayer->scrollsVertically);
    selector->footer = 50;
    selector->addItem(card(170));
    // Both cards fit in one row, so the content is raised to the view's 431 and the footer is
    // added on top of that: 431 + 50 = 481.
    EXPECT_FLOAT_EQ(selector->scrollLayer->contentBounds.size.height, 481);
    EXPECT_TRUE(selector->scrollLayer->scrollsVertically);
}

TEST_F(HomeSelectorTest, AnItemAtATakenIndexParksThePreviousOneUntilAllAreRemoved) {
    TestSelector* selector = make(Size(600, 431));
    engine::Node* first = card(170);
    engine::Node* second = card(170);
    selector->addItem(first, 1);
    selector->addItem(second, 1);
    // The displaced card leaves itemsByIndex but stays in items and in the container, moved out to
    // the parked position. That is how removeAllItems() can still find and detach it.
    EXPECT_FLOAT_EQ(first->getPositionX(), HomeSelector::PARKED_POSITION);
    EXPECT_FLOAT_EQ(first->getPositionY(), HomeSelector::PARKED_POSITION);
    EXPECT_EQ(selector->items.size(), 2u);
    EXPECT_EQ(selector->itemsByIndex.size(), 1u);
    EXPECT_EQ(first->getParent(), selector->scrollLayer->container);
    selector->removeAllItems();
    EXPECT_EQ(first->getParent(), nullptr);
    EXPECT_EQ(second->getParent(), nullptr);
    EXPECT_TRUE(selector->items.empty());
    EXPECT_TRUE(selector->itemsByIndex.empty());
}

TEST_F(HomeSelectorTest, ThePageSizeIsAtLeastOne) {
    struct Case {
        int given;
        int kept;
    };
    TestSelector* selector = make(Size(600, 431));
    EXPECT_EQ(selector->itemsPerPage, 15);
    // Values below 1 are raised to 1, and larger ones are kept as given.
    for (const Case& c : {Case{0, 1}, Case{-4, 1}, Case{1, 1}, Case{2, 2}, Case{100, 100}}) {
        selector->setItemsPerPage(c.given);
        EXPECT_EQ(selector->itemsPerPage, c.kept) << c.given;
    }
}

TEST_F(HomeSelectorTest, AResizeShowsTheTopAndScrollsOnlyWhenTheContentIsTaller) {
    TestSelector* selector = make(Size(600, 300));
    // Six cards make two rows, so the content is taller than the view of 300 and its height does
    // not come from the view.
    for (int i = 0; i < 6; ++i) selector->addItem(card(170));
    const float content = selector->scrollLayer->contentBounds.size.height;
    selector->onResize(Size(600, content + 10));
    EXPECT_FALSE(selector->scrollLayer->scrollsVertically);
    EXPECT_FLOAT_EQ(selector->scrollLayer->container->getPositionY(), content + 10);
    selector->onResize(Size(600, content - 10));
    EXPECT_TRUE(selector->scrollLayer->scrollsVertically);
    EXPECT_EQ(selector->scrollLayer->getContentSize(), Size(600, content - 10));
    EXPECT_EQ(selector->background->getContentSize(), Size(600, content - 10));
}

TEST_F(HomeSelectorTest, ABackgroundReplacesTheOldOneBelowTheGrid) {
    TestSelector* selector = make(Size(600, 431));
    selector->setBackgroundColor(engine::Color4B(255, 0, 0, 255));
    selector->setBackgroundColor(engine::Color4B(0, 255, 0, 255));
    int panels = 0;
    for (engine::Node* child : selector->getChildren()) {
        // A panel left over from the first colour would be neither the current background nor the
        // scroll layer, and so would be reported as stray.
        if (child == selector->background) ++panels;
        else if (child != selector->scrollLayer) ADD_FAILURE() << "a stray child";
    }
    EXPECT_EQ(panels, 1);
    EXPECT_LT(selector->background->getLocalZOrder(), selector->scrollLayer->getLocalZOrder());
    EXPECT_EQ(selector->backgroundColor, engine::Color4B(0, 255, 0, 255));
}

}  // namespace
