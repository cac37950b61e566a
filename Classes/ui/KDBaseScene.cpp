/*
 * Builds the common stage of a screen: a background as wide as the window, a centred frame capped
 * at DESIGN_WIDTH, and a content layer inside that frame. Corner buttons, the status panel and the
 * highlight overlay are children of the frame, so they follow its width and not the content's.
 * initWithSize must succeed before the layout and button methods run, because they use the three
 * layers unchecked. A resize reaches the running screen through onWindowResized and relayout,
 * which sizes the layers and then puts the buttons back in their corners. A button is hidden by
 * moving it below the frame, and basePosition remembers where it returns to.
 */
#include "ui/KDBaseScene.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "engine/2d/DrawNode.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/RenderTexture.h"
#include "engine/2d/Scene.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/EaseElasticOut.h"
#include "engine/actions/FadeOut.h"
#include "engine/actions/RemoveSelf.h"
#include "engine/actions/RepeatForever.h"
#include "engine/actions/ScaleTo.h"
#include "engine/actions/Sequence.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventKeyboard.h"
#include "engine/events/EventListenerCustom.h"
#include "engine/events/EventListenerKeyboard.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/events/Touch.h"
#include "engine/platform/GLView.h"
#include "engine/renderer/Renderer.h"
#include "engine/textures/SpriteFrameCache.h"
#include "foundation/I18N.h"
#include "foundation/KDLog.h"
#include "foundation/KDObject.h"
#include "foundation/KDTimeUtils.h"
#include "foundation/Settings.h"
#include "ui/KDButton.h"
#include "ui/KDCornerButtons.h"
#include "ui/KDDialogBox.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSpriteUtils.h"
#include "ui/KDStatusPanel.h"
#include "ui/KDTouchOwner.h"

using engine::Size;
using engine::Vec2;

namespace {

const char SHEET_1X[] = "spritesheet/spritesheet-kuvo-1x.plist";
const char TEXTURE_1X[] = "spritesheet/spritesheet-kuvo-1x.png";
const char SHEET_2X[] = "spritesheet/spritesheet-kuvo.plist";
const char TEXTURE_2X[] = "spritesheet/spritesheet-kuvo.png";

// Draw order within the frame layer: the buttons lie above the content and the status panel, and
// the highlight overlay lies above them in turn.
constexpr int CONTENT_Z = 1001;
constexpr int STATUS_PANEL_Z = 1002;
constexpr int CORNER_BUTTON_Z = 1003;
constexpr int RECORD_BUTTON_Z = 1004;
constexpr int HIGHLIGHT_Z = 2000;
constexpr size_t UNLOCK_TAPS = 16;
constexpr int64_t UNLOCK_SECONDS = 9;
constexpr float SPEECH_SECONDS = 5.0f;

// The hook is shared by the whole process and built on first use, so it can be set before any
// scene exists.
KDBaseScene::WindowResizedHook& windowResizedHook() {
    static KDBaseScene::WindowResizedHook hook;
    return hook;
}

// Scenes alive now by serial number, so that work posted for a scene finds it only while it lives.
// Main thread only.
std::unordered_map<uint64_t, KDBaseScene*>& liveScenes() {
    static std::unordered_map<uint64_t, KDBaseScene*> scenes;
    return scenes;
}

// Serials start at 1 and are not handed out again. An address could be reused by a later scene, so
// posted work keeps the serial instead.
uint64_t nextSerial() {
    static uint64_t serial = 0;
    return ++serial;
}

// The setting's taps as quadrant numbers; empty when the text is not 16 digits of 1 to 4, which
// switches the gesture off.
std::vector<int32_t> unlockSequence() {
    const std::string& text = Settings::getInstance()->unlockSequence;
    std::vector<int32_t> sequence;
    if (text.size() != UNLOCK_TAPS) return sequence;
    for (char c : text) {
        // One bad character discards the digits gathered so far. The empty result can't equal a
        // list of 16 taps, so the comparison in onUnlockTouch fails.
        if (c < '1' || c > '4') return {};
        sequence.push_back(c - '0');
    }
    return sequence;
}

}  // namespace

// Registration happens before init, so a scene whose init fails is registered too; the destructor
// takes it out again.
KDBaseScene::KDBaseScene() : serial(nextSerial()) { liveScenes()[serial] = this; }

