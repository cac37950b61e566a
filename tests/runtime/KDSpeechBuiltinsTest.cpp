// Speech built-ins: timed balloons, questions that wait for their answer, and dropping a question,
// which must let go of the script it holds.
#include <gtest/gtest.h>

#include "engine/2d/Sprite.h"
#include "foundation/KDVariable.h"
#include "model/KDStage.h"
#include "support/ScriptFixture.h"
#include "ui/KDInputBox.h"

using namespace runtime_test;

namespace {

// Runs the speech built-ins from scripts of one sprite and watches their effect on its first
// instance, `home`. A question shows a balloon and an input box, makes the asking script wait, and
// takes a reference to it until it is answered or dropped. The tests call the answer handler
// directly in place of typed input, and compare the script's reference count before and after to
// see that the hold is let go. Balloons are counted after stepping frames, since timed ones leave
// only as the director runs.
class KDSpeechBuiltinsTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        // Two programs with different events let a test have two separate scripts of the same
        // instance, one asking and one interfering.
        cat = sprite("[" + program("~onStart", "") + "," + program("~go", "") + "]");
        home = first(cat);
    }

    static KDValue* text(const std::string& value) { return KDValue::create()->setString(value); }
    static KDValue* number(double value) { return KDValue::create()->setNumber(false, value); }

    void callBuiltin(KDProcessor* script, const std::string& name, std::vector<KDValue*> arguments) {
        const KDBuiltinTable::Builtin* builtin = KDBuiltinTable::find(name);
        ASSERT_NE(builtin, nullptr) << name;
        (*builtin)(script, name, arguments, script->getCurrentFrame());
    }

    KDProcessor* script(const std::string& event = "~onStart") {
        KDProcessor* made = KDProcessor::create(home, handlerOf(cat, event), {});
        EXPECT_NE(made, nullptr);
        return made;
    }

    int balloons() const {
        int count = 0;
        // The leading slashes search the whole subtree below the sprite, and returning false lets
        // the search go on past the first match, so the result is a full count.
        home->m_sprite->enumerateChildren("//speech", [&count](engine::Node*) {
            ++count;
            return false;
        });
        return count;
    }

    static void advance(double seconds) {
        // The cast drops any part of a frame and the added one makes up for it, so at least the
        // given time passes.
        engine::HeadlessDirector::stepFrames(static_cast<int>(seconds / engine::HeadlessDirector::FRAME) + 1);
    }

    KDCharacter* cat = nullptr;
    KDInstance* home = nullptr;
};

TEST_F(KDSpeechBuiltinsTest, SayShowsABalloonUntilItsSecondsAndFadeAreOverWithoutMakingTheScriptWait) {
    KDProcessor* speaker = script();
    callBuiltin(speaker, "@say", {text("hello"), number(1)});
    EXPECT_FALSE(speaker->isWaiting());
    EXPECT_EQ(balloons(), 1);
    advance(0.9);
    EXPECT_EQ(balloons(), 1);
    // Together the two advances pass at least 1.9 s, against 1 + 0.3 + 0.5 = 1.8 s for the
    // balloon.
    advance(1.0);   // 0.3 s fade and 0.5 s delay after the second, with a margin
    EXPECT_EQ(balloons(), 0);
}

