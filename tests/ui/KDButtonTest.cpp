/*
 * Drives KDButton with injected touches, mouse clicks and stepped frames in a headless scene, and
 * checks where it accepts a press, how its content scales and whom it tells. The fixture hooks a
 * Recorder and two callbacks to every button that addButton makes, and these write into one shared
 * log, so a test compares a single ordered list of strings. Animations and the long-press delay
 * move on as a test steps frames. The global touchOwner, through which exclusive buttons claim a
 * touch, is cleared around each test. A derived fixture adds a loopback audio device to hear the
 * tap sound.
 */
#include "ui/KDButton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/2d/Label.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/testing/HeadlessDirector.h"
#include "engine/testing/InputInjector.h"
#include "engine/textures/SpriteFrame.h"
#include "engine/textures/SpriteFrameCache.h"
#include "engine/textures/Texture2D.h"
#include "engine/ui/Scale9Sprite.h"
#include "foundation/Settings.h"
#include "support/TestPaths.h"
#include "ui/KDClippingLayer.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDTouchOwner.h"

using engine::EventMouse;
using engine::HeadlessDirector;
using engine::Node;
using engine::Rect;
using engine::Size;
using engine::Vec2;

namespace {

// Writes what a button tells, in order, into one shared log.
struct Recorder : KDButtonDelegate {
    // Borrowed from the fixture, which declares its log before the recorders and so destroys it
    // after them.
    std::vector<std::string>* log;
    std::string name;
    Recorder(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
    void onButtonTapped(KDButton*) override { log->push_back(name + " tap"); }
    void onButtonRightClicked(KDButton*) override { log->push_back(name + " right"); }
};

class KDButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        HeadlessDirector::setUp();
        engine::FileUtils::getInstance()->setDefaultResourceRootPath(testing_support::sourceDir() + "/resources/");
        Settings::destroyInstance();
        touchOwner = nullptr;
        scene = engine::Scene::create();
        engine::Director::getInstance()->runWithScene(scene);
        // One frame runs with the new scene before a test adds buttons or injects input.
        HeadlessDirector::stepFrames(1);
    }
    void TearDown() override {
        // It can hold the address of a test's local variable, so it must not carry over into the
        // next test.
        touchOwner = nullptr;
        // The scale factors are static and some tests set them, so fixed values are put back for
        // whatever runs next.
        KDScaleFactors::setResourceScaleFactor(2.0f);
        KDScaleFactors::setFontScaleFactor(1.0f);
        // From here on the buttons' delegate pointers are dead, so no input may be injected after
        // this line.
        recorders.clear();
        Settings::destroyInstance();
        HeadlessDirector::reset();
    }

    // A button over the world rectangle (x, y, w, h) in `parent` (the scene when null), reporting as `name`.
    KDButton* addButton(const std::string& name, float x, float y, float w, float h, Node* parent = nullptr) {
        // The button takes its size from this node, so an empty node is enough to give it an area
        // to press.
        Node* content = Node::create();
        content->setContentSize(Size(w, h));
        KDButton* button = KDButton::create(content);
        button->setPosition(x, y);
        // The button gets a raw pointer, so the fixture has to keep the recorder. Holding it by
        // unique_ptr keeps its address fixed when the vector grows.
        recorders.emplace_back(new Recorder(&log, name));
        button->delegate = recorders.back().get();
        // The callbacks log other words than the delegate does, so the log shows which of the two
        // was told first.
        button->setCallback([this, name](KDButton*) { log.push_back(name + " callback"); });
        button->rightClickCallback = [this, name](KDButton*) { log.push_back(name + " rightCallback"); };
        (parent ? parent : scene)->addChild(button);
        return button;
    }
    void frames(int count) { HeadlessDirector::stepFrames(count); }
    // The frame clears the owner, as the running screen does.
    void frameClearingOwner() {
        touchOwner = nullptr;
        frames(1);
    }

    engine::Scene* scene = nullptr;
    engine::InputInjector input;
    std::vector<std::string> log;
    std::vector<std::unique_ptr<Recorder>> recorders;
};

