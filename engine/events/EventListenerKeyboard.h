// EventListenerKeyboard: key presses and releases with the engine's fixed key codes.
#pragma once
#include <functional>

#include "engine/events/EventKeyboard.h"
#include "engine/events/EventListener.h"

namespace engine {

class EventListenerKeyboard : public EventListener {
public:
    static const ListenerID LISTENER_ID;
    using KeyCallback = std::function<void(EventKeyboard::KeyCode, Event*)>;

    static EventListenerKeyboard* create();  // autoreleased

    KeyCallback onKeyPressed;
    KeyCallback onKeyReleased;

protected:
    void onEvent(Event* event) override;

private:
    EventListenerKeyboard();
};

}  // namespace engine
