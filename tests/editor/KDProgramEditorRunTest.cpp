// Running and stopping the program editor's programs: the start checks, the run modes, the instance
// resets, the snapshots put back on stop, the start and stop events, the preload worker and the steps of
// stopping.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "editor/KDHintTutorial.h"
#include "editor/KDProgramEditorFixture.h"
#include "editor/KDProjectDocument.h"
#include "editor/KDRunControl.h"
#include "editor/KDStarDialog.h"
#include "engine/2d/DrawNode.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "store/KDProjectRef.h"

using editor_test::KDProgramEditorFixture;

namespace {

class KDProgramEditorRunTest : public KDProgramEditorFixture {
protected:
    // Cat moves to x 300 when the project starts and records "stopped" when it stops.
    std::string runningCat(const std::string& attributes = "{}") {
        return document("[" + program("~onStart", call("@testMoveTo", R"("300")") + "," + call("@record", R"("ran")")) +
                            "," + program("~onStop", call("@record", R"("stopped")")) + "]",
                        attributes);
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) runFrame();
    }
};

TEST_F(KDProgramEditorRunTest, AFullRunStartsTheProjectAndStopPutsTheStageBack) {
    open(runningCat());
    ASSERT_TRUE(loaded);
    KDInstance* before = cat();
    before->setX(40);   // moved by hand after loading: the run's snapshot keeps this place
    before->setAngle(90);
    ASSERT_TRUE(editor->runPrograms(false));
    EXPECT_EQ(editor->run().mode(), KDRunControl::FullRun);
    EXPECT_TRUE(editor->getStage()->running);
    EXPECT_FLOAT_EQ(cat()->m_angle, 0);   // run-time properties reset at the start
    EXPECT_FALSE(editor->run().canStartPrograms());   // "Now playing"
    frames(2);
    EXPECT_EQ(recorded, std::vector<std::string>{"ran"});
    EXPECT_FLOAT_EQ(cat()->m_x, 300);

    editor->stopPrograms();
    editor->startEvent("~onStop");
    EXPECT_EQ(editor->run().mode(), KDRunControl::Idle);
    EXPECT_FALSE(editor->getStage()->running);
    ASSERT_NE(cat(), nullptr);
    EXPECT_NE(cat(), before);   // the snapshot copy stands in its place
    EXPECT_FLOAT_EQ(cat()->m_x, 40);
    EXPECT_EQ(editor->run().snapshots().size(), 2u);   // a fresh snapshot of the restored stage
    frames(1);
    EXPECT_EQ(recorded, (std::vector<std::string>{"ran", "stopped"}));
}

// Characters listed against the order of their ids, each with two handlers of the start: a run starts
// them by the characters' ids and then by the handlers' order, whatever the memory they were given.
TEST_F(KDProgramEditorRunTest, ARunStartsItsScriptsByCharacterIdAndThenInProgramOrder) {
    auto character = [&](const std::string& id, const std::string& name) {
        return R"({"attributes":{"id":")" + id + R"(","name":")" + name + R"("},)" +
               R"("images":[{"id":")" + id + R"(","sizeX":"40","sizeY":"30"}],"programs":[)" +
               program("~onStart", call("@record", "\"" + name + "1\"")) + "," +
               program("~onStart", call("@record", "\"" + name + "2\"")) +
               R"(],"instances":[{"x":"10","y":"20","z":"3"}]})";
    };
    open(R"({"attributes":{},"background":{"attributes":{"id":"1"},"id":"10000001"},"characters":[)" +
         character("10000003", "C") + "," + character("10000001", "A") + "," + character("10000002", "B") + "]}");
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(editor->runPrograms(false));
    frames(2);
    EXPECT_EQ(recorded, (std::vector<std::string>{"A1", "A2", "B1", "B2", "C1", "C2"}));
}

TEST_F(KDProgramEditorRunTest, WithResetOnStopTheStageReturnsToTheLoadedState) {
    open(runningCat(R"({"resetInstancesOnStop":"1"})"));
    cat()->setX(40);   // not part of any snapshot: the loaded one stays
    ASSERT_TRUE(editor->runPrograms(false));
    frames(2);
    editor->stopPrograms();
    EXPECT_FLOAT_EQ(cat()->m_x, 10);
}