using Log = std::vector<std::string>;

}  // namespace

TEST_F(KDButtonTest, ATapScalesTheContentUpAndBackThenTellsTheDelegateThenTheCallback) {
    KDButton* button = addButton("b", 100, 100, 80, 40);
    EXPECT_EQ(button->getContentSize(), Size(80, 40));

    input.touchBegan(1, Vec2(120, 120));
    EXPECT_TRUE(button->pressed);
    EXPECT_EQ(button->touchId, 1);
    // Seven frames are enough for the scale animation to finish; after three it is still on its
    // way, as the press-scale test shows.
    frames(7);
    EXPECT_FLOAT_EQ(button->getContent()->getScaleX(), 1.1f);
    EXPECT_TRUE(log.empty());

    input.touchEnded(1, Vec2(120, 120));
    EXPECT_EQ(log, (Log{"b tap", "b callback"}));
    EXPECT_EQ(button->touchId, -1);
    frames(7);
    EXPECT_FLOAT_EQ(button->getContent()->getScaleX(), 1.0f);

    log.clear();
    // The button covers 100..180 x 100..140, so this tap misses it.
    input.tap(Vec2(300, 300));
    EXPECT_TRUE(log.empty());
    // Tells the delegate and the callback in the same order as a real tap, without any touch.
    button->notifyTapped();
    EXPECT_EQ(log, (Log{"b tap", "b callback"}));
}

TEST_F(KDButtonTest, DraggingOutOnlyTogglesThePressedLookAndTheReleasePointDecides) {
    // Here `inside` is the expected state after the move: it decides both the pressed flag and the
    // scale, 1.1 or 1.0.
    struct Step { Vec2 point; bool inside; };
    struct Case { const char* what; std::vector<Step> path; bool taps; };
    // The last case ends on (180, 140), exactly the corner 100 + 80, 100 + 40, so the edges count
    // as inside.
    for (const Case& c : {Case{"out and released outside", {{{300, 120}, false}}, false},
                          Case{"out and back in", {{{300, 120}, false}, {{170, 135}, true}}, true},
                          Case{"far away and back to the corner", {{{700, 400}, false}, {{180, 140}, true}}, true}}) {
        SCOPED_TRACE(c.what);
        log.clear();
        KDButton* button = addButton("b", 100, 100, 80, 40);
        input.touchBegan(1, Vec2(120, 120));
        for (const Step& step : c.path) {
            input.touchMoved(1, step.point);
            frames(7);
            EXPECT_EQ(button->pressed, step.inside);
            EXPECT_FLOAT_EQ(button->getContent()->getScaleX(), step.inside ? 1.1f : 1.0f);
        }
        input.touchEnded(1, c.path.back().point);
        EXPECT_EQ(log, c.taps ? (Log{"b tap", "b callback"}) : Log{});
        frames(7);
        EXPECT_FLOAT_EQ(button->getContent()->getScaleX(), 1.0f);
        // Plain buttons do not keep a touch from each other, so a button left over from this case
        // would also tap in the next one and spoil its log.
        button->removeFromParent();
    }
}

TEST_F(KDButtonTest, ACancelledTouchOverTheButtonStillTaps) {
    addButton("b", 100, 100, 80, 40);
    input.touchBegan(1, Vec2(120, 120));
    // A cancel is handled like a release at its point: over the button it taps, and at x = 400
    // below it does not.
    input.touchCancelled(1, Vec2(121, 121));
    EXPECT_EQ(log, (Log{"b tap", "b callback"}));

    log.clear();
    input.touchBegan(2, Vec2(120, 120));
    input.touchMoved(2, Vec2(400, 120));
    input.touchCancelled(2, Vec2(400, 120));
    EXPECT_TRUE(log.empty());
}

TEST_F(KDButtonTest, ADisabledButtonRefusesNewTouchesButFinishesTheOneItFollows) {
    KDButton* button = addButton("b", 100, 100, 80, 40);
    button->enabled = false;
    input.tap(Vec2(120, 120));
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(button->pressed);

    button->enabled = true;
    input.touchBegan(1, Vec2(120, 120));
    // The flag is consulted when a touch begins, not when it ends, so switching it off in
    // mid-press does not lose the tap.
    button->enabled = false;
    input.touchEnded(1, Vec2(120, 120));
    EXPECT_EQ(log, (Log{"b tap", "b callback"}));
}

