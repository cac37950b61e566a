// RepeatForever: restarts an interval action each time it ends, until stopped. Never done.
#pragma once
#include "engine/actions/ActionInterval.h"

namespace engine {

class RepeatForever : public ActionInterval {
public:
    static RepeatForever* create(ActionInterval* action);
    ~RepeatForever() override;

    ActionInterval* getInnerAction() const { return _inner; }
    double secondsUntilChange() const override { return _inner ? _inner->secondsUntilChange() : 0.0; }
    bool isDone() const override { return false; }
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    RepeatForever* clone() const override;
    RepeatForever* reverse() const override;

private:
    ActionInterval* _inner = nullptr;   // retained
};

}  // namespace engine