// The scene leaves the live table first, so work posted by reloadSceneOnMainThread no longer finds
// it. Each release here gives back a retain taken when the listener or the next scene was stored.
KDBaseScene::~KDBaseScene() {
    liveScenes().erase(serial);
    engine::EventDispatcher* dispatcher = getEventDispatcher();
    for (engine::EventListener* listener : {static_cast<engine::EventListener*>(unlockListener),
                                            static_cast<engine::EventListener*>(backKeyListener),
                                            static_cast<engine::EventListener*>(windowResizedListener)}) {
        // The back key listener is missing on a screen that never passed a back callback, and the
        // others are missing when init stopped early.
        if (!listener) continue;
        dispatcher->removeEventListener(listener);
        listener->release();
    }
    closeDialog();
    if (nextScene) nextScene->release();
}

// The screen is expected at index 1 of the engine scene's children, so a scene with fewer than two
// children has none. The cast also gives null when that child is another kind of node, so callers
// must check the answer.
KDBaseScene* KDBaseScene::getRunningScene() {
    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    if (scene == nullptr || scene->getChildrenCount() < 2) return nullptr;
    return dynamic_cast<KDBaseScene*>(scene->getChildren()[1]);
}

void KDBaseScene::setWindowResizedHook(WindowResizedHook hook) { windowResizedHook() = std::move(hook); }

Size KDBaseScene::getWindowSize() { return engine::Director::getInstance()->getWinSize(); }

// A zero size stands for "as large as the frame"; initWithSize replaces it once the frame has been
// measured.
bool KDBaseScene::init() { return initWithSize(Size::ZERO); }

// Builds the layers from the outside in, because each takes its size or position from the one
// before. In a window 200 wider than DESIGN_WIDTH the frame starts at x = 100, leaving a margin of
// 100 on each side. In a narrower window the frame is as wide as the window and stays at x = 0.
bool KDBaseScene::initWithSize(const Size& size) {
    if (!engine::Layer::init()) return false;
    loadSpriteSheetForResourceScale();

    const Size window = getWindowSize();
    setContentSize(window);
    backgroundLayer = createBackgroundLayer();
    backgroundLayer->setContentSize(window);
    addChild(backgroundLayer);

    frameLayer = createFrameLayer();
    Size frame = window;
    if (window.width > DESIGN_WIDTH) {
        frame.width = DESIGN_WIDTH;
        frameLayer->setPosition((window.width - DESIGN_WIDTH) / 2.0f, 0.0f);
    }
    frameLayer->setContentSize(frame);
    addChild(frameLayer);

    const Size content = size.equals(Size::ZERO) ? frame : size;
    contentLayer = createContentLayer();
    contentLayer->setContentSize(content);
    contentLayer->setPosition((frame.width - content.width) / 2.0f, (frame.height - content.height) / 2.0f);
    frameLayer->addChild(contentLayer, CONTENT_Z);

    engine::EventDispatcher* dispatcher = getEventDispatcher();
    // The scene's listeners are retained: leaving the stage removes them from the dispatcher, which frees
    // them, and a pointer kept to a freed listener could name a new screen's listener at the same address.
    unlockListener = engine::EventListenerTouchOneByOne::create();
    unlockListener->retain();
    // Touches are watched but not swallowed, so the tap gesture runs alongside the buttons and
    // other listeners of the screen.
    unlockListener->setSwallowTouches(false);
    unlockListener->onTouchBegan = [this](engine::Touch* touch, engine::Event* event) {
        return onUnlockTouch(touch, event);
    };
    dispatcher->addEventListenerWithSceneGraphPriority(unlockListener, this);

    // Bound to this scene, so only a scene on the stage answers; the handler acts on the screen in front.
    windowResizedListener =
        engine::EventListenerCustom::create(engine::GLView::EVENT_WINDOW_RESIZED, [](engine::EventCustom*) {
            onWindowResized();
        });
    windowResizedListener->retain();
    dispatcher->addEventListenerWithSceneGraphPriority(windowResizedListener, this);

    // Makes update run once a frame, which the touch owner and the autorelease pool depend on.
    scheduleUpdate();
    activeScrollingLayer = nullptr;
    return true;
}

// Keeps one of the two sheets in the cache: the other is removed before the wanted one is added. A
// scale of exactly 1 picks the 1x sheet and any other scale picks the larger one. When the wanted
// sheet is already loaded nothing changes, so each new screen can call this cheaply.
void KDBaseScene::loadSpriteSheetForResourceScale() {
    engine::SpriteFrameCache* cache = engine::SpriteFrameCache::getInstance();
    const bool oneX = KDScaleFactors::resourceScaleFactor() == 1.0f;
    const char* wanted = oneX ? SHEET_1X : SHEET_2X;
    if (cache->isSpriteFramesWithFileLoaded(wanted)) return;
    cache->removeSpriteFramesFromFile(oneX ? SHEET_2X : SHEET_1X);
    if (!cache->addSpriteFramesWithFile(wanted, oneX ? TEXTURE_1X : TEXTURE_2X)) {
        KDLog("KDBaseScene: cannot load the sprite sheet %s", wanted);
    }
}

