// GLViewKeyMap: the one table from SDL key codes (layout-dependent SDL_Keycode values) to the engine's
// fixed KeyCode numbers. Letters map to the lower-case codes whatever the modifiers; Return gives
// KEY_ENTER. Keys the engine has no code for give KEY_NONE. Used by the window's input pump.
#pragma once
#include <cstdint>

#include "engine/events/EventKeyboard.h"

namespace engine {

class GLViewKeyMap {
public:
    static EventKeyboard::KeyCode keyCodeFor(int32_t sdlKeycode);
    // The EventKeyboard::Modifier bits of SDL's modifier state (either Shift, Ctrl, Alt or GUI key).
    static unsigned modifiersFor(uint16_t sdlModifiers);
};

}  // namespace engine
