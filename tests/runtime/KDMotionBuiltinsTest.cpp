// Motion built-ins: stage and sprite geometry, edge bits, moving, wrapping, bouncing, turning, poses,
// fades and scales that wait (or must not), hit tests and the queries on the run.
#include "runtime/KDMotionBuiltins.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <filesystem>

#include "engine/2d/DrawNode.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/Action.h"
#include "foundation/KDReferenceText.h"
#include "foundation/KDVariable.h"
#include "model/KDPoseImage.h"
#include "support/ScriptFixture.h"

using namespace runtime_test;

namespace {

// Block definitions of the motion operations that the test programs call.
constexpr const char* kMotionLibrary = R"([
{"attributes":{"blockType":"defineAction","definitionId":"@hideN"},"input":[{"type":"inLabel","value":"hide in"},{"type":"inValue","value":"s"}]},
{"attributes":{"blockType":"defineAction","definitionId":"@scaleByN"},"input":[{"type":"inLabel","value":"scale in"},{"type":"inValue","value":"s"},{"type":"inValue","value":"by"}]}
])";

// Most tests here call a built-in directly on a script that is not stepping and then read the
// instance, its sprite or the script's locals. Only tests of timed actions let frames run, and
// only the one with a waiting program runs a real block sequence.
class KDMotionBuiltinsTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        std::ofstream(folder + "/include/motion.json", std::ios::binary) << kMotionLibrary;
        // Replaces the fixture's library with one made from both include files, so programs find
        // the runtime blocks as well as the two motion blocks. The retain gives the test a hold of
        // its own on the new library.
        library = KDCharacter::createFromIncludes({"runtime", "motion"}, folder + "/include/");
        library->retain();
        characters.push_back(library);
    }

    static KDValue* text(const std::string& value) { return KDValue::create()->setString(value); }
    static KDValue* num(double value) { return KDValue::create()->setNumber(false, value); }

    static KDValue* invoke(KDProcessor* script, const std::string& name, std::vector<KDValue*> arguments = {}) {
        const KDBuiltinTable::Builtin* builtin = KDBuiltinTable::find(name);
        EXPECT_NE(builtin, nullptr) << name;
        return builtin ? (*builtin)(script, name, arguments, script->getCurrentFrame()) : nullptr;
    }
    // Fails the test when a built-in gives no value, and returns -1 so that the caller can go on
    // without touching a null pointer.
    static double numberOf(KDProcessor* script, const std::string& name, std::vector<KDValue*> arguments = {}) {
        KDValue* result = invoke(script, name, std::move(arguments));
        EXPECT_NE(result, nullptr) << name;
        return result ? result->getNumber() : -1;
    }
    static std::string textOf(KDProcessor* script, const std::string& name, std::vector<KDValue*> arguments = {}) {
        KDValue* result = invoke(script, name, std::move(arguments));
        EXPECT_NE(result, nullptr) << name;
        // An empty text is a valid answer of the hit tests, so a missing value needs a text of its
        // own to be told apart.
        return result ? result->getText() : "<none>";
    }

    // A box sprite (100 x 40, anchor in the middle) at the place, with a script of its own.
    KDProcessor* boxAt(float x, float y, int32_t id = 10000001) {
        // The script gets no handler, which is enough for built-ins that only touch the instance.
        // Tests that read local variables use scriptOf instead.
        KDInstance* instance = place(character(id), x, y);
        return instance ? KDProcessor::create(instance, nullptr, {}) : nullptr;
    }

    // A sprite of the fixture whose "~go" and "~onTap" handlers can each run a script with locals.
    KDCharacter* spriteWithHandlers(int32_t id, int instances = 1) {
        return sprite("[" + program("~go", "") + "," + program("~onTap", "") + "]", instances, id);
    }
    KDProcessor* scriptOf(KDInstance* instance, const std::string& event = "~go") {
        // Each call makes another live script. Using "~onTap" next to "~go" gives two scripts on
        // the same instance that can compete for its fade or scale.
        return KDProcessor::create(instance, handlerOf(instance->getCharacter(), event), {});
    }
    static std::string local(KDProcessor* script, const std::string& name) {
        // The lookup creates a variable that does not exist yet, so reading one that was never set
        // does not fail.
        KDVariable* variable = script->findOrCreateLocalVariable(name);
        return variable ? variable->getText() : "<none>";
    }
    static std::string ref(const KDInstance* instance) { return makeInstanceRef(instance->getHandle()); }

    // Makes contacts known without running a frame: the bodies are first brought in line with
    // where the sprites are, then the physics is stepped once. Called in the other order, the step
    // would work with the old places.
    void touching() {
        stage->running = true;
        for (const auto& [handle, instance] : liveInstances) instance->updatePhysicsBody();
        KDInstance::stepPhysicsNow();
    }
};

