// ActionEase: wraps an interval action and reshapes its time curve (see EaseIn, EaseElasticOut,
// EaseBounceOut). Subclasses override ease(t).
#pragma once
#include "engine/actions/ActionInterval.h"

namespace engine {

class ActionEase : public ActionInterval {
public:
    ~ActionEase() override;

    ActionInterval* getInnerAction() const { return _inner; }
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float time) override;
    virtual float ease(float time) const = 0;

protected:
    bool initWithAction(ActionInterval* action);

    ActionInterval* _inner = nullptr;   // retained
};

}  // namespace engine
