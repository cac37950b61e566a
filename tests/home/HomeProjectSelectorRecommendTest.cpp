/*
 * Checks how the recommended list chooses its contents, filters their projects, limits its cells
 * and falls back to a starter project when there is nothing to offer. The choice of contents
 * depends on the mock time, the recorded first day of use, the stars earned and the tie-up
 * setting. The tests put that state into the settings and the user's databases first and then
 * build a list, because `selectorNames` is already filled when create() returns. A list made
 * earlier is therefore not used to see a later change; a new one is built. The last test goes
 * through real loading and opening, so it waits for a callback and a scene change.
 */
#include "home/HomeProjectSelectorRecommend.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include "editor/KodaraScene.h"
#include "home/HomeFixture.h"
#include "services/KDUsageManager.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectRef.h"
#include "ui/KDButton.h"

using engine::Size;

namespace {

constexpr int64_t now = 1765929600;   // 2025-12-17 00:00 UTC

class HomeProjectSelectorRecommendTest : public HomeFixture {
protected:
    void SetUp() override {
        HomeFixture::SetUp();
        Settings::getInstance()->mockTime = now;
        host = engine::Node::create();
        host->retain();
    }
    void TearDown() override {
        host->release();
        HomeFixture::TearDown();
    }
    // Uses EXPECT because GoogleTest's fatal assertions work only in functions that return void. A
    // failed creation therefore still returns null to the caller.
    HomeProjectSelectorRecommend* make() {
        HomeProjectSelectorRecommend* list = HomeProjectSelectorRecommend::create(host, host, Size(600, 360));
        EXPECT_NE(list, nullptr);
        return list;
    }
    static Settings::Content content(const std::string& name, int32_t kind, int32_t stars, int32_t days) {
        Settings::Content entry;
        entry.name = name;
        entry.type = kind;
        entry.stars = stars;
        entry.days = days;
        return entry;
    }
    // The first day of use, `days` before the mock time.
    void usedSince(int days) {
        KDUsageManager* usage = user()->getUsageManager();
        ASSERT_NE(usage, nullptr);
        // Steps back in seconds before turning the result into a local date: 3 days are 259200
        // seconds before the mock time.
        const int32_t day = localDateNumber(now - days * 86400);
        // Adds a row and leaves earlier ones in place. After usedSince(0) and then usedSince(3)
        // both days are recorded, and the older one counts as the first day of use.
        ASSERT_TRUE(KDDatabase::exec("test", usage->db, "INSERT INTO usages (date,elapsed,begin,end) VALUES(?,1,1,1)",
                                     [day](sqlite3_stmt* statement) { sqlite3_bind_int(statement, 1, day); }));
    }
    // Records a project with stars under the given selector, whose row id is obtained first
    // because the project row refers to it. The stars are what the list weighs against the `stars`
    // of the content with the same name.
    void earn(const std::string& selector, int32_t id, int32_t stars) {
        KDProjectDatabase* database = manager()->projectDatabase;
        ASSERT_NE(database, nullptr);
        KDProjectDatabase::Project row;
        row.id = id;
        row.selector_id = database->ensureSelectorId(selector);
        row.star = stars;
        ASSERT_TRUE(database->insertProject(row));
    }
    // A content project the filter lets through unless a case changes it.
    static KDProjectRef* candidate(int32_t id) {
        KDProjectRef* project = KDProjectRef::create(id, "p" + std::to_string(id));
        project->recommended = true;
        return project;
    }

