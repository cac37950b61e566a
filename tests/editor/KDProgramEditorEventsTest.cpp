// The program editor's answers to events outside ordinary editing: a program's request to open another
// project with its dialogs and the waiting script, new sprites and changed images coming back from the
// pose editor, aligned programs and the block-limit question, and the brightness overlay.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/KDEditorChrome.h"
#include "editor/KDEditorSprites.h"
#include "editor/KDOpenProjectRequests.h"
#include "editor/KDProgramEditorFixture.h"
#include "editor/KDProjectDocument.h"
#include "editor/KDRunControl.h"
#include "editor/KDScreenOpener.h"
#include "editor/KodaraScene.h"
#include "engine/2d/Label.h"
#include "engine/2d/Layer.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/testing/HeadlessDirector.h"
#include "engine/testing/SceneCapture.h"
#include "engine/textures/SpriteFrameCache.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDTimeUtils.h"
#include "foundation/Settings.h"
#include "model/KDBlockMeasurers.h"
#include "platform/PlatformFunctions.h"
#include "services/KDHttpClient.h"
#include "services/KDUser.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"
#include "store/KDStoreServerSide.h"
#include "support/FakeHttpServer.h"
#include "support/FakeServerConnection.h"
#include "support/FileFixtures.h"
#include "support/FrameStepping.h"
#include "support/TestAppContext.h"
#include "support/ZipFixtures.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"

using editor_test::KDProgramEditorFixture;

using testing_support::stepFramesUntil;

namespace {

// Each test starts with an empty project open in the editor and one script of its own.
// openProject() runs the built-in on that script, and the tests then read the outcome from three
// places: the editor's dialog, the pending project and script in openRequests(), and whether the
// script waits.
class KDProgramEditorEventsTest : public KDProgramEditorFixture {
protected:
    void SetUp() override {
        // The order matters: the base fixture comes first, then the clock is saved and fixed, and
        // only then is the project opened, so that the opening already runs on the fixed time.
        KDProgramEditorFixture::SetUp();
        // The editor's first second is counted in whole seconds: a fixed clock keeps a tick out of the test.
        savedMockTime = Settings::getInstance()->mockTime;
        Settings::getInstance()->mockTime = 1700000000;
        open(document("[]"));
        // A failure here leaves SetUp() before the script exists. TearDown() still runs, which is
        // why it checks script for null.
        ASSERT_TRUE(loaded);
        script = KDProcessor::create();
        // Holds a reference of the test's own, since nothing else here keeps the script while
        // frames are stepped. TearDown() gives it back.
        script->retain();
    }
    void TearDown() override {
        // The coding scene goes first, while the editor that points to it can still be told to let
        // go of it. The application follows, then the project, and the clock is put back only
        // after they are gone.
        closeCodingScene();
        useApplication(false);
        close();
        if (script) script->release();
        Settings::getInstance()->mockTime = savedMockTime;
        KDProgramEditorFixture::TearDown();
    }

    // Calls the built-in the way a running block would, with one string argument and the script's
    // current frame, but without any program in the project. The effects show on the script at
    // once, as no frame has to be stepped.
    void openProject(const std::string& reference) {
        const KDBuiltinTable::Builtin* builtin = KDBuiltinTable::find("@openProject");
        // Ends only this helper, not the calling test, so the test's own checks still run and fail
        // after it.
        ASSERT_NE(builtin, nullptr);
        std::vector<KDValue*> arguments{KDValue::create()->setString(reference)};
        (*builtin)(script, "@openProject", arguments, script->getCurrentFrame());
    }
    // Within the editor's first second, or long after it.
    void firstSecond(bool within) { editor->openRequests().setOpenTime(currentTimeSeconds() - (within ? 0 : 5)); }

