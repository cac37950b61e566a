// KDReadSamplesDelegate: receives the waveform levels of PlatformFunctions::readSamples (the sound editor),
// on the thread that asked.
#pragma once

class KDReadSamplesDelegate {
public:
    virtual ~KDReadSamplesDelegate() = default;
    // `levels` holds `count` mean absolute sample values; null with count 0 when reading failed midway.
    virtual void onReadSamples(const float* levels, int count, float smallest, float largest) = 0;
};
