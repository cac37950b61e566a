// Scripts over sprites read from their records: creation and its refusals, timed waits in frames and as
// tagged engine delays, stopping, exclusive sections, holds of waiting built-ins and music resumes.
#include "runtime/KDProcessor.h"

#include <gtest/gtest.h>

#include "engine/2d/Sprite.h"
#include "engine/actions/DelayTime.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "foundation/KDVariable.h"
#include "model/KDSynthesizerSettings.h"
#include "support/ScriptFixture.h"

using namespace runtime_test;

namespace {

// Each test builds a sprite from JSON programs, starts its handlers and steps frames by hand,
// checking how a script is created, suspended, woken and destroyed. Scripts start either through a
// posted message, which the next frame picks up, or directly through create, which gives the test
// the pointer at once. The script id ties the parts together: it tags the engine actions on the
// sprite and finds the script again once a pointer may be stale. Finishing and destroying are
// separate steps, so a test that needs the script really gone drains the autorelease pool or runs
// a frame first.
class KDProcessorTest : public ScriptFixture {};

TEST_F(KDProcessorTest, AHandlerRunsOnceAtATimePerInstance) {
    KDCharacter* cat = sprite("[" + program("~onStart", R"({"call":"@sleep","callArgs":["1"]})") + "]", 2);
    KDBlock* handler = handlerOf(cat, "~onStart");
    ASSERT_NE(handler, nullptr);
    auto it = cat->instances.begin();
    // The two instances share one handler block, so the checks below show that the running count
    // is kept per instance and handler pair: one's script blocks a second start on one but not on
    // two.
    KDInstance* one = *it++;
    KDInstance* two = *it;

    KDProcessor* running = KDProcessor::create(one, handler, {});
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(KDProcessor::create(one, handler, {}), nullptr);
    KDProcessor* other = KDProcessor::create(two, handler, {});
    ASSERT_NE(other, nullptr);
    // Ids grow with creation, so an ended script's id is not mistaken for that of a script created
    // after it.
    EXPECT_GT(other->getId(), running->getId());
    EXPECT_EQ(KDProcessor::getRunningHandlerCount(one, handler), 1);

    // A finished script counts until it is destroyed at the drain; then the handler may start again.
    running->finish();
    EXPECT_EQ(KDProcessor::create(one, handler, {}), nullptr);
    KDObject::drainAutoreleasePool();
    EXPECT_EQ(KDProcessor::getRunningHandlerCount(one, handler), 0);
    EXPECT_NE(KDProcessor::create(one, handler, {}), nullptr);

    // After releaseAll the same handler starts at once, and the released scripts, destroyed later, do
    // not count down the new script's entry.
    KDProcessor::releaseAll();
    EXPECT_NE(KDProcessor::create(two, handler, {}), nullptr);
    KDObject::drainAutoreleasePool();
    EXPECT_EQ(KDProcessor::getRunningHandlerCount(two, handler), 1);
}

TEST_F(KDProcessorTest, AnInstanceOffTheStageOrGoneIsRefused) {
    KDCharacter* cat = sprite("[" + program("~onStart", "") + "]", 2);
    KDBlock* handler = handlerOf(cat, "~onStart");
    auto it = cat->instances.begin();
    KDInstance* detached = *it++;
    KDInstance* gone = *it;
    // This instance still exists but its sprite has no parent, and that alone is enough for create
    // to refuse.
    detached->m_sprite->removeFromParent();
    EXPECT_EQ(KDProcessor::create(detached, handler, {}), nullptr);
    // The extra reference keeps the object valid through leave, so create is handed a live pointer
    // to an instance that has left. The release at the end balances it.
    gone->retain();
    gone->leave();
    EXPECT_EQ(KDProcessor::create(gone, handler, {}), nullptr);
    EXPECT_EQ(KDProcessor::create(nullptr, handler, {}), nullptr);
    gone->release();
}

TEST_F(KDProcessorTest, SleepsUpToThreeFramesAreCountedInFrames) {
    // The frame counts in the table hold only at 60 frames per second, so the test stops here at
    // any other rate.
    ASSERT_NEAR(KDTimerManager::getInstance()->getFps(), 60.0f, 0.01f);
    struct Case { const char* seconds; int frames; };
    // At 60 fps 0.02 s is 1.2 frames and gives 1, 0.03 s is 1.8 and gives 2, and 0.05 s is exactly
    // 3. Zero and negative times still wait one frame, so even an empty sleep yields to the next
    // frame.
    for (const Case& c : {Case{"0", 1}, Case{"-1", 1}, Case{"0.02", 1}, Case{"0.03", 2}, Case{"0.05", 3}}) {
        SCOPED_TRACE(c.seconds);
        recorded.clear();
        KDCharacter* cat = sprite("[" + program("~onStart", std::string(R"({"call":"@record","callArgs":["before"]},)") +
                                                         R"({"call":"@sleep","callArgs":[")" + c.seconds + R"("]},)" +
                                                         R"({"call":"@record","callArgs":["after"]})") + "]");
        post("~onStart");
        runFrame();
        ASSERT_EQ(recorded, std::vector<std::string>{"before"});
        KDProcessor* script = *KDProcessor::getLiveProcessors().begin();
        EXPECT_TRUE(script->isWaiting());
        // A short sleep leaves no tagged action on the sprite; the wait is counted in frames
        // instead of being timed by the engine.
        EXPECT_EQ(first(cat)->m_sprite->getActionByTag(static_cast<int>(script->getId())), nullptr);
        int frames = 0;
        // The limit of 10 turns a script that never wakes into a failed count instead of an
        // endless loop.
        while (recorded.size() < 2 && frames < 10) {
            runFrame();
            ++frames;
        }
        EXPECT_EQ(frames, c.frames);
        // The instances of this case must leave before the next sprite is made, because the next
        // round takes the first live script as its own.
        KDInstance::leaveAll();
        runFrame();
    }
}

TEST_F(KDProcessorTest, ALongerSleepIsAnEngineDelayTaggedWithTheScript) {
    // 0.51 s is 30.6 frames, past the three-frame limit, so the wait becomes a delay action on the
    // sprite.
    KDCharacter* cat = sprite("[" + program("~onStart", R"({"call":"@sleep","callArgs":["0.51"]},)"
                                                        R"({"call":"@record","callArgs":["after"]})") + "]");
    post("~onStart");
    runFrame();
    KDProcessor* script = *KDProcessor::getLiveProcessors().begin();
    EXPECT_TRUE(script->isWaiting());
    EXPECT_NE(first(cat)->m_sprite->getActionByTag(static_cast<int>(script->getId())), nullptr);
    // The timer manager holds no entry for this script, so the delay action is the only thing that
    // will wake it.
    EXPECT_EQ(KDTimerManager::getInstance()->waitingCount(), 0u);
    int frames = 0;
    while (recorded.empty() && frames < 60) {
        runFrame();
        ++frames;
    }
    // The engine delay adds up elapsed time, so the wake-up is checked as a range around 30.6
    // frames and not as an exact count.
    EXPECT_GE(frames, 30);
    EXPECT_LE(frames, 32);
}

TEST_F(KDProcessorTest, StoppingStopsExactlyTheScriptsTaggedActions) {
    KDCharacter* cat = sprite("[" + program("~onStart", "") + "," +
                              program("~go", R"({"call":"@sleep","callArgs":["5"]})") + "]");
    KDInstance* instance = first(cat);
    KDProcessor* one = KDProcessor::create(instance, handlerOf(cat, "~onStart"), {});
    KDProcessor* two = KDProcessor::create(instance, handlerOf(cat, "~go"), {});
    ASSERT_TRUE(one && two);
    // Puts a long delay on the sprite under the script's tag, in place of an action a built-in
    // would have started.
    auto run = [&](KDProcessor* script) {
        engine::Action* action = engine::DelayTime::create(100);
        action->setTag(static_cast<int>(script->getId()));
        instance->m_sprite->runAction(action);
    };
    run(one);
    // Two actions carry the same tag, so stop has to remove every match; if it removed just the
    // first, the lookup below would still find the other.
    run(one);
    run(two);
    one->stop();
    EXPECT_TRUE(one->stopped);
    // A stopped script still reads as waiting. It stays live until the step loop reaches it, so
    // stop can be called without destroying the script under its caller.
    EXPECT_TRUE(one->isWaiting());
    EXPECT_EQ(instance->m_sprite->getActionByTag(static_cast<int>(one->getId())), nullptr);
    EXPECT_NE(instance->m_sprite->getActionByTag(static_cast<int>(two->getId())), nullptr);

    // A second stop changes nothing; the step loop finishes the stopped script.
    run(one);
    one->stop();
    // The id is copied because the frame below destroys the script, after which the pointer must
    // not be read.
    const uint32_t oneId = one->getId();
    EXPECT_NE(instance->m_sprite->getActionByTag(static_cast<int>(oneId)), nullptr);
    runFrame();
    EXPECT_EQ(KDProcessor::findLive(oneId), nullptr);
    EXPECT_EQ(KDProcessor::getLiveProcessors().size(), 1u);
}

TEST_F(KDProcessorTest, AStoppedOwnerReleasesItsExclusiveSection) {
    // The five-second sleep inside the section keeps the first script there across the frames of
    // this test, so "out" is never recorded.
    std::string body = R"({"call":"exclusive","children":[{"call":"@record","callArgs":["in"]},)"
                       R"({"call":"@sleep","callArgs":["5"]},{"call":"@record","callArgs":["out"]}]})";
    KDCharacter* cat = sprite("[" + program("~onStart", body) + "," + program("~go", body) + "]");
    post("~onStart");
    runFrame();
    ASSERT_EQ(recorded, std::vector<std::string>{"in"});
    // Taken while only one script is live; after the second post the first element could be either
    // of them.
    KDProcessor* owner = *KDProcessor::getLiveProcessors().begin();
    post("~go");
    runFrame();
    EXPECT_EQ(recorded.size(), 1u);   // the second script waits for the section
    EXPECT_EQ(first(cat)->m_lockWaiters.size(), 1u);

    owner->stop();
    runFrame();
    // One frame is enough to finish the stopped owner, free the section and let the waiter enter
    // it, which records the second "in".
    EXPECT_EQ(recorded, (std::vector<std::string>{"in", "in"}));
    EXPECT_TRUE(first(cat)->m_lockWaiters.empty());
}

TEST_F(KDProcessorTest, AWaiterThatIsStoppedLeavesTheQueue) {
    std::string body = R"({"call":"exclusive","children":[{"call":"@sleep","callArgs":["5"]}]})";
    KDCharacter* cat = sprite("[" + program("~onStart", body) + "," + program("~go", body) + "]");
    post("~onStart");
    runFrame();
    post("~go");
    runFrame();
    ASSERT_EQ(first(cat)->m_lockWaiters.size(), 1u);
    auto* waiter = static_cast<KDProcessor*>(first(cat)->m_lockWaiters.front());
    waiter->stop();
    // The queue is already empty before the next frame. An entry left there would point to a
    // script which that frame destroys.
    EXPECT_TRUE(first(cat)->m_lockWaiters.empty());
    runFrame();   // finished and destroyed: nothing refers to it any more
    // The script still live is the owner, asleep inside the section.
    EXPECT_EQ(KDProcessor::getLiveProcessors().size(), 1u);
}

TEST_F(KDProcessorTest, ACompletionAfterTheEndOnlyReleasesItsHold) {
    KDCharacter* cat = sprite("[" + program("~onStart", R"({"call":"@sleep","callArgs":["5"]})") + "]");
    KDBlock* handler = handlerOf(cat, "~onStart");
    KDProcessor* script = KDProcessor::create(first(cat), handler, {});
    script->retain();   // the hold of a built-in that waits for a dialog
    script->setWaiting(true);
    script->stop();
    runFrame();
    EXPECT_FALSE(script->isLive());
    // The handler stays blocked on this instance as long as the hold lasts, although the script is
    // no longer live.
    EXPECT_EQ(KDProcessor::getRunningHandlerCount(first(cat), handler), 1);   // kept by the hold

    KDValue* answer = KDValue::create();
    answer->setString("late");
    script->resumeWithResult(answer);   // destroys the script; its frame is not written
    // The hold was the last reference, so the check goes through the instance and the handler and
    // no longer touches the script.
    EXPECT_EQ(KDProcessor::getRunningHandlerCount(first(cat), handler), 0);
}

TEST_F(KDProcessorTest, MusicResumesFindTheirScriptById) {
    KDCharacter* cat = sprite("[" + program("~onStart", "") + "," + program("~go", "") + "]");
    std::vector<std::function<void()>> completions;
    // Completions are collected instead of timed, so the test decides when and in which order the
    // music resumes arrive.
    KDProcessor::musicScheduler = [&](double, std::function<void()> completion) { completions.push_back(completion); };
    KDSynthesizerSettings::shared().useMusicThread = true;

    KDProcessor* ended = KDProcessor::create(first(cat), handlerOf(cat, "~onStart"), {});
    ended->sleepByMusic(0.5);
    ended->finish();
    // Destroys the ended script while its completion is still pending, so the completion can only
    // look it up by id and find nothing.
    KDObject::drainAutoreleasePool();
    KDProcessor* later = KDProcessor::create(first(cat), handlerOf(cat, "~go"), {});
    later->sleepByMusic(0.5);
    ASSERT_EQ(completions.size(), 2u);
    completions[0]();   // the ended script's resume must not wake the new one
    // A frame is stepped before each check so that a resume put off until the next frame would
    // show as well.
    engine::HeadlessDirector::stepFrames(1);
    EXPECT_TRUE(later->isWaiting());
    completions[1]();
    engine::HeadlessDirector::stepFrames(1);
    EXPECT_FALSE(later->isWaiting());
    KDSynthesizerSettings::shared().reset();
}

TEST_F(KDProcessorTest, AChildReportsToItsParentAndOutlivesItSafely) {
    KDCharacter* cat = sprite("[" + program("~onStart", R"({"call":"@return","callArgs":["7"]})") + "," +
                              program("~go", R"({"call":"@sleep","callArgs":["5"]})") + "]", 2);
    auto it = cat->instances.begin();
    KDInstance* one = *it++;
    KDInstance* two = *it;
    KDProcessor* sender = KDProcessor::create(one, handlerOf(cat, "~go"), {});
    // The links are set by hand in both directions: the child needs its parent to report to, and
    // the parent needs the set to know when the last child has ended.
    for (KDInstance* receiver : {one, two}) {
        KDProcessor* child = KDProcessor::create(receiver, handlerOf(cat, "~onStart"), {});
        child->parent = sender;
        sender->children.insert(child);
    }
    sender->setWaiting(true);
    runFrame();
    EXPECT_TRUE(sender->children.empty());   // the last child to end woke it; it now sleeps
    // The woken sender went on to its own five-second sleep within the same frame, hence the
    // tagged delay on its sprite.
    EXPECT_NE(first(cat)->m_sprite->getActionByTag(static_cast<int>(sender->getId())), nullptr);
    KDVariable* responses = sender->findOrCreateLocalVariable("responses");
    // Each child adds its return value to the sender's local, one entry per receiver, and the
    // values arrive as strings.
    EXPECT_EQ(responses->getJson(), nlohmann::json::array({"7", "7"}));

    // A parent that ends first leaves its child nothing to touch.
    KDInstance::leaveAll();
    runFrame();
    KDCharacter* dog = sprite("[" + program("~onStart", R"({"call":"@sleep","callArgs":["0"]})") + "," +
                              program("~go", "") + "]", 1, 10000002);
    KDProcessor* parent = KDProcessor::create(first(dog), handlerOf(dog, "~go"), {});
    KDProcessor* child = KDProcessor::create(first(dog), handlerOf(dog, "~onStart"), {});
    child->parent = parent;
    parent->children.insert(child);
    uint32_t childId = child->getId();
    parent->finish();
    // finish clears the child's back pointer at once, before the parent is destroyed, so the child
    // has no stale parent when it ends.
    EXPECT_EQ(child->parent, nullptr);
    runFrame();   // the parent is destroyed
    runFrame();   // the child wakes and ends
    EXPECT_EQ(KDProcessor::findLive(childId), nullptr);
}

TEST_F(KDProcessorTest, LocalsLandInUserCodeNotInLibraryCode) {
    KDCharacter* cat = sprite("[" + program("~onStart", "") + "]");
    KDBlock* handler = handlerOf(cat, "~onStart");
    KDProcessor* script = KDProcessor::create(first(cat), handler, {});
    KDVariable* answer = script->findOrCreateLocalVariable("answer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(script->findOrCreateLocalVariable("answer"), answer);
    EXPECT_EQ(answer->getKind(), KDVariable::LOCAL);
    // The same script and handler are used; only this flag changes, and a new name then gets no
    // variable.
    handler->included = true;
    EXPECT_EQ(script->findOrCreateLocalVariable("other"), nullptr);
    handler->included = false;
}

TEST_F(KDProcessorTest, CallCountsCountUserHandlersOnly) {
    KDCharacter* cat = sprite("[" + program("~onStart", "") + "]");
    cat->enableCallCounts = true;
    KDBlock* handler = handlerOf(cat, "~onStart");
    handler->programId = 7;
    KDProcessor::create(first(cat), handler, {});
    EXPECT_EQ(first(cat)->m_callCounts["~onStart"], 1u);
    // Without this the running script would make the next create refuse, and the count would stay
    // at 1 for the wrong reason.
    KDProcessor::releaseAll();
    handler->hideLevel = 3;
    KDProcessor::create(first(cat), handler, {});
    EXPECT_EQ(first(cat)->m_callCounts["~onStart"], 1u);
}

TEST_F(KDProcessorTest, TheFramePoolKeepsAtMostAThousandFrames) {
    std::vector<KDProcessorStackState*> frames;
    for (int i = 0; i < 1200; ++i) {
        // All 1200 frames are held at the same time, so obtain cannot hand out one that has
        // already come back to the pool.
        KDProcessorStackState* frame = KDProcessorStackState::obtain(nullptr, nullptr, KDProcessorStackState::Branch);
        frame->retain();
        frames.push_back(frame);
    }
    KDObject::drainAutoreleasePool();
    // The drain dropped the pool's references, so these releases are the last ones: 1000 frames
    // are kept for reuse and the other 200 are not.
    for (KDProcessorStackState* frame : frames) frame->release();
    EXPECT_EQ(KDProcessorStackState::pooledCount(), 1000u);
}

}  // namespace
