/*
 * Moves a container node inside a clipped view by drag, fling, pinch and wheel. A touch picks a
 * state when it begins (dragging, resizing by the pull tab, or left to the delegate), moves act on
 * that state, and the end of a drag can leave a velocity. update runs once a frame and lets that
 * velocity fade or pulls the container back inside its limits. activeScrollingLayer, shared by the
 * layers, keeps a touch sequence with one layer until endSequenceIfDone gives it up. The limits
 * depend on view size, contentBounds and container scale, so they are computed on use.
 */
#include "ui/KDScrollingLayer.h"

#include <algorithm>
#include <cmath>

#include "engine/2d/Layer.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/MoveTo.h"
#include "engine/actions/Sequence.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerMouse.h"
#include "engine/events/EventListenerTouchAllAtOnce.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/events/EventMouse.h"
#include "engine/events/Touch.h"
#include "foundation/KDLog.h"
#include "foundation/KDTimeUtils.h"
#include "ui/KDScrollingLayerDelegate.h"
#include "ui/KDSpriteUtils.h"
#include "ui/KDTouchOwner.h"

using engine::Size;
using engine::Touch;
using engine::Vec2;

namespace {

constexpr int SCROLL_ACTION_TAG = 20000;
constexpr size_t MAX_SAMPLES = 5;
// Samples older than this many frames at release do not count, so a finger that rested before
// lifting leaves no fling.
constexpr int FLING_WINDOW_FRAMES = 5;
constexpr float TAP_SLOP = 32.0f;
constexpr float RUBBER_BAND_DISTANCE = 10.0f;
constexpr float SPRING_DIVISOR = 5.0f;
constexpr float DECAY = 0.4f;
constexpr float REST_SPEED = 0.1f;
constexpr float PULL_TAB_MARGIN = 16.0f;
constexpr float PULL_TAB_DROP = 10.0f;
constexpr float MIN_RESIZE_WIDTH = 10.0f;
constexpr float WHEEL_ZOOM_STEP = 0.1f;
constexpr float WHEEL_SCROLL_STEP = 20.0f;
constexpr int64_t WHEEL_REANCHOR_MILLIS = 1000;

// Takes a fixed 0.4 off the speed and snaps to 0 below 0.1, which also stops a small speed from
// changing sign: 2.0 becomes 1.6, while 0.3 would become -0.1 and gives 0.
float decay(float v) {
    if (v > 0) {
        v -= DECAY;
        return v < REST_SPEED ? 0.0f : v;
    }
    if (v < 0) {
        v += DECAY;
        return v > -REST_SPEED ? 0.0f : v;
    }
    return 0.0f;
}

// The finger's move reduced by how far the container already lies beyond each limit.
float rubberBand(float d, float pos, float upperLimit, float lowerLimit) {
    // At 10 units past a limit the divisor is 2, so a move of 12 counts as 6; at 20 past it is 3
    // and the move counts as 4.
    if (pos > upperLimit) d = d / (1 + (pos - upperLimit) / RUBBER_BAND_DISTANCE);
    if (pos < lowerLimit) d = d / (1 + (lowerLimit - pos) / RUBBER_BAND_DISTANCE);
    return d;
}

Touch* findTouch(const std::vector<Touch*>& touches, int id) {
    if (id < 0) return nullptr;
    for (Touch* touch : touches) {
        if (touch && touch->getID() == id) return touch;
    }
    return nullptr;
}

}  // namespace

KDScrollingLayer* KDScrollingLayer::create(float width, float height) {
    auto* layer = new KDScrollingLayer();
    // Handed to the autorelease pool at once, so the early returns need no delete. The size is set
    // before init(), which places the container and the pull tab from it.
    layer->autorelease();
    if (!layer->engine::Layer::init()) return nullptr;
    layer->setContentSize(Size(width, height));
    if (!layer->init()) return nullptr;
    return layer;
}

// Both shared pointers are cleared if they name this layer; a stale value would make other layers
// refuse touches. The listeners were retained in init, so they are removed from the dispatcher and
// released here.
KDScrollingLayer::~KDScrollingLayer() {
    if (activeScrollingLayer == this) activeScrollingLayer = nullptr;
    if (touchOwner == this) touchOwner = nullptr;
    if (container) container->removeFromParent();
    if (pullTab) pullTab->removeFromParent();
    engine::EventDispatcher* dispatcher = getEventDispatcher();
    for (engine::EventListener* listener :
         {static_cast<engine::EventListener*>(touchListener), static_cast<engine::EventListener*>(touchesListener),
          static_cast<engine::EventListener*>(mouseListener)}) {
        if (!listener) continue;
        if (dispatcher) dispatcher->removeEventListener(listener);
        listener->release();
    }
}

