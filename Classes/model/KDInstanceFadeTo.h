// KDInstanceFadeTo: the engine's fade-to action on an instance's sprite that keeps the instance's own
// opacity (`m_alpha`) in step with the sprite on every frame. It starts from the instance's opacity. Run
// inside the sequence of KDInstance::fadeTo, tagged with the script's id. Refers to the instance without
// owning it; the instance stops the action before it goes. Main thread only.
#pragma once
#include <cstdint>

#include "engine/actions/FadeTo.h"

class KDInstance;

class KDInstanceFadeTo : public engine::FadeTo {
public:
    // Autoreleased; null when the engine's initialisation fails.
    static KDInstanceFadeTo* create(uint8_t alpha, KDInstance* instance, float duration);

    void startWithTarget(engine::Node* target) override;
    void update(float time) override;
    bool isDone() const override;
    KDInstanceFadeTo* clone() const override;
    KDInstanceFadeTo* reverse() const override { return nullptr; }

private:
    explicit KDInstanceFadeTo(KDInstance* instance) : _instance(instance) {}

    KDInstance* _instance;
};
