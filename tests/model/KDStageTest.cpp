/*
 * Drives a KDStage with synthetic touches, wheel events, keys and frame updates, then checks the
 * instances, the queued messages and the state recorded in the editor. A test places instances,
 * feeds the stage began, moved and ended calls through the fixture, and reads the result from the
 * stage or by draining the listener queue. The central split is the stage's running flag: while it
 * is unset, gestures move, scale, raise or remove instances and start listeners directly, and once
 * it is set the same input becomes queued messages. The touch owner and the finger map carry over
 * between calls within a test, so the order of the calls matters.
 */
#include "model/KDStage.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/events/EventMouse.h"
#include "engine/events/Touch.h"
#include "engine/platform/FileUtils.h"
#include "engine/testing/InputInjector.h"
#include "engine/testing/SceneCapture.h"
#include "foundation/KDReferenceText.h"
#include "foundation/KDValue.h"
#include "foundation/KDVariable.h"
#include "support/InstanceTestSupport.h"
#include "support/TestPaths.h"

namespace instance_test {
namespace {

using Finger = std::pair<int, engine::Vec2>;

class KDStageTest : public InstanceTest {
protected:
    void SetUp() override {
        InstanceTest::SetUp();
        cat = character(10000001);   // 100 x 40
        // Registers the cat for the events that taps and drags raise, so that edit mode has
        // something to start and run mode has something to post.
        for (const char* event : {"~onTapEnter", "~onTap", "~onDrag"}) {
            KDListenerManager::getInstance()->addListener(cat, event, listener);
        }
    }
    void TearDown() override {
        // The fixture holds the reference that came from new for each touch, so it has to release
        // them itself.
        for (auto& entry : fingers) entry.second->release();
        InstanceTest::TearDown();
    }

    // Finger ids map to lasting Touch objects: operator[] inserts a null pointer on first use and
    // the reference stores the new touch in the map. Later calls with the same id update that
    // object. This lets a test pass just the changed finger, and lets a release be measured
    // against the last move.
    std::vector<engine::Touch*> touches(const std::vector<Finger>& points) {
        std::vector<engine::Touch*> list;
        for (const Finger& finger : points) {
            engine::Touch*& touch = fingers[finger.first];
            if (!touch) touch = new engine::Touch();
            touch->setTouchInfo(finger.first, finger.second.x, finger.second.y);
            list.push_back(touch);
        }
        return list;
    }
    // The handlers are called directly with a null event, so they must work from the touches
    // alone.
    void began(const std::vector<Finger>& points) { stage->onTouchesBegan(touches(points), nullptr); }
    void moved(const std::vector<Finger>& points) { stage->onTouchesMoved(touches(points), nullptr); }
    void ended(const std::vector<Finger>& points) { stage->onTouchesEnded(touches(points), nullptr); }
    void tap(const engine::Vec2& p) {
        began({{1, p}});
        ended({{1, p}});
    }
    // The queued messages as "name" or "name>character-id".
    std::vector<std::string> messages() {
        std::vector<std::string> names;
        // Popping empties the queue, so a second call returns just what was posted since the
        // first. An item without a target yields its bare name.
        while (auto item = KDListenerManager::getInstance()->popMessage()) {
            KDInstance* target = item->getTarget();
            names.push_back(item->getName() + (target ? ">" + std::to_string(target->getCharacter()->getId()) : ""));
        }
        return names;
    }

