/*
 * Supplies an easing curve with a decaying sine around an inner interval action; clones keep the
 * period.
 */
#include "engine/actions/EaseElasticOut.h"

#include <cmath>

namespace engine {

EaseElasticOut* EaseElasticOut::create(ActionInterval* action, float period) {
    auto* ease = new EaseElasticOut();
    if (!ease->initWithAction(action)) {
        delete ease;
        return nullptr;
    }
    ease->_period = period;
    ease->autorelease();
    return ease;
}

float EaseElasticOut::ease(float t) const {
    // The ends are returned exactly, because the formula leaves a residue at t = 1: about 1.0005
    // with period 0.3.
    if (t <= 0.0f || t >= 1.0f) return t <= 0.0f ? 0.0f : 1.0f;
    const float twoPi = 6.28318530718f;
    float s = _period / 4.0f;
    return std::pow(2.0f, -10.0f * t) * std::sin((t - s) * twoPi / _period) + 1.0f;
}

EaseElasticOut* EaseElasticOut::clone() const { return create(_inner->clone(), _period); }

}  // namespace engine