TEST_F(KDMotionBuiltinsTest, MeasuresTheStageTheSpriteBoxAndTheLastTouch) {
    KDProcessor* script = boxAt(200, 100);
    stage->touchPoint = engine::Vec2(12, 34);
    // The box is 100 x 40 around (200, 100), so it spans 150 to 250 and 80 to 120. The stage is
    // 800 x 431 with y growing upwards, which is why top is the larger number.
    const std::vector<std::pair<const char*, double>> cases = {
        {"@screenLeft", 0},       {"@screenRight", 800},   {"@screenTop", 431},        {"@screenBottom", 0},
        {"@characterLeft", 150},  {"@characterRight", 250}, {"@characterTop", 120},    {"@characterBottom", 80},
        {"@touchX", 12},          {"@touchY", 34},
    };
    for (const auto& [name, expected] : cases) EXPECT_FLOAT_EQ(numberOf(script, name), expected) << name;

    // The sprite box turns with the sprite; the stored box does not.
    script->instance->setRotation(90);
    // After a quarter turn the box is 40 wide and 100 high: the left edge is 200 - 20 = 180 and
    // the top edge 100 + 50 = 150. The tolerance covers the rounding of the rotation.
    EXPECT_NEAR(numberOf(script, "@characterLeft"), 180, 1e-3);
    EXPECT_NEAR(numberOf(script, "@characterTop"), 150, 1e-3);
}

TEST_F(KDMotionBuiltinsTest, EdgeBitsTellWhichSidesAreCrossedOrWhollyLeft) {
    // The answers are sums of bits: 1 for left, 2 for right, 4 for bottom, 8 for top. At (40, 421)
    // the box starts at -10 and ends at 441, so left and top give 9; at (751, 19) it ends at 801
    // and starts at -1, so right and bottom give 6. A box that only meets an edge, as at (50,
    // 200), does not cross it.
    struct Case { float x, y; double partly, wholly; };
    // The box reaches 50 to each side and 20 up and down.
    for (const Case& c : {Case{50, 200, 0, 0}, Case{49.5f, 200, 1, 0}, Case{40, 421, 9, 0}, Case{750, 20, 0, 0},
                          Case{751, 19, 6, 0}, Case{-51, 200, 1, 1}, Case{851, 452, 10, 10},
                          Case{400, -21, 4, 4}}) {
        KDProcessor* script = boxAt(c.x, c.y);
        EXPECT_EQ(numberOf(script, "@isOutSideOfStage"), c.partly) << c.x << "," << c.y;
        EXPECT_EQ(numberOf(script, "@isFullyOutSideOfStage"), c.wholly) << c.x << "," << c.y;
        // Each box leaves before the next is placed, so every case starts without the earlier one.
        script->instance->leave();
    }
}

TEST_F(KDMotionBuiltinsTest, TheTouchPointIsNearOnlyStrictlyWithinTheDistance) {
    KDProcessor* script = boxAt(100, 100);
    // The touch is 3 to the right and 4 up, so exactly 5 away. A distance of 5 is therefore not
    // near, while 5.01 is. For -6 the sign does not matter.
    stage->touchPoint = engine::Vec2(103, 104);
    struct Case { double distance, near; };
    for (const Case& c : {Case{0, 0}, Case{5, 0}, Case{5.01, 1}, Case{-6, 1}}) {
        EXPECT_EQ(numberOf(script, "@gotToTouchPoint", {num(c.distance)}), c.near) << c.distance;
    }
    stage->touchPoint = engine::Vec2(100, 100);
    // Even the very same point is not near for a distance of 0, because 0 is not less than 0.
    EXPECT_EQ(numberOf(script, "@gotToTouchPoint", {num(0)}), 0);
    // Despite its name the built-in only answers a question; the sprite has not moved.
    EXPECT_FLOAT_EQ(script->instance->m_x, 100);
}

