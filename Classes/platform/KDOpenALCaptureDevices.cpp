#include "platform/KDOpenALCaptureDevices.h"

#include <AL/al.h>
#include <AL/alc.h>

#include "platform/KDOpenALCaptureStream.h"

std::vector<std::string> KDOpenALCaptureDevices::deviceNames() {
    std::vector<std::string> names;
    const ALCchar* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    // A list of texts, each ended by a zero, the whole ended by an empty text.
    while (list != nullptr && *list != '\0') {
        names.emplace_back(list);
        list += names.back().size() + 1;
    }
    return names;
}

std::unique_ptr<KDCaptureStream> KDOpenALCaptureDevices::open(const std::string& name, int sampleRate) {
    // Half a second of buffer: the recording thread reads far more often.
    ALCdevice* device = alcCaptureOpenDevice(name.c_str(), static_cast<ALCuint>(sampleRate), AL_FORMAT_MONO16,
                                             sampleRate / 2);
    if (device == nullptr) return nullptr;
    alcCaptureStart(device);
    if (alcGetError(device) != ALC_NO_ERROR) {
        alcCaptureCloseDevice(device);
        return nullptr;
    }
    return std::make_unique<KDOpenALCaptureStream>(device);
}
