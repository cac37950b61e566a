// The step loop: sweeps until every script waits or the budget is spent, queued messages starting
// scripts at the next loop, follow-up messages of taps, scripts whose sprite left, and the drain.
#include "runtime/KDScriptRunner.h"

#include <gtest/gtest.h>

#include "engine/2d/Sprite.h"
#include "foundation/KDVariable.h"
#include "runtime/ScriptFixture.h"

using namespace runtime_test;

namespace {

class KDScriptRunnerTest : public ScriptFixture {};

TEST_F(KDScriptRunnerTest, WithNothingToRunOneEmptySweepRuns) {
    clockStep = 1;
    runner.runFrame();
    EXPECT_EQ(runner.getSweepsLastFrame(), 1);
}

TEST_F(KDScriptRunnerTest, SweepsStopWhenEveryScriptWaits) {
    sprite("[" + program("~onStart", R"({"call":"@record","callArgs":["a"]},{"call":"@sleep","callArgs":["0"]},)"
                                     R"({"call":"@record","callArgs":["b"]})") + "]", 2);
    post("~onStart");
    runFrame();   // the clock stands still: only the waits end the sweeps
    EXPECT_EQ(recorded, (std::vector<std::string>{"a", "a"}));
    runFrame();
    EXPECT_EQ(recorded, (std::vector<std::string>{"a", "a", "b", "b"}));
    EXPECT_TRUE(KDProcessor::getLiveProcessors().empty());
}

TEST_F(KDScriptRunnerTest, AScriptThatNeverWaitsRunsUntilTheBudgetIsSpent) {
    sprite("[" + program("~onStart", R"({"call":"forever","children":[{"call":"@record","callArgs":["x"]}]})") +
           "," + program("~go", R"({"call":"forever"})") + "]");
    post("~onStart");
    post("~go");
    clockStep = 1;
    runFrame();
    EXPECT_EQ(runner.getSweepsLastFrame(), 15);
    ASSERT_EQ(KDProcessor::getLiveProcessors().size(), 2u);
    // Every sweep gives every script one step: the empty loop does not starve the other script.
    for (KDProcessor* script : KDProcessor::getLiveProcessors()) EXPECT_EQ(script->stepCount, 15u);
    EXPECT_GT(recorded.size(), 2u);
    runFrame();
    EXPECT_EQ(runner.getSweepsLastFrame(), 15);

    // Delivery counts against the budget, yet one sweep always runs.
    clockStep = 20;
    runFrame();
    EXPECT_EQ(runner.getSweepsLastFrame(), 1);
    for (KDProcessor* script : KDProcessor::getLiveProcessors()) EXPECT_EQ(script->stepCount, 31u);
}

TEST_F(KDScriptRunnerTest, QueuedMessagesStartScriptsAtTheNextLoop) {
    KDCharacter* cat = sprite("[" + program("~go", R"({"call":"@record","callArgs":["$_Argument1"]})") + "]", 2);
    KDValue* five = KDValue::create();
    five->setString("5");
    ASSERT_TRUE(KDListenerManager::getInstance()->postMessage("~go", first(cat), {five}));
    EXPECT_TRUE(KDProcessor::getLiveProcessors().empty());
    runFrame();
    EXPECT_EQ(recorded, std::vector<std::string>{"5"});   // a targeted message reaches one instance

    post("~go");
    post("~go");   // the second start on each instance is refused while the first runs
    runFrame();
    EXPECT_EQ(recorded, (std::vector<std::string>{"5", "", ""}));
}

TEST_F(KDScriptRunnerTest, ArgumentVariablesAreSharedByEveryScriptOfTheMessageUnderTheirOwnNames) {
    KDCharacter* cat = sprite("[" + program("~go", R"({"call":"@record","callArgs":["$_pressedKey"]},)"
                                                     R"({"call":"@sleep","callArgs":["0"]})") + "]", 2);
    KDVariable* pressedKey = KDVariable::getPooled();
    pressedKey->reset();
    pressedKey->setName("pressedKey", KDVariable::LOCAL);
    pressedKey->autorelease();
    pressedKey->setString(" ");
    ASSERT_TRUE(KDListenerManager::getInstance()->postMessage("~go", nullptr, {pressedKey}));
    runFrame();
    EXPECT_EQ(recorded, (std::vector<std::string>{" ", " "}));
    ASSERT_EQ(KDProcessor::getLiveProcessors().size(), 2u);
    for (KDProcessor* script : KDProcessor::getLiveProcessors()) {
        EXPECT_EQ(script->executionStack.front()->findLocal("pressedKey"), pressedKey);
    }
    (void)cat;
}

TEST_F(KDScriptRunnerTest, ATapHandlerStartsItsFollowUpWhenTapToPlayIsOn) {
    KDCharacter* cat = sprite("[" + program("~onTap", R"({"call":"@record","callArgs":["tap"]})") + "," +
                              program("~onTapProcessorEnded", R"({"call":"@record","callArgs":["ended"]})") + "]");
    KDListenerManager::getInstance()->postMessage("~onTap", first(cat), {});
    runFrame();
    runFrame();
    EXPECT_EQ(recorded, std::vector<std::string>{"tap"});

    runner.setTapBlockToPlay([] { return true; });
    recorded.clear();
    KDListenerManager::getInstance()->postMessage("~onTap", first(cat), {});
    runFrame();
    EXPECT_EQ(recorded, (std::vector<std::string>{"tap", "ended"}));
}

TEST_F(KDScriptRunnerTest, AScriptWhoseSpriteLeftTheStageIsStoppedAndFinished) {
    KDCharacter* cat = sprite("[" + program("~onStart", R"({"call":"@sleep","callArgs":["0"]},)"
                                                        R"({"call":"@record","callArgs":["b"]})") + "]");
    post("~onStart");
    runFrame();
    ASSERT_EQ(KDProcessor::getLiveProcessors().size(), 1u);
    first(cat)->m_sprite->removeFromParent();
    runFrame();
    EXPECT_TRUE(KDProcessor::getLiveProcessors().empty());
    EXPECT_TRUE(recorded.empty());
}

TEST_F(KDScriptRunnerTest, TheAutoreleaseSetIsDrainedAfterTheLastSweep) {
    KDCharacter* cat = sprite("[" + program("~onStart", R"({"call":"@record","callArgs":["a"]})") + "]");
    post("~onStart");
    runFrame();
    EXPECT_EQ(KDObject::pendingAutoreleaseCount(), 0u);
    // The finished script is gone, so the handler starts again on the next message.
    EXPECT_EQ(KDProcessor::getRunningHandlerCount(first(cat), handlerOf(cat, "~onStart")), 0);
    post("~onStart");
    runFrame();
    EXPECT_EQ(recorded, (std::vector<std::string>{"a", "a"}));
}

}  // namespace
