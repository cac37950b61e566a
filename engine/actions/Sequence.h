// Sequence: runs actions one after the other. Time is split by the actions' durations; an instant
// action (CallFunc, RemoveSelf) happens in the step that reaches it. Once the sequence is stopped, none
// of its later actions runs, even within the step that stopped it.
//   Sequence::create(DelayTime::create(0.5f), CallFunc::create(done), nullptr)
#pragma once
#include <cstddef>
#include <vector>

#include "engine/actions/ActionInterval.h"

namespace engine {

class Sequence : public ActionInterval {
public:
    // The list ends at the first null argument.
    template <typename... More>
    static Sequence* create(FiniteTimeAction* first, More... more) {
        return create(std::vector<FiniteTimeAction*>{first, static_cast<FiniteTimeAction*>(more)...});
    }
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
    static Sequence* createWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second);
    ~Sequence() override;

    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float time) override;
    // While the running action is a wait: what is left of it.
    double secondsUntilChange() const override;
    Sequence* clone() const override;
    Sequence* reverse() const override;   // null when one of the actions cannot be reversed

private:
    std::vector<FiniteTimeAction*> _actions;   // retained
    std::vector<double> _ends;                 // running sum of durations
    size_t _current = 0;
    bool _currentStarted = false;
};

}  // namespace engine