bool KDScrollingLayer::init() {
    setAnchorPoint(Vec2::ZERO);
    const Size& view = getContentSize();

    container = engine::Layer::create();
    container->setContentSize(Size::ZERO);
    container->setAnchorPoint(Vec2::ZERO);
    container->setPosition(0, view.height);
    addChild(container, 1);

    touchListener = engine::EventListenerTouchOneByOne::create();
    touchListener->retain();
    touchListener->setSwallowTouches(false);
    touchListener->onTouchBegan = [this](Touch* t, engine::Event* e) { return handleTouchBegan(t, e); };
    touchListener->onTouchMoved = [this](Touch* t, engine::Event* e) { handleTouchMoved(t, e); };
    touchListener->onTouchEnded = [this](Touch* t, engine::Event* e) { handleTouchEnded(t, e); };
    touchListener->onTouchCancelled = [this](Touch* t, engine::Event* e) { handleTouchCancelled(t, e); };

    touchesListener = engine::EventListenerTouchAllAtOnce::create();
    touchesListener->retain();
    touchesListener->onTouchesBegan = [this](const std::vector<Touch*>& t, engine::Event* e) {
        handleTouchesBegan(t, e);
    };
    touchesListener->onTouchesMoved = [this](const std::vector<Touch*>& t, engine::Event* e) {
        handleTouchesMoved(t, e);
    };
    touchesListener->onTouchesEnded = [this](const std::vector<Touch*>& t, engine::Event* e) {
        handleTouchesEnded(t, e);
    };
    touchesListener->onTouchesCancelled = [this](const std::vector<Touch*>& t, engine::Event* e) {
        handleTouchesCancelled(t, e);
    };

    mouseListener = engine::EventListenerMouse::create();
    mouseListener->retain();
    mouseListener->onMouseScroll = [this](engine::EventMouse* e) { handleMouseScroll(e); };

    setZoomable(zoomable);

    if (hasPullTab) {
        pullTab = createSprite("program_pull_tab.png");
        if (pullTab) {
            pullTab->setFlippedX(true);
            pullTab->setAnchorPoint(Vec2::ANCHOR_TOP_RIGHT);
            pullTab->setPosition(view.width, view.height - PULL_TAB_DROP);
            addChild(pullTab, 2);
        }
    }
    scheduleUpdate();
    return true;
}

// The one-by-one listener and the all-at-once one feed the same drag code, so just one of them is
// registered; with both, a finger would be handled twice. Removal does not destroy them because
// init retained them.
void KDScrollingLayer::setZoomable(bool zoom) {
    zoomable = zoom;
    engine::EventDispatcher* dispatcher = getEventDispatcher();
    if (!dispatcher) return;
    dispatcher->removeEventListener(touchListener);
    dispatcher->removeEventListener(touchesListener);
    dispatcher->removeEventListener(mouseListener);
    if (zoomable) {
        dispatcher->addEventListenerWithSceneGraphPriority(touchesListener, this);
    } else {
        dispatcher->addEventListenerWithSceneGraphPriority(touchListener, this);
    }
    dispatcher->addEventListenerWithSceneGraphPriority(mouseListener, this);
}

void KDScrollingLayer::setContentSize(const Size& size) {
    KDClippingLayer::setContentSize(size);
    if (pullTab) pullTab->setPosition(size.width, size.height - PULL_TAB_DROP);
    if (background) background->setContentSize(size);
}

void KDScrollingLayer::setBackgroundColor(const engine::Color4B& color) {
    if (background) background->removeFromParent();
    const Size& view = getContentSize();
    background = engine::LayerColor::create(color, view.width, view.height);
    addChild(background, -1);
}

// Container x at which the content's left edge meets the view's. For a view of 200 x 300, bounds
// (0, 0, 500, 800) and scale 1 the limits are left 0, right -300, top 300 and bottom 800, so x
// runs from -300 to 0 and y from 300 to 800.
float KDScrollingLayer::leftLimit() const { return -contentBounds.origin.x * container->getScale(); }

float KDScrollingLayer::rightLimit() const {
    return getContentSize().width - (contentBounds.origin.x + contentBounds.size.width) * container->getScale();
}

