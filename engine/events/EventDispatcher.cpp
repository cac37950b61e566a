/*
 * Turns one event into an ordered series of listener calls. Registered listeners sit in one
 * vector, which holds a reference to each until detach takes it out. dispatchEvent maps the
 * event's type to a listener ID, orderedListeners builds a sorted snapshot for that ID, and
 * mayDeliver is asked again just before each call, so what one handler changes counts for the
 * next. Touches take their own path: one-by-one listeners see each touch first, and the
 * all-at-once listeners get what was not swallowed.
 */
#include "engine/events/EventDispatcher.h"

#include <algorithm>
#include <unordered_map>

#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/events/EventAcceleration.h"
#include "engine/events/EventCustom.h"
#include "engine/events/EventKeyboard.h"
#include "engine/events/EventListenerAcceleration.h"
#include "engine/events/EventListenerCustom.h"
#include "engine/events/EventListenerKeyboard.h"
#include "engine/events/EventListenerMouse.h"
#include "engine/events/EventListenerTouchAllAtOnce.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/events/EventMouse.h"
#include "engine/events/EventTouch.h"

namespace engine {
namespace {

// Starts at 1 and is shared by all dispatchers. The numbers break ties when listeners are sorted,
// which is needed because std::sort does not keep equal elements in order.
uint64_t nextRegistrationOrder() {
    static uint64_t counter = 0;
    return ++counter;
}

// Numbers every node of the tree in draw order: children below z 0, the node, then the others.
void numberInDrawOrder(Node* node, std::unordered_map<const Node*, int>& order) {
    // Must come first: the loop below stops at the first child whose z is 0 or more, so it relies
    // on ascending order.
    node->sortAllChildren();
    const std::vector<Node*>& children = node->getChildren();
    size_t i = 0;
    for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i) numberInDrawOrder(children[i], order);
    // The number is the count of nodes already numbered. A root with two leaf children at z -1 and
    // z 2 gives 0 to the first child, 1 to the root and 2 to the second child.
    order.emplace(node, static_cast<int>(order.size()));
    for (; i < children.size(); ++i) numberInDrawOrder(children[i], order);
}

// Climbs the parent links, so a node counts as inside its own subtree. A null node, as
// fixed-priority listeners have, gives false.
bool isInSubtree(const Node* node, const Node* root) {
    for (; node; node = node->getParent()) {
        if (node == root) return true;
    }
    return false;
}

// Holds a reference to each listener of a delivery, so a handler may remove any of them safely.
class RetainedListeners {
public:
    explicit RetainedListeners(std::vector<EventListener*> listeners) : _listeners(std::move(listeners)) {
        for (EventListener* listener : _listeners) listener->retain();
    }
    ~RetainedListeners() {
        for (EventListener* listener : _listeners) listener->release();
    }
    // A copy would release every listener a second time for a single retain.
    RetainedListeners(const RetainedListeners&) = delete;
    RetainedListeners& operator=(const RetainedListeners&) = delete;

    const std::vector<EventListener*>& get() const { return _listeners; }

private:
    std::vector<EventListener*> _listeners;
};

}  // namespace

EventDispatcher::EventDispatcher() = default;

EventDispatcher::~EventDispatcher() { removeAllEventListeners(); }

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    if (!listener || !node) return;
    // A listener has room for only one node, priority and pause state, so a second registration
    // would overwrite the first.
    if (listener->_isRegistered) {
        log("EventDispatcher: listener %p is already registered", static_cast<void*>(listener));
        return;
    }
    listener->retain();
    listener->_isRegistered = true;
    // The node is not retained here, so its listeners have to be removed before it is destroyed.
    listener->_node = node;
    listener->_fixedPriority = 0;
    // A listener added to a node that is not running yet starts paused and gets nothing until
    // resumeEventListenersForTarget reaches it.
    listener->_isPaused = !node->isRunning();
    listener->_registrationOrder = nextRegistrationOrder();
    _listeners.push_back(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority) {
    if (!listener) return;
    if (fixedPriority == 0) {
        log("EventDispatcher: fixed priority 0 is reserved for scene-graph listeners");
        return;
    }
    if (listener->_isRegistered) {
        log("EventDispatcher: listener %p is already registered", static_cast<void*>(listener));
        return;
    }
    listener->retain();
    listener->_isRegistered = true;
    // The null node is what marks a fixed-priority listener in orderedListeners and mayDeliver.
    listener->_node = nullptr;
    listener->_fixedPriority = fixedPriority;
    listener->_isPaused = false;
    listener->_registrationOrder = nextRegistrationOrder();
    _listeners.push_back(listener);
}

