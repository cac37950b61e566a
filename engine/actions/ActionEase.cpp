/*
 * Forwards start, stop and update to the wrapped action, with the time passed through ease()
 * first.
 */
#include "engine/actions/ActionEase.h"

namespace engine {

ActionEase::~ActionEase() {
    if (_inner) _inner->release();
}

bool ActionEase::initWithAction(ActionInterval* action) {
    if (action == nullptr) return false;
    // Taking over the inner duration makes both actions span the same time; the wrapper alone
    // counts it.
    initWithDuration(action->getDuration());
    action->retain();
    _inner = action;
    return true;
}

void ActionEase::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _inner->startWithTarget(target);
}

void ActionEase::stop() {
    _inner->stop();
    ActionInterval::stop();
}

void ActionEase::update(float time) { _inner->update(ease(time)); }

}  // namespace engine
