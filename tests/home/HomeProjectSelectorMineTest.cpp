/*
 * Checks which works the home list shows, on which page, in which order and at which place, and
 * what may be done with each. Most tests build records in memory, hand them to addProjects and
 * read back the list's cells together with the query state kept by the project manager. That state
 * belongs to the manager and not to a list, so page, sort order and search text have to be set
 * before the records are added. The last group asks for a work's menu and compares the texts, as
 * they depend on the work, the user and the settings.
 */
#include "home/HomeProjectSelectorMine.h"

#include <gtest/gtest.h>

#include "engine/2d/Label.h"
#include "home/HomeFixture.h"
#include "services/KDUser.h"
#include "ui/KDDialogBox.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectRef.h"
#include "ui/KDButton.h"
#include "ui/KDScrollingLayer.h"

using engine::Size;

namespace {

// Shared by the list tests and, through a derived class, the menu tests. It holds just the host
// node; each test creates the lists it needs with make.
class HomeProjectSelectorMineTest : public HomeFixture {
protected:
    void SetUp() override {
        HomeFixture::SetUp();
        host = engine::Node::create();
        host->retain();
        // Chooses the query that query() hands out, so it must run before a test reads or sets a
        // page or sort order.
        manager()->setSelector("projects");
    }
    void TearDown() override {
        host->release();
        HomeFixture::TearDown();
    }
    // Uses EXPECT and not ASSERT, because ASSERT can only be used in functions that return void. A
    // null list is therefore reported but still returned.
    HomeProjectSelectorMine* make(int mode) {
        HomeProjectSelectorMine* list = HomeProjectSelectorMine::create(host, host, mode, Size(600, 431));
        EXPECT_NE(list, nullptr);
        return list;
    }
    // Records of local works 20000001.. named "work 1".., autoreleased.
    static std::vector<KDProjectRef*> works(int count) {
        std::vector<KDProjectRef*> records;
        for (int i = 1; i <= count; ++i) records.push_back(KDProjectRef::create(20000000 + i, "work " + std::to_string(i)));
        return records;
    }
    // Reads the works from the cells in their order, so comparing the result checks sorting as
    // well as selection. Items whose user object is no work are left out.
    static std::vector<int32_t> shownIds(HomeProjectSelectorMine* list) {
        std::vector<int32_t> ids;
        for (engine::Node* item : list->items) {
            if (auto* project = dynamic_cast<KDProjectRef*>(item->getUserObject())) ids.push_back(project->id);
        }
        return ids;
    }
    // An arrow counts as usable only if it is both enabled and drawn at full opacity; either one
    // alone is not enough.
    static bool lit(KDButton* arrow) { return arrow->enabled && arrow->getContent()->getOpacity() == 255; }
    // Returns a reference, so the tests change the manager's own query through it. What one case
    // of a loop sets is still there in the next, so each case has to set what it depends on.
    KDProjectManager::Query& query() { return manager()->currentQuery(); }

