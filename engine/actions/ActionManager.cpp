/*
 * Keeps one Element per target, owned by _elements and indexed by _byTarget. update() walks the
 * elements by index while steps may add or remove actions, so removals during a pass only null
 * their slots through detach(). compact() then drops null slots and empty elements once the pass
 * is over. Each listed action carries one reference, taken in addAction() and given back in
 * detach().
 */
#include "engine/actions/ActionManager.h"

#include <algorithm>
#include <limits>

#include "engine/actions/Action.h"

namespace engine {

ActionManager::ActionManager() = default;

ActionManager::~ActionManager() { removeAllActions(); }

ActionManager::Element* ActionManager::find(const Node* target) const {
    auto it = _byTarget.find(target);
    return it == _byTarget.end() ? nullptr : it->second;
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (action == nullptr || target == nullptr) return;
    Element* element = find(target);
    if (element == nullptr) {
        auto created = std::make_unique<Element>();
        created->target = target;
        created->paused = paused;
        element = created.get();
        _elements.push_back(std::move(created));
        _byTarget[target] = element;
    } else if (getNumberOfRunningActionsInTarget(target) == 0) {
        element->paused = paused;   // only emptied slots left: the target starts afresh
    }
    action->retain();
    // The action is listed before it starts, so lookups made while it starts already find it.
    element->actions.push_back(action);
    action->startWithTarget(target);
}

// Stops the action and drops the manager's reference; during a pass the slot stays (null) so the
// indices of the actions being stepped do not move.
void ActionManager::detach(Element& element, size_t index) {
    Action* action = element.actions[index];
    if (action == nullptr) return;
    if (_inUpdate) {
        element.actions[index] = nullptr;
    } else {
        element.actions.erase(element.actions.begin() + static_cast<std::ptrdiff_t>(index));
    }
    // The slot is cleared or erased before stop() runs, so a removal made from inside stop()
    // cannot find this action and release it twice.
    action->stop();
    action->release();
}

void ActionManager::removeAllActions() {
    for (auto& element : _elements) {
        // Counts down because outside a pass detach() erases the slot, which shifts only the
        // indices already visited.
        for (size_t i = element->actions.size(); i-- > 0;) detach(*element, i);
    }
    compact();
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    Element* element = find(target);
    if (element == nullptr) return;
    for (size_t i = element->actions.size(); i-- > 0;) detach(*element, i);
    compact();
}

void ActionManager::removeAction(Action* action) {
    if (action == nullptr) return;
    // The original target is the key here, so an action that has none finds no element and is
    // ignored.
    Element* element = find(action->getOriginalTarget());
    if (element == nullptr) return;
    auto it = std::find(element->actions.begin(), element->actions.end(), action);
    if (it != element->actions.end()) detach(*element, static_cast<size_t>(it - element->actions.begin()));
    compact();
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    Element* element = find(target);
    if (element == nullptr) return;
    // Slots are in the order of adding, so the oldest action with the tag goes.
    for (size_t i = 0; i < element->actions.size(); ++i) {
        if (element->actions[i] && element->actions[i]->getTag() == tag) {
            detach(*element, i);
            break;
        }
    }
    compact();
}

void ActionManager::removeAllActionsByTag(int tag, Node* target) {
    Element* element = find(target);
    if (element == nullptr) return;
    for (size_t i = element->actions.size(); i-- > 0;) {
        if (element->actions[i] && element->actions[i]->getTag() == tag) detach(*element, i);
    }
    compact();
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    Element* element = find(target);
    if (element == nullptr) return nullptr;
    for (Action* action : element->actions) {
        if (action && action->getTag() == tag) return action;
    }
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    Element* element = find(target);
    if (element == nullptr) return 0;
    // Slots nulled during a pass do not count, so the vector's size may be larger than this
    // result.
    return static_cast<size_t>(std::count_if(element->actions.begin(), element->actions.end(),
                                             [](const Action* a) { return a != nullptr; }));
}

bool ActionManager::hasRunningActions() const {
    for (const auto& element : _elements) {
        if (element->paused) continue;
        for (const Action* action : element->actions) {
            if (action) return true;
        }
    }
    return false;
}

double ActionManager::secondsUntilChange() const {
    // The smallest wait wins: waits of 2 and 0.5 seconds give 0.5. Paused targets are left out, so
    // infinity also comes back when every target is paused.
    double soonest = std::numeric_limits<double>::infinity();
    for (const auto& element : _elements) {
        if (element->paused) continue;
        for (const Action* action : element->actions) {
            if (action) soonest = std::min(soonest, action->secondsUntilChange());
        }
    }
    return soonest;
}

void ActionManager::pauseTarget(Node* target) {
    // Nothing is remembered for a target without an element; its first addAction() sets the state
    // through its own argument.
    if (Element* element = find(target)) element->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    if (Element* element = find(target)) element->paused = false;
}

bool ActionManager::isTargetPaused(const Node* target) const {
    Element* element = find(target);
    return element != nullptr && element->paused;
}

void ActionManager::update(float dt) {
    _inUpdate = true;
    // Both counts are taken up front, so elements and actions appended during the pass wait for
    // the next one. The Element pointer stays valid when _elements grows, because the vector holds
    // unique_ptrs.
    const size_t elementCount = _elements.size();
    for (size_t e = 0; e < elementCount; ++e) {
        Element* element = _elements[e].get();
        const size_t actionCount = element->actions.size();
        // The pause flag is read before every action, so a step that pauses its own target holds
        // back the rest of that target's actions.
        for (size_t i = 0; i < actionCount && !element->paused; ++i) {
            Action* action = element->actions[i];
            if (action == nullptr) continue;
            action->retain();   // the step may remove the action (or the whole node)
            action->step(dt);
            // The slot no longer matches if the step removed its own action; detach() has then
            // already stopped it.
            if (element->actions[i] == action && action->isDone()) detach(*element, i);
            action->release();
        }
    }
    _inUpdate = false;
    compact();
}

void ActionManager::compact() {
    // Erasing during a pass would move the indices update() is using, so removals made there leave
    // the cleanup to its end.
    if (_inUpdate) return;
    for (auto& element : _elements) {
        auto& actions = element->actions;
        actions.erase(std::remove(actions.begin(), actions.end(), nullptr), actions.end());
    }
    auto idle = [](const std::unique_ptr<Element>& element) { return element->actions.empty(); };
    // The map entries go first, while the elements still exist to supply their keys; otherwise
    // find() would return dangling pointers.
    for (auto& element : _elements) {
        if (idle(element)) _byTarget.erase(element->target);
    }
    _elements.erase(std::remove_if(_elements.begin(), _elements.end(), idle), _elements.end());
}

}  // namespace engine
