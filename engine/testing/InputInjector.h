// InputInjector: input for tests, in design points (y up), delivered at once through the director's
// EventDispatcher exactly as the window would deliver it. Adds one-call gestures (tap, click, drag,
// key press) to the InputRouter it is. Make one per test; main thread only.
#pragma once
#include <string>

#include "engine/events/InputRouter.h"

namespace engine {

class InputInjector : public InputRouter {
public:
    void touchBegan(int id, const Vec2& location) { handleTouches(EventTouch::EventCode::BEGAN, {{id, location}}); }
    void touchMoved(int id, const Vec2& location) { handleTouches(EventTouch::EventCode::MOVED, {{id, location}}); }
    void touchEnded(int id, const Vec2& location) { handleTouches(EventTouch::EventCode::ENDED, {{id, location}}); }
    void touchCancelled(int id, const Vec2& location) {
        handleTouches(EventTouch::EventCode::CANCELLED, {{id, location}});
    }
    // Began then ended at one point.
    void tap(const Vec2& location, int id = 1);
    // Began at `from`, `steps` moves evenly to `to`, ended at `to`.
    void drag(const Vec2& from, const Vec2& to, int steps = 4, int id = 1);

    // Down then up; the left button also taps as touch 0.
    void click(const Vec2& location, EventMouse::MouseButton button = EventMouse::MouseButton::BUTTON_LEFT);
    // One wheel step per unit; positive turns the wheel towards the user.
    void scroll(const Vec2& location, float scrollY) { handleMouseScroll(location, 0.0f, scrollY); }

    // modifiers: EventKeyboard::Modifier bits held with the key.
    void keyPressed(EventKeyboard::KeyCode keyCode, unsigned modifiers = EventKeyboard::MODIFIER_NONE) {
        handleKey(keyCode, true, modifiers);
    }
    void keyReleased(EventKeyboard::KeyCode keyCode, unsigned modifiers = EventKeyboard::MODIFIER_NONE) {
        handleKey(keyCode, false, modifiers);
    }
    // Pressed then released.
    void pressKey(EventKeyboard::KeyCode keyCode, unsigned modifiers = EventKeyboard::MODIFIER_NONE);

    void customEvent(const std::string& eventName, void* userData = nullptr);
};

}  // namespace engine
