/*
 * Keeps the list of touches this listener has claimed, holding one reference to each from claim to
 * unclaim. EventDispatcher, as a friend, can drive the private claim methods; the destructor drops
 * whatever is still claimed.
 */
#include "engine/events/EventListenerTouchOneByOne.h"

#include <algorithm>

#include "engine/events/Touch.h"

namespace engine {

const EventListener::ListenerID EventListenerTouchOneByOne::LISTENER_ID = "engine.touch.one-by-one";

EventListenerTouchOneByOne::EventListenerTouchOneByOne() : EventListener(Type::TOUCH_ONE_BY_ONE, LISTENER_ID) {}

EventListenerTouchOneByOne::~EventListenerTouchOneByOne() { unclaimAll(); }

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    auto* listener = new EventListenerTouchOneByOne();
    listener->autorelease();
    return listener;
}

bool EventListenerTouchOneByOne::hasClaimed(Touch* touch) const {
    return std::find(_claimedTouches.begin(), _claimedTouches.end(), touch) != _claimedTouches.end();
}

void EventListenerTouchOneByOne::claim(Touch* touch) {
    // A second claim must not retain again, because unclaim erases one entry and releases once.
    if (hasClaimed(touch)) return;
    touch->retain();
    _claimedTouches.push_back(touch);
}

void EventListenerTouchOneByOne::unclaim(Touch* touch) {
    auto it = std::find(_claimedTouches.begin(), _claimedTouches.end(), touch);
    if (it == _claimedTouches.end()) return;
    _claimedTouches.erase(it);
    touch->release();
}

void EventListenerTouchOneByOne::unclaimAll() {
    // The swap empties the member list before a release can destroy a touch, so the list never
    // holds a dangling pointer.
    std::vector<Touch*> touches;
    touches.swap(_claimedTouches);
    for (Touch* touch : touches) touch->release();
}

}  // namespace engine
