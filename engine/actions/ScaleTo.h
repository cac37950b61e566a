// ScaleTo: scales the target to end scales over a duration.
#pragma once
#include "engine/actions/ActionInterval.h"

namespace engine {

class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    bool initWithDuration(float duration, float scaleX, float scaleY);

    void startWithTarget(Node* target) override;
    void update(float time) override;
    ScaleTo* clone() const override;
    // The action is given only where it ends, so it has no reverse, and a Sequence or Spawn
    // holding it reverses to null too.
    ScaleTo* reverse() const override { return nullptr; }

protected:
    float _startScaleX = 1.0f, _startScaleY = 1.0f;
    float _endScaleX = 1.0f, _endScaleY = 1.0f;
    // End minus start, filled in by startWithTarget(); not meaningful before that.
    float _deltaX = 0.0f, _deltaY = 0.0f;
};

}  // namespace engine