TEST_F(KDProgramEditorRunTest, StoppingWhileIdlePutsTheStageBackOnlyForAStudentWithResetOnStop) {
    struct Case {
        KDUserLevel level;
        const char* attributes;
        float x;
    };
    for (const Case& c : {Case{KDUserLevel::Student, R"({"resetInstancesOnStop":"1"})", 10},
                          Case{KDUserLevel::Teacher, R"({"resetInstancesOnStop":"1"})", 40},
                          Case{KDUserLevel::Student, "{}", 40}}) {
        SCOPED_TRACE(c.attributes);
        user.level = c.level;
        open(runningCat(c.attributes));
        cat()->setX(40);
        editor->stopPrograms();
        EXPECT_FLOAT_EQ(cat()->m_x, c.x);
    }
}

TEST_F(KDProgramEditorRunTest, ASingleEventRunsAloneAndEndsWithItsLastScript) {
    open(document("[" + program("~onTap", call("@testMoveTo", R"("5000")")) + "]"));
    KDInstance* tapped = cat();
    EXPECT_FALSE(editor->run().startInstanceEvent("~go", tapped));   // nothing listens
    ASSERT_TRUE(editor->run().startInstanceEvent("~onTap", tapped));
    EXPECT_EQ(editor->run().mode(), KDRunControl::SingleEvent);
    EXPECT_FALSE(editor->run().startInstanceEvent("~onTap", tapped));   // refused while it runs
    frames(3);   // the script ends; the frame update then stops the run
    EXPECT_EQ(editor->run().mode(), KDRunControl::Idle);
    EXPECT_EQ(cat(), tapped);   // nothing put back
    // Moved wholly off the stage, it was brought back so that a part of it shows.
    EXPECT_LT(cat()->m_x, KDStage::kWidth + 20);
}

TEST_F(KDProgramEditorRunTest, StudentsMayNotStartOverTheLimitsOrWithoutVisibleBlocks) {
    std::string limited = R"({"attributes":{},"background":{"attributes":{"id":"1"}},"characters":[)"
                          R"({"attributes":{"id":"10000001","name":"Cat"},"maxblocks":{"@record":"1"},"programs":[)" +
                          program("~onStart", call("@record", R"("a")") + "," + call("@record", R"("b")")) + "]}]}";
    struct Case {
        KDUserLevel level;
        std::string document;
        bool starts;
    };
    for (const Case& c : {Case{KDUserLevel::Student, limited, false}, Case{KDUserLevel::Teacher, limited, true},
                          Case{KDUserLevel::Student, document("[]", R"({"tapBlockToPlay":"1"})"), false},
                          Case{KDUserLevel::Developer, document("[]", R"({"tapBlockToPlay":"1"})"), true}}) {
        SCOPED_TRACE(c.document);
        user.level = c.level;
        open(c.document);
        int64_t hintFrames = editor->hints().idleFrames();
        EXPECT_EQ(editor->runPrograms(false), c.starts);
        EXPECT_EQ(editor->run().mode(), c.starts ? KDRunControl::FullRun : KDRunControl::Idle);
        if (!c.starts && editor->document().attributes().tapBlockToPlay == 1) { EXPECT_GT(editor->hints().idleFrames(), hintFrames); }
        editor->stopPrograms();
    }
}

TEST_F(KDProgramEditorRunTest, StoppingEndsScriptsInputPensAndServices) {
    std::vector<std::string> services;
    KDRunControl::runServices.stopSynthesizer = [&services] { services.push_back("synthesizer"); };
    open(document("[" + program("~onStart", call("@sleep", R"("100")")) + "]"));
    ASSERT_TRUE(editor->runPrograms(false));
    frames(1);
    ASSERT_EQ(KDProcessor::getLiveProcessors().size(), 1u);
    KDProcessor* script = *KDProcessor::getLiveProcessors().begin();
    std::string answer = "unanswered";
    cat()->m_askCompletion = [&answer](const std::string& text) { answer = text; };
    cat()->drawPenLine(engine::Vec2(0, 0), engine::Vec2(10, 10));
    engine::Director* director = engine::Director::getInstance();
    double interval = director->getAnimationInterval();
    KDTimerManager::getInstance()->setFps(10);
    int32_t barcode = -1;
    ASSERT_TRUE(editor->claimSlot(KDProgramHelper::BarcodeSlot, "scanBarcode",
                                  [&barcode](KDProgramHelper::Result result, const std::string&) { barcode = result; }));
    services.clear();

    editor->stopPrograms();
    EXPECT_TRUE(script->stopped);
    EXPECT_EQ(answer, "");   // the pending question got an empty answer
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), interval);
    EXPECT_EQ(cat()->m_penNode, nullptr);
    EXPECT_EQ(barcode, KDProgramHelper::INTERRUPTED);   // a pending device request is ended, not left open
    EXPECT_FALSE(editor->isSlotFull(KDProgramHelper::BarcodeSlot));
    EXPECT_EQ(services, std::vector<std::string>{"synthesizer"});
}

