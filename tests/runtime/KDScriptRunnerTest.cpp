// The step loop: sweeps until every script waits or the budget is spent, queued messages starting
// scripts at the next loop, follow-up messages of taps, scripts whose sprite left, and the drain.
#include "runtime/KDScriptRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "engine/2d/Sprite.h"
#include "foundation/KDVariable.h"
#include "support/ScriptFixture.h"

using namespace runtime_test;

namespace {

class KDScriptRunnerTest : public ScriptFixture {
protected:
    // Two scripts that never wait, the first recording "x" at every pass, started at the next step loop.
    void startTwoScriptsThatNeverWait() {
        sprite("[" + program("~onStart", R"({"call":"forever","children":[{"call":"@record","callArgs":["x"]}]})") +
               "," + program("~go", R"({"call":"forever"})") + "]");
        post("~onStart");
        post("~go");
    }
};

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
    startTwoScriptsThatNeverWait();
    clockStep = 1;
    runFrame();
    // Each reading moves the clock 1 ms, so each sweep is reckoned to take 1 ms: the one that would end
    // at the budget's end does not start.
    EXPECT_EQ(runner.getSweepsLastFrame(), 14);
    ASSERT_EQ(KDProcessor::getLiveProcessors().size(), 2u);
    // Every sweep gives every script one step: the empty loop does not starve the other script.
    for (KDProcessor* script : KDProcessor::getLiveProcessors()) EXPECT_EQ(script->stepCount, 14u);
    EXPECT_GT(recorded.size(), 2u);
    runFrame();
    EXPECT_EQ(runner.getSweepsLastFrame(), 14);

    // Delivery counts against the budget, yet one sweep always runs.
    clockStep = 20;
    runFrame();
    EXPECT_EQ(runner.getSweepsLastFrame(), 1);
    for (KDProcessor* script : KDProcessor::getLiveProcessors()) EXPECT_EQ(script->stepCount, 29u);
}

// What the frame did before the scripts (its timers, contacts and drawing) counts against the budget;
// a frame start that is unknown (0) or not earlier than the first reading leaves the whole budget.
TEST_F(KDScriptRunnerTest, TheBudgetCountsFromTheStartOfTheFrame) {
    startTwoScriptsThatNeverWait();
    clockStep = 1;
    now = 1000;
    struct Case { double before; int32_t sweeps; };
    for (const Case& c : {Case{10, 4}, Case{0, 14}, Case{-5, 14}, Case{20, 1}}) {
        runner.setFrameStartClock([this, c] { return double(now) - c.before; });
        runFrame();
        EXPECT_EQ(runner.getSweepsLastFrame(), c.sweeps) << "frame began " << c.before << " ms before";
    }
    runner.setFrameStartClock([] { return 0.0; });
    runFrame();
    EXPECT_EQ(runner.getSweepsLastFrame(), 14);
}

// A lone script runs in a tight loop of its own, which it leaves in the very step that starts another
// script: from the next sweep on both take turns, exactly as sweeps over the two would have it.
TEST_F(KDScriptRunnerTest, ALoneScriptSharesTheFrameFromTheStepThatStartsAnother) {
    sprite("[" + program("~onStart", R"({"call":"@record","callArgs":["a"]},)"
                                     R"({"call":"@sendMessage","callArgs":["~go"]},{"call":"forever"})") +
           "," + program("~go", R"({"call":"forever","children":[{"call":"@record","callArgs":["b"]}]})") + "]");
    post("~onStart");
    clockStep = 1;
    runFrame();
    EXPECT_EQ(runner.getSweepsLastFrame(), 14);
    ASSERT_EQ(KDProcessor::getLiveProcessors().size(), 2u);
    // The header, the record and the send take six steps; the started script has the eight sweeps left.
    std::vector<uint32_t> steps;
    for (KDProcessor* script : KDProcessor::getLiveProcessors()) steps.push_back(script->stepCount);
    EXPECT_EQ(steps, (std::vector<uint32_t>{14, 8}));
}

