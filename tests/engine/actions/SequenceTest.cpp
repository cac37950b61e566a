/*
 * Runs sequences and the actions commonly put inside them on a live node, and checks the order and
 * the frame in which things happen. Call-function actions write names into a log or raise
 * counters, so a test sees what fired and what was skipped. The first frame of an action counts as
 * time 0, so something due after 30 frames fires in the 31st; the step counts in these tests are
 * built on that.
 */
#include "engine/actions/Sequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/FadeIn.h"
#include "engine/actions/FadeOut.h"
#include "engine/actions/MoveBy.h"
#include "engine/actions/MoveTo.h"
#include "engine/actions/RemoveSelf.h"
#include "engine/actions/Repeat.h"
#include "engine/actions/RepeatForever.h"
#include "engine/actions/RotateTo.h"
#include "engine/actions/ScaleTo.h"
#include "engine/actions/Spawn.h"
#include "engine/base/Director.h"
#include "support/HeadlessTest.h"

using engine::CallFunc;
using engine::DelayTime;
using engine::HeadlessDirector;
using engine::Node;
using engine::Sequence;
using engine::Vec2;

namespace {

class SequenceTest : public RunningNodeTest {
protected:
    CallFunc* record(const std::string& what) {
        // The name is copied into the callback, since the caller's string may be gone by the time
        // it fires. The log belongs to the fixture, which the callback reaches through this.
        return CallFunc::create([this, what] { log.push_back(what); });
    }
    std::vector<std::string> log;
};

}  // namespace

TEST_F(SequenceTest, InstantActionsFireWhenTheirTimeIsReached) {
    node->runAction(Sequence::create(record("start"), DelayTime::create(0.5f), record("half"), DelayTime::create(0.5f),
                                     record("end"), nullptr));
    HeadlessDirector::stepFrames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"start"}));
    // 30 frames have run, but just 29 frame lengths have passed since time 0, so the half-second
    // mark is one frame away.
    HeadlessDirector::stepFrames(29);
    EXPECT_EQ(log.size(), 1u);
    HeadlessDirector::stepFrames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"start", "half"}));
    HeadlessDirector::stepFrames(30);
    EXPECT_EQ(log, (std::vector<std::string>{"start", "half", "end"}));
}

TEST_F(SequenceTest, StoppingByTagMidwaySkipsTheLaterCallFunc) {
    auto* sequence = Sequence::create(DelayTime::create(0.5f), record("first"), DelayTime::create(0.5f),
                                      record("second"), nullptr);
    sequence->setTag(4242);
    node->runAction(sequence);
    // Frame 40 lies between the two callbacks, which are due in frames 31 and 61. The 60 frames
    // after the stop go well past the second.
    HeadlessDirector::stepFrames(40);
    node->stopAllActionsByTag(4242);
    HeadlessDirector::stepFrames(60);
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));
}

TEST_F(SequenceTest, StoppingFromInsideTheSequenceSkipsWhatFollowsInTheSameStep) {
    // The sequence is stopped by its own first step, while it is still being updated. The second
    // step is due at the same instant, so it would be logged if the sequence did not notice the
    // stop.
    auto* sequence = Sequence::create(CallFunc::create([this] { node->stopAllActionsByTag(5); }), record("after"),
                                      nullptr);
    sequence->setTag(5);
    node->runAction(sequence);
    HeadlessDirector::stepFrames(3);
    EXPECT_TRUE(log.empty());
}

TEST_F(SequenceTest, RemoveSelfRemovesTheNodeAndEndsTheSequence) {
    Node* balloon = Node::create();
    node->addChild(balloon);
    // The removal and the callback are due in the same step, at frame 7. Removing the node stops
    // its actions, so the callback must not fire although its time has come.
    balloon->runAction(Sequence::create(DelayTime::create(0.1f), engine::RemoveSelf::create(), record("late"), nullptr));
    HeadlessDirector::stepFrames(10);
    EXPECT_EQ(node->getChildrenCount(), 0u);
    EXPECT_TRUE(log.empty());
}