TEST_F(KDButtonTest, ThePressScaleMultipliesTheContentsOwnScale) {
    Node* content = Node::create();
    content->setContentSize(Size(100, 60));
    content->setScale(0.5f);
    KDButton* button = KDButton::create(content);
    scene->addChild(button);
    // The button measures its content after scaling: 100 x 60 at 0.5 gives 50 x 30. It stays at
    // the origin, so (10, 10) below lies inside it.
    EXPECT_EQ(button->getContentSize(), Size(50, 30));
    EXPECT_FLOAT_EQ(button->normalScale, 0.5f);

    input.touchBegan(1, Vec2(10, 10));
    // After three frames the scale must lie strictly between 0.5 and 0.5 * 1.1 = 0.55, which
    // proves that it is animated and does not jump.
    frames(3);
    const float midway = content->getScaleX();
    EXPECT_GT(midway, 0.5f);
    EXPECT_LT(midway, 0.55f);
    frames(4);
    EXPECT_FLOAT_EQ(content->getScaleX(), 0.55f);
    input.touchEnded(1, Vec2(10, 10));
    frames(7);
    EXPECT_FLOAT_EQ(content->getScaleX(), 0.5f);

    // A factor changed after creation applies from the next press: 0.5 * 1.05 = 0.525.
    button->pressScale = 1.05f;
    input.touchBegan(1, Vec2(10, 10));
    frames(7);
    EXPECT_FLOAT_EQ(content->getScaleX(), 0.525f);
}

TEST_F(KDButtonTest, TheHitMarginWidensTheRectangleByHalfOnEachSide) {
    KDButton* button = addButton("b", 100, 100, 80, 40);
    // The margin is the total added per axis, so 20 means 10 on each side: the button accepts
    // 90..190 x 90..150. The cases try both corners, which count as inside, and points one unit
    // beyond the left and top edges.
    button->hitMargin = 20;
    struct Case { Vec2 point; bool taken; };
    for (const Case& c : {Case{{90, 90}, true}, Case{{190, 150}, true}, Case{{89, 120}, false},
                          Case{{120, 151}, false}, Case{{140, 120}, true}}) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        log.clear();
        input.tap(c.point);
        // A tap leaves two log entries, one from the delegate and one from the callback.
        EXPECT_EQ(log.size(), c.taken ? 2u : 0u);
    }
    button->hitMargin = 0;
    log.clear();
    // Five units left of the button: this lay within the margin before and is refused without it.
    input.tap(Vec2(95, 120));
    EXPECT_TRUE(log.empty());
}

TEST_F(KDButtonTest, AnExclusiveButtonTakesTheTouchFromEveryButtonBelowIt) {
    KDButton* below = addButton("below", 100, 100, 80, 40);
    KDButton* front = addButton("front", 120, 110, 80, 40);   // added later: gets the touch first
    // The front button sees the touch first and claims it by storing itself in touchOwner. The one
    // below then finds the touch taken and refuses it.
    below->exclusive = front->exclusive = true;

    input.touchBegan(1, Vec2(150, 120));
    EXPECT_EQ(touchOwner, front);
    EXPECT_TRUE(front->pressed);
    EXPECT_FALSE(below->pressed);
    input.touchEnded(1, Vec2(150, 120));
    EXPECT_EQ(log, (Log{"front tap", "front callback"}));
    // The owner is given up on release, without waiting for a frame to clear it.
    EXPECT_EQ(touchOwner, nullptr);

    // Another object holding the touch keeps both buttons from it until the frame clears it.
    int stage = 0;
    // Ownership is a matter of comparing addresses, so the address of an int will do as a foreign
    // owner.
    touchOwner = &stage;
    log.clear();
    input.tap(Vec2(150, 120));
    EXPECT_TRUE(log.empty());
    frameClearingOwner();
    input.tap(Vec2(150, 120));
    EXPECT_EQ(log, (Log{"front tap", "front callback"}));
}

