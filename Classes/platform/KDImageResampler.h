// KDImageResampler: shrinks or stretches an RGBA picture by area averaging (every output pixel is the
// coverage-weighted mean of the source pixels under it, colours weighted by their alpha). Used by
// PlatformFunctions::importImage; stateless, safe on any thread.
#pragma once
#include <cstdint>
#include <vector>

class KDImageResampler {
public:
    // `rgba` holds width x height pixels of 4 bytes, rows packed. Empty when a size is not positive.
    static std::vector<uint8_t> resize(const uint8_t* rgba, int width, int height, int newWidth, int newHeight);
};