// A lone script's steps up to the next look at the budget run in one go: a step budget is taken
// exactly, each step still counted as a sweep, and a step that makes the script wait ends the frame there.
TEST_F(KDScriptRunnerTest, ALoneScriptTakesAStepBudgetExactlyAndStopsInTheStepThatWaits) {
    sprite("[" + program("~onStart", R"({"call":"forever","children":[{"call":"@record","callArgs":["x"]},)"
                                     R"({"call":"@sleep","callArgs":["0"]}]})") + "]");
    post("~onStart");
    runner.setStepBudget(4);
    runFrame();
    ASSERT_EQ(KDProcessor::getLiveProcessors().size(), 1u);
    KDProcessor* script = *KDProcessor::getLiveProcessors().begin();
    EXPECT_EQ(runner.getStepsLastFrame(), 4);
    EXPECT_EQ(runner.getSweepsLastFrame(), 4);
    EXPECT_EQ(script->stepCount, 4u);
    EXPECT_FALSE(script->isWaiting());

    runner.setStepBudget(1000);
    runFrame();
    EXPECT_TRUE(script->isWaiting());
    EXPECT_LT(runner.getStepsLastFrame(), 1000);
    EXPECT_EQ(script->stepCount, 4u + uint32_t(runner.getStepsLastFrame()));
    EXPECT_EQ(recorded, (std::vector<std::string>{"x"}));
}

// What a lone script is after a frame: runs that split its steps into frames differently compare by it.
struct ScriptState {
    uint32_t steps = 0;
    std::vector<std::string> recorded;
    std::string n;
    int32_t breaks = 0;
    std::vector<std::pair<int32_t, const KDBlock*>> frames;   // kind and current block, bottom first
    size_t arguments = 0;
    std::vector<int64_t> counters;
    int32_t lastStep = -1;
    bool operator==(const ScriptState& o) const {
        return steps == o.steps && recorded == o.recorded && n == o.n && breaks == o.breaks && frames == o.frames &&
               arguments == o.arguments && counters == o.counters && lastStep == o.lastStep;
    }
};

std::ostream& operator<<(std::ostream& out, const ScriptState& s) {
    out << "step " << s.steps << ": " << s.recorded.size() << " records, n " << s.n << ", " << s.breaks
        << " breaks, last step " << s.lastStep << ", " << s.arguments << " arguments, frames";
    for (const auto& [kind, current] : s.frames) out << " " << kind << (current ? "" : "(at end)");
    return out;
}

