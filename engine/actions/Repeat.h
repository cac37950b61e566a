// Repeat: runs an action a given number of times, one run after the other.
#pragma once
#include "engine/actions/ActionInterval.h"

namespace engine {

class Repeat : public ActionInterval {
public:
    static Repeat* create(FiniteTimeAction* action, unsigned int times);
    ~Repeat() override;

    FiniteTimeAction* getInnerAction() const { return _inner; }
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float time) override;
    Repeat* clone() const override;
    Repeat* reverse() const override;

private:
    FiniteTimeAction* _inner = nullptr;   // retained
    unsigned int _times = 0;
    unsigned int _count = 0;
};

}  // namespace engine