// The order matters: the hook hears of the new size first, then the screen in front is laid out,
// then the open dialogs. The design size is read after the hook has run, so a change that the hook
// makes to it reaches the dialogs.
void KDBaseScene::onWindowResized() {
    engine::GLView* view = engine::Director::getInstance()->getOpenGLView();
    if (!view) return;
    const Size frame = view->getFrameSize();
    if (windowResizedHook()) windowResizedHook()(frame.width, frame.height);
    if (KDBaseScene* running = getRunningScene()) running->relayout();
    KDDialogBox::relayoutOpenDialogs(view->getDesignResolutionSize());
}

void KDBaseScene::onEnter() {
    engine::Layer::onEnter();
    if (getName().empty()) setName(getSceneName());   // window scripts wait for a screen by it
    // The first entry needs no layout, since initWithSize has just done it. On a return the window
    // may have changed size while this screen was off the stage and its resize listener was
    // silent.
    if (enterCount > 0) relayout();
    ++enterCount;
    showSceneTitle();
}

void KDBaseScene::showSceneTitle() {
    engine::GLView* view = engine::GLView::getCurrent();
    if (!view) return;
    const std::string title = getSceneTitle();
    if (view->getWindowTitle() != title) view->setWindowTitle(title);
}

// Runs each frame. A touch owner is forgotten here, so a claim lasts no longer than until the next
// update. Autoreleased KDObjects are let go here too, so one that must outlive the frame has to be
// retained.
void KDBaseScene::update(float) {
    touchOwner = nullptr;
    KDObject::drainAutoreleasePool();
}

engine::Node* KDBaseScene::getContentLayer() { return contentLayer; }

engine::Node* KDBaseScene::getFrameLayer() { return frameLayer; }

const char* KDBaseScene::getSceneName() const { return "KDBaseScene"; }

std::string KDBaseScene::getSceneTitle() const { return translate("Kodara"); }

// Does nothing by itself; onUnlock and reloadSceneOnMainThread call it, so a screen that can
// rebuild its contents does so here.
void KDBaseScene::reloadScene() {}

void KDBaseScene::goBack() {}

void KDBaseScene::showHint() {}

void KDBaseScene::onParentalControlChanged() {}

void KDBaseScene::relayout() { layoutForDesignSize(); }

// The content keeps the design size whatever the window measures, while the frame and the corner
// buttons still follow the window. The qualified call runs this class's own layoutForSize even
// when a subclass has one.
void KDBaseScene::layoutForDesignSize() { KDBaseScene::layoutForSize(Size(DESIGN_WIDTH, DESIGN_HEIGHT)); }

void KDBaseScene::layoutForWindowSize() { KDBaseScene::layoutForSize(getWindowSize()); }

// The content takes the full window height but is never wider than DESIGN_WIDTH, which gives it
// the same size as the frame.
void KDBaseScene::layoutForFittedSize() {
    const Size window = getWindowSize();
    KDBaseScene::layoutForSize(Size(std::min(DESIGN_WIDTH, window.width), window.height));
}

// Repeats the geometry of initWithSize for a window that may have changed. Content larger than the
// frame gets a negative position and sticks out equally on both sides: a height of 800 in a frame
// of 700 starts at y = -50.
void KDBaseScene::layoutForSize(const Size& contentSize) {
    const Size window = getWindowSize();
    setContentSize(window);
    backgroundLayer->setContentSize(window);
    Size frame = window;
    if (window.width > DESIGN_WIDTH) {
        frame.width = DESIGN_WIDTH;
        frameLayer->setPosition((window.width - DESIGN_WIDTH) / 2.0f, 0.0f);
    } else {
        // A window that has shrunk to DESIGN_WIDTH or less has no margin any more, so the offset
        // from an earlier, wider layout has to be cleared.
        frameLayer->setPosition(0.0f, 0.0f);
    }
    frameLayer->setContentSize(frame);
    contentLayer->setContentSize(contentSize);
    contentLayer->setPosition((frame.width - contentSize.width) / 2.0f, (frame.height - contentSize.height) / 2.0f);
    // Comes last because the buttons are placed from the frame's new size and snapped by its new
    // x.
    layoutCornerButtons();
}

