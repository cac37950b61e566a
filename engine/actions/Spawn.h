// Spawn: runs actions side by side; it lasts as long as the longest of them.
#pragma once
#include <vector>

#include "engine/actions/ActionInterval.h"

namespace engine {

class Spawn : public ActionInterval {
public:
    // The list ends at the first null argument.
    template <typename... More>
    static Spawn* create(FiniteTimeAction* first, More... more) {
        return create(std::vector<FiniteTimeAction*>{first, static_cast<FiniteTimeAction*>(more)...});
    }
    static Spawn* create(const std::vector<FiniteTimeAction*>& actions);
    ~Spawn() override;

    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float time) override;
    Spawn* clone() const override;
    Spawn* reverse() const override;   // null when one of the actions cannot be reversed

private:
    struct Member {
        FiniteTimeAction* action;      // retained
        bool finished;
    };
    std::vector<Member> _members;
};

}  // namespace engine
