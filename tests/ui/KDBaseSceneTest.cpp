#include "ui/KDBaseScene.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/2d/DrawNode.h"
#include "engine/2d/Label.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/RenderTexture.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerCustom.h"
#include "engine/events/EventListenerKeyboard.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLViewOffscreen.h"
#include "engine/testing/HeadlessDirector.h"
#include "engine/testing/InputInjector.h"
#include "engine/testing/SceneCapture.h"
#include "engine/textures/SpriteFrame.h"
#include "engine/textures/SpriteFrameCache.h"
#include "foundation/Settings.h"
#include "support/TestPaths.h"
#include "ui/KDButton.h"
#include "ui/KDCornerButtons.h"
#include "ui/KDDialogBox.h"
#include "ui/KDMenu.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSpriteUtils.h"
#include "ui/KDStatusPanel.h"
#include "ui/KDTouchOwner.h"

using engine::Color4B;
using engine::HeadlessDirector;
using engine::Node;
using engine::Size;
using engine::Vec2;
using Key = engine::EventKeyboard::KeyCode;

namespace {

// A screen that counts what the base class calls on it.
class CountingScreen : public KDBaseScene {
public:
    static CountingScreen* make(const Size& contentSize = Size::ZERO) {
        auto* screen = new CountingScreen(contentSize);
        return screen;
    }
    static engine::Scene* wrap(CountingScreen* screen) { return wrapInScene(screen); }

    bool init() override { return initWithSize(contentSize_); }
    void relayout() override {
        ++relayouts;
        KDBaseScene::relayout();
    }
    void reloadScene() override { ++reloads; }
    void onUnlock() override {
        ++unlocks;
        KDBaseScene::onUnlock();
    }
    void onParentalControlChanged() override { ++parentalChanges; }

    int relayouts = 0;
    int reloads = 0;
    int unlocks = 0;
    int parentalChanges = 0;

private:
    explicit CountingScreen(const Size& contentSize) : contentSize_(contentSize) {}
    Size contentSize_;
};

class KDBaseSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        HeadlessDirector::setUp();
        engine::FileUtils::getInstance()->setDefaultResourceRootPath(testing_support::sourceDir() + "/resources/");
        Settings::destroyInstance();
        touchOwner = nullptr;
    }
    void TearDown() override {
        KDBaseScene::setWindowResizedHook(nullptr);
        engine::Director::getInstance()->setOpenGLView(nullptr);
        capture.reset();
        KDScaleFactors::setResourceScaleFactor(2.0f);
        touchOwner = nullptr;
        Settings::destroyInstance();
        HeadlessDirector::reset();
    }

    // Makes the window `width` x `height` design points (and pixels).
    void useWindow(float width, float height) {
        view = engine::GLViewOffscreen::create(Size(width, height));
        ASSERT_NE(view, nullptr);
        engine::Director::getInstance()->setOpenGLView(view);
        view->setDesignResolutionSize(width, height, engine::ResolutionPolicy::SHOW_ALL);
    }

    CountingScreen* runScreen(const Size& contentSize = Size::ZERO) {
        CountingScreen* screen = CountingScreen::make(contentSize);
        engine::Scene* scene = CountingScreen::wrap(screen);
        if (!scene) return nullptr;
        engine::Director::getInstance()->runWithScene(scene);
        HeadlessDirector::stepFrames(1);
        return screen;
    }

    // A plain button of `size` in the frame layer at frame position `x`.
    static KDButton* plainButton(KDBaseScene* screen, float x, float size = 40.0f) {
        Node* content = Node::create();
        content->setContentSize(Size(size, size));
        KDButton* button = KDButton::create(content);
        button->setPosition(x, 100.0f);
        screen->frameLayer->addChild(button);
        return button;
    }

    engine::GLViewOffscreen* view = nullptr;
    std::unique_ptr<engine::SceneCapture> capture;
    engine::InputInjector input;
};

Vec2 quadrantPoint(int quadrant) {
    const float x = (quadrant == 1 || quadrant == 3) ? 200.0f : 600.0f;
    const float y = quadrant <= 2 ? 320.0f : 100.0f;
    return Vec2(x, y);
}

}  // namespace

TEST_F(KDBaseSceneTest, EachFrameReleasesTheTouchOwner) {
    runScreen();
    int holder = 0;
    touchOwner = &holder;
    HeadlessDirector::stepFrames(1);
    EXPECT_EQ(touchOwner, nullptr);
}

TEST_F(KDBaseSceneTest, RunningSceneIsTheChildAfterTheCamera) {
    engine::Director* director = engine::Director::getInstance();
    director->runWithScene(engine::Scene::create());
    HeadlessDirector::stepFrames(1);
    EXPECT_EQ(KDBaseScene::getRunningScene(), nullptr);  // the camera alone

    engine::Scene* other = engine::Scene::create();
    other->addChild(Node::create());
    director->replaceScene(other);
    HeadlessDirector::stepFrames(1);
    EXPECT_EQ(KDBaseScene::getRunningScene(), nullptr);  // a node of another kind

    CountingScreen* screen = CountingScreen::make();
    director->replaceScene(CountingScreen::wrap(screen));
    HeadlessDirector::stepFrames(1);
    EXPECT_EQ(KDBaseScene::getRunningScene(), screen);
    KDBaseScene::getRunningScene()->onParentalControlChanged();
    EXPECT_EQ(screen->parentalChanges, 1);
}

