/*
 * Raises the progress of an inner interval action to a power.
 */
#include "engine/actions/EaseIn.h"

#include <cmath>

namespace engine {

EaseIn* EaseIn::create(ActionInterval* action, float rate) {
    auto* ease = new EaseIn();
    if (!ease->initWithAction(action)) {
        delete ease;
        return nullptr;
    }
    ease->_rate = rate;
    ease->autorelease();
    return ease;
}

float EaseIn::ease(float time) const { return std::pow(time, _rate); }

EaseIn* EaseIn::clone() const { return create(_inner->clone(), _rate); }

// Uses the inverse exponent, so rate 2 becomes 0.5, and gives null when the inner action has no
// reverse.
EaseIn* EaseIn::reverse() const {
    ActionInterval* reversed = _inner->reverse();
    return reversed ? create(reversed, 1.0f / _rate) : nullptr;
}

}  // namespace engine
