/*
 * Passes the sample inside an acceleration event, along with the event itself, to the callback
 * given at creation.
 */
#include "engine/events/EventListenerAcceleration.h"

#include "engine/events/EventAcceleration.h"

namespace engine {

const EventListener::ListenerID EventListenerAcceleration::LISTENER_ID = "engine.acceleration";

EventListenerAcceleration::EventListenerAcceleration(const AccelerationCallback& callback)
    : EventListener(Type::ACCELERATION, LISTENER_ID), _onAccelerationEvent(callback) {}

EventListenerAcceleration* EventListenerAcceleration::create(const AccelerationCallback& callback) {
    auto* listener = new EventListenerAcceleration(callback);
    listener->autorelease();
    return listener;
}

void EventListenerAcceleration::onEvent(Event* event) {
    // The cast relies on the dispatcher pairing ACCELERATION events with this listener's ID. An
    // empty callback is skipped.
    if (_onAccelerationEvent) _onAccelerationEvent(static_cast<EventAcceleration*>(event)->getAcceleration(), event);
}

}  // namespace engine
