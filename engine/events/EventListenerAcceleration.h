// EventListenerAcceleration: receives accelerometer samples. On a desktop none ever arrive.
#pragma once
#include <functional>

#include "engine/events/EventListener.h"

namespace engine {

class Acceleration;

class EventListenerAcceleration : public EventListener {
public:
    static const ListenerID LISTENER_ID;
    using AccelerationCallback = std::function<void(Acceleration*, Event*)>;

    static EventListenerAcceleration* create(const AccelerationCallback& callback);  // autoreleased

protected:
    void onEvent(Event* event) override;

private:
    explicit EventListenerAcceleration(const AccelerationCallback& callback);

    AccelerationCallback _onAccelerationEvent;
};

}  // namespace engine
