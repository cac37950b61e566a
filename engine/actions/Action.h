// Action: something a node does over time, run through Node::runAction and stepped by the
// ActionManager once per frame. Subclasses set the target's properties in update(t).
// Main thread only.
#pragma once
#include "engine/base/Ref.h"

namespace engine {

class Node;

class Action : public Ref {
public:
    static constexpr int INVALID_TAG = -1;

    virtual Action* clone() const { return nullptr; }
    virtual Action* reverse() const { return nullptr; }   // null when the action cannot run backwards
    virtual bool isDone() const { return true; }
    virtual void startWithTarget(Node* target);
    // Ends the action: called when it is done or when it is stopped; the target is forgotten.
    virtual void stop();
    virtual void step(float dt);
    virtual void update(float time);                      // time in 0..1
    // The seconds for which the action's next steps leave its target as it is (a wait): 0 for an
    // action that may change something in every step. A window with nothing else to do sleeps that long.
    virtual double secondsUntilChange() const { return 0.0; }

    Node* getTarget() const { return _target; }
    void setTarget(Node* target) { _target = target; }
    Node* getOriginalTarget() const { return _originalTarget; }
    void setOriginalTarget(Node* target) { _originalTarget = target; }
    int getTag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }

protected:
    Action() = default;

    Node* _originalTarget = nullptr;
    Node* _target = nullptr;
    int _tag = INVALID_TAG;
};

}  // namespace engine
