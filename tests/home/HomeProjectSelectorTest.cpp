/*
 * Runs a project list through its loading run and checks what comes out: the cells in items, the
 * loaded callback and the open dialogs. The fixture makes two works and a MY_STUFF list under a
 * host node, and the callback it sets counts runs in loaded and the cells of the last run in
 * lastCells. The tests start, restart, stop or destroy that list and let its pending tasks run out
 * before they look. The last test feeds NEW_WORK pickers by hand instead of loading them.
 */
#include "home/HomeProjectSelector.h"

#include <gtest/gtest.h>

#include <vector>

#include "home/HomeFixture.h"
#include "home/HomeProjectSelectorMine.h"
#include "ui/KDButton.h"

using engine::Size;

namespace {

size_t openDialogCount() {
    std::lock_guard<std::mutex> lock(openDialogsMutex);
    return openDialogs.size();
}

// The common loading run of every project list, seen through the own works' list over two works.
class HomeProjectSelectorTest : public HomeFixture {
protected:
    void SetUp() override {
        HomeFixture::SetUp();
        host = engine::Node::create();
        // SetUp clears the autorelease pool further down, so the host needs this reference of its
        // own to outlive that; TearDown gives it back.
        host->retain();
        makeWork(20000001, "one");
        makeWork(20000002, "two");
        finishTasks();
        list = HomeProjectSelectorMine::create(host, host, HomeProjectSelectorMine::MY_STUFF, Size(600, 431));
        ASSERT_NE(list, nullptr);
        host->addChild(list);
        engine::AutoreleasePool::getInstance()->clear();   // the host holds the list's only reference
        list->setLoadedCallback([this](const std::vector<KDButton*>& cells) {
            ++loaded;
            lastCells = cells.size();
        });
    }
    void TearDown() override {
        host->release();
        HomeFixture::TearDown();
    }

    engine::Node* host = nullptr;
    HomeProjectSelectorMine* list = nullptr;
    int loaded = 0;
    size_t lastCells = 0;
};

TEST_F(HomeProjectSelectorTest, TheLoadedCallbackRunsOncePerSetting) {
    // The argument true loads quietly, while false puts up a busy box first.
    list->startLoading(true);
    ASSERT_TRUE(runUntil([this] { return loaded > 0; }));
    EXPECT_EQ(lastCells, 2u);

    // A second run without a new callback tells no one.
    list->startLoading(true);
    finishTasks();
    EXPECT_EQ(loaded, 1);
    // Still two and not four: the second run replaced the cells of the first.
    EXPECT_EQ(list->items.size(), 2u);

    list->setLoadedCallback([this](const std::vector<KDButton*>&) { loaded += 10; });
    list->startLoading(true);
    // The sum tells the callbacks apart: 1 from the first setting plus 10 from the second. Had the
    // first one run again as well, the total would pass 11 by one.
    ASSERT_TRUE(runUntil([this] { return loaded == 11; }));
}

TEST_F(HomeProjectSelectorTest, AStartWhileListsRemainIsRefusedAsBusy) {
    list->selectorNames = {"projects", "projects", "projects"};
    list->startLoading(true);
    // Three names were queued and the run has taken one off, so two lists are still to come. That
    // remainder is what makes the next start count as busy.
    ASSERT_EQ(list->selectorStack.size(), 2u);
    list->startLoading(false);   // busy: no busy box, no second run
    EXPECT_EQ(list->selectorStack.size(), 2u);
    EXPECT_EQ(openDialogCount(), 0u);
    ASSERT_TRUE(runUntil([this] { return loaded > 0; }));
    finishTasks();
    EXPECT_EQ(loaded, 1);
    EXPECT_TRUE(list->selectorStack.empty());
}

TEST_F(HomeProjectSelectorTest, AfterAStopLateCompletionsAddNothingAndNoMessageShows) {
    list->startLoading(false);
    // Counted after the start, so that the box it opened is part of the baseline and the later
    // comparison shows only what showMessage adds.
    const size_t dialogs = openDialogCount();   // the busy box
    list->stop();
    finishTasks();
    EXPECT_TRUE(list->items.empty());
    EXPECT_EQ(loaded, 0);
    list->showMessage("Title", "Message", nullptr);
    EXPECT_EQ(openDialogCount(), dialogs);
    // A stopped list starts no new run.
    list->startLoading(true);
    finishTasks();
    EXPECT_EQ(loaded, 0);
}

TEST_F(HomeProjectSelectorTest, AListThatGoesWhileItLoadsIsNeverReachedByItsCompletion) {
    list->selectorNames = {"projects", "projects"};
    list->startLoading(true);
    host->removeAllChildren();   // the list's last reference: it is destroyed with a load pending
    // The pointer dangles from here on. The callback captured the fixture and not the list, so
    // loaded can still be read.
    list = nullptr;
    finishTasks();
    EXPECT_EQ(loaded, 0);
}

TEST_F(HomeProjectSelectorTest, TheNewWorkPickerAddsThePlainStarterToFewerThanThreeCards) {
    installStarter();
    auto ids = [](HomeProjectSelector* picker) {
        std::vector<int32_t> shown;
        for (engine::Node* item : picker->items) {
            if (auto* project = dynamic_cast<KDProjectRef*>(item->getUserObject())) shown.push_back(project->id);
        }
        return shown;
    };
    struct Case {
        std::vector<int32_t> starters;
        std::vector<int32_t> shown;
    };
    // With no starters the plain one, 10000300, stands alone; with two it comes last as the third
    // card; three leave no room for it.
    const Case cases[] = {
        {{}, {10000300}},
        {{10000301, 10000302}, {10000301, 10000302, 10000300}},
        {{10000301, 10000302, 10000303}, {10000301, 10000302, 10000303}},
        // The plain starter already among the cards is not shown a second time.
        {{10000300, 10000301}, {10000300, 10000301}},
    };
    for (const Case& c : cases) {
        HomeProjectSelectorMine* picker =
            HomeProjectSelectorMine::create(host, host, HomeProjectSelectorMine::NEW_WORK, Size(600, 431));
        ASSERT_NE(picker, nullptr);
        std::vector<KDProjectRef*> starters;
        for (int32_t id : c.starters) starters.push_back(KDProjectRef::create(id, "starter " + std::to_string(id)));
        picker->addProjects(starters);
        picker->finishLoading();
        EXPECT_EQ(ids(picker), c.shown) << c.starters.size() << " starters";
    }
}

}  // namespace
