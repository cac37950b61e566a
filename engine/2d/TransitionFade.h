// TransitionFade: a scene transition through a colour: during the first half a full-window layer of
// that colour fades in over the outgoing scene, during the second half it fades out over the incoming
// one. Main thread only.
#pragma once
#include "engine/2d/TransitionScene.h"
#include "engine/base/Color3B.h"

namespace engine {

class LayerColor;

class TransitionFade : public TransitionScene {
public:
    static TransitionFade* create(float duration, Scene* scene, const Color3B& color);   // null without a scene
    static TransitionFade* create(float duration, Scene* scene);                        // through black
    using TransitionScene::initWithDuration;
    virtual bool initWithDuration(float duration, Scene* scene, const Color3B& color);

    void onEnter() override;

protected:
    TransitionFade() = default;

    Color3B _fadeColor = Color3B::BLACK;
    LayerColor* _layer = nullptr;    // child
};

}  // namespace engine
