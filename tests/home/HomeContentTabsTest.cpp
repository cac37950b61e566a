// The content tabs: which catalogue entries each tab selects and in which order, the cards' counts,
// locks and medals, the content item menu's entries and its "Complete", and the ways between home, the
// tabs and the content pages, on the shipped catalogue and its packages.
#include <gtest/gtest.h>

#include "engine/2d/Label.h"
#include "engine/2d/MenuItem.h"
#include "home/HomeContentCard.h"
#include "home/HomeContentItemMenu.h"
#include "home/HomeFixture.h"
#include "home/HomeProjectSelectorSample.h"
#include "home/HomeScene.h"
#include "home/HomeSceneCourse.h"
#include "home/HomeSceneProjectPage.h"
#include "home/HomeSceneQuest.h"
#include "home/HomeSceneSample.h"
#include "home/HomeSceneSchool.h"
#include "home/HomeSelectorCourse.h"
#include "home/HomeSelectorQuest.h"
#include "home/HomeSelectorSample.h"
#include "home/HomeSelectorSchool.h"
#include "home/HomeTab.h"
#include "store/KDProjectDatabase.h"
#include "ui/KDButton.h"
#include "ui/KDMenu.h"
#include "ui/KDScrollingLayer.h"

namespace {

// The order of the entries is kept, so comparing the names checks both which entries were chosen
// and their order, and a failed comparison prints readable strings instead of pointers. Each
// pointer is dereferenced, so none may be null.
std::vector<std::string> namesOf(const std::vector<const Settings::Content*>& entries) {
    std::vector<std::string> names;
    for (const Settings::Content* entry : entries) names.push_back(entry->name);
    return names;
}

// Makes a catalogue entry with just the fields the selection rules read. The title repeats the
// name, and tests that need a colour, a title or dependencies set them on the returned copy.
Settings::Content entry(const std::string& name, int type, int stars = 0) {
    Settings::Content content;
    content.name = name;
    content.type = type;
    content.title = name;
    content.stars = stars;
    return content;
}

// The grid helpers take the grid as an argument and remember nothing, because "Complete" puts up a
// new scene and "Restore" builds new cards. After such a step a test has to fetch the screen or
// card again.
class HomeContentTabsTest : public HomeFixture {
protected:
    template <typename Screen>
    Screen* open(engine::Scene* scene) {
        // The screen is read back from what is running after the show, not taken from the
        // argument. A null here is what the callers' ASSERT_NE stops on before they reach into its
        // members.
        show(scene);
        return running<Screen>();
    }
    // The card of the content on the running tab's grid.
    static KDButton* card(HomeSelector* grid, const std::string& name) {
        for (engine::Node* item : grid->items) {
            // Grid items are named with a "content:" prefix, so "school" finds the item
            // "content:school". An item of that name which is not a KDButton gives null, the same
            // answer as no item.
            if (item->getName() == "content:" + name) return dynamic_cast<KDButton*>(item);
        }
        // Null is a result tests also rely on: the partner edition test expects it for the
        // "school" card.
        return nullptr;
    }
    // Returns the full item names, prefix included, in grid order, so one comparison covers the
    // number of cards, their identity and their order.
    static std::vector<std::string> cardNames(HomeSelector* grid) {
        std::vector<std::string> names;
        for (engine::Node* item : grid->items) names.push_back(item->getName());
        return names;
    }
    static std::string labelOf(engine::Node* node, const std::string& name) {
        auto* label = dynamic_cast<engine::Label*>(node->getChildByName(name));
        return label ? label->getString() : "<none>";
    }
    // Count, number, lock and medal are looked up on the button's content node, not on the button
    // itself.
    static engine::Node* face(KDButton* button) { return button->getContent(); }
    // The three extra frames give a scene change started by the tap time to go through before the
    // test asks for the running screen.
    void tapAndSettle(engine::Node* node) {
        tap(node);
        frames(3);
    }
    // The page's list loaded: its projects' ids in order.
    std::vector<int32_t> loadedIds(HomeSceneProjectPage* page) {
        // An empty list never meets the condition, so a page without projects fails here. EXPECT
        // is used because gtest's ASSERT macros return without a value and do not compile in a
        // function that returns one.
        EXPECT_TRUE(runUntil([page] { return !page->projectSelector->busyDialog && !page->projectSelector->items.empty(); }));
        std::vector<int32_t> ids;
        // The id comes from the project reference each item carries as its user object, so the
        // result is in display order.
        for (engine::Node* item : page->projectSelector->items) ids.push_back(dynamic_cast<KDProjectRef*>(item->getUserObject())->id);
        return ids;
    }
    // Looks only in the dialog opened last. It returns false when no dialog is open, when that
    // dialog has no menu or when no item has the tag, so callers wrap it in ASSERT_TRUE to tell a
    // missing entry from a chosen one.
    static bool chooseFromMenu(int tag) {
        if (openDialogs.empty() || !openDialogs.back()->menu) return false;
        for (engine::Node* child : openDialogs.back()->menu->getChildren()) {
            auto* item = dynamic_cast<engine::MenuItem*>(child);
            if (item && item->getTag() == tag) {
                // The walk ends right after the activation, since the item's callback may close
                // the dialog and change the children being walked.
                item->activate();
                return true;
            }
        }
        return false;
    }
};

TEST(HomeContentSelection, EachTabSelectsItsEntriesInCatalogueOrder) {
    // The kinds are interleaved on purpose: course1 is third and course2 eighth, so a selection
    // has to skip entries between its own and still keep their order. The MINE and SHARED entries
    // appear in none of the expected lists.
    const std::vector<Settings::Content> catalogue{
        entry("mine", Settings::MINE),           entry("school1", Settings::SCHOOL),
        entry("course1", Settings::COURSE),      entry("sample1", Settings::SAMPLE),
        entry("quest1", Settings::QUEST),        entry("special", Settings::COLLABORATION),
        entry("basic1", Settings::QUEST_BASIC),  entry("course2", Settings::COURSE),
        entry("school2", Settings::SCHOOL),      entry("advanced1", Settings::QUEST_ADVANCED),
        entry("sample2", Settings::SAMPLE),      entry("quest2", Settings::QUEST),
        entry("shared", Settings::SHARED)};
    EXPECT_EQ(namesOf(HomeSelectorCourse::entriesShown(catalogue)), (std::vector<std::string>{"course1", "course2"}));
    EXPECT_EQ(namesOf(HomeSelectorSchool::entriesShown(catalogue)), (std::vector<std::string>{"school1", "school2"}));
    struct QuestCase {
        int kind;
        std::vector<std::string> names;
    };
    // The three quest kinds must not mix: QUEST gives quest1 and quest2 but not basic1 or
    // advanced1. Kind 42 matches no entry and gives an empty list.
    for (const QuestCase& c : {QuestCase{Settings::QUEST, {"quest1", "quest2"}}, QuestCase{Settings::QUEST_BASIC, {"basic1"}},
                               QuestCase{Settings::QUEST_ADVANCED, {"advanced1"}}, QuestCase{42, {}}}) {
        EXPECT_EQ(namesOf(HomeSelectorQuest::entriesShown(catalogue, c.kind)), c.names) << c.kind;
    }
    struct SampleCase {
        bool tieUp;
        bool partner;
        std::vector<std::string> cards;   // "*" marks special, "school" the card of the school tab
    };
    // tieUp lets the collaboration entry in at its catalogue place, between sample1 and sample2.
    // partner drops the school card. The two SCHOOL entries give one card between them, not one
    // each.
    for (const SampleCase& c : {SampleCase{false, false, {"school", "sample1", "sample2"}},
                                SampleCase{true, false, {"school", "sample1", "*special", "sample2"}},
                                SampleCase{true, true, {"sample1", "*special", "sample2"}}}) {
        std::vector<std::string> cards;
        for (const HomeSelectorSample::Card& shown : HomeSelectorSample::entriesShown(catalogue, c.tieUp, c.partner)) {
            // The school card is named before its content is looked at, so its content pointer is
            // not used. For the others the mark goes in front of the name, which turns "special"
            // into "*special".
            cards.push_back(shown.school ? "school" : (shown.special ? "*" : "") + shown.content->name);
        }
        EXPECT_EQ(cards, c.cards) << c.tieUp << c.partner;
    }
}

// "Restore" is expected in every case and comes last. "Complete" needs an entry with stars and a
// high enough level: 1 for courses and quests, 2 for samples and schools.
TEST(HomeContentSelection, TheItemMenuOffersCompleteByLevelAndKind) {
    using Kind = HomeContentItemMenu::CardKind;
    struct Case {
        Kind kind;
        int level;
        int stars;
        std::vector<int> tags;
    };
    const int C = HomeContentItemMenu::COMPLETE, R = HomeContentItemMenu::RESTORE;
    // A course with 9 stars offers only "Restore" at level 0 and both items at level 1. With 0
    // stars "Complete" is absent even at level 2, as there is nothing to award.
    for (const Case& c : {Case{Kind::Course, 0, 9, {R}}, Case{Kind::Course, 1, 9, {C, R}}, Case{Kind::Quest, 1, 6, {C, R}},
                          Case{Kind::Quest, 2, 6, {C, R}}, Case{Kind::Sample, 1, 3, {R}}, Case{Kind::School, 1, 3, {R}},
                          Case{Kind::Sample, 2, 3, {C, R}}, Case{Kind::School, 2, 3, {C, R}},
                          Case{Kind::Course, 2, 0, {R}}, Case{Kind::Sample, 2, 0, {R}}}) {
        std::vector<int> tags;
        // The entry's type stays COURSE throughout while the kind changes, so differences between
        // the kinds have to come from the kind argument.
        for (const KDMenuItem& item : HomeContentItemMenu::items(entry("c", Settings::COURSE, c.stars), c.kind, c.level)) {
            tags.push_back(item.tag);
            // Text and colour are derived from the item's tag, so a label attached to the wrong
            // action fails even when the list of tags is right.
            EXPECT_EQ(item.text, item.tag == C ? "Complete" : "Restore");
            EXPECT_EQ(item.color, item.tag == C ? engine::Color3B(30, 40, 34) : engine::Color3B(255, 0, 0));
        }
        EXPECT_EQ(tags, c.tags) << int(c.kind) << " level " << c.level << " stars " << c.stars;
    }
}

TEST(HomeContentSelection, ColoursLocksAndCompletion) {
    EXPECT_EQ(HomeContentCard::namedColor("orange"), engine::Color3B(255, 190, 90));
    // A name that is not known falls back to white, and the next check shows that titles on that
    // fallback are dark and stay readable.
    EXPECT_EQ(HomeContentCard::namedColor("plaid"), engine::Color3B::WHITE);
    EXPECT_EQ(HomeContentCard::titleColorOn(HomeContentCard::namedColor("plaid")), engine::Color3B(82, 91, 91));
    EXPECT_EQ(HomeContentCard::titleColorOn(HomeContentCard::namedColor("gray")), engine::Color3B(82, 91, 91));
    EXPECT_EQ(HomeContentCard::titleColorOn(HomeContentCard::namedColor("blue")), engine::Color3B::WHITE);

    Settings::Content quest = entry("q", Settings::QUEST, 3);
    // The quest needs 3 stars in a and 2 in b. With 3 and 1 earned, a is satisfied and b is the
    // one reported as locking.
    quest.dependencies = {{"a", 3}, {"b", 2}};
    std::map<std::string, int32_t> earned{{"a", 3}, {"b", 1}};
    // The map is captured by reference, so raising b to 2 further down changes the answer without
    // a new lambda. A name not in the map would be added with 0 stars.
    auto in = [&earned](const std::string& name) { return earned[name]; };
    EXPECT_EQ(HomeContentCard::lockingDependency(quest, 0, in), "b");
    // The second argument is the user's level: at level 1 nothing locks, although b is still one
    // star short. The empty string means unlocked.
    EXPECT_EQ(HomeContentCard::lockingDependency(quest, 1, in), "");
    earned["b"] = 2;
    EXPECT_EQ(HomeContentCard::lockingDependency(quest, 0, in), "");
    EXPECT_EQ(HomeContentCard::lockingDependency(entry("free", Settings::QUEST), 0, in), "");

    // An entry worth 0 stars does not count as completed, even with 5 earned. Otherwise the earned
    // stars must reach the total: 2 of 3 is not enough, 3 of 3 is.
    EXPECT_FALSE(HomeContentCard::isCompleted(entry("s", Settings::SAMPLE, 0), 5));
    EXPECT_FALSE(HomeContentCard::isCompleted(entry("s", Settings::SAMPLE, 3), 2));
    EXPECT_TRUE(HomeContentCard::isCompleted(entry("s", Settings::SAMPLE, 3), 3));
}

TEST_F(HomeContentTabsTest, TheTilesOpenTheirTabsAndBackGoesHome) {
    struct Case {
        const char* tile;
        const char* scene;
    };
    for (const Case& c : {Case{"home_icon_course", "HomeSceneCourse"}, Case{"home_icon_sample", "HomeSceneSample"},
                          Case{"home_icon_quest", "HomeSceneQuest"}}) {
        // Home is opened afresh in each round, so the tile tapped belongs to the home screen that
        // is running.
        HomeScene* home = open<HomeScene>(HomeScene::createScene());
        ASSERT_NE(home, nullptr);
        engine::Node* tile = home->menuLayer->getChildByName(c.tile);
        ASSERT_NE(tile, nullptr) << c.tile;
        tapAndSettle(tile);
        // The tab is taken as the base scene because its class differs from case to case; the
        // scene name tells which one was reached.
        KDBaseScene* tab = KDBaseScene::getRunningScene();
        ASSERT_NE(tab, nullptr);
        EXPECT_STREQ(tab->getSceneName(), c.scene);
        tapAndSettle(tab->getBackButton());
        EXPECT_NE(running<HomeScene>(), nullptr) << c.scene;
    }
}

TEST_F(HomeContentTabsTest, ThePartnerEditionReachesSchoolFromHomeAndBackLeadsHome) {
    // The app id has to be set before home is created, since the edition decides which tiles the
    // screen gets.
    Settings::getInstance()->appId = "com.kodakuvo.partner";
    HomeScene* home = open<HomeScene>(HomeScene::createScene());
    ASSERT_NE(home, nullptr);
    engine::Node* tile = home->menuLayer->getChildByName("sample_icon_school");
    ASSERT_NE(tile, nullptr);
    tapAndSettle(tile);
    auto* school = running<HomeSceneSchool>();
    ASSERT_NE(school, nullptr);
    EXPECT_EQ(cardNames(school->selector), (std::vector<std::string>{"content:school_shapes"}));
    tapAndSettle(school->getBackButton());
    // Back leads straight home here. In the samples test below, the same school tab is reached
    // from the samples and goes back to them.
    EXPECT_NE(running<HomeScene>(), nullptr);
    auto* samples = open<HomeSceneSample>(HomeSceneSample::createScene());
    // The samples grid has no school card in this edition, in line with the partner case of the
    // selection test.
    EXPECT_EQ(card(samples->selector, "school"), nullptr);
}

TEST_F(HomeContentTabsTest, TheCoursesTabShowsTheShippedCourseAndItsPageListsTheLessons) {
    auto* tab = open<HomeSceneCourse>(HomeSceneCourse::createScene());
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(cardNames(tab->selector), (std::vector<std::string>{"content:course_first_steps"}));
    KDButton* course = card(tab->selector, "course_first_steps");
    // Nine is three stars for each of the three lessons listed further down. With none earned the
    // medal is absent.
    EXPECT_EQ(labelOf(face(course), "count"), "0/9");
    EXPECT_EQ(face(course)->getChildByName("medal"), nullptr);
    EXPECT_EQ(tab->homeTab->titleCard != nullptr, true);

    tapAndSettle(course);
    auto* page = running<HomeSceneProjectPage>();
    ASSERT_NE(page, nullptr);
    EXPECT_STREQ(page->getSceneName(), "HomeSceneCourseProject");
    EXPECT_EQ(page->getSelectors(), (std::vector<std::string>{"course_first_steps"}));
    EXPECT_EQ(loadedIds(page), (std::vector<int32_t>{10001001, 10001004, 10001007}));
    EXPECT_NE(dynamic_cast<HomeProjectSelectorSample*>(page->projectSelector), nullptr);
    ASSERT_NE(page->homeTab->mascot, nullptr);
    // The lessons carry their rising levels.
    std::vector<int32_t> levels;
    // The levels are read in the same item order as the ids, so 10001001 pairs with 3, 10001004
    // with 4 and 10001007 with 5.
    for (engine::Node* item : page->projectSelector->items) levels.push_back(dynamic_cast<KDProjectRef*>(item->getUserObject())->lesson);
    EXPECT_EQ(levels, (std::vector<int32_t>{3, 4, 5}));

    tapAndSettle(page->getBackButton());
    // The tab is fetched again because the earlier pointer belongs to the screen that was left
    // when the course page opened.
    auto* again = running<HomeSceneCourse>();
    ASSERT_NE(again, nullptr);
    tapAndSettle(again->getBackButton());
    EXPECT_NE(running<HomeScene>(), nullptr);
}

TEST_F(HomeContentTabsTest, CompleteGivesEveryLessonThreeStarsAndTheMedal) {
    // Level 1 is the lowest at which a course menu offers "Complete"; at level 0 the choice below
    // would find no such item.
    user()->level = 1;
    auto* tab = open<HomeSceneCourse>(HomeSceneCourse::createScene());
    ASSERT_NE(tab, nullptr);
    // The course's lessons installed, as its page's first load leaves them.
    manager()->setSelector("course_first_steps");
    bool loaded = false;
    // Only the arrival of the callback matters, so its result and list are ignored. The flag is
    // captured by reference and has to outlive the wait that follows.
    manager()->loadProjects([&loaded](KDProjectManager::Result, const std::vector<KDProjectRef*>&) { loaded = true; }, false);
    ASSERT_TRUE(runUntil([&loaded] { return loaded; }));
    KDButton* course = card(tab->selector, "course_first_steps");
    ASSERT_NE(course->rightClickCallback, nullptr);
    // The right click is made by calling the card's callback directly, with the card as its own
    // sender, which opens the menu chosen from next.
    course->rightClickCallback(course);
    ASSERT_TRUE(chooseFromMenu(HomeContentItemMenu::COMPLETE));
    // "Complete" replaces the scene with a new one of the same class. Checking the class alone
    // would succeed at once on the old tab, so the wait also requires a different pointer.
    ASSERT_TRUE(runUntil([tab] { return running<HomeSceneCourse>() && running<HomeSceneCourse>() != tab; }));
    auto* rebuilt = running<HomeSceneCourse>();
    KDButton* done = card(rebuilt->selector, "course_first_steps");
    EXPECT_EQ(labelOf(face(done), "count"), "9/9");
    EXPECT_NE(face(done)->getChildByName("medal"), nullptr);
}

TEST_F(HomeContentTabsTest, QuestsAreNumberedAndLockedForStudentsUntilTheirDependencyHasItsStars) {
    for (int level : {0, 1}) {
        // The level is set before the tab is created, because the cards settle their locks while
        // they are built.
        user()->level = level;
        auto* tab = open<HomeSceneQuest>(HomeSceneQuest::createScene(Settings::QUEST, ""));
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->questType, Settings::QUEST);
        EXPECT_EQ(cardNames(tab->selector),
                  (std::vector<std::string>{"content:quest_which_way", "content:quest_night_walk"}));
        KDButton* first = card(tab->selector, "quest_which_way");
        KDButton* second = card(tab->selector, "quest_night_walk");
        EXPECT_EQ(labelOf(face(first), "number"), "1");
        EXPECT_TRUE(first->enabled);
        EXPECT_EQ(second->enabled, level > 0) << level;
        EXPECT_EQ(face(second)->getChildByName("lock") != nullptr, level == 0) << level;
        EXPECT_EQ(labelOf(face(second), "number"), level == 0 ? "<none>" : "2");
    }
    // The quest page goes back to the tab of its kind.
    user()->level = 0;
    // This tab was built in the level 1 round and is still running; the change to level 0 affects
    // what is built after it. The first quest is enabled at both levels, so it can be tapped
    // either way.
    auto* tab = running<HomeSceneQuest>();
    tapAndSettle(card(tab->selector, "quest_which_way"));
    auto* page = running<HomeSceneProjectPage>();
    ASSERT_NE(page, nullptr);
    EXPECT_STREQ(page->getSceneName(), "HomeSceneQuestProject");
    EXPECT_EQ(loadedIds(page), (std::vector<int32_t>{10002001, 10002004}));
    EXPECT_NE(page->homeTab->titleCard, nullptr);
    tapAndSettle(page->getBackButton());
    ASSERT_NE(running<HomeSceneQuest>(), nullptr);
    EXPECT_EQ(running<HomeSceneQuest>()->questType, Settings::QUEST);
}

