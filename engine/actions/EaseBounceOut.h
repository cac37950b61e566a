// EaseBounceOut: reaches the end and bounces on it a few times, each bounce smaller.
#pragma once
#include "engine/actions/ActionEase.h"

namespace engine {

class EaseBounceOut : public ActionEase {
public:
    static EaseBounceOut* create(ActionInterval* action);

    float ease(float time) const override;
    EaseBounceOut* clone() const override;
};

}  // namespace engine
