/*
 * Takes the target out of its parent as soon as update() runs, whatever time is passed.
 */
#include "engine/actions/RemoveSelf.h"

#include "engine/2d/Node.h"

namespace engine {

RemoveSelf* RemoveSelf::create(bool isNeedCleanUp) {
    auto* action = new RemoveSelf();
    action->_isNeedCleanUp = isNeedCleanUp;
    action->autorelease();
    return action;
}

void RemoveSelf::update(float) {
    if (_target) _target->removeFromParentAndCleanup(_isNeedCleanUp);
}

RemoveSelf* RemoveSelf::clone() const { return create(_isNeedCleanUp); }

// A removal has no opposite; returning a copy keeps an enclosing Sequence reversible.
RemoveSelf* RemoveSelf::reverse() const { return clone(); }

}  // namespace engine