TEST_F(KDMotionBuiltinsTest, MovesAlongItsDirectionWithThePenAndIntoTheStage) {
    KDProcessor* script = boxAt(100, 100);
    KDInstance* self = script->instance;
    // Angles are in degrees, counted from the right, with 90 pointing up, so 40 steps take y from
    // 100 to 140. The small tolerance is for the sine and cosine.
    self->setAngle(90);
    self->m_penDown = true;
    invoke(script, "@forwardN", {num(40)});
    EXPECT_NEAR(self->m_x, 100, 1e-4);
    EXPECT_NEAR(self->m_y, 140, 1e-4);
    // The pen's node appears with the first line drawn, and a move with the pen down must leave
    // something in it.
    ASSERT_NE(self->m_penNode, nullptr);
    EXPECT_FALSE(self->m_penNode->isEmpty());

    // A negative amount goes backwards without turning the sprite.
    invoke(script, "@forwardN", {num(-10)});
    EXPECT_NEAR(self->m_y, 130, 1e-4);
    self->setAngle(180);
    invoke(script, "@forward");   // by its speed, 4
    EXPECT_NEAR(self->m_x, 96, 1e-4);
    invoke(script, "@moveTo", {num(-30), num(1e300)});   // beyond the float range: the far edge
    // The x of -30 is taken as it is, since moving may leave the stage; only the huge y is cut to
    // 10000.
    EXPECT_FLOAT_EQ(self->m_x, -30);
    EXPECT_FLOAT_EQ(self->m_y, 10000);
    EXPECT_FLOAT_EQ(self->m_sprite->getPositionY(), 10000);

    // At x = -30 the box starts at -80, so it is shifted until it starts at 0, which puts the
    // middle at 50. At the top it is pulled down until it ends at 431. The sprite node has to
    // follow the stored box.
    invoke(script, "@moveToInsideStage");
    EXPECT_FLOAT_EQ(self->m_bounds.minX, 0);
    EXPECT_FLOAT_EQ(self->m_bounds.maxY, 431);
    EXPECT_FLOAT_EQ(self->m_sprite->getPositionX(), 50);
}

TEST_F(KDMotionBuiltinsTest, WarpsAWhollyLeftSpriteToTheOppositeSide) {
    struct Case { float x, y, minX, maxX, minY, maxY; };
    // A box is moved only when it has left the stage completely, and it is then put just outside
    // the opposite edge. From x = -51 it spans -101 to -1, so it is placed at 800 to 900, ready to
    // come in from the right. Both axes are handled independently, as the last case shows.
    for (const Case& c : {Case{-51, 200, 800, 900, 180, 220},     // box ends at x = -1
                          Case{851, 200, -100, 0, 180, 220},      // box starts at w + 1
                          Case{-49, 200, -99, 1, 180, 220},       // partly visible: stays
                          Case{400, 452, 350, 450, -40, 0},       // above the top: to the bottom
                          Case{-60, -30, 800, 900, 431, 471}}) {  // both at once
        KDProcessor* script = boxAt(c.x, c.y);
        KDInstance* self = script->instance;
        self->m_penDown = true;
        invoke(script, "@warpStage");
        const KDInstance::Bounds& b = self->m_bounds;
        EXPECT_FLOAT_EQ(b.minX, c.minX) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(b.maxX, c.maxX) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(b.minY, c.minY) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(b.maxY, c.maxY) << c.x << "," << c.y;
        // The anchor is in the middle, so the position must be the center of the new box;
        // position, box and sprite node have to agree after the jump.
        EXPECT_FLOAT_EQ(self->m_x, (c.minX + c.maxX) / 2);
        EXPECT_FLOAT_EQ(self->m_sprite->getPositionX(), self->m_x);
        EXPECT_FLOAT_EQ(self->m_sprite->getPositionY(), self->m_y);
        EXPECT_EQ(self->m_penNode, nullptr);   // a jump, not a line
        self->leave();
    }
}

