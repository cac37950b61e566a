/*
 * Trains 256 colour points on a sample of an image's pixels and turns them into a palette with an
 * index for fast nearest-colour lookup. The constructor spreads the points along a grey ramp,
 * learn() pulls them towards the sampled pixels one contest at a time, and its last step builds
 * the palette and the green-sorted search table. Lookups only read those tables, so learn() must
 * come first. Network and search entries hold gamma-adjusted colours, while the palette holds them
 * converted back.
 */
#include "platform/PngQuantizer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int kCycles = 100;
constexpr int kInitialLearningRate = 1024;
constexpr double kInitialRadius = 32.0;
constexpr int kRadiusDecrement = 30;
constexpr int kRadiusBias = 256;
constexpr double kNeighbourBias = 262144.0;
constexpr double kBeta = 1.0 / 1024.0;
constexpr double kBetaGamma = 1.0;   // beta times the gamma factor 1,024
constexpr int kPrimes[] = {499, 491, 487, 503};

// A radius below 2 becomes 0, which means that only the winner moves.
int wholeRadius(double radius) {
    int whole = static_cast<int>(radius);
    return whole <= 1 ? 0 : whole;
}

}  // namespace

PngQuantizer::PngQuantizer(double gamma) : _gamma(gamma) {
    // With a gamma of 0.45455 the exponent is about 2.2, so 128 becomes 56.
    for (int i = 0; i < 256; ++i) _biasTable[i] = std::round(std::pow(i / 255.0, 1.0 / gamma) * 255.0);
    for (int i = 0; i < kColours; ++i) {
        double level = _biasTable[i];
        _network[i] = {i < 16 ? i * 16.0 : 255.0, level, level, level};
        _frequency[i] = 1.0 / kColours;
        _bias[i] = 0.0;
    }
}

void PngQuantizer::learn(const uint8_t* pixels, size_t pixelCount) {
    // Large images are sampled more thinly: 1,000,000 pixels give a factor of 4, so a quarter of
    // them is used. The factor never exceeds 10.
    const size_t samplingFactor = std::min<size_t>(1 + pixelCount / 262144, 10);
    const int alphaDecrement = 30 + static_cast<int>(samplingFactor - 1) / 3;
    const size_t byteCount = pixelCount * 4;
    const size_t samples = pixelCount / samplingFactor;
    size_t delta = samples / kCycles;
    // Tiny images would give 0 here, and the loop below takes a remainder by delta.
    if (delta == 0) delta = 1;

    // Steps by a prime number of pixels that does not divide the data, so the walk spreads over
    // the image instead of circling through a few places. With 1,000 pixels the offsets run 0,
    // 1996, 3992, 1988. Step and byteCount are multiples of 4, so each offset begins a pixel.
    size_t step = 4 * static_cast<size_t>(kPrimes[3]);
    for (int i = 0; i < 3; ++i) {
        if (byteCount % kPrimes[i] != 0) {
            step = 4 * static_cast<size_t>(kPrimes[i]);
            break;
        }
    }

    int learningRate = kInitialLearningRate;
    double radius = kInitialRadius;
    int rad = wholeRadius(radius);
    auto computeRadiusPowers = [&] {
        for (int d = 0; d < rad; ++d) {
            // The pull fades with the distance d from the winner. At radius 32 and full learning
            // rate, d = 16 gives 192 * 1,024 = 196,608, three quarters of kNeighbourBias.
            _radiusPower[d] = std::floor(learningRate * (((rad * rad - d * d) * kRadiusBias) / (rad * rad)));
        }
    };
    computeRadiusPowers();

    size_t position = 0;
    for (size_t i = 0; i < samples;) {
        const uint8_t* p = pixels + position;
        if (p[3] != 0) {
            contestAndAlter(p[3], _biasTable[p[2]], _biasTable[p[1]], _biasTable[p[0]], learningRate, rad);
        } else {
            // All fully transparent pixels count as one colour, whatever their colour bytes hold;
            // findPaletteIndex treats them alike.
            contestAndAlter(0, 0, 0, 0, learningRate, rad);
        }
        position += step;
        while (position >= byteCount) position -= byteCount;
        ++i;
        if (i % delta == 0) {
            learningRate -= learningRate / alphaDecrement;
            radius -= radius / kRadiusDecrement;
            rad = wholeRadius(radius);
            computeRadiusPowers();
        }
    }
    buildPalette();
}

