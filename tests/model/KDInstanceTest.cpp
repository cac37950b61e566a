/*
 * Drives instances through their life on a stage and compares their fields with the sprite, label
 * and sets that must stay in step with them. KDInstance::create both builds and places an
 * instance, and leave() takes it off again; in between, the tests change variables, poses,
 * geometry and label and check what is clamped, refused or passed on to the sprite. Fades and
 * scalings run as actions on the sprite and progress with frame(). Stage, editor and the table of
 * live instances are shared within a test, so z and the sprite limit depend on what was placed
 * before.
 */
#include "model/KDInstance.h"

#include <gtest/gtest.h>

#include "support/InstanceTestSupport.h"
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/2d/DrawNode.h"
#include "engine/2d/Label.h"
#include "engine/2d/Layer.h"
#include "engine/2d/Sprite.h"
#include "foundation/KDReferenceText.h"
#include "foundation/KDVariable.h"
#include "model/KDInstanceScaleTo.h"
#include "model/KDRunningScript.h"
#include "ui/KDDialogBox.h"
#include "ui/KDScaleFactors.h"

namespace instance_test {
namespace {

using KDInstanceTest = InstanceTest;

// ---- creation and the live-instance limit

TEST_F(KDInstanceTest, StartsAtTheScaleOfItsFirstPoseQuality) {
    // The starting scale is one divided by the quality of the first pose: 1 / 2 = 0.5 on both
    // axes. A character without poses has nothing to divide by, so its instance keeps scale 1 and
    // a null pose.
    KDInstance* fine = KDInstance::create(character(10000001, {engine::Size(100, 40)}, 2), stage);
    EXPECT_FLOAT_EQ(fine->m_scaleX, 0.5f);
    EXPECT_FLOAT_EQ(fine->m_scaleY, 0.5f);
    KDInstance* bare = KDInstance::create(character(10000002, {}), stage);
    EXPECT_FLOAT_EQ(bare->m_scaleX, 1);
    EXPECT_EQ(bare->m_pose, nullptr);
}

TEST_F(KDInstanceTest, PlacingJoinsEverySetAndTakesTheNextZ) {
    // The editor holds the highest z given out so far. Placing adds one, takes the result and
    // stores it back: 7 becomes 8 in both places.
    editor.top = 7;
    KDCharacter* cat = character(10000001);
    KDInstance* instance = KDInstance::create(cat, stage);
    EXPECT_EQ(KDInstance::findLive(instance->getHandle()), instance);
    EXPECT_EQ(cat->instances.count(instance), 1u);
    EXPECT_EQ(stage->instances.count(instance), 1u);
    EXPECT_EQ(instance->m_sprite->getParent(), stage->spriteLayer);
    EXPECT_EQ(instance->m_sprite->getUserData(), instance);
    EXPECT_EQ(instance->m_z, 8);
    EXPECT_EQ(editor.top, 8);
    EXPECT_FLOAT_EQ(instance->m_width, 100);
    EXPECT_TRUE(instance->m_frameOutline->isVisible());

    // The backdrop takes another path than a sprite: it has its own slot and layer on the stage,
    // stays out of the stage's set of instances and gets no outline.
    KDInstance* backdrop = KDInstance::create(character(KDCharacter::kStageId, {engine::Size(800, 431)}), stage);
    EXPECT_EQ(stage->backdropInstance, backdrop);
    EXPECT_EQ(stage->instances.count(backdrop), 0u);
    EXPECT_EQ(backdrop->m_sprite->getParent(), stage->backdropLayer);
    EXPECT_EQ(backdrop->m_frameOutline, nullptr);
}

TEST_F(KDInstanceTest, TheLimitRefusesTheHundredAndFirstSpriteWithOneDialog) {
    captureLog();
    editor.mode = 1;
    // The backdrop does not count towards the limit. With it and 100 sprites there are 101 live
    // instances, and only the next sprite is refused.
    KDInstance::create(character(KDCharacter::kStageId, {engine::Size(800, 431)}), stage);
    KDCharacter* cat = character(10000001);
    for (int i = 0; i < 100; ++i) ASSERT_NE(KDInstance::create(cat, stage), nullptr) << i;
    // The dialog is attached to this layer, so the layer has to be in place before the refused
    // create.
    editor.parent = engine::Layer::create();
    editor.parent->setContentSize(engine::Size(800, 600));
    scene->addChild(editor.parent, 10);
    EXPECT_EQ(KDInstance::create(cat, stage), nullptr);
    EXPECT_EQ(editor.dialog, nullptr);   // shown from the main thread's queue, after the step
    frame();
    ASSERT_NE(editor.dialog, nullptr);
    EXPECT_EQ(editor.dialog->getParent(), editor.parent);
    EXPECT_EQ(editor.dialog->opener, &editor);
    EXPECT_TRUE(editor.dialog->modal);
    EXPECT_EQ(editor.dialog->messageLabel->getString(), "Cannot create sprite more than 100");
    EXPECT_TRUE(logged("max_instance_character=10000001"));
    EXPECT_FALSE(logged("busy"));

    // The first dialog is still open, so this refusal is logged as busy and opens no second one.
    // Without that rule, a script that creates sprites in a loop would pile up dialogs.
    EXPECT_EQ(KDInstance::create(cat, stage), nullptr);
    frame();
    EXPECT_EQ(editor.dialogsShown, 1);
    EXPECT_TRUE(logged("busy"));
    EXPECT_EQ(liveInstances.size(), 101u);
}

TEST_F(KDInstanceTest, LeavingTwiceIsLeavingOnce) {
    KDCharacter* cat = character(10000001);
    KDInstance* instance = KDInstance::create(cat, stage);
    // The reference is made while the instance is live, so the null result below comes from its
    // leaving and not from a malformed string.
    std::string reference = makeInstanceRef(instance->getHandle());
    instance->leave();
    instance->leave();
    EXPECT_TRUE(instance->hasLeft());
    EXPECT_EQ(parseInstanceRef(reference), nullptr);
    EXPECT_TRUE(cat->instances.empty());
    EXPECT_TRUE(stage->instances.empty());
    EXPECT_EQ(instance->m_sprite->getParent(), nullptr);
    // The instance's own fields are read before this point, because draining the pool may destroy
    // it. The live table is checked afterwards, when no entry may remain.
    KDObject::drainAutoreleasePool();
    EXPECT_TRUE(liveInstances.empty());
}

TEST_F(KDInstanceTest, TwinsKeepTheTagAndPersistentVariablesOfTheirLastRun) {
    KDCharacter* cat = character(10000001);
    KDInstance* instance = place(cat, 120, 80);
    instance->m_tag = "before";
    instance->findOrCreateVariable("score")->setPersistent(true);
    instance->findOrCreateVariable("score")->setString("1");
    instance->findOrCreateVariable("temp")->setString("1");
    // A duplicate carries the state of the instance but is not yet an instance on the stage: it
    // has no sprite and no entry in the live table until addToStage.
    KDInstance* twin = KDInstance::duplicate(*instance);
    EXPECT_EQ(liveInstances.count(twin->getHandle()), 0u);
    EXPECT_EQ(twin->m_sprite, nullptr);
    instance->setSnapshot(twin);

    // Four values change after the copy was taken, and leave() carries just two of them to the
    // snapshot: the tag and the persistent score. The plain variable keeps "1" and the instrument
    // stays as it was when copied.
    instance->m_tag = "after";
    instance->findOrCreateVariable("score")->setString("42");
    instance->findOrCreateVariable("temp")->setString("99");
    instance->m_instrument = "02-organ";
    instance->leave();
    EXPECT_EQ(twin->m_tag, "after");
    EXPECT_EQ(twin->getVariable("score")->getText(), "42");
    EXPECT_EQ(twin->getVariable("temp")->getText(), "1");

    twin->addToStage();
    EXPECT_EQ(KDInstance::findLive(twin->getHandle()), twin);
    EXPECT_FLOAT_EQ(twin->m_x, 120);
    EXPECT_EQ(twin->m_instrument, "01-piano");
    EXPECT_EQ(twin->m_sprite->getParent(), stage->spriteLayer);
    twin->release();
}

TEST_F(KDInstanceTest, VariablesFoundByTheirNamesNumberAreTheOnesFoundByName) {
    KDCharacter* cat = character(10000001);
    KDInstance* instance = place(cat, 0, 0);
    KDInstance* other = place(cat, 10, 0);
    KDVariable* named = variableFromKey("$score");
    KDVariable* score = instance->findOrCreateVariable(named);
    // Looking up by the key variable and by the bare name must reach one and the same object.
    // Otherwise a script would see two different scores, depending on how it asked.
    EXPECT_EQ(instance->findOrCreateVariable("score"), score);
    instance->setVariable(named, KDValue::create()->setNumber(false, 3));
    EXPECT_EQ(instance->getVariable("score")->getText(), "3");
    // The copy protects a caller that keeps the result: a later change to the variable does not
    // alter a number already read.
    EXPECT_NE(instance->getVariable(named), score);   // a number is handed out as a copy

    // Variables copied from another instance replace the ones found before.
    other->findOrCreateVariable("score")->setString("7");
    instance->copyVariablesFrom(other, false);
    // Looking up by key must not return the variable found before the copying, which has been
    // replaced. Both ways have to lead to the new object that holds "7".
    EXPECT_EQ(instance->findOrCreateVariable(named), instance->findOrCreateVariable("score"));
    EXPECT_EQ(instance->getVariable(named)->getText(), "7");

    bool shared = false;
    EXPECT_EQ(instance->readVariable(variableFromKey("$x"), shared)->getText(), "0");
    EXPECT_TRUE(shared);   // a property is handed out itself
    instance->setVariable(named, KDValue::create()->setJson(nlohmann::json::array({1})));
    EXPECT_EQ(instance->readVariable(named, shared), instance->findOrCreateVariable("score"));
    EXPECT_TRUE(shared);   // so is a list
}

TEST_F(KDInstanceTest, VariablesReadInPlaceAndSetToNumbersTellPropertiesFromPlainNames) {
    KDCharacter* cat = character(10000001);
    KDInstance* instance = place(cat, 0, 0);
    KDVariable* score = variableFromKey("$score");
    KDVariable* x = variableFromKey("$x");
    KDVariable* poseQuality = variableFromKey("$poseQuality");   // read only

    // A plain name is stored and read as it is, made at its first use.
    KDVariable* stored = instance->setVariableToNumber(score, 7);
    ASSERT_NE(stored, nullptr);
    // A non-null result is the stored variable itself, so a caller can use it at once without a
    // second lookup.
    EXPECT_EQ(stored, instance->findOrCreateVariable("score"));
    EXPECT_EQ(instance->readVariableInPlace(score), stored);
    EXPECT_EQ(stored->getText(), "7");

    // A property is no plain number: its setter applies it, and a read refreshes it from the instance.
    EXPECT_EQ(instance->setVariableToNumber(x, 5), nullptr);
    EXPECT_EQ(instance->readVariableInPlace(x)->getText(), "0");
    instance->setVariable(x, KDValue::create()->setNumber(false, 40));
    instance->findOrCreateVariable(x)->setNumber(false, 1);   // stale until read
    EXPECT_EQ(instance->readVariableInPlace(x)->getText(), "40");
    // The property is read only, so 5 is not taken and the read still gives the pose's quality of
    // 1.
    instance->setVariableToNumber(poseQuality, 5);
    EXPECT_EQ(instance->readVariableInPlace(poseQuality)->getText(), "1");

    // Variables copied from another instance keep what their names are.
    KDInstance* other = place(cat, 10, 0);
    other->copyVariablesFrom(instance, false);
    // The source stood at 40, but the read asks the instance it is made on, and this one was
    // placed at 10. A copied property therefore never shows the source's position.
    EXPECT_EQ(other->readVariableInPlace(x)->getText(), "10");
    ASSERT_NE(other->setVariableToNumber(score, 8), nullptr);
    EXPECT_EQ(other->readVariableInPlace(score)->getText(), "8");
    // The copies are separate objects: writing 8 on one instance leaves the 7 of the other alone.
    EXPECT_EQ(instance->readVariableInPlace(score)->getText(), "7");
}

// ---- poses

TEST_F(KDInstanceTest, NextPoseWrapsPastTheLast) {
    KDCharacter* cat = character(10000001, {engine::Size(10, 10), engine::Size(20, 20), engine::Size(30, 30)});
    KDInstance* instance = KDInstance::create(cat, stage);
    // Index 2 is the last of three poses, so the next one is 0 again. An index outside 0 to 2 is
    // refused and leaves the current pose in place.
    ASSERT_TRUE(instance->setPoseIndex(2));
    EXPECT_FLOAT_EQ(instance->m_width, 30);
    EXPECT_TRUE(instance->nextPose());
    EXPECT_EQ(instance->m_poseIndex, 0);
    EXPECT_EQ(instance->m_pose, cat->poses[0]);
    EXPECT_FALSE(instance->setPoseIndex(3));
    EXPECT_FALSE(instance->setPoseIndex(-1));
    EXPECT_EQ(instance->m_poseIndex, 0);

    // With a single pose there is nothing to switch to, so nextPose reports false instead of
    // wrapping onto the same pose.
    KDInstance* single = KDInstance::create(character(10000002), stage);
    EXPECT_FALSE(single->nextPose());
    EXPECT_EQ(single->m_poseIndex, 0);
}

// ---- geometry

TEST_F(KDInstanceTest, ScaleStaysWithinItsRange) {
    KDCharacter* cat = character(10000001, {engine::Size(100, 40)}, 2);
    KDInstance* instance = KDInstance::create(cat, stage);
    struct Case { int32_t manualScale; float asked; float kept; };
    // The ceiling depends on manualScale: 20 is cut to 10 when it is 1, and 1000 to 800 when it is
    // 3, while 500 passes unchanged when it is 2. The floor is 0.05 in both cases that go below
    // it.
    for (const Case& c : {Case{1, 0.01f, 0.05f}, Case{1, 20, 10}, Case{1, 3, 3}, Case{3, 0.01f, 0.05f},
                          Case{3, 1000, 800}, Case{2, 500, 500}}) {
        cat->manualScale = c.manualScale;
        EXPECT_FLOAT_EQ(instance->clampScale(c.asked), c.kept) << c.manualScale << " " << c.asked;
    }
    cat->manualScale = 1;
    instance->setScale(2, 2);
    instance->setPosition(engine::Vec2(100, 100));
    // The bounds are centred on the position and use the scaled size: 100 x 2 is 200 wide, giving
    // 0 to 200 around x 100, and 40 x 2 is 80 high, giving a lower edge of 100 - 40 = 60.
    EXPECT_FLOAT_EQ(instance->m_bounds.minX, 0);
    EXPECT_FLOAT_EQ(instance->m_bounds.maxX, 200);
    EXPECT_FLOAT_EQ(instance->m_bounds.minY, 60);
    EXPECT_FLOAT_EQ(instance->m_sprite->getScaleX(), 2);
}

TEST_F(KDInstanceTest, UnevenScalesCounterScaleTheLabelAndBalloons) {
    KDInstance* instance = KDInstance::create(character(10000001), stage);
    instance->m_label = "hi";
    instance->updateLabel(true);
    ASSERT_NE(instance->m_labelNode, nullptr);
    engine::Node* balloon = engine::Node::create();
    // The name alone marks a child as a balloon, so a bare node is enough to test the
    // counter-scaling.
    balloon->setName("speech");
    instance->m_sprite->addChild(balloon);
    float f = KDScaleFactors::fontScaleFactor();

    instance->setScale(2, 1);
    // The label is a child of the sprite and would be stretched with it. Dividing by the sprite's
    // scale cancels this, 1 / 2 = 0.5 across and 1 / 1 down, and f is divided out because the font
    // is rendered larger by that factor.
    EXPECT_FLOAT_EQ(instance->m_labelNode->getScaleX(), 0.5f / f);
    EXPECT_FLOAT_EQ(instance->m_labelNode->getScaleY(), 1 / f);
    EXPECT_FLOAT_EQ(balloon->getScaleX(), 0.5f);
    instance->setScale(1, 1);
    // Even scales do not touch the counter-scale: label and balloon keep the 0.5 set by the uneven
    // step before.
    EXPECT_FLOAT_EQ(instance->m_labelNode->getScaleX(), 0.5f / f);
    EXPECT_FLOAT_EQ(balloon->getScaleX(), 0.5f);

    instance->m_label.clear();
    instance->updateLabel(true);
    EXPECT_EQ(instance->m_labelNode, nullptr);
}

TEST_F(KDInstanceTest, TheLabelFollowsItsFields) {
    KDInstance* instance = KDInstance::create(character(10000001), stage);
    // The argument decides what happens to an empty text: false still makes a label, which typing
    // into it needs, while true removes the node.
    instance->updateLabel(false);
    engine::Label* label = instance->m_labelNode;
    ASSERT_NE(label, nullptr);   // an empty label is made when it may stay
    // The middle of the 100 x 40 pose.
    EXPECT_EQ(label->getPosition(), engine::Vec2(50, 20));
    instance->m_label = "score";
    instance->m_labelColor = engine::Color3B::RED;
    instance->m_labelFontSize = 30;
    instance->updateLabel(true);
    // The same node is updated rather than replaced, so pointers to the label stay good when text,
    // colour or size changes.
    EXPECT_EQ(instance->m_labelNode, label);
    EXPECT_EQ(label->getString(), "score");
    EXPECT_EQ(label->getColor(), engine::Color3B::RED);
    EXPECT_FLOAT_EQ(label->getRenderingFontSize(), std::round(30 * KDScaleFactors::fontScaleFactor()));
}

// A document may hold any number as the label's size: the label is drawn within the property's 1 to 255,
// and the size stays as it was read.
TEST_F(KDInstanceTest, ALabelSizeOutsideTheRangeIsDrawnAtTheNearestEnd) {
    const float f = KDScaleFactors::fontScaleFactor();
    struct Case { float stored; float drawn; };
    // The size is first limited and rounded, then multiplied by f and rounded again, so 40.4 is
    // drawn as 40. Not-a-number fails every comparison, so it has to be led to the lower end
    // explicitly or in the order of the comparisons.
    for (const Case& c : {Case{1e20f, 255}, Case{300, 255}, Case{-5, 1}, Case{0.2f, 1}, Case{std::nanf(""), 1},
                          Case{40.4f, 40}}) {
        SCOPED_TRACE(c.stored);
        KDInstance* instance = KDInstance::create(character(10000001), stage);
        instance->m_label = "W";
        instance->m_labelFontSize = c.stored;
        instance->updateLabel(true);
        ASSERT_NE(instance->m_labelNode, nullptr);
        EXPECT_FLOAT_EQ(instance->m_labelNode->getRenderingFontSize(), std::round(c.drawn * f));
        // The first pass made a new label with the stored size. Going to 30 and back sends the
        // same value through the update of an existing label, which must apply the same limits.
        instance->m_labelFontSize = 30;
        instance->updateLabel(true);
        instance->m_labelFontSize = c.stored;
        instance->updateLabel(true);
        EXPECT_FLOAT_EQ(instance->m_labelNode->getRenderingFontSize(), std::round(c.drawn * f));
    }
}

TEST_F(KDInstanceTest, ZIsAtLeastOneAndFreezesAboveTwoBillion) {
    captureLog();
    KDInstance* instance = KDInstance::create(character(10000001), stage);
    instance->setZ(0);
    EXPECT_EQ(instance->m_z, 1);
    instance->setZ(-5);
    EXPECT_EQ(instance->m_z, 1);
    // The value that crosses the limit is itself accepted and reaches the sprite. From then on z
    // is frozen, so the later 5 is logged and ignored.
    instance->setZ(2000000001);
    EXPECT_EQ(instance->m_sprite->getLocalZOrder(), 2000000001);
    instance->setZ(5);
    EXPECT_EQ(instance->m_z, 2000000001);
    EXPECT_TRUE(logged("ignore z=5 since m_z=2000000001"));
}

TEST_F(KDInstanceTest, DirectionFlipsOrTurnsByThePose) {
    KDCharacter* cat = character(10000001, {engine::Size(50, 50), engine::Size(50, 50), engine::Size(50, 50)});
    cat->poses[0]->canFlipX = true;
    cat->poses[1]->canFlipX = true;
    cat->poses[1]->rotation = 90;
    cat->poses[2]->autoRotate = true;
    KDInstance* instance = KDInstance::create(cat, stage);
    engine::Sprite* sprite = instance->m_sprite;

    // A pose that can flip mirrors when the direction points left, at 180, and not when it points
    // straight up, at 90.
    instance->setAngle(180);
    EXPECT_TRUE(sprite->isFlippedX());
    instance->setAngle(90);
    EXPECT_FALSE(sprite->isFlippedX());

    instance->setPoseIndex(1);
    instance->setAngle(180);
    // This pose is drawn with a quarter turn, so mirroring it left to right on the stage means
    // flipping the image's other axis.
    EXPECT_TRUE(instance->m_sprite->isFlippedY());
    EXPECT_FALSE(instance->m_sprite->isFlippedX());

    instance->setPoseIndex(2);
    instance->setAngle(30);
    EXPECT_FLOAT_EQ(instance->m_rotation, 30);
    // The engine counts rotation clockwise and the instance counter-clockwise, hence the changed
    // sign.
    EXPECT_FLOAT_EQ(instance->m_sprite->getRotation(), -30);
    // Values that are not finite are dropped. If stored, they would spread into every later
    // calculation of position and bounds.
    instance->setAngle(NAN);
    instance->setRotation(INFINITY);
    EXPECT_FLOAT_EQ(instance->m_angle, 30);
    EXPECT_FLOAT_EQ(instance->m_rotation, 30);
}

TEST_F(KDInstanceTest, KeepsInsideTheStage) {
    KDCharacter* cat = character(10000001);   // 100 x 40, anchored in the middle
    KDInstance* instance = place(cat, -200, 100);
    EXPECT_TRUE(instance->keepInsideStage(false));
    // With false, a sprite may hang over the edge as long as 10 units remain visible. From x -200
    // its right edge was at -150; moving that edge to 10 puts the centre at 10 - 50 = -40.
    EXPECT_FLOAT_EQ(instance->m_bounds.maxX, 10);
    EXPECT_FLOAT_EQ(instance->m_x, -40);
    EXPECT_FLOAT_EQ(instance->m_sprite->getPositionX(), -40);

    instance->setPosition(engine::Vec2(780, 100));
    EXPECT_FALSE(instance->keepInsideStage(false));   // still 10 units visible
    // With true, the whole sprite has to fit: the right edge goes from 830 back to 800, and the
    // centre to 750.
    EXPECT_TRUE(instance->keepInsideStage(true));
    EXPECT_FLOAT_EQ(instance->m_bounds.maxX, 800);
    EXPECT_FLOAT_EQ(instance->m_x, 750);

    instance->setPosition(engine::Vec2(400, 10));
    EXPECT_TRUE(instance->keepInsideStage(true));
    EXPECT_FLOAT_EQ(instance->m_bounds.minY, 0);
    // The result tells whether the sprite was moved. It now touches the lower edge exactly, which
    // counts as inside.
    EXPECT_FALSE(instance->keepInsideStage(true));
}

// ---- actions

TEST_F(KDInstanceTest, FadesOverTimeAndDropsASecondFade) {
    KDInstance* instance = KDInstance::create(character(10000001), stage);
    int firstDone = 0, secondDone = 0;
    instance->fadeTo(0, [&] { ++firstDone; }, 77, 1.0f);
    ASSERT_NE(instance->m_fadeAction, nullptr);
    EXPECT_NE(instance->m_sprite->getActionByTag(77), nullptr);
    instance->fadeTo(255, [&] { ++secondDone; }, 78, 1.0f);
    // A fade asked for while another runs is dropped, but its completion is called at once, so a
    // script waiting for it does not hang.
    EXPECT_EQ(secondDone, 1);

    frame(31);
    // About half of the second has passed, so the value lies near 127. The wide margin allows for
    // how the first frame is counted.
    EXPECT_GT(instance->m_alpha, 100);
    EXPECT_LT(instance->m_alpha, 155);
    EXPECT_EQ(instance->m_sprite->getOpacity(), instance->m_alpha);
    frame(40);
    EXPECT_EQ(instance->m_alpha, 0);
    EXPECT_EQ(firstDone, 1);
    EXPECT_EQ(instance->m_fadeAction, nullptr);

    // A duration of zero sets the value and calls the completion within the call, with no frame
    // needed.
    instance->fadeTo(200, [&] { ++secondDone; }, 79, 0);
    EXPECT_EQ(instance->m_alpha, 200);
    EXPECT_EQ(secondDone, 2);

    // A fade stopped with its script counts as ended: the next fade runs.
    instance->fadeTo(0, nullptr, 80, 1.0f);
    // Stopping by tag bypasses the end of the fade, so the instance is not told. The next fadeTo
    // has to notice that the old action is no longer running.
    instance->m_sprite->stopAllActionsByTag(80);
    instance->fadeTo(100, [&] { ++secondDone; }, 81, 0.1f);
    // A dropped fade would already have raised the count to 3. The unchanged 2 shows that this one
    // is really running.
    EXPECT_EQ(secondDone, 2);
    frame(10);
    EXPECT_EQ(instance->m_alpha, 100);
    EXPECT_EQ(secondDone, 3);
}

TEST_F(KDInstanceTest, ScalesOverTimeThroughItsOwnScale) {
    KDInstance* instance = place(character(10000001), 400, 200);
    // The action sets the scale through the instance and not on the sprite directly, so the limit
    // of 10 holds and the bounds follow: 100 x 10 is 1000 wide, 500 on each side of 400.
    instance->m_sprite->runAction(KDInstanceScaleTo::create(instance, 0.5f, 20, 3));
    frame(40);
    EXPECT_FLOAT_EQ(instance->m_scaleX, 10);   // clamped on the way
    EXPECT_FLOAT_EQ(instance->m_scaleY, 3);
    EXPECT_FLOAT_EQ(instance->m_bounds.maxX, 400 + 500);
}

// ---- the exclusive section

namespace {

// The section only needs scripts it can tell apart and queue; being woken does no more here than
// raise a count.
struct WaitingScript : KDRunningScript {
    void wakeFromExclusiveSection() override { ++wakes; }
    int wakes = 0;
};

}  // namespace

TEST_F(KDInstanceTest, TheExclusiveSectionQueuesOtherScripts) {
    KDInstance* instance = KDInstance::create(character(10000001), stage);
    WaitingScript scripts[3];
    KDRunningScript* first = &scripts[0];
    KDRunningScript* second = &scripts[1];
    KDRunningScript* third = &scripts[2];
    // The owner may enter again, and each entry raises the depth. The refused scripts are put in
    // the queue and leave the depth at 2.
    EXPECT_TRUE(instance->enterExclusiveSection(first));
    EXPECT_TRUE(instance->enterExclusiveSection(first));
    EXPECT_FALSE(instance->enterExclusiveSection(second));
    EXPECT_FALSE(instance->enterExclusiveSection(third));
    EXPECT_EQ(instance->m_lockDepth, 2u);

    // The first leave only lowers the depth from 2 to 1, so nobody is released yet. The second
    // frees the section and hands over the waiting scripts in order of arrival, emptying the
    // queue.
    EXPECT_TRUE(instance->leaveExclusiveSection().empty());
    EXPECT_EQ(instance->m_lockOwner, first);
    EXPECT_EQ(instance->leaveExclusiveSection(), (std::vector<KDRunningScript*>{second, third}));
    EXPECT_EQ(instance->m_lockOwner, nullptr);
    EXPECT_EQ(instance->popWaitingProcessor(), nullptr);
    // The lock is not passed to a waiting script: after the release it is free, and whoever enters
    // first gets it, even the one that came last in the queue.
    EXPECT_TRUE(instance->enterExclusiveSection(third));
}

}  // namespace
}  // namespace instance_test
