// KDKeyTables: the key names of the block language ("Space", arrows, "0"-"9", "a"-"z", ".", ",", "-",
// "Any" = 0) mapped to and from the engine's key codes, the direction-pad aliases, and the size, colour
// and face of each key type of the on-screen keyboard. Built on first use, never changed; main thread.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "engine/base/Color3B.h"
#include "engine/base/Size.h"

const std::map<std::string, int32_t>& keyNameCodes();
const std::map<int32_t, std::string>& keyNamesByCode();
// Direction-pad codes (159-162) to the arrow-key codes they count as (26-29).
const std::map<int32_t, int32_t>& keyCodeAliases();
// The block-language name of a key event's code after aliasing; "" for a key without a name.
std::string keyNameForEvent(int32_t engineKeyCode);

// On-screen keyboard key types 0-15.
const std::map<int32_t, engine::Size>& keyboardKeySizes();
const std::map<int32_t, engine::Color3B>& keyboardKeyColors();
// A text ending in ".png" names an image; any other text is a caption ("Aa", "OK"); "" for types 0 and 1.
const std::map<int32_t, std::string>& keyboardKeyImages();
