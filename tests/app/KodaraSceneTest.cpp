// The coding scene over an application with a signed-in local user: its frame hooks run the open
// project's scripts, and its scene requests (another project opened in place, leaving) are carried out
// by the after-draw hook of the next frame.
#include "editor/KDOpenProjectRequests.h"
#include "editor/KDRunControl.h"
#include "editor/KodaraScene.h"

#include <gtest/gtest.h>

#include <string>

#include "editor/KDProgramEditor.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/testing/HeadlessDirector.h"
#include "engine/testing/SceneCapture.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDValue.h"
#include "foundation/KDVariable.h"
#include "home/HomeScene.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"
#include "app/AppTestFixture.h"
#include "support/FileFixtures.h"
#include "support/TestPaths.h"
#include "ui/KDButton.h"
#include "ui/KDTouchOwner.h"

namespace {

constexpr int32_t kFirst = 20000001;
constexpr int32_t kSecond = 20000002;
constexpr int64_t kStepsPerFrame = 1000000;

// A project whose one sprite counts in "n": 1 when it starts, 2 one frame later; with a project
// reference it then asks to open that project.
std::string countingDocument(const std::string& name, const std::string& opens = "") {
    const std::string openCall = opens.empty() ? "" : R"(,{"call":"@openProject","callArgs":[")" + opens + R"("]})";
    return R"({"attributes":{"include":["default"]},)"
           R"("background":{"attributes":{"id":"1","name":""},"id":"10000001","instances":[{"x":"0","y":"0","z":"0"}]},)"
           R"("characters":[{"attributes":{"id":"10000001","name":")" + name + R"("},)"
           R"("images":[{"id":"10000001","sizeX":"40","sizeY":"30"}],"programs":[)"
           R"({"attributes":{"blockType":"defineVariable","definitionId":"$n","label":"n"}},)"
           R"({"attributes":{"type":"program","x":"10","y":"10"},"program":[{"call":"~onStart","callArgs":[]},)"
           R"({"call":"@setVariable","callArgs":["$n","1"]},{"call":"@sleep","callArgs":["0"]},)"
           R"({"call":"@setVariable","callArgs":["$n","2"]})" + openCall + R"(]}],)"
           R"("instances":[{"x":"400","y":"200","z":"1"}]}]})";
}

class KodaraSceneTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        startAsUser("taro");
        writeProject(kFirst, "Cat");
        writeProject(kSecond, "Dog");
    }

    // A project folder with its document and its row in the user's projects database.
    void writeProject(int32_t id, const std::string& spriteName, const std::string& opens = "") {
        testing_support::writeFile(KDProjectPaths::getProjectDirectory(id, "projects") + "/project.json",
                                   countingDocument(spriteName, opens));
        KDProjectDatabase* database = app->getProjectManager()->projectDatabase;
        ASSERT_NE(database, nullptr);
        KDProjectDatabase::Project row;
        row.id = id;
        row.name = spriteName + " project";
        database->insertProject(row);
    }

    KodaraScene* open(int32_t id) {
        engine::Scene* scene = KodaraScene::createScene(KDProjectRef::create(id, "project"));
        runScene(scene);
        // A frame steps the scripts until each waits, however slow the machine: the frames counted here
        // are the scripts' own, not whatever a 15 ms budget allows under load.
        if (currentKodaraScene) currentKodaraScene->getScriptRunner().setStepBudget(kStepsPerFrame);
        return currentKodaraScene;
    }

    static KDCharacter* sprite(KodaraScene* coding) {
        const std::vector<KDCharacter*>& characters = coding->editor->getCharacters();
        return characters.size() > 1 ? characters[1] : nullptr;
    }

    static std::string counted(KodaraScene* coding) {
        KDCharacter* character = sprite(coding);
        if (!character || character->instances.empty()) return "";
        return (*character->instances.begin())->getVariable("n")->getText();
    }

    static void step(int frames = 1) { engine::HeadlessDirector::stepFrames(frames); }
};

TEST_F(KodaraSceneTest, ItsFrameHooksRunTheProjectsScriptsOnlyWhileItIsOnScreen) {
    KodaraScene* coding = open(kFirst);
    ASSERT_NE(coding, nullptr);
    ASSERT_NE(coding->editor, nullptr);
    EXPECT_EQ(coding->project->id, kFirst);

    int touchMarker = 0;
    touchOwner = &touchMarker;
    ASSERT_TRUE(coding->editor->runPrograms(true));
    step();
    EXPECT_EQ(touchOwner, nullptr);
    EXPECT_EQ(counted(coding), "1");
    step();   // the scene's update counts the frame for the wait
    EXPECT_EQ(counted(coding), "2");

    // A screen pushed on top takes the hooks away; coming back puts them back.
    engine::Director* director = engine::Director::getInstance();
    director->pushScene(HomeScene::createScene());
    step();
    coding->editor->stopPrograms();
    KDInstance* counter = *sprite(coding)->instances.begin();
    counter->setVariable("n", KDValue::create()->setString("0"));
    coding->editor->runPrograms(true);
    step(2);
    EXPECT_EQ(counted(coding), "0");
    director->popScene();
    step(2);
    EXPECT_EQ(counted(coding), "2");
}

