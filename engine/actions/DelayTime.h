// DelayTime: an interval action that only lets time pass.
#pragma once
#include "engine/actions/ActionInterval.h"

namespace engine {

class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float duration);

    void update(float time) override;
    double secondsUntilChange() const override;
    DelayTime* clone() const override;
    DelayTime* reverse() const override;
};

}  // namespace engine
