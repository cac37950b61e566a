/*
 * Drives a retained interval action through step() and restarts it whenever it is done; its own
 * duration stays 0 and does not end it.
 */
#include "engine/actions/RepeatForever.h"

namespace engine {

RepeatForever* RepeatForever::create(ActionInterval* action) {
    if (action == nullptr) return nullptr;
    auto* repeat = new RepeatForever();
    action->retain();
    repeat->_inner = action;
    repeat->initWithDuration(0.0f);
    repeat->autorelease();
    return repeat;
}

RepeatForever::~RepeatForever() {
    if (_inner) _inner->release();
}

void RepeatForever::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _inner->startWithTarget(target);
}

void RepeatForever::stop() {
    _inner->stop();
    ActionInterval::stop();
}

void RepeatForever::step(float dt) {
    _inner->step(dt);
    if (!_target || !_inner->isDone()) return;
    // Time past the end carries into the next round: 1.1 s elapsed of 1.0 restarts and steps on by
    // 0.1, so loops keep pace.
    double overshoot = _inner->getElapsed() - _inner->getDuration();
    _inner->startWithTarget(_target);
    _inner->step(0.0f);
    // _target is checked again because the zero step may run code that stops this action.
    if (_target && overshoot > TIME_TOLERANCE) _inner->step(static_cast<float>(overshoot));
}

RepeatForever* RepeatForever::clone() const { return create(_inner->clone()); }

RepeatForever* RepeatForever::reverse() const {
    ActionInterval* reversed = _inner->reverse();
    return reversed ? create(reversed) : nullptr;
}

}  // namespace engine