float KDScrollingLayer::topLimit() const {
    return getContentSize().height - contentBounds.origin.y * container->getScale();
}

float KDScrollingLayer::bottomLimit() const {
    return (contentBounds.size.height - contentBounds.origin.y) * container->getScale();
}

void KDScrollingLayer::update(float) {
    // Counted even when nothing settles, since touch samples are stamped and limited by this frame
    // number.
    ++frameCount;
    if (!settleEnabled || state == DRAGGING || state == PINCHING) return;

    Vec2 pos = container->getPosition();
    float vx = velocity.x;
    float vy = velocity.y;
    if (!unbounded) {
        if (scrollsHorizontally) {
            if (pos.x >= leftLimit()) {
                // At or past a limit the spring replaces the fling speed: 50 units out gives a
                // speed of 10, or 9.6 after decay. The left and top limits are tested first, so
                // content smaller than the view comes to rest by those edges.
                vx = (leftLimit() - pos.x) / SPRING_DIVISOR;
            } else if (pos.x <= rightLimit()) {
                vx = (rightLimit() - pos.x) / SPRING_DIVISOR;
            }
        }
        if (scrollsVertically) {
            if (pos.y <= topLimit()) {
                vy = (topLimit() - pos.y) / SPRING_DIVISOR;
            } else if (pos.y >= bottomLimit()) {
                vy = (bottomLimit() - pos.y) / SPRING_DIVISOR;
            }
        }
    }
    vx = decay(vx);
    vy = decay(vy);
    velocity = Vec2(vx, vy);
    if (vx == 0 && vy == 0) return;
    if (!scrollsHorizontally && !scrollsVertically) return;
    if (scrollsHorizontally) pos.x += vx;
    if (scrollsVertically) pos.y += vy;
    container->setPosition(pos);
    notifyScrolled();
}

void KDScrollingLayer::notifyScrolled() {
    if (delegate) delegate->onScrollingLayerScrolled(this);
}

bool KDScrollingLayer::isShownInTree() const {
    for (const engine::Node* node = this; node; node = node->getParent()) {
        if (!node->isVisible()) return false;
    }
    return true;
}

void KDScrollingLayer::addSample(const Vec2& point) {
    samples.push_back(Sample{point, int32_t(frameCount)});
    while (samples.size() > MAX_SAMPLES) samples.pop_front();
    lastSampleFrame = frameCount;
}

// A finger is refused while another layer runs a touch sequence or something else owns the
// touches, and when it lands on a part that is hidden or clipped.
bool KDScrollingLayer::handleTouchBegan(Touch* touch, engine::Event*) {
    if (!touch || !isShownInTree()) return false;
    if (touchOwner && touchOwner != this) return false;
    if (activeScrollingLayer && activeScrollingLayer != this) return false;
    if (!isPointVisible(touch->getLocation())) return false;

    if (claimsTouchOwner) touchOwner = this;
    settleEnabled = true;
    touchCount = 1;
    firstTouchId = touch->getID();
    activeScrollingLayer = this;
    const Vec2 p = convertTouchToNodeSpace(touch);
    touchStartPoint = p;
    lastPoints[0] = p;

    if (pullTab) {
        // The tab is anchored at its top right corner, so its area runs left and down from its
        // position, widened by 16 on each side: a tab 20 wide at x = 200 accepts 164 to 216.
        const Vec2 tab = pullTab->getPosition();
        const Size tabSize = pullTab->getContentSize();
        if (tab.x - tabSize.width - PULL_TAB_MARGIN <= p.x && p.x <= tab.x + PULL_TAB_MARGIN &&
            tab.y - tabSize.height - PULL_TAB_MARGIN <= p.y && p.y <= tab.y + PULL_TAB_MARGIN) {
            state = RESIZING;
            samples.clear();
            return true;
        }
    }
    if (delegate && delegate->onScrollingLayerTouchBegan(this, touch)) {
        state = DELEGATED;
        return true;
    }
    addSample(p);
    state = DRAGGING;
    return true;
}