TEST_F(KodaraSceneTest, TheRunAndStopButtonsRunAndStopTheProject) {
    KodaraScene* coding = open(kFirst);
    ASSERT_NE(coding, nullptr);
    ASSERT_NE(coding->playButton, nullptr);
    EXPECT_EQ(coding->playButton->getTag(), 1102);
    EXPECT_EQ(coding->stopButton->getTag(), 1103);
    coding->playButton->notifyTapped();
    EXPECT_EQ(coding->editor->run().mode(), KDRunControl::FullRun);
    step(2);
    EXPECT_EQ(counted(coding), "2");
    coding->stopButton->notifyTapped();
    EXPECT_EQ(coding->editor->run().mode(), KDRunControl::Idle);

    // Stop while idle brings a sprite lying wholly outside the stage back and makes it opaque.
    KDInstance* counter = *sprite(coding)->instances.begin();
    counter->setPosition(engine::Vec2(5000, -3000));
    counter->setVariable("alpha", KDValue::create()->setNumber(false, 40));
    coding->stopButton->notifyTapped();
    EXPECT_LT(counter->m_x - counter->m_width / 2, 800.0f);   // a part of it shows again
    EXPECT_GT(counter->m_y + counter->m_height / 2, 0.0f);
    EXPECT_EQ(counter->getVariable("alpha")->getNumber(), 255);

    // Nothing runs once the scene is leaving.
    coding->exitRequested = true;
    coding->playButton->notifyTapped();
    EXPECT_EQ(coding->editor->run().mode(), KDRunControl::Idle);
}

TEST_F(KodaraSceneTest, Screenshot) {
    engine::SceneCapture capture(1600, 862);
    ASSERT_TRUE(capture.isValid());
    KodaraScene* coding = open(kFirst);
    ASSERT_NE(coding, nullptr);
    step(2);
    ASSERT_TRUE(capture.grab());
    ASSERT_TRUE(capture.writePNG(testing_support::scratchDir() + "/coding-scene.png"));
    // The run button stands in its corner over the screen's grey.
    engine::Vec2 corner = coding->playButton->getParent()->convertToWorldSpace(coding->playButton->getPosition());
    EXPECT_FALSE(engine::SceneCapture::near(capture.pixelAtPoint(corner), engine::Color4B(237, 237, 237, 255), 10));
}

TEST_F(KodaraSceneTest, AnotherProjectOpensInPlaceAndRunsWhenAskedDuringARun) {
    KodaraScene* coding = open(kFirst);
    ASSERT_NE(coding, nullptr);
    KDProgramEditor* first = coding->editor;
    ASSERT_TRUE(first->runPrograms(true));
    step();

    coding->projectToOpen = kSecond;
    coding->runAfterOpen = true;
    step();
    EXPECT_EQ(currentKodaraScene, coding);
    ASSERT_NE(coding->editor, nullptr);
    EXPECT_NE(coding->editor, first);
    EXPECT_EQ(coding->project->id, kSecond);
    EXPECT_EQ(coding->projectToOpen, 0);
    EXPECT_FALSE(coding->runAfterOpen);
    EXPECT_EQ(sprite(coding)->getName(), "Dog");
    EXPECT_EQ(coding->editor->run().mode(), KDRunControl::FullRun);
    step(2);
    EXPECT_EQ(counted(coding), "2");

    // Without the run flag the project opens idle.
    coding->projectToOpen = kFirst;
    step();
    EXPECT_EQ(coding->project->id, kFirst);
    EXPECT_EQ(coding->editor->run().mode(), KDRunControl::Idle);
    EXPECT_FALSE(coding->exitRequested);
}

TEST_F(KodaraSceneTest, AProgramThatOpensAnotherProjectStartsItAtTheNextFrame) {
    writeProject(kFirst, "Cat", "@project:20000002");
    KodaraScene* coding = open(kFirst);
    ASSERT_NE(coding, nullptr);
    coding->editor->openRequests().setOpenTime(coding->editor->openRequests().openTime() - 2);   // past the first second: no question first
    ASSERT_TRUE(coding->editor->runPrograms(true));
    step(2);   // the request comes in the second frame and is carried out at its end
    EXPECT_EQ(coding->project->id, kSecond);
    ASSERT_NE(coding->editor, nullptr);
    EXPECT_EQ(sprite(coding)->getName(), "Dog");
    EXPECT_EQ(coding->editor->run().mode(), KDRunControl::FullRun);
    step(2);
    EXPECT_EQ(counted(coding), "2");
    EXPECT_FALSE(coding->exitRequested);
}

