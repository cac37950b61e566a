/*
 * Asks SDL for the first display's density, giving 0 for failures, non-positive values and NaN
 * alike.
 */
#include "engine/platform/Device.h"

#include <SDL.h>

namespace engine {

float Device::getDPI() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return 0;
    float horizontal = 0;
    if (SDL_GetDisplayDPI(0, nullptr, &horizontal, nullptr) != 0 || !(horizontal > 0)) return 0;
    return horizontal;
}

}  // namespace engine
