/*
 * Reads recorded sound from an OpenAL capture device by polling it every 5 ms. A read returns as
 * soon as one frame is there, or -1 when the device fails or is disconnected.
 */
#include "platform/KDOpenALCaptureStream.h"

#include <AL/alc.h>
#include <AL/alext.h>

#include <chrono>
#include <thread>

KDOpenALCaptureStream::KDOpenALCaptureStream(void* device)
    : _device(device),
      _canTellDisconnect(alcIsExtensionPresent(static_cast<ALCdevice*>(device), "ALC_EXT_disconnect") == ALC_TRUE) {}

KDOpenALCaptureStream::~KDOpenALCaptureStream() {
    auto* device = static_cast<ALCdevice*>(_device);
    alcCaptureStop(device);
    alcCaptureCloseDevice(device);
}

int KDOpenALCaptureStream::read(int16_t* out, int frames) {
    auto* device = static_cast<ALCdevice*>(_device);
    for (;;) {
        // Asked only where the extension exists; elsewhere the query would set an error that the
        // check below takes for a failed device.
        if (_canTellDisconnect) {
            ALCint connected = ALC_TRUE;
            alcGetIntegerv(device, ALC_CONNECTED, 1, &connected);
            if (connected != ALC_TRUE) return -1;
        }
        ALCint available = 0;
        alcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 1, &available);
        if (alcGetError(device) != ALC_NO_ERROR) return -1;
        if (available > 0) {
            // With 1000 frames waiting and room for 441, 441 are read and the rest wait for the
            // next call.
            int count = available < frames ? available : frames;
            alcCaptureSamples(device, out, count);
            return alcGetError(device) == ALC_NO_ERROR ? count : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