    // The buttons of the editor's dialog in their row order.
    std::vector<KDButton*> buttons() const {
        std::vector<KDButton*> found;
        // Without a dialog the row is empty, so a size check in a test fails cleanly instead of
        // reading a null dialog.
        if (!editor->primaryDialog) return found;
        for (engine::Node* child : editor->primaryDialog->content->getChildren()) {
            if (auto* button = dynamic_cast<KDButton*>(child)) found.push_back(button);
        }
        // The order of the children need not be the order on the screen. Sorted by x, index 0 is
        // the leftmost button: "Yes" is 0 and "No" is 1 in the open question, and a lone "OK" is
        // 0.
        std::sort(found.begin(), found.end(),
                  [](KDButton* a, KDButton* b) { return a->getPositionX() < b->getPositionX(); });
        return found;
    }
    // Taps the button at this place of the row, counted from the left. The row is read anew on
    // each call, because a tap may close the dialog and with it the buttons found earlier.
    void press(size_t index) {
        std::vector<KDButton*> row = buttons();
        ASSERT_LT(index, row.size());
        row[index]->notifyTapped();
    }
    // No dialog and a dialog without a title label both give an empty string, so comparing with
    // "Open" or "Error" also proves that a dialog shows.
    std::string dialogTitle() const {
        KDDialogBox* box = editor->primaryDialog;
        return box && box->titleLabel ? box->titleLabel->getString() : "";
    }
    std::string dialogMessage() const {
        KDDialogBox* box = editor->primaryDialog;
        return box && box->messageLabel ? box->messageLabel->getString() : "";
    }
    // Looks for the text anywhere within a line. The tests that use it call captureLog() before
    // the request whose line they expect.
    bool loggedText(const std::string& text) const {
        return std::any_of(logLines.begin(), logLines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    // An application object whose user data (no user signed in) lies in the scratch folder, so that local
    // project folders are found.
    void useApplication(bool on) {
        // Turning it off when no application was made does nothing, so TearDown() can call this
        // for every test.
        if (!on) {
            app.reset();
            return;
        }
        app = std::make_unique<TestAppContext>();
        app->setUserDataDirectory(scratch() + "/userdata");
    }
    // The test's scratch folder, beside the project folder (asking for it anew would empty it).
    std::string scratch() const { return std::filesystem::path(folder).parent_path().string(); }
    // The path depends on the user data directory, so useApplication(true) has to come first.
    // Tests that need the folder create it themselves; leaving it out is how a test gets a project
    // that cannot be opened.
    std::string localProjectFolder(int32_t id) { return KDProjectPaths::getProjectDirectory(id, "projects"); }
    // The coding scene the editor records its open requests on; its frame hooks stay off.
    KodaraScene* useCodingScene() {
        // The return value is a plain engine scene. The KodaraScene that carries projectToOpen and
        // runAfterOpen is reached through currentKodaraScene, which is why both are used below.
        codingScene = KodaraScene::createScene();
        // The director does not run this scene, so this reference is what keeps it until
        // closeCodingScene().
        codingScene->retain();
        // Cleared after the scene is made, so that hooks set during its creation are removed too
        // and do not run in the frames a test steps.
        engine::Director::getInstance()->setOnBeforeDrawScene(nullptr);
        engine::Director::getInstance()->setOnAfterDrawScene(nullptr);
        editor->setScene(currentKodaraScene);
        return currentKodaraScene;
    }
    void closeCodingScene() {
        // Tests that made no coding scene pass through here as well, since TearDown() calls this
        // every time.
        if (!codingScene) return;
        // The editor drops its pointer before the release below, which may destroy the scene.
        if (editor) editor->setScene(nullptr);
        codingScene->release();
        codingScene = nullptr;
    }

    // Retained by SetUp(); null only if SetUp() stopped early.
    KDProcessor* script = nullptr;
    int64_t savedMockTime = 0;   // the settings' mock time before the test
    // Null until useApplication(true). Without it no user data directory is set for local project
    // folders.
    std::unique_ptr<TestAppContext> app;
    // Retained by useCodingScene() and released by closeCodingScene(); null when a test uses no
    // coding scene.
    engine::Scene* codingScene = nullptr;
};

// Follows one request through its question. The reference "@project:20000002:30000005" yields a
// record stored under 20000002 with 30000005 as its shared id. While the question shows, that
// record and the script are pending; "No" clears both, and the script goes on without opening
// anything.
TEST_F(KDProgramEditorEventsTest, WithinTheFirstSecondTheOpenQuestionComesFirstAndNoLetsTheScriptGoOn) {
    captureLog();
    firstSecond(true);
    openProject("@project:20000002:30000005");
    ASSERT_EQ(editor->openRequests().projectRefs().count(20000002), 1u);
    KDProjectRef* asked = editor->openRequests().projectRefs().at(20000002);
    EXPECT_EQ(asked->sharedProjectId, 30000005);
    EXPECT_EQ(dialogTitle(), "Open");
    EXPECT_NE(dialogMessage().find("Are you sure to open"), std::string::npos);
    ASSERT_EQ(buttons().size(), 2u);
    // The question also carries a stop button, apart from the two answers counted above.
    EXPECT_NE(editor->primaryDialog->stopButton, nullptr);
    EXPECT_EQ(editor->openRequests().pendingProject(), asked);
    EXPECT_EQ(editor->openRequests().pendingScript(), script);
    EXPECT_TRUE(script->isWaiting());

    openProject("@project:20000003");   // a second request while the first waits
    EXPECT_TRUE(loggedText("skip open project"));
    // The second request leaves the first in place: project 20000003 does not become the pending
    // one.
    EXPECT_EQ(editor->openRequests().pendingProject(), asked);

    press(1);   // "No"
    EXPECT_EQ(editor->primaryDialog, nullptr);
    EXPECT_EQ(editor->openRequests().pendingProject(), nullptr);
    EXPECT_EQ(editor->openRequests().pendingScript(), nullptr);
    EXPECT_FALSE(script->isWaiting());
    EXPECT_EQ(editor->openRequests().projectRefs().count(20000002), 1u);   // the record stays known

    size_t known = editor->openRequests().projectRefs().size();
    // The project is already known, so the 999 in the reference is not taken over. The number of
    // records stays the same and the shared id remains 30000005.
    openProject("@project:20000002:999");   // asks with the same record
    EXPECT_EQ(editor->openRequests().pendingProject(), asked);
    EXPECT_EQ(editor->openRequests().projectRefs().size(), known);
    EXPECT_EQ(asked->sharedProjectId, 30000005);
}

TEST_F(KDProgramEditorEventsTest, ALocalProjectIsRecordedOnTheCodingSceneAndRunsWhenThisOneRanInFull) {
    // Opening a local project means leaving its id on the coding scene; the editor does not switch
    // projects itself here. The test goes through the question once and then twice without it,
    // idle and during a full run.
    useApplication(true);
    KodaraScene* coding = useCodingScene();
    ASSERT_NE(coding, nullptr);
    // The folder alone is enough for the project to count as present. The test below leaves it out
    // and gets the error dialog.
    KDFileUtils::createDirectory(localProjectFolder(20000002));

    // "Yes" in the first second asks again as if a second had passed.
    firstSecond(true);
    int64_t opened = editor->openRequests().openTime();
    openProject("@project:20000002");
    ASSERT_EQ(dialogTitle(), "Open");
    // While the question shows, nothing is recorded yet.
    EXPECT_EQ(coding->projectToOpen, 0);
    press(0);
    // "Yes" moves the open time back by one second and makes the request again. With the clock
    // fixed at 1700000000, the open time becomes 1699999999, one second has passed, and the
    // question is not asked a second time.
    EXPECT_EQ(editor->openRequests().openTime(), opened - 1);
    EXPECT_EQ(editor->primaryDialog, nullptr);
    EXPECT_EQ(coding->projectToOpen, 20000002);
    EXPECT_FALSE(coding->runAfterOpen);
    EXPECT_EQ(editor->openRequests().pendingProject(), nullptr);
    EXPECT_FALSE(script->isWaiting());

    // After the first second no question; during a full run the new project runs once open.
    for (KDRunControl::RunMode mode : {KDRunControl::Idle, KDRunControl::FullRun}) {
        // Cleared in each round, so that the id found below was recorded by this round's request
        // and not by an earlier one.
        coding->projectToOpen = 0;
        firstSecond(false);
        // Sets only the mode, without starting programs. The request reads it to decide whether
        // the next project runs once open.
        editor->run().setMode(mode);
        openProject("@project:20000002");
        EXPECT_EQ(editor->primaryDialog, nullptr);
        EXPECT_EQ(coding->projectToOpen, 20000002);
        EXPECT_EQ(coding->runAfterOpen, mode == KDRunControl::FullRun);
        EXPECT_FALSE(script->isWaiting());
    }
    // The mode was set by hand, so it is also put back by hand before the fixture closes the
    // project.
    editor->run().setMode(KDRunControl::Idle);
}

// Both references end in the same dialog, though for different reasons. Unlike the open question,
// this dialog comes after the attempt has failed, and the request stays pending until "OK" so that
// the script does not run on behind the message.
TEST_F(KDProgramEditorEventsTest, WhatCannotBeOpenedShowsTheErrorDialogAndTheScriptWaitsForOK) {
    useApplication(true);
    KodaraScene* coding = useCodingScene();
    // A local project without its folder; a work on the server while nobody is signed in.
    for (const char* reference : {"@project:20000007", "@project:30000005"}) {
        SCOPED_TRACE(reference);
        // Five seconds after opening no question comes first, so the dialog checked below is the
        // error itself.
        firstSecond(false);
        openProject(reference);
        EXPECT_EQ(dialogTitle(), "Error");
        EXPECT_NE(dialogMessage().find("Failed to open"), std::string::npos);
        ASSERT_EQ(buttons().size(), 1u);
        EXPECT_NE(editor->primaryDialog->stopButton, nullptr);
        EXPECT_TRUE(script->isWaiting());
        EXPECT_NE(editor->openRequests().pendingProject(), nullptr);
        press(0);   // "OK"
        EXPECT_EQ(editor->primaryDialog, nullptr);
        EXPECT_EQ(editor->openRequests().pendingProject(), nullptr);
        EXPECT_FALSE(script->isWaiting());
        EXPECT_EQ(coding->projectToOpen, 0);
    }
}

// Three ways out of the open question other than its answers. Each has to clear the pending
// project and script and let the script go on; otherwise later requests would be skipped as if one
// were still waiting.
TEST_F(KDProgramEditorEventsTest, StoppingOrAnyClosingOfTheDialogReleasesTheRequest) {
    struct Case {
        const char* how;
        std::function<void()> release;
        // Whether the dialog is still there one frame after the release. Stopping the programs
        // frees the request but leaves the dialog standing.
        bool dialogStays;
    };
    const Case cases[] = {
        {"the programs stop", [this] { editor->stopPrograms(); }, true},
        {"the dialog's stop button", [this] { editor->primaryDialog->stopButton->notifyTapped(); }, false},
        {"another script's completion closes the editor's dialog", [] { KDProcessor::closeEditorDialog(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        firstSecond(true);
        openProject("@project:20000002");
        ASSERT_NE(editor->primaryDialog, nullptr);
        ASSERT_TRUE(script->isWaiting());
        c.release();
        // The request is checked before any frame is stepped, so it has to be released within the
        // call itself. Only the closing of the dialog may take until the next frame.
        EXPECT_EQ(editor->openRequests().pendingProject(), nullptr);
        EXPECT_EQ(editor->openRequests().pendingScript(), nullptr);
        EXPECT_FALSE(script->isWaiting());
        engine::HeadlessDirector::stepFrames(1);   // the stop button closes its dialog on the next turn
        EXPECT_EQ(editor->primaryDialog != nullptr, c.dialogStays);
        // Removes the dialog that the first case leaves open; the next case's request would
        // otherwise be dropped because a dialog shows.
        editor->closeDialog();
    }
}

// The editor shows one question at a time. When the open question is refused, the request has to
// be given up at once, since no button could ever release the script.
TEST_F(KDProgramEditorEventsTest, ARequestWhileAnotherDialogShowsIsDroppedAndTheScriptGoesOn) {
    captureLog();
    ASSERT_TRUE(editor->showDialog("Busy", "another question", [](int) {}, {"OK"}));
    firstSecond(true);
    openProject("@project:20000002");
    // The log names the title of the dialog that was refused, not of the one that shows.
    EXPECT_TRUE(loggedText("ignore: title=Open"));
    EXPECT_EQ(editor->openRequests().pendingProject(), nullptr);
    EXPECT_FALSE(script->isWaiting());
    // The earlier dialog is left as it was.
    EXPECT_EQ(dialogTitle(), "Busy");
}

// Draws the open question over a light backdrop, writes it to a PNG in the scratch folder, and
// checks one pixel to prove that the surroundings are darkened.
TEST_F(KDProgramEditorEventsTest, Screenshot) {
    engine::SceneCapture capture(1600, 862);
    ASSERT_TRUE(capture.isValid());
    // The sprite sheet below is named by a relative path, so the resource root has to be set
    // before it is loaded.
    engine::FileUtils::getInstance()->setDefaultResourceRootPath(testing_support::sourceDir() + "/resources/");
    ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("spritesheet/spritesheet-kuvo.plist"));
    // Placed at order -1, behind the editor, to give the corner a known colour before dimming.
    scene->addChild(engine::LayerColor::create(engine::Color4B(250, 248, 240, 255), 800, 431), -1);
    firstSecond(true);
    openProject("@project:20000002");
    ASSERT_NE(editor->primaryDialog, nullptr);
    engine::HeadlessDirector::stepFrames(2);
    ASSERT_TRUE(capture.grab());
    ASSERT_TRUE(capture.writePNG(scratch() + "/open-project-dialog.png"));
    // The window is dimmed around the dialog.
    engine::Color4B corner = capture.pixelAtPoint(engine::Vec2(20, 20));
    // The corner lies outside the dialog. Were the window not dimmed, the pixel would still be
    // near the backdrop's (250, 248, 240).
    EXPECT_FALSE(engine::SceneCapture::near(corner, engine::Color4B(250, 248, 240, 255), 20));
}

// ---- aligned programs

class KDProgramEditorAlignTest : public KDProgramEditorFixture {
protected:
    void SetUp() override {
        KDProgramEditorFixture::SetUp();
        // The expected column is computed from block sizes, which the alignment test requires to
        // be greater than zero. The measurers are therefore in place before a project is opened
        // and are removed again in TearDown().
        KDBlockMeasurers::install();
    }
    void TearDown() override {
        KDBlockMeasurers::uninstall();
        KDProgramEditorFixture::TearDown();
    }
    // A program of the event whose top block stands at y, hidden from levels below hideLevel.
    static std::string programAt(const std::string& event, float y, int hideLevel, const std::string& calls) {
        // Rewrites the first "y":"0" of the program's text, which is 7 characters long. For y =
        // 100 and hideLevel = 0 it becomes "y":"100","hideLevel":"0". A fraction of y is cut off,
        // and if the text held no such attribute, replace() would throw.
        std::string text = program(event, calls);
        std::string place = R"("y":")" + std::to_string(static_cast<int>(y)) + R"(","hideLevel":")" +
                            std::to_string(hideLevel) + R"(")";
        return text.replace(text.find(R"("y":"0")"), 7, place);
    }
    // Looks in the sprite 10000001. The blocks belong to the open project, so ask again after each
    // open().
    KDBlock* programOf(const std::string& event) { return handlerOf(editor->findCharacter(10000001), event); }
};

// The programs start at heights 500, 300, 100 and -50, and the column must keep that order from
// top to bottom. The one at 500 has hideLevel 1: a student's alignment skips it and leaves it
// where it is, while a teacher's puts it first.
TEST_F(KDProgramEditorAlignTest, ProgramsStandInOneColumnTopFirstAndStudentsLeaveHiddenOnesAlone) {
    std::string programs = "[" + programAt("~onStart", 100, 0, call("@record", R"("a")") + "," + call("@record", R"("b")")) +
                           "," + programAt("~go", -50, 0, call("@record", R"("c")")) + "," +
                           programAt("~onTap", 300, 0, "") + "," + programAt("~msg", 500, 1, call("@record", R"("d")")) +
                           "]";
    for (KDUserLevel level : {KDUserLevel::Student, KDUserLevel::Teacher}) {
        SCOPED_TRACE(static_cast<int>(level));
        // The level is set before the project is opened, so that opening and aligning both see the
        // same one.
        user.level = level;
        open(document(programs));
        ASSERT_TRUE(loaded);
        KDCharacter* cat = editor->findCharacter(10000001);
        // Kept as a copy, because aligning may change the block's own position.
        engine::Vec2 hiddenBefore = programOf("~msg")->position;
        editor->sprites().rearrangePrograms(cat);

        std::vector<KDBlock*> order{programOf("~onTap"), programOf("~onStart"), programOf("~go")};
        if (level != KDUserLevel::Student) order.insert(order.begin(), programOf("~msg"));
        // The column starts at (20, -20) and grows downwards. Each next program stands 20 below
        // the bottom edge of the last block: with a last block at -20 that is 30 high, the next
        // top block is at -20 - 30 - 20 = -70.
        float y = -20;
        float width = 0;
        for (KDBlock* top : order) {
            EXPECT_FLOAT_EQ(top->position.x, 20);
            EXPECT_FLOAT_EQ(top->position.y, y);
            EXPECT_TRUE(top->hasPosition);
            KDBlock* last = top->getLast();
            EXPECT_GT(last->size.height, 0);
            y = last->position.y - last->size.height - 20;
            // Only the top and the last block of each program are measured here, which suffices
            // for these programs of at most three blocks.
            width = std::max({width, top->size.width, last->size.width});
        }
        if (level == KDUserLevel::Student) {
            EXPECT_EQ(programOf("~msg")->position, hiddenBefore);
        }
        ASSERT_NE(cat->editorGeometry, nullptr);
        EXPECT_FLOAT_EQ(cat->editorGeometry->scale, 1);
        EXPECT_FLOAT_EQ(cat->editorGeometry->scrollX, 0);
        EXPECT_FLOAT_EQ(cat->editorGeometry->scrollY, editor->getContentSize().height);
        EXPECT_FLOAT_EQ(cat->editorGeometry->width, width);
        // After the loop y is where one more program would stand, so the stored height is negative
        // and includes the gap below the last program.
        EXPECT_FLOAT_EQ(cat->editorGeometry->height, y);
    }
}

// The sprite may hold one "@record" block but has two, so runPrograms() returns false and asks
// instead of running. "Yes" aligns the sprite's programs and selects it; "No" only closes the
// question.
TEST_F(KDProgramEditorAlignTest, YesToTheBlockLimitQuestionAlignsTheSpriteAndMakesItCurrent) {
    std::string limited = R"({"attributes":{},"background":{"attributes":{"id":"1"}},"characters":[)"
                          R"({"attributes":{"id":"10000001","name":"Cat"},"maxblocks":{"@record":"1"},"programs":[)" +
                          programAt("~onStart", 80, 0, call("@record", R"("a")") + "," + call("@record", R"("b")")) +
                          "]}]}";
    // The row is sorted from the left, so index 1 is "No" and index 0 is "Yes". The project is
    // opened afresh for each answer.
    for (size_t answer : {1u, 0u}) {   // "No", then "Yes"
        SCOPED_TRACE(answer);
        open(limited);
        ASSERT_TRUE(loaded);
        KDCharacter* cat = editor->findCharacter(10000001);
        // No sprite is current beforehand, so if the cat is current afterwards, the answer made it
        // so.
        editor->sprites().setCurrentCharacter(nullptr, false);
        EXPECT_FALSE(editor->runPrograms(false));
        ASSERT_NE(editor->primaryDialog, nullptr);
        std::vector<KDButton*> row;
        for (engine::Node* child : editor->primaryDialog->content->getChildren()) {
            if (auto* button = dynamic_cast<KDButton*>(child)) row.push_back(button);
        }
        std::sort(row.begin(), row.end(), [](KDButton* a, KDButton* b) { return a->getPositionX() < b->getPositionX(); });
        ASSERT_EQ(row.size(), 2u);
        row[answer]->notifyTapped();
        EXPECT_EQ(editor->primaryDialog, nullptr);
        KDBlock* top = programOf("~onStart");
        // Comparing with answer == 0 checks both directions: after "Yes" the program stands at the
        // head of the column, and after "No" it must not.
        EXPECT_EQ(top->position == engine::Vec2(20, -20), answer == 0);
        EXPECT_EQ(editor->currentCharacter() == cat, answer == 0);
        if (answer == 0) { EXPECT_EQ(editor->document().characterList().selected, cat); }
    }
}

// ---- new sprites and changed images

// The pose editor as the application makes it for the coding screen: a screen that keeps the character
// (retained) and its images' folder.
class PoseEditorStandIn : public engine::Layer {
public:
    // Holds its own reference, as a new sprite is not part of the project while its pose editor is
    // open. The tests rely on this to go on reading a sprite that did not join. A null character
    // is accepted.
    PoseEditorStandIn(KDCharacter* edited, const std::string& folder) : character(edited), directory(folder) {
        if (character) character->retain();
    }
    ~PoseEditorStandIn() override {
        if (character) character->release();
    }
    KDCharacter* getCharacter() const { return character; }
    const std::string& getDirectory() const { return directory; }

private:
    KDCharacter* character;
    std::string directory;
};

class PoseEditorContext : public KDScreenOpener {
public:
    PoseEditorContext() { install(this); }
    engine::Scene* createCharacterEditorScene(KDCharacter* character, const std::string& directory,
                                              bool canEditPoses) override {
        (void)canEditPoses;
        engine::Scene* scene = engine::Scene::create();
        auto* screen = new PoseEditorStandIn(character, directory);
        scene->addChild(screen);
        screen->release();
        return scene;
    }
};

class KDProgramEditorSpriteTest : public KDProgramEditorFixture {
protected:
    void TearDown() override {
        // Leaves any pose editor a test still has in front. The frame after it lets the director
        // carry out the change before the base fixture takes the editor down.
        engine::Director::getInstance()->popToRootScene();
        engine::HeadlessDirector::stepFrames(1);
        KDProgramEditorFixture::TearDown();
    }
    // The pose editor in front, or null.
    static PoseEditorStandIn* poseEditor() {
        engine::Scene* running = engine::Director::getInstance()->getRunningScene();
        if (!running) return nullptr;
        for (engine::Node* child : running->getChildren()) {
            if (auto* screen = dynamic_cast<PoseEditorStandIn*>(child)) return screen;
        }
        return nullptr;
    }
    // "+" in the sprite list: the pose editor of a new sprite opens 0.1 s later.
    KDCharacter* addNewSprite() {
        editor->sprites().addCharacter(nullptr);
        // Checks the delay from both sides: after 3 frames the pose editor must not be there yet,
        // after 8 in all it must be. The result is null if it did not open. Until the sprite joins
        // the project, the pose editor is what keeps it, so use the pointer before that scene is
        // popped.
        engine::HeadlessDirector::stepFrames(3);
        EXPECT_EQ(poseEditor(), nullptr);
        engine::HeadlessDirector::stepFrames(5);
        PoseEditorStandIn* screen = poseEditor();
        return screen ? screen->getCharacter() : nullptr;
    }

    // As a member it is built before SetUp() and outlives TearDown(), so the opener is installed
    // for the whole test.
    PoseEditorContext application;
};

// Plays the same path twice, first without and then with a saved picture. The unsaved sprite
// leaves nothing behind, and therefore the second round gets the id 10000002 again.
TEST_F(KDProgramEditorSpriteTest, ANewSpriteOpensThePoseEditorAndJoinsOnlyWithASavedPicture) {
    open(document("[]"));
    ASSERT_TRUE(loaded);
    for (bool saved : {false, true}) {
        SCOPED_TRACE(saved);
        // Opened in each round, since adding a sprite slides the panel away and the test follows
        // it from open through moving to closed.
        editor->chrome().openCodePanel(0);
        engine::HeadlessDirector::stepFrames(1);
        ASSERT_EQ(editor->chrome().viewState(), KDEditorChrome::CodePanelOpen);
        KDCharacter* sprite = addNewSprite();
        EXPECT_EQ(editor->chrome().viewState(), KDEditorChrome::CodePanelMoving);   // sliding out for the stage
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->getId(), 10000002);
        EXPECT_TRUE(sprite->manualPose);
        ASSERT_EQ(sprite->poses.size(), 1u);
        KDPoseImage* pose = sprite->poses[0];
        EXPECT_TRUE(pose->canFlipX);
        EXPECT_FALSE(pose->exists());
        EXPECT_EQ(poseEditor()->getDirectory(), editor->document().charactersDirectory());
        EXPECT_EQ(editor->findCharacter(10000002), nullptr);   // not yet part of the project

        // The pose editor leaves a draft, and with a saved picture its image.
        KDFileUtils::createDirectory(pose->getFolder());
        // The draft alone does not count as a picture. Only the file at the pose's own image path
        // decides whether the sprite joins.
        testing_support::writeFile(pose->getEditedPath(), "draft");
        if (saved) testing_support::writeFile(pose->getOwnImagePath(), "picture");
        editor->sprites().onCharacterImagesChanged(sprite, pose, false);

        EXPECT_EQ(editor->findCharacter(10000002) == sprite, saved);
        // An unsaved sprite's folder is removed together with its draft. The pose can still be
        // asked for its path here because the pose editor in front keeps the sprite.
        EXPECT_EQ(KDFileUtils::isDirectoryExist(pose->getFolder()), saved);
        // The project's saved text has to agree with the editor: it names the new sprite only when
        // the sprite joined.
        EXPECT_EQ(fileText().find("10000002") != std::string::npos, saved);
        if (saved) {
            EXPECT_FALSE(editor->document().keepsReviewStatus());
            EXPECT_GT(sprite->updatedAt, 0u);
            EXPECT_FALSE(sprite->allDefinitions().empty());   // the library's blocks
        }
        engine::Director::getInstance()->popScene();   // the pose editor lets go of the sprite
        // Gives the panel time to finish sliding, so that the next round starts from a closed one.
        engine::HeadlessDirector::stepFrames(15);
        EXPECT_EQ(editor->chrome().viewState(), KDEditorChrome::CodePanelClosed);
    }
}

// The last argument marks the change as quiet. Unlike a sprite that has just joined, such a change
// keeps the review status, yet it still repairs instances on the stage that have no pose.
TEST_F(KDProgramEditorSpriteTest, QuietChangesOfAKnownSpriteKeepTheReviewStatusAndGivePoselessInstancesAPose) {
    open(document("[]"));
    ASSERT_TRUE(loaded);
    KDInstance* instance = cat();
    ASSERT_NE(instance, nullptr);
    instance->m_pose = nullptr;   // its pose was deleted
    editor->sprites().onCharacterImagesChanged(editor->findCharacter(10000001), nullptr, true);
    EXPECT_TRUE(editor->document().keepsReviewStatus());
    // The instance gets the sprite's first pose.
    EXPECT_EQ(instance->m_pose, editor->findCharacter(10000001)->poses[0]);
}

// Asks canEditPoses() for one sprite while the four conditions change between the rows. The
// project stays open throughout, so the answer has to come from the present settings and not from
// those at opening.
TEST_F(KDProgramEditorSpriteTest, PoseEditingFollowsTheLevelTheLockTheCameraAndTheShownBlocks) {
    open(document("[]"));
    ASSERT_TRUE(loaded);
    KDCharacter* sprite = editor->findCharacter(10000001);
    struct Case {
        KDUserLevel level;
        bool lock;
        int32_t camera;
        bool poseBlocksShown;
        bool allowed;
    };
    // A student needs both camera value 1 and a shown pose block; with -1 or 0 the answer is no. A
    // teacher may edit without shown pose blocks but is refused by the lock, or by camera value 2.
    // A developer is allowed even with both of these set.
    const Case cases[] = {
        {KDUserLevel::Student, false, -1, true, false},  {KDUserLevel::Student, false, 1, true, true},
        {KDUserLevel::Student, false, 1, false, false},  {KDUserLevel::Student, false, 0, true, false},
        {KDUserLevel::Teacher, false, -1, false, true},  {KDUserLevel::Teacher, true, -1, false, false},
        {KDUserLevel::Teacher, false, 2, false, false},  {KDUserLevel::Developer, true, 2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.level) * 1000 + c.camera * 10 + c.lock);
        user.level = c.level;
        editor->document().attributes().lock = c.lock;
        editor->document().attributes().cameraEnabled = c.camera;
        // The list of shown blocks either names "@nextPose" or is empty.
        editor->document().setShowBlocks(c.poseBlocksShown ? nlohmann::json{"@nextPose"} : nlohmann::json::array());
        EXPECT_EQ(editor->sprites().canEditPoses(sprite), c.allowed);
    }
}

// ---- brightness

TEST_F(KDProgramEditorEventsTest, BrightnessDimsTheScreenAndSlowsTheFrameRate) {
    // Between 0 and 1 the expected values follow two lines: opacity 220 * (1 - level) and frame
    // rate 10 + 50 * level. Level 0.5 gives 110 and 35. A level of 3 gives the same as 1, and a
    // negative level removes the overlay.
    struct Case {
        float level;
        int alpha;   // -1: no overlay
        float fps;
    };
    for (const Case& c : {Case{0, 220, 10}, Case{0.5f, 110, 35}, Case{1, 0, 60}, Case{3, 0, 60}, Case{-1, -1, 0}}) {
        SCOPED_TRACE(c.level);
        editor->applyBrightness(0.2f);   // an overlay that the next level replaces
        editor->applyBrightness(c.level);
        auto* overlay = dynamic_cast<engine::LayerColor*>(editor->getFrameLayer()->getChildByTag(2004));
        int overlays = 0;
        // Adds 1 for each child with the overlay's tag, so an overlay left over from the level 0.2
        // would be counted as a second one.
        for (engine::Node* child : editor->getFrameLayer()->getChildren()) overlays += child->getTag() == 2004;
        EXPECT_EQ(overlays, c.alpha < 0 ? 0 : 1);
        // Without an overlay there is nothing to measure, and the frame rate of that row is not
        // checked.
        if (c.alpha >= 0) {
            ASSERT_NE(overlay, nullptr);
            EXPECT_EQ(overlay->getOpacity(), c.alpha);
            EXPECT_EQ(overlay->getLocalZOrder(), 2001);
            EXPECT_EQ(overlay->getContentSize(), editor->getFrameLayer()->getContentSize());
            EXPECT_FLOAT_EQ(KDTimerManager::getInstance()->getRequestedFps(), c.fps);
        }
        // Takes back the requested rate after each level, so that it does not carry over into the
        // next level or another test.
        KDTimerManager::getInstance()->restoreFrameRate();
    }
}

}  // namespace

