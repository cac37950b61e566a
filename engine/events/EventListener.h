// EventListener: the base of every listener. A listener is registered with the EventDispatcher either
// for a node (scene-graph priority) or with a fixed priority; the dispatcher retains it until removal.
// Subclasses say which events they take through their listener id and handle them in onEvent.
#pragma once
#include <cstdint>
#include <string>

#include "engine/base/Ref.h"

namespace engine {

class Event;
class Node;

class EventListener : public Ref {
public:
    enum class Type { TOUCH_ONE_BY_ONE, TOUCH_ALL_AT_ONCE, KEYBOARD, MOUSE, ACCELERATION, CUSTOM };
    using ListenerID = std::string;

    Type getType() const { return _type; }
    const ListenerID& getListenerID() const { return _listenerID; }

    // A disabled listener stays registered but receives nothing.
    void setEnabled(bool enabled) { _isEnabled = enabled; }
    bool isEnabled() const { return _isEnabled; }

    bool isRegistered() const { return _isRegistered; }
    Node* getAssociatedNode() const { return _node; }
    int getFixedPriority() const { return _fixedPriority; }

protected:
    EventListener(Type type, const ListenerID& listenerID) : _type(type), _listenerID(listenerID) {}

    // Called for every event with this listener's id; touch listeners are driven by the dispatcher.
    virtual void onEvent(Event*) {}

private:
    friend class EventDispatcher;

    Type _type;
    ListenerID _listenerID;
    bool _isEnabled = true;
    bool _isRegistered = false;
    bool _isPaused = false;
    Node* _node = nullptr;
    int _fixedPriority = 0;
    uint64_t _registrationOrder = 0;
};

}  // namespace engine
