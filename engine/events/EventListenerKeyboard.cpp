/*
 * Splits key events between the pressed and released callbacks, which may be set or changed at any
 * time after creation.
 */
#include "engine/events/EventListenerKeyboard.h"

namespace engine {

const EventListener::ListenerID EventListenerKeyboard::LISTENER_ID = "engine.keyboard";

EventListenerKeyboard::EventListenerKeyboard() : EventListener(Type::KEYBOARD, LISTENER_ID) {}

EventListenerKeyboard* EventListenerKeyboard::create() {
    auto* listener = new EventListenerKeyboard();
    listener->autorelease();
    return listener;
}

void EventListenerKeyboard::onEvent(Event* event) {
    auto* keyEvent = static_cast<EventKeyboard*>(event);
    KeyCallback call = keyEvent->isPressed() ? onKeyPressed : onKeyReleased;  // copy: handlers may replace it
    // The callback gets only the key code; modifiers have to be read from the event.
    if (call) call(keyEvent->getKeyCode(), event);
}

}  // namespace engine
