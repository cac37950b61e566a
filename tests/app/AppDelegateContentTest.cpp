/*
 * Checks which screen the application opens for a content name, and how it holds the project
 * manager and the music manager. The content tests fill the content map of Settings with entries
 * of each kind, put a known screen in front, call openContent and step one frame before looking at
 * the running screen, because a switch shows only then. The screen's class and its selectors tell
 * which kind was chosen, and the quiet flag is read back from the page. The last two tests need no
 * content and use the plain application fixture.
 */
#include "app/AppDelegate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/AppTestFixture.h"
#include "engine/base/Director.h"
#include "engine/testing/HeadlessDirector.h"
#include "foundation/Settings.h"
#include "home/HomeScene.h"
#include "home/HomeSceneAssignment.h"
#include "home/HomeSceneMine.h"
#include "home/HomeSceneProjectPage.h"
#include "home/HomeSceneShared.h"
#include "home/HomeSceneSharedProject.h"
#include "scenes/WelcomeStartScene.h"
#include "services/KDUser.h"
#include "store/KDProjectManager.h"
#include "ui/KDBaseScene.h"
#include "ui/KDBgmManager.h"

namespace {

class AppContentTest : public AppTest {
protected:
    // The order matters: the documents folder has to be set before the user folder is made in it,
    // and without a user folder every switch of scene is refused.
    void SetUp() override {
        AppTest::SetUp();
        useDocuments(scratch);
        addUserFolder("taro");
        addContent("assignments", Settings::MINE);
        addContent("mine", Settings::MINE);
        addContent("course1", Settings::COURSE);
        addContent("sample1", Settings::SAMPLE);
        addContent("school1", Settings::SCHOOL);
        addContent("collab1", Settings::COLLABORATION);
        addContent("works", Settings::SHARED);
        addContent("contest1", Settings::SHARED);
        addContent("quest1", Settings::QUEST);
        addContent("basic1", Settings::QUEST_BASIC);
        addContent("advanced1", Settings::QUEST_ADVANCED);
        // A type that openContent has no page for, so this entry is found in the map but still
        // ends at the home screen.
        addContent("odd", 42);
    }

    // Writes into the live Settings instance, so it has to run again if that instance is replaced.
    // An entry of the same name is overwritten.
    static void addContent(const std::string& name, int32_t type) {
        Settings::Content content;
        content.name = name;
        content.type = type;
        Settings::getInstance()->contentMap[name] = content;
    }