TEST_F(KDButtonTest, OverlappingPlainButtonsBothTap) {
    addButton("below", 100, 100, 80, 40);
    addButton("front", 120, 110, 80, 40);
    // The point lies in the overlap, 120..180 x 110..140. Without `exclusive` each button follows
    // the touch on its own, the front one first.
    input.tap(Vec2(150, 120));
    EXPECT_EQ(log, (Log{"front tap", "front callback", "below tap", "below callback"}));
}

TEST_F(KDButtonTest, ATouchOnANestedButtonGoesOnlyToTheInnermostOne) {
    KDButton* outer = addButton("outer", 100, 100, 200, 100);
    // Neither button is exclusive, yet only one taps: overlapping siblings share a touch, whereas
    // a button gives way to another one inside its content.
    addButton("inner", 20, 20, 40, 40, outer->getContent());   // world 120..160 x 120..160

    input.tap(Vec2(130, 130));
    EXPECT_EQ(log, (Log{"inner tap", "inner callback"}));
    log.clear();
    input.tap(Vec2(250, 150));
    EXPECT_EQ(log, (Log{"outer tap", "outer callback"}));
}

TEST_F(KDButtonTest, AButtonScrolledOutOfItsClippingLayerCannotBePressed) {
    auto* list = new KDClippingLayer();
    list->init();
    list->autorelease();
    list->setPosition(100, 100);
    // The list shows the world rectangle 100..300 x 100..200; the taps below are judged against
    // it.
    list->setContentSize(Size(200, 100));
    scene->addChild(list);
    Node* scroller = Node::create();
    list->addChild(scroller);
    addButton("visible", 10, 10, 80, 40, scroller);    // world 110..190 x 110..150
    addButton("hidden", 10, 120, 80, 40, scroller);    // world 110..190 x 220..260, above the list
    addButton("half", 150, 80, 80, 40, scroller);      // world 250..330 x 180..220
    // The clipping layer records its visible rectangle while it is drawn, so a frame must pass
    // before touches can be tested against it.
    frames(1);

    input.tap(Vec2(120, 120));
    input.tap(Vec2(120, 230));
    // Of the "half" button only 250..300 x 180..200 shows. This point lies in that part; the next
    // one, x = 320, is on the button but beyond the list's right edge.
    input.tap(Vec2(260, 190));
    input.tap(Vec2(320, 190));
    EXPECT_EQ(log, (Log{"visible tap", "visible callback", "half tap", "half callback"}));

    // At -110 "hidden" moves to world y 110..150 and "visible" to 0..40, so the tap at y = 10
    // below is on "visible" but outside the list.
    scroller->setPosition(0, -110);                    // scrolls "hidden" into view, "visible" out
    frames(1);
    log.clear();
    input.tap(Vec2(120, 120));
    input.tap(Vec2(120, 10));
    EXPECT_EQ(log, (Log{"hidden tap", "hidden callback"}));
}

TEST_F(KDButtonTest, ARightClickTellsEvenADisabledButtonButOnlyInsideTheContent) {
    KDButton* button = addButton("b", 100, 100, 80, 40);
    button->enabled = false;
    button->hitMargin = 20;
    int other = 0;
    // A right click must get through although another object owns the touch, the button is
    // disabled and a margin is set. The margin does not widen the area for right clicks.
    touchOwner = &other;
    input.click(Vec2(120, 120), EventMouse::MouseButton::BUTTON_RIGHT);
    EXPECT_EQ(log, (Log{"b right", "b rightCallback"}));
    EXPECT_FALSE(button->pressed);

    log.clear();
    input.click(Vec2(95, 120), EventMouse::MouseButton::BUTTON_RIGHT);   // inside the margin only
    input.click(Vec2(120, 120), EventMouse::MouseButton::BUTTON_MIDDLE);
    input.click(Vec2(120, 120));                                          // left: a refused touch
    EXPECT_TRUE(log.empty());

    touchOwner = nullptr;
    // A left click runs through the touch path, so the button has to be enabled again before it
    // can tap.
    button->enabled = true;
    input.click(Vec2(120, 120));
    EXPECT_EQ(log, (Log{"b tap", "b callback"}));
}

