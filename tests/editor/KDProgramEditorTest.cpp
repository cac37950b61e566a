// The program editor starts the handlers of an event at once, on every listening instance, and while it
// is open it answers what the model and the interpreter ask of an editor.
#include "editor/KDCharacterPickerLayer.h"
#include "editor/KDEditorChrome.h"
#include "editor/KDHintTutorial.h"
#include "editor/KDProgramEditor.h"
#include "editor/KDProjectDocument.h"
#include "editor/KDRunControl.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "editor/KDProgramEditorFixture.h"
#include "engine/2d/Node.h"
#include "engine/platform/FileUtils.h"
#include "engine/testing/HeadlessDirector.h"
#include "engine/textures/SpriteFrameCache.h"
#include "model/KDCharacter.h"
#include "model/KDEditorContext.h"
#include "model/KDModelContext.h"
#include "runtime/KDBuiltinTable.h"
#include "runtime/KDProgramHost.h"
#include "support/ScriptFixture.h"
#include "support/TestPaths.h"

using namespace runtime_test;

namespace {

// Needs no open project: the script fixture supplies the sprite, and a bare editor is enough to
// start events.
class KDProgramEditorTest : public ScriptFixture {};

TEST_F(KDProgramEditorTest, TheEditorStartsAnEventOnEveryListeningInstanceAtOnce) {
    // The 3 is the number of instances the sprite gets, so one event must give three processors,
    // one for each instance.
    sprite("[" + program("~onStart", R"({"call":"@record","callArgs":["a"]})") + "]", 3);
    KDProgramEditor* editor = KDProgramEditor::create();
    ASSERT_EQ(currentProgramEditor, editor);
    editor->startEvent("~onStart");
    EXPECT_EQ(KDProcessor::getLiveProcessors().size(), 3u);
    editor->startEvent("~onStart");   // still running: refused on each instance
    EXPECT_EQ(KDProcessor::getLiveProcessors().size(), 3u);
    // The records are read only after a frame has run. Three and not six shows that the refused
    // second start left nothing behind to run later.
    runner.runFrame();
    EXPECT_EQ(recorded.size(), 3u);
}

class KDProgramEditorContextTest : public editor_test::KDProgramEditorFixture {};

TEST_F(KDProgramEditorContextTest, WhileOpenItAnswersTheModelAndTheInterpreter) {
    // The ~onStart program sleeps so that it is still busy while the limit dialog's choices are
    // tried, and ~onStop leaves a record only if stopping really starts its handlers. The limits
    // are written as the texts "7" and "20", which the context must answer as numbers.
    open(document("[" + program("~onStart", call("@sleep", R"("100")")) + "," +
                      program("~onStop", call("@record", R"("stopped")")) + "]",
                  R"({"maxInstances":"7","gridSize":"20"})"));
    KDEditorContext& context = KDEditorContext::get();
    EXPECT_TRUE(context.hasEditor());
    EXPECT_EQ(context.maxInstances(), 7);
    EXPECT_EQ(context.gridSize(), 20);
    EXPECT_EQ(context.dialogParent(), scene);
    EXPECT_EQ(KDEditorContext::get().projectCharacters(), editor->getCharacters());
    EXPECT_TRUE(KDProcessor::closeEditorDialog);

    // A lesson's star is kept and saved.
    KDProgramHost::get().award(2);
    EXPECT_EQ(editor->document().attributes().star, 2);
    // The attributes hold the star as a number, the file as the text "2". No frame is stepped
    // between the award and this read, so the save has to be done by the time award returns.
    EXPECT_EQ(nlohmann::json::parse(fileText())["attributes"]["star"], "2");

    // The live-instance limit dialog: "Continue" goes on, "Stop" stops as the stop button does.
    ASSERT_TRUE(editor->runPrograms(false));
    EXPECT_EQ(context.runMode(), KDRunControl::FullRun);
    // The choice is read from the node's tag: 1102 goes on and 1103 stops. One node serves both
    // calls and is given the other tag in between.
    engine::Node* item = engine::Node::create();
    item->setTag(1102);
    context.onLimitDialogItem(item);
    EXPECT_EQ(editor->run().mode(), KDRunControl::FullRun);
    item->setTag(1103);
    context.onLimitDialogItem(item);
    EXPECT_EQ(editor->run().mode(), KDRunControl::Idle);
    // The mode is Idle as soon as the item is handled, but the ~onStop handler gets a frame in
    // which to record. The single entry shows that it was started once.
    runFrame();
    EXPECT_EQ(recorded, std::vector<std::string>{"stopped"});

    // Closing has to undo what opening set up in shared places: the context, the program host, the
    // global editor pointer and the static media folders. Whatever stayed there would still be
    // seen after the editor is gone.
    close();
    EXPECT_FALSE(KDEditorContext::get().hasEditor());
    EXPECT_FALSE(KDProgramHost::get().hasEditor());
    EXPECT_EQ(currentProgramEditor, nullptr);
    EXPECT_TRUE(KDInstance::mediaFolders.empty());
}

TEST_F(KDProgramEditorContextTest, IsEditingAnswersOneOnlyWhileASpritesCodeShows) {
    open(document("[]"));
    ASSERT_TRUE(loaded);
    const KDBuiltinTable::Builtin* isEditing = KDBuiltinTable::find("@isEditing");
    ASSERT_NE(isEditing, nullptr);
    // Calls the builtin with null for its first and last arguments and with no values, so the
    // answer can depend only on what the open editor shows.
    auto answer = [isEditing] {
        std::vector<KDValue*> none;
        return (*isEditing)(nullptr, "@isEditing", none, nullptr)->getText();
    };
    EXPECT_EQ(answer(), "0");   // the sprite list shows
    editor->sprites().characterPicker()->selectCharacter(editor->findCharacter(10000001));
    editor->chrome().openCodePanel(0);
    // The panel gets two frames to open. The state is asserted before the answer is read, so a
    // panel that did not open fails there and not as a wrong answer.
    engine::HeadlessDirector::stepFrames(2);
    ASSERT_EQ(editor->chrome().viewState(), KDEditorChrome::CodePanelOpen);
    EXPECT_EQ(answer(), "1");
    // No frame is stepped after this call, so the panel is caught while it still moves. The answer
    // must be "0" from the start of the slide, not only at its end.
    editor->chrome().hideCharacterPicker(0.5f);
    ASSERT_EQ(editor->chrome().viewState(), KDEditorChrome::CodePanelMoving);
    EXPECT_EQ(answer(), "0");   // sliding away
}

TEST_F(KDProgramEditorContextTest, TheTutorialQueuesItsStepsAndMakesItsHandOnce) {
    // The root path has to be set first, because the sheet is named relative to it.
    engine::FileUtils::getInstance()->setDefaultResourceRootPath(testing_support::sourceDir() + "/resources/");
    ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("spritesheet/spritesheet-kuvo.plist"));
    open(document("[]"));
    // Counted after the project has opened, so that the difference below is only what the tutorial
    // adds.
    const size_t children = scene->getChildrenCount();
    std::vector<KDValue*> arguments{KDValue::create()->setNumber(false, 1)};
    const KDBuiltinTable::Builtin* tutorial = KDBuiltinTable::find("@tutorial");
    ASSERT_NE(tutorial, nullptr);
    (*tutorial)(nullptr, "@tutorial", arguments, nullptr);
    (*tutorial)(nullptr, "@tutorial", arguments, nullptr);
    EXPECT_EQ(scene->getChildrenCount(), children + 1);   // one hand for every call
    ASSERT_NE(editor->hints().hand(), nullptr);
    EXPECT_EQ(editor->hints().hand()->getParent(), scene);
    // Argument 1 queues the steps 2 to 5. The second call adds no step to the set and leaves the
    // total at 4, while the instance count goes up with each call and reaches 2.
    EXPECT_EQ(editor->hints().steps(), (std::set<int32_t>{2, 3, 4, 5}));
    EXPECT_EQ(editor->hints().stepTotal(), 4);
    EXPECT_EQ(editor->hints().instanceCount(), 2);
    // A lesson's star ends the tutorial.
    KDProgramHost::get().finishHints();
    EXPECT_TRUE(editor->hints().steps().empty());
    EXPECT_EQ(editor->hints().stepTotal(), 0);
}

