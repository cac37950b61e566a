// PhysicsContact: the event of two shapes starting or ceasing to touch, delivered to
// EventListenerPhysicsContact listeners by the world after its step (or while a body leaves it).
// Made by the world for one delivery; main thread only.
#pragma once
#include "engine/events/EventCustom.h"

namespace engine {

class PhysicsShape;

class PhysicsContact : public EventCustom {
public:
    static const char* const PHYSICSCONTACT_EVENT_NAME;

    enum class EventCode { NONE, BEGIN, PRESOLVE, POSTSOLVE, SEPARATE };

    PhysicsContact(PhysicsShape* a, PhysicsShape* b, EventCode code);

    PhysicsShape* getShapeA() const { return _shapeA; }
    PhysicsShape* getShapeB() const { return _shapeB; }
    EventCode getEventCode() const { return _eventCode; }

private:
    PhysicsShape* _shapeA;
    PhysicsShape* _shapeB;
    EventCode _eventCode;
};

}  // namespace engine