// A row of a label, a variable and a value in a counted loop, a row with a reporter whose row holds a
// label between a variable and a value, a choice of two branches, a wait, and the forever loop around
// them; and the same with operations of the language, which run without frames of their own when their
// rows are plain (a reporter in a row, one with its arguments swapped, conditions of a choice and of
// loops, a local set) or hold reporters called in place on two values (a local set to one, one before a
// value, one before a label, one that has to take its own steps on a text): a lone script stepped with any budget is, after
// every frame, what it is after as many steps taken one a frame, also with a break point (which lets it
// go on) on the value of the first row.
TEST_F(KDScriptRunnerTest, StepsTakenInOneGoLeaveALoneScriptAsStepsTakenOneByOne) {
    std::ofstream(folder + "/include/operators.json", std::ios::binary) << R"([
{"attributes":{"blockType":"defineFunction","definitionId":"@mult"},"input":[{"type":"inValue","value":"a"},{"type":"inLabel","value":"*"},{"type":"inValue","value":"b"}]},
{"attributes":{"blockType":"defineFunction","definitionId":"@sub","argumentOrder":["1","0"]},"input":[{"type":"inValue","value":"a"},{"type":"inLabel","value":"from"},{"type":"inValue","value":"b"}]},
{"attributes":{"blockType":"defineFunction","definitionId":"@lt"},"input":[{"type":"inValue","value":"a"},{"type":"inLabel","value":"<"},{"type":"inValue","value":"b"}]},
{"attributes":{"blockType":"defineAction","definitionId":"@setVariable"},"input":[{"type":"inLabel","value":"set"},{"type":"inValue","value":"v"},{"type":"inLabel","value":"to"},{"type":"inValue","value":"x"}]},
{"attributes":{"blockType":"defineFunction","definitionId":"@add"},"input":[{"type":"inValue","value":"a"},{"type":"inLabel","value":"+"},{"type":"inValue","value":"b"},{"type":"inLabel","value":"!"}]}
])";
    library->addIncludedBlocks(KDCharacter::createFromIncludes({"operators"}, folder + "/include/"));
    KDCharacter* cat = sprite(
        "[" +
        program("~onStart", call("@setVariable", R"("$n","0")") + R"(,{"call":"forever","children":[)" +
                                R"({"call":"repeat","callArgs":["2"],"children":[)" +
                                call("@addToVariable", R"("$n","1")") + "]}," +
                                call("@recordTwo", R"("$n",)" + call("@testMult", R"("$n","3")")) + "," +
                                R"({"call":"ifelse","callArgs":[)" + call("@testLess", R"("$n","5")") +
                                R"(],"children":[)" + call("@record", R"("small")") + R"(],"else":[)" +
                                call("@record", R"("big")") + "]}," +
                                call("@setVariable", R"("$_k","$n")") + "," +
                                call("@recordTwo", call("@mult", R"("$_k","3")") + "," + call("@sub", R"("1","$n")")) +
                                R"(,{"call":"ifelse","callArgs":[)" + call("@lt", R"("$n","7")") +
                                R"(],"children":[)" + call("@record", R"("under")") + R"(],"else":[)" +
                                call("@record", R"("over")") + "]}," + call("@setVariable", R"("$_w","0")") +
                                R"(,{"call":"while","callArgs":[)" + call("@lt", R"("$_w","2")") +
                                R"(],"children":[)" + call("@addToVariable", R"("$_w","1")") + "]}," +
                                R"({"call":"repeat","callArgs":[)" + call("@mult", R"("$_w","1")") +
                                R"(],"children":[)" + call("@record", R"("$_w")") + "]}," +
                                call("@setVariable", R"("$_j",)" + call("@mult", R"("$n","3")")) + "," +
                                call("@recordTwo", call("@sub", call("@mult", R"("$_j","2")") + R"(,"1")") + R"(,"$_j")") +
                                "," + call("@recordTwo", call("@sub", R"("2",)" + call("@mult", R"("a","3")")) + R"(,"z")") +
                                "," + call("@recordTwo", call("@add", R"("$_j",)" + call("@mult", R"("$n","2")")) + R"(,"w")") +
                                "," + call("@sleep", R"("0")") + "]}") +
        "]");
    KDInstance* instance = first(cat);
    KDBlock* forever = handlerOf(cat, "~onStart")->next->next;
    ASSERT_EQ(forever->type, KDBlockType::LOOP);
    KDBlock* value = forever->children->children->inputs->getLast();
    ASSERT_EQ(value->type, KDBlockType::VALUE);
    int32_t breaks = 0;

    // Runs the script afresh, `budget` steps a frame, for frames up to `steps` steps in all.
    auto run = [&](int64_t budget, int64_t steps) {
        KDProcessor::releaseAll();
        KDObject::drainAutoreleasePool();
        recorded.clear();
        breaks = 0;
        instance->findOrCreateVariable("n")->setString(std::string());
        post("~onStart");
        runner.setStepBudget(budget);
        std::vector<ScriptState> states;
        while (states.empty() || states.back().steps + budget <= steps) {
            runFrame();
            if (KDProcessor::getLiveProcessors().size() != 1) break;
            KDProcessor* script = *KDProcessor::getLiveProcessors().begin();
            ScriptState state;
            state.steps = script->stepCount;
            state.recorded = recorded;
            state.n = instance->findOrCreateVariable("n")->finalValue()->getText();
            state.breaks = breaks;
            for (KDProcessorStackState* frame : script->executionStack) {
                state.frames.emplace_back(frame->kind, frame->current);
                state.counters.push_back(frame->counter);
            }
            state.arguments = script->executionStack.back()->arguments.size();
            state.lastStep = script->lastStep;
            states.push_back(state);
        }
        return states;
    };
    for (bool withBreak : {false, true}) {
        if (withBreak) {
            value->setCallback([&](KDRunningScript*, KDBlock*) {
                ++breaks;
                return false;
            });
        }
        // One step a frame, or none while the script waits: the state after each number of steps.
        std::map<uint32_t, ScriptState> single;
        for (const ScriptState& state : run(1, 240)) single.emplace(state.steps, state);
        ASSERT_EQ(single.size(), 240u);
        EXPECT_GE(single.rbegin()->second.recorded.size(), 10u);
        const std::vector<std::string> firstPass = {"2,6", "small", "6,-1", "under", "2", "2"};
        EXPECT_TRUE(std::equal(firstPass.begin(), firstPass.end(), single.rbegin()->second.recorded.begin()));
        for (int64_t budget : {2, 3, 4, 5, 6, 7, 11, 50}) {
            for (const ScriptState& state : run(budget, 240)) {
                ASSERT_EQ(state, single.at(state.steps)) << budget << " steps a frame, break point " << withBreak;
            }
        }
    }
}