TEST_F(KDButtonTest, HoldingForTheLongPressDelayRightClicksInsteadOfTapping) {
    KDButton* button = addButton("b", 100, 100, 80, 40);
    // At 60 frames a second 1500 ms are 90 frames: nothing may happen after 88, and the right
    // click must have come after 91.
    button->longPressMillis = 1500;
    button->exclusive = true;

    input.touchBegan(1, Vec2(120, 120));
    frames(88);
    EXPECT_TRUE(log.empty());
    frames(3);
    EXPECT_EQ(log, (Log{"b right", "b rightCallback"}));
    // The long press lets go of the touch and its ownership at once, so the release that follows
    // finds no touch to finish and adds no tap.
    EXPECT_EQ(button->touchId, -1);
    EXPECT_FALSE(button->pressed);
    EXPECT_EQ(touchOwner, nullptr);
    input.touchEnded(1, Vec2(120, 120));
    frames(7);
    EXPECT_EQ(log.size(), 2u);
    EXPECT_FLOAT_EQ(button->getContent()->getScaleX(), 1.0f);

    log.clear();
    input.touchBegan(1, Vec2(120, 120));
    frames(60);
    input.touchEnded(1, Vec2(120, 120));
    // 60 + 120 frames are well past the delay, so a countdown that outlived the tap would show up
    // here as a right click.
    frames(120);
    EXPECT_EQ(log, (Log{"b tap", "b callback"}));

    // A second press soon after a tap gets its own full delay, not the rest of the first one.
    log.clear();
    input.tap(Vec2(120, 120));
    frames(60);
    input.touchBegan(1, Vec2(120, 120));
    // By now 120 frames have passed since the first press but only 60 since the second. A
    // countdown left from the first would have fired already.
    frames(60);
    EXPECT_EQ(log, (Log{"b tap", "b callback"}));
    // 60 + 31 = 91 frames after the second press, just past its own 90.
    frames(31);
    EXPECT_EQ(log, (Log{"b tap", "b callback", "b right", "b rightCallback"}));

    // Dragged outside when the delay ends: nothing, and the release outside does not tap either.
    log.clear();
    input.touchBegan(1, Vec2(120, 120));
    input.touchMoved(1, Vec2(400, 120));
    // More than the 90 frames of the delay, with the finger outside the whole time.
    frames(100);
    input.touchEnded(1, Vec2(400, 120));
    EXPECT_TRUE(log.empty());
}

TEST_F(KDButtonTest, AHandlerMayRemoveTheButton) {
    KDButton* button = addButton("b", 100, 100, 80, 40);
    // Replaces the callback set by addButton, which is why "b callback" is missing from the log
    // below.
    button->setCallback([this](KDButton* tapped) {
        log.push_back("removed");
        tapped->removeFromParent();
    });
    // Without this frame the autorelease pool would still hold the button, and removing it would
    // not drop its last reference in the middle of its own tap.
    frames(1);   // the parent holds the only reference
    input.tap(Vec2(120, 120));
    EXPECT_EQ(log, (Log{"b tap", "removed"}));
    // Gives anything still scheduled for the removed button, such as the scale-back, time to run.
    frames(10);
    log.clear();
    input.tap(Vec2(120, 120));
    EXPECT_TRUE(log.empty());
}

