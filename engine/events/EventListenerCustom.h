// EventListenerCustom: receives the custom events of one name (for instance the window-resized event).
#pragma once
#include <functional>
#include <string>

#include "engine/events/EventListener.h"

namespace engine {

class EventCustom;

class EventListenerCustom : public EventListener {
public:
    using CustomCallback = std::function<void(EventCustom*)>;

    static EventListenerCustom* create(const std::string& eventName, const CustomCallback& callback);  // autoreleased

protected:
    EventListenerCustom(const std::string& eventName, const CustomCallback& callback);
    void onEvent(Event* event) override;

private:
    CustomCallback _onCustomEvent;
};

}  // namespace engine