// A row read in place whose reporter, after the row was read so, calls an operation that needs a frame
// of its own: the parts before the reporter are read at once and the reporter takes its own steps.
TEST_F(KDScriptRunnerTest, ARowWhoseReporterNeedsAFrameReadsUpToItAndGoesOnStepByStep) {
    std::ofstream(folder + "/include/operators.json", std::ios::binary) << R"([
{"attributes":{"blockType":"defineFunction","definitionId":"@mult"},"input":[{"type":"inValue","value":"a"},{"type":"inLabel","value":"*"},{"type":"inValue","value":"b"}]},
{"attributes":{"blockType":"defineAction","definitionId":"@setVariable"},"input":[{"type":"inLabel","value":"set"},{"type":"inValue","value":"v"},{"type":"inLabel","value":"to"},{"type":"inValue","value":"x"}]}
])";
    library->addIncludedBlocks(KDCharacter::createFromIncludes({"operators"}, folder + "/include/"));
    KDCharacter* cat = sprite("[" +
                              program("~onStart", R"({"call":"forever","children":[)" +
                                                      call("@setVariable", R"("$_j",)" + call("@mult", R"("2","3")")) +
                                                      "," + call("@record", R"("$_j")") + "," +
                                                      call("@sleep", R"("0")") + "]}") +
                              "]");
    KDBlock* set = handlerOf(cat, "~onStart")->next->children;
    ASSERT_EQ(set->getDefinitionId(), "@setVariable");
    KDBlock* reporter = set->inputs->getLast();
    ASSERT_EQ(reporter->getDefinitionId(), "@mult");
    runner.setStepBudget(50);
    post("~onStart");
    runFrame();   // a pass a frame: the wait ends each
    runFrame();
    EXPECT_EQ(recorded, (std::vector<std::string>{"6", "6"}));
    // The recording operation keeps no row of its own; its block now calls it.
    reporter->setDefinitionId("@recordTwo");
    runFrame();
    EXPECT_EQ(recorded, (std::vector<std::string>{"6", "6", "2,3", ""}));
    // Stepped one by one, a pass takes as many steps.
    KDProcessor* script = *KDProcessor::getLiveProcessors().begin();
    uint32_t start = script->stepCount;
    runFrame();
    const uint32_t pass = script->stepCount - start;
    EXPECT_EQ(recorded.size(), 6u);
    runner.setStepBudget(1);
    start = script->stepCount;
    while (recorded.size() < 8 || !script->isWaiting()) runFrame();
    EXPECT_EQ(script->stepCount - start, pass);
    EXPECT_EQ(recorded, (std::vector<std::string>{"6", "6", "2,3", "", "2,3", "", "2,3", ""}));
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

TEST_F(KDScriptRunnerTest, ScriptsStepInTheOrderTheyWereMadeAndHandlersStartInProgramOrder) {
    KDCharacter* cat = sprite("[" + program("~go", call("@recordTwo", R"("a","$x")")) + "," +
                                  program("~go", call("@recordTwo", R"("b","$x")")) + "," +
                                  program("~onStart", call("@recordTwo", R"("s","$x")")) + "]",
                              2);
    post("~go");
    runFrame();
    EXPECT_EQ(recorded, (std::vector<std::string>{"a,0", "b,0", "a,50", "b,50"}));

    recorded.clear();
    KDInstance* second = *std::next(cat->instances.begin());
    ASSERT_NE(KDProcessor::create(second, handlerOf(cat, "~onStart"), {}), nullptr);
    ASSERT_NE(KDProcessor::create(first(cat), handlerOf(cat, "~onStart"), {}), nullptr);
    runFrame();
    EXPECT_EQ(recorded, (std::vector<std::string>{"s,50", "s,0"}));
}