TEST_F(KDBaseSceneTest, FrameIsCentredAndCornerButtonsSnapOnAWideWindow) {
    useWindow(1000, 431);
    CountingScreen* screen = runScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->getContentSize(), Size(1000, 431));
    EXPECT_EQ(screen->backgroundLayer->getContentSize(), Size(1000, 431));
    EXPECT_EQ(screen->frameLayer->getPosition(), Vec2(100, 0));
    EXPECT_EQ(screen->frameLayer->getContentSize(), Size(800, 431));
    EXPECT_EQ(screen->contentLayer->getContentSize(), Size(800, 431));
    EXPECT_EQ(screen->contentLayer->getLocalZOrder(), 1001);

    KDButton* left = plainButton(screen, 30);
    KDButton* right = plainButton(screen, 760);
    EXPECT_EQ(screen->snapToWindowEdge(left), -100.0f);
    EXPECT_EQ(left->getPositionX(), -70.0f);
    EXPECT_EQ(screen->snapToWindowEdge(right), 100.0f);
    EXPECT_EQ(right->getPositionX(), 860.0f);

    KDButton* back = screen->getBackButton();
    EXPECT_EQ(back->getPosition(), Vec2(-75, 25));
    EXPECT_EQ(back->basePosition, back->getPosition());
    EXPECT_EQ(back->hitMargin, 100.0f);
    EXPECT_EQ(back->getLocalZOrder(), 1003);
    EXPECT_TRUE(back->exclusive);
    EXPECT_EQ(back->getParent(), screen->frameLayer);

    back->hitMargin = 0;
    screen->relayout();
    EXPECT_EQ(back->getPosition(), Vec2(-75, 25));
    EXPECT_EQ(back->hitMargin, 100.0f);
}

TEST_F(KDBaseSceneTest, NothingSnapsWhenTheFrameFillsTheWindow) {
    CountingScreen* screen = runScreen();
    EXPECT_EQ(screen->frameLayer->getPosition(), Vec2(0, 0));
    KDButton* left = plainButton(screen, 30);
    EXPECT_EQ(screen->snapToWindowEdge(left), 0.0f);
    EXPECT_EQ(left->getPositionX(), 30.0f);
    EXPECT_EQ(screen->getBackButton()->hitMargin, 0.0f);
    EXPECT_EQ(screen->getBackButton()->getPosition(), Vec2(25, 25));
}

TEST_F(KDBaseSceneTest, ContentLayerIsCentredInATallFrame) {
    useWindow(800, 600);
    CountingScreen* full = runScreen();
    EXPECT_EQ(full->frameLayer->getContentSize(), Size(800, 600));
    EXPECT_EQ(full->contentLayer->getContentSize(), Size(800, 600));

    CountingScreen* reference = CountingScreen::make(Size(800, 431));
    engine::Director::getInstance()->replaceScene(CountingScreen::wrap(reference));
    HeadlessDirector::stepFrames(1);
    EXPECT_EQ(reference->contentLayer->getPosition(), Vec2(0, 84.5f));
}

TEST_F(KDBaseSceneTest, LayoutsFollowTheWindow) {
    useWindow(1000, 600);
    CountingScreen* screen = runScreen();
    struct Case { void (KDBaseScene::*layout)(); Size content; };
    for (const Case& c : {Case{&KDBaseScene::layoutForDesignSize, Size(800, 431)},
                          Case{&KDBaseScene::layoutForWindowSize, Size(1000, 600)},
                          Case{&KDBaseScene::layoutForFittedSize, Size(800, 600)}}) {
        (screen->*c.layout)();
        EXPECT_EQ(screen->contentLayer->getContentSize(), c.content);
        EXPECT_EQ(screen->contentLayer->getPosition(),
                  Vec2((800 - c.content.width) / 2, (600 - c.content.height) / 2));
        EXPECT_EQ(screen->frameLayer->getPosition(), Vec2(100, 0));
    }
    // Narrowed to 800: the frame goes back to the window's left edge.
    view->setDesignResolutionSize(800, 600, engine::ResolutionPolicy::SHOW_ALL);
    screen->layoutForDesignSize();
    EXPECT_EQ(screen->frameLayer->getPosition(), Vec2(0, 0));
    EXPECT_EQ(screen->backgroundLayer->getContentSize(), Size(800, 600));
}

TEST_F(KDBaseSceneTest, OnlyLaterEntriesLayTheScreenOut) {
    CountingScreen* screen = runScreen();
    EXPECT_EQ(screen->enterCount, 1);
    EXPECT_EQ(screen->relayouts, 0);
    engine::Director* director = engine::Director::getInstance();
    director->pushScene(engine::Scene::create());
    HeadlessDirector::stepFrames(1);
    director->popScene();
    HeadlessDirector::stepFrames(1);
    EXPECT_EQ(screen->enterCount, 2);
    EXPECT_EQ(screen->relayouts, 1);
}

