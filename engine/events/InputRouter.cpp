/*
 * Turns input into events that live on the stack for one dispatch call. Touch phases go through
 * handleTouches, which looks each id up in _touches, the map that owns one reference per touch
 * that is down. The left button takes the same path as MOUSE_TOUCH_ID before its mouse event, with
 * _leftButtonDown deciding whether that touch is active. Every mouse event also moves _cursor on,
 * which gives the next one its previous location.
 */
#include "engine/events/InputRouter.h"

#include "engine/base/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/Touch.h"

namespace engine {
namespace {

void dispatch(Event* event) { Director::getInstance()->getEventDispatcher()->dispatchEvent(event); }

}  // namespace

InputRouter::~InputRouter() {
    for (auto& entry : _touches) entry.second->release();
}

void InputRouter::handleTouches(EventTouch::EventCode code, const std::vector<TouchPoint>& points) {
    std::vector<Touch*> touches;
    for (const TouchPoint& point : points) {
        auto it = _touches.find(point.id);
        if (code == EventTouch::EventCode::BEGAN) {
            // Overwriting the entry of an id that is already down would lose the map's reference
            // to its Touch.
            if (it != _touches.end()) continue;
            auto* touch = new Touch();
            touch->setTouchInfo(point.id, point.location.x, point.location.y);
            // The reference that came with new now belongs to the map; it is released when the
            // touch ends, or in the destructor.
            _touches[point.id] = touch;
            touches.push_back(touch);
        } else {
            if (it == _touches.end()) continue;
            it->second->setTouchInfo(point.id, point.location.x, point.location.y);
            touches.push_back(it->second);
        }
    }
    if (touches.empty()) return;
    for (Touch* touch : touches) touch->retain();  // the phase keeps its touches alive to the end
    // The map lets go before the dispatch, so a handler of the ended phase already finds these
    // touches gone from the active count. The retain above is what keeps the pointers valid until
    // the last line.
    if (code == EventTouch::EventCode::ENDED || code == EventTouch::EventCode::CANCELLED) {
        for (Touch* touch : touches) {
            _touches.erase(touch->getID());
            touch->release();
        }
    }
    EventTouch event;
    event.setEventCode(code);
    event.setTouches(touches);
    dispatch(&event);
    for (Touch* touch : touches) touch->release();
}

void InputRouter::cancelAllTouches() {
    // The points are copied first because handleTouches erases from _touches. Each touch is
    // cancelled where it last was, so its delta is zero.
    std::vector<TouchPoint> points;
    for (const auto& entry : _touches) points.push_back({entry.first, entry.second->getLocation()});
    handleTouches(EventTouch::EventCode::CANCELLED, points);
    // With the flag cleared, a later release of the left button sends only its mouse event and no
    // second end of the touch.
    _leftButtonDown = false;
}

void InputRouter::handleMouseDown(EventMouse::MouseButton button, const Vec2& location) {
    if (button == EventMouse::MouseButton::BUTTON_LEFT && !_leftButtonDown) {
        _leftButtonDown = true;
        handleTouches(EventTouch::EventCode::BEGAN, {{MOUSE_TOUCH_ID, location}});
    }
    dispatchMouse(EventMouse::MouseEventType::MOUSE_DOWN, button, location);
}

void InputRouter::handleMouseUp(EventMouse::MouseButton button, const Vec2& location) {
    if (button == EventMouse::MouseButton::BUTTON_LEFT && _leftButtonDown) {
        _leftButtonDown = false;
        handleTouches(EventTouch::EventCode::ENDED, {{MOUSE_TOUCH_ID, location}});
    }
    dispatchMouse(EventMouse::MouseEventType::MOUSE_UP, button, location);
}

void InputRouter::handleMouseMove(const Vec2& location) {
    // Without the left button held, a move is only a mouse event; there is no hovering touch.
    if (_leftButtonDown) handleTouches(EventTouch::EventCode::MOVED, {{MOUSE_TOUCH_ID, location}});
    dispatchMouse(EventMouse::MouseEventType::MOUSE_MOVE, EventMouse::MouseButton::BUTTON_UNSET, location);
}

void InputRouter::handleMouseScroll(const Vec2& location, float scrollX, float scrollY) {
    EventMouse event(EventMouse::MouseEventType::MOUSE_SCROLL);
    event.setCursorPosition(location, _cursor);
    event.setScrollData(scrollX, scrollY);
    _cursor = location;
    dispatch(&event);
}

void InputRouter::dispatchMouse(EventMouse::MouseEventType type, EventMouse::MouseButton button,
                                const Vec2& location) {
    EventMouse event(type);
    event.setCursorPosition(location, _cursor);
    event.setMouseButton(button);
    // The cursor moves on before the dispatch, so input routed from inside a handler sees this
    // location as the previous one.
    _cursor = location;
    dispatch(&event);
}

void InputRouter::handleKey(EventKeyboard::KeyCode keyCode, bool isPressed, unsigned modifiers) {
    EventKeyboard event(keyCode, isPressed, modifiers);
    dispatch(&event);
}

}  // namespace engine