TEST_F(KDButtonTest, AnchoredButtonsArePlacedByTheirAnchor) {
    Node* content = Node::create();
    content->setContentSize(Size(60, 20));
    content->setScale(2.0f);
    KDButton* button = KDButton::createAnchored(content, Vec2::ANCHOR_MIDDLE);
    // The position names the anchor point, not the lower left corner. A button of 120 x 40 placed
    // at (400, 200) therefore covers 340..460 x 180..220.
    EXPECT_FALSE(button->isIgnoreAnchorPointForPosition());
    EXPECT_EQ(button->getContentSize(), Size(120, 40));
    EXPECT_EQ(content->getPosition(), Vec2(60, 20));
    button->setPosition(400, 200);
    scene->addChild(button);
    // Neither a delegate nor a callback is set yet, so this tap checks that a button can be
    // pressed with nobody to tell.
    input.tap(Vec2(341, 181));
    input.tap(Vec2(339, 181));
    EXPECT_EQ(log.size(), 0u);   // no delegate on this one
    int taps = 0;
    button->setCallback([&taps](KDButton*) { ++taps; });
    input.tap(Vec2(341, 181));
    // Just inside the corner opposite the first tap. With the miss at x = 339, two of the three
    // taps count.
    input.tap(Vec2(459, 219));
    input.tap(Vec2(339, 181));
    EXPECT_EQ(taps, 2);
}

namespace {

// Registers a white frame of w x h pixels under `name` in the sprite-frame cache.
void addFrame(const std::string& name, int w, int h) {
    // Four bytes per pixel, all 255: opaque white.
    std::vector<uint8_t> pixels(size_t(w) * h * 4, 255);
    auto* texture = new engine::Texture2D();
    texture->initWithData(pixels.data(), pixels.size(), engine::Texture2D::PixelFormat::RGBA8888, w, h,
                          Size(float(w), float(h)));
    texture->autorelease();
    engine::SpriteFrameCache::getInstance()->addSpriteFrame(
        engine::SpriteFrame::createWithTexture(texture, Rect(0, 0, float(w), float(h))), name);
}

}  // namespace

TEST_F(KDButtonTest, TheRoundedButtonDrawsItsCaptionAtFullResolution) {
    addFrame("kuvo_button_radius16.png", 40, 40);
    KDScaleFactors::setResourceScaleFactor(2.0f);
    KDScaleFactors::setFontScaleFactor(1.0f);
    const engine::Color3B blue(0, 0, 200), white(255, 255, 255);
    KDButton* button = KDButton::createRoundedButton(Size(120, 40), "", 15, "OK", blue, white);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getAnchorPoint(), Vec2::ANCHOR_MIDDLE);
    EXPECT_EQ(button->getContentSize(), Size(120, 40));

    auto* background = dynamic_cast<engine::ui::Scale9Sprite*>(button->getContent());
    ASSERT_NE(background, nullptr);
    // The background is built at twice the size, 240 x 80, and scaled by 0.5, so it fills the 120
    // x 40 button at the resource resolution.
    EXPECT_EQ(background->getContentSize(), Size(240, 80));
    EXPECT_FLOAT_EQ(background->getScaleX(), 0.5f);
    EXPECT_EQ(background->getColor(), blue);
    ASSERT_EQ(background->getChildrenCount(), 1u);
    auto* label = dynamic_cast<engine::Label*>(background->getChildren()[0]);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), "OK");
    // Font size 15 * resource scale 2 * font scale 1 = 30. The label adds no scale of its own, so
    // the background's 0.5 brings the text back to 15 points.
    EXPECT_FLOAT_EQ(label->getRenderingFontSize(), 30.0f);
    EXPECT_FLOAT_EQ(label->getScaleX() * background->getScaleX(), 0.5f);
    // The middle of the 240 x 80 background, in the background's own unscaled coordinates.
    EXPECT_EQ(label->getPosition(), Vec2(120, 40));
    EXPECT_EQ(label->getColor(), white);

    addFrame("star_icon.png", 10, 10);
    // With an icon name and no caption, the icon is the background's first child.
    KDButton* iconButton = KDButton::createRoundedButton(Size(40, 40), "star_icon.png", 15, "", blue, white);
    auto* icon = dynamic_cast<engine::Sprite*>(iconButton->getContent()->getChildren()[0]);
    ASSERT_NE(icon, nullptr);
    EXPECT_FLOAT_EQ(icon->getScaleX(), 3.0f);   // 30 pixels high at resource scale 2
}