TEST_F(KDMotionBuiltinsTest, BouncesOffTheStageEdges) {
    // A side edge turns an angle a into 180 - a, the top or bottom edge into -a. At (780, 200) the
    // box reaches 830, so 30 becomes 150, while 150 already leads back inside and stays; without
    // that, a sprite still over the edge would flip in each frame. In the corner at (20, 10) both
    // apply: -135 becomes -45 and then 45.
    struct Case { float x, y, angle, result; };
    for (const Case& c : {Case{780, 200, 30, 150}, Case{780, 200, 150, 150}, Case{20, 200, 180, 0},
                          Case{400, 420, 90, -90}, Case{20, 10, -135, 45}, Case{400, 200, 30, 30}}) {
        KDProcessor* script = boxAt(c.x, c.y);
        script->instance->setAngle(c.angle);
        invoke(script, "@bounceAtEdge");
        EXPECT_NEAR(script->instance->m_angle, c.result, 1e-4) << c.x << "," << c.y << " " << c.angle;
        // Bouncing changes the direction only; the sprite is not pushed back into the stage.
        EXPECT_FLOAT_EQ(script->instance->m_x, c.x);
        script->instance->leave();
    }
}

TEST_F(KDMotionBuiltinsTest, BouncesOffTheSideOfTheOverlapItMet) {
    KDProcessor* script = boxAt(200, 200);
    KDInstance* self = script->instance;
    invoke(script, "@bounceAtHit");   // nothing touches
    EXPECT_FLOAT_EQ(self->m_angle, 0);

    // A strip 10 wide and 40 high on the right side: a side was met.
    KDInstance* wall = place(character(10000002), 290, 200);
    // The boxes span 150 to 250 and 240 to 340 at the same height. The overlap is higher than it
    // is wide, so the direction is mirrored left to right and 0 becomes 180.
    touching();
    invoke(script, "@bounceAtHit");
    EXPECT_NEAR(self->m_angle, 180, 1e-4);

    // A strip 40 wide and 10 high: the sprites met at a top or bottom edge, so moving along it stays.
    self->setAngle(0);
    wall->setPosition(engine::Vec2(260, 230));
    // Now x overlaps from 210 to 250 and y from 210 to 220. The physics has to be stepped again
    // because the wall has moved.
    touching();
    invoke(script, "@bounceAtHit");
    EXPECT_NEAR(self->m_angle, 0, 1e-4);
    // Heading up into the wall is mirrored at the flat edge, so 90 becomes -90.
    self->setAngle(90);
    invoke(script, "@bounceAtHit");
    EXPECT_NEAR(self->m_angle, -90, 1e-4);
}

TEST_F(KDMotionBuiltinsTest, TurnsTowardsTheNearestInstanceOrTheNearestTarget) {
    KDProcessor* script = boxAt(100, 100);
    KDInstance* self = script->instance;
    KDCharacter* dogs = character(10000002);
    place(dogs, 300, 100);
    KDInstance* below = place(character(10000003), 100, 20);
    KDInstance* backdrop = place(character(KDCharacter::kStageId, {engine::Size(800, 431)}), 100, 99);
    // The backdrop is only 1 away and would win by distance, but it is left out. Of the others,
    // the instance 80 below is nearer than the one 200 to the right, so the sprite turns to -90.
    invoke(script, "@angleToNearest");
    EXPECT_FLOAT_EQ(self->m_angle, -90);

    // A character target limits the search to its instances, so the farther one on the right is
    // chosen. An instance reference names a single one directly.
    invoke(script, "@angleToNearest2", {text("@character:10000002")});
    EXPECT_FLOAT_EQ(self->m_angle, 0);
    invoke(script, "@angleToNearest2", {text(ref(below))});
    EXPECT_FLOAT_EQ(self->m_angle, -90);
    // An unknown character, an empty tag and a plain name match nothing, and the angle then stays
    // as it was instead of going back to 0.
    for (const char* nothing : {"@character:77", "@tag:", "dog"}) {
        invoke(script, "@angleToNearest2", {text(nothing)});
        EXPECT_FLOAT_EQ(self->m_angle, -90) << nothing;
    }

    // The backdrop neither turns nor is turned to.
    KDProcessor* fromStage = KDProcessor::create(backdrop, nullptr, {});
    // The backdrop's angle is still 0 after both calls, although other sprites are there to turn
    // to.
    invoke(fromStage, "@angleToNearest");
    invoke(fromStage, "@angleToNearest2", {text("@character:10000002")});
    EXPECT_FLOAT_EQ(backdrop->m_angle, 0);
}

