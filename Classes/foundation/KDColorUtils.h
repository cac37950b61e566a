// KDColorUtils: colours as the six-digit hexadecimal texts that projects and "@color:" references store,
// and the automatic level correction of camera photos. No state; any thread.
#pragma once
#include <cstdint>
#include <string>

#include "engine/base/Color3B.h"

// "%02x%02x%02x", red first.
std::string colorToHex(const engine::Color3B& color);
// Exactly six bytes read as three strtol base-16 pairs; any other length gives black.
engine::Color3B hexToColor(std::string text);
// Stretches the brightest channel of every pixel so that the brightest tenth reaches white (at least up
// from half brightness), with a gamma of 1/1.2; hues and alpha stay. RGBA, 4 bytes per pixel, no gaps.
void autoLevelImage(uint8_t* pixels, int width, int height);
