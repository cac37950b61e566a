// EventAcceleration: carries one accelerometer sample to acceleration listeners.
#pragma once
#include "engine/events/Acceleration.h"
#include "engine/events/Event.h"

namespace engine {

class EventAcceleration : public Event {
public:
    explicit EventAcceleration(const Acceleration& acceleration)
        : Event(Type::ACCELERATION), _acceleration(acceleration) {}

    Acceleration* getAcceleration() { return &_acceleration; }

private:
    Acceleration _acceleration;
};

}  // namespace engine