TEST_F(KDMotionBuiltinsTest, SelectsPosesByIndexNameAndId) {
    KDCharacter* cat = character(10000001, {engine::Size(10, 10), engine::Size(20, 20), engine::Size(30, 30)});
    cat->poses[0]->setName("walk");
    cat->poses[1]->setName("jump");
    cat->poses[2]->setName("jump");
    KDInstance* self = place(cat, 100, 100);
    KDProcessor* script = KDProcessor::create(self, nullptr, {});

    // Scripts count poses from 1, the model from 0, so 2 selects index 1, and fractions are cut
    // off: 2.9 acts as 2. Numbers just outside the range, such as 0, 4 and -1, give the first
    // pose. The order of the cases matters: the two huge numbers come after 3 and leave index 2 in
    // place.
    struct Case { double index; int expected; };
    for (const Case& c : {Case{2, 1}, Case{1, 0}, Case{0, 0}, Case{4, 0}, Case{-1, 0}, Case{2.9, 1}, Case{3, 2},
                          Case{1e20, 2}, Case{-1e20, 2}}) {
        invoke(script, "@setPoseIndex", {num(c.index)});
        EXPECT_EQ(self->m_poseIndex, c.expected) << c.index;
    }
    // The box takes over the size of the pose shown, here the third with its width of 30.
    EXPECT_FLOAT_EQ(self->m_width, 30);
    // A text that is not a number must not select a pose, so the third stays.
    invoke(script, "@setPoseIndex", {text("nan")});
    EXPECT_EQ(self->m_poseIndex, 2);

    invoke(script, "@setPose", {text("jump")});
    EXPECT_EQ(self->m_poseIndex, 1);   // the first of two that share the name
    // An id reaches the second of the two poses named "jump", which its name alone cannot do.
    invoke(script, "@setPose", {text("@pose:" + std::to_string(cat->poses[2]->getId()))});
    EXPECT_EQ(self->m_poseIndex, 2);
    // Names are compared with their case, and a text that matches no pose keeps the current one.
    for (const char* nothing : {"Walk", "@pose:5", "", "@pose:"}) {
        invoke(script, "@setPose", {text(nothing)});
        EXPECT_EQ(self->m_poseIndex, 2) << nothing;
    }
    // After the last pose comes the first again.
    invoke(script, "@nextPose");
    EXPECT_EQ(self->m_poseIndex, 0);
    EXPECT_EQ(self->m_pose, cat->poses[0]);

    // The next animation frame of a pose shown for ages, or for no number of seconds.
    cat->poses[1]->duration = 1e30f;
    // The frame number for such a duration would not fit into 32 bits, so it stops at the largest
    // value instead of wrapping to an early frame.
    invoke(script, "@setPoseIndex", {num(2)});
    EXPECT_EQ(self->m_nextPoseFrame, UINT32_MAX);
    cat->poses[1]->duration = NAN;
    invoke(script, "@setPoseIndex", {num(2)});
    // A duration that is not a number falls back to two frames after the pose was set, so the
    // animation goes on.
    EXPECT_EQ(self->m_nextPoseFrame, self->m_poseFrame + 2);
}

TEST_F(KDMotionBuiltinsTest, ScalingOverTimeWaitsAndAnotherScaleMeanwhileDoesNot) {
    KDCharacter* cat = spriteWithHandlers(10000001);
    // With a quality of 2 an amount of 1 changes the scale by 1 / 2, so 1 becomes 1.5 here, and
    // the -1 further down brings it back to 1.
    cat->poses[0]->quality = 2;
    KDInstance* self = first(cat);
    self->setScale(1, 1);
    KDProcessor* script = scriptOf(self);
    // Zero seconds apply the change at once, so there is nothing to wait for.
    invoke(script, "@scaleByN", {num(0), num(1)});
    EXPECT_FALSE(script->isWaiting());
    EXPECT_FLOAT_EQ(self->m_scaleX, 1.5f);   // the amount counts in pose pixels
    EXPECT_FLOAT_EQ(self->m_scaleY, 1.5f);

    invoke(script, "@scaleByN", {num(0.5), num(-1)});
    EXPECT_TRUE(script->isWaiting());
    ASSERT_NE(self->m_scaleAction, nullptr);
    // The action carries the id of its script as its tag, which lets it be found among the actions
    // of the sprite.
    EXPECT_EQ(self->m_scaleAction->getTag(), int(script->getId()));
    KDProcessor* other = scriptOf(self, "~onTap");
    // A second scale is dropped while one is running. It would have added 4 / 2 = 2, so the final
    // scale of exactly 1 shows that it had no effect, and its script must not wait for an action
    // that does not exist.
    invoke(other, "@scaleByN", {num(0.5), num(4)});
    EXPECT_FALSE(other->isWaiting());

    // After 15 frames the half second is not over and the scale is on its way; 35 frames in all
    // are enough to finish it and to clear the action.
    frame(15);
    EXPECT_GT(self->m_scaleX, 1.0f);
    EXPECT_LT(self->m_scaleX, 1.5f);
    EXPECT_TRUE(script->isWaiting());
    frame(20);
    EXPECT_FLOAT_EQ(self->m_scaleX, 1.0f);
    EXPECT_FALSE(script->isWaiting());
    EXPECT_EQ(self->m_scaleAction, nullptr);
}

