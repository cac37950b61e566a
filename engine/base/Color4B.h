// Color4B: an RGBA colour with 8-bit channels (layer colours, pixels).
#pragma once
#include <cstdint>

#include "engine/base/Color3B.h"

namespace engine {

// Only declared, because Color4F.h includes this header and the two cannot include each other.
class Color4F;

// A plain value of four bytes; alpha takes part in comparisons, so equal RGB alone is not enough.
class Color4B {
public:
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;

    // The default is fully transparent, unlike BLACK, whose alpha is 255.
    constexpr Color4B() = default;
    constexpr Color4B(uint8_t rr, uint8_t gg, uint8_t bb, uint8_t aa) : r(rr), g(gg), b(bb), a(aa) {}
    constexpr Color4B(const Color3B& c, uint8_t aa) : r(c.r), g(c.g), b(c.b), a(aa) {}
    // Explicit, so the lossy step from float to byte channels is visible at the call.
    explicit Color4B(const Color4F& c);

    bool operator==(const Color4B& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const Color4B& c) const { return !(*this == c); }

    static const Color4B WHITE;
    static const Color4B YELLOW;
    static const Color4B BLUE;
    static const Color4B GREEN;
    static const Color4B RED;
    static const Color4B MAGENTA;
    static const Color4B BLACK;
    static const Color4B ORANGE;
    static const Color4B GRAY;
};

}  // namespace engine