void KDScrollingLayer::handleTouchMoved(Touch* touch, engine::Event*) {
    if (!touch || state == IDLE) return;
    if (activeScrollingLayer && activeScrollingLayer != this) return;

    // The delegate can also take over in the middle of a drag, after which moves no longer scroll
    // the container.
    if (state != RESIZING && delegate && delegate->onScrollingLayerTouchMoved(this, touch)) state = DELEGATED;

    // Measured in the layer's space, not the container's, so moving the container does not disturb
    // the next difference.
    const Vec2 q = convertTouchToNodeSpace(touch);
    const Vec2 last = lastPoints[0];
    if (state == DRAGGING && (scrollsHorizontally || scrollsVertically)) {
        Vec2 pos = container->getPosition();
        if (scrollsHorizontally) {
            float d = q.x - last.x;
            if (!unbounded) d = rubberBand(d, pos.x, leftLimit(), rightLimit());
            pos.x += d;
        }
        if (scrollsVertically) {
            float d = q.y - last.y;
            if (!unbounded) d = rubberBand(d, pos.y, bottomLimit(), topLimit());
            pos.y += d;
        }
        container->setPosition(pos);
        notifyScrolled();
    } else if (state == RESIZING) {
        const Size view = getContentSize();
        const float width = view.width + (q.x - last.x);
        if (width > MIN_RESIZE_WIDTH && view.height >= 0) {
            setContentSize(Size(width, view.height));
            if (delegate) delegate->onScrollingLayerResized(this);
        }
    }

    // At most one sample per frame, because the fling speed is a distance per step that update
    // applies per frame; several samples from one frame would make it too small.
    if (frameCount != lastSampleFrame) addSample(q);
    lastPoints[0] = q;
}

void KDScrollingLayer::handleTouchEnded(Touch* touch, engine::Event*) {
    if (!touch || state == IDLE) return;
    if (activeScrollingLayer && activeScrollingLayer != this) return;

    // When called from handleTouchesEnded the count is already lowered and firstTouchId is -1, so
    // the touch is not counted off twice.
    if (touch->getID() == firstTouchId) {
        touchCount -= 1;
        firstTouchId = -1;
    }
    retain();  // a delegate may drop the last reference to the layer
    bool taken = false;
    if (state != RESIZING && delegate) {
        if (state == PINCHING) {
            const Size& view = getContentSize();
            KDLog("ScrollingLayer(%.0fx%.0f): scale=%.1f", view.width, view.height, container->getScale());
        }
        taken = delegate->onScrollingLayerTouchEnded(this, touch);
    }
    if (state == DRAGGING && !taken) {
        // At frame 100 samples from before frame 95 are dropped, though the last one stays. x
        // values 0, 12, 24, 36 give 36 / 3 = 12 units per step; a single sample gives no speed.
        const int64_t oldestAllowed = int64_t(frameCount) - FLING_WINDOW_FRAMES;
        while (samples.size() > 1 && samples.front().frame < oldestAllowed) samples.pop_front();
        velocity = Vec2::ZERO;
        if (samples.size() > 1) {
            const float steps = float(samples.size() - 1);
            if (scrollsHorizontally) velocity.x = (samples.back().point.x - samples.front().point.x) / steps;
            if (scrollsVertically) velocity.y = (samples.back().point.y - samples.front().point.y) / steps;
        }
    }
    endSequenceIfDone();
    release();
}

void KDScrollingLayer::handleTouchCancelled(Touch* touch, engine::Event* event) { handleTouchEnded(touch, event); }

void KDScrollingLayer::endSequenceIfDone() {
    if (touchCount > 0) return;
    touchCount = 0;
    state = IDLE;
    samples.clear();
    if (activeScrollingLayer == this) activeScrollingLayer = nullptr;
}

// A first lone finger goes through handleTouchBegan, with its pull tab and delegate checks. Two
// fingers that land together skip those: the loop makes one a drag and the other turns it into a
// pinch. A third finger is ignored.
void KDScrollingLayer::handleTouchesBegan(const std::vector<Touch*>& touches, engine::Event* event) {
    if (!isShownInTree()) return;
    if (touchOwner && touchOwner != this) return;
    if (activeScrollingLayer && activeScrollingLayer != this) return;
    if (touches.empty() || touches.size() > 2 || touchCount >= 2) return;
    if (state == IDLE) {
        for (Touch* touch : touches) {
            if (!touch || !isPointVisible(touch->getLocation())) return;
        }
        if (claimsTouchOwner) touchOwner = this;
        settleEnabled = true;
        if (touchCount == 0 && touches.size() == 1 && handleTouchBegan(touches[0], event)) return;
    }
    if (claimsTouchOwner) touchOwner = this;
    for (Touch* touch : touches) {
        if (!touch) continue;
        if (touchCount == 0) {
            const Vec2 p = convertTouchToNodeSpace(touch);
            touchStartPoint = p;
            lastPoints[0] = p;
            addSample(p);
            touchCount = 1;
            firstTouchId = touch->getID();
            activeScrollingLayer = this;
            state = DRAGGING;
        } else if (touchCount == 1 && touch->getID() != firstTouchId) {
            if (state == DRAGGING || state == PINCH_ENDED) {
                beginPinch(touch);
                return;
            }
            if (state == DELEGATED && delegate && delegate->onScrollingLayerExtraTouchBegan(this, touch)) return;
        }
    }
}

