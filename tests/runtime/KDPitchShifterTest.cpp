// Pitch shifter: a steady harmonic tone comes out at the shifted pitch, after the fixed latency, at about
// its level.
#include "runtime/KDPitchShifter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kRate = 22050.0;

// The frequency of the shortest lag (20..1000 samples) at which the signal nearly matches itself.
double frequencyOf(const std::vector<double>& samples) {
    std::vector<double> scores(1001, 0.0);
    double best = 0;
    for (int lag = 20; lag <= 1000; ++lag) {
        double sum = 0, energy = 0;
        for (size_t i = 0; i + static_cast<size_t>(lag) < samples.size(); ++i) {
            sum += samples[i] * samples[i + lag];
            energy += samples[i + lag] * samples[i + lag];
        }
        scores[lag] = energy > 0 ? sum / energy : 0;
        best = std::max(best, scores[lag]);
    }
    for (int lag = 21; lag < 1000; ++lag) {
        if (scores[lag] >= 0.9 * best && scores[lag] >= scores[lag - 1] && scores[lag] >= scores[lag + 1]) {
            return kRate / lag;
        }
    }
    return 0;
}

// A tone with eight harmonics, as an instrument's sample has.
double tone(double frequency, long i) {
    double sum = 0;
    for (int n = 1; n <= 8; ++n) sum += std::sin(2 * M_PI * frequency * n * static_cast<double>(i) / kRate) / n;
    return 0.3 * sum;
}

TEST(KDPitchShifter, ShiftsASteadyToneAndKeepsItsLevel) {
    struct Case { double frequency, shift; };
    for (const Case& c : {Case{220, 2.0}, Case{261.63, std::pow(2.0, 7 / 12.0)}, Case{65.4, std::pow(2.0, -6 / 12.0)},
                          Case{440, 1.0}}) {
        KDPitchShifter shifter(c.shift, 512);
        std::vector<double> out;
        for (long i = 0; i < 22050; ++i) {
            double y = shifter.tick(tone(c.frequency, i));
            if (i < KDPitchShifter::kLatency) { EXPECT_EQ(y, 0.0); }
            if (i >= 8192) out.push_back(y);
        }
        EXPECT_NEAR(frequencyOf(out), c.frequency * c.shift, c.frequency * c.shift * 0.04) << c.frequency << " x " << c.shift;
        double peak = 0;
        for (double y : out) peak = std::max(peak, std::fabs(y));
        EXPECT_GT(peak, 0.2) << c.frequency;
        EXPECT_LT(peak, 1.2) << c.frequency;
    }
}

TEST(KDPitchShifter, SilenceAndBrokenInputStaySilent) {
    KDPitchShifter shifter(1.5, 512);
    for (long i = 0; i < 6000; ++i) {
        double y = shifter.tick(i % 3 == 0 ? NAN : 0.0);
        ASSERT_EQ(y, 0.0) << i;
    }
}

}  // namespace