TEST_F(KDMotionBuiltinsTest, AFadeWaitsUnlessItIsInstantOrAnotherFadeRuns) {
    KDCharacter* cat = spriteWithHandlers(10000001);
    KDInstance* self = first(cat);
    KDProcessor* script = scriptOf(self);
    invoke(script, "@hideN", {num(0)});
    EXPECT_FALSE(script->isWaiting());
    // The stored alpha and the sprite's opacity are separate values and must both be changed by an
    // instant fade.
    EXPECT_EQ(self->m_alpha, 0);
    EXPECT_EQ(self->m_sprite->getOpacity(), 0);

    invoke(script, "@showN", {num(1)});
    EXPECT_TRUE(script->isWaiting());
    KDProcessor* other = scriptOf(self, "~onTap");
    // The instance has room for one fade at a time. This request is dropped and its script goes
    // on, or it would wait for a fade that never starts.
    invoke(other, "@hideN", {num(1)});
    EXPECT_FALSE(other->isWaiting());
    frame(70);
    EXPECT_EQ(self->m_alpha, 255);   // the other script's fade never ran
    EXPECT_FALSE(script->isWaiting());
}

TEST_F(KDMotionBuiltinsTest, StoppingAFadingOrScalingScriptStopsItsActionsOnly) {
    KDCharacter* cat = spriteWithHandlers(10000001);
    KDInstance* self = first(cat);
    KDProcessor* fading = scriptOf(self);
    KDProcessor* scaling = scriptOf(self, "~onTap");
    invoke(fading, "@hideN", {num(1)});
    invoke(scaling, "@scaleByN", {num(1), num(1)});
    frame(10);
    // Stopping the script has to clear the instance's pointer to the fade as well as the action on
    // the sprite. The scale belongs to the other script and must keep running.
    fading->stop();
    EXPECT_EQ(self->m_fadeAction, nullptr);
    EXPECT_EQ(self->m_sprite->getActionByTag(int(fading->getId())), nullptr);
    ASSERT_NE(self->m_scaleAction, nullptr);
    // Taken in the middle of the fade. If the action were still attached, 70 more frames would
    // bring the alpha down to 0.
    const uint8_t alpha = self->m_alpha;
    frame(70);
    EXPECT_EQ(self->m_alpha, alpha);
    EXPECT_FALSE(scaling->isWaiting());
    EXPECT_FLOAT_EQ(self->m_scaleX, 2.0f);

    // The instance is free for the next fade.
    invoke(scaling, "@showN", {num(0.1)});
    EXPECT_TRUE(scaling->isWaiting());
    frame(10);
    EXPECT_EQ(self->m_alpha, 255);
}

TEST_F(KDMotionBuiltinsTest, AWaitingFadeHoldsTheProgramUntilItEnds) {
    KDCharacter* cat = sprite("[" +
                              program("~onStart", call("@hideN", R"("0.5")") + "," + call("@record", R"("faded")")) +
                              "]");
    // Here real blocks run: the program waits in the first action, so the second must not be
    // reached early. Half a second is not over after 26 frames but is after 36, which leaves room
    // on both sides for rounding of the frame time.
    post("~onStart");
    runFrame();
    EXPECT_TRUE(recorded.empty());
    for (int i = 0; i < 25; ++i) runFrame();
    EXPECT_TRUE(recorded.empty());
    for (int i = 0; i < 10; ++i) runFrame();
    EXPECT_EQ(recorded, std::vector<std::string>{"faded"});
    EXPECT_EQ(first(cat)->m_alpha, 0);
}