TEST_F(HomeContentTabsTest, TheQuestGridKeepsItsPlaceAndRestoreRebuildsItInPlace) {
    // The position is stored under the quest kind and before the tab is created, since the grid
    // takes it over while it is being built.
    user()->questScrollPositions[Settings::QUEST] = 420;
    auto* tab = open<HomeSceneQuest>(HomeSceneQuest::createScene(Settings::QUEST, ""));
    ASSERT_NE(tab, nullptr);
    auto* grid = dynamic_cast<HomeSelectorQuest*>(tab->selector);
    ASSERT_NE(grid, nullptr);
    EXPECT_FLOAT_EQ(grid->scrollLayer->container->getPositionY(), 420);
    // Two quests in three columns: no footer; four would have one.
    EXPECT_FLOAT_EQ(grid->getFooterHeight(), 0);
    // Just the number of quests matters to the footer, so the same two pointers are repeated to
    // make four. The real list is put back afterwards because the later steps use this grid.
    std::vector<const Settings::Content*> kept = grid->quests;
    grid->quests = {kept[0], kept[1], kept[0], kept[1]};
    EXPECT_FLOAT_EQ(grid->getFooterHeight(), 50);
    grid->quests = kept;

    KDButton* first = card(grid, "quest_which_way");
    first->rightClickCallback(first);
    ASSERT_TRUE(chooseFromMenu(HomeContentItemMenu::RESTORE));
    ASSERT_TRUE(runUntil([grid] { return !grid->busyDialog; }));
    finishTasks();
    // Unlike "Complete", "Restore" keeps the scene and renews only the grid's items, so `tab` and
    // `grid` stay usable. `first` serves from here on only as an address to compare with.
    EXPECT_EQ(running<HomeSceneQuest>(), tab);
    EXPECT_NE(card(grid, "quest_which_way"), first);   // the grid was built again
    EXPECT_EQ(grid->items.size(), 2u);

    // 431 differs from the 420 stored at the start, so the check after the tap shows that leaving
    // the tab saved the current position and not that the old value was still there.
    grid->scrollLayer->container->setPositionY(431);
    tapAndSettle(card(grid, "quest_which_way"));
    EXPECT_FLOAT_EQ(user()->questScrollPositions[Settings::QUEST], 431);
    EXPECT_NE(running<HomeSceneProjectPage>(), nullptr);
}

