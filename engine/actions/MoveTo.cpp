/*
 * Turns a fixed end position into a MoveBy: the distance is worked out at start and
 * MoveBy::update() does the moving.
 */
#include "engine/actions/MoveTo.h"

#include "engine/2d/Node.h"

namespace engine {

MoveTo* MoveTo::create(float duration, const Vec2& position) {
    auto* action = new MoveTo();
    action->initWithDuration(duration, position);
    action->autorelease();
    return action;
}

bool MoveTo::initWithDuration(float duration, const Vec2& position) {
    ActionInterval::initWithDuration(duration);
    _endPosition = position;
    return true;
}

void MoveTo::startWithTarget(Node* target) {
    MoveBy::startWithTarget(target);
    // From (100, 0) to (300, 50) the delta is (200, 50).
    _positionDelta = _endPosition - target->getPosition();
}

MoveTo* MoveTo::clone() const { return create(_duration, _endPosition); }

}  // namespace engine