EventListenerCustom* EventDispatcher::addCustomEventListener(const std::string& eventName,
                                                             const std::function<void(EventCustom*)>& callback) {
    EventListenerCustom* listener = EventListenerCustom::create(eventName, callback);
    // Priority 1 places the callback after any scene-graph listeners of the same event name.
    addEventListenerWithFixedPriority(listener, 1);
    return listener;
}

// Every removal ends here. The pointer is only compared until it is found, so detaching a listener
// that is not registered, or detaching it twice, does nothing.
void EventDispatcher::detach(EventListener* listener) {
    auto it = std::find(_listeners.begin(), _listeners.end(), listener);
    if (it == _listeners.end()) return;
    _listeners.erase(it);
    listener->_isRegistered = false;
    listener->_node = nullptr;
    if (listener->getType() == EventListener::Type::TOUCH_ONE_BY_ONE) {
        static_cast<EventListenerTouchOneByOne*>(listener)->unclaimAll();
    }
    // Comes last because it may destroy the listener, which the lines above still use.
    listener->release();
}

void EventDispatcher::removeEventListener(EventListener* listener) {
    if (listener) detach(listener);
}

void EventDispatcher::removeEventListenersForTarget(Node* target, bool recursive) {
    if (!target) return;
    // Matches are collected first because detach erases from _listeners, which would invalidate
    // the iterators of the loop below.
    std::vector<EventListener*> matching;
    for (EventListener* listener : _listeners) {
        Node* node = listener->_node;
        if (node == target || (recursive && isInSubtree(node, target))) matching.push_back(listener);
    }
    for (EventListener* listener : matching) detach(listener);
}

void EventDispatcher::removeCustomEventListeners(const std::string& eventName) {
    std::vector<EventListener*> matching;
    for (EventListener* listener : _listeners) {
        // The type check matters because a custom event may bear any name: removing the custom
        // name "engine.mouse" must leave the mouse listeners in place.
        if (listener->getType() == EventListener::Type::CUSTOM && listener->getListenerID() == eventName) {
            matching.push_back(listener);
        }
    }
    for (EventListener* listener : matching) detach(listener);
}

void EventDispatcher::removeAllEventListeners() {
    // A copy, since detach shrinks _listeners during the loop.
    std::vector<EventListener*> all = _listeners;
    for (EventListener* listener : all) detach(listener);
}

void EventDispatcher::pauseEventListenersForTarget(Node* target, bool recursive) {
    setPausedForTarget(target, recursive, true);
}

void EventDispatcher::resumeEventListenersForTarget(Node* target, bool recursive) {
    setPausedForTarget(target, recursive, false);
}

// Pausing is a flag, not a count: one resume undoes any number of pauses. Only listeners
// registered at the time of the call are affected.
void EventDispatcher::setPausedForTarget(Node* target, bool recursive, bool paused) {
    if (!target) return;
    for (EventListener* listener : _listeners) {
        Node* node = listener->_node;
        if (node == target || (recursive && isInSubtree(node, target))) listener->_isPaused = paused;
    }
}

const std::unordered_map<const Node*, int>& EventDispatcher::drawOrder() {
    Node* root = Director::getInstance()->getRunningScene();
    const uint64_t revision = Node::getTreeRevision();
    // The numbering is reused only while both the scene and the revision match. An empty map with
    // a scene present also forces a new numbering, as a numbered scene has at least its root in
    // it.
    if (root != _drawOrderRoot || revision != _drawOrderRevision || (root && _drawOrder.empty())) {
        _drawOrder.clear();
        if (root) numberInDrawOrder(root, _drawOrder);
        _drawOrderRoot = root;
        // Sorting children that were out of order moves nothing the revision does not already know.
        _drawOrderRevision = Node::getTreeRevision();
    }
    return _drawOrder;
}

