// EventListenerPhysicsContact: receives the contacts of the running scene's physics world. Set
// onContactBegin and onContactSeparate; bodies never push each other, so the value onContactBegin
// answers does not move anything. Register it like any listener (scene-graph or fixed priority).
#pragma once
#include <functional>

#include "engine/events/EventListenerCustom.h"

namespace engine {

class PhysicsContact;

class EventListenerPhysicsContact : public EventListenerCustom {
public:
    static EventListenerPhysicsContact* create();   // autoreleased

    std::function<bool(PhysicsContact& contact)> onContactBegin;
    std::function<void(PhysicsContact& contact)> onContactSeparate;

protected:
    void onEvent(Event* event) override;

private:
    EventListenerPhysicsContact();
};

}  // namespace engine
