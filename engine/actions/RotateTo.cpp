/*
 * Turns a target to an absolute angle by fixing a signed difference at start and scaling it in
 * update().
 */
#include "engine/actions/RotateTo.h"

#include <cmath>

#include "engine/2d/Node.h"

namespace engine {

RotateTo* RotateTo::create(float duration, float angle) {
    auto* action = new RotateTo();
    action->initWithDuration(duration, angle);
    action->autorelease();
    return action;
}

bool RotateTo::initWithDuration(float duration, float angle) {
    ActionInterval::initWithDuration(duration);
    _dstAngle = angle;
    return true;
}

void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _startAngle = std::fmod(target->getRotation(), 360.0f);
    _diffAngle = std::fmod(_dstAngle - _startAngle, 360.0f);
    // Wraps the difference into -180 to 180: from 350 to 10 it is -340, becomes 20, and the target
    // ends at 370, the same heading as 10.
    if (_diffAngle > 180.0f) _diffAngle -= 360.0f;
    if (_diffAngle < -180.0f) _diffAngle += 360.0f;
}

void RotateTo::update(float time) {
    if (_target) _target->setRotation(_startAngle + _diffAngle * time);
}

RotateTo* RotateTo::clone() const { return create(_duration, _dstAngle); }

}  // namespace engine
