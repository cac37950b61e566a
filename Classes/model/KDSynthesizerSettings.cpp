/*
 * Keeps the tempo and the tick length derived from it in step, for one shared instance.
 */
#include "model/KDSynthesizerSettings.h"

#include <algorithm>
#include <cmath>

KDSynthesizerSettings& KDSynthesizerSettings::shared() {
    static KDSynthesizerSettings settings;
    return settings;
}

void KDSynthesizerSettings::setTempo(float value) {
    // NaN would pass through std::clamp, so it becomes the minimum. Tempo 120 gives 500 ms a beat
    // and a tick of 15.625 ms.
    tempo = std::isnan(value) ? kMinTempo : std::clamp(value, kMinTempo, kMaxTempo);
    tickMs = 60.0 / tempo * 1000.0 * 0.03125;
}

void KDSynthesizerSettings::setUseMusicThread(bool use) {
    useMusicThread = use;
    if (use) {
        if (startScheduler) startScheduler();
    } else {
        setTempo(kDefaultTempo);
    }
}

void KDSynthesizerSettings::reset() {
    setTempo(kDefaultTempo);
    leadTime = 0.03f;
    useMusicThread = false;
}
