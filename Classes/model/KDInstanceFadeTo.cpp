/*
 * Fades an instance by computing each frame's opacity from the instance's own value, storing it
 * there first and then copying it to the sprite.
 */
#include "model/KDInstanceFadeTo.h"

#include "engine/2d/Sprite.h"
#include "model/KDInstance.h"

KDInstanceFadeTo* KDInstanceFadeTo::create(uint8_t alpha, KDInstance* instance, float duration) {
    auto* action = new KDInstanceFadeTo(instance);
    if (!action->initWithDuration(duration, alpha)) {
        delete action;
        return nullptr;
    }
    action->autorelease();
    return action;
}

void KDInstanceFadeTo::startWithTarget(engine::Node* target) {
    engine::ActionInterval::startWithTarget(target);
    // FadeTo's own start is bypassed, so the fade begins at the stored opacity even if the sprite
    // shows another.
    _fromOpacity = _instance ? _instance->m_alpha : target->getOpacity();
}

void KDInstanceFadeTo::update(float time) {
    if (!_instance) return;
    // From 255 to 0 at time 0.5 this gives 127.5, stored as 127.
    float alpha = (static_cast<float>(_toOpacity) - static_cast<float>(_fromOpacity)) * time +
                  static_cast<float>(_fromOpacity);
    _instance->m_alpha = static_cast<uint8_t>(alpha);
    if (_instance->m_sprite) _instance->m_sprite->setOpacity(_instance->m_alpha);
}

bool KDInstanceFadeTo::isDone() const { return _instance && engine::FadeTo::isDone(); }

KDInstanceFadeTo* KDInstanceFadeTo::clone() const { return create(_toOpacity, _instance, _duration); }
