// EaseIn: starts slowly: t' = t^rate.
#pragma once
#include "engine/actions/ActionEase.h"

namespace engine {

class EaseIn : public ActionEase {
public:
    static EaseIn* create(ActionInterval* action, float rate);

    float ease(float time) const override;
    EaseIn* clone() const override;
    EaseIn* reverse() const override;

private:
    float _rate = 1.0f;
};

}  // namespace engine
