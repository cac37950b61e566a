/*
 * Connects a swallowing touch listener to virtual handlers and passes control events on to
 * registered handlers. A subclass decides in onTouchBegan whether to claim a touch, changes its
 * state in the later phases and calls sendActionsForControlEvents, which runs the matching
 * registrations in the order they were added.
 */
#include "engine/extension/Control.h"

#include <algorithm>

#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/events/Touch.h"

namespace engine {
namespace extension {

bool Control::init() {
    if (!Layer::init()) return false;
    _touchListener = EventListenerTouchOneByOne::create();
    _touchListener->setSwallowTouches(true);
    // The lambdas call the virtual methods, so overrides in a subclass are reached. They capture a
    // bare this and are good only while the control lives.
    _touchListener->onTouchBegan = [this](Touch* touch, Event* event) { return onTouchBegan(touch, event); };
    _touchListener->onTouchMoved = [this](Touch* touch, Event* event) { onTouchMoved(touch, event); };
    _touchListener->onTouchEnded = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
    _touchListener->onTouchCancelled = [this](Touch* touch, Event* event) { onTouchCancelled(touch, event); };
    _eventDispatcher->addEventListenerWithSceneGraphPriority(_touchListener, this);
    return true;
}

void Control::addTargetWithActionForControlEvents(Ref* target, const Handler& action, EventType event) {
    // Empty handlers are dropped here, so sending can call each one unchecked. Repeated
    // registrations are kept and each is called; one removal takes out all that match target and
    // event.
    if (action) _registrations.push_back({target, action, event});
}

void Control::removeTargetWithActionForControlEvents(Ref* target, EventType event) {
    _registrations.erase(std::remove_if(_registrations.begin(), _registrations.end(),
                                        [&](const Registration& r) { return r.target == target && r.event == event; }),
                         _registrations.end());
}

void Control::sendActionsForControlEvents(EventType event) {
    // Keeps the control alive if a handler gives up the last other reference to it.
    retain();
    // A handler removed during the pass is still called in it, and one added waits for the next
    // event.
    std::vector<Registration> registrations = _registrations;   // handlers may change the list
    for (const Registration& registration : registrations) {
        if (registration.event == event) registration.action(this, event);
    }
    release();
}

// Refusing by default means a plain control claims no touch until a subclass overrides this.
bool Control::onTouchBegan(Touch*, Event*) { return false; }
void Control::onTouchMoved(Touch*, Event*) {}
void Control::onTouchEnded(Touch*, Event*) {}
void Control::onTouchCancelled(Touch*, Event*) {}

Vec2 Control::getTouchLocation(Touch* touch) const { return convertToNodeSpace(touch->getLocation()); }

bool Control::isTouchInside(Touch* touch) const {
    // The bounding box is compared in the parent's space, so the touch is converted there and not
    // into the control's own space.
    Vec2 location = _parent ? _parent->convertToNodeSpace(touch->getLocation()) : touch->getLocation();
    return getBoundingBox().containsPoint(location);
}

// Looks at the ancestors only; the control's own visibility is for the caller to test.
bool Control::hasVisibleParents() const {
    for (Node* ancestor = _parent; ancestor != nullptr; ancestor = ancestor->getParent()) {
        if (!ancestor->isVisible()) return false;
    }
    return true;
}

}  // namespace extension
}  // namespace engine