TEST_F(KodaraSceneTest, ReloadingOpensTheSameProjectAgainInANewEditor) {
    KodaraScene* coding = open(kFirst);
    ASSERT_NE(coding, nullptr);
    KDProgramEditor* before = coding->editor;
    coding->reloadScene();
    EXPECT_EQ(coding->projectToOpen, kFirst);
    step();
    ASSERT_NE(coding->editor, nullptr);
    EXPECT_NE(coding->editor, before);
    EXPECT_EQ(coding->project->id, kFirst);
}

TEST_F(KodaraSceneTest, AProjectThatIsNotFoundLeavesTheSceneAFrameLater) {
    KodaraScene* coding = open(kFirst);
    ASSERT_NE(coding, nullptr);
    coding->projectToOpen = 20000099;
    coding->runAfterOpen = true;
    step();
    EXPECT_TRUE(coding->exitRequested);
    EXPECT_EQ(coding->editor, nullptr);
    EXPECT_EQ(coding->projectToOpen, 0);
    EXPECT_FALSE(coding->runAfterOpen);
    EXPECT_EQ(coding->project->id, kFirst);

    // Leaving asks the application for the project's home content, which it records here; the frame after
    // puts it on screen.
    step(3);
    EXPECT_EQ(currentKodaraScene, nullptr);
    EXPECT_NE(dynamic_cast<HomeScene*>(runningScreen()), nullptr);
}

TEST_F(KodaraSceneTest, AProjectThatCannotBeLoadedLeavesAtTheFirstFrame) {
    KDFileUtils::removePath(KDProjectPaths::getProjectDirectory(kSecond, "projects") + "/project.json");
    KodaraScene* coding = open(kSecond);
    ASSERT_NE(coding, nullptr);
    EXPECT_TRUE(coding->exitRequested);
    step(3);
    EXPECT_EQ(currentKodaraScene, nullptr);
    EXPECT_NE(dynamic_cast<HomeScene*>(runningScreen()), nullptr);
}

TEST_F(KodaraSceneTest, AScreenGoneBeforeItCameOnTakesItsFrameHooksWithIt) {
    // As a screen that could not load is replaced while it still fades in: it never enters nor exits.
    KodaraScene::createScene(KDProjectRef::create(kFirst, "project"));
    ASSERT_NE(currentKodaraScene, nullptr);
    step();   // the unused scene goes with the autoreleased objects
    EXPECT_EQ(currentKodaraScene, nullptr);
    step(2);  // no hook of the gone scene runs
}

TEST_F(KodaraSceneTest, RequestsWaitWhileTheSceneIsCaptured) {
    KodaraScene* coding = open(kFirst);
    ASSERT_NE(coding, nullptr);
    engine::Scene* next = HomeScene::createScene();
    EXPECT_TRUE(app->switchToScene(next));
    EXPECT_EQ(coding->nextScene, next);
    coding->capturing = true;
    coding->projectToOpen = kSecond;
    step(3);
    EXPECT_EQ(currentKodaraScene, coding);
    EXPECT_EQ(coding->project->id, kFirst);

    // Once the capture is over the open request goes first; the recorded scene follows a frame later.
    coding->capturing = false;
    step();
    EXPECT_EQ(coding->project->id, kSecond);
    step(2);
    EXPECT_EQ(engine::Director::getInstance()->getRunningScene(), next);
    EXPECT_EQ(currentKodaraScene, nullptr);
}

TEST_F(KodaraSceneTest, RestoreStandsBesideSeparateOnlyWhenThereIsSomethingToRestore) {
    std::string puzzle = countingDocument("Cat");
    const std::string include = R"("attributes":{"include":["default"]})";
    puzzle.replace(puzzle.find(include), include.size(), R"("attributes":{"canScrap":"1","include":["default"]})");
    testing_support::writeFile(KDProjectPaths::getProjectDirectory(kFirst, "projects") + "/project.json", puzzle);
    for (bool restorable : {false, true}) {
        KDProjectRef* record = KDProjectRef::create(kFirst, "project");
        record->restorable = restorable;
        runScene(KodaraScene::createScene(record));
        KodaraScene* coding = currentKodaraScene;
        ASSERT_NE(coding, nullptr);
        ASSERT_NE(coding->buildButton, nullptr);
        // Before a run, and again once a run has hidden the header and its stop has brought it back.
        for (const char* when : {"opened", "after a run"}) {
            EXPECT_EQ(coding->scrapButton->getPositionY(), 35.0f) << when;
            EXPECT_EQ(coding->buildButton->getPositionY(), restorable ? 35.0f : KDBaseScene::HIDDEN_Y)
                << restorable << when;
            EXPECT_EQ(coding->buildButton->isVisible(), restorable) << when;
            coding->onRunTapped();
            step();
            coding->onStopTapped();
            step();
        }
    }
}

}  // namespace
