// KDSynthesizerSettings: the shared synthesizer's timing that instance properties read and change: the
// tempo, the length of its tick (a 32nd of a beat), the lead time by which music-timed waits end early and
// whether notes are scheduled on the music thread. The interpreter's synthesizer plays by these values and
// installs `startScheduler`, which starts its thread. One program-wide instance; main thread only.
#pragma once
#include <functional>

class KDSynthesizerSettings {
public:
    static constexpr float kDefaultTempo = 120.0f;
    static constexpr float kMinTempo = 20.0f;
    static constexpr float kMaxTempo = 500.0f;

    static KDSynthesizerSettings& shared();

    // Clamped into 20..500; the tick follows.
    void setTempo(float tempo);
    // True starts the scheduler; false puts tempo 120 back.
    void setUseMusicThread(bool use);
    // Back to tempo 120, lead time 0.03 s, no music thread.
    void reset();

    float tempo = kDefaultTempo;
    double tickMs = 60.0 / kDefaultTempo * 1000.0 * 0.03125;
    float leadTime = 0.03f;
    bool useMusicThread = false;
    std::function<void()> startScheduler;
};