    // Opens the content from a home screen and returns the screen in front afterwards.
    KDBaseScene* open(const std::string& name, bool quiet) {
        // A fresh home screen for each call, so the page found afterwards cannot be left over from
        // the previous case.
        runScene(HomeScene::createScene());
        EXPECT_TRUE(app->openContent(name, quiet)) << name;
        engine::HeadlessDirector::stepFrames(1);
        return runningScreen();
    }
};

TEST_F(AppContentTest, ListContentsOpenThePageOfTheirKindWithTheirNameAsSelector) {
    using Kind = HomeSceneProjectPage::Kind;
    struct Case { const char* name; Kind kind; const char* sceneName; };
    // School and collaboration contents share the sample page, and the three quest types share the
    // quest page, so seven entries lead to three kinds.
    const Case cases[] = {{"course1", Kind::Course, "HomeSceneCourseProject"},
                          {"sample1", Kind::Sample, "HomeSceneSampleProject"},
                          {"school1", Kind::Sample, "HomeSceneSampleProject"},
                          {"collab1", Kind::Sample, "HomeSceneSampleProject"},
                          {"quest1", Kind::Quest, "HomeSceneQuestProject"},
                          {"basic1", Kind::Quest, "HomeSceneQuestProject"},
                          {"advanced1", Kind::Quest, "HomeSceneQuestProject"}};
    for (bool quiet : {true, false}) {
        for (const Case& c : cases) {
            KDBaseScene* screen = open(c.name, quiet);
            // The cast gives null both for a wrong screen and for no screen; the message below
            // tells the two apart.
            auto* page = dynamic_cast<HomeSceneProjectPage*>(screen);
            ASSERT_NE(page, nullptr) << c.name << " opened " << (screen ? screen->getSceneName() : "nothing");
            EXPECT_EQ(page->getKind(), c.kind) << c.name;
            EXPECT_STREQ(page->getSceneName(), c.sceneName);
            EXPECT_EQ(page->getSelectors(), std::vector<std::string>{c.name});
            EXPECT_EQ(page->isQuiet(), quiet) << c.name;
        }
    }
}

TEST_F(AppContentTest, OwnWorksAssignmentsAndSharedWorksHaveTheirOwnTabs) {
    EXPECT_NE(dynamic_cast<HomeSceneAssignment*>(open("assignments", true)), nullptr);

    auto* mine = dynamic_cast<HomeSceneMine*>(open("mine", true));
    ASSERT_NE(mine, nullptr);
    EXPECT_TRUE(mine->isQuiet());

    auto* shared = dynamic_cast<HomeSceneShared*>(open("works", true));
    ASSERT_NE(shared, nullptr);
    EXPECT_TRUE(shared->isQuiet());
    // The empty fields show that the tab opened this way carries no search or filter.
    EXPECT_EQ(shared->getTitle(), "");
    EXPECT_EQ(shared->getNickname(), "");
    EXPECT_EQ(shared->getReportToken(), "");
    EXPECT_TRUE(shared->getProjectIds().empty());

    // Every other shared content is a list of the shared works tab.
    for (bool quiet : {true, false}) {
        // This entry has the same type as "works", so the name alone decides between the tab and a
        // list in it.
        auto* contest = dynamic_cast<HomeSceneSharedProject*>(open("contest1", quiet));
        ASSERT_NE(contest, nullptr);
        EXPECT_EQ(contest->getSelectors(), std::vector<std::string>{"contest1"});
        EXPECT_EQ(contest->isQuiet(), quiet);
    }
}

TEST_F(AppContentTest, UnknownNameOrKindOpensANewHomeScreen) {
    // "missing" is not in the map at all, while "odd" is there with an unknown type; both take the
    // same fallback and still count as opened.
    for (const char* name : {"missing", "odd"}) {
        runScene(HomeScene::createScene());
        engine::Scene* before = engine::Director::getInstance()->getRunningScene();
        EXPECT_TRUE(app->openContent(name, false)) << name;
        engine::HeadlessDirector::stepFrames(1);
        // The screen was a home screen before too, so only the changed scene pointer proves that a
        // new one was opened.
        EXPECT_NE(engine::Director::getInstance()->getRunningScene(), before) << name;
        EXPECT_NE(dynamic_cast<HomeScene*>(runningScreen()), nullptr) << name;
    }
}

TEST_F(AppContentTest, RefusedSwitchIsTheResult) {
    // The welcome screen refuses a switch, and openContent must hand that refusal back.
    runScene(WelcomeStartScene::createScene());
    EXPECT_FALSE(app->openContent("course1", true));
    engine::HeadlessDirector::stepFrames(1);
    EXPECT_NE(dynamic_cast<WelcomeStartScene*>(runningScreen()), nullptr);
}

TEST_F(AppTest, ProjectManagerIsTheCurrentUsersAndMadeOnce) {
    useDocuments(scratch);
    app->setUsername("taro");
    KDProjectManager* manager = app->getProjectManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(app->getProjectManager(), manager);
    // The lookup by user has to find the manager the application made, not make a second one.
    EXPECT_EQ(KDProjectManager::forUser(app->getUser("taro")), manager);

    app->setUsername("hanako");
    EXPECT_NE(app->getProjectManager(), manager);
}

TEST_F(AppTest, BackgroundMusicManagerIsReleasedWithTheApplication) {
    EXPECT_EQ(app->bgmManager, nullptr);
    KDBgmManager* manager = KDBgmManager::create();
    manager->retain();   // the application's reference
    app->bgmManager = manager;
    app.reset();
    // Creation and retain make two references and the application gives one back. No frame has run
    // to drain the pool, so the pointer is still valid here.
    EXPECT_EQ(manager->getReferenceCount(), 1u);   // only the pending autorelease is left
}

}  // namespace
