/*
 * Ignores the frame time and goes straight to the end state.
 */
#include "engine/actions/ActionInstant.h"

namespace engine {

void ActionInstant::step(float) { update(1.0f); }

}  // namespace engine