TEST_F(KDButtonTest, TheIconButtonShrinksItsIconToSixTenthsOfTheSize) {
    addFrame("program_button_white.png", 60, 60);
    KDScaleFactors::setResourceScaleFactor(2.0f);
    Node* icon = Node::create();
    icon->setContentSize(Size(100, 50));
    KDButton* button = KDButton::createIconButton(icon, 40);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getContentSize(), Size(40, 40));
    // The icon may take 0.6 * 40 = 24. Its longer side is 100, so it is scaled by 0.24, and 100 x
    // 50 becomes 24 x 12.
    EXPECT_NEAR(icon->getBoundingBox().size.width, 24.0f, 1e-4);
    EXPECT_NEAR(icon->getBoundingBox().size.height, 12.0f, 1e-4);
    // Icon and background both sit two units below the middle of the 40 x 40 button.
    EXPECT_EQ(icon->getPosition(), Vec2(20, 18));

    auto* background = dynamic_cast<engine::ui::Scale9Sprite*>(button->getContent()->getChildren()[0]);
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->getContentSize(), Size(80, 80));
    EXPECT_FLOAT_EQ(background->getScaleX(), 0.5f);
    EXPECT_EQ(background->getPosition(), Vec2(20, 18));

    Node* small = Node::create();
    small->setContentSize(Size(20, 10));
    KDButton::createIconButton(small, 40);
    // 20 x 10 already fits into 24, and a small icon is not enlarged.
    EXPECT_FLOAT_EQ(small->getScaleX(), 1.0f);
}

// The tap sound, heard through a loopback device.
class KDButtonSoundTest : public KDButtonTest {
protected:
    void SetUp() override {
        // Any running engine is shut down before the output is switched, so that the one created
        // next opens on the loopback device.
        engine::audio::SimpleAudioEngine::end();
        engine::audio::AudioDevice::setOutput(engine::audio::AudioDevice::Output::Loopback, kRate);
        engine::audio::SimpleAudioEngine::getInstance();
        device = engine::audio::AudioDevice::acquire();
        KDButtonTest::SetUp();
    }
    void TearDown() override {
        KDButtonTest::TearDown();
        // The fixture's share of the device is given up before the engine ends, and the system
        // output is restored last for the tests that follow.
        device.reset();
        engine::audio::SimpleAudioEngine::end();
        engine::audio::AudioDevice::setOutput(engine::audio::AudioDevice::Output::System);
    }
    // Whether anything is heard over the next half second (root mean square of the left side).
    bool heard() {
        // Half a second is 22050 frames of two interleaved 16-bit samples, left and right, which
        // is why the loop below steps by two. Rendering also uses the sound up, so the next call
        // hears only what comes later or still rings on.
        std::vector<int16_t> out(size_t(kRate / 2) * 2);
        device->renderSamples(out.data(), int(out.size() / 2));
        double sum = 0;
        for (size_t i = 0; i < out.size(); i += 2) sum += double(out[i]) * out[i];
        return std::sqrt(sum / double(out.size() / 2)) > 10.0;
    }

    static constexpr int kRate = 44100;
    std::shared_ptr<engine::audio::AudioDevice> device;
};

TEST_F(KDButtonSoundTest, TapsAndRightClicksSoundUnlessMuted) {
    ASSERT_TRUE(device && device->isLoopback());
    KDButton* button = addButton("b", 100, 100, 80, 40);
    input.tap(Vec2(120, 120));
    EXPECT_TRUE(heard());
    // The drag starts on the button and ends outside it, so there is no tap and no sound.
    input.drag(Vec2(120, 120), Vec2(400, 120));
    EXPECT_FALSE(heard());
    input.click(Vec2(120, 120), EventMouse::MouseButton::BUTTON_RIGHT);
    EXPECT_TRUE(heard());

    button->muted = true;
    log.clear();
    input.tap(Vec2(120, 120));
    input.click(Vec2(120, 120), EventMouse::MouseButton::BUTTON_RIGHT);
    EXPECT_FALSE(heard());
    // Muting silences the button but leaves all its reports in place.
    EXPECT_EQ(log, (Log{"b tap", "b callback", "b right", "b rightCallback"}));
}
