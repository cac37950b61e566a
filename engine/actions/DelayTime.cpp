/*
 * Lets time pass without touching the target.
 */
#include "engine/actions/DelayTime.h"

#include <algorithm>

namespace engine {

double DelayTime::secondsUntilChange() const { return std::max(0.0, double(_duration) - _elapsed); }

DelayTime* DelayTime::create(float duration) {
    auto* action = new DelayTime();
    action->initWithDuration(duration);
    action->autorelease();
    return action;
}

void DelayTime::update(float) {}

DelayTime* DelayTime::clone() const { return create(_duration); }

DelayTime* DelayTime::reverse() const { return clone(); }

}  // namespace engine
