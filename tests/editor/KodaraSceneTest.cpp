// The coding screen's frame: its header while programs run and stop, a script walked through from a
// break point with the step and continue buttons, the chrome fitted to new window sizes, the window
// title, and a screen that cannot be set up asking to leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "editor/KDBlockArea.h"
#include "editor/KDBlockPickerLayer.h"
#include "editor/KDCharacterPickerLayer.h"
#include "editor/KDEditorChrome.h"
#include "editor/KDEditorPalettes.h"
#include "editor/KDEditorSprites.h"
#include "editor/KDHintTutorial.h"
#include "editor/KDRunControl.h"
#include "editor/KDUndoHistory.h"
#include "editor/KodaraScene.h"
#include "editor/KodaraSceneFixture.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/MoveBy.h"
#include "engine/actions/RepeatForever.h"
#include "engine/base/Director.h"
#include "foundation/I18N.h"
#include "foundation/Settings.h"
#include "model/KDBlock.h"
#include "model/KDBlockMeasurers.h"
#include "model/KDCharacter.h"
#include "model/KDEditorContext.h"
#include "model/KDStage.h"
#include "runtime/KDProgramHost.h"
#include "store/KDProjectRef.h"
#include "ui/KDButton.h"
#include "ui/KDScrollingLayer.h"

using editor_test::KodaraSceneFixture;