TEST_F(KDSpeechBuiltinsTest, AskWaitsForTheAnswerAndStoresItInAnswerAsTheBlocksResult) {
    KDProcessor* asker = script();
    // Taken before the question, so the one reference that the pending question adds can be told
    // apart.
    const uint32_t held = asker->getReferenceCount();
    callBuiltin(asker, "@ask", {text("name?")});
    EXPECT_TRUE(asker->isWaiting());
    EXPECT_EQ(balloons(), 1);
    EXPECT_EQ(asker->getReferenceCount(), held + 1);
    ASSERT_NE(stage->getChildByName("ask"), nullptr);
    EXPECT_NE(dynamic_cast<KDInputBox*>(stage->getChildByName("ask")), nullptr);

    // The handler does its work within this call: the script is resumed and released and the
    // answer stored before any frame runs.
    home->askAnswerHandler()("Mio");
    EXPECT_FALSE(asker->isWaiting());
    EXPECT_FALSE(home->m_askCompletion);
    EXPECT_EQ(asker->getReferenceCount(), held);
    EXPECT_EQ(asker->findOrCreateLocalVariable("answer")->getText(), "Mio");
    ASSERT_NE(asker->getCurrentFrame()->result, nullptr);
    EXPECT_EQ(asker->getCurrentFrame()->result->getText(), "Mio");
    engine::HeadlessDirector::stepFrames(1);
    EXPECT_EQ(balloons(), 0);
}

TEST_F(KDSpeechBuiltinsTest, ASecondQuestionWaitsUntilStoppedWithoutAHoldAndLeavesTheFirstPending) {
    KDProcessor* asker = script();
    KDProcessor* second = script("~go");
    const uint32_t held = second->getReferenceCount();
    callBuiltin(asker, "@ask", {text("one?")});
    callBuiltin(second, "@ask", {text("two?")});
    EXPECT_TRUE(second->isWaiting());
    // The pending question belongs to the first script, so the second waits without being
    // referenced; the answer below therefore has no way to resume it.
    EXPECT_EQ(second->getReferenceCount(), held);

    home->askAnswerHandler()("yes");
    EXPECT_FALSE(asker->isWaiting());
    EXPECT_TRUE(second->isWaiting());
    EXPECT_EQ(asker->findOrCreateLocalVariable("answer")->getText(), "yes");
}

// Every way of dropping the question lets go of the hold; a dropped question never answers.
TEST_F(KDSpeechBuiltinsTest, StoppingSayingOrStoppingTheAskerDropsTheQuestionAndItsHold) {
    struct Case {
        const char* name;
        std::function<void(KDProcessor*)> drop;
        bool askerStopped;
        int balloonsLeft;   // stopping the asker alone leaves its question's balloon standing
    };
    const std::vector<Case> cases = {
        {"@stopSaying", [this](KDProcessor*) { callBuiltin(script("~go"), "@stopSaying", {}); }, false, 0},
        {"stop all", [this](KDProcessor*) { callBuiltin(script("~go"), "@stopProcessor", {text("all")}); }, true, 0},
        {"stop", [](KDProcessor* asker) { asker->stop(); }, true, 1},
        {"cancel", [this](KDProcessor*) { home->cancelInput(false); }, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ends the scripts left by the previous case, so each case begins with its asker alone.
        KDProcessor::releaseAll();
        KDProcessor* asker = script();
        // The test's own reference keeps the asker readable after a drop that stops it; it is
        // taken before `held` is read, so it is part of that count, and is given back at the end
        // of the loop.
        asker->retain();
        const uint32_t held = asker->getReferenceCount();
        callBuiltin(asker, "@ask", {text("name?")});
        ASSERT_TRUE(home->m_askCompletion);
        c.drop(asker);
        EXPECT_FALSE(home->m_askCompletion);
        EXPECT_FALSE(asker->asking);
        EXPECT_EQ(asker->getReferenceCount(), held);
        EXPECT_EQ(asker->stopped, c.askerStopped);
        // Dropping a question does not resume the script: it still counts as waiting, even where
        // it was stopped.
        EXPECT_TRUE(asker->isWaiting());
        engine::HeadlessDirector::stepFrames(1);
        EXPECT_EQ(balloons(), c.balloonsLeft);
        // Clears the balloon that the plain stop leaves, which would otherwise be counted in the
        // next case.
        home->removeSpeechBalloons();
        engine::HeadlessDirector::stepFrames(1);
        // With the completion gone, a late answer finds nothing to resume and the asker goes on
        // waiting.
        home->askAnswerHandler()("late");
        EXPECT_TRUE(asker->isWaiting());
        asker->release();
    }
}

}  // namespace