void KDScrollingLayer::beginPinch(Touch* touch) {
    if (!touch) return;
    if (!zoomable) {
        const Size& view = getContentSize();
        KDLog("ScrollingLayer(%.0fx%.0f): cannot scale", view.width, view.height);
        return;
    }
    pinchStartPoints[0] = lastPoints[0];
    pinchStartPoints[1] = convertTouchToNodeSpace(touch);
    lastPoints[1] = pinchStartPoints[1];
    secondTouchId = touch->getID();
    touchCount = 2;
    pinchStartScale = container->getScale();
    // The content point midway between the fingers, in container space, is fixed here and kept
    // under their midpoint during the pinch.
    const Vec2 middle = (pinchStartPoints[0] + pinchStartPoints[1]) * 0.5f;
    zoomAnchor = container->convertToNodeSpace(convertToWorldSpace(middle));
    state = PINCHING;
}

float KDScrollingLayer::clampScale(float scale) const {
    // std::clamp needs a lower bound that is not above the upper one, so the two scales are sorted
    // first.
    return std::clamp(scale, std::min(minScale, maxScale), std::max(minScale, maxScale));
}

void KDScrollingLayer::handleTouchesMoved(const std::vector<Touch*>& touches, engine::Event* event) {
    if (state == IDLE || state == PINCH_ENDED) return;
    if (activeScrollingLayer && activeScrollingLayer != this) return;
    Touch* first = findTouch(touches, firstTouchId);
    Touch* second = findTouch(touches, secondTouchId);
    // An event lists the touches that moved, so a pinch in which just the second finger moved goes
    // on with the last known point of the first.
    if (first) {
        handleTouchMoved(first, event);
    } else if (!(state == PINCHING && touchCount == 2 && second)) {
        return;
    }
    if (state == PINCHING) {
        const Vec2 p1 = first ? convertTouchToNodeSpace(first) : lastPoints[0];
        const Vec2 p2 = second ? convertTouchToNodeSpace(second) : lastPoints[1];
        const float startDistance = pinchStartPoints[0].getDistance(pinchStartPoints[1]);
        // Two fingers that began at one point give no ratio to zoom by.
        if (startDistance > 0) {
            // Fingers that began 100 apart and are now 150 apart turn a start scale of 1 into 1.5,
            // before clamping. The scale is set first because scrollToPoint computes with the
            // current one.
            container->setScale(clampScale(pinchStartScale * p1.getDistance(p2) / startDistance));
            scrollToPoint((p1 + p2) * 0.5f, zoomAnchor, 0);
        }
    }
    if (second) lastPoints[1] = convertTouchToNodeSpace(second);
}

void KDScrollingLayer::handleTouchesEnded(const std::vector<Touch*>& touches, engine::Event* event) {
    if (state == IDLE) return;
    if (activeScrollingLayer && activeScrollingLayer != this) return;
    const int before = touchCount;
    Touch* endedFirst = nullptr;
    for (Touch* touch : touches) {
        if (!touch) continue;
        if (touch->getID() == firstTouchId) {
            touchCount -= 1;
            firstTouchId = -1;
            endedFirst = touch;
        } else if (touch->getID() == secondTouchId) {
            touchCount -= 1;
            secondTouchId = -1;
        }
    }
    // One finger of a pinch was lifted. If it was the first, the second takes over its slot, so
    // that its own lifting later ends the sequence. If both lift at once, the count is 0 and the
    // normal end below runs.
    if (before == 2 && touchCount == 1 && state == PINCHING) {
        state = PINCH_ENDED;
        if (secondTouchId >= 0) {
            touchStartPoint = pinchStartPoints[1];
            lastPoints[0] = lastPoints[1];
            firstTouchId = secondTouchId;
            secondTouchId = -1;
        }
        return;
    }
    if (endedFirst) handleTouchEnded(endedFirst, event);
}

void KDScrollingLayer::handleTouchesCancelled(const std::vector<Touch*>& touches, engine::Event* event) {
    handleTouchesEnded(touches, event);
}

