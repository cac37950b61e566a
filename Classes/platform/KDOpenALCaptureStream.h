// KDOpenALCaptureStream: one started OpenAL capture device; made by KDOpenALCaptureDevices. Closes the
// device when destroyed.
#pragma once
#include "platform/KDCaptureStream.h"

class KDOpenALCaptureStream : public KDCaptureStream {
public:
    explicit KDOpenALCaptureStream(void* device);   // an ALCdevice opened for capture and started
    ~KDOpenALCaptureStream() override;
    KDOpenALCaptureStream(const KDOpenALCaptureStream&) = delete;
    KDOpenALCaptureStream& operator=(const KDOpenALCaptureStream&) = delete;

    int read(int16_t* out, int frames) override;

private:
    void* _device;
    bool _canTellDisconnect;
};
