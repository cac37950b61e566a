// KDInstanceScaleTo: the engine's scale-to action on an instance's sprite that scales through
// KDInstance::setScale, so that the scale limits, the counter-scaling of the label and speech balloons and
// the bounds apply on every frame. It starts from the instance's scales, not the sprite's. The
// scale-over-time built-in runs it in a sequence tagged with the script's id and keeps that sequence with
// KDInstance::setScaleAction. Refers to the instance without owning it. Main thread only.
#pragma once
#include "engine/actions/ScaleTo.h"

class KDInstance;

class KDInstanceScaleTo : public engine::ScaleTo {
public:
    // Autoreleased; null when the engine's initialisation fails.
    static KDInstanceScaleTo* create(KDInstance* instance, float duration, float sx, float sy);

    void startWithTarget(engine::Node* target) override;
    void update(float time) override;
    bool isDone() const override;
    KDInstanceScaleTo* clone() const override;
    KDInstanceScaleTo* reverse() const override { return nullptr; }

private:
    explicit KDInstanceScaleTo(KDInstance* instance) : _instance(instance) {}

    KDInstance* _instance;
};
