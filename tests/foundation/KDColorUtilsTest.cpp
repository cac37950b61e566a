/*
 * Checks the conversion between colours and hex texts, where unreadable text gives black, and the
 * brightening of pixels in place.
 */
#include "foundation/KDColorUtils.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

bool same(const engine::Color3B& a, const engine::Color3B& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

TEST(KDColorUtils, HexTexts) {
    EXPECT_EQ(colorToHex(engine::Color3B(255, 0, 16)), "ff0010");
    EXPECT_TRUE(same(hexToColor("00ff7f"), engine::Color3B(0, 255, 127)));
    // Too short, a leading sign, empty, and letters beyond f.
    for (const char* black : {"00ff7", "#00ff7f", "", "zz00zz"}) {
        EXPECT_TRUE(same(hexToColor(black), engine::Color3B(0, 0, 0))) << black;
    }
}

TEST(KDColorUtils, AutoLevelStretchesTheBrightestChannel) {
    std::vector<uint8_t> pixels{40, 40, 40, 255, 40, 20, 10, 77, 0, 0, 0, 9, 40, 40, 40, 1};
    autoLevelImage(pixels.data(), 2, 2);
    // The levels are 40, 40, 0 and 40: the brightest tenth lies at 40, so maxV is 127.5.
    std::vector<uint8_t> expected{97, 97, 97, 255, 97, 48, 24, 77, 0, 0, 0, 9, 97, 97, 97, 1};
    // One gain serves the three channels: 40, 20, 10 become 97, 48, 24, and alpha 77 stays.
    EXPECT_EQ(pixels, expected);
    autoLevelImage(nullptr, 0, 0);
}

}  // namespace
