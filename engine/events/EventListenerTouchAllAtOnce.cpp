/*
 * Builds the listener under its own listener ID and returns it autoreleased, so code that keeps it
 * must hold a reference of its own.
 */
#include "engine/events/EventListenerTouchAllAtOnce.h"

namespace engine {

const EventListener::ListenerID EventListenerTouchAllAtOnce::LISTENER_ID = "engine.touch.all-at-once";

EventListenerTouchAllAtOnce::EventListenerTouchAllAtOnce() : EventListener(Type::TOUCH_ALL_AT_ONCE, LISTENER_ID) {}

EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::create() {
    auto* listener = new EventListenerTouchAllAtOnce();
    listener->autorelease();
    return listener;
}

}  // namespace engine