namespace {

// The open request of a work on the server, over a signed-in user who may share and the fake API
// server, which refuses the works list unless a test says otherwise.
class KDProgramEditorServerOpenTest : public KDProgramEditorEventsTest {
protected:
    void SetUp() override {
        KDProgramEditorEventsTest::SetUp();
        // The directories and the user name are set before the current user is asked for. Sign-in
        // and sharing are then switched on directly, without a login request to the server.
        useApplication(true);
        app->setUsersDirectory(scratch() + "/users");
        app->setUsername("taro");
        user = app->getCurrentUser();
        ASSERT_NE(user, nullptr);
        user->signedIn = true;
        user->allowSharing = true;
        ASSERT_TRUE(testing_support::connectToFakeServer(api));
        PlatformFunctions::setCachesDirectory(scratch() + "/Caches/");
        KDFileUtils::createDirectory(scratch() + "/Caches");
        worksList.status = 500;
        worksList.body = "{}";
        // The handler reads worksList when a request arrives, not now, so a test can still change
        // the reply after SetUp().
        api.route("GET", "/api/v1/works", [this](const testing_support::FakeHttpServer::Request&) { return worksList; });
        coding = useCodingScene();
        // The tests of this fixture are about the download, so the question of the first second is
        // left out.
        firstSecond(false);
    }
    void TearDown() override {
        // These frames run before the server is disconnected and before the base fixture takes
        // down the application.
        engine::HeadlessDirector::stepFrames(5);   // what the store posted to the main thread lets go of it
        testing_support::disconnectFromFakeServer();
        KDProgramEditorEventsTest::TearDown();
    }

