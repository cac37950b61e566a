/*
 * Checks the resizing of 8-bit RGBA pixel buffers by the area each output pixel covers, its
 * weighting by alpha and its handling of unusable input, and separately that destroying a
 * resampler runs its completion.
 */
#include "platform/KDImageResampler.h"

#include <gtest/gtest.h>

TEST(KDImageResampler, AveragesTheCoveredArea) {
    // 4 x 2: left half black, right half white; halving gives one grey-free pixel per half.
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            uint8_t v = x < 2 ? 0 : 255;
            pixels.insert(pixels.end(), {v, v, v, 255});
        }
    }
    auto half = KDImageResampler::resize(pixels.data(), 4, 2, 2, 1);
    EXPECT_EQ(half, (std::vector<uint8_t>{0, 0, 0, 255, 255, 255, 255, 255}));
    // Two black and two white columns average to 127.5, which rounds up to 128.
    auto one = KDImageResampler::resize(pixels.data(), 4, 2, 1, 1);
    EXPECT_EQ(one, (std::vector<uint8_t>{128, 128, 128, 255}));
    // A third of a pixel: 3 -> 2 columns weight the middle one half to each side.
    std::vector<uint8_t> row = {0, 0, 0, 255, 90, 90, 90, 255, 180, 180, 180, 255};
    // Each output column covers 1.5 input columns: (0 + 45) / 1.5 = 30 and (45 + 180) / 1.5 = 150.
    auto two = KDImageResampler::resize(row.data(), 3, 1, 2, 1);
    EXPECT_EQ(two, (std::vector<uint8_t>{30, 30, 30, 255, 150, 150, 150, 255}));
}

TEST(KDImageResampler, TransparentPixelsDoNotDarkenColours) {
    std::vector<uint8_t> pixels = {255, 0, 0, 255, 0, 0, 0, 0};
    auto one = KDImageResampler::resize(pixels.data(), 2, 1, 1, 1);
    // Colour is weighted by alpha, so the clear black pixel adds nothing to the red; alpha itself
    // averages to 128.
    EXPECT_EQ(one, (std::vector<uint8_t>{255, 0, 0, 128}));
}

TEST(KDImageResampler, RefusesEmptySizes) {
    std::vector<uint8_t> pixels(16, 1);
    EXPECT_TRUE(KDImageResampler::resize(pixels.data(), 2, 2, 0, 1).empty());
    EXPECT_TRUE(KDImageResampler::resize(nullptr, 2, 2, 1, 1).empty());
    // Enlarging is allowed: 4 * 4 pixels of 4 bytes.
    EXPECT_EQ(KDImageResampler::resize(pixels.data(), 2, 2, 4, 4).size(), 64u);
}

TEST(KDImageResampler, ADestroyedResamplerRunsAPendingCompletion) {
    int completions = 0;
    {
        // The inner scope destroys the resampler before the count is checked.
        KDImageResampler resampler;
        resampler.completion = [&] { ++completions; };
    }
    EXPECT_EQ(completions, 1);
}
