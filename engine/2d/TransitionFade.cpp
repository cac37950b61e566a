/*
 * Plays the fade as one action sequence on a colour layer, whose callbacks drive the base class:
 * hideOutShowIn() at the midpoint, when the layer is opaque, and finish() at the end.
 */
#include "engine/2d/TransitionFade.h"

#include "engine/2d/LayerColor.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/FadeIn.h"
#include "engine/actions/FadeOut.h"
#include "engine/actions/Sequence.h"

namespace engine {

TransitionFade* TransitionFade::create(float duration, Scene* scene, const Color3B& color) {
    auto* transition = new TransitionFade();
    if (!transition->initWithDuration(duration, scene, color)) {
        delete transition;
        return nullptr;
    }
    transition->autorelease();
    return transition;
}

TransitionFade* TransitionFade::create(float duration, Scene* scene) {
    return create(duration, scene, Color3B::BLACK);
}

bool TransitionFade::initWithDuration(float duration, Scene* scene, const Color3B& color) {
    if (!TransitionScene::initWithDuration(duration, scene)) return false;
    _fadeColor = color;
    return true;
}

void TransitionFade::onEnter() {
    TransitionScene::onEnter();
    // A second onEnter() must not add another layer or start the sequence again.
    if (_layer) return;
    // Starts at alpha 0 so that the outgoing scene is still fully visible.
    _layer = LayerColor::create(Color4B(_fadeColor.r, _fadeColor.g, _fadeColor.b, 0));
    addChild(_layer, 2);
    // A duration of 2 gives one second for each fade.
    float half = _duration / 2.0f;
    _layer->runAction(Sequence::create(FadeIn::create(half), CallFunc::create([this] { hideOutShowIn(); }),
                                       FadeOut::create(half), CallFunc::create([this] { finish(); })));
}

}  // namespace engine
