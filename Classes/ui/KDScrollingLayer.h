// KDScrollingLayer: the one scrolling widget. A clipped view over `container`, the layer that holds the
// scrolled content (content goes at negative y: container coordinates start at the view's top-left).
// Drags move the container, releases fling it with inertia, pulls past the content's edges meet a
// rubber band and spring back; two fingers or the wheel zoom it when zoomable, the wheel scrolls it
// otherwise. Owners set the public fields directly after create and may implement
// KDScrollingLayerDelegate to follow moves or take touches. `activeScrollingLayer` names the layer
// holding the current touch sequence; every other layer ignores touches meanwhile. Main thread only.
#pragma once
#include <cstdint>
#include <deque>
#include <vector>

#include "engine/base/Color4B.h"
#include "engine/base/Rect.h"
#include "ui/KDClippingLayer.h"

class KDScrollingLayerDelegate;

namespace engine {
class Event;
class EventListenerMouse;
class EventListenerTouchAllAtOnce;
class EventListenerTouchOneByOne;
class EventMouse;
class LayerColor;
class Layer;
class Sprite;
class Touch;
}  // namespace engine

class KDScrollingLayer : public KDClippingLayer {
public:
    enum State {
        IDLE = 1001,         // no touch
        DRAGGING = 1002,     // the first touch moves the content
        RESIZING = 1003,     // the touch drags the pull tab
        PINCHING = 1004,     // two touches zoom
        PINCH_ENDED = 1005,  // one of the two pinch touches was lifted
        DELEGATED = 1006,    // the delegate took the touch
    };

    // Autoreleased layer of that view size.
    static KDScrollingLayer* create(float width, float height);
    ~KDScrollingLayer() override;

    bool init() override;
    void setContentSize(const engine::Size& size) override;
    void update(float dt) override;

    void setZoomable(bool zoomable);
    bool isZoomable() const { return zoomable; }
    void setBackgroundColor(const engine::Color4B& color);
    // Animates the container so that contentPoint (container coordinates) lies under viewPoint (layer
    // coordinates); not clamped.
    void scrollToPoint(const engine::Vec2& viewPoint, const engine::Vec2& contentPoint, float duration);
    // Animates the container by delta, clamped to the content's limits.
    void scrollBy(const engine::Vec2& delta, float duration);
    // Back to the state of a new layer, with the container at (0, 0); owners call it before refilling.
    void reset();
    // True while the content moves by inertia, or while a touch has moved more than 32 points along an
    // enabled axis: tap handlers of the content ignore a release then.
    bool isScrolling() const;
    // Starts a pinch with the touch as the second finger.
    void beginPinch(engine::Touch* touch);

    // Container positions at which the content's edges meet the view's edges.
    float leftLimit() const;
    float rightLimit() const;
    float topLimit() const;
    float bottomLimit() const;

    bool handleTouchBegan(engine::Touch* touch, engine::Event* event);
    void handleTouchMoved(engine::Touch* touch, engine::Event* event);
    void handleTouchEnded(engine::Touch* touch, engine::Event* event);
    void handleTouchCancelled(engine::Touch* touch, engine::Event* event);
    void handleTouchesBegan(const std::vector<engine::Touch*>& touches, engine::Event* event);
    void handleTouchesMoved(const std::vector<engine::Touch*>& touches, engine::Event* event);
    void handleTouchesEnded(const std::vector<engine::Touch*>& touches, engine::Event* event);
    void handleTouchesCancelled(const std::vector<engine::Touch*>& touches, engine::Event* event);
    void handleMouseScroll(engine::EventMouse* event);

    struct Sample {
        engine::Vec2 point;
        int32_t frame = 0;
    };

    engine::LayerColor* background = nullptr;
    engine::Layer* container = nullptr;
    engine::Sprite* pullTab = nullptr;
    engine::Rect contentBounds;  // origin = content's left and TOP edge in container coordinates
    bool scrollsHorizontally = false;
    bool scrollsVertically = true;
    bool hasPullTab = false;
    bool zoomable = false;
    bool unbounded = false;  // no rubber band and no spring back
    float minScale = 0.3f;
    float maxScale = 2.0f;
    float pinchStartScale = 1.0f;
    engine::Vec2 zoomAnchor;
    int64_t lastWheelTime = 0;
    int32_t touchCount = 0;
    int32_t firstTouchId = -1;
    int32_t secondTouchId = -1;
    engine::Vec2 touchStartPoint;
    engine::Vec2 pinchStartPoints[2];
    engine::Vec2 lastPoints[2];
    std::deque<Sample> samples;  // of the first touch, oldest first, at most 5
    uint32_t frameCount = 0;
    uint32_t lastSampleFrame = 0;
    engine::Vec2 velocity;  // points per frame
    bool settleEnabled = false;
    bool claimsTouchOwner = true;
    State state = IDLE;
    KDScrollingLayerDelegate* delegate = nullptr;
    engine::EventListenerTouchOneByOne* touchListener = nullptr;
    engine::EventListenerTouchAllAtOnce* touchesListener = nullptr;
    engine::EventListenerMouse* mouseListener = nullptr;

protected:
    KDScrollingLayer() = default;

private:
    bool isShownInTree() const;
    void addSample(const engine::Vec2& point);
    void endSequenceIfDone();
    void runScroll(const engine::Vec2& target, float duration);
    void notifyScrolled();
    float clampScale(float scale) const;
};

// The scrolling layer holding the current touch sequence, or null.
inline KDScrollingLayer* activeScrollingLayer = nullptr;
