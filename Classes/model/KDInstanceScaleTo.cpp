/*
 * Moves an instance's two scales in a straight line from their values at the start to the end
 * values: from 1 to 3, time 0.5 gives 2.
 */
#include "model/KDInstanceScaleTo.h"

#include "engine/2d/Node.h"
#include "model/KDInstance.h"

KDInstanceScaleTo* KDInstanceScaleTo::create(KDInstance* instance, float duration, float sx, float sy) {
    auto* action = new KDInstanceScaleTo(instance);
    if (!action->initWithDuration(duration, sx, sy)) {
        delete action;
        return nullptr;
    }
    action->autorelease();
    return action;
}

void KDInstanceScaleTo::startWithTarget(engine::Node* target) {
    // Calls ActionInterval's version directly, passing over ScaleTo's, because the start values
    // and differences are worked out here from the instance.
    engine::ActionInterval::startWithTarget(target);
    _startScaleX = _instance ? _instance->m_scaleX : target->getScaleX();
    _startScaleY = _instance ? _instance->m_scaleY : target->getScaleY();
    _deltaX = _endScaleX - _startScaleX;
    _deltaY = _endScaleY - _startScaleY;
}

void KDInstanceScaleTo::update(float time) {
    if (_instance) _instance->setScale(_startScaleX + _deltaX * time, _startScaleY + _deltaY * time);
}

bool KDInstanceScaleTo::isDone() const { return _instance && engine::ScaleTo::isDone(); }

KDInstanceScaleTo* KDInstanceScaleTo::clone() const {
    return create(_instance, _duration, _endScaleX, _endScaleY);
}
