/*
 * Resynthesises the signal from overlapping grains, one sample per tick. tick stores the input in
 * a ring, takes the finished output from kLatency samples back, and after every _maxPeriod samples
 * runs process, which measures the period and adds new grains to the output ring. The input and
 * output marks carry over from block to block, so ticks must come in order from one caller at a
 * time.
 */
#include "runtime/KDPitchShifter.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kThreshold = 0.1;   // a minimum below this counts as the period
constexpr double kPi = 3.14159265358979323846;
}  // namespace

KDPitchShifter::KDPitchShifter(double shift, int maxPeriod)
    : _maxPeriod(std::clamp(maxPeriod, 16, 1024)),
      _spacing(1.0 / (std::isfinite(shift) ? std::clamp(shift, 0.25, 4.0) : 1.0)),
      _input(kRing, 0.0),
      _output(kRing, 0.0),
      _difference(static_cast<size_t>(_maxPeriod) + 1, 0.0),
      _window(2 * static_cast<size_t>(_maxPeriod), 0.0),
      _inputMark(_maxPeriod),
      _outputMark(_maxPeriod),
      _period(_maxPeriod / 2) {}

double KDPitchShifter::tick(double input) {
    long now = _received++;
    inputAt(now) = std::isfinite(input) ? input : 0.0;
    long read = now - kLatency;
    double out = 0.0;
    if (read >= 0) {
        out = outputAt(read);
        // Grains are added to what the ring holds, so a slot must be zero again before its
        // position comes round 8192 samples later.
        outputAt(read) = 0.0;
    }
    if (_received % _maxPeriod == 0) process(_received);
    return out;
}

int KDPitchShifter::findPeriod(long end) {
    long start = end - _maxPeriod;
    // The comparison reaches back two longest periods; until that much input exists the last
    // period stands.
    if (start - _maxPeriod < 0) return _period;
    for (int tau = 1; tau <= _maxPeriod; ++tau) {
        double sum = 0;
        for (long n = start; n < end; ++n) {
            double step = inputAt(n) - inputAt(n - tau);
            sum += step * step;
        }
        _difference[static_cast<size_t>(tau)] = sum;
    }
    double cumulative = 0;
    double lowest = 2.0;
    int lowestAt = 0;
    double previous = 1.0, beforePrevious = 1.0;
    for (int tau = 1; tau <= _maxPeriod; ++tau) {
        cumulative += _difference[static_cast<size_t>(tau)];
        if (cumulative <= 0) return _period;   // silence: keep the last period
        double normalised = _difference[static_cast<size_t>(tau)] * tau / cumulative;
        // A minimum shows only once the curve rises again, one step late, hence tau - 1.
        if (tau > 2 && previous < beforePrevious && normalised > previous) {
            if (previous < kThreshold) return tau - 1;
            if (previous < lowest) {
                lowest = previous;
                lowestAt = tau - 1;
            }
        }
        beforePrevious = previous;
        previous = normalised;
    }
    return lowestAt > 1 ? lowestAt : _period;
}

void KDPitchShifter::process(long end) {
    _period = std::clamp(findPeriod(end), 2, _maxPeriod);
    const int period = _period;
    for (int j = 0; j < 2 * period; ++j) {
        // Rises from 0 to 1 at the centre and falls again; two windows one period apart add up to
        // 1.
        _window[static_cast<size_t>(j)] = (1.0 - std::cos(kPi * j / period)) / 2.0;
    }
    long firstWritable = _received - kLatency;   // positions before this have been read
    while (_inputMark + period <= end) {
        // Grains are repeated or left out to keep the length. With period 100, shift 2 moves the
        // output mark by 50, giving two grains per input period; shift 0.5 moves it by 200, so
        // every other period gives none.
        while (_outputMark < _inputMark) {
            // The grain goes to the fractional output centre, split between two neighbouring samples.
            double late = _outputFraction, early = 1.0 - late;
            for (int j = 0; j < 2 * period; ++j) {
                double sample = inputAt(_inputMark - period + j) * _window[static_cast<size_t>(j)] * _spacing;
                long at = _outputMark - period + j;
                if (at >= firstWritable && at < _received + kRing - kLatency) outputAt(at) += early * sample;
                if (at + 1 >= firstWritable && at + 1 < _received + kRing - kLatency) outputAt(at + 1) += late * sample;
            }
            double next = static_cast<double>(_outputMark) + _outputFraction + period * _spacing;
            _outputMark = static_cast<long>(std::floor(next));
            _outputFraction = next - static_cast<double>(_outputMark);
        }
        _inputMark += period;
    }
}