    // The paths the server was asked for, in order.
    std::vector<std::string> askedPaths() const {
        std::vector<std::string> paths;
        for (const auto& request : api.requests()) paths.push_back(request.path);
        return paths;
    }

    testing_support::FakeHttpServer api;
    testing_support::FakeHttpServer::Reply worksList;   // the reply to every works list; set before a request
    // The signed-in account, owned by the application. Within this class the name does not mean
    // the user whose level the other fixtures set.
    KDUser* user = nullptr;
    KodaraScene* coding = nullptr;
};

}  // namespace

// The script waits through two stages without a break: first for the server, with no dialog, and
// then for "OK" on the error that the refused works list brings up.
TEST_F(KDProgramEditorServerOpenTest, AWorkOnTheServerIsDownloadedWhileTheScriptWaitsAndAFailureShowsTheError) {
    KDProjectManager* store = KDProjectManager::current();
    ASSERT_NE(store, nullptr);
    // Taken before the request, as the store may already hold queries. The request must add
    // exactly one.
    const size_t queries = store->queries.size();
    openProject("@project:30000005");
    KDProjectRef* asked = editor->openRequests().pendingProject();
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->id, 30000005);
    EXPECT_EQ(asked->getSelectorName(), "works");
    EXPECT_EQ(store->queries.size(), queries + 1);
    EXPECT_EQ(store->currentQuery().kind, 3u);
    EXPECT_TRUE(script->isWaiting());
    EXPECT_EQ(editor->primaryDialog, nullptr);

    ASSERT_TRUE(stepFramesUntil([this] { return editor->primaryDialog != nullptr; }));
    EXPECT_EQ(dialogTitle(), "Error");
    EXPECT_NE(dialogMessage().find("Failed to open"), std::string::npos);
    ASSERT_FALSE(askedPaths().empty());
    EXPECT_EQ(askedPaths()[0].rfind("/api/v1/works", 0), 0u);
    EXPECT_TRUE(script->isWaiting());   // now for "OK"
    press(0);
    EXPECT_FALSE(script->isWaiting());
    EXPECT_EQ(coding->projectToOpen, 0);
}

