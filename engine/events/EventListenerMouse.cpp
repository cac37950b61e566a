/*
 * Routes each mouse event to the one callback that fits its type; callbacks left unset ignore
 * their events.
 */
#include "engine/events/EventListenerMouse.h"

#include "engine/events/EventMouse.h"

namespace engine {

const EventListener::ListenerID EventListenerMouse::LISTENER_ID = "engine.mouse";

// Copies LISTENER_ID, a static object of this file, so listeners should not be created while other
// files' statics are still being initialised.
EventListenerMouse::EventListenerMouse() : EventListener(Type::MOUSE, LISTENER_ID) {}

EventListenerMouse* EventListenerMouse::create() {
    auto* listener = new EventListenerMouse();
    listener->autorelease();
    return listener;
}

void EventListenerMouse::onEvent(Event* event) {
    auto* mouseEvent = static_cast<EventMouse*>(event);
    // A pointer, so that only the chosen callback is copied below. It stays null for MOUSE_NONE,
    // which calls nothing.
    const MouseCallback* callback = nullptr;
    switch (mouseEvent->getMouseEventType()) {
        case EventMouse::MouseEventType::MOUSE_DOWN: callback = &onMouseDown; break;
        case EventMouse::MouseEventType::MOUSE_UP: callback = &onMouseUp; break;
        case EventMouse::MouseEventType::MOUSE_MOVE: callback = &onMouseMove; break;
        case EventMouse::MouseEventType::MOUSE_SCROLL: callback = &onMouseScroll; break;
        case EventMouse::MouseEventType::MOUSE_NONE: break;
    }
    if (callback && *callback) {
        MouseCallback call = *callback;  // the handler may replace the callback it runs in
        call(mouseEvent);
    }
}

}  // namespace engine
