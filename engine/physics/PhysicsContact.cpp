/*
 * Names the contact event and fills it with two shape pointers, which it does not retain.
 */
#include "engine/physics/PhysicsContact.h"

namespace engine {

const char* const PhysicsContact::PHYSICSCONTACT_EVENT_NAME = "PhysicsContactEvent";

PhysicsContact::PhysicsContact(PhysicsShape* a, PhysicsShape* b, EventCode code)
    : EventCustom(PHYSICSCONTACT_EVENT_NAME), _shapeA(a), _shapeB(b), _eventCode(code) {}

}  // namespace engine
