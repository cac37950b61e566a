// KDImageResampler: shrinks or stretches an RGBA picture by area averaging (every output pixel is the
// coverage-weighted mean of the source pixels under it, colours weighted by their alpha). Used by
// PlatformFunctions::importImage and KDImage; `resize` is stateless and safe on any thread. An instance
// carries the continuation of a job that halves a saved picture (KDImage::halvePictureFile).
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

class KDImageResampler {
public:
    // `rgba` holds width x height pixels of 4 bytes, rows packed. Empty when a size is not positive.
    static std::vector<uint8_t> resize(const uint8_t* rgba, int width, int height, int newWidth, int newHeight);

    // Runs a completion that is still set.
    virtual ~KDImageResampler();

    std::function<void()> completion;
};
