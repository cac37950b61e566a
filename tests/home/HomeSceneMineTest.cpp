/*
 * Opens the own works tab and checks its layout and its works-per-page setting. The text typed for
 * the setting goes through checkedPerPageText, is stored on the user and written to the settings
 * file when it changed, and then reaches the list, which reloads from page one.
 */
#include "home/HomeSceneMine.h"

#include <gtest/gtest.h>

#include "engine/2d/Label.h"
#include "home/HomeFixture.h"
#include "home/HomeProjectSelectorMine.h"
#include "home/HomeTab.h"
#include "ui/KDButton.h"
#include "ui/KDStatusPanel.h"

namespace {

class HomeSceneMineTest : public HomeFixture {
protected:
    HomeSceneMine* open(bool quiet) {
        show(HomeSceneMine::createScene(quiet));
        return running<HomeSceneMine>();
    }
};

TEST_F(HomeSceneMineTest, TheFrameHasTheSidePanelTitleCardAndTheListBesideIt) {
    HomeSceneMine* mine = open(true);
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(mine->homeTab, nullptr);
    EXPECT_EQ(mine->homeTab->getContentSize(), engine::Size(200, 431));
    ASSERT_NE(mine->homeTab->titleCard, nullptr);
    const engine::Rect card = mine->homeTab->titleCard->getBoundingBox();
    // The panel is 200 by 431. The card's top edge lies 90 below the panel's top, at 341, and its
    // middle at 100 halves the width; the list begins at x 200, where the panel ends.
    EXPECT_FLOAT_EQ(card.getMaxY(), 431 - 90);
    EXPECT_FLOAT_EQ(card.getMidX(), 100);
    EXPECT_NE(mine->homeTab->mascot, nullptr);
    EXPECT_NE(mine->homeTab->settingsButton, nullptr);
    // Asking for the button a second time returns the existing one instead of adding another.
    EXPECT_EQ(mine->homeTab->addSettingsButton(), mine->homeTab->settingsButton);
    EXPECT_EQ(mine->selector, mine->list);
    EXPECT_EQ(mine->projectSelector, mine->list);
    EXPECT_FLOAT_EQ(mine->list->getPositionX(), 200);
    EXPECT_EQ(mine->statusPanel->getNameLabel()->getString(), "kid");
    // Loaded quietly: no busy box at any time.
    EXPECT_EQ(mine->list->busyDialog, nullptr);
}

TEST_F(HomeSceneMineTest, TheWorksPerPageFieldKeepsAWholeNumberInRange) {
    struct Case {
        const char* text;
        const char* checked;
    };
    // Whole numbers are held within 1 to 999 and an empty field counts as 1. Text that is not a
    // whole number gives 100, and "12a" is not read as 12.
    for (const Case& c : {Case{"0", "1"}, Case{"", "1"}, Case{"1", "1"}, Case{"2", "2"}, Case{"999", "999"},
                          Case{"1000", "999"}, Case{"-5", "1"}, Case{"12a", "100"}, Case{"abc", "100"},
                          Case{"3.5", "100"}}) {
        EXPECT_EQ(HomeSceneMine::checkedPerPageText(c.text), c.checked) << c.text;
    }
}

TEST_F(HomeSceneMineTest, OkStoresTheNumberOnlyWhenItChangedAndReloadsFromPageOne) {
    HomeSceneMine* mine = open(true);
    ASSERT_NE(mine, nullptr);
    struct Case {
        const char* text;
        int stored;
        bool written;
    };
    // The cases build on each other: the number goes from 100 to 1, 999 and back to 100. Then "x"
    // also comes out as 100, which is already stored, so nothing is written.
    for (const Case& c : {Case{"0", 1, true}, Case{"999", 999, true}, Case{"100", 100, true}, Case{"x", 100, false}}) {
        // With the file removed before each case, its presence afterwards proves that this case
        // wrote it.
        KDFileUtils::removePath(user()->getSettingsPath());
        mine->showPerPageDialog();
        ASSERT_NE(mine->perPageField, nullptr);
        // Starts away from page one so that the reset can be seen.
        manager()->currentQuery().currentPage[0] = 4;
        mine->applyPerPage(c.text);
        frames(2);
        EXPECT_EQ(user()->perPageMyWorks, c.stored) << c.text;
        EXPECT_EQ(KDFileUtils::isFileExist(user()->getSettingsPath()), c.written) << c.text;
        EXPECT_EQ(mine->list->itemsPerPage, c.stored) << c.text;
        EXPECT_EQ(mine->perPageField, nullptr) << c.text;
        if (c.written) {
            EXPECT_EQ(manager()->currentQuery().currentPage[0], 1) << c.text;
        }
    }
}

}  // namespace