TEST_F(KDMotionBuiltinsTest, HitWithFindsTouchingInstancesByCharacterInstanceAndTag) {
    KDCharacter* cats = spriteWithHandlers(10000001);
    KDCharacter* dogs = spriteWithHandlers(10000002);
    spriteWithHandlers(10000003);
    KDInstance* cat = first(cats);
    KDInstance* dog = first(dogs);
    cat->setPosition(engine::Vec2(100, 100));
    dog->setPosition(engine::Vec2(130, 100));
    // The two sprites are 30 apart and 40 wide, so they overlap; the third is put far away below.
    // The order in which the sprites were made matters, because the third is found as the last of
    // the fixture's characters.
    dog->m_tag = "pet";
    first(characters.back())->setPosition(engine::Vec2(600, 300));
    touching();
    KDProcessor* script = scriptOf(cat);

    // Another character only touches: no result, but the toucher is named.
    EXPECT_EQ(textOf(script, "@hitWith", {text("@character:10000003")}), "");
    EXPECT_EQ(local(script, "hitInstance"), ref(dog));
    // The variables report everything that touches, whether or not it matches the target; only the
    // returned value is limited to the target.
    EXPECT_EQ(script->findOrCreateLocalVariable("hitInstances")->getJson(), nlohmann::json::array({ref(dog)}));

    EXPECT_EQ(textOf(script, "@hitWith", {text("@character:10000002")}), ref(dog));
    EXPECT_EQ(textOf(script, "@hitWith", {text("@tag:pet")}), ref(dog));
    // A tag must match as a whole; the beginning of one is not enough.
    EXPECT_EQ(textOf(script, "@hitWith", {text("@tag:pe")}), "");
    EXPECT_EQ(textOf(script, "@hitWithSomething"), ref(dog));
    EXPECT_EQ(textOf(script, "@hitWith", {text(ref(dog))}), ref(dog));

    // Names of nothing leave the variables as they are.
    dog->setPosition(engine::Vec2(500, 100));
    KDInstance::stepPhysicsNow();
    // The reference to the dog names an existing instance, but it no longer touches, so it gives
    // an empty answer just like an unknown character or a plain name.
    for (const std::string& nothing : {ref(dog), std::string("@character:77"), std::string("dog")}) {
        EXPECT_EQ(textOf(script, "@hitWith", {text(nothing)}), "") << nothing;
        EXPECT_EQ(local(script, "hitInstance"), ref(dog)) << nothing;
    }
    // Asking for anything at all is a valid question even when nothing touches, so this call does
    // clear both variables, unlike the targets above.
    EXPECT_EQ(textOf(script, "@hitWithSomething"), "");
    EXPECT_EQ(local(script, "hitInstance"), "");
    EXPECT_EQ(script->findOrCreateLocalVariable("hitInstances")->getJson(), nlohmann::json::array());
}

TEST_F(KDMotionBuiltinsTest, HitOnPositionTriesThePlaceAndComesBack) {
    KDInstance* cat = first(spriteWithHandlers(10000001));
    KDCharacter* dogs = spriteWithHandlers(10000002, 2);
    cat->setPosition(engine::Vec2(100, 100));
    KDInstance* dog = first(dogs);
    dog->setPosition(engine::Vec2(300, 100));   // box 280..320 x 85..115
    (*std::next(dogs->instances.begin()))->setPosition(engine::Vec2(300, 400));
    KDProcessor* script = scriptOf(cat);
    const KDInstance::Bounds before = cat->m_bounds;

    // At x = 259 the cat's box would end at 279, one short of the dog's left edge at 280. The
    // target is valid, so the miss is written to the variables as an empty list.
    EXPECT_EQ(textOf(script, "@hitOnPositionWith", {num(259), num(100), text("@character:10000002")}), "");
    EXPECT_EQ(script->findOrCreateLocalVariable("hitInstances")->getJson(), nlohmann::json::array());
    // At (260, 130) the cat's box spans 240 to 280 and 115 to 145, so it meets the dog's box in
    // the single point (280, 115).
    EXPECT_EQ(textOf(script, "@hitOnPositionWith", {num(260), num(130), text("@character:10000002")}), ref(dog));
    EXPECT_EQ(local(script, "hitInstance"), ref(dog));   // edges that only meet count
    // The try must leave no trace: position, stored box and sprite node are all back where they
    // were.
    EXPECT_FLOAT_EQ(cat->m_x, 100);
    EXPECT_FLOAT_EQ(cat->m_bounds.minX, before.minX);
    EXPECT_FLOAT_EQ(cat->m_bounds.maxY, before.maxY);
    EXPECT_FLOAT_EQ(cat->m_sprite->getPositionX(), 100);

    // None of these names a target. Place (300, 100) would hit the dog, so the empty answer and
    // the untouched variable come from the target alone.
    for (const char* nothing : {"@character:77", "10000002", "@tag:"}) {
        EXPECT_EQ(textOf(script, "@hitOnPositionWith", {num(300), num(100), text(nothing)}), "") << nothing;
        EXPECT_EQ(local(script, "hitInstance"), ref(dog)) << nothing;
    }
}