TEST_F(KDBaseSceneTest, WindowResizeLaysOutTheScreenInFront) {
    useWindow(800, 431);
    CountingScreen* screen = runScreen();
    std::vector<Size> hookCalls;
    KDBaseScene::setWindowResizedHook([&](float width, float height) {
        hookCalls.push_back(Size(width, height));
        view->setDesignResolutionSize(1000, 431, engine::ResolutionPolicy::SHOW_ALL);
    });
    ASSERT_TRUE(view->resize(Size(1000, 431)));
    ASSERT_EQ(hookCalls.size(), 1u);
    EXPECT_EQ(hookCalls[0], Size(1000, 431));
    EXPECT_EQ(screen->relayouts, 1);
    EXPECT_EQ(screen->frameLayer->getPosition(), Vec2(100, 0));

    // Open dialogs follow the new window size too.
    KDDialogBox* dialog =
        KDDialogBox::create(screen->getFrameLayer(), screen, Size(300, 200), "", "", 16, 14, 10);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(view->resize(Size(1100, 431)));
    EXPECT_EQ(dialog->dimLayer->getContentSize(), Size(1000, 431));
    dialog->close(0);
    HeadlessDirector::stepFrames(1);

    // A covered screen does not answer; the one in front is laid out once.
    CountingScreen* top = CountingScreen::make();
    engine::Director::getInstance()->pushScene(CountingScreen::wrap(top));
    HeadlessDirector::stepFrames(1);
    ASSERT_TRUE(view->resize(Size(1200, 431)));
    EXPECT_EQ(hookCalls.size(), 3u);
    EXPECT_EQ(screen->relayouts, 2);
    EXPECT_EQ(top->relayouts, 1);
}

TEST_F(KDBaseSceneTest, EscapeReleaseRunsTheBackCallbackOnce) {
    CountingScreen* screen = runScreen();
    int backs = 0;
    screen->addBackButton([&] { ++backs; });
    int behind = 0;
    auto* late = engine::EventListenerKeyboard::create();
    late->onKeyReleased = [&](Key, engine::Event*) { ++behind; };
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(late, 1);

    input.keyPressed(Key::KEY_ESCAPE);
    input.pressKey(Key::KEY_A);
    EXPECT_EQ(backs, 0);
    EXPECT_EQ(behind, 1);  // the other key went past the scene
    input.keyReleased(Key::KEY_ESCAPE);
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(behind, 1);

    // An empty function keeps the callback and its listener.
    screen->addBackButton(std::function<void()>());
    input.keyReleased(Key::KEY_ESCAPE);
    EXPECT_EQ(backs, 2);
}

TEST_F(KDBaseSceneTest, BackButtonSendsTheKeyToTheFrontmostListener) {
    CountingScreen* screen = runScreen();
    int backs = 0;
    screen->addBackButton([&] { ++backs; });
    input.tap(Vec2(25, 25));
    EXPECT_EQ(backs, 1);

    // Something in front that takes Escape, as an open dialog's close key does.
    Node* dialog = Node::create();
    screen->frameLayer->addChild(dialog, 1500);
    int closes = 0;
    auto* closeKey = engine::EventListenerKeyboard::create();
    closeKey->onKeyReleased = [&](Key key, engine::Event* event) {
        if (key != Key::KEY_ESCAPE) return;
        ++closes;
        event->stopPropagation();
    };
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(closeKey, dialog);
    HeadlessDirector::stepFrames(1);
    input.tap(Vec2(25, 25));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(backs, 1);
}

TEST_F(KDBaseSceneTest, BackButtonClosesAnOpenDialogInsteadOfGoingBack) {
    CountingScreen* screen = runScreen();
    int backs = 0;
    screen->addBackButton([&] { ++backs; });
    KDDialogBox* dialog =
        KDDialogBox::create(screen->getFrameLayer(), screen, Size(300, 200), "Title", "Message", 16, 14, 10);
    ASSERT_NE(dialog, nullptr);
    dialog->setCloseButton(30);
    int closes = 0;
    dialog->onClose = [&] { ++closes; };
    HeadlessDirector::stepFrames(1);
    screen->getBackButton()->notifyTapped();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(backs, 0);
    HeadlessDirector::stepFrames(1);
    screen->getBackButton()->notifyTapped();
    EXPECT_EQ(backs, 1);
}

// A message dialog without a close button: Escape closes it and the screen stays; the next Escape goes back.
TEST_F(KDBaseSceneTest, EscapeClosesAMessageDialogAndStaysOnTheScreen) {
    CountingScreen* screen = runScreen();
    int backs = 0;
    screen->addBackButton([&] { ++backs; });
    KDDialogBox* dialog =
        KDDialogBox::create(screen->getFrameLayer(), screen, Size(300, 200), "Title", "Message", 16, 14, 10);
    ASSERT_NE(dialog, nullptr);
    int closes = 0;
    dialog->onClose = [&] { ++closes; };
    HeadlessDirector::stepFrames(1);
    input.keyReleased(Key::KEY_ESCAPE);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(backs, 0);
    EXPECT_TRUE(openDialogs.empty());
    HeadlessDirector::stepFrames(1);
    input.keyReleased(Key::KEY_ESCAPE);
    EXPECT_EQ(backs, 1);
}