// A built-in that leaves `count` values pending, as a program that builds many values in a frame does.
void addLitter(size_t count) {
    KDBuiltinTable::add("@litter", [count](KDProcessor*, const std::string&, std::vector<KDValue*>&,
                                           KDProcessorStackState*) -> KDValue* {
        for (size_t i = 0; i < count; ++i) KDValue::create();
        return nullptr;
    });
}

TEST_F(KDScriptRunnerTest, TheBudgetLeavesRoomForReleasingWhatTheFrameLeftPending) {
    const std::string litter = R"({"attributes":{"blockType":"defineAction","definitionId":"@litter"},)"
                               R"("input":[{"type":"inLabel","value":"litter"}]})";
    sprite("[" + litter + "," + program("~onStart", R"({"call":"forever","children":[{"call":"@litter"}]})") + "]");
    post("~onStart");
    clockStep = 1;
    addLitter(0);
    runFrame();
    EXPECT_EQ(runner.getSweepsLastFrame(), 14);
    addLitter(20000);   // each pending value is reckoned to take a moment to release
    runFrame();
    EXPECT_LT(runner.getSweepsLastFrame(), 14);
    EXPECT_GT(runner.getSweepsLastFrame(), 1);
    EXPECT_EQ(KDObject::pendingAutoreleaseCount(), 0u);
}

TEST_F(KDScriptRunnerTest, AReleaseSlowerThanReckonedLeavesTheNextFramesMoreRoom) {
    const std::string litter = R"({"attributes":{"blockType":"defineAction","definitionId":"@litter"},)"
                               R"("input":[{"type":"inLabel","value":"litter"}]})";
    sprite("[" + litter + "," + program("~onStart", R"({"call":"forever","children":[{"call":"@litter"}]})") + "]");
    post("~onStart");
    addLitter(2000);
    // Every reading moves the clock 1 ms; the reading just after the release finds that it took ten times
    // the reckoned time per object.
    double clock = 0;
    size_t pendingAtLastReading = 0;
    KDScriptRunner timed([&] {
        const size_t pending = KDObject::pendingAutoreleaseCount();
        if (pending == 0) clock += double(pendingAtLastReading) * KDScriptRunner::kReleaseMsPerObject * 10;
        pendingAtLastReading = pending;
        return clock += 1;
    });
    timed.runFrame();
    const int32_t reckoned = timed.getSweepsLastFrame();
    for (int frame = 0; frame < 6; ++frame) timed.runFrame();
    EXPECT_GT(reckoned, 5);
    EXPECT_LE(timed.getSweepsLastFrame(), reckoned / 2);
    EXPECT_GT(timed.getSweepsLastFrame(), 0);
}

TEST_F(KDScriptRunnerTest, ACountingLoopLeavesNothingPendingFromStepToStep) {
    const std::string definitions =
        R"({"attributes":{"blockType":"defineVariable","definitionId":"$n","label":"n"}},)"
        R"({"attributes":{"blockType":"defineAction","definitionId":"@addToVariable"},)"
        R"("input":[{"type":"inValue","value":"$_variable"},{"type":"inValue","value":"$_amount"}]})";
    KDCharacter* cat =
        sprite("[" + definitions + "," + program("~onStart", R"({"call":"forever","children":[)" +
                                                                 call("@addToVariable", R"("$n","1")") + "]}") + "]");
    post("~onStart");
    runner.setStepBudget(10);
    runFrame();
    for (int i = 0; i < 500; ++i) runner.sweep();
    EXPECT_EQ(KDObject::pendingAutoreleaseCount(), 0u);
    EXPECT_GT(first(cat)->getVariable("n")->getNumber(), 50.0);
}

}  // namespace
