// Control: the base of the interactive controls (potentiometer, colour picker). It keeps the enabled
// and selected states, takes touches through a swallowing one-by-one listener bound to its virtual
// touch handlers, and calls the handlers registered for an event (value changed) with itself as the
// sender. Main thread only.
#pragma once
#include <functional>
#include <vector>

#include "engine/2d/Layer.h"

namespace engine {

class Event;
class EventListenerTouchOneByOne;
class Touch;

namespace extension {

class Control : public Layer {
public:
    enum class EventType { VALUE_CHANGED };
    using Handler = std::function<void(Ref* sender, EventType event)>;

    bool init() override;

    // `target` identifies the registration for removal; it is not retained.
    void addTargetWithActionForControlEvents(Ref* target, const Handler& action, EventType event);
    void removeTargetWithActionForControlEvents(Ref* target, EventType event);
    void sendActionsForControlEvents(EventType event);

    virtual void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }
    virtual void setSelected(bool selected) { _selected = selected; }
    bool isSelected() const { return _selected; }

    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);

    Vec2 getTouchLocation(Touch* touch) const;      // in the control's coordinates
    virtual bool isTouchInside(Touch* touch) const;  // inside its bounding box
    bool hasVisibleParents() const;

protected:
    Control() = default;

    struct Registration {
        Ref* target;
        Handler action;
        EventType event;
    };
    std::vector<Registration> _registrations;
    bool _enabled = true;
    bool _selected = false;
    EventListenerTouchOneByOne* _touchListener = nullptr;   // registered with the dispatcher
};

}  // namespace extension
}  // namespace engine
