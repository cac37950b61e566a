// ActionInterval: base of actions that run over a duration. The first step after the action starts
// calls update(0); each later step adds dt to the elapsed time (summed in double) and calls update with
// elapsed / duration; the step where elapsed reaches the duration calls update(1) and the action is done.
// A duration of 0 completes with update(1) at its first step.
#pragma once
#include "engine/actions/FiniteTimeAction.h"

namespace engine {

class ActionInterval : public FiniteTimeAction {
public:
    bool initWithDuration(float duration);
    double getElapsed() const { return _elapsed; }

    bool isDone() const override { return _done; }
    void startWithTarget(Node* target) override;
    void step(float dt) override;

    ActionInterval* clone() const override { return nullptr; }
    ActionInterval* reverse() const override { return nullptr; }

    // Steps closer than this to the duration count as reaching it (fixed frame steps do not add up exactly).
    static constexpr double TIME_TOLERANCE = 1e-6;

protected:
    ActionInterval() = default;

    double _elapsed = 0.0;
    bool _firstTick = true;
    bool _done = false;
};

}  // namespace engine