TEST_F(KDProgramEditorContextTest, ACharacterIdNamesTheOpenProjectsSpriteAndNoOtherLiveOne) {
    // Characters of the same id that are not the project's: a library or a project closed but still held.
    std::vector<KDCharacter*> strays;
    auto addStrays = [&strays] {
        // Eight strays are made before the project opens and eight after it, so a lookup that
        // simply took the first or the last character made with this id would find a stray. Each
        // is retained to stay alive through the lookup and is released at the end.
        for (int i = 0; i < 8; ++i) {
            strays.push_back(KDCharacter::create(10000001, "Stray"));
            strays.back()->retain();
        }
    };
    addStrays();
    open(document("[]"));
    addStrays();
    struct WithEditor : instance_test::StudentContext {
        bool hasEditor() const override { return currentProgramEditor != nullptr; }   // as the application says
    } context;
    KDModelContext::install(&context);
    KDCharacter* cat = editor->findCharacter(10000001);
    ASSERT_NE(cat, nullptr);
    EXPECT_EQ(KDProcessor::findCharacterById(10000001), cat);
    // The fixture's user goes back in before the local context ends with the test; otherwise the
    // model would be left with a pointer to a dead object.
    KDModelContext::install(&user);
    for (KDCharacter* stray : strays) stray->release();
}

}  // namespace