void KDBaseScene::layoutCornerButtons() {
    const Size frame = frameLayer->getContentSize();
    const float fw = frame.width;
    const float fh = frame.height;
    // A button that its screen has moved out of sight stays out of sight; its base position still
    // follows the layout, so that showing it puts it at its new place.
    auto place = [this](KDButton* button, const Vec2& position) -> float {
        if (!button) return 0.0f;
        // Read before the button is moved: a negative y is the mark of a button that
        // showCornerButton has put out of sight, and it is restored below.
        const float y = button->getPositionY();
        button->setPosition(position);
        const float moved = snapToWindowEdge(button);
        button->basePosition = button->getPosition();
        if (y < 0.0f) button->setPositionY(y);
        return moved;
    };
    auto topRight = [fw, fh](KDButton* button) {
        const Size& size = button->getContentSize();
        return Vec2(fw - size.width / 2.0f, fh - size.height / 2.0f);
    };
    // These are tested here, although place accepts null, because their size is read before place
    // is called.
    if (hintButton) place(hintButton, topRight(hintButton));
    if (likeButton) place(likeButton, topRight(likeButton));
    if (backButton) {
        const Size& size = backButton->getContentSize();
        const float moved = place(backButton, Vec2(size.width / 2.0f, size.height / 2.0f));
        // A back button that was moved 100 to the left gets a hitMargin of 100, the same rule as
        // in addBackButton.
        if (moved < 0.0f) backButton->hitMargin = -moved;
    }
    // Play and stop share one place, since setRunning shows one of them at a time. The positions
    // must agree with those in createRunButtons, or the buttons would jump at the first resize.
    place(playButton, Vec2(fw - 40.0f, 40.0f));
    place(stopButton, Vec2(fw - 40.0f, 40.0f));
    place(stepButton, Vec2(fw - 40.0f, 200.0f));
    place(secondPlayButton, Vec2(fw - 40.0f, 120.0f));
    place(recordStartButton, recordButtonPosition());
    place(recordStopButton, recordButtonPosition());
    place(topRightButton, Vec2(fw - 30.0f, fh - 30.0f));
    place(secondHideableTopRightButton, Vec2(fw - 30.0f, fh - 30.0f));
    place(firstHideableTopRightButton, Vec2(fw - 30.0f, fh - 30.0f));
    // A panel with a negative y counts as hidden, like the buttons, and is left where it is.
    if (statusPanel && statusPanel->getPositionY() >= 0.0f) statusPanel->setPosition(10.0f, fh);
    place(languageButton, Vec2(fw - 24.0f, 24.0f));
    place(cloudButton, Vec2(fw - 60.0f, 24.0f));
    place(cloudOffButton, Vec2(fw - 60.0f, 24.0f));
    place(settingsButton, Vec2(fw - 24.0f, 60.0f));
    place(topLeftButton, Vec2(43.0f, fh - 43.0f));
    place(bottomRightButton, Vec2(fw - 24.0f, 24.0f));
}

// Moves a node from the edge of the centred frame to the edge of the window and returns the signed
// distance, or 0 when there is no margin. With a margin of 100, a button at x = 25 goes to -75,
// which is 25 from the window's left edge; a node in the right half moves 100 to the right. The
// shift is added to the present position, so set the position afresh before each call, or the node
// moves twice.
float KDBaseScene::snapToWindowEdge(engine::Node* node) {
    const float offset = frameLayer ? frameLayer->getPositionX() : 0.0f;
    if (!node || offset <= 0.0f) return 0.0f;
    if (node->getPositionX() < contentLayer->getContentSize().width / 2.0f) {
        node->setPositionX(node->getPositionX() - offset);
        return -offset;
    }
    node->setPositionX(node->getPositionX() + offset);
    return offset;
}

void KDBaseScene::onUnlock() {
    KDLog("onUnlock");
    // Zero means that no sequence is under way, so the next touch starts a new one with an empty
    // tap list.
    unlockStartTime = 0;
    reloadScene();
}

engine::LayerColor* KDBaseScene::createBackgroundLayer() { return engine::LayerColor::create(getWindowColor()); }

engine::LayerColor* KDBaseScene::createFrameLayer() { return engine::LayerColor::create(getFrameColor()); }

engine::LayerColor* KDBaseScene::createContentLayer() { return engine::LayerColor::create(getContentColor()); }

// The margins beside the frame take the frame's colour unless a screen chooses another, so a wide
// window looks like one surface.
engine::Color4B KDBaseScene::getWindowColor() const { return getFrameColor(); }