// Finds two winners: the point nearest to the pixel, and the nearest once the biases are
// subtracted. The first only has its frequency and bias changed; the second is moved. Frequent
// winners thus lose their advantage and neglected points get their turn.
void PngQuantizer::contestAndAlter(double alpha, double blue, double green, double red, int learningRate,
                                   int rad) {
    const double value[4] = {alpha, blue, green, red};
    double bestDistance = static_cast<double>(1 << 30);
    double bestBiasDistance = bestDistance;
    int best = 0;
    int bestBiased = 0;
    for (int i = 0; i < kColours; ++i) {
        const auto& n = _network[i];
        double distance = std::fabs(n[0] - alpha) + std::fabs(n[1] - blue) + std::fabs(n[2] - green) +
                          std::fabs(n[3] - red);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
        double biasDistance = distance - _bias[i];
        if (biasDistance < bestBiasDistance) {
            bestBiasDistance = biasDistance;
            bestBiased = i;
        }
        double betaFrequency = _frequency[i] * kBeta;
        _frequency[i] -= betaFrequency;
        _bias[i] += betaFrequency * 1024.0;
    }
    _frequency[best] += kBeta;
    _bias[best] -= kBetaGamma;

    auto& winner = _network[bestBiased];
    for (int c = 0; c < 4; ++c) winner[c] -= learningRate * (winner[c] - value[c]) / kInitialLearningRate;
    if (rad == 0) return;

    // Both bounds are exclusive, so d reaches at most rad - 1, the last weight computed.
    int low = std::max(bestBiased - rad, -1);
    int high = std::min(bestBiased + rad, kColours);
    int up = bestBiased + 1;
    int down = bestBiased - 1;
    int d = 0;
    while (up < high || down > low) {
        double weight = _radiusPower[++d];
        if (up < high) {
            auto& n = _network[up++];
            for (int c = 0; c < 4; ++c) n[c] -= weight * (n[c] - value[c]) / kNeighbourBias;
        }
        if (down > low) {
            auto& n = _network[down--];
            for (int c = 0; c < 4; ++c) n[c] -= weight * (n[c] - value[c]) / kNeighbourBias;
        }
    }
}

void PngQuantizer::buildPalette() {
    auto toColour = [this](double c) {
        if (c < 0) return 0;
        return std::min(255, static_cast<int>(std::floor(std::pow(c / 255.0, _gamma) * 256.0)));
    };
    for (int i = 0; i < kColours; ++i) {
        const auto& n = _network[i];
        int alpha = n[0] < 0 ? 0 : std::min(255, static_cast<int>(std::floor(n[0] / 255.0 * 256.0)));
        int blue = toColour(n[1]);
        int green = toColour(n[2]);
        int red = toColour(n[3]);
        _palette[i] = {static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue),
                       static_cast<uint8_t>(alpha)};
        _search[i] = {static_cast<int>(_biasTable[red]), static_cast<int>(_biasTable[green]),
                      static_cast<int>(_biasTable[blue]), alpha};
    }

    int previousGreen = 0;
    int startPosition = 0;
    for (int i = 0; i < kColours; ++i) {
        int smallest = i;
        int smallestGreen = _search[i][1];
        for (int j = i + 1; j < kColours; ++j) {
            if (_search[j][1] < smallestGreen) {
                smallest = j;
                smallestGreen = _search[j][1];
            }
        }
        if (smallest != i) {
            // Both tables are swapped together, since a place must mean the same colour in each.
            std::swap(_search[i], _search[smallest]);
            std::swap(_palette[i], _palette[smallest]);
        }
        if (smallestGreen != previousGreen) {
            // A green value points to the middle of its run: entries 10 to 13 followed by a new
            // green at 14 give 12. Greens that no entry has point to the next larger one.
            _greenIndex[previousGreen] = (startPosition + i) >> 1;
            for (int g = previousGreen + 1; g < smallestGreen; ++g) _greenIndex[g] = i;
            previousGreen = smallestGreen;
            startPosition = i;
        }
    }
    const int last = kColours - 1;
    _greenIndex[previousGreen] = (startPosition + last) >> 1;
    for (int g = previousGreen + 1; g < 256; ++g) _greenIndex[g] = last;
}

int PngQuantizer::findPaletteIndex(int alpha, int blue, int green, int red) const {
    double r = 0, g = 0, b = 0;
    if (alpha != 0) {
        r = _biasTable[red];
        g = _biasTable[green];
        b = _biasTable[blue];
    }
    const double opacity = 1.0 - alpha / 255.0;
    // Colour counts less the more transparent the pixel is: alpha 255 weighs 1, alpha 128 about
    // 0.75, and alpha 0 nothing, leaving only the alpha difference.
    const double weight = 1.0 - opacity * opacity;
    double bestDistance = 1e300;
    int best = 0;
    auto consider = [&](int place) {
        const auto& s = _search[place];
        double greenTerm = weight * (s[1] - g) * (s[1] - g);
        // The entries are sorted by green, so once this term alone exceeds the best distance,
        // everything further on in that direction does too and the direction is closed.
        if (greenTerm > bestDistance) return false;
        double distance = greenTerm + weight * ((s[0] - r) * (s[0] - r) + (s[2] - b) * (s[2] - b)) +
                          (s[3] - alpha) * (s[3] - alpha);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = place;
        }
        return true;
    };
    int up = _greenIndex[static_cast<int>(g)];
    int down = up - 1;
    while (up < kColours || down >= 0) {
        if (up < kColours) up = consider(up) ? up + 1 : kColours;
        if (down >= 0) down = consider(down) ? down - 1 : -1;
    }
    return best;
}
