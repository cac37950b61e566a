/*
 * Fades from the target's current opacity, not from 0, up to 255.
 */
#include "engine/actions/FadeIn.h"

#include "engine/actions/FadeOut.h"

namespace engine {

FadeIn* FadeIn::create(float duration) {
    auto* action = new FadeIn();
    action->initWithDuration(duration, 255);
    action->autorelease();
    return action;
}

FadeIn* FadeIn::clone() const { return create(_duration); }

// Typed FadeTo because a FadeOut is not a FadeIn.
FadeTo* FadeIn::reverse() const { return FadeOut::create(_duration); }

}  // namespace engine
