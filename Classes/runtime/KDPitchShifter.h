// KDPitchShifter: shifts the pitch of a mono signal and keeps its length, one sample at a time. Every
// block of `maxPeriod` samples it finds the signal's period (the first clear minimum of the normalised
// difference function, else its lowest point) and lays windowed two-period grains of the input at a
// spacing of period / shift. Output lags input by kLatency samples (silence until then).
// Used by the note renderer; one per note, any thread.
#pragma once
#include <cstddef>
#include <vector>

class KDPitchShifter {
public:
    static constexpr long kLatency = 2048;

    // A shift of 2 plays an octave up; shifts outside 0.25..4 are limited to that range.
    KDPitchShifter(double shift, int maxPeriod);
    double tick(double input);
    int lastPeriod() const { return _period; }

private:
    static constexpr long kRing = 8192;   // more than the latency plus two grains of the longest period
    double& inputAt(long position) { return _input[static_cast<size_t>(position & (kRing - 1))]; }
    double& outputAt(long position) { return _output[static_cast<size_t>(position & (kRing - 1))]; }
    void process(long end);
    int findPeriod(long end);

    int _maxPeriod;
    double _spacing;                  // output grain spacing per input period
    std::vector<double> _input, _output, _difference, _window;
    long _received = 0;               // samples given so far
    long _inputMark, _outputMark;     // centre of the next input grain, and of the next output grain
    double _outputFraction = 0;
    int _period;
};
