// TransitionScene: the base of scene transitions. Given to Director::replaceScene (or pushScene), it
// becomes the running scene while it plays: it draws the outgoing scene, then the incoming one, below
// its own children, and keeps the event dispatcher disabled so no input reaches either scene. At the
// end (finish) it asks the director to replace it with the incoming scene, which then gets onEnter and
// onEnterTransitionDidFinish once. The incoming scene only starts running then; the outgoing scene has
// left the stage when the transition started. Subclasses play their effect from onEnter and call
// hideOutShowIn at the switch and finish at the end. Main thread only.
#pragma once
#include "engine/2d/Scene.h"

namespace engine {

class TransitionScene : public Scene {
public:
    static TransitionScene* create(float duration, Scene* scene);   // null without a scene
    virtual bool initWithDuration(float duration, Scene* scene);

    Scene* getInScene() const { return _inScene; }
    float getDuration() const { return _duration; }

    void hideOutShowIn();            // from now on the incoming scene is drawn
    void finish();                   // hands the stage to the incoming scene (once)

    void onEnter() override;         // input off
    void onExit() override;          // input on again
    void draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) override;

protected:
    TransitionScene() = default;
    ~TransitionScene() override;

    Scene* _inScene = nullptr;       // retained
    Scene* _outScene = nullptr;      // retained; the scene running when the transition was made
    float _duration = 0.0f;
    bool _showingInScene = false;
    bool _finished = false;
};

}  // namespace engine
