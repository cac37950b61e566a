// ActionManager: keeps the running actions of every node and steps them once per frame (the last
// per-frame update of the Scheduler pass). An action added during a pass first steps in the next one.
// Actions of a paused target (a node that is not running) do not advance. Owned by the Director;
// main thread only.
#pragma once
#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/base/Ref.h"

namespace engine {

class Action;
class Node;

class ActionManager : public Ref {
public:
    ActionManager();
    ~ActionManager() override;

    // Retains the action and starts it on the target. A target seen for the first time starts paused
    // when `paused` is true; later additions keep the target's state.
    void addAction(Action* action, Node* target, bool paused);
    void removeAllActions();
    void removeAllActionsFromTarget(Node* target);
    void removeAction(Action* action);
    void removeActionByTag(int tag, Node* target);         // the first action with the tag
    void removeAllActionsByTag(int tag, Node* target);
    Action* getActionByTag(int tag, const Node* target) const;
    size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    // Whether any action of a target that is not paused is still to step.
    bool hasRunningActions() const;
    // The seconds for which every such action leaves its target as it is (Action::secondsUntilChange):
    // 0 when one changes something in its next step, infinity without actions.
    double secondsUntilChange() const;

    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    bool isTargetPaused(const Node* target) const;

    void update(float dt);

private:
    struct Element {
        Node* target = nullptr;
        std::vector<Action*> actions;   // retained; a null slot is an action removed during the pass
        bool paused = false;
    };

    Element* find(const Node* target) const;
    void detach(Element& element, size_t index);
    void compact();

    std::vector<std::unique_ptr<Element>> _elements;     // in order of first action
    std::unordered_map<const Node*, Element*> _byTarget;
    bool _inUpdate = false;
};

}  // namespace engine