void KDScrollingLayer::handleMouseScroll(engine::EventMouse* event) {
    if (!event) return;
    if (state != IDLE) {
        KDLog("may conflict mode=%d", int(state));
        return;
    }
    // A hidden list must not take the wheel from what is shown.
    if (!isShownInTree() || !getParent()) return;
    const Vec2 cursor = event->getLocation();
    if (!getBoundingBox().containsPoint(getParent()->convertToNodeSpace(cursor))) return;

    const int64_t now = currentTimeMillis();
    const float s = container->getScale();
    const float scrollY = event->getScrollY();
    if (zoomable) {
        const float target = scrollY > 0 ? s - WHEEL_ZOOM_STEP : scrollY < 0 ? s + WHEEL_ZOOM_STEP : s;
        // Within a burst of wheel events the same content point stays under the cursor; after a
        // pause of more than a second it is taken anew. It has to be read before the scale
        // changes.
        if (now - lastWheelTime > WHEEL_REANCHOR_MILLIS) zoomAnchor = container->convertToNodeSpace(cursor);
        container->setScale(clampScale(target));
        scrollToPoint(convertToNodeSpace(cursor), zoomAnchor, 0);
    } else if (scrollsVertically && scrollY != 0) {
        // Dividing by the scale makes the step of 20 become 40 at scale 0.5. A positive wheel
        // value moves the container up, towards the end of the list.
        scrollBy(Vec2(0, (scrollY > 0 ? WHEEL_SCROLL_STEP : -WHEEL_SCROLL_STEP) / s), 0);
    }
    event->stopPropagation();
    lastWheelTime = now;
}

void KDScrollingLayer::runScroll(const Vec2& target, float duration) {
    // An earlier scroll still running would fight over the position, so it is stopped first. The
    // delegate hears of the new one from this action once, when the move has finished.
    container->stopActionByTag(SCROLL_ACTION_TAG);
    engine::Action* scroll =
        engine::Sequence::create(engine::MoveTo::create(duration, target), engine::CallFunc::create([this] {
                                     notifyScrolled();
                                 }));
    scroll->setTag(SCROLL_ACTION_TAG);
    container->runAction(scroll);
}

void KDScrollingLayer::scrollToPoint(const Vec2& viewPoint, const Vec2& contentPoint, float duration) {
    // A content point shows at position + point * scale. Solved for the position, view point (100,
    // 100), content point (40, -20) and scale 2 give (20, 140). The result is not held to the
    // limits.
    runScroll(viewPoint - contentPoint * container->getScale(), duration);
}

void KDScrollingLayer::scrollBy(const Vec2& delta, float duration) {
    Vec2 target = container->getPosition() + delta;
    // The two limits swap order when the content is smaller than the view, hence the sorting. With
    // y limits 300 and 800, a move of 100 from 750 stops at 800.
    target.x = std::clamp(target.x, std::min(leftLimit(), rightLimit()), std::max(leftLimit(), rightLimit()));
    target.y = std::clamp(target.y, std::min(topLimit(), bottomLimit()), std::max(topLimit(), bottomLimit()));
    runScroll(target, duration);
}

// Puts the container at zero, not at the view's top edge as init does, and leaves its scale alone.
// Settling is off until a touch turns it on again, which keeps update from moving the container in
// between.
void KDScrollingLayer::reset() {
    container->setPosition(Vec2::ZERO);
    contentBounds = engine::Rect();
    state = IDLE;
    touchCount = 0;
    firstTouchId = -1;
    secondTouchId = -1;
    touchStartPoint = Vec2::ZERO;
    lastPoints[0] = Vec2::ZERO;
    samples.clear();
    frameCount = 0;
    lastSampleFrame = 0;
    velocity = Vec2::ZERO;
    settleEnabled = false;
}

// Tells a scroll from a tap: a remaining speed above 1 per frame counts at once, otherwise the
// finger must have gone more than 32 units from its start on an axis that scrolls, so exactly 32
// does not count.
bool KDScrollingLayer::isScrolling() const {
    if (velocity.x < -1 || velocity.x > 1 || velocity.y < -1 || velocity.y > 1) return true;
    if (touchCount < 1) return false;
    const Vec2 moved = lastPoints[0] - touchStartPoint;
    if (scrollsHorizontally && std::fabs(moved.x) > TAP_SLOP) return true;
    if (scrollsVertically && std::fabs(moved.y) > TAP_SLOP) return true;
    return false;
}
