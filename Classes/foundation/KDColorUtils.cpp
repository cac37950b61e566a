/*
 * Converts colours to and from hexadecimal text and brightens RGBA images in place. The image
 * correction makes one pass to collect a histogram of each pixel's brightest channel, derives a
 * 256-entry mapping from it, and applies that in a second pass.
 */
#include "foundation/KDColorUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "foundation/KDLog.h"

std::string colorToHex(const engine::Color3B& color) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x%02x", color.r, color.g, color.b);
    return text;
}

engine::Color3B hexToColor(std::string text) {
    if (text.size() != 6) return engine::Color3B(0, 0, 0);
    auto component = [&](size_t at) {
        std::string pair = text.substr(at, 2);
        // A pair without leading hex digits reads as 0, and parsing stops at the first bad
        // character, so "1z" gives 1.
        return static_cast<uint8_t>(std::strtol(pair.c_str(), nullptr, 16) & 0xff);
    };
    return engine::Color3B(component(0), component(2), component(4));
}

void autoLevelImage(uint8_t* pixels, int width, int height) {
    if (!pixels || width <= 0 || height <= 0) return;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<uint8_t> levels(count);
    size_t histogram[256] = {};
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = pixels + i * 4;
        levels[i] = std::max({p[0], p[1], p[2]});
        ++histogram[levels[i]];
    }
    const double threshold = 0.1 * static_cast<double>(count);
    const double minV = 0.0;
    double upperCut = 1.0;
    size_t sum = 0;
    for (int level = 255; level >= 0; --level) {
        sum += histogram[level];
        // With 100 pixels the threshold is 10, so the walk down from 255 stops at the level of the
        // eleventh brightest pixel.
        if (static_cast<double>(sum) > threshold) {
            upperCut = level;
            break;
        }
    }
    // The floor of 127.5 limits the stretch to a factor of two, so dark pictures are not blown up
    // to full white.
    double maxV = std::max(127.5, upperCut);
    if (maxV < minV) maxV = minV + 1;
    KDLog("minV:%f, maxV:%f", minV, maxV);

    int mapped[256];
    for (int level = 0; level < 256; ++level) {
        double v = level < minV ? 0 : level > maxV ? 255 : (level - minV) * 255 / (maxV - minV);
        float scaled = std::pow(static_cast<float>(std::trunc(v)) / 255.0f, 0.8333333f) * 255.0f;
        mapped[level] = static_cast<int>(scaled);
    }
    for (size_t i = 0; i < count; ++i) {
        uint8_t* p = pixels + i * 4;
        int level = levels[i];
        // One ratio scales all three channels, which keeps their proportions: with maxV 127.5,
        // level 60 maps to 136, and a pixel of 60, 30, 0 becomes 136, 68, 0. Level 0 uses 1/1 to
        // avoid dividing by zero, and black stays black.
        int target = level == 0 ? 1 : mapped[level];
        int divisor = level == 0 ? 1 : level;
        for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::min(255, p[c] * target / divisor));
    }
}
