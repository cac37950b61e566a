// The program editor starts the handlers of an event at once, on every listening instance.
#include "editor/KDProgramEditor.h"

#include <gtest/gtest.h>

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

}  // namespace