    engine::Node* host = nullptr;
};

TEST_F(HomeProjectSelectorRecommendTest, CountsWholeDaysBetweenLocalDates) {
    struct Case {
        int32_t first;
        int32_t today;
        int32_t days;
    };
    // A first day of zero or less means no known start and gives 0. The other cases cross a year's
    // end and the leap day: 20240228 to 20240301 is 2 days because 29 February lies between. The
    // last case has its dates the wrong way round and still gives 4, so the result is a distance
    // without sign.
    for (const Case& c : {Case{0, 20261216, 0}, Case{-3, 20261216, 0}, Case{20261216, 20261216, 0},
                          Case{20261213, 20261216, 3}, Case{20261231, 20270101, 1}, Case{20240228, 20240301, 2},
                          Case{20261220, 20261216, 4}}) {
        EXPECT_EQ(HomeProjectSelectorRecommend::daysBetween(c.first, c.today), c.days) << c.first << " " << c.today;
    }
}

TEST_F(HomeProjectSelectorRecommendTest, ListsTheUnfinishedContentsThatTheDaysOfUseHaveUnlocked) {
    user()->allowTieUp = 0;
    // Apart from "course", each entry tests one condition: "later" waits three days, "finished"
    // has all its stars earned, "partner" needs the tie-up setting, "school" has a negative wait
    // and is offered at once, and the last has no stars to earn.
    Settings::getInstance()->contents = {
        content("course", Settings::COURSE, 3, 0),     content("later", Settings::SAMPLE, 3, 3),
        content("finished", Settings::SAMPLE, 2, 0),   content("partner", Settings::COLLABORATION, 3, 0),
        content("school", Settings::SCHOOL, 3, -1),    content("nothing to earn", Settings::QUEST, 0, 0)};
    // 2 of 2 stars finish the first content and drop it, while 2 of 3 leave the course unfinished
    // and still listed.
    earn("finished", 10000500, 2);
    earn("course", 10000600, 2);

    // The first day of use is today: what waits for three days is not offered yet.
    usedSince(0);
    EXPECT_EQ(make()->selectorNames, (std::vector<std::string>{"course", "school"}));

    usedSince(3);
    // The names keep the order of the settings: "later" appears between the two others, not at the
    // end.
    EXPECT_EQ(make()->selectorNames, (std::vector<std::string>{"course", "later", "school"}));

    user()->allowTieUp = 1;
    EXPECT_EQ(make()->selectorNames, (std::vector<std::string>{"course", "later", "partner", "school"}));
}

TEST_F(HomeProjectSelectorRecommendTest, TheFilterTakesUnstarredRecommendedContentProjectsInTheirTime) {
    user()->allowTieUp = 0;
    struct Case {
        const char* what;
        std::function<void(KDProjectRef*)> change;
        bool accepted;
    };
    // Every case starts from a candidate that would pass and changes only what its name says. A
    // start time alone is refused, but the same start with an end 10 seconds ahead is accepted; an
    // end that has passed is refused even without a start.
    const std::vector<Case> cases{
        {"plain", [](KDProjectRef*) {}, true},
        {"not recommended", [](KDProjectRef* p) { p->recommended = false; }, false},
        {"starred", [](KDProjectRef* p) { p->star = 1; }, false},
        {"a local work", [](KDProjectRef* p) { p->id = 20000005; }, false},
        {"collaboration without tie-up", [](KDProjectRef* p) { p->collaboration = true; }, false},
        {"started, no end", [](KDProjectRef* p) { p->startAt = now - 10; }, false},
        {"inside its time", [](KDProjectRef* p) { p->startAt = now - 10; p->endAt = now + 10; }, true},
        {"not started yet", [](KDProjectRef* p) { p->startAt = now + 10; p->endAt = now + 20; }, false},
        {"ended", [](KDProjectRef* p) { p->endAt = now - 1; }, false},
    };
    for (const Case& c : cases) {
        // A new list for each case keeps what one accepted project leaves behind from influencing
        // the next.
        HomeProjectSelectorRecommend* list = make();
        KDProjectRef* project = candidate(10000700);
        c.change(project);
        EXPECT_EQ(list->acceptProject(project), c.accepted) << c.what;
        // Accepting is more than a yes or no: the project must come out with index -1.
        if (c.accepted) EXPECT_EQ(project->index, -1) << c.what;
        list->removeFromParent();
    }
}

TEST_F(HomeProjectSelectorRecommendTest, ThreeCellsAtMostAndTheWaitingListsAreDropped) {
    HomeProjectSelectorRecommend* list = make();
    // Stands for a content list still waiting to be loaded. Five accepted projects fill the three
    // cells, so nothing more is needed and the stack must be emptied.
    list->selectorStack = {"second list"};
    std::vector<KDProjectRef*> five;
    for (int i = 0; i < 5; ++i) five.push_back(candidate(10000800 + i));
    list->addProjects(five);
    EXPECT_EQ(list->items.size(), 3u);
    EXPECT_TRUE(list->selectorStack.empty());
}

TEST_F(HomeProjectSelectorRecommendTest, WithNothingToRecommendTheStarterIsShownAndOpensAsAFreshCopy) {
    installStarter();
    Settings::getInstance()->contents.clear();
    HomeProjectSelectorRecommend* list = make();
    // A precondition of the rest: only with no content left does loading fall back to the starter.
    ASSERT_TRUE(list->selectorNames.empty());
    bool loaded = false;
    // Set before loading starts so that the completion cannot be missed. The flag is captured by
    // reference and must outlive the wait below.
    list->setLoadedCallback([&loaded](const std::vector<KDButton*>&) { loaded = true; });
    list->startLoading(false);
    ASSERT_TRUE(runUntil([&loaded] { return loaded; }));
    ASSERT_EQ(list->items.size(), 1u);
    // The cell's user object is the project it shows.
    auto* starter = dynamic_cast<KDProjectRef*>(list->items[0]->getUserObject());
    ASSERT_NE(starter, nullptr);
    EXPECT_EQ(starter->id, HomeProjectSelectorRecommend::FALLBACK_SECOND_ID);

    list->openProject(starter);
    ASSERT_TRUE(runUntil([] { return running<KodaraScene>() != nullptr; }));
    KodaraScene* coding = running<KodaraScene>();
    ASSERT_NE(coding->project, nullptr);
    // The scene works on a project with a local id, while the starter itself had the fixed
    // fallback id, so editing does not touch the template.
    EXPECT_TRUE(KDProjectManager::isLocalProjectId(coding->project->id));
    EXPECT_TRUE(coding->project->isNew);
    // The template counts as done from now on.
    EXPECT_EQ(starter->star, 3);
    // The stars now set on the starter make the filter refuse it, as in the "starred" case above,
    // even in a newly built list.
    EXPECT_FALSE(make()->acceptProject(starter));
}

}  // namespace