TEST_F(KDBaseSceneTest, SixteenTapsOfTheSequenceWithinNineSecondsUnlock) {
    Settings::getInstance()->unlockSequence = "1234123412341234";
    Settings::getInstance()->mockTime = 1000;
    CountingScreen* screen = runScreen();
    auto tapSequence = [&](int64_t secondsPerTap) {
        for (int i = 0; i < 16; ++i) {
            input.tap(quadrantPoint(i % 4 + 1));
            Settings::getInstance()->mockTime += (i < 15 ? secondsPerTap : 0);
        }
    };
    tapSequence(0);
    EXPECT_EQ(screen->unlocks, 0);  // switched off
    EXPECT_TRUE(screen->unlockTaps.empty());

    screen->unlockEnabled = true;
    Settings::getInstance()->mockTime += 100;
    tapSequence(0);
    EXPECT_EQ(screen->unlocks, 1);
    EXPECT_EQ(screen->reloads, 1);  // the base unlock reloads the screen
    EXPECT_EQ(screen->unlockStartTime, 0);

    // 16 taps spread over more than 9 seconds: the attempt restarts part-way.
    tapSequence(1);
    EXPECT_EQ(screen->unlocks, 1);

    // A wrong 16th tap, then a 17th that would have matched: ignored until 9 s have passed.
    Settings::getInstance()->mockTime += 100;
    for (int i = 0; i < 15; ++i) input.tap(quadrantPoint(i % 4 + 1));
    input.tap(quadrantPoint(1));
    input.tap(quadrantPoint(4));
    EXPECT_EQ(screen->unlockTaps.size(), 16u);
    EXPECT_EQ(screen->unlocks, 1);
    Settings::getInstance()->mockTime += 9;
    tapSequence(0);
    EXPECT_EQ(screen->unlocks, 2);
}

TEST_F(KDBaseSceneTest, QuadrantsOfTheContentLayer) {
    Settings::getInstance()->mockTime = 50;
    CountingScreen* screen = runScreen(Size(400, 200));  // content at (200, 115.5)
    screen->unlockEnabled = true;
    struct Case { Vec2 point; int quadrant; };
    for (const Case& c : {Case{{210, 300}, 1}, Case{{400, 215.5f}, 2}, Case{{399, 215}, 3}, Case{{590, 120}, 4},
                          Case{{10, 10}, 3}, Case{{790, 420}, 2}}) {
        input.tap(c.point);
        EXPECT_EQ(screen->unlockTaps.back(), c.quadrant) << c.point.x << "," << c.point.y;
    }
}

TEST_F(KDBaseSceneTest, AMalformedSequenceSettingNeverUnlocks) {
    for (const char* text : {"123412341234123", "12341234123412345", "1234123412341230", ""}) {
        Settings::getInstance()->unlockSequence = text;
        Settings::getInstance()->mockTime = 1000;
        CountingScreen* screen = runScreen();
        screen->unlockEnabled = true;
        for (int i = 0; i < 16; ++i) input.tap(quadrantPoint(i % 4 + 1));
        EXPECT_EQ(screen->unlocks, 0) << text;
    }
}

TEST_F(KDBaseSceneTest, SpriteSheetFollowsTheResourceScale) {
    engine::SpriteFrameCache* cache = engine::SpriteFrameCache::getInstance();
    KDScaleFactors::setResourceScaleFactor(1.0f);
    runScreen();
    ASSERT_TRUE(cache->isSpriteFramesWithFileLoaded("spritesheet/spritesheet-kuvo-1x.plist"));
    EXPECT_FALSE(cache->isSpriteFramesWithFileLoaded("spritesheet/spritesheet-kuvo.plist"));
    engine::SpriteFrame* frame = cache->getSpriteFrameByName("kuvo_button_white.png");
    ASSERT_NE(frame, nullptr);
    const float oneXWidth = frame->getRect().size.width;

    runScreen();  // same scale: nothing is loaded again
    EXPECT_EQ(cache->getSpriteFrameByName("kuvo_button_white.png"), frame);

    KDScaleFactors::setResourceScaleFactor(2.0f);
    runScreen();
    EXPECT_TRUE(cache->isSpriteFramesWithFileLoaded("spritesheet/spritesheet-kuvo.plist"));
    EXPECT_FALSE(cache->isSpriteFramesWithFileLoaded("spritesheet/spritesheet-kuvo-1x.plist"));
    ASSERT_NE(cache->getSpriteFrameByName("kuvo_button_white.png"), nullptr);
    EXPECT_EQ(cache->getSpriteFrameByName("kuvo_button_white.png")->getRect().size.width, oneXWidth * 2);
}