// The script is released at the stop, but the request to the server is already on its way. Its
// late answer must neither open a project nor show the error.
TEST_F(KDProgramEditorServerOpenTest, AStopDuringTheDownloadOpensNothingAndShowsNothing) {
    openProject("@project:30000005");
    ASSERT_TRUE(script->isWaiting());
    editor->stopPrograms();
    EXPECT_FALSE(script->isWaiting());
    KDProjectManager* store = KDProjectManager::current();
    // Checking straight after the stop would prove little. The test first waits until the server
    // was asked and the store has no request pending, then steps some more frames for work still
    // to come.
    ASSERT_TRUE(stepFramesUntil([&] { return !api.requests().empty() && store->serverSide().pendingRequests.empty(); }));
    engine::HeadlessDirector::stepFrames(5);
    EXPECT_EQ(editor->primaryDialog, nullptr);
    EXPECT_EQ(coding->projectToOpen, 0);
    EXPECT_EQ(editor->openRequests().pendingProject(), nullptr);
}

// The open project is a local one, 20000004, with the shared copy 30000009 and changes not yet
// shared. The request therefore first uploads those changes and only then asks for the other work.
TEST_F(KDProgramEditorServerOpenTest, AChangedProjectWithASharedCopyIsSharedBeforeTheWorkIsDownloaded) {
    testing_support::FakeHttpServer::Reply shared;
    shared.body = R"({"id":"30000009"})";
    shared.contentType = "application/json";
    api.setReply("POST", "/api/v1/works/share/20000004", shared);
    KDProjectRef* own = editor->getProjectRef();
    own->id = 20000004;
    own->sharedProjectId = 30000009;
    KDFileUtils::createDirectory(localProjectFolder(20000004));
    // Gives the project to be shared a folder and a project file on disk, besides what the editor
    // holds in memory.
    testing_support::writeFile(localProjectFolder(20000004) + "/project.json", document("[]"));
    editor->document().setNeedsShare(true);

    openProject("@project:30000005");
    // The mark is cleared when sharing starts, before the server has answered.
    EXPECT_FALSE(editor->document().needsShare());
    EXPECT_NE(editor->busyDialog, nullptr);   // "Sharing"
    EXPECT_TRUE(script->isWaiting());
    ASSERT_TRUE(stepFramesUntil([this] { return editor->primaryDialog != nullptr; }));
    EXPECT_EQ(editor->busyDialog, nullptr);
    const std::vector<std::string> paths = askedPaths();
    ASSERT_GE(paths.size(), 2u);
    // The order of the requests is the point here: the share has to reach the server before the
    // works list is asked for.
    EXPECT_EQ(paths[0], "/api/v1/works/share/20000004");
    EXPECT_EQ(paths[1].rfind("/api/v1/works", 0), 0u);
    const auto sent = api.requests();
    ASSERT_NE(sent[0].formPart("keep_review_status"), nullptr);
    EXPECT_EQ(dialogTitle(), "Error");   // the works list was refused
    press(0);
    EXPECT_FALSE(script->isWaiting());

    // Shared once: the next request downloads at once.
    api.clearRequests();
    // The mark is still clear from the first time, so no busy dialog appears and the first request
    // is no longer the share.
    openProject("@project:30000005");
    EXPECT_EQ(editor->busyDialog, nullptr);
    ASSERT_TRUE(stepFramesUntil([this] { return editor->primaryDialog != nullptr; }));
    ASSERT_FALSE(askedPaths().empty());
    EXPECT_NE(askedPaths()[0], "/api/v1/works/share/20000004");
}

