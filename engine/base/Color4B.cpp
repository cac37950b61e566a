/*
 * Converts float colours to bytes and defines the named colours, which are all fully opaque.
 */
#include "engine/base/Color4B.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Color4F.h"

namespace engine {
namespace {

uint8_t toByte(float channel) {
    // Clamping comes first, because a value beyond 255 would wrap in the cast. A channel of 0.5
    // gives 127.5, which lround takes to 128.
    return static_cast<uint8_t>(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255.0f));
}

}  // namespace

Color4B::Color4B(const Color4F& c) : r(toByte(c.r)), g(toByte(c.g)), b(toByte(c.b)), a(toByte(c.a)) {}

const Color4B Color4B::WHITE(255, 255, 255, 255);
const Color4B Color4B::YELLOW(255, 255, 0, 255);
const Color4B Color4B::BLUE(0, 0, 255, 255);
const Color4B Color4B::GREEN(0, 255, 0, 255);
const Color4B Color4B::RED(255, 0, 0, 255);
const Color4B Color4B::MAGENTA(255, 0, 255, 255);
const Color4B Color4B::BLACK(0, 0, 0, 255);
const Color4B Color4B::ORANGE(255, 127, 0, 255);
const Color4B Color4B::GRAY(166, 166, 166, 255);

}  // namespace engine