namespace {

// Adds to the shared fixture what the run and break-point tests need. A test opens a document,
// arms blocks with breakAt before it taps run, then lets frames pass and compares the recorded
// names with the state of the buttons. Everything is read through the fixture's editor and coding
// members, so openInScene has to come before any helper that looks at the character or the screen.
class KodaraSceneTest : public KodaraSceneFixture {
protected:
    // The Cat's "~onStart" handler.
    KDBlock* startHandler() const {
        // Takes the first program whose definition id matches, in the order the character holds
        // them. The block returned is the head of the chain: its next is the first statement of
        // the handler, and next->next the second.
        for (KDBlock* program : editor->findCharacter(10000001)->programs) {
            if (program->getDefinitionId() == "~onStart") return program;
        }
        // The callers follow next without a check, so a test using this helper must put a
        // "~onStart" program in its document.
        return nullptr;
    }
    // The block stops the script that reaches it, as a break point set by a program does.
    static void breakAt(KDBlock* block) {
        // The callback captures nothing, so it may outlive the test body that set it. The
        // static_cast holds only when the script that reaches the block really is a KDProcessor.
        // What onBreak returns is handed straight back to the script as the callback's own answer.
        block->setCallback([](KDRunningScript* script, KDBlock* at) {
            return KDProgramHost::get().onBreak(static_cast<KDProcessor*>(script), at);
        });
    }
    // A button is judged by its place, not by its visible flag: below zero it counts as put away.
    // A null button counts as not shown, so EXPECT_FALSE(shown(...)) also passes for a button that
    // was never created.
    static bool shown(KDButton* button) { return button && button->getPositionY() >= 0; }
    static std::string records(const std::vector<std::string>& calls) {
        std::string text;
        // The comma goes before every call but the first, decided by whether the text is still
        // empty. For {"a", "b"} the result is the call for "a", a comma and the call for "b", with
        // no comma at either end, ready to be the body of a handler.
        for (const std::string& name : calls) text += (text.empty() ? "" : ",") + call("@record", "\"" + name + "\"");
        return text;
    }

};

TEST_F(KodaraSceneTest, WhileProgramsRunOnlyTheRunControlsShowAndStopBringsTheHeaderBack) {
    // No frame is run in this test, so each change to the header has to happen within the tap
    // itself and not on a later update.
    openInScene(document("[" + program("~onStart", call("@sleep", R"("100")")) + "]"));
    // Without this call the checks on hintButton further down would have no button to look at.
    coding->createHintButton();   // as for a project with help movies
    ASSERT_TRUE(shown(coding->playButton));
    ASSERT_TRUE(shown(coding->getBackButton()));

    // This calls the handler directly, while stop is tapped through its button below, which also
    // proves that the button is connected to the screen.
    coding->onRunTapped();
    EXPECT_EQ(editor->run().mode(), KDRunControl::FullRun);
    EXPECT_FALSE(shown(coding->playButton));
    EXPECT_TRUE(shown(coding->stopButton));
    EXPECT_FALSE(shown(coding->stepButton));
    EXPECT_FALSE(shown(coding->getBackButton()));
    // The hint and record buttons are checked by their visible flag here, unlike the others, which
    // are judged by position.
    EXPECT_FALSE(coding->hintButton->isVisible());
    EXPECT_FALSE(coding->recordStartButton->isVisible());
    // Being out of sight is not enough for this button: it must refuse taps as well for as long as
    // programs run.
    EXPECT_FALSE(coding->recordStartButton->enabled);

    coding->stopButton->notifyTapped();
    EXPECT_EQ(editor->run().mode(), KDRunControl::Idle);
    EXPECT_TRUE(shown(coding->playButton));
    EXPECT_FALSE(shown(coding->stopButton));
    EXPECT_TRUE(shown(coding->getBackButton()));
    EXPECT_TRUE(coding->hintButton->isVisible());
    EXPECT_TRUE(shown(coding->recordStartButton));
    EXPECT_TRUE(coding->recordStartButton->enabled);
    // Only the start of a recording is offered after a stop, since no recording is going on.
    EXPECT_FALSE(shown(coding->recordStopButton));
}

TEST_F(KodaraSceneTest, AFullRunPutsTheEditingToolsAwayAndTheStageFillsTheEditorUntilStop) {
    openInScene(document("[" + program("~onStart", call("@sleep", R"("100")")) + "]"));
    // Scale and place are kept from before the run, so that stop is measured against what the
    // editor really had and not against fixed numbers.
    const float stageScale = editor->getStage()->getScale();
    const engine::Vec2 stagePlace = editor->getStage()->getPosition();
    // If the stage already had full scale here, the check for 1.0 during the run would prove
    // nothing.
    ASSERT_LT(stageScale, 1.0f);   // beside the sprite column

    coding->onRunTapped();
    // The column and the picker leave to the left by the same 160, and both must be back at 0
    // after stop.
    EXPECT_EQ(editor->chrome().sideColumn()->getPositionX(), -160);
    EXPECT_EQ(editor->sprites().characterPicker()->getPositionX(), -160);
    EXPECT_FALSE(editor->sprites().characterPicker()->isEnabled());
    EXPECT_FALSE(editor->chrome().titlePanel()->isVisible());
    EXPECT_FALSE(editor->chrome().assetTabBar()->isVisible());
    // The tab bar is hidden and also moved far to the left, so both its flag and its position have
    // to be restored.
    EXPECT_EQ(editor->chrome().assetTabBar()->getPositionX(), -1000);
    EXPECT_FALSE(editor->palettes().palette()->isVisible());
    EXPECT_FALSE(editor->chrome().pullTab()->isVisible());
    EXPECT_FALSE(editor->blocks().layer()->background->isVisible());
    EXPECT_FLOAT_EQ(editor->getStage()->getScale(), 1.0f);   // an 800 x 431 stage in an 800 x 431 editor
    EXPECT_EQ(editor->getStage()->getPosition(), engine::Vec2::ZERO);

    coding->onStopTapped();
    EXPECT_EQ(editor->chrome().sideColumn()->getPositionX(), 0);
    EXPECT_EQ(editor->sprites().characterPicker()->getPositionX(), 0);
    EXPECT_TRUE(editor->sprites().characterPicker()->isEnabled());
    EXPECT_TRUE(editor->chrome().titlePanel()->isVisible());
    EXPECT_TRUE(editor->chrome().assetTabBar()->isVisible());
    EXPECT_EQ(editor->chrome().assetTabBar()->getPositionX(), 0);
    EXPECT_TRUE(editor->palettes().palette()->isVisible());
    EXPECT_TRUE(editor->chrome().pullTab()->isVisible());
    EXPECT_TRUE(editor->blocks().layer()->background->isVisible());
    // A run must leave no trace in the layout: scale and position return to the values saved at
    // the top of the test.
    EXPECT_FLOAT_EQ(editor->getStage()->getScale(), stageScale);
    EXPECT_EQ(editor->getStage()->getPosition(), stagePlace);
}

TEST_F(KodaraSceneTest, ABreakPointOpensTheCodeAndStepAndContinueWalkTheScript) {
    openInScene(document("[" + program("~onStart", records({"a", "b", "c", "d"})) + "]"));
    // The handler block heads the chain, so next is the record of "a" and next->next the record of
    // "b".
    KDBlock* b = startHandler()->next->next;
    breakAt(b);
    // The panel has to be closed beforehand, or finding it open later would not show that the
    // break opened it.
    ASSERT_EQ(editor->chrome().viewState(), KDEditorChrome::CodePanelClosed);

    coding->onRunTapped();
    // A few frames are allowed for the script to get to the break. It halts before the armed block
    // runs, which is why "a" is recorded and "b" is not.
    for (int i = 0; i < 3; ++i) runFrame();
    EXPECT_EQ(recorded, std::vector<std::string>{"a"});
    KDProcessor* script = editor->run().breakScript();
    ASSERT_NE(script, nullptr);
    // The break itself puts the script in step mode, before any tap on step.
    EXPECT_TRUE(script->stepMode);
    EXPECT_TRUE(shown(coding->stepButton));
    EXPECT_TRUE(shown(coding->secondPlayButton));
    EXPECT_TRUE(shown(coding->stopButton));
    EXPECT_EQ(editor->chrome().viewState(), KDEditorChrome::CodePanelOpen);
    EXPECT_EQ(editor->chrome().codePanel()->getPositionX(), 0);
    EXPECT_EQ(editor->currentCharacter(), editor->findCharacter(10000001));
    EXPECT_NE(editor->chrome().codeTitleLabel(), nullptr);   // "The Code of "Cat"" heads the block area
    // Undo is out of use while the code is shown for a halted script.
    EXPECT_FALSE(editor->blocks().undo().undoButton()->enabled);
    // The code lies over the stage, which still fills the editor and shows through it.
    EXPECT_FALSE(editor->palettes().palette()->isVisible());
    EXPECT_FALSE(editor->blocks().layer()->background->isVisible());
    EXPECT_FLOAT_EQ(editor->getStage()->getScale(), 1.0f);

    // Only "b" carries the callback. That the script halts again before "c" is therefore the work
    // of step mode and not of a second break point.
    coding->stepButton->notifyTapped();
    for (int i = 0; i < 3; ++i) runFrame();
    EXPECT_EQ(recorded, (std::vector<std::string>{"a", "b"}));
    coding->stepButton->notifyTapped();
    for (int i = 0; i < 3; ++i) runFrame();
    EXPECT_EQ(recorded, (std::vector<std::string>{"a", "b", "c"}));

    coding->secondPlayButton->notifyTapped();
    // Continue lets go of the script at once: this is checked before the next frame, and "d" is
    // recorded only in the frames after it.
    EXPECT_EQ(editor->run().breakScript(), nullptr);
    EXPECT_FALSE(shown(coding->stepButton));
    EXPECT_FALSE(shown(coding->secondPlayButton));
    for (int i = 0; i < 3; ++i) runFrame();
    EXPECT_EQ(recorded, (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST_F(KodaraSceneTest, StepWithTheCodeOutOfViewActsAsContinue) {
    openInScene(document("[" + program("~onStart", records({"a", "b", "c"})) + "]"));
    // The break is at "b" again, with "c" behind it, so a plain step and a continue would give
    // different records.
    breakAt(startHandler()->next->next);
    coding->onRunTapped();
    for (int i = 0; i < 3; ++i) runFrame();
    ASSERT_NE(editor->run().breakScript(), nullptr);
    // The script still stands at its break after the panel is closed; only the view of the code is
    // gone.
    editor->chrome().closeCodePanel();
    coding->stepButton->notifyTapped();
    EXPECT_EQ(editor->run().breakScript(), nullptr);
    for (int i = 0; i < 3; ++i) runFrame();
    // One tap ran both "b" and "c". A step would have stopped after "b".
    EXPECT_EQ(recorded, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(KodaraSceneTest, StepAtTheLastStatementOfABranchThatEndsTheHandlerPassesTheBranchsEnd) {
    // when started: if 1 { record "in" } — the break is at "in", the last of its branch, whose if is
    // the last block of the handler: the step has one more statement boundary to pass.
    openInScene(document("[" + program("~onStart", R"({"call":"ifelse","callArgs":["1"],"children":[)" +
                                                       records({"in"}) + "]}") + "]"));
    // The first statement of the handler is the ifelse block, and its children member leads to the
    // first block inside the branch, here the record of "in".
    KDBlock* branch = startHandler()->next;
    ASSERT_EQ(branch->type, KDBlockType::IFELSE);
    breakAt(branch->children);
    coding->onRunTapped();
    for (int i = 0; i < 3; ++i) runFrame();
    KDProcessor* script = editor->run().breakScript();
    ASSERT_NE(script, nullptr);
    // Nothing is recorded yet, because the break comes before the armed block has run.
    ASSERT_TRUE(recorded.empty());
    coding->onStepTapped();
    // No frame passes between the tap and these two checks, so they read what onStepTapped has
    // prepared before the script uses any of it.
    EXPECT_EQ(script->stepsAllowed, 1);
    EXPECT_EQ(script->lastStep, KDProcessor::None);
}

TEST_F(KodaraSceneTest, StoppingAtABreakPointForgetsTheScriptAndHidesStepAndContinue) {
    openInScene(document("[" + program("~onStart", records({"a", "b"})) + "]"));
    breakAt(startHandler()->next->next);
    coding->onRunTapped();
    for (int i = 0; i < 3; ++i) runFrame();
    ASSERT_NE(editor->run().breakScript(), nullptr);
    coding->onStopTapped();
    // Stop has to drop the pointer to the halted script, since step and continue both go by
    // breakScript.
    EXPECT_EQ(editor->run().breakScript(), nullptr);
    EXPECT_FALSE(shown(coding->stepButton));
    EXPECT_FALSE(shown(coding->secondPlayButton));
    // With no script to resume, continue must change nothing, and the play button stays where stop
    // has put it.
    coding->onContinueTapped();   // nothing stands at a break point any more
    EXPECT_TRUE(shown(coding->playButton));
}

TEST_F(KodaraSceneTest, TheBlockAreaStartsAtThePalettesEdge) {
    openInScene(document("[" + program("~onStart", records({"a"})) + "]"));
    // The panel's width stays fixed while the palette changes, so palette and block area together
    // must fill it in each pass.
    const float panelWidth = editor->chrome().codePanel()->getContentSize().width;
    // The pull tab narrows or widens the palette; a palette put away leaves the whole panel to the area.
    for (float width : {264.0f, 120.0f, 0.0f, 200.0f}) {
        SCOPED_TRACE(width);
        // The widths go down to zero and then up again, so the last pass also shows that the area
        // gives room back to a palette that had been put away.
        editor->palettes().palette()->setVisibleWidth(width);
        EXPECT_EQ(editor->palettes().palette()->getPaletteWidth(), width);
        EXPECT_EQ(editor->blocks().layer()->getPositionX(), width);
        // In a panel 720 wide, a palette of 264 leaves 456 for the blocks, and a palette of 0
        // leaves all 720.
        EXPECT_EQ(editor->blocks().layer()->getContentSize().width, panelWidth - width);
        // The undo button is placed within the block area, measured from its right edge. For 720
        // and 264 that is 456 - 80 = 376, less the inset, so the button moves whenever the
        // palette's width does.
        EXPECT_EQ(editor->blocks().undo().undoButton()->getPositionX(), panelWidth - width - 80 - editor->chrome().toolButtonsInset());
    }

    // A break point shows the code over the whole panel; stopping brings the palette and its edge back.
    editor->palettes().palette()->setVisibleWidth(264);
    // The break is at the very first statement, so the script halts before it has done anything.
    breakAt(startHandler()->next);
    coding->onRunTapped();
    for (int i = 0; i < 3; ++i) runFrame();
    ASSERT_NE(editor->run().breakScript(), nullptr);
    EXPECT_EQ(editor->blocks().layer()->getPositionX(), 0);
    EXPECT_EQ(editor->blocks().layer()->getContentSize().width, panelWidth);
    coding->onStopTapped();
    // The edge is read back from the palette after the stop. The test asks only that it is above
    // zero and that the block area agrees with it.
    const float edge = editor->palettes().palette()->getPaletteWidth();
    EXPECT_GT(edge, 0);
    EXPECT_EQ(editor->blocks().layer()->getPositionX(), edge);
    EXPECT_EQ(editor->blocks().layer()->getContentSize().width, panelWidth - edge);
}

TEST_F(KodaraSceneTest, HintEventsAndLeavingEndTheHintShowing) {
    openInScene(document("[]"));
    engine::Node* hand = engine::Node::create();
    coding->getFrameLayer()->addChild(hand);
    // Plain nodes are enough for the hand and the frame, as the checks look only at position,
    // actions, children and visibility. Each is added to a parent on the screen before the
    // tutorial is told of it.
    editor->hints().setHand(hand);
    engine::Node* frame = engine::Node::create();
    coding->addChild(frame);
    editor->hints().setFrame(frame);
    // A hint as the tutorial shows it: the hand going round with a ghost, the red frame with its text.
    auto showHint = [hand, frame] {
        // Each part that hiding has to undo is set up here: a place on the screen, an endless
        // action and a child for each node. The tags 2000 to 2002 are the ones expectHidden looks
        // for. The helper is called anew before each event, since the one before has cleared
        // everything.
        hand->setPosition(engine::Vec2(100, 100));
        engine::Action* round = engine::RepeatForever::create(engine::MoveBy::create(0.5f, engine::Vec2(10, 0)));
        round->setTag(2000);
        hand->runAction(round);
        hand->addChild(engine::Node::create(), 0, 2001);
        frame->setVisible(true);
        frame->addChild(engine::Node::create(), 0, 2002);
    };
    auto expectHidden = [hand, frame](const char* what) {
        // The trace names the event in a failure message, as the same five checks serve three
        // cases.
        SCOPED_TRACE(what);
        // The hand has no visible flag checked: it counts as hidden when parked far off the
        // screen.
        EXPECT_EQ(hand->getPosition(), engine::Vec2(-1000, -1000));
        EXPECT_EQ(hand->getActionByTag(2000), nullptr);
        EXPECT_EQ(hand->getChildByTag(2001), nullptr);
        EXPECT_FALSE(frame->isVisible());
        EXPECT_EQ(frame->getChildByTag(2002), nullptr);
    };
    // Clearing first leaves exactly 3 and 6 pending, whatever opening the document may have added.
    editor->hints().clearSteps();
    editor->hints().addStep(3);
    editor->hints().addStep(6);

    showHint();
    // Event 3 is pending, so it is taken out of the set and 6 remains.
    KDEditorContext::get().onHintEvent(3);
    expectHidden("a pending step done");
    EXPECT_EQ(editor->hints().steps(), (std::set<int32_t>{6}));

    showHint();
    // Event 5 is not in the set, which stays {6}, yet the hint showing is put away all the same.
    KDEditorContext::get().onHintEvent(5);
    expectHidden("a step that is not pending");
    EXPECT_EQ(editor->hints().steps(), (std::set<int32_t>{6}));

    showHint();
    coding->leaveEditor();
    expectHidden("leaving");
    // Leaving also drops the steps still pending, here the 6 that neither event had removed.
    EXPECT_TRUE(editor->hints().steps().empty());
}

TEST_F(KodaraSceneTest, TheChromeFollowsTheContentSize) {
    openInScene(document("[]"));
    struct Case {
        float width, height;
    };
    // In all three sizes the width decides the stage's scale. 800 x 431 gives min(720 / 800, 431 /
    // 431) = 0.9, 800 x 600 gives 0.9 again, and 640 x 480 gives min(560 / 800, 480 / 431) = 0.7.
    for (const Case& c : {Case{800, 431}, Case{800, 600}, Case{640, 480}}) {
        SCOPED_TRACE(std::to_string(int(c.width)) + "x" + std::to_string(int(c.height)));
        // The new size is passed in directly, so the layout is tested without resizing a window.
        editor->chrome().relayoutChrome(engine::Size(c.width, c.height));
        EXPECT_EQ(editor->chrome().sideColumn()->getContentSize().height, c.height);
        // The panel leaves out 80 units for the sprite column, the same 80 that the stage's scale
        // is worked out from.
        EXPECT_EQ(editor->chrome().codePanel()->getContentSize().width, c.width - 80);
        const float paletteEdge = editor->palettes().palette()->getPaletteWidth();
        EXPECT_GT(paletteEdge, 0);
        EXPECT_EQ(editor->blocks().layer()->getPositionX(), paletteEdge);
        EXPECT_EQ(editor->blocks().layer()->getContentSize().width, c.width - 80 - paletteEdge);
        EXPECT_EQ(editor->blocks().layer()->getContentSize().height, c.height);
        EXPECT_EQ(editor->blocks().layer()->getPositionY(), 0);
        EXPECT_EQ(editor->chrome().closeButton()->getPositionY(), c.height - 24);
        EXPECT_EQ(editor->chrome().pullTab()->getPositionY(), c.height / 2);
        EXPECT_EQ(editor->chrome().assetTabBar()->getPositionY(), c.height - 60);
        EXPECT_EQ(editor->palettes().palette()->getContentSize().height, c.height - 60);
        // The back button stands over the sprite list's foot: the window has no room beside the frame.
        EXPECT_EQ(editor->sprites().characterPicker()->getContentSize().height, c.height - 55);
        EXPECT_EQ(editor->sprites().characterPicker()->getPositionY(), 55);
        // The stage fits beside the sprite column, its right edge on the window's, centred vertically.
        const float scale = std::min((c.width - 80) / 800, c.height / 431);
        EXPECT_FLOAT_EQ(editor->getStage()->getScale(), scale);
        EXPECT_FLOAT_EQ(editor->getStage()->getPositionX() + 800 * scale, c.width);
        // At 800 x 600 the stage is 431 * 0.9 = 387.9 high, which leaves (600 - 387.9) / 2 =
        // 106.05 below it and as much above.
        EXPECT_FLOAT_EQ(editor->getStage()->getPositionY(), (c.height - 431 * scale) / 2);
        // A closed panel waits its own width and 10 more to the left, so at 800 wide it stands at
        // -730. This depends on the width and has to be worked out again for each size.
        EXPECT_EQ(editor->chrome().codePanel()->getPositionX(), -(c.width - 80 + 10));   // out of view
        editor->chrome().openCodePanel();
        // The second layout at the same size shows that an open panel stays at 0 and is not sent
        // back out of view.
        editor->chrome().relayoutChrome(engine::Size(c.width, c.height));
        EXPECT_EQ(editor->chrome().codePanel()->getPositionX(), 0);
        // The panel is closed again so that the next size starts from the closed position.
        editor->chrome().closeCodePanel();
    }
}

TEST_F(KodaraSceneTest, TheTitleNamesTheProgramTheQuestLevelTheProjectAndTheOpenSprite) {
    openInScene(document("[]"));
    KDProjectRef* record = KDProjectRef::create(20000001);
    record->setName("Garden");
    record->retain();
    coding->project = record;
    Settings::Content content;
    // The expected titles are built with translate, so they hold whichever language is in use.
    const std::string kodara = translate("Kodara");
    struct Case {
        int32_t kind;
        std::string title;
    };
    for (const Case& c : {Case{Settings::MINE, kodara + "-Garden"},
                          Case{Settings::QUEST_BASIC, kodara + "-" + translate("Basic") + "-Garden"},
                          Case{Settings::QUEST_ADVANCED, kodara + "-" + translate("Advanced") + "-Garden"}}) {
        // One Content object serves all passes. The record keeps pointing at it, so the title has
        // to follow the new type at each call.
        content.type = c.kind;
        record->content = &content;
        EXPECT_EQ(coding->getSceneTitle(), c.title);
    }
    // Without content there is no quest level to name, and the record no longer points at the
    // local object.
    record->content = nullptr;
    // The sprite's name joins the title once its code has been chosen and the panel is open.
    editor->chrome().showCharacterCode(editor->findCharacter(10000001));
    editor->chrome().openCodePanel();
    EXPECT_EQ(coding->getSceneTitle(), kodara + "-Garden-Cat");
    // The sprite's name leaves the title after this call, with no call to closeCodePanel in
    // between.
    editor->chrome().hideCharacterPicker(0);
    EXPECT_EQ(coding->getSceneTitle(), kodara + "-Garden");
}

TEST_F(KodaraSceneTest, AScreenWhoseProjectCannotBeLoadedAsksToLeave) {
    KDProjectRef* missing = KDProjectRef::create(20000099);   // no application: no folder to load
    // A scene comes back even though its project cannot be loaded; the failure shows only in the
    // exitRequested flag.
    engine::Scene* scene = KodaraScene::createScene(missing);
    // The test holds its own reference while it reads the screen and gives it back at the end.
    scene->retain();
    ASSERT_NE(currentKodaraScene, nullptr);
    EXPECT_TRUE(currentKodaraScene->exitRequested);
    scene->release();
}

}  // namespace
