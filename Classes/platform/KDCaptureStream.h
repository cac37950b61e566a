// KDCaptureStream: one open sound input delivering mono signed 16-bit samples. Owned and read by the voice
// recording thread only.
#pragma once
#include <cstdint>

class KDCaptureStream {
public:
    virtual ~KDCaptureStream() = default;
    // Waits for input and copies up to `frames` samples; the number copied, or -1 when the device failed.
    virtual int read(int16_t* out, int frames) = 0;
};
