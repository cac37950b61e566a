/*
 * Fades from whatever opacity the target has at the start down to 0.
 */
#include "engine/actions/FadeOut.h"

#include "engine/actions/FadeIn.h"

namespace engine {

FadeOut* FadeOut::create(float duration) {
    auto* action = new FadeOut();
    action->initWithDuration(duration, 0);
    action->autorelease();
    return action;
}

FadeOut* FadeOut::clone() const { return create(_duration); }

// The reverse goes to 255, whatever opacity this fade started from.
FadeTo* FadeOut::reverse() const { return FadeIn::create(_duration); }

}  // namespace engine
