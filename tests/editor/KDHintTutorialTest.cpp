// The hint tutorial: which hint each pending step shows in the screen's state and with which text, the
// idle frames before a hint comes, and a done step or a touch taking the hint away.
#include "editor/KDHintTutorial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "editor/KDProgramEditorFixture.h"
#include "editor/KDProjectDocument.h"
#include "engine/2d/Node.h"
#include "engine/testing/HeadlessDirector.h"
#include "runtime/KDTimerManager.h"

using editor_test::KDProgramEditorFixture;
using Hint = KDHintTutorial::Hint;

namespace {

// chooseHint is called on hand-built Situations, so no editor is opened here. Its last argument,
// 2, is how many instances of the first sprite are wanted: at step 2, one instance gives
// SpriteDrag and two give None.
TEST(KDHintTutorial, EachStepShowsItsHintInTheScreensState) {
    KDHintTutorial::Situation idle;
    idle.firstSpriteInstances = 1;
    KDHintTutorial::Situation running = idle;
    running.running = true;
    KDHintTutorial::Situation enough = idle;   // the first sprite stands on the stage twice
    enough.firstSpriteInstances = 2;
    KDHintTutorial::Situation enoughRunning = enough;
    enoughRunning.running = true;
    // Built on the situation with enough sprites, so at step 3 the open code and its block count
    // decide: one block still asks for a palette drag, two count as a program made.
    KDHintTutorial::Situation codeOpen = enough;
    codeOpen.codeOpen = true;
    codeOpen.hasCurrentSprite = true;
    codeOpen.currentProgramBlocks = 1;
    KDHintTutorial::Situation programmed = codeOpen;
    programmed.currentProgramBlocks = 2;
    // Back needs a star whose award is no longer showing; the copy below differs only in
    // starShowing and gives None.
    KDHintTutorial::Situation starred = enough;
    starred.star = 1;
    KDHintTutorial::Situation awarded = starred;
    awarded.starShowing = true;
    struct Case {
        const char* what;
        int32_t step;
        // Held by value, so a row can change a copy of a situation, as the running one does with
        // codeOpen, without touching the other rows.
        KDHintTutorial::Situation situation;
        Hint hint;
    };
    const Case cases[] = {
        {"the hint button", 0, idle, Hint::HintButton},
        {"a sprite to drag out", 2, idle, Hint::SpriteDrag},
        {"a sprite to drag out while running", 2, running, Hint::Stop},
        {"enough sprites", 2, enough, Hint::None},
        {"no code open", 3, enough, Hint::MakeProgram},
        {"code open, one block", 3, codeOpen, Hint::PaletteDrag},
        {"code open, running", 3, [&] { auto s = codeOpen; s.running = true; return s; }(), Hint::Stop},
        {"a program made", 3, programmed, Hint::None},
        {"start", 4, enough, Hint::Start},
        {"start while running", 4, enoughRunning, Hint::None},
        {"a sprite wanted on the running stage", 5, running, Hint::Stop},
        {"tap the sprite while running", 5, enoughRunning, Hint::TapInstance},
        {"tap the sprite, idle", 5, enough, Hint::Start},
        {"back after a star", 6, starred, Hint::Back},
        {"back while the award shows", 6, awarded, Hint::None},
        {"back without a star", 6, enough, Hint::None},
        {"the stage's event", 1, idle, Hint::None},
    };
    // The rows share this one check, so the streamed name tells which of them failed.
    for (const Case& c : cases) EXPECT_EQ(KDHintTutorial::chooseHint(c.step, c.situation, 2), c.hint) << c.what;
}

TEST(KDHintTutorial, HintsSayWhatToTap) {
    struct Case {
        Hint hint;
        const char* text;
    };
    for (const Case& c : {Case{Hint::HintButton, "Tap here to show hints!"}, Case{Hint::Stop, "Tap here to stop programs!"},
                          Case{Hint::MakeProgram, "Tap here to make a program!"},
                          Case{Hint::Start, "Tap here to start programs!"}, Case{Hint::Back, "Tap here to go back!"},
                          Case{Hint::SpriteDrag, ""}, Case{Hint::PaletteDrag, ""}, Case{Hint::TapInstance, ""}}) {
        EXPECT_EQ(KDHintTutorial::hintText(c.hint), c.text);
    }
}

class KDHintTutorialTest : public KDProgramEditorFixture {
protected:
    void SetUp() override {
        KDProgramEditorFixture::SetUp();
        open(document("[]"));
        // A fatal failure in SetUp keeps the test body from running, so no test meets a null hand.
        ASSERT_TRUE(loaded);
        // A bare node serves as the hand, which lets a test read the position the tutorial gives
        // it.
        hand = engine::Node::create();
        scene->addChild(hand);
        editor->hints().setHand(hand);
        editor->hints().addSteps({2}, 2);   // Cat stands once; the tutorial wants it twice
        // The wait is counted from here, so the tests can step an exact number of frames.
        editor->hints().setIdleFrames(0);
    }
    engine::Node* hand = nullptr;
};

TEST_F(KDHintTutorialTest, AHintComesAfterThreeIdleSecondsAndGoesWhenItsStepIsDone) {
    const int64_t due = KDHintTutorial::idleFramesBeforeHint();
    // At 60 frames per second this is 180.
    EXPECT_EQ(due, std::llround(3 * KDTimerManager::getInstance()->getFps()));
    // The hint needs one frame more than the wait: with 180 due, it is absent after frame 180 and
    // present after frame 181.
    engine::HeadlessDirector::stepFrames(static_cast<int>(due));
    EXPECT_FALSE(editor->hints().isShowing()) << "not before three seconds have passed";
    engine::HeadlessDirector::stepFrames(1);
    EXPECT_TRUE(editor->hints().isShowing());
    EXPECT_EQ(editor->hints().shownHint(), Hint::SpriteDrag);
    // The event's number is that of the pending step, so the step leaves the set as well as the
    // hint going away.
    editor->hints().onHintEvent(2);
    EXPECT_FALSE(editor->hints().isShowing());
    EXPECT_EQ(hand->getPosition(), engine::Vec2(-1000, -1000)) << "the hand is parked";
    EXPECT_EQ(editor->hints().steps(), std::set<int32_t>{});
    engine::HeadlessDirector::stepFrames(200);
    EXPECT_FALSE(editor->hints().isShowing()) << "no step is left";
}

TEST_F(KDHintTutorialTest, NoHintCountsWhileADialogIsOpenOrTheProjectIsLocked) {
    editor->showDialog("Note", "Wait", nullptr, {"OK"});
    engine::HeadlessDirector::stepFrames(200);
    EXPECT_FALSE(editor->hints().isShowing());
    // The count itself stays at zero, so time spent in a dialog adds nothing to the wait.
    EXPECT_EQ(editor->hints().idleFrames(), 0);
    // The dialog is closed first, so that in the second half only the lock can hold the hint back.
    editor->closeDialog();
    editor->document().attributes().lock = true;
    engine::HeadlessDirector::stepFrames(200);
    EXPECT_FALSE(editor->hints().isShowing());
}

TEST_F(KDHintTutorialTest, ATouchThatIsNoPendingStepStillTakesTheHintAway) {
    engine::HeadlessDirector::stepFrames(static_cast<int>(KDHintTutorial::idleFramesBeforeHint()) + 1);
    // Without a hint on show, the check after the event would pass and prove nothing.
    ASSERT_TRUE(editor->hints().isShowing());
    // 1 is not among the pending steps {2}: the hint goes, but step 2 stays to be done.
    editor->hints().onHintEvent(1);   // a touch on the stage
    EXPECT_FALSE(editor->hints().isShowing());
    EXPECT_EQ(editor->hints().steps(), std::set<int32_t>{2});
}

}  // namespace
