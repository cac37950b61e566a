// Color4F: an RGBA colour with channels in 0..1 (drawing primitives).
#pragma once
#include "engine/base/Color3B.h"
#include "engine/base/Color4B.h"

namespace engine {

// Channels are stored unclamped; a value outside 0..1 stays until a conversion to Color4B clamps
// it.
class Color4F {
public:
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr Color4F() = default;
    constexpr Color4F(float rr, float gg, float bb, float aa) : r(rr), g(gg), b(bb), a(aa) {}
    Color4F(const Color3B& c, float aa);
    // Bytes survive the round trip: 127 becomes about 0.498, and Color4B rounds that back to 127.
    explicit Color4F(const Color4B& c);

    // Compares floats exactly, so nearly equal colours count as different.
    bool operator==(const Color4F& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const Color4F& c) const { return !(*this == c); }

    static const Color4F WHITE;
    static const Color4F YELLOW;
    static const Color4F BLUE;
    static const Color4F GREEN;
    static const Color4F RED;
    static const Color4F MAGENTA;
    static const Color4F BLACK;
    static const Color4F ORANGE;
    static const Color4F GRAY;
};

}  // namespace engine
