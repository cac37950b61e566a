// EventListenerMouse: mouse buttons, cursor moves and the wheel, each to its own callback.
#pragma once
#include <functional>

#include "engine/events/EventListener.h"

namespace engine {

class EventMouse;

class EventListenerMouse : public EventListener {
public:
    static const ListenerID LISTENER_ID;
    using MouseCallback = std::function<void(EventMouse*)>;

    static EventListenerMouse* create();  // autoreleased

    MouseCallback onMouseDown;
    MouseCallback onMouseUp;
    MouseCallback onMouseMove;
    MouseCallback onMouseScroll;

protected:
    void onEvent(Event* event) override;

private:
    EventListenerMouse();
};

}  // namespace engine