TEST_F(KDProgramEditorRunTest, TheStartEventWaitsForThePreloadWorkerThatRendersTheMissingNotes) {
    std::promise<void> prepared;
    std::vector<std::pair<float, float>> rendered;   // written by the worker before it hands back
    KDRunControl::runServices.isPrepared = [] { return false; };
    KDRunControl::runServices.prepare = [&prepared] { prepared.set_value(); };
    KDRunControl::runServices.isNoteCached = [](const std::string&, float, float seconds) { return seconds == 1.0f; };
    KDRunControl::runServices.renderNote = [&rendered](const std::string& instrument, float pitch, float seconds) {
        if (instrument == "01-piano") rendered.emplace_back(pitch, seconds);
    };
    // Two beats at the tempos 120 (the default) and 60: one second is cached, two seconds are not.
    open(document("[" + program("~onStart", call("@record", R"("ran")")) + "," +
                  program("~go", call("setTempo", R"("60")") + "," + call("@playNote", R"("60","2")")) + "]"));
    ASSERT_TRUE(editor->runPrograms(false));
    EXPECT_TRUE(KDProcessor::getLiveProcessors().empty());   // "~onStart" waits for the worker
    prepared.get_future().wait();
    engine::Scheduler* scheduler = engine::Director::getInstance()->getScheduler();
    for (int i = 0; i < 5000000 && editor->run().isPreloading(); ++i) {
        if (!scheduler->performQueuedFunctions()) std::this_thread::yield();
    }
    ASSERT_FALSE(editor->run().isPreloading());
    EXPECT_EQ(rendered, (std::vector<std::pair<float, float>>{{60.0f, 2.0f}}));
    runFrame();
    EXPECT_EQ(recorded, std::vector<std::string>{"ran"});
}

TEST_F(KDProgramEditorRunTest, ARunTapOnAProgramRunsItOnTheCurrentSprite) {
    open(document("[" + program("~go", call("@record", R"("tapped")")) + "]"));
    editor->sprites().setCurrentCharacter(editor->findCharacter(10000001), false);
    KDBlock* go = handlerOf(editor->currentCharacter(), "~go");
    ASSERT_NE(go, nullptr);
    editor->run().tapToRun(go);
    EXPECT_EQ(editor->run().mode(), KDRunControl::TappedProgram);
    frames(1);
    EXPECT_EQ(recorded, std::vector<std::string>{"tapped"});
    EXPECT_FALSE(editor->runPrograms(false));   // a tapped program ends only by stopping
    editor->stopPrograms();
    EXPECT_EQ(editor->run().mode(), KDRunControl::Idle);
}

}  // namespace

namespace {

class KDProgramEditorRequestTest : public KDProgramEditorFixture {
protected:
    void call(KDProcessor* script, const std::string& name, std::vector<KDValue*> arguments) {
        const KDBuiltinTable::Builtin* builtin = KDBuiltinTable::find(name);
        ASSERT_NE(builtin, nullptr) << name;
        (*builtin)(script, name, arguments, script->getCurrentFrame());
    }
    static KDValue* text(const std::string& value) { return KDValue::create()->setString(value); }
};

TEST_F(KDProgramEditorRequestTest, AStarAwardShowsItsDialogOnTheFrameLayer) {
    open(document("[]"));
    ASSERT_TRUE(loaded);
    KDProcessor* script = KDProcessor::create();
    call(script, "@setStar", {KDValue::create()->setNumber(false, 2)});
    EXPECT_EQ(editor->document().attributes().star, 2);
    EXPECT_NE(KDStarDialog::find(editor->getFrameLayer()), nullptr);
}

}  // namespace