TEST_F(HomeContentTabsTest, SamplesLeadToTheSchoolTabAndPagesReturnWhereTheyCameFrom) {
    auto* samples = open<HomeSceneSample>(HomeSceneSample::createScene());
    ASSERT_NE(samples, nullptr);
    // The school card comes last here, while the made-up catalogue of the selection test puts it
    // first: its place is not fixed.
    EXPECT_EQ(cardNames(samples->selector), (std::vector<std::string>{"content:sample_music", "content:sample_drawing",
                                                                      "content:sample_games", "content:school"}));
    tapAndSettle(card(samples->selector, "sample_drawing"));
    auto* page = running<HomeSceneProjectPage>();
    ASSERT_NE(page, nullptr);
    EXPECT_STREQ(page->getSceneName(), "HomeSceneSampleProject");
    EXPECT_EQ(loadedIds(page), (std::vector<int32_t>{10003101}));
    tapAndSettle(page->getBackButton());
    samples = running<HomeSceneSample>();
    ASSERT_NE(samples, nullptr);

    // The way in is samples, school, page, and each back button undoes one step of it, ending at
    // home.
    tapAndSettle(card(samples->selector, "school"));
    auto* school = running<HomeSceneSchool>();
    ASSERT_NE(school, nullptr);
    EXPECT_EQ(cardNames(school->selector), (std::vector<std::string>{"content:school_shapes"}));
    tapAndSettle(card(school->selector, "school_shapes"));
    page = running<HomeSceneProjectPage>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(loadedIds(page), (std::vector<int32_t>{10004001}));
    tapAndSettle(page->getBackButton());
    school = running<HomeSceneSchool>();
    ASSERT_NE(school, nullptr);
    tapAndSettle(school->getBackButton());
    ASSERT_NE(running<HomeSceneSample>(), nullptr);
    tapAndSettle(running<HomeSceneSample>()->getBackButton());
    EXPECT_NE(running<HomeScene>(), nullptr);
}

