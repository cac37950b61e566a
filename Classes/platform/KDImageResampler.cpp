/*
 * Resizes RGBA pictures by area averaging: spans works out which source pixels each target pixel
 * covers and with what share, and resize applies these weights first along the rows, then down the
 * columns. Bad sizes or a null picture give an empty result.
 */
#include "platform/KDImageResampler.h"

#include <algorithm>
#include <cmath>

namespace {

// For each output place, the source places it covers and how much of each.
struct Span {
    int first = 0;
    std::vector<double> weights;
};

// Going from 3 places to 2, each target covers 1.5 sources: the first takes source 0 with weight
// 2/3 and source 1 with 1/3, the second takes 1 with 1/3 and 2 with 2/3. The weights of a place
// add up to 1. When enlarging, a place may lie within a single source.
std::vector<Span> spans(int sourceSize, int targetSize) {
    std::vector<Span> result(targetSize);
    const double scale = static_cast<double>(sourceSize) / targetSize;
    for (int i = 0; i < targetSize; ++i) {
        double begin = i * scale;
        double end = std::min((i + 1) * scale, static_cast<double>(sourceSize));
        Span& span = result[i];
        span.first = std::min(static_cast<int>(begin), sourceSize - 1);
        for (int s = span.first; s < sourceSize && s < end; ++s) {
            double covered = std::min(end, s + 1.0) - std::max(begin, static_cast<double>(s));
            span.weights.push_back(covered / (end - begin));
        }
    }
    return result;
}

}  // namespace

std::vector<uint8_t> KDImageResampler::resize(const uint8_t* rgba, int width, int height, int newWidth,
                                              int newHeight) {
    if (rgba == nullptr || width <= 0 || height <= 0 || newWidth <= 0 || newHeight <= 0) return {};
    const std::vector<Span> columns = spans(width, newWidth);
    const std::vector<Span> rows = spans(height, newHeight);

    // Horizontal pass into premultiplied doubles, then the vertical pass.
    std::vector<double> across(static_cast<size_t>(newWidth) * height * 4, 0.0);
    for (int y = 0; y < height; ++y) {
        const uint8_t* source = rgba + static_cast<size_t>(y) * width * 4;
        double* target = &across[static_cast<size_t>(y) * newWidth * 4];
        for (int x = 0; x < newWidth; ++x) {
            const Span& span = columns[x];
            double sum[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < span.weights.size(); ++k) {
                const uint8_t* p = source + (span.first + k) * 4;
                double w = span.weights[k];
                // Colour is weighted by alpha, so transparent pixels lend no tint. Opaque red
                // averaged with a fully transparent pixel keeps red 255 and gets alpha 128.
                double a = p[3] * w;
                sum[0] += p[0] * a;
                sum[1] += p[1] * a;
                sum[2] += p[2] * a;
                sum[3] += a;
            }
            std::copy(sum, sum + 4, target + x * 4);
        }
    }

    std::vector<uint8_t> result(static_cast<size_t>(newWidth) * newHeight * 4);
    for (int y = 0; y < newHeight; ++y) {
        const Span& span = rows[y];
        for (int x = 0; x < newWidth; ++x) {
            double sum[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < span.weights.size(); ++k) {
                const double* p = &across[((span.first + k) * newWidth + x) * 4];
                for (int c = 0; c < 4; ++c) sum[c] += p[c] * span.weights[k];
            }
            uint8_t* out = &result[(static_cast<size_t>(y) * newWidth + x) * 4];
            double alpha = sum[3];
            for (int c = 0; c < 3; ++c) {
                // Dividing by the summed alpha undoes that weighting; where alpha is 0 the colour
                // becomes 0 instead of a division by zero.
                out[c] = alpha > 0 ? static_cast<uint8_t>(std::clamp(std::lround(sum[c] / alpha), 0L, 255L)) : 0;
            }
            out[3] = static_cast<uint8_t>(std::clamp(std::lround(alpha), 0L, 255L));
        }
    }
    return result;
}

// The completion, if set, runs when the object is destroyed, so the object's lifetime decides when
// it is called.
KDImageResampler::~KDImageResampler() {
    if (completion) completion();
}