engine::Color4B KDBaseScene::getFrameColor() const { return engine::Color4B(255, 255, 255, 255); }

// An alpha of 0 lets the frame's colour show through the content layer.
engine::Color4B KDBaseScene::getContentColor() const { return engine::Color4B(0, 0, 0, 0); }

engine::Color3B KDBaseScene::getTextColor() const { return engine::Color3B(80, 80, 80); }

// Sets the callback and the button independently: an empty onBack leaves the present callback and
// key listener alone, and a null button makes the standard one. The key and the button share one
// path, because a tap is turned into an Escape release that the key listener answers.
bool KDBaseScene::addBackButton(const std::function<void()>& onBack, KDButton* button) {
    if (onBack) {
        backCallback = onBack;
        engine::EventDispatcher* dispatcher = getEventDispatcher();
        // The old listener goes before the new one is added, so that one Escape doesn't run the
        // callback twice. The release gives back the retain taken when it was stored.
        if (backKeyListener) {
            dispatcher->removeEventListener(backKeyListener);
            backKeyListener->release();
        }
        backKeyListener = engine::EventListenerKeyboard::create();
        backKeyListener->retain();
        backKeyListener->onKeyReleased = [this](engine::EventKeyboard::KeyCode key, engine::Event* event) {
            if (key != engine::EventKeyboard::KeyCode::KEY_ESCAPE) return;
            // Keeps the key from listeners further down the line, so one Escape goes back by one
            // step.
            event->stopPropagation();
            // A dialog in front that has no Escape of its own takes the key: it closes, the screen stays.
            if (KDDialogBox* dialog = KDDialogBox::topmost(getScene())) {
                dialog->close(0);
                return;
            }
            // The callback may replace itself; it runs from a copy.
            std::function<void()> callback = backCallback;
            if (callback) callback();
        };
        dispatcher->addEventListenerWithSceneGraphPriority(backKeyListener, this);
    }
    if (!button) {
        button = KDCornerButtons::createBackButton(getTextColor());
        button->setPosition(25.0f, 25.0f);
    }
    if (backButton && backButton != button) backButton->removeFromParent();
    backButton = button;
    const float moved = snapToWindowEdge(button);
    if (moved < 0.0f) button->hitMargin = -moved;
    button->basePosition = button->getPosition();
    // Sends an Escape release instead of calling backCallback, so a tap also closes a dialog in
    // front first. The event lives on the stack, which is enough because it is dispatched before
    // the function returns.
    button->tapCallback = [](KDButton*) {
        engine::EventKeyboard release(engine::EventKeyboard::KeyCode::KEY_ESCAPE, false);
        engine::Director::getInstance()->getEventDispatcher()->dispatchEvent(&release);
    };
    button->exclusive = true;
    // A button that its screen has already placed in some node stays there.
    if (!button->getParent()) getFrameLayer()->addChild(button, CORNER_BUTTON_Z);
    return true;
}

// Makes the button on demand with an empty callback, so asking for it never replaces the screen's
// own back action.
KDButton* KDBaseScene::getBackButton() {
    if (!backButton) addBackButton(std::function<void()>());
    return backButton;
}

// Collects taps by quarter of the content layer and compares them once 16 are in. The time runs
// from the first tap, not the last: with a first tap at second 100, a tap at 108 still counts, and
// one at 109 starts a new sequence.
bool KDBaseScene::onUnlockTouch(engine::Touch* touch, engine::Event*) {
    if (!unlockEnabled) return true;
    const Vec2 point = contentLayer->convertTouchToNodeSpace(touch);
    const Size& size = contentLayer->getContentSize();
    const int64_t now = currentTimeSeconds();
    if (unlockStartTime == 0 || now - unlockStartTime >= UNLOCK_SECONDS) {
        unlockStartTime = now;
        unlockTaps.clear();
    }
    const bool left = point.x < size.width / 2.0f;
    const bool top = point.y >= size.height / 2.0f;
    // With y growing upwards, 1 is top left, 2 top right, 3 bottom left and 4 bottom right. In a
    // content layer of 800 by 600, a tap at (100, 500) is 1 and one at (700, 100) is 4.
    const int32_t quadrant = top ? (left ? 1 : 2) : (left ? 3 : 4);
    // After 16 wrong taps the list stays full, so further taps are ignored until the time has run
    // out and the list is cleared.
    if (unlockTaps.size() < UNLOCK_TAPS) {
        unlockTaps.push_back(quadrant);
        if (unlockTaps.size() == UNLOCK_TAPS && unlockTaps == unlockSequence()) onUnlock();
    }
    return true;
}

