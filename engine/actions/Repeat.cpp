/*
 * Runs a retained inner action a set number of times, mapping its own progress onto the current
 * run. startWithTarget() starts the first run; update() finishes runs and starts later ones, with
 * _count as the number completed.
 */
#include "engine/actions/Repeat.h"

#include <algorithm>

namespace engine {

Repeat* Repeat::create(FiniteTimeAction* action, unsigned int times) {
    if (action == nullptr) return nullptr;
    auto* repeat = new Repeat();
    action->retain();
    repeat->_inner = action;
    repeat->_times = times;
    repeat->initWithDuration(action->getDuration() * static_cast<float>(times));
    repeat->autorelease();
    return repeat;
}

Repeat::~Repeat() {
    if (_inner) _inner->release();
}

void Repeat::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _count = 0;
    if (_times > 0) _inner->startWithTarget(target);
}

void Repeat::stop() {
    if (_count < _times) _inner->stop();
    // Marks the runs as used up, so a second stop() leaves the inner action alone.
    _count = _times;
    ActionInterval::stop();
}

void Repeat::update(float time) {
    double each = _inner->getDuration();
    double now = time >= 1.0f ? each * _times : time * static_cast<double>(_duration);
    // With 3 runs of 2 s, time 0.5 is 3 s: run one ends and run two gets 0.5. A zero-length inner
    // action never reaches the division and does all its runs at once.
    while (_target && _count < _times) {
        double end = each * (_count + 1);
        if (time < 1.0f && now + TIME_TOLERANCE < end) {
            _inner->update(static_cast<float>(std::clamp((now - each * _count) / each, 0.0, 1.0)));
            return;
        }
        _inner->update(1.0f);
        if (!_target) return;
        _inner->stop();
        ++_count;
        if (_count < _times) _inner->startWithTarget(_target);
    }
}

Repeat* Repeat::clone() const { return create(_inner->clone(), _times); }

Repeat* Repeat::reverse() const {
    FiniteTimeAction* reversed = _inner->reverse();
    return reversed ? create(reversed, _times) : nullptr;
}

}  // namespace engine
