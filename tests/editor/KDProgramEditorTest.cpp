// The program editor starts the handlers of an event at once, on every listening instance, and while it
// is open it answers what the model and the interpreter ask of an editor.
#include "editor/KDProgramEditor.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "editor/KDProgramEditorFixture.h"
#include "engine/2d/Node.h"
#include "model/KDBlockViewContext.h"
#include "model/KDEditorContext.h"
#include "runtime/KDStarHost.h"
#include "runtime/ScriptFixture.h"

using namespace runtime_test;

namespace {

class KDProgramEditorTest : public ScriptFixture {};

TEST_F(KDProgramEditorTest, TheEditorStartsAnEventOnEveryListeningInstanceAtOnce) {
    sprite("[" + program("~onStart", R"({"call":"@record","callArgs":["a"]})") + "]", 3);
    KDProgramEditor* editor = KDProgramEditor::create();
    ASSERT_EQ(currentProgramEditor, editor);
    editor->startEvent("~onStart");
    EXPECT_EQ(KDProcessor::getLiveProcessors().size(), 3u);
    editor->startEvent("~onStart");   // still running: refused on each instance
    EXPECT_EQ(KDProcessor::getLiveProcessors().size(), 3u);
    runner.runFrame();
    EXPECT_EQ(recorded.size(), 3u);
}

class KDProgramEditorContextTest : public editor_test::KDProgramEditorFixture {};

TEST_F(KDProgramEditorContextTest, WhileOpenItAnswersTheModelAndTheInterpreter) {
    open(document("[" + program("~onStart", call("@sleep", R"("100")")) + "," +
                      program("~onStop", call("@record", R"("stopped")")) + "]",
                  R"({"maxInstances":"7","gridSize":"20"})"));
    KDEditorContext& context = KDEditorContext::get();
    EXPECT_TRUE(context.hasEditor());
    EXPECT_EQ(context.maxInstances(), 7);
    EXPECT_EQ(context.gridSize(), 20);
    EXPECT_EQ(context.dialogParent(), scene);
    EXPECT_EQ(KDBlockViewContext::get().projectCharacters(), editor->getCharacters());
    EXPECT_TRUE(KDProcessor::closeEditorDialog);

    // A lesson's star is kept and saved.
    KDStarHost::get().award(2);
    EXPECT_EQ(editor->star, 2);
    EXPECT_EQ(nlohmann::json::parse(fileText())["attributes"]["star"], "2");

    // The live-instance limit dialog: "Continue" goes on, "Stop" stops as the stop button does.
    ASSERT_TRUE(editor->runPrograms(false));
    EXPECT_EQ(context.runMode(), KDProgramEditor::FullRun);
    engine::Node* item = engine::Node::create();
    item->setTag(1102);
    context.onLimitDialogItem(item);
    EXPECT_EQ(editor->runMode, KDProgramEditor::FullRun);
    item->setTag(1103);
    context.onLimitDialogItem(item);
    EXPECT_EQ(editor->runMode, KDProgramEditor::Idle);
    runFrame();
    EXPECT_EQ(recorded, std::vector<std::string>{"stopped"});

    close();
    EXPECT_FALSE(KDEditorContext::get().hasEditor());
    EXPECT_FALSE(KDStarHost::get().hasEditor());
    EXPECT_EQ(currentProgramEditor, nullptr);
    EXPECT_TRUE(KDInstance::mediaFolders.empty());
}

}  // namespace
