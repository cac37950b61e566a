/*
 * Checks easing actions in two ways: the curves through ease, which maps a time from 0 to 1, and a
 * whole eased move through startWithTarget and update. The calls are made by hand, so no frames
 * are stepped.
 */
#include "engine/actions/ActionEase.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/2d/Node.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/EaseBounceOut.h"
#include "engine/actions/EaseElasticOut.h"
#include "engine/actions/EaseIn.h"
#include "engine/actions/MoveBy.h"
#include "support/HeadlessTest.h"

namespace {

class ActionEaseTest : public HeadlessTest {};

float elasticOut(float t, float period) {
    return std::pow(2.0f, -10.0f * t) * std::sin((t - period / 4) * 2 * 3.14159265f / period) + 1.0f;
}

}  // namespace

TEST_F(ActionEaseTest, CurvesMatchTheirFormulas) {
    auto* in = engine::EaseIn::create(engine::DelayTime::create(1), 2.0f);
    auto* elastic = engine::EaseElasticOut::create(engine::DelayTime::create(1), 0.4f);
    auto* bounce = engine::EaseBounceOut::create(engine::DelayTime::create(1));
    for (float t : {0.0f, 0.1f, 0.25f, 0.5f, 0.8f, 1.0f}) {
        EXPECT_NEAR(in->ease(t), t * t, 1e-6f);
        // The ends are checked apart because the formula misses 1 slightly: at t 1 it gives about
        // 1.001, while ease must return exactly 1.
        if (t > 0 && t < 1) {
            EXPECT_NEAR(elastic->ease(t), elasticOut(t, 0.4f), 1e-5f);
        }
    }
    EXPECT_EQ(elastic->ease(0), 0.0f);
    EXPECT_EQ(elastic->ease(1), 1.0f);
    EXPECT_GT(elastic->ease(0.2f), 1.0f);   // overshoots
    EXPECT_EQ(bounce->ease(0), 0.0f);
    EXPECT_NEAR(bounce->ease(1), 1.0f, 1e-6f);
    // The second arc of the bounce: 7.5625 x (0.5 - 1.5 / 2.75) squared + 0.75.
    EXPECT_NEAR(bounce->ease(0.5f), 0.765625f, 1e-5f);
    EXPECT_EQ(engine::EaseIn::create(nullptr, 2.0f), nullptr);
}

TEST_F(ActionEaseTest, EasedActionMovesItsTargetAlongTheCurve) {
    engine::Node* node = engine::Node::create();
    auto* ease = engine::EaseIn::create(engine::MoveBy::create(1.0f, engine::Vec2(100, 0)), 2.0f);
    ease->startWithTarget(node);
    ease->update(0.5f);
    // Half the time squared is a quarter of the way: 25 of 100.
    EXPECT_FLOAT_EQ(node->getPositionX(), 25.0f);
    ease->update(1.0f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 100.0f);
    engine::EaseIn* back = ease->reverse();
    ASSERT_NE(back, nullptr);
    // The reverse moves by -100 from wherever the node stands now, so it must start after the
    // forward move has ended at 100.
    back->startWithTarget(node);
    back->update(1.0f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 0.0f);
}
