/*
 * Receives custom events by using the event name as the listener ID, which the dispatcher compares
 * with the name of each event it sends.
 */
#include "engine/events/EventListenerCustom.h"

#include "engine/events/EventCustom.h"

namespace engine {

EventListenerCustom::EventListenerCustom(const std::string& eventName, const CustomCallback& callback)
    : EventListener(Type::CUSTOM, eventName), _onCustomEvent(callback) {}

EventListenerCustom* EventListenerCustom::create(const std::string& eventName, const CustomCallback& callback) {
    auto* listener = new EventListenerCustom(eventName, callback);
    listener->autorelease();
    return listener;
}

void EventListenerCustom::onEvent(Event* event) {
    // An empty callback is allowed and ignores the event.
    if (_onCustomEvent) _onCustomEvent(static_cast<EventCustom*>(event));
}

}  // namespace engine
