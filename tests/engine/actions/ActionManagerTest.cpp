/*
 * Pins down when the action manager updates, finishes and drops actions. Most of the checks read a
 * list of update times filled by a probe action, while the director steps frames of fixed length
 * and runs one action pass in each. The rules that follow are that a new action waits for the next
 * pass, that its first update is at time 0 unless it has no duration, and that a finished or
 * stopped action leaves the node's count.
 */
#include "engine/actions/ActionManager.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "engine/actions/ActionInterval.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/Sequence.h"
#include "engine/base/Director.h"
#include "support/HeadlessTest.h"

using engine::HeadlessDirector;
using engine::Node;

namespace {

// A program-style interval action: records every update time and can be finished early.
class ProbeAction : public engine::ActionInterval {
public:
    static ProbeAction* create(float duration, std::vector<float>* times) {
        auto* action = new ProbeAction();
        action->initWithDuration(duration);
        // The list is borrowed, not owned: it must outlive the action and its clones, and update
        // writes to it without a null check.
        action->_times = times;
        action->autorelease();
        return action;
    }
    void startWithTarget(Node* target) override {
        engine::ActionInterval::startWithTarget(target);
        ++starts;
    }
    void update(float t) override { _times->push_back(t); }
    // Adds a second way to finish; the normal end by elapsed time still counts.
    bool isDone() const override { return finishEarly || engine::ActionInterval::isDone(); }
    // The clone writes to the same list and takes over the duration, but starts with finishEarly
    // off.
    ProbeAction* clone() const override { return create(_duration, _times); }
    ProbeAction* reverse() const override { return nullptr; }

    bool finishEarly = false;
    int starts = 0;

private:
    std::vector<float>* _times = nullptr;
};

class ActionManagerTest : public RunningNodeTest {};

}  // namespace

TEST_F(ActionManagerTest, TimingOfDurationsFromZeroToSeveralFrames) {
    const float frame = HeadlessDirector::FRAME;
    struct Case { float duration; std::vector<float> times; };
    // An action first gets time 0 and then one update per frame, so 3 frames give 4 updates. With
    // no duration it gets a single update, at 1.
    for (const Case& c : {Case{0.0f, {1.0f}},
                          Case{frame, {0.0f, 1.0f}},
                          Case{3 * frame, {0.0f, 1.0f / 3, 2.0f / 3, 1.0f}},
                          Case{0.5f, {}}}) {
        std::vector<float> times;
        node->runAction(ProbeAction::create(c.duration, &times));
        EXPECT_TRUE(times.empty());   // nothing happens until the next action pass
        HeadlessDirector::stepFrames(40);
        // Thirty-one times are too many to list, so this case leaves its list empty and checks the
        // count and both ends.
        if (c.duration == 0.5f) {
            ASSERT_EQ(times.size(), 31u);   // t = 0 first, then 30 frames
            EXPECT_EQ(times.front(), 0.0f);
            EXPECT_EQ(times.back(), 1.0f);
        } else {
            ASSERT_EQ(times.size(), c.times.size()) << c.duration;
            for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], c.times[i], 1e-5f);
        }
        // The cases share one node, so each must be gone before the next starts.
        EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    }
}

TEST_F(ActionManagerTest, AnOverriddenIsDoneEndsTheActionAndCloneCopiesIt) {
    std::vector<float> times;
    auto* probe = ProbeAction::create(10.0f, &times);
    // The manager drops the action when it finishes, but the test still clones it afterwards, so
    // it needs its own reference until the release at the end.
    probe->retain();
    node->runAction(probe);
    HeadlessDirector::stepFrames(2);
    probe->finishEarly = true;
    HeadlessDirector::stepFrames(2);
    // Two updates before the flag and one after it: isDone is asked after an update, so the flag
    // does not hold back the update of the next frame.
    EXPECT_EQ(times.size(), 3u);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    ProbeAction* copy = probe->clone();
    EXPECT_FLOAT_EQ(copy->getDuration(), 10.0f);
    EXPECT_EQ(copy->reverse(), nullptr);
    probe->release();
}

TEST_F(ActionManagerTest, TagsStopOneOrAllAndGetFindsThem) {
    auto tagged = [](int tag) {
        auto* action = engine::DelayTime::create(10.0f);
        action->setTag(tag);
        return action;
    };
    // No frames are stepped in this test, so the count changes just through the stop calls: 4,
    // then 3 after one tag 7 goes, then 1 when the other two follow.
    node->runAction(tagged(7));
    node->runAction(tagged(7));
    node->runAction(tagged(8));
    node->runAction(tagged(7));
    EXPECT_EQ(node->getActionByTag(8)->getTag(), 8);
    EXPECT_EQ(node->getActionByTag(9), nullptr);
    node->stopActionByTag(7);
    EXPECT_EQ(node->getNumberOfRunningActions(), 3u);
    node->stopAllActionsByTag(7);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    EXPECT_NE(node->getActionByTag(8), nullptr);
    node->stopAllActions();
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionManagerTest, ActionsStartedDuringTheActionPassWaitForTheNextOne) {
    std::vector<float> times;
    // The inner action has no duration, so it would record its single update at once if it were
    // taken into the pass that is already running.
    node->runAction(engine::CallFunc::create([&] { node->runAction(ProbeAction::create(0.0f, &times)); }));
    HeadlessDirector::stepFrames(1);
    EXPECT_TRUE(times.empty());
    HeadlessDirector::stepFrames(1);
    EXPECT_EQ(times.size(), 1u);
}

TEST_F(ActionManagerTest, StoppingAnotherActionDuringThePassIsSafe) {
    std::vector<float> times;
    auto* victim = ProbeAction::create(1.0f, &times);
    // This must be added ahead of the victim. Both are due in the same pass, and the stop has to
    // come before the victim's first update, which would record a time.
    node->runAction(engine::CallFunc::create([&] { node->stopAction(victim); }));
    node->runAction(victim);
    HeadlessDirector::stepFrames(3);
    EXPECT_TRUE(times.empty());
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionManagerTest, ActionsOfACoveredSceneWaitUntilItRunsAgain) {
    std::vector<float> times;
    node->runAction(ProbeAction::create(1.0f, &times));
    HeadlessDirector::stepFrames(1);
    engine::Director::getInstance()->pushScene(engine::Scene::create());
    HeadlessDirector::stepFrames(10);
    size_t covered = times.size();
    // The scene changes after that frame's action pass, so the push costs one more update and the
    // nine frames after it add none.
    EXPECT_EQ(covered, 2u);   // the frame of the push still stepped it
    engine::Director::getInstance()->popScene();
    // Popping works the same way: the first frame still belongs to the covering scene and the
    // second steps the action, hence one more update.
    HeadlessDirector::stepFrames(2);
    EXPECT_EQ(times.size(), covered + 1);
}
