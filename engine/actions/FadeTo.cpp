/*
 * Blends opacity linearly between the value read at start and a fixed end value.
 */
#include "engine/actions/FadeTo.h"

#include "engine/2d/Node.h"

namespace engine {

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
    auto* action = new FadeTo();
    action->initWithDuration(duration, opacity);
    action->autorelease();
    return action;
}

bool FadeTo::initWithDuration(float duration, uint8_t opacity) {
    ActionInterval::initWithDuration(duration);
    _toOpacity = opacity;
    return true;
}

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Read here, not at creation, so earlier actions in a sequence can change it first.
    _fromOpacity = target->getOpacity();
}

void FadeTo::update(float time) {
    // The cast truncates: 255 to 0 at time 0.5 gives 127.5, stored as 127.
    if (_target) _target->setOpacity(static_cast<uint8_t>(_fromOpacity + (_toOpacity - _fromOpacity) * time));
}

FadeTo* FadeTo::clone() const { return create(_duration, _toOpacity); }

}  // namespace engine
