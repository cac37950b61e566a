/*
 * Runs retained actions at the same time against one clock. update() converts progress to seconds
 * and gives each unfinished member its own fraction; a shorter member is stopped early and marked
 * finished, so later updates and stop() skip it.
 */
#include "engine/actions/Spawn.h"

#include <algorithm>

namespace engine {

Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions) {
    auto* spawn = new Spawn();
    float longest = 0.0f;
    for (FiniteTimeAction* action : actions) {
        if (action == nullptr) break;
        action->retain();
        spawn->_members.push_back({action, false});
        longest = std::max(longest, action->getDuration());
    }
    spawn->initWithDuration(longest);
    spawn->autorelease();
    return spawn;
}

Spawn::~Spawn() {
    for (Member& member : _members) member.action->release();
}

void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    for (Member& member : _members) {
        member.finished = false;
        member.action->startWithTarget(target);
    }
}

void Spawn::stop() {
    for (Member& member : _members) {
        if (!member.finished) member.action->stop();
        member.finished = true;
    }
    ActionInterval::stop();
}

void Spawn::update(float time) {
    double now = time * static_cast<double>(_duration);
    for (Member& member : _members) {
        // _target is read again for each member, since one of them may stop the whole action and
        // the rest must not run.
        if (!_target) return;
        if (member.finished) continue;
        double duration = member.action->getDuration();
        // With members of 1 s and 2 s, time 0.25 is 0.5 s and gives them 0.5 and 0.25. Zero-length
        // members end here on the first update, before any division. At time 1 all the rest end
        // regardless of rounding.
        if (time >= 1.0f || now + TIME_TOLERANCE >= duration) {
            member.action->update(1.0f);
            if (!_target) return;
            member.action->stop();
            member.finished = true;
        } else {
            member.action->update(static_cast<float>(std::clamp(now / duration, 0.0, 1.0)));
        }
    }
}

Spawn* Spawn::clone() const {
    std::vector<FiniteTimeAction*> copies;
    for (const Member& member : _members) copies.push_back(member.action->clone());
    return create(copies);
}

Spawn* Spawn::reverse() const {
    std::vector<FiniteTimeAction*> reversed;
    for (const Member& member : _members) {
        FiniteTimeAction* action = member.action->reverse();
        if (action == nullptr) return nullptr;
        reversed.push_back(action);
    }
    return create(reversed);
}

}  // namespace engine