// The full path of a successful download: the works list names an archive, the archive is fetched
// and unpacked into the work's folder, and the id is left on the coding scene.
TEST_F(KDProgramEditorServerOpenTest, TheDownloadedWorkIsRecordedOnTheCodingSceneAndRunsWhenThisOneRanInFull) {
    const std::string archive = scratch() + "/work.zip";
    ASSERT_TRUE(store_test::writeZip(archive, {{"project.json", document("[]")}, {"thumbnail.png", "pic"}}));
    testing_support::FakeHttpServer::Reply zip;
    zip.body = KDFileUtils::getStringFromFile(archive);
    zip.contentType = "application/zip";
    api.setReply("GET", "/files/5.zip", zip);
    worksList.status = 200;
    // The archive's address points back to the same fake server, so the second request is answered
    // by the reply set above.
    worksList.body = R"({"projects":[{"id":"30000005","name":"Their work","time":"5","url":")" +
                     api.url("/files/5.zip") + R"("}]})";
    worksList.contentType = "application/json";

    editor->run().setMode(KDRunControl::FullRun);
    openProject("@project:30000005");
    ASSERT_TRUE(script->isWaiting());
    // The script goes on only when the request is finished, so everything below can be checked
    // without further frames.
    ASSERT_TRUE(stepFramesUntil([this] { return !script->isWaiting(); }));
    editor->run().setMode(KDRunControl::Idle);
    EXPECT_EQ(editor->primaryDialog, nullptr);
    EXPECT_EQ(coding->projectToOpen, 30000005);
    EXPECT_TRUE(coding->runAfterOpen);
    EXPECT_EQ(editor->openRequests().pendingProject(), nullptr);
    // A downloaded work lies under "works", whereas the local projects of the other tests lie
    // under "projects".
    EXPECT_TRUE(KDFileUtils::isFileExist(KDProjectPaths::getProjectDirectory(30000005, "works") + "/project.json"));
    const std::vector<std::string> paths = askedPaths();
    EXPECT_NE(std::find(paths.begin(), paths.end(), "/files/5.zip"), paths.end());
}

// With the work 30000009 open, a request for the local project 20000002 becomes a record with both
// ids: it keeps 20000002 as its own and original id and takes 30000009 as the shared one. The
// server is then asked for 30000009.
TEST_F(KDProgramEditorServerOpenTest, AWorkOnTheServerNamingALocalProjectMeansThatProjectsCopyOnTheServer) {
    editor->getProjectRef()->id = 30000009;
    openProject("@project:20000002");
    KDProjectRef* asked = editor->openRequests().pendingProject();
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->id, 20000002);
    EXPECT_EQ(asked->sharedProjectId, 30000009);
    EXPECT_EQ(asked->originalProjectId, 20000002);
    ASSERT_TRUE(stepFramesUntil([this] { return editor->primaryDialog != nullptr; }));
    const auto sent = api.requests();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].path, "/api/v1/works");
    EXPECT_NE(sent[0].query.find("30000009"), std::string::npos) << sent[0].query;
    // Closes the error dialog, which also releases the script before the fixture is taken down.
    press(0);
}