TEST_F(KDBaseSceneTest, ReloadPostedForAScreenThatIsGoneDoesNothing) {
    CountingScreen* screen = runScreen();
    screen->reloadSceneOnMainThread();
    HeadlessDirector::stepFrames(2);
    EXPECT_EQ(screen->reloads, 1);

    screen->reloadSceneOnMainThread();
    engine::Director::getInstance()->replaceScene(engine::Scene::create());
    HeadlessDirector::stepFrames(3);  // the screen is destroyed before or while the call waits
    SUCCEED();
}

TEST_F(KDBaseSceneTest, NextSceneKeepsOneReference) {
    CountingScreen* screen = runScreen();
    engine::Scene* first = engine::Scene::create();
    engine::Scene* second = engine::Scene::create();
    first->retain();
    screen->setNextScene(first);
    EXPECT_EQ(first->getReferenceCount(), 3u);  // ours, the autorelease pool's, the screen's
    screen->setNextScene(second);
    EXPECT_EQ(first->getReferenceCount(), 2u);
    EXPECT_EQ(screen->nextScene, second);
    first->release();
}

TEST_F(KDBaseSceneTest, NetworkButtonsFollowTheCloudSetting) {
    CountingScreen* screen = runScreen();
    screen->cloudButton = plainButton(screen, 740);
    screen->cloudOffButton = plainButton(screen, 740);
    screen->relayout();
    EXPECT_EQ(screen->cloudButton->basePosition, Vec2(740, 24));
    Settings::getInstance()->useCloud = 1;
    screen->updateNetworkButtons();
    EXPECT_EQ(screen->cloudButton->getPosition(), Vec2(740, 24));
    EXPECT_EQ(screen->cloudOffButton->getPositionY(), -1000.0f);
    Settings::getInstance()->useCloud = 0;
    screen->updateNetworkButtons();
    EXPECT_EQ(screen->cloudButton->getPositionY(), -1000.0f);
    EXPECT_EQ(screen->cloudOffButton->getPosition(), Vec2(740, 24));
    // A hidden one stays hidden through a layout.
    screen->relayout();
    EXPECT_EQ(screen->cloudButton->getPositionY(), -1000.0f);
}

// ---- corner buttons ----

TEST_F(KDBaseSceneTest, RunButtonsSnapAndSwap) {
    useWindow(1000, 431);
    CountingScreen* screen = runScreen();
    ASSERT_TRUE(screen->createRunButtons());
    EXPECT_EQ(screen->playButton->getPosition(), Vec2(860, 40));
    EXPECT_EQ(screen->playButton->getContentSize(), Size(70, 70));
    for (KDButton* hidden : {screen->stopButton, screen->stepButton, screen->secondPlayButton}) {
        EXPECT_EQ(hidden->getPositionY(), -1000.0f);
        EXPECT_TRUE(hidden->isVisible());
    }
    EXPECT_EQ(screen->stepButton->basePosition, Vec2(860, 200));
    EXPECT_EQ(screen->secondPlayButton->basePosition, Vec2(860, 120));
    EXPECT_TRUE(screen->stopButton->muted);

    screen->setRunning(true);
    EXPECT_EQ(screen->playButton->getPositionY(), -1000.0f);
    EXPECT_EQ(screen->stopButton->getPosition(), Vec2(860, 40));
    screen->setRunning(false);
    EXPECT_EQ(screen->playButton->getPosition(), Vec2(860, 40));
    EXPECT_EQ(screen->stopButton->getPositionY(), -1000.0f);
    EXPECT_EQ(screen->stepButton->getPositionY(), -1000.0f);
    EXPECT_EQ(screen->secondPlayButton->getPositionY(), -1000.0f);

    // Building them again replaces the set on screen.
    const size_t frameChildren = screen->frameLayer->getChildrenCount();
    KDButton* formerPlay = screen->playButton;
    screen->createRunButtons();
    EXPECT_NE(screen->playButton, formerPlay);
    EXPECT_EQ(screen->frameLayer->getChildrenCount(), frameChildren);

    ASSERT_TRUE(screen->createScrapAndBuildButtons());
    EXPECT_EQ(screen->scrapButton->getPosition(), Vec2(680, 35));
    EXPECT_EQ(screen->buildButton->getPosition(), Vec2(610, 35));

    // A wider window: the shown buttons follow, the hidden ones stay hidden.
    view->setDesignResolutionSize(1200, 431, engine::ResolutionPolicy::SHOW_ALL);
    screen->relayout();
    EXPECT_EQ(screen->playButton->getPosition(), Vec2(960, 40));  // 40 from the window's right edge
    EXPECT_EQ(screen->stopButton->getPositionY(), -1000.0f);
    EXPECT_EQ(screen->stopButton->basePosition, Vec2(960, 40));
    EXPECT_EQ(screen->scrapButton->getPosition(), Vec2(680, 35));
}

TEST_F(KDBaseSceneTest, SetRunningBuildsTheRunButtons) {
    CountingScreen* screen = runScreen();
    screen->setRunning(true);
    ASSERT_NE(screen->playButton, nullptr);
    EXPECT_EQ(screen->stopButton->getPosition(), Vec2(760, 40));
    EXPECT_EQ(screen->playButton->getPositionY(), -1000.0f);
}

