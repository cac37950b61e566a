/*
 * Supplies a progress curve of four parabolas around an inner interval action.
 */
#include "engine/actions/EaseBounceOut.h"

namespace engine {

EaseBounceOut* EaseBounceOut::create(ActionInterval* action) {
    auto* ease = new EaseBounceOut();
    if (!ease->initWithAction(action)) {
        delete ease;
        return nullptr;
    }
    ease->autorelease();
    return ease;
}

// k is 2.75 squared, so each arc meets the next at 1: the first reaches 1 at t = 1/2.75, the
// second dips to 0.75 at 1.5/2.75.
float EaseBounceOut::ease(float t) const {
    const float k = 7.5625f;
    if (t < 1.0f / 2.75f) return k * t * t;
    if (t < 2.0f / 2.75f) {
        t -= 1.5f / 2.75f;
        return k * t * t + 0.75f;
    }
    if (t < 2.5f / 2.75f) {
        t -= 2.25f / 2.75f;
        return k * t * t + 0.9375f;
    }
    t -= 2.625f / 2.75f;
    return k * t * t + 0.984375f;
}

EaseBounceOut* EaseBounceOut::clone() const { return create(_inner->clone()); }

}  // namespace engine
