// EventDispatcher: delivers touch, mouse, keyboard, acceleration and custom events to registered
// listeners. Scene-graph listeners follow the running scene front to back (reverse draw order);
// fixed-priority listeners with a negative priority come before them and positive ones after.
// Listeners may be added or removed while an event is being delivered; changes apply to later events,
// and a removed listener is never called again. The draw order of the scene graph is kept from one
// event to the next while the tree stands as it was (many contacts in a frame number it once). Owned by the Director; main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/Ref.h"

namespace engine {

class Event;
class EventCustom;
class EventListener;
class EventListenerCustom;
class EventListenerTouchOneByOne;
class EventTouch;
class Node;
class Touch;

class EventDispatcher : public Ref {
public:
    EventDispatcher();
    ~EventDispatcher() override;

    // The dispatcher retains the listener until it is removed. A listener is registered only once.
    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    void addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority);  // priority != 0
    EventListenerCustom* addCustomEventListener(const std::string& eventName,
                                                const std::function<void(EventCustom*)>& callback);

    void removeEventListener(EventListener* listener);
    void removeEventListenersForTarget(Node* target, bool recursive = false);
    void removeCustomEventListeners(const std::string& eventName);
    void removeAllEventListeners();

    void pauseEventListenersForTarget(Node* target, bool recursive = false);
    void resumeEventListenersForTarget(Node* target, bool recursive = false);

    void dispatchEvent(Event* event);
    void dispatchCustomEvent(const std::string& eventName, void* optionalUserData = nullptr);

    // Calls `visit` with the node of every touch listener that would get a touch now (registered,
    // enabled, not paused, its node running), in registration order; a node may come more than once.
    void forEachTouchTarget(const std::function<void(const Node*)>& visit) const;

    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }

private:
    std::vector<EventListener*> orderedListeners(const std::string& listenerID);
    // The running scene's nodes numbered in draw order, numbered afresh only when the scene or the
    // tree (Node::getTreeRevision) changed since the last numbering.
    const std::unordered_map<const Node*, int>& drawOrder();
    bool mayDeliver(const EventListener* listener) const;
    void dispatchTouchEvent(EventTouch* event);
    // Runs the listener's handler for the touch's phase; true when the listener holds the touch.
    bool deliverOneByOne(EventListenerTouchOneByOne* listener, Touch* touch, EventTouch* event);
    void setPausedForTarget(Node* target, bool recursive, bool paused);
    void detach(EventListener* listener);

    std::vector<EventListener*> _listeners;  // retained, in registration order
    std::unordered_map<const Node*, int> _drawOrder;
    const Node* _drawOrderRoot = nullptr;
    uint64_t _drawOrderRevision = 0;
    bool _enabled = true;
};

}  // namespace engine
