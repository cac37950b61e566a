// EventListenerTouchOneByOne: sees each touch on its own. onTouchBegan returning true claims the
// touch: the listener then gets its moved, ended and cancelled phases. A swallowing claimant keeps the
// touch from every listener after it.
#pragma once
#include <functional>
#include <vector>

#include "engine/events/EventListener.h"

namespace engine {

class Touch;

class EventListenerTouchOneByOne : public EventListener {
public:
    static const ListenerID LISTENER_ID;

    static EventListenerTouchOneByOne* create();  // autoreleased
    ~EventListenerTouchOneByOne() override;

    void setSwallowTouches(bool needSwallow) { _needSwallow = needSwallow; }
    bool isSwallowTouches() const { return _needSwallow; }

    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;

private:
    friend class EventDispatcher;

    EventListenerTouchOneByOne();
    bool hasClaimed(Touch* touch) const;
    void claim(Touch* touch);
    void unclaim(Touch* touch);
    void unclaimAll();

    bool _needSwallow = false;
    std::vector<Touch*> _claimedTouches;  // retained
};

}  // namespace engine
