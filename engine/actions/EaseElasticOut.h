// EaseElasticOut: overshoots and springs back to the end: t' = 2^(-10t) * sin((t - p/4) * 2pi / p) + 1.
#pragma once
#include "engine/actions/ActionEase.h"

namespace engine {

class EaseElasticOut : public ActionEase {
public:
    static EaseElasticOut* create(ActionInterval* action, float period = 0.3f);

    float ease(float time) const override;
    EaseElasticOut* clone() const override;

private:
    float _period = 0.3f;
};

}  // namespace engine