TEST_F(SequenceTest, RepeatRunsNTimesAndRepeatForeverKeepsGoing) {
    int once = 0, forever = 0;
    // Three rounds of 0.1 seconds: they add 3 to the counter later on, while the instant repeat
    // below adds its 2 in the first frame.
    node->runAction(engine::Repeat::create(
        Sequence::create(DelayTime::create(0.1f), CallFunc::create([&] { ++once; }), nullptr), 3));
    node->runAction(engine::Repeat::create(CallFunc::create([&] { ++once; }), 2));
    node->runAction(engine::RepeatForever::create(
        Sequence::create(DelayTime::create(0.5f), CallFunc::create([&] { ++forever; }), nullptr)));
    HeadlessDirector::stepFrames(1);
    EXPECT_EQ(once, 2);   // the instant repeat is done at once
    HeadlessDirector::stepFrames(120);
    EXPECT_EQ(once, 5);
    // 121 frames put the clock at 2 seconds, and four rounds of half a second have ended by then,
    // the last one just in this frame.
    EXPECT_EQ(forever, 4);
    // Both counted repeats are gone; the endless one stays.
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
}

TEST_F(SequenceTest, IntervalActionsReachTheirEndValues) {
    node->setPosition(10, 10);
    node->setRotation(350);
    // The four actions run side by side with different lengths, and each must stop at its own end
    // value while the longer ones go on.
    node->runAction(engine::Spawn::create(engine::MoveBy::create(0.25f, Vec2(30, -10)),
                                          engine::ScaleTo::create(0.5f, 2.0f, 3.0f),
                                          engine::RotateTo::create(0.5f, 10.0f), engine::FadeOut::create(0.1f),
                                          nullptr));
    // 16 frames reach 0.25 seconds: the move and the fade are done, the scale and the rotation are
    // halfway.
    HeadlessDirector::stepFrames(16);
    EXPECT_EQ(node->getPosition(), Vec2(40, 0));
    EXPECT_EQ(node->getOpacity(), 0);
    float midway = node->getRotation();
    EXPECT_GT(midway, 350.0f);   // the short way: up through 360
    HeadlessDirector::stepFrames(16);
    EXPECT_FLOAT_EQ(node->getScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(node->getScaleY(), 3.0f);
    // From 350 the short way to 10 is 20 degrees up. The result is left at 370 and not wrapped
    // back to 10.
    EXPECT_FLOAT_EQ(node->getRotation(), 370.0f);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);

    // The fade in has no duration, yet it must still set its end value, bringing the opacity from
    // 0 to 255.
    node->runAction(Sequence::create(engine::MoveTo::create(0.1f, Vec2(-5, 5)), engine::FadeIn::create(0.0f), nullptr));
    HeadlessDirector::stepFrames(8);
    EXPECT_EQ(node->getPosition(), Vec2(-5, 5));
    EXPECT_EQ(node->getOpacity(), 255);
}

TEST_F(SequenceTest, ReverseAndCloneKeepTheShape) {
    auto* sequence = Sequence::create(engine::MoveBy::create(0.5f, Vec2(10, 0)), DelayTime::create(0.25f), nullptr);
    EXPECT_FLOAT_EQ(sequence->getDuration(), 0.75f);
    Sequence* back = sequence->reverse();
    ASSERT_NE(back, nullptr);
    EXPECT_FLOAT_EQ(back->getDuration(), 0.75f);
    // A move to a fixed place has no reverse, and one such step makes the reverse of the whole
    // sequence null.
    EXPECT_EQ(Sequence::create(engine::MoveTo::create(1, Vec2::ZERO), nullptr)->reverse(), nullptr);
    node->runAction(sequence->clone());
    HeadlessDirector::stepFrames(50);
    EXPECT_EQ(node->getPosition(), Vec2(10, 0));
    // A spawn lasts as long as its longest part, where a sequence adds its parts up.
    EXPECT_FLOAT_EQ(engine::Spawn::create(DelayTime::create(1), DelayTime::create(2), nullptr)->getDuration(), 2.0f);
}