// Selects by listener ID and returns a separate vector, so later changes to _listeners do not
// disturb a delivery in progress. Fixed priorities 5, -2 and -7 plus one scene-graph listener come
// out as -7, -2, the scene-graph one, 5.
std::vector<EventListener*> EventDispatcher::orderedListeners(const std::string& listenerID) {
    std::vector<EventListener*> before, sceneGraph, after;
    for (EventListener* listener : _listeners) {
        if (listener->getListenerID() != listenerID) continue;
        if (listener->_node) sceneGraph.push_back(listener);
        else if (listener->_fixedPriority < 0) before.push_back(listener);
        else after.push_back(listener);
    }
    auto byPriority = [](const EventListener* a, const EventListener* b) {
        if (a->_fixedPriority != b->_fixedPriority) return a->_fixedPriority < b->_fixedPriority;
        return a->_registrationOrder < b->_registrationOrder;
    };
    std::sort(before.begin(), before.end(), byPriority);
    std::sort(after.begin(), after.end(), byPriority);

    std::vector<EventListener*> ordered = std::move(before);
    // Without scene-graph listeners for this ID the tree need not be numbered at all.
    if (!sceneGraph.empty()) {
        const std::unordered_map<const Node*, int>& drawOrder = this->drawOrder();
        // Nodes outside the running scene have no number. Their listeners must go before the sort,
        // where at() would throw for them.
        sceneGraph.erase(std::remove_if(sceneGraph.begin(), sceneGraph.end(),
                                        [&](const EventListener* l) { return drawOrder.count(l->_node) == 0; }),
                         sceneGraph.end());
        // Front first: the node drawn last comes first; one node's listeners in registration order.
        std::sort(sceneGraph.begin(), sceneGraph.end(), [&](const EventListener* a, const EventListener* b) {
            int orderA = drawOrder.at(a->_node), orderB = drawOrder.at(b->_node);
            if (orderA != orderB) return orderA > orderB;
            return a->_registrationOrder < b->_registrationOrder;
        });
        ordered.insert(ordered.end(), sceneGraph.begin(), sceneGraph.end());
    }
    ordered.insert(ordered.end(), after.begin(), after.end());
    return ordered;
}

// The registration check has to stay: detach sets the node to null, so a removed scene-graph
// listener would otherwise pass as a fixed-priority one.
bool EventDispatcher::mayDeliver(const EventListener* listener) const {
    if (!listener->_isRegistered || !listener->_isEnabled || listener->_isPaused) return false;
    return listener->_node == nullptr || listener->_node->isRunning();
}

// Walks _listeners itself, not a snapshot, so the visitor must not add or remove listeners.
void EventDispatcher::forEachTouchTarget(const std::function<void(const Node*)>& visit) const {
    for (const EventListener* listener : _listeners) {
        const bool touch = listener->getType() == EventListener::Type::TOUCH_ONE_BY_ONE ||
                           listener->getType() == EventListener::Type::TOUCH_ALL_AT_ONCE;
        if (touch && listener->_node && mayDeliver(listener)) visit(listener->_node);
    }
}

// Delivery is synchronous: the handlers have run when this returns. While the dispatcher is
// disabled, events are dropped, not queued.
void EventDispatcher::dispatchEvent(Event* event) {
    if (!_enabled || !event) return;
    retain();  // a handler may drop the last other reference to the dispatcher
    if (event->getType() == Event::Type::TOUCH) {
        dispatchTouchEvent(static_cast<EventTouch*>(event));
    } else {
        std::string listenerID;
        switch (event->getType()) {
            case Event::Type::KEYBOARD: listenerID = EventListenerKeyboard::LISTENER_ID; break;
            case Event::Type::MOUSE: listenerID = EventListenerMouse::LISTENER_ID; break;
            case Event::Type::ACCELERATION: listenerID = EventListenerAcceleration::LISTENER_ID; break;
            case Event::Type::CUSTOM: listenerID = static_cast<EventCustom*>(event)->getEventName(); break;
            case Event::Type::TOUCH: break;
        }
        RetainedListeners listeners(orderedListeners(listenerID));
        for (EventListener* listener : listeners.get()) {
            if (event->isStopped()) break;
            if (!mayDeliver(listener)) continue;
            event->_currentTarget = listener->_node;
            listener->onEvent(event);
        }
        // An event that outlives its delivery keeps no pointer to the last listener's node.
        event->_currentTarget = nullptr;
    }
    // May destroy the dispatcher, so no member may be touched after it.
    release();
}