    engine::Node* host = nullptr;
};

TEST_F(HomeProjectSelectorMineTest, ATeacherIsAskedHowToOpenAWork) {
    HomeProjectSelectorMine* list = make(0);
    user()->level = 1;
    KDProjectRef* work = KDProjectRef::create(20000001, "work 1");
    list->chooseLevelAndOpenProject(work);
    KDDialogBox* menu = nullptr;
    {
        // openDialogs is shared and guarded by this mutex. The lock covers only reading the newest
        // entry and ends with the block, before the menu is used and closed.
        std::lock_guard<std::mutex> lock(openDialogsMutex);
        if (!openDialogs.empty()) menu = openDialogs.back();
    }
    ASSERT_NE(menu, nullptr) << "a menu of levels";
    ASSERT_NE(menu->titleLabel, nullptr) << "the menu says what it asks";
    EXPECT_EQ(menu->titleLabel->getString(), "Open this work as");
    // Closed by hand, so that no dialog stays behind in the shared openDialogs when the test ends.
    menu->close(0);
}

TEST_F(HomeProjectSelectorMineTest, PagesThroughTheWholeListLocally) {
    struct Case {
        int works;
        int perPage;
        int askedPage;
        int cells;
        int page;
        int pages;
        bool back;
        bool forward;
    };
    // The page count is rounded up and the page asked for is brought into range: 250 works at 100
    // give 3 pages, so page 9 becomes 3 and shows the last 50. At the other end, page 0 becomes 1.
    for (const Case& c : {Case{250, 100, 1, 100, 1, 3, false, true}, Case{250, 100, 2, 100, 2, 3, true, true},
                          Case{250, 100, 3, 50, 3, 3, true, false}, Case{250, 100, 9, 50, 3, 3, true, false},
                          Case{100, 100, 1, 100, 1, 1, false, false}, Case{101, 100, 2, 1, 2, 2, true, false},
                          Case{7, 3, 3, 1, 3, 3, true, false}, Case{5, 1, 0, 1, 1, 5, false, true},
                          Case{1, 100, 1, 1, 1, 1, false, false}}) {
        HomeProjectSelectorMine* list = make(HomeProjectSelectorMine::MY_STUFF);
        list->setItemsPerPage(c.perPage);
        // Must follow setItemsPerPage, which sets the page back to 1. In the other order the page
        // asked for would be lost.
        query().currentPage[0] = c.askedPage;
        list->addProjects(works(c.works));
        list->finishLoading();
        const std::string label = std::to_string(c.works) + "/" + std::to_string(c.perPage) + "@" + std::to_string(c.askedPage);
        EXPECT_EQ(static_cast<int>(list->items.size()), c.cells) << label;
        EXPECT_EQ(query().currentPage[0], c.page) << label;
        EXPECT_EQ(query().totalPages[0], c.pages) << label;
        EXPECT_EQ(lit(list->previousPageButton), c.back) << label;
        EXPECT_EQ(lit(list->nextPageButton), c.forward) << label;
        // Takes the list off the host before the next case adds its own, so that lists do not pile
        // up there.
        list->removeFromParent();
    }
}

TEST_F(HomeProjectSelectorMineTest, TheArrowsStepOnePageAndStopAtTheEnds) {
    HomeProjectSelectorMine* list = make(HomeProjectSelectorMine::MY_STUFF);
    list->setItemsPerPage(10);
    list->addProjects(works(25));
    list->finishLoading();
    struct Step {
        bool forward;
        int page;
    };
    // 25 works at 10 a page make 3 pages. The third step forward stays on 3 and the last step back
    // stays on 1, so stepping past either end changes nothing and does not wrap round.
    for (const Step& step : {Step{true, 2}, Step{true, 3}, Step{true, 3}, Step{false, 2}, Step{false, 1},
                             Step{false, 1}}) {
        if (step.forward) {
            manager()->goToNextPage();
        } else {
            manager()->goToPreviousPage();
        }
        EXPECT_EQ(query().reviewIndex, 0);
        EXPECT_EQ(query().currentPage[0], step.page);
    }
    // A new page size goes back to the first page.
    query().currentPage[0] = 3;
    // The page is set to 3 just before, so finding 1 afterwards shows a real reset. A size of 0 is
    // raised to 1 further down, which keeps the page count from dividing by zero.
    list->setItemsPerPage(5);
    EXPECT_EQ(query().currentPage[0], 1);
    EXPECT_EQ(list->itemsPerPage, 5);
    list->setItemsPerPage(0);
    EXPECT_EQ(list->itemsPerPage, 1);
}

TEST_F(HomeProjectSelectorMineTest, SortsSearchesAndKeepsOnlyLocalWorks) {
    struct Case {
        int32_t sortOrder;
        std::string search;
        std::vector<int32_t> shown;
    };
    // Order 0 keeps the works as delivered. The search finds text anywhere in the title and minds
    // upper and lower case: "ee" finds "tree", "Tree" finds nothing.
    for (const Case& c : {Case{0, "", {20000002, 20000001, 20000003}}, Case{1, "", {20000003, 20000002, 20000001}},
                          Case{2, "", {20000003, 20000002, 20000001}}, Case{0, "ee", {20000002}},
                          Case{0, "Tree", {}}, Case{0, "a", {20000003}}}) {
        HomeProjectSelectorMine* list = make(HomeProjectSelectorMine::MY_STUFF);
        query().sortOrder = c.sortOrder;
        manager()->setSearchParameter("title", c.search);
        // The last two records are also called "apple" but have ids outside the local range. They
        // must be missing even where the search for "a" would match them.
        std::vector<KDProjectRef*> records{KDProjectRef::create(20000002, "tree"), KDProjectRef::create(20000001, "wood"),
                                           KDProjectRef::create(20000003, "apple"), KDProjectRef::create(10000300, "apple"),
                                           KDProjectRef::create(30000005, "apple")};
        list->addProjects(records);
        EXPECT_EQ(shownIds(list), c.shown) << c.sortOrder << " '" << c.search << "'";
        EXPECT_EQ(query().currentPage[0], 1);
        list->removeFromParent();
    }
}

TEST_F(HomeProjectSelectorMineTest, SharedOrReviewedRecordsAreRefreshTargetsEvenWhenNotShown) {
    HomeProjectSelectorMine* list = make(HomeProjectSelectorMine::MY_STUFF);
    // Two ways to become a refresh target: this record has a review state, the next a shared id.
    // The first is no local work and so is not shown, yet its statistics are still asked for.
    KDProjectRef* downloaded = KDProjectRef::create(30000007, "theirs");
    downloaded->reviewStatus = 3;
    KDProjectRef* shared = KDProjectRef::create(20000004, "mine");
    shared->sharedProjectId = 30000008;
    list->addProjects({downloaded, shared, KDProjectRef::create(20000005, "plain")});
    EXPECT_EQ(shownIds(list), (std::vector<int32_t>{20000004, 20000005}));
    ASSERT_EQ(list->analysisTargets.size(), 2u);
    EXPECT_EQ(list->analysisTargets.count(30000007), 1u);
    EXPECT_EQ(list->analysisTargets.count(20000004), 1u);
    // An empty delivery keeps what was there.
    list->addProjects({});
    EXPECT_EQ(list->analysisTargets.size(), 2u);
}

TEST_F(HomeProjectSelectorMineTest, TheFirstTwoCardsAreLargeSideBySideAndTheRestSmallBelow) {
    HomeProjectSelectorMine* list = make(HomeProjectSelectorMine::MY_STUFF);
    list->addProjects(works(4));
    ASSERT_EQ(list->items.size(), 4u);
    struct Expect {
        float width;
        float x;
        float y;
    };
    // In a width of 600, three small cards of 170 leave gaps of (600 - 510) / 4 = 22.5, so the
    // first is centred at 22.5 + 85 = 107.5. The large cards keep the same outer margin: 22.5 +
    // 130 = 152.5, and 447.5 on the right.
    const Expect expected[] = {{260, 152.5f, -140}, {260, 447.5f, -140}, {170, 107.5f, -416}, {170, 300, -416}};
    for (size_t i = 0; i < 4; ++i) {
        auto* cell = dynamic_cast<KDButton*>(list->items[i]);
        ASSERT_NE(cell, nullptr);
        EXPECT_FLOAT_EQ(cell->getContent()->getContentSize().width, expected[i].width) << i;
        EXPECT_FLOAT_EQ(cell->getPositionX(), expected[i].x) << i;
        EXPECT_FLOAT_EQ(cell->getPositionY(), expected[i].y) << i;
    }
    // One row of large cards, one of small ones 64 lower than the plain grid: content 20 + 2 x 228 + 64.
    EXPECT_FLOAT_EQ(list->scrollLayer->contentBounds.size.height, 540);
    EXPECT_TRUE(list->scrollLayer->scrollsVertically);
    // The status bar adds 38 to each card.
    EXPECT_FLOAT_EQ(list->items[0]->getContentSize().height, 234 + 38);

    // Deleting down to one work makes the remaining card large again on the next load.
    list->removeAllCells();
    list->addProjects(works(1));
    EXPECT_FLOAT_EQ(dynamic_cast<KDButton*>(list->items[0])->getContent()->getContentSize().width, 260);
}

TEST_F(HomeProjectSelectorMineTest, TheNewWorkPickerOffersOnlyNamedStartersInTheirTime) {
    // Fixes the clock, so that the start and end times below lie before or after "now" whatever
    // the real date is.
    Settings::getInstance()->mockTime = 1700000000;
    HomeProjectSelectorMine* list = make(HomeProjectSelectorMine::NEW_WORK);
    // The picker has neither search box nor page arrows, so code shared by both modes must allow
    // for these pointers being null.
    EXPECT_EQ(list->searchBox, nullptr);
    EXPECT_EQ(list->nextPageButton, nullptr);
    KDProjectRef* unnamed = KDProjectRef::create(10000302, "");
    KDProjectRef* expired = KDProjectRef::create(10000303, "old");
    expired->endAt = 1600000000;
    KDProjectRef* current = KDProjectRef::create(10000304, "now");
    current->startAt = 1690000000;
    current->endAt = 1710000000;
    // Four of the six drop out: one has no name, one ended before the fixed time, 10000400 lies
    // beyond the starters' range and 20000001 is a local work.
    list->addProjects({KDProjectRef::create(10000300, "Plain"), unnamed, expired, current,
                       KDProjectRef::create(10000400, "beyond"), KDProjectRef::create(20000001, "mine")});
    EXPECT_EQ(shownIds(list), (std::vector<int32_t>{10000300, 10000304}));
    // The picker's cards are small and have no status bar.
    EXPECT_FLOAT_EQ(list->items[0]->getContentSize().width, 170);
    EXPECT_FLOAT_EQ(list->items[0]->getContentSize().height, 170 - 22);
}

TEST_F(HomeProjectSelectorMineTest, ShareableFollowsSignInParentalControlAndTheWindow) {
    Settings* settings = Settings::getInstance();
    settings->mockTime = 1700000000;
    KDProjectRef* work = KDProjectRef::create(20000001, "work");
    struct Case {
        bool signedIn;
        int32_t parental;
        bool userAllows;
        bool disableShare;
        std::string barcode;
        int64_t startAt;
        int64_t endAt;
        bool shareable;
    };
    // A parental value of -1 leaves the choice to the user's own setting, 0 forbids sharing and 1
    // allows it even when the user's setting is off. A barcode or disableShare rules it out, and
    // zero times mean no time limit.
    for (const Case& c : {Case{true, -1, true, false, "", 0, 0, true}, Case{false, -1, true, false, "", 0, 0, false},
                          Case{true, 0, true, false, "", 0, 0, false}, Case{true, 1, false, false, "", 0, 0, true},
                          Case{true, -1, false, false, "", 0, 0, false}, Case{true, -1, true, true, "", 0, 0, false},
                          Case{true, -1, true, false, "C1", 0, 0, false},
                          Case{true, -1, true, false, "", 1690000000, 1710000000, true},
                          Case{true, -1, true, false, "", 1710000000, 1720000000, false}}) {
        // Each case sets every input anew, because the user, the settings and the one work are
        // reused and would otherwise carry over values from the case before.
        user()->signedIn = c.signedIn;
        user()->allowSharing = c.userAllows;
        settings->parentalControl.allow_sharing = c.parental;
        work->disableShare = c.disableShare;
        work->contestBarcode = c.barcode;
        work->startAt = c.startAt;
        work->endAt = c.endAt;
        EXPECT_EQ(HomeProjectSelectorMine::isShareable(work), c.shareable)
            << c.signedIn << c.parental << c.userAllows << c.disableShare << c.barcode << c.startAt;
    }
}

}  // namespace

