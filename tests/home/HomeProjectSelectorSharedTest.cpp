// The shared works lists' header: which list has which controls, and the shuffle's page draw.
#include "home/HomeProjectSelectorShared.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/2d/Layer.h"
#include "home/HomeFixture.h"
#include "engine/2d/Label.h"
#include "ui/KDButton.h"
#include "ui/KDInputBox.h"

namespace {

// Checks shufflePage() at its edges. With fewer than two pages the current page comes back
// unchanged, even when it lies beyond the total, as with 3 of 1. Otherwise the draw is a different
// page from 1 to the total.
TEST(HomeProjectSelectorSharedShuffle, DrawsAnotherPageOnlyWhenThereIsOne) {
    struct Case { int32_t current; int32_t total; };
    // A fixed seed makes the draws the same on each run, so a failure can be repeated.
    std::mt19937 engine(7);
    for (const Case& c : {Case{1, 1}, Case{1, 0}, Case{3, 1}}) {
        EXPECT_EQ(HomeProjectSelectorShared::shufflePage(c.current, c.total, engine), c.current)
            << c.current << " of " << c.total;
    }
    // With two pages only one answer is left: 1 gives 2, and 2 gives 1. The case 5 of 5 tries the
    // upper end, where a draw that skips the current page could run past the total.
    for (const Case& c : {Case{1, 2}, Case{2, 2}, Case{3, 5}, Case{5, 5}}) {
        for (int draw = 0; draw < 200; ++draw) {
            const int32_t page = HomeProjectSelectorShared::shufflePage(c.current, c.total, engine);
            EXPECT_NE(page, c.current);
            EXPECT_GE(page, 1);
            EXPECT_LE(page, c.total);
        }
    }
}

// Adds nothing to HomeFixture; it gives these tests a suite name of their own.
class HomeProjectSelectorSharedTest : public HomeFixture {};

TEST_F(HomeProjectSelectorSharedTest, EachListHasItsOwnHeaderControls) {
    struct Case { const char* name; bool searches; bool shuffles; };
    // Only "works" has the two search boxes and only "featured" has the shuffle button.
    // "favorites" has neither, but the page buttons are there for all three.
    for (const Case& c : {Case{"works", true, false}, Case{"featured", false, true}, Case{"favorites", false, false}}) {
        engine::Layer* frame = engine::Layer::create();
        engine::Layer* content = engine::Layer::create();
        HomeProjectSelectorShared* list =
            HomeProjectSelectorShared::create(frame, content, engine::Size(600, 381), {c.name});
        ASSERT_NE(list, nullptr) << c.name;
        EXPECT_EQ(list->searchBox != nullptr, c.searches) << c.name;
        EXPECT_EQ(list->nicknameBox != nullptr, c.searches) << c.name;
        EXPECT_EQ(list->shuffleButton != nullptr, c.shuffles) << c.name;
        EXPECT_NE(list->previousButton, nullptr);
        EXPECT_NE(list->nextButton, nullptr);
    }
}

TEST_F(HomeProjectSelectorSharedTest, TheShuffleButtonWaitsForASecondPage) {
    engine::Layer* frame = engine::Layer::create();
    engine::Layer* content = engine::Layer::create();
    HomeProjectSelectorShared* list = HomeProjectSelectorShared::create(frame, content, engine::Size(600, 381), {"featured"});
    ASSERT_NE(list, nullptr);
    KDProjectManager::Query& query = manager()->currentQuery();
    manager()->setSelector("featured");
    // The totals are set by hand in place of a server's answer; finishLoading() then brings the
    // button in line with them.
    query.totalPages[0] = 1;
    list->finishLoading();
    EXPECT_FALSE(list->shuffleButton->enabled);
    list->shuffle();   // one page: the page stays
    EXPECT_EQ(manager()->currentQuery().currentPage[0], 1);
    manager()->currentQuery().totalPages[0] = 3;
    // The button is checked after a second finishLoading(), which is where a changed total takes
    // effect: 1 page leaves it disabled, 3 pages enable it.
    list->finishLoading();
    EXPECT_TRUE(list->shuffleButton->enabled);
}

}  // namespace

namespace {

TEST_F(HomeProjectSelectorSharedTest, TheTitleBoxSearchesFromTheFirstPageAndDropsTheIdFilter) {
    engine::Layer* frame = engine::Layer::create();
    engine::Layer* content = engine::Layer::create();
    HomeProjectSelectorShared* list = HomeProjectSelectorShared::create(frame, content, engine::Size(600, 381), {"works"});
    ASSERT_NE(list, nullptr);
    manager()->setSelector("works");
    // An id filter and page 2 are set beforehand so that the search has something to drop and a
    // page to return from.
    manager()->setSearchProjectIds({30000001});
    manager()->currentQuery().currentPage[0] = 2;
    list->searchBox->textLabel->setString("Rocket");
    // The end of editing is signalled by hand, and this is what starts the search; setting the
    // label alone is not the step under test.
    list->searchBox->keyboardDidHide(nullptr, nullptr);
    EXPECT_EQ(manager()->getSearchTitle(), "Rocket");
    EXPECT_TRUE(manager()->getSearchProjectIds().empty());
    EXPECT_EQ(manager()->currentQuery().currentPage[0], 1);
}

}  // namespace
