// PngQuantizer: chooses 256 RGBA colours for one image with a four-channel NeuQuant network (a
// self-organising map in floating point on gamma-adjusted values) and finds the nearest of them for a pixel.
// One object per image: the PNG re-encoder makes its own for every call, so calls never share state.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

class PngQuantizer {
public:
    static constexpr int kColours = 256;
    struct Colour { uint8_t red, green, blue, alpha; };

    explicit PngQuantizer(double gamma);

    // Learns the palette from `pixels` (RGBA, 4 bytes per pixel), then builds the palette and its search index.
    void learn(const uint8_t* pixels, size_t pixelCount);
    // The palette, ordered by the green of its search entries; valid after learn().
    const std::array<Colour, kColours>& palette() const { return _palette; }
    // The palette place of the entry nearest to the pixel.
    int findPaletteIndex(int alpha, int blue, int green, int red) const;

private:
    void contestAndAlter(double alpha, double blue, double green, double red, int learningRate, int radius);
    void buildPalette();

    double _gamma;
    std::array<std::array<double, 4>, kColours> _network{};   // alpha, blue, green, red
    std::array<double, kColours> _frequency{};
    std::array<double, kColours> _bias{};
    std::array<double, 32> _radiusPower{};
    std::array<double, 256> _biasTable{};
    std::array<std::array<int, 4>, kColours> _search{};       // red, green, blue, alpha; sorted by green
    std::array<int, 256> _greenIndex{};
    std::array<Colour, kColours> _palette{};
};
