/*
 * Plays retained actions in order by turning overall progress into seconds and comparing them with
 * running end times. update() starts the action at _current, feeds it its share of the time, and
 * on reaching its end stops it and moves on, perhaps through several in one call. _currentStarted
 * tells stop() whether an action is open.
 */
#include "engine/actions/Sequence.h"

#include <algorithm>

namespace engine {

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) {
    auto* sequence = new Sequence();
    double total = 0.0;
    for (FiniteTimeAction* action : actions) {
        if (action == nullptr) break;
        action->retain();
        sequence->_actions.push_back(action);
        total += action->getDuration();
        sequence->_ends.push_back(total);
    }
    sequence->initWithDuration(static_cast<float>(total));
    sequence->autorelease();
    return sequence;
}

Sequence* Sequence::createWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second) {
    return create(std::vector<FiniteTimeAction*>{first, second});
}

Sequence::~Sequence() {
    for (FiniteTimeAction* action : _actions) action->release();
}

void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _current = 0;
    _currentStarted = false;
}

void Sequence::stop() {
    if (_currentStarted && _current < _actions.size()) _actions[_current]->stop();
    _currentStarted = false;
    ActionInterval::stop();
}

void Sequence::update(float time) {
    if (_ends.empty()) return;
    double total = _ends.back();
    // At time 1 the last end time is used exactly, so rounding cannot leave the last action
    // unfinished.
    double now = time >= 1.0f ? total : time * total;
    while (_target && _current < _actions.size()) {
        FiniteTimeAction* action = _actions[_current];
        double start = _current == 0 ? 0.0 : _ends[_current - 1];
        double end = _ends[_current];
        if (!_currentStarted) {
            action->startWithTarget(_target);
            _currentStarted = true;
        }
        // With ends 0.5, 0.5 and 1.5, now = 0.6 finishes the first two and gives the third (0.6 -
        // 0.5) / 1 = 0.1. A zero-length action is finished in the call that reaches it, before any
        // division.
        if (now + TIME_TOLERANCE < end) {
            action->update(static_cast<float>(std::clamp((now - start) / (end - start), 0.0, 1.0)));
            return;
        }
        action->update(1.0f);
        if (!_target) return;   // stopped from inside the action: stop() has ended it
        action->stop();
        _currentStarted = false;
        ++_current;
    }
}

double Sequence::secondsUntilChange() const {
    // Before the start and between actions there is no wait to report.
    if (!_currentStarted || _current >= _actions.size()) return 0.0;
    if (_actions[_current]->secondsUntilChange() <= 0.0) return 0.0;   // not a wait
    return std::max(0.0, _ends[_current] - _elapsed);
}

Sequence* Sequence::clone() const {
    std::vector<FiniteTimeAction*> copies;
    for (FiniteTimeAction* action : _actions) copies.push_back(action->clone());
    return create(copies);
}

Sequence* Sequence::reverse() const {
    std::vector<FiniteTimeAction*> reversed;
    // The order is turned round as well as each action: A, B becomes reversed B, then reversed A.
    for (auto it = _actions.rbegin(); it != _actions.rend(); ++it) {
        FiniteTimeAction* action = (*it)->reverse();
        if (action == nullptr) return nullptr;
        reversed.push_back(action);
    }
    return create(reversed);
}

}  // namespace engine