// Captures the serial and not this, because the scene may be gone when the posted function runs;
// the lookup then finds nothing and the request is dropped.
void KDBaseScene::reloadSceneOnMainThread() {
    const uint64_t target = serial;
    engine::Director::getInstance()->getScheduler()->performFunctionInCocosThread([target]() {
        auto found = liveScenes().find(target);
        if (found != liveScenes().end()) found->second->reloadScene();
    });
}

// Needs both buttons, since one always takes the place of the other: a useCloud of 1 shows
// cloudButton, and 0 or less shows cloudOffButton.
void KDBaseScene::updateNetworkButtons() {
    if (!cloudButton || !cloudOffButton) return;
    const bool useCloud = Settings::getInstance()->useCloud > 0;
    showCornerButton(cloudButton, useCloud);
    showCornerButton(cloudOffButton, !useCloud);
}

void KDBaseScene::setNextScene(engine::Scene* scene) {
    // The new scene is retained before the old one is released, so that passing the same scene
    // again can't free it in between. Null clears the field.
    if (scene) scene->retain();
    if (nextScene) nextScene->release();
    nextScene = scene;
}

// The field is passed by reference, so that this can take the old button off the screen and store
// the new one; a null button leaves the field empty. The button must not have a parent yet.
// basePosition is recorded after the snap, which lets showCornerButton return the button to the
// window's edge.
void KDBaseScene::placeCornerButton(KDButton*& field, KDButton* button, const Vec2& position, bool snap,
                                    int zOrder) {
    // Building a button again replaces the one on screen.
    if (field && field != button) field->removeFromParent();
    field = button;
    if (!button) return;
    button->setPosition(position);
    if (snap) snapToWindowEdge(button);
    button->basePosition = button->getPosition();
    button->exclusive = true;
    getFrameLayer()->addChild(button, zOrder);
}

// Hides by position, not by the visible flag: only y changes, and basePosition stays as it was.
// layoutCornerButtons relies on this to tell hidden buttons from shown ones.
void KDBaseScene::showCornerButton(KDButton* button, bool shown) {
    if (!button) return;
    if (shown) {
        button->setPosition(button->basePosition);
    } else {
        button->setPositionY(HIDDEN_Y);
    }
}

bool KDBaseScene::createRunButtons() {
    const float x = frameLayer->getContentSize().width - 40.0f;
    placeCornerButton(playButton, KDCornerButtons::createPlayButton(), Vec2(x, 40.0f), true, CORNER_BUTTON_Z);
    placeCornerButton(stopButton, KDCornerButtons::createStopButton(), Vec2(x, 40.0f), true, CORNER_BUTTON_Z);
    placeCornerButton(stepButton, KDCornerButtons::createStepButton(), Vec2(x, 200.0f), true, CORNER_BUTTON_Z);
    placeCornerButton(secondPlayButton, KDCornerButtons::createPlayButton(), Vec2(x, 120.0f), true, CORNER_BUTTON_Z);
    showCornerButton(playButton, true);
    showCornerButton(stopButton, false);
    showCornerButton(stepButton, false);
    showCornerButton(secondPlayButton, false);
    return true;
}

// Builds the run buttons on first use. Each call also hides the step and second play buttons, so a
// screen that wants them must show them after this call.
void KDBaseScene::setRunning(bool running) {
    if (!playButton) createRunButtons();
    showCornerButton(playButton, !running);
    showCornerButton(stopButton, running);
    showCornerButton(stepButton, false);
    showCornerButton(secondPlayButton, false);
}

Vec2 KDBaseScene::topRightButtonPosition() const {
    const Size& frame = frameLayer->getContentSize();
    return Vec2(frame.width - 30.0f, frame.height - 30.0f);
}

bool KDBaseScene::createHintButton() {
    placeCornerButton(hintButton, KDCornerButtons::createHintButton(), topRightButtonPosition(), true,
                      CORNER_BUTTON_Z);
    setHintButtonVisible(true);
    return true;
}

void KDBaseScene::setHintButtonVisible(bool visible) {
    // createHintButton calls back into this method with true; the field is set by then, so the
    // nested call ends there. A request to show is then already met, while a request to hide goes
    // on below.
    if (!hintButton) {
        createHintButton();
        if (visible) return;
    }
    showCornerButton(hintButton, visible);
    hintButton->setVisible(visible);
}

