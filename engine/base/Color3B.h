// Color3B: an opaque RGB colour with 8-bit channels, as nodes carry it.
#pragma once
#include <cstdint>

namespace engine {

// A plain value of three public bytes, compared channel by channel.
class Color3B {
public:
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;

    // A default colour equals BLACK, since the channels start at 0.
    constexpr Color3B() = default;
    constexpr Color3B(uint8_t rr, uint8_t gg, uint8_t bb) : r(rr), g(gg), b(bb) {}

    bool operator==(const Color3B& c) const { return r == c.r && g == c.g && b == c.b; }
    bool operator!=(const Color3B& c) const { return !(*this == c); }

    // The constants are defined in the .cpp, because the class is still incomplete here.
    static const Color3B WHITE;
    static const Color3B YELLOW;
    static const Color3B BLUE;
    static const Color3B GREEN;
    static const Color3B RED;
    static const Color3B MAGENTA;
    static const Color3B BLACK;
    static const Color3B ORANGE;
    static const Color3B GRAY;
};

}  // namespace engine