namespace {

// Derives from the list fixture to reuse its host and make(). Only the fixture is inherited; the
// list tests do not run again under this name.
class HomeProjectMenuTest : public HomeProjectSelectorMineTest {
protected:
    // Collects the texts in menu order, so a comparison covers which entries are offered and how
    // they are arranged, but not what they do.
    std::vector<std::string> menuOf(KDProjectRef* project) {
        HomeProjectSelectorMine* list = make(HomeProjectSelectorMine::MY_STUFF);
        std::vector<std::string> texts;
        for (const KDMenuItem& item : list->projectMenuItems(project)) texts.push_back(item.text);
        return texts;
    }
};

TEST_F(HomeProjectMenuTest, OffersTheActionsTheWorkAndTheUserAllow) {
    using Texts = std::vector<std::string>;
    struct Case {
        const char* what;
        int32_t id;
        bool editable, lock, mine, restorable;
        int level;
        const char* assignment;
        const char* submissionUrl;
        Texts texts;
    };
    // Lock removes "Adjust level" and "Delete", and "Remix" appears only for works with content of
    // the user's own. A backup alone offers nothing more to a student's work; at level 1 it adds
    // "Restore last backup". The link to an assignment is offered for an https address but not for
    // a file one.
    for (const Case& c : {
             Case{"own work", 20000001, true, false, true, false, 0, "", "",
                  Texts{"Edit title", "Edit description", "Remix", "Project Settings", "Adjust level", "Show size",
                        "Backup", "Send", "Delete"}},
             Case{"locked", 20000001, true, true, true, false, 0, "", "",
                  Texts{"Edit title", "Edit description", "Remix", "Project Settings", "Show size", "Backup", "Send"}},
             Case{"locked, backed up", 20000001, true, true, false, true, 0, "", "",
                  Texts{"Edit title", "Edit description", "Project Settings", "Show size", "Backup", "Send"}},
             Case{"teacher, backed up", 20000001, true, false, false, true, 1, "", "",
                  Texts{"Edit title", "Edit description", "Project Settings", "Adjust level", "Show size", "Backup",
                        "Send", "Complete", "Restore last backup", "Delete"}},
             Case{"sample", 10000101, false, false, false, true, 0, "", "", Texts{"Restore"}},
             Case{"assignment", 20000001, false, false, false, false, 0, "a1", "https://classroom.example/a1",
                  Texts{"Edit title", "Edit description", "Project Settings", "Adjust level", "Show size", "Backup",
                        "Send", "View in Google Classroom"}},
             Case{"assignment naming a local file", 20000001, false, false, false, false, 0, "a1", "file:///etc/passwd",
                  Texts{"Edit title", "Edit description", "Project Settings", "Adjust level", "Show size", "Backup",
                        "Send"}},
             Case{"someone else's", 30000005, false, false, false, false, 0, "", "", Texts{}},
         }) {
        KDProjectRef* work = KDProjectRef::create(c.id, "Rocket");
        work->editable = c.editable;
        work->lock = c.lock;
        work->hasMineContent = c.mine;
        work->restorable = c.restorable;
        work->assignmentId = c.assignment;
        work->submissionUrl = c.submissionUrl;
        // Set on the shared user in each case, so the teacher's level 1 does not reach the cases
        // after it.
        user()->level = c.level;
        EXPECT_EQ(menuOf(work), c.texts) << c.what;
    }
}

TEST_F(HomeProjectMenuTest, SizeSendAndHiddenBlocksFollowTheEditionTheUserAndTheLessonLevel) {
    using Texts = std::vector<std::string>;
    struct Case {
        const char* what;
        const char* appId;
        int level;
        bool disableShare, allowPeel;
        int parental, lessonNo;
        Texts texts;   // the entries among "Show size", "Send" and "Show hidden blocks"
    };
    // The partner edition hides size and send from a student but not from a teacher. Disabled
    // sharing removes "Send", except at user level 2. Hidden blocks need allowPeel and a level of
    // 999, where a parental level above 0 overrides the user's lesson: 5 over 999 hides the entry,
    // 999 over 3 shows it.
    for (const Case& c : {
             Case{"student", "com.kodakuvo", 0, false, false, 0, 0, Texts{"Show size", "Send"}},
             Case{"partner student", "com.kodakuvo.partner", 0, false, false, 0, 0, Texts{}},
             Case{"partner teacher", "com.kodakuvo.oem", 1, false, false, 0, 0, Texts{"Show size", "Send"}},
             Case{"no sharing, student", "com.kodakuvo", 0, true, false, 0, 0, Texts{"Show size"}},
             Case{"no sharing, developer", "com.kodakuvo", 2, true, false, 0, 0, Texts{"Show size", "Send"}},
             Case{"peelable at 999", "com.kodakuvo", 0, false, true, 0, 999,
                  Texts{"Show size", "Send", "Show hidden blocks"}},
             Case{"peelable, parental 5 over 999", "com.kodakuvo", 0, false, true, 5, 999, Texts{"Show size", "Send"}},
             Case{"peelable, parental 999", "com.kodakuvo", 0, false, true, 999, 3,
                  Texts{"Show size", "Send", "Show hidden blocks"}},
         }) {
        Settings* settings = Settings::getInstance();
        settings->appId = c.appId;
        settings->parentalControl.level = c.parental;
        user()->level = c.level;
        user()->lessonNo = c.lessonNo;
        KDProjectRef* work = KDProjectRef::create(20000001, "Rocket");
        work->editable = true;
        work->disableShare = c.disableShare;
        work->allowPeel = c.allowPeel;
        Texts texts;
        // Keeps only the three entries under test, so that changes to the rest of the menu do not
        // affect this table.
        for (const std::string& text : menuOf(work)) {
            if (text == "Show size" || text == "Send" || text == "Show hidden blocks") texts.push_back(text);
        }
        EXPECT_EQ(texts, c.texts) << c.what;
    }
}

}  // namespace
