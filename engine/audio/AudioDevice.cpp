#include "engine/audio/AudioDevice.h"

#include <mutex>

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include "engine/base/Log.h"

namespace engine {
namespace audio {

namespace {
std::mutex gDeviceMutex;
std::weak_ptr<AudioDevice> gDevice;
AudioDevice::Output gOutput = AudioDevice::Output::System;
int gLoopbackRate = 44100;
}  // namespace

void AudioDevice::setOutput(Output output, int loopbackSampleRate) {
    std::lock_guard<std::mutex> lock(gDeviceMutex);
    gOutput = output;
    gLoopbackRate = loopbackSampleRate > 0 ? loopbackSampleRate : 44100;
}

std::shared_ptr<AudioDevice> AudioDevice::acquire() {
    std::lock_guard<std::mutex> lock(gDeviceMutex);
    if (auto device = gDevice.lock()) return device;
    std::shared_ptr<AudioDevice> device(new AudioDevice());
    bool opened = false;
    switch (gOutput) {
        case Output::System: opened = device->openSystem(); break;
        case Output::Loopback: opened = device->openLoopback(gLoopbackRate); break;
        case Output::None: break;
    }
    if (!opened && gOutput != Output::None) engine::log("AudioDevice: no audio output; sound is silent");
    gDevice = device;
    return device;
}

AudioDevice::~AudioDevice() {
    if (_context) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(static_cast<ALCcontext*>(_context));
    }
    if (_device) alcCloseDevice(static_cast<ALCdevice*>(_device));
}

bool AudioDevice::openSystem() {
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) return false;
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (!context || !alcMakeContextCurrent(context)) {
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        return false;
    }
    ALCint rate = 0;
    alcGetIntegerv(device, ALC_FREQUENCY, 1, &rate);
    _device = device;
    _context = context;
    _sampleRate = rate;
    alDistanceModel(AL_NONE);
    return true;
}

bool AudioDevice::openLoopback(int sampleRate) {
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return false;
    auto openLoop = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!openLoop || !render) return false;
    ALCdevice* device = openLoop(nullptr);
    if (!device) return false;
    // Plain mixing: no head-related filtering and no limiter, so levels come out as the sources ask.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                 ALC_FREQUENCY, sampleRate, ALC_HRTF_SOFT, ALC_FALSE,
                                 ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, 0};
    ALCcontext* context = alcCreateContext(device, attributes);
    if (!context || !alcMakeContextCurrent(context)) {
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        return false;
    }
    _device = device;
    _context = context;
    _render = reinterpret_cast<void*>(render);
    _loopback = true;
    _sampleRate = sampleRate;
    alDistanceModel(AL_NONE);
    return true;
}

bool AudioDevice::renderSamples(int16_t* out, int frames) {
    if (!_render || !out || frames < 0) return false;
    reinterpret_cast<LPALCRENDERSAMPLESSOFT>(_render)(static_cast<ALCdevice*>(_device), out, frames);
    return true;
}

}  // namespace audio
}  // namespace engine