TEST_F(HomeContentTabsTest, TheBadgesShowCountsWordsAndMedals) {
    ASSERT_NE(open<HomeSceneCourse>(HomeSceneCourse::createScene()), nullptr);   // the sprite sheet in use
    Settings::Content course = entry("c", Settings::COURSE, 5);
    course.color = "orange";
    struct Case {
        int stars;
        int earned;
        const char* count;
        bool medal;
    };
    // With 0 of 0 the course badge still shows a medal, as the earned stars reach the total. This
    // differs from isCompleted, which refuses an entry worth 0 stars.
    for (const Case& c : {Case{5, 5, "5/5", true}, Case{5, 4, "4/5", false}, Case{0, 0, "0/0", true}}) {
        course.stars = c.stars;
        engine::Node* badge = HomeSceneProjectPage::createCourseBadge(course, c.earned);
        auto* count = dynamic_cast<engine::Label*>(badge->getChildByName("count"));
        ASSERT_NE(count, nullptr);
        EXPECT_EQ(count->getString(), c.count);
        EXPECT_EQ(badge->getChildByName("medal") != nullptr, c.medal) << c.count;
    }
    Settings::Content quest = entry("q", Settings::QUEST, 3);
    quest.title = "Which way";
    engine::Node* star = HomeSceneProjectPage::createStarBadge(quest, 0);
    auto* word = dynamic_cast<engine::Label*>(star->getChildByName("word"));
    ASSERT_NE(word, nullptr);
    // A title of two words puts the second on the star, so "Which way" gives "way". A single word
    // such as "Maze" gives no word label at all.
    EXPECT_EQ(word->getString(), "way");
    EXPECT_EQ(star->getChildByName("medal"), nullptr);
    quest.title = "Maze";
    EXPECT_EQ(HomeSceneProjectPage::createStarBadge(quest, 3)->getChildByName("word"), nullptr);
    EXPECT_NE(HomeSceneProjectPage::createStarBadge(quest, 3)->getChildByName("medal"), nullptr);
    // A quest worth 0 stars gets no medal even though 0 of 0 is earned, the opposite of the course
    // badge above.
    quest.stars = 0;
    EXPECT_EQ(HomeSceneProjectPage::createStarBadge(quest, 0)->getChildByName("medal"), nullptr);
}

}  // namespace