KDButton* KDBaseScene::getLikeButton() {
    if (!likeButton) {
        placeCornerButton(likeButton, KDCornerButtons::createLikeButton(), topRightButtonPosition(), true,
                          CORNER_BUTTON_Z);
    }
    return likeButton;
}

// Both pictures are children of the button's content, found by tag, and one is shown at a time.
// Without a like button this does nothing; it doesn't build one.
void KDBaseScene::setLiked(bool liked) {
    if (!likeButton) return;
    engine::Node* content = likeButton->getContent();
    engine::Node* on = content ? content->getChildByTag(KDCornerButtons::LIKE_ON_TAG) : nullptr;
    engine::Node* off = content ? content->getChildByTag(KDCornerButtons::LIKE_OFF_TAG) : nullptr;
    if (!on || !off) return;
    on->setVisible(liked);
    off->setVisible(!liked);
}

bool KDBaseScene::createScrapAndBuildButtons() {
    // These two are measured from the frame's lower left corner and not snapped, so
    // layoutCornerButtons has no need to move them.
    placeCornerButton(scrapButton, KDCornerButtons::createScrapButton(), Vec2(680.0f, 35.0f), false,
                      CORNER_BUTTON_Z);
    placeCornerButton(buildButton, KDCornerButtons::createBuildButton(), Vec2(610.0f, 35.0f), false,
                      CORNER_BUTTON_Z);
    setScrapAndBuildButtonsVisible(true);
    return true;
}

void KDBaseScene::setScrapAndBuildButtonsVisible(bool visible) {
    for (KDButton* button : {scrapButton, buildButton}) {
        if (!button) continue;
        // The build button also needs buildButtonAllowed: when that is false, a call with true
        // shows the scrap button alone.
        const bool shown = visible && (button != buildButton || buildButtonAllowed);
        showCornerButton(button, shown);
        button->setVisible(shown);
    }
}

KDButton* KDBaseScene::createSmallIconButton(const std::string& imageName, const std::string& caption,
                                             const engine::Color3B& captionColor) {
    return KDCornerButtons::createSmallIconButton(imageName, caption, captionColor);
}

// Leaves room for the hint button, or else the like button, in the same corner. In a frame of 800
// by 600 with a hint button 60 high the place is (776, 516); with neither button it is (776, 576).
// A hint button counts even while it is hidden.
Vec2 KDBaseScene::recordButtonPosition() const {
    const Size& frame = frameLayer->getContentSize();
    const float above = hintButton   ? hintButton->getContentSize().height
                        : likeButton ? likeButton->getContentSize().height
                                     : 0.0f;
    return Vec2(frame.width - 24.0f, frame.height - 24.0f - above);
}

// Both buttons are put in one place and are both in view until setScreenRecording moves one of
// them away.
bool KDBaseScene::createScreenRecordButtons() {
    const Vec2 position = recordButtonPosition();
    placeCornerButton(recordStopButton,
                      createSmallIconButton("program_button_screen_record_stop.png", translate("Stop"),
                                            engine::Color3B::WHITE),
                      position, true, RECORD_BUTTON_Z);
    placeCornerButton(recordStartButton,
                      createSmallIconButton("program_button_screen_record_start.png", translate("Screen"),
                                            engine::Color3B(255, 190, 90)),
                      position, true, RECORD_BUTTON_Z);
    return true;
}

void KDBaseScene::setScreenRecording(bool recording) {
    if (!recordStartButton || !recordStopButton) createScreenRecordButtons();
    screenRecording = recording;
    showCornerButton(recordStartButton, !recording);
    showCornerButton(recordStopButton, recording);
    // The pulse is stopped and the scale reset before a new one starts, so that repeated calls
    // don't pile up pulses and a stop in mid-pulse doesn't leave the button enlarged.
    recordStopButton->stopAllActions();
    recordStopButton->setScale(1.0f);
    if (recording) {
        // One round takes 3 seconds: a wait of 2.6, a springy growth to 1.05 in 0.4, then a jump
        // back to normal size in no time.
        recordStopButton->runAction(engine::RepeatForever::create(engine::Sequence::create(
            engine::DelayTime::create(2.6f),
            engine::EaseElasticOut::create(engine::ScaleTo::create(0.4f, 1.05f), 0.2f),
            engine::ScaleTo::create(0.0f, 1.0f))));
    }
}

// Replaces any earlier panel. The new one starts afresh, so name, count and text have to be set
// again.
bool KDBaseScene::createStatusPanel(const std::string& iconName) {
    if (statusPanel) statusPanel->removeFromParent();
    statusPanel = KDStatusPanel::create(iconName);
    statusPanel->setPosition(10.0f, frameLayer->getContentSize().height);
    statusPanel->setVisible(true);
    frameLayer->addChild(statusPanel, STATUS_PANEL_Z);
    return true;
}