void EventDispatcher::dispatchCustomEvent(const std::string& eventName, void* optionalUserData) {
    // Lives on the stack, so handlers must not keep the pointer after they return.
    EventCustom event(eventName);
    event.setUserData(optionalUserData);
    dispatchEvent(&event);
}

// A touch belongs to a listener from a BEGAN handler that returns true until ENDED or CANCELLED. A
// listener without a BEGAN handler therefore gets no later phases either.
bool EventDispatcher::deliverOneByOne(EventListenerTouchOneByOne* listener, Touch* touch, EventTouch* event) {
    event->_currentTarget = listener->_node;
    const EventTouch::EventCode code = event->getEventCode();
    if (code == EventTouch::EventCode::BEGAN) {
        if (!listener->onTouchBegan) return false;
        auto began = listener->onTouchBegan;  // copy: the handler may replace its own callback
        const bool claimed = began(touch, event);
        // The handler may have removed its own listener, and detach has then already dropped its
        // claims; a new one would outlast the registration. The touch still counts as claimed for
        // swallowing.
        if (claimed && listener->_isRegistered) listener->claim(touch);
        return claimed;
    }
    if (!listener->hasClaimed(touch)) return false;
    auto callback = code == EventTouch::EventCode::MOVED   ? listener->onTouchMoved
                    : code == EventTouch::EventCode::ENDED ? listener->onTouchEnded
                                                           : listener->onTouchCancelled;
    // The claim ends before the handler runs, so it is gone whatever the handler does.
    if (code != EventTouch::EventCode::MOVED) listener->unclaim(touch);
    if (callback) callback(touch, event);
    // True even without a callback for this phase, so a swallowing listener keeps its touch from
    // the others.
    return true;
}

void EventDispatcher::dispatchTouchEvent(EventTouch* event) {
    // Both lists are built before any handler runs, so listeners added by a one-by-one handler
    // wait for the next event.
    RetainedListeners oneByOne(orderedListeners(EventListenerTouchOneByOne::LISTENER_ID));
    RetainedListeners allAtOnce(orderedListeners(EventListenerTouchAllAtOnce::LISTENER_ID));
    std::vector<Touch*> remaining = event->getTouches();

    for (Touch* touch : event->getTouches()) {
        for (EventListener* listener : oneByOne.get()) {
            if (event->isStopped()) break;
            if (!mayDeliver(listener)) continue;
            auto* touchListener = static_cast<EventListenerTouchOneByOne*>(listener);
            // With touches A and B, a swallowing listener that claims A leaves only B for the
            // all-at-once listeners. A claim without swallowing lets A go on to the next listeners
            // and stay in the remaining list.
            if (deliverOneByOne(touchListener, touch, event) && touchListener->isSwallowTouches()) {
                remaining.erase(std::remove(remaining.begin(), remaining.end(), touch), remaining.end());
                break;
            }
        }
        // Stopping the event ends it for the touches not yet handled too, and the all-at-once
        // listeners are skipped.
        if (event->isStopped()) break;
    }

    if (!event->isStopped() && !remaining.empty()) {
        for (EventListener* listener : allAtOnce.get()) {
            if (event->isStopped()) break;
            if (!mayDeliver(listener)) continue;
            auto* touchesListener = static_cast<EventListenerTouchAllAtOnce*>(listener);
            EventListenerTouchAllAtOnce::TouchesCallback callback;
            switch (event->getEventCode()) {
                case EventTouch::EventCode::BEGAN: callback = touchesListener->onTouchesBegan; break;
                case EventTouch::EventCode::MOVED: callback = touchesListener->onTouchesMoved; break;
                case EventTouch::EventCode::ENDED: callback = touchesListener->onTouchesEnded; break;
                case EventTouch::EventCode::CANCELLED: callback = touchesListener->onTouchesCancelled; break;
            }
            event->_currentTarget = listener->_node;
            if (callback) callback(remaining, event);
        }
    }
    event->_currentTarget = nullptr;
}

}  // namespace engine
