/*
 * Turns frame times into a 0..1 progress for update(), and can be restarted because
 * startWithTarget() resets the clock.
 */
#include "engine/actions/ActionInterval.h"

#include <algorithm>

namespace engine {

bool ActionInterval::initWithDuration(float duration) {
    _duration = std::max(0.0f, duration);
    _elapsed = 0.0;
    _firstTick = true;
    _done = false;
    return true;
}

void ActionInterval::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    _elapsed = 0.0;
    _firstTick = true;
    _done = false;
}

void ActionInterval::step(float dt) {
    if (_firstTick) {
        _firstTick = false;
        _elapsed = 0.0;
    } else {
        _elapsed += dt;
    }
    bool reached = _elapsed + TIME_TOLERANCE >= _duration;
    // A zero duration always counts as reached, so the division never sees 0. After 0.5 of 2
    // seconds t is 0.25.
    double t = reached ? 1.0 : std::clamp(_elapsed / _duration, 0.0, 1.0);
    update(static_cast<float>(t));
    _done = reached;
}

}  // namespace engine