// Like the two setters below, makes a panel when there is none, so they may be called in any
// order.
void KDBaseScene::setStatusName(const std::string& text) {
    if (!statusPanel) createStatusPanel("");
    statusPanel->setName(text);
}

void KDBaseScene::setStatusCount(int32_t count) {
    if (!statusPanel) createStatusPanel("");
    statusPanel->setCount(count);
}

void KDBaseScene::setStatusText(const std::string& text) {
    if (!statusPanel) createStatusPanel("");
    statusPanel->setText(text);
}

bool KDBaseScene::createHighlightOverlay() {
    if (highlightDimLayer) highlightDimLayer->removeFromParent();
    const Size frame = frameLayer->getContentSize();
    // Black at 128 of 255 darkens the frame by about half. The drawing is a child of this layer,
    // so removing the layer takes the drawing with it, and both fields must be renewed together.
    highlightDimLayer = engine::LayerColor::create(engine::Color4B(0, 0, 0, 128), frame.width, frame.height);
    highlightDrawing = engine::DrawNode::create(2.0f);
    highlightDrawing->setBlendFunc(engine::BlendMode::HIGHLIGHT);
    highlightDimLayer->addChild(highlightDrawing);
    frameLayer->addChild(highlightDimLayer, HIGHLIGHT_Z);
    highlightDimLayer->setVisible(false);
    return true;
}

void KDBaseScene::captureScene(const CaptureCallback& callback) {
    // One capture runs at a time: a request made while another is pending is dropped, and its
    // callback is never called.
    if (captureCallback) return;
    captureCallback = callback;
    const Size& size = getContentSize();
    engine::RenderTexture* texture =
        engine::RenderTexture::create(static_cast<int>(size.width), static_cast<int>(size.height));
    if (!texture) {
        // Without a texture the callback is dropped uncalled, but the field must be cleared, or
        // later captures would be refused.
        captureCallback = nullptr;
        return;
    }
    texture->begin();
    const engine::AffineTransform parentTransform =
        getParent() ? getParent()->getNodeToWorldTransform() : engine::AffineTransform::IDENTITY;
    visit(engine::Renderer::getCurrent(), parentTransform, 0);
    texture->end();
    texture->retain();
    // The scene is kept until the frame has been drawn, so that the callback never outlives it.
    retain();
    engine::Director::getInstance()->runAfterFrame([this, texture]() {
        // The callback is moved out and the field cleared before it runs, so the callback may
        // itself ask for another capture. It must retain the texture to keep it, since the
        // reference held here is released right after.
        CaptureCallback pending = std::move(captureCallback);
        captureCallback = nullptr;
        if (pending) pending(texture);
        texture->release();
        // Has to stay last: it may free the scene, and no member may be used after that.
        release();
    });
}

// Shows the text for 5 seconds, fades it and removes the balloon after 5.5 seconds in total. The
// parent must not be null. The answer is null when no balloon could be made, and callers shouldn't
// keep the pointer beyond the balloon's removal.
engine::Node* KDBaseScene::showSpeechBubble(engine::Node* parent, const std::string& text) {
    engine::Node* balloon = createSpeechBalloon(parent, text, 20, 1.0f);
    if (!balloon) return nullptr;
    balloon->setName("speech");
    parent->addChild(balloon);
    balloon->runAction(engine::Sequence::create(
        engine::DelayTime::create(SPEECH_SECONDS), engine::CallFunc::create([balloon]() {
            // The pattern visits the nodes below the balloon at any depth, so each part fades by
            // its own action; returning false continues the search. The fade takes 0.3 of the 0.5
            // seconds left before removal.
            balloon->enumerateChildren("//.*", [](engine::Node* node) {
                node->runAction(engine::FadeOut::create(0.3f));
                return false;
            });
        }),
        engine::DelayTime::create(0.5f), engine::RemoveSelf::create()));
    return balloon;
}

// Takes over a newly made screen that has not been autoreleased. When init fails the screen is
// deleted and null returned, so the caller must not touch its pointer again. Otherwise the engine
// scene holds the screen once it is added as a child, and the autorelease gives up the creator's
// reference.
engine::Scene* KDBaseScene::wrapInScene(KDBaseScene* newScreen) {
    if (!newScreen->init()) {
        delete newScreen;
        return nullptr;
    }
    newScreen->autorelease();
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(newScreen);
    return scene;
}
