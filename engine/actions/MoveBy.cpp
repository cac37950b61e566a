/*
 * Moves a target along a straight line, with update() working from the position captured by
 * startWithTarget().
 */
#include "engine/actions/MoveBy.h"

#include "engine/2d/Node.h"

namespace engine {

MoveBy* MoveBy::create(float duration, const Vec2& deltaPosition) {
    auto* action = new MoveBy();
    action->initWithDuration(duration, deltaPosition);
    action->autorelease();
    return action;
}

bool MoveBy::initWithDuration(float duration, const Vec2& deltaPosition) {
    ActionInterval::initWithDuration(duration);
    _positionDelta = deltaPosition;
    return true;
}

void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _startPosition = target->getPosition();
}

void MoveBy::update(float time) {
    // Computed from the start each time, so rounding does not pile up, but a position set by other
    // code meanwhile is overwritten.
    if (_target) _target->setPosition(_startPosition + _positionDelta * time);
}

MoveBy* MoveBy::clone() const { return create(_duration, _positionDelta); }

MoveBy* MoveBy::reverse() const { return create(_duration, -_positionDelta); }

}  // namespace engine