TEST_F(KDMotionBuiltinsTest, BringsToFrontAboveTheTopZWithoutOverflow) {
    KDProcessor* script = boxAt(0, 0);
    editor.top = 7;
    // The sprite gets one more than the highest z so far, and the editor's top is raised with it,
    // so the next sprite brought forward lands above this one.
    invoke(script, "@bringToFront");
    EXPECT_EQ(script->instance->m_z, 8);
    EXPECT_EQ(editor.top, 8);
    EXPECT_EQ(script->instance->m_sprite->getLocalZOrder(), 8);
    editor.top = INT32_MAX;
    // Adding 1 to the largest 32-bit integer would be a signed overflow, which is undefined in
    // C++, so the top stays at that limit.
    invoke(script, "@bringToFront");
    EXPECT_EQ(editor.top, INT32_MAX);
    editor.top = -5;
    // A negative top counts as 0, so the result is 1 and not -4.
    invoke(script, "@bringToFront");
    EXPECT_EQ(editor.top, 1);
}

TEST_F(KDMotionBuiltinsTest, TellsTheRunModeOtherScriptsAndItself) {
    KDCharacter* cat = spriteWithHandlers(10000001);
    KDProcessor* script = scriptOf(first(cat));
    // Only run mode 1 counts as started.
    for (int32_t mode : {0, 1, 2, 3}) {
        editor.mode = mode;
        EXPECT_EQ(numberOf(script, "@isStarted"), mode == 1 ? 1 : 0) << mode;
    }
    // Inactive means that no other script runs on the same instance; the asking script itself does
    // not count, nor does one on another instance.
    EXPECT_EQ(numberOf(script, "@isInactive"), 1);
    boxAt(0, 0);   // a script on another instance
    EXPECT_EQ(numberOf(script, "@isInactive"), 1);
    // This second script is on the same instance, so the answer changes to 0 even though neither
    // script has been stepped.
    scriptOf(first(cat), "~onTap");
    EXPECT_EQ(numberOf(script, "@isInactive"), 0);
    EXPECT_EQ(textOf(script, "@selfInstance"), ref(first(cat)));
}

TEST(KDMotionBuiltinsNumbers, CoordinatesSaturateToTheFloatRange) {
    // Converting a double outside the float range to float is undefined in C++, so values are cut
    // to the largest float with their sign, infinity included. What is not a number, whether "nan"
    // or "abc", becomes 0.
    struct Case { const char* text; float expected; };
    for (const Case& c : {Case{"12.5", 12.5f}, Case{"1e300", FLT_MAX}, Case{"-1e300", -FLT_MAX}, Case{"nan", 0},
                          Case{"inf", FLT_MAX}, Case{"abc", 0}}) {
        std::vector<KDValue*> arguments{KDValue::create()->setString(c.text)};
        EXPECT_EQ(KDMotionBuiltins::floatAt(arguments, 0), c.expected) << c.text;
    }
    // A missing argument reads as 0, so a call with too few arguments does not reach past the end
    // of the list.
    EXPECT_EQ(KDMotionBuiltins::floatAt({}, 0), 0);
    // This test uses no fixture, so it has to empty the pool of the values it created by itself.
    KDObject::drainAutoreleasePool();
}

}  // namespace
