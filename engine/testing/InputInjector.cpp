/*
 * Builds gestures by calling the single-event methods in order, while custom events go straight to
 * the director's dispatcher.
 */
#include "engine/testing/InputInjector.h"

#include "engine/base/Director.h"
#include "engine/events/EventDispatcher.h"

namespace engine {

void InputInjector::tap(const Vec2& location, int id) {
    touchBegan(id, location);
    touchEnded(id, location);
}

void InputInjector::drag(const Vec2& from, const Vec2& to, int steps, int id) {
    touchBegan(id, from);
    // With 4 steps the moves land at 0.25, 0.5, 0.75 and 1.0 of the way; the cast prevents integer
    // division, and zero steps skips the loop, so nothing divides by zero.
    for (int i = 1; i <= steps; ++i) touchMoved(id, from + (to - from) * (static_cast<float>(i) / steps));
    touchEnded(id, to);
}

void InputInjector::click(const Vec2& location, EventMouse::MouseButton button) {
    handleMouseDown(button, location);
    handleMouseUp(button, location);
}

void InputInjector::pressKey(EventKeyboard::KeyCode keyCode, unsigned modifiers) {
    keyPressed(keyCode, modifiers);
    keyReleased(keyCode, modifiers);
}

void InputInjector::customEvent(const std::string& eventName, void* userData) {
    Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(eventName, userData);
}

}  // namespace engine
