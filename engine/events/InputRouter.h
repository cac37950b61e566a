// InputRouter: turns pointer, wheel and key input, already in design points (y up), into engine events
// on the director's EventDispatcher. It keeps one Touch per active id so listeners see one object from
// began to ended. The left mouse button is also touch 0 (its touch phase goes out before the mouse
// event), so finger ids given to it must not be 0. Used by the window and by InputInjector in tests.
#pragma once
#include <cstddef>
#include <map>
#include <vector>

#include "engine/base/Vec2.h"
#include "engine/events/EventKeyboard.h"
#include "engine/events/EventMouse.h"
#include "engine/events/EventTouch.h"

namespace engine {

class Touch;

class InputRouter {
public:
    static constexpr int MOUSE_TOUCH_ID = 0;

    struct TouchPoint {
        int id;
        Vec2 location;
    };

    InputRouter() = default;
    ~InputRouter();
    InputRouter(const InputRouter&) = delete;
    InputRouter& operator=(const InputRouter&) = delete;

    // One event for the points of one phase. Began ignores ids already down; the other phases ignore
    // ids that are not down. Nothing is dispatched when no point is left.
    void handleTouches(EventTouch::EventCode code, const std::vector<TouchPoint>& points);
    void cancelAllTouches();

    void handleMouseDown(EventMouse::MouseButton button, const Vec2& location);
    void handleMouseUp(EventMouse::MouseButton button, const Vec2& location);
    void handleMouseMove(const Vec2& location);
    // scrollY > 0: the wheel turned towards the user.
    void handleMouseScroll(const Vec2& location, float scrollX, float scrollY);

    // modifiers: EventKeyboard::Modifier bits held with the key.
    void handleKey(EventKeyboard::KeyCode keyCode, bool isPressed, unsigned modifiers = EventKeyboard::MODIFIER_NONE);

    size_t getActiveTouchCount() const { return _touches.size(); }
    // A touch or the left button is down: a press is going on, which may be timed by frames.
    bool isPressing() const { return !_touches.empty() || _leftButtonDown; }

private:
    void dispatchMouse(EventMouse::MouseEventType type, EventMouse::MouseButton button, const Vec2& location);

    std::map<int, Touch*> _touches;  // retained
    Vec2 _cursor;
    bool _leftButtonDown = false;
};

}  // namespace engine