TEST_F(KDBaseSceneTest, HintLikeAndRecordingButtons) {
    CountingScreen* screen = runScreen();
    screen->setHintButtonVisible(false);  // builds it, then hides it
    ASSERT_NE(screen->hintButton, nullptr);
    EXPECT_EQ(screen->hintButton->getPositionY(), -1000.0f);
    EXPECT_FALSE(screen->hintButton->isVisible());
    screen->setHintButtonVisible(true);
    EXPECT_EQ(screen->hintButton->getPosition(), Vec2(770, 401));
    EXPECT_TRUE(screen->hintButton->isVisible());

    ASSERT_EQ(screen->hintButton->getContentSize().height, 60.0f);
    screen->setScreenRecording(false);
    EXPECT_EQ(screen->recordStartButton->getPosition(), Vec2(776, 431 - 84));
    EXPECT_EQ(screen->recordStartButton->getLocalZOrder(), 1004);
    EXPECT_EQ(screen->recordStopButton->getPositionY(), -1000.0f);

    screen->setScreenRecording(true);
    EXPECT_TRUE(screen->screenRecording);
    EXPECT_EQ(screen->recordStartButton->getPositionY(), -1000.0f);
    EXPECT_EQ(screen->recordStopButton->getPosition(), Vec2(776, 431 - 84));
    HeadlessDirector::stepFrames(60 * 3 + 10);  // 2.6 s wait, then the pulse
    EXPECT_GT(screen->recordStopButton->getNumberOfRunningActions(), 0u);
    screen->setScreenRecording(false);
    EXPECT_FALSE(screen->screenRecording);
    EXPECT_EQ(screen->recordStopButton->getPositionY(), -1000.0f);
    EXPECT_EQ(screen->recordStopButton->getScale(), 1.0f);
    EXPECT_EQ(screen->recordStopButton->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(screen->recordStartButton->getPosition(), Vec2(776, 431 - 84));

    KDButton* like = screen->getLikeButton();
    EXPECT_EQ(screen->getLikeButton(), like);
    EXPECT_EQ(like->getPosition(), Vec2(770, 401));
    Node* on = like->getContent()->getChildByTag(KDCornerButtons::LIKE_ON_TAG);
    Node* off = like->getContent()->getChildByTag(KDCornerButtons::LIKE_OFF_TAG);
    ASSERT_NE(on, nullptr);
    ASSERT_NE(off, nullptr);
    EXPECT_FALSE(on->isVisible());
    EXPECT_TRUE(off->isVisible());
    screen->setLiked(true);
    EXPECT_TRUE(on->isVisible());
    EXPECT_FALSE(off->isVisible());
    screen->setLiked(false);
    EXPECT_FALSE(on->isVisible());
    EXPECT_TRUE(off->isVisible());
}

TEST_F(KDBaseSceneTest, RecordingButtonsSitBelowTheLikeButtonWithoutHint) {
    CountingScreen* screen = runScreen();
    screen->getLikeButton();
    screen->createScreenRecordButtons();
    EXPECT_EQ(screen->recordStopButton->basePosition, Vec2(776, 431 - 84));
    CountingScreen* bare = runScreen();
    bare->createScreenRecordButtons();
    EXPECT_EQ(bare->recordStopButton->basePosition, Vec2(776, 407));
    EXPECT_EQ(bare->likeButton, nullptr);
}

TEST_F(KDBaseSceneTest, StatusPanelInTheTopLeftCorner) {
    CountingScreen* screen = runScreen();
    screen->setStatusCount(-5);
    ASSERT_NE(screen->statusPanel, nullptr);
    EXPECT_EQ(screen->statusPanel->getValueLabel()->getString(), "-5");
    EXPECT_EQ(screen->statusPanel->getPosition(), Vec2(10, 431));
    EXPECT_EQ(screen->statusPanel->getAnchorPoint(), Vec2(0, 1));
    EXPECT_EQ(screen->statusPanel->getLocalZOrder(), 1002);
    EXPECT_EQ(screen->statusPanel->getContentSize(), Size(180, 64));

    engine::Sprite* icon = screen->statusPanel->getIcon();
    ASSERT_NE(icon, nullptr);
    engine::SpriteFrame* star = engine::SpriteFrameCache::getInstance()->getSpriteFrameByName("star_small.png");
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(icon->getTextureRect(), star->getRect());
    EXPECT_FLOAT_EQ(icon->getContentSize().height * icon->getScaleY(), 17.5f);

    screen->setStatusName("Aiko");
    screen->setStatusName("Ben");  // replaces the line
    int nameLines = 0;
    for (Node* child : screen->statusPanel->getChildren()) {
        auto* label = dynamic_cast<engine::Label*>(child);
        if (label && label != screen->statusPanel->getValueLabel()) ++nameLines;
    }
    EXPECT_EQ(nameLines, 1);
    EXPECT_EQ(screen->statusPanel->getNameLabel()->getString(), "Ben");
    EXPECT_EQ(screen->statusPanel->getNameLabel()->getPosition(), Vec2(20, 48));

    screen->setStatusText("Level 3");
    engine::Label* value = screen->statusPanel->getValueLabel();
    EXPECT_EQ(value->getString(), "Level 3");
    EXPECT_EQ(value->getPosition(), Vec2(50, 16));
    EXPECT_EQ(value->getAnchorPoint(), Vec2(0, 0.5f));
    EXPECT_EQ(value->getHorizontalAlignment(), engine::TextHAlignment::LEFT);

    // Relayout keeps it in the corner of a taller frame.
    useWindow(800, 600);
    screen->relayout();
    EXPECT_EQ(screen->statusPanel->getPosition(), Vec2(10, 600));
}

// ---- overlays ----

TEST_F(KDBaseSceneTest, HighlightOverlayIsAHiddenDimLayerOverTheFrame) {
    CountingScreen* screen = runScreen();
    ASSERT_TRUE(screen->createHighlightOverlay());
    ASSERT_NE(screen->highlightDimLayer, nullptr);
    EXPECT_FALSE(screen->highlightDimLayer->isVisible());
    EXPECT_EQ(screen->highlightDimLayer->getParent(), screen->frameLayer);
    EXPECT_EQ(screen->highlightDimLayer->getLocalZOrder(), 2000);
    EXPECT_EQ(screen->highlightDimLayer->getContentSize(), Size(800, 431));
    EXPECT_EQ(screen->highlightDimLayer->getOpacity(), 128);
    EXPECT_EQ(screen->highlightDrawing->getParent(), screen->highlightDimLayer);
    EXPECT_EQ(screen->highlightDrawing->getBlendFunc(), engine::BlendMode::HIGHLIGHT);
    EXPECT_EQ(screen->highlightDrawing->getLineWidth(), 2.0f);
}

TEST_F(KDBaseSceneTest, HighlightLightsUpWhatIsDrawnInWhite) {
    capture = std::make_unique<engine::SceneCapture>(800, 431);
    ASSERT_TRUE(capture->isValid());
    CountingScreen* screen = runScreen();  // white frame
    screen->contentLayer->addChild(engine::LayerColor::create(Color4B(100, 100, 100, 255), 800, 431));
    screen->createHighlightOverlay();
    screen->highlightDimLayer->setVisible(true);
    screen->highlightDrawing->drawSolidRect(Vec2(100, 100), Vec2(300, 300), engine::Color4F::WHITE);
    HeadlessDirector::stepFrames(1);
    ASSERT_TRUE(capture->grab());
    const Color4B dimmed = capture->pixelAtPoint(Vec2(500, 200));
    const Color4B lit = capture->pixelAtPoint(Vec2(200, 200));
    EXPECT_NEAR(dimmed.r, 50, 3);
    EXPECT_NEAR(lit.r, 100, 4);
}

TEST_F(KDBaseSceneTest, SceneCaptureRunsOnceAfterTheFrame) {
    capture = std::make_unique<engine::SceneCapture>(800, 431);
    CountingScreen* screen = runScreen();
    std::vector<Size> first;
    int second = 0;
    screen->captureScene([&](engine::RenderTexture* texture) {
        first.push_back(texture->getSprite() ? texture->getSprite()->getContentSize() : Size::ZERO);
    });
    screen->captureScene([&](engine::RenderTexture*) { ++second; });  // dropped: one is pending
    EXPECT_TRUE(first.empty());
    HeadlessDirector::stepFrames(2);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(first[0], Size(800, 431));
    EXPECT_FALSE(screen->captureCallback);

    screen->captureScene([&](engine::RenderTexture*) { ++second; });
    HeadlessDirector::stepFrames(1);
    EXPECT_EQ(second, 1);
}

TEST_F(KDBaseSceneTest, SpeechBubbleShowsFiveSecondsThenFadesAndGoes) {
    CountingScreen* screen = runScreen();
    EXPECT_EQ(screen->showSpeechBubble(nullptr, "Hello"), nullptr);

    Node* speaker = Node::create();
    speaker->setContentSize(Size(60, 60));
    speaker->setPosition(400, 150);
    screen->contentLayer->addChild(speaker);
    Node* balloon = screen->showSpeechBubble(speaker, "Hello");
    ASSERT_NE(balloon, nullptr);
    EXPECT_EQ(balloon->getName(), "speech");
    EXPECT_EQ(balloon->getParent(), speaker);
    std::vector<Node*> parts;
    balloon->enumerateChildren("//.*", [&](Node* node) {
        parts.push_back(node);
        return false;
    });
    ASSERT_FALSE(parts.empty());
    balloon->retain();

    HeadlessDirector::stepFrames(299);  // 4.98 s
    for (Node* part : parts) EXPECT_EQ(part->getOpacity(), 255);
    HeadlessDirector::stepFrames(22);  // 5.35 s: faded out
    for (Node* part : parts) EXPECT_EQ(part->getOpacity(), 0);
    EXPECT_EQ(balloon->getOpacity(), 255);
    EXPECT_EQ(balloon->getParent(), speaker);
    HeadlessDirector::stepFrames(12);  // 5.5 s
    EXPECT_EQ(balloon->getParent(), nullptr);
    EXPECT_EQ(speaker->getChildByName("speech"), nullptr);
    balloon->release();
}

// ---- a whole screen, drawn ----

TEST_F(KDBaseSceneTest, ScreenshotOfAScreenWithItsCornerButtons) {
    capture = std::make_unique<engine::SceneCapture>(1600, 862);
    ASSERT_TRUE(capture->isValid());
    CountingScreen* screen = runScreen();
    screen->addBackButton([] {});
    screen->createRunButtons();
    screen->createHintButton();
    screen->createScrapAndBuildButtons();
    screen->setScreenRecording(false);
    screen->setStatusName("Aiko");
    screen->setStatusCount(12);
    HeadlessDirector::stepFrames(2);
    ASSERT_TRUE(capture->grab());
    ASSERT_TRUE(capture->writePNG(testing_support::scratchDir() + "/base-scene.png"));

    struct Probe { const char* what; Vec2 point; Color4B colour; int tolerance; };
    for (const Probe& p : {Probe{"frame", {400, 215}, {255, 255, 255, 255}, 2},
                           Probe{"play disc", {745, 20}, {48, 185, 217, 255}, 12},
                           Probe{"hint disc", {750, 420}, {2, 182, 135, 255}, 12},
                           Probe{"back disc", {8, 8}, {80, 80, 80, 255}, 12},
                           Probe{"status bar", {90, 385}, {237, 232, 219, 255}, 12}}) {
        const Color4B seen = capture->pixelAtPoint(p.point);
        EXPECT_TRUE(engine::SceneCapture::near(seen, p.colour, p.tolerance))
            << p.what << ": " << int(seen.r) << "," << int(seen.g) << "," << int(seen.b);
    }
}

TEST_F(KDBaseSceneTest, ScreenshotOfAScreenWithAMenuAndAScrollingList) {
    // A home-like screen: beige frame on a wider window, a scrolling list on the left, a menu on the right.
    class BeigeScreen : public KDBaseScene {
    public:
        static engine::Scene* createScene(BeigeScreen** made) {
            *made = new BeigeScreen();
            return wrapInScene(*made);
        }
        engine::Color4B getFrameColor() const override { return Color4B(237, 232, 219, 255); }
        engine::Color4B getWindowColor() const override { return Color4B(200, 196, 186, 255); }
    };
    useWindow(1000, 431);
    capture = std::make_unique<engine::SceneCapture>(2000, 862, Size(1000, 431));
    ASSERT_TRUE(capture->isValid());
    BeigeScreen* screen = nullptr;
    engine::Director::getInstance()->runWithScene(BeigeScreen::createScene(&screen));
    HeadlessDirector::stepFrames(1);
    screen->addBackButton([] {});
    screen->setStatusName("Aiko");
    screen->setStatusCount(7);

    KDScrollingLayer* list = KDScrollingLayer::create(320, 280);
    list->setPosition(40, 70);
    std::vector<KDMenuItem> rows;
    for (int i = 1; i <= 10; ++i) rows.push_back({"Project " + std::to_string(i), engine::Color3B(30, 40, 34), i});
    KDMenu* listMenu = KDMenu::create(rows, nullptr, 1, Size(300, 40), engine::TextHAlignment::LEFT, 18, 8);
    ASSERT_NE(listMenu, nullptr);
    listMenu->setPosition(10, -listMenu->getContentSize().height);
    list->container->addChild(listMenu);
    list->contentBounds = engine::Rect(0, 0, 320, listMenu->getContentSize().height);
    list->delegate = listMenu;
    screen->contentLayer->addChild(list);

    std::vector<KDMenuItem> choices;
    for (const char* text : {"Student", "Teacher", "Developer", "Settings", "About"}) {
        choices.push_back({text, engine::Color3B(2, 150, 110), int(choices.size()) + 1});
    }
    KDMenu* menu = KDMenu::create(choices, nullptr, 2, Size(160, 50), engine::TextHAlignment::CENTER, 20, 10);
    ASSERT_NE(menu, nullptr);
    menu->setPosition(420, 120);
    screen->contentLayer->addChild(menu);
    HeadlessDirector::stepFrames(2);
    ASSERT_TRUE(capture->grab());
    ASSERT_TRUE(capture->writePNG(testing_support::scratchDir() + "/base-scene-menu.png"));

    EXPECT_TRUE(engine::SceneCapture::near(capture->pixelAtPoint(Vec2(50, 215)), Color4B(200, 196, 186, 255), 2));
    EXPECT_TRUE(engine::SceneCapture::near(capture->pixelAtPoint(Vec2(700, 400)), Color4B(237, 232, 219, 255), 2));
    // The back button sits in the window's corner, left of the frame.
    const Color4B back = capture->pixelAtPoint(Vec2(8, 8));
    EXPECT_TRUE(engine::SceneCapture::near(back, Color4B(80, 80, 80, 255), 12));
}