    KDCharacter* cat = nullptr;
    std::map<int, engine::Touch*> fingers;
    int listenerSlot = 0;
    // The address of an int serves as a distinct, non-null KDBlock pointer. It works as an
    // identity and must not be dereferenced, because no block lies behind it.
    KDBlock* const listener = reinterpret_cast<KDBlock*>(&listenerSlot);
};

// ---- drawing

TEST_F(KDStageTest, DrawsTheBackdropBehindTheSpritesInZOrder) {
    engine::FileUtils::getInstance()->setDefaultResourceRootPath(testing_support::sourceDir() + "/resources/");
    engine::SceneCapture capture(800, 431);
    ASSERT_TRUE(capture.isValid());
    KDCharacter* sky = character(KDCharacter::kStageId, {engine::Size(400, 200)});
    sky->poses[0]->color = engine::Color3B(90, 150, 230);
    KDInstance::create(sky, stage);
    cat->poses[0]->color = engine::Color3B(220, 60, 40);
    KDCharacter* frog = character(10000002, {engine::Size(80, 80)});
    frog->poses[0]->color = engine::Color3B(60, 180, 80);
    KDInstance* front = place(frog, 260, 200);
    place(cat, 200, 200)->setZ(1);
    front->setZ(2);
    front->setVariable("label", KDValue::create()->setString("Frog"));
    // An empty text must not create a label; the label comes into being with the first real text.
    stage->setInfoText("");
    EXPECT_EQ(stage->infoLabel, nullptr);
    stage->setInfoText("Made with Kodara");
    ASSERT_NE(stage->infoLabel, nullptr);
    EXPECT_EQ(stage->infoLabel->getLocalZOrder(), 5);
    // The stage is 431 high, so this is 4 in from the left edge and 4 down from the top.
    EXPECT_EQ(stage->infoLabel->getPosition(), engine::Vec2(4, 427));
    frame();
    ASSERT_TRUE(capture.grab());
    capture.writePNG(testing_support::scratchDir() + "/stage.png");
    EXPECT_TRUE(engine::SceneCapture::near(capture.pixelAtPoint({40, 400}), engine::Color4B(90, 150, 230, 255), 4));
    // The cat spans x 150 to 250 and the frog x 220 to 300, so x 170 shows the cat alone, while x
    // 235 lies in the shared columns, where the frog's higher z wins.
    EXPECT_TRUE(engine::SceneCapture::near(capture.pixelAtPoint({170, 200}), engine::Color4B(220, 60, 40, 255), 4));
    EXPECT_TRUE(engine::SceneCapture::near(capture.pixelAtPoint({235, 220}), engine::Color4B(60, 180, 80, 255), 4));
    // Counts the pixels in a row whose green is below 100. The sky has 150 and the frog 180, so
    // neither background adds to the count.
    auto darkPixels = [&](float fromX, float toX, float y) {
        int dark = 0;
        for (float x = fromX; x < toX; x += 1) {
            if (capture.pixelAtPoint({x, y}).g < 100) ++dark;
        }
        return dark;
    };
    EXPECT_GT(darkPixels(146, 154, 200), 0);   // the frame outline of the hit shape, in edit mode
    EXPECT_GT(darkPixels(240, 280, 200), 3);   // the label's letters on the frog
}

// ---- hit tests and raising

TEST_F(KDStageTest, TouchesPartlyOutsideAreIgnoredAndThreeStartNoGesture) {
    KDInstance* instance = place(cat, 400, 200);
    // The stage is 800 wide, so the second finger is outside. That rejects the whole set,
    // including the finger on the cat, and the stage does not claim the touch.
    began({{1, {400, 200}}, {2, {900, 200}}});
    EXPECT_EQ(touchOwner, nullptr);
    EXPECT_EQ(stage->gestureMode, 0);
    began({{1, {400, 200}}, {2, {410, 200}}, {3, {420, 200}}});
    // Three fingers do claim the touch, yet no gesture begins and no instance is held. The owner
    // is therefore cleared by hand before the single touch that follows.
    EXPECT_EQ(touchOwner, stage);
    EXPECT_EQ(stage->gestureMode, 0);
    EXPECT_EQ(stage->touchedInstance, nullptr);
    touchOwner = nullptr;
    began({{1, {400, 200}}});
    EXPECT_EQ(stage->touchedInstance, instance);
}

TEST_F(KDStageTest, OfEqualZTheLaterInstanceIsHitAndEditModeRaisesIt) {
    KDInstance* under = place(cat, 400, 200);
    KDInstance* over = place(cat, 410, 200);
    under->setZ(3);
    over->setZ(3);
    editor.top = 5;
    // The point is inside both cats, which span x 350 to 450 and 360 to 460. The later one is hit
    // and goes to the recorded top plus one, 5 + 1 = 6, which becomes the new top.
    tap({405, 200});
    EXPECT_EQ(over->m_z, 6);
    EXPECT_EQ(editor.top, 6);
    EXPECT_EQ(under->m_z, 3);
    tap({405, 200});
    EXPECT_EQ(over->m_z, 7);   // at the top z itself, not one below it
    // The top is now 7, so the instance sits at 6. One below the top counts as already raised, and
    // the tap leaves its z alone.
    over->setZ(editor.top - 1);
    tap({405, 200});
    EXPECT_EQ(over->m_z, 6);
    EXPECT_EQ(editor.started, (std::vector<std::string>{"~onTap", "~onTap", "~onTap"}));
    EXPECT_TRUE(messages().empty());
}

// ---- moving, snapping and removing by hand

TEST_F(KDStageTest, MovesFollowTheFingerAndSnapToTheGrid) {
    KDInstance* instance = place(cat, 400, 200);
    began({{1, {400, 200}}});
    moved({{1, {450, 180}}});
    EXPECT_FLOAT_EQ(instance->m_x, 450);
    EXPECT_FLOAT_EQ(instance->m_y, 180);
    EXPECT_TRUE(editor.overlay);
    ended({{1, {450, 180}}});
    EXPECT_FALSE(editor.overlay);
    // Once the finger has moved, the release starts the drag listener and not the tap listener.
    EXPECT_EQ(editor.started, std::vector<std::string>{"~onDrag"});
    EXPECT_EQ(stage->touchedInstance, nullptr);

    editor.grid = 40;
    instance->setPosition(engine::Vec2(103.7f, -12.2f));
    // A tap without a move is enough to snap. With a grid of 40 positions go to cell centres:
    // 103.7 lies in the cell from 80 to 120 and becomes 100, while -12.2 becomes 20, the centre of
    // the first cell inside the stage, and not -20.
    tap({103.7f, 5});
    EXPECT_FLOAT_EQ(instance->m_x, 100);
    EXPECT_FLOAT_EQ(instance->m_y, 20);

    // With the editor locked, the same kind of drag leaves the position unchanged.
    editor.locked = true;
    began({{1, {100, 20}}});
    moved({{1, {300, 20}}});
    EXPECT_FLOAT_EQ(instance->m_x, 100);
}

TEST_F(KDStageTest, DraggedOutNeedsTheBorderAndAMove) {
    struct Case { engine::Vec2 point, previous; bool out; };
    // A point off the stage is out even without movement. Inside the border the finger must also
    // have moved far enough since its previous point: from 14 to 10 is 4 and too little, from 15
    // to 10 is 5 and enough. The point (16, 16) is already clear of the border, so its long move
    // does not count.
    for (const Case& c : {Case{{-1, 200}, {-1, 200}, true}, Case{{400, 432}, {400, 432}, true},
                          Case{{16, 16}, {40, 40}, false}, Case{{10, 200}, {14, 200}, false},
                          Case{{10, 200}, {15, 200}, true}, Case{{400, 425}, {400, 420}, true}}) {
        EXPECT_EQ(stage->isDraggedOut(c.point, c.previous), c.out) << c.point.x << "," << c.point.y;
    }
}

TEST_F(KDStageTest, ReleasingOffTheStageRemovesTheInstance) {
    captureLog();
    KDInstance* kept = place(cat, 400, 200);
    began({{1, {400, 200}}});
    moved({{1, {14, 200}}});
    ended({{1, {12, 200}}});   // within the border but barely moved since the last move
    EXPECT_FALSE(kept->hasLeft());

    KDInstance* removed = place(cat, 400, 300);
    removed->setZ(100);
    began({{1, {400, 300}}});
    moved({{1, {30, 300}}});
    ended({{1, {-5, 300}}});
    EXPECT_TRUE(removed->hasLeft());
    // The list holds just one hint, so the earlier release that kept its instance gave none.
    EXPECT_EQ(editor.hints, std::vector<int32_t>{1});
    EXPECT_TRUE(logged("remove_instance=10000001(Sprite10000001)"));
    EXPECT_EQ(stage->gestureMode, 0);
    EXPECT_EQ(stage->touchedInstance, nullptr);

    cat->noManualMove = true;
    // The first cat still lies near x 14 after its drag and is 100 wide, so a touch at x 20 hits
    // it.
    began({{1, {20, 200}}});
    ended({{1, {-5, 200}}});
    EXPECT_FALSE(kept->hasLeft());   // a student may not remove it
}

// ---- pinching and the wheel

TEST_F(KDStageTest, PinchScaleFactorsAndExtents) {
    struct Case { float start, ratio, size, result; };
    // The first 0.2 of change in the ratio is ignored: 1.5 gives 1.3, 0.5 gives 0.7, and 1.1 or
    // 1.2 changes nothing. The scaled size is then held between 10 and 1200: 20 * 1.3 * 100 = 2600
    // is cut to scale 12, and 0.05 * 0.7 * 100 = 3.5 is lifted to scale 0.1. A size of zero
    // returns the start scale.
    for (const Case& c : {Case{1, 1.1f, 100, 1}, Case{1, 1.5f, 100, 1.3f}, Case{1, 0.5f, 100, 0.7f},
                          Case{1, 1.2f, 100, 1}, Case{20, 1.5f, 100, 12}, Case{0.05f, 0.5f, 100, 0.1f},
                          Case{2, 1.5f, 0, 2}}) {
        EXPECT_FLOAT_EQ(KDStage::pinchScale(c.start, c.ratio, c.size, 10, 1200), c.result)
            << c.start << " " << c.ratio << " " << c.size;
    }
}

TEST_F(KDStageTest, TwoFingersScaleTheHeldInstance) {
    KDInstance* instance = place(cat, 400, 200);
    began({{1, {400, 200}}});
    began({{2, {500, 200}}});
    EXPECT_EQ(stage->gestureMode, 2);
    // The distance grows from 100 to 150, a ratio of 1.5, which becomes 1.3 after the dead zone.
    // The instance keeps its place while it is scaled.
    moved({{2, {550, 200}}});
    EXPECT_FLOAT_EQ(instance->m_scaleX, 1.3f);
    EXPECT_FLOAT_EQ(instance->m_scaleY, 1.3f);
    EXPECT_FLOAT_EQ(instance->m_x, 400);

    ended({{2, {550, 200}}});
    EXPECT_EQ(stage->gestureMode, 1);
    // Lifting one finger returns to the one-finger mode, but this flag keeps the remaining finger
    // from dragging the instance until it is lifted too.
    EXPECT_TRUE(stage->pinched);
    moved({{1, {300, 100}}});
    EXPECT_FLOAT_EQ(instance->m_x, 400);   // held, but no longer moved
    ended({{1, {300, 100}}});
    EXPECT_EQ(stage->gestureMode, 0);
    EXPECT_EQ(stage->touchedInstance, nullptr);
    EXPECT_FALSE(instance->hasLeft());

    // In this mode a pinch changes the x scale alone, so y stays at 1.3 to the end of the test.
    cat->manualScale = 2;
    began({{1, {400, 200}}});
    began({{2, {400, 200}}});   // both at one point: no usable ratio
    moved({{2, {500, 200}}});
    EXPECT_FLOAT_EQ(instance->m_scaleX, 1.3f);
    ended({{1, {400, 200}}, {2, {500, 200}}});
    began({{1, {400, 200}}});
    began({{2, {450, 200}}});
    moved({{2, {500, 200}}});   // ratio 2
    // The ratio of 2 less the dead zone gives 1.8, applied to the scale held when the pinch began.
    EXPECT_FLOAT_EQ(instance->m_scaleX, 1.3f * 1.8f);
    EXPECT_FLOAT_EQ(instance->m_scaleY, 1.3f);
}

TEST_F(KDStageTest, TheWheelScalesBothAxes) {
    KDInstance* instance = place(cat, 400, 200);
    instance->setScale(1, 2);
    engine::EventMouse wheel(engine::EventMouse::MouseEventType::MOUSE_SCROLL);
    wheel.setCursorPosition(engine::Vec2(400, 200), engine::Vec2(400, 200));
    wheel.setScrollData(0, 1);
    stage->onMouseScroll(&wheel);
    // Both axes end at 0.8, derived from the x scale of 1; the y scale of 2 is overwritten, not
    // shrunk in proportion. The opposite scroll brings 0.8 back to 1.
    EXPECT_FLOAT_EQ(instance->m_scaleX, 0.8f);
    EXPECT_FLOAT_EQ(instance->m_scaleY, 0.8f);
    wheel.setScrollData(0, -1);
    stage->onMouseScroll(&wheel);
    EXPECT_FLOAT_EQ(instance->m_scaleX, 1.0f);
    // A manual scale of 0 turns the wheel off for this character.
    cat->manualScale = 0;
    stage->onMouseScroll(&wheel);
    EXPECT_FLOAT_EQ(instance->m_scaleX, 1.0f);
}

// ---- run mode events

TEST_F(KDStageTest, RunModeTapsPostTheirEventsInOrder) {
    stage->running = true;
    place(cat, 400, 200);
    tap({400, 200});
    EXPECT_EQ(messages(), (std::vector<std::string>{"~onTapEnter>10000001", "~onTapSomewhere",
                                                    "~onTap>10000001", "~onTapSomewhereExit"}));
    EXPECT_EQ(editor.hints, std::vector<int32_t>{5});
    touchOwner = nullptr;
    // This point misses the cat, so the stage events take the place of the character's. The
    // general tap events are still posted, each after the more specific one.
    tap({100, 100});
    EXPECT_EQ(messages(), (std::vector<std::string>{"~onTapStage", "~onTapSomewhere", "~onTapStageExit",
                                                    "~onTapSomewhereExit"}));
    EXPECT_EQ(stage->touchPoint, engine::Vec2(100, 100));
    touchOwner = nullptr;
    began({{1, {400, 200}}});
    moved({{1, {450, 200}}});
    ended({{1, {450, 200}}});
    // The finger is not followed while running, so the release is a tap.
    EXPECT_EQ(messages(), (std::vector<std::string>{"~onTapEnter>10000001", "~onTapSomewhere", "~onTap>10000001",
                                                    "~onTapSomewhereExit"}));
    // Running stages leave the work to the queue and start no listener directly.
    EXPECT_TRUE(editor.started.empty());
}

TEST_F(KDStageTest, EditModePostsNothingWhilePosesAnimate) {
    KDCharacter* dancer = character(10000002, {engine::Size(10, 10), engine::Size(20, 20)});
    dancer->hitStayListenerCount = 1;
    for (KDPoseImage* pose : dancer->poses) pose->duration = 0;   // the shortest showing: two frames
    KDInstance* instance = place(dancer, 100, 100);
    // Listing the instance as its own contact, together with a stay listener and a pressed key,
    // sets up conditions that could post messages, so the empty queue checked below means
    // something.
    instance->m_contacts.insert(instance);
    engine::InputInjector input;
    input.pressKey(engine::EventKeyboard::KeyCode::KEY_SPACE);
    int changes = 0;
    int pose = instance->m_poseIndex;
    for (int i = 0; i < 10; ++i) {
        stage->update(1 / 60.0f);
        if (instance->m_poseIndex != pose) ++changes;
        pose = instance->m_poseIndex;
    }
    instance->m_contacts.clear();
    // At two frames a pose, ten updates leave room for at least three changes, which shows that
    // animation goes on in edit mode.
    EXPECT_GE(changes, 3);
    EXPECT_TRUE(messages().empty());
}

TEST_F(KDStageTest, KeysPostTheAnyKeyFirst) {
    stage->running = true;
    engine::InputInjector input;
    input.keyPressed(engine::EventKeyboard::KeyCode::KEY_SPACE);
    frame(5);   // a held key: the engine sends no repeats, so nothing more is posted
    std::vector<std::string> names;
    std::vector<std::string> keys;
    // Pops the items here and not through messages(), because that helper drops the arguments. The
    // size is asserted before the first argument is read.
    while (auto item = KDListenerManager::getInstance()->popMessage()) {
        names.push_back(item->getName());
        ASSERT_EQ(item->getArguments().size(), 1u);
        auto* pressed = static_cast<KDVariable*>(item->getArguments()[0]);
        EXPECT_EQ(pressed->getName(), "pressedKey");
        keys.push_back(pressed->getText());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"~onKeyPressed:@keycode:Any", "~onKeyPressed:@keycode:Space"}));
    EXPECT_EQ(keys, (std::vector<std::string>{" ", " "}));

    input.keyReleased(engine::EventKeyboard::KeyCode::KEY_SPACE);
    stage->onKeyPressed(engine::EventKeyboard::KeyCode::KEY_DPAD_LEFT, nullptr);
    stage->onKeyPressed(engine::EventKeyboard::KeyCode::KEY_PAUSE, nullptr);   // has no name
    // The left key is reported by its number, 26, and still follows the general message. The key
    // without a name posts nothing, not even the general one.
    std::vector<std::string> expected{"~onKeyReleased:@keycode:Any", "~onKeyReleased:@keycode:Space",
                                      "~onKeyPressed:@keycode:Any",
                                      "~onKeyPressed:" + makeKeycodeRef(26)};
    EXPECT_EQ(messages(), expected);
}

}  // namespace
}  // namespace instance_test
