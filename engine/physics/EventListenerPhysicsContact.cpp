/*
 * Routes contact events by their code to the two callbacks; an unset callback is skipped, and the
 * answer of onContactBegin is dropped.
 */
#include "engine/physics/EventListenerPhysicsContact.h"

#include "engine/physics/PhysicsContact.h"

namespace engine {

EventListenerPhysicsContact::EventListenerPhysicsContact()
    : EventListenerCustom(PhysicsContact::PHYSICSCONTACT_EVENT_NAME, nullptr) {}

EventListenerPhysicsContact* EventListenerPhysicsContact::create() {
    auto* listener = new EventListenerPhysicsContact();
    listener->autorelease();
    return listener;
}

void EventListenerPhysicsContact::onEvent(Event* event) {
    // The cast needs each event sent under PHYSICSCONTACT_EVENT_NAME to be a PhysicsContact, since
    // the listener is registered by that name.
    auto& contact = *static_cast<PhysicsContact*>(event);
    switch (contact.getEventCode()) {
        case PhysicsContact::EventCode::BEGIN:
            if (onContactBegin) onContactBegin(contact);
            break;
        case PhysicsContact::EventCode::SEPARATE:
            if (onContactSeparate) onContactSeparate(contact);
            break;
        default:
            break;
    }
}

}  // namespace engine
