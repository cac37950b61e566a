/*
 * Opens an OpenAL output, shared through acquire(), and plays sources on it. One global mutex
 * guards opening; a second, per device, guards the list of started sources and the paused flag. On
 * a system output that can pause, a watcher thread pauses the device after a quiet spell and
 * play() resumes it. A loopback output has no watcher: the caller pulls the mixed samples with
 * renderSamples().
 */
#include "engine/audio/AudioDevice.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include "engine/base/Log.h"

namespace engine {
namespace audio {

namespace {
std::mutex gDeviceMutex;
// Weak, so the output closes when the last holder lets go, and the next acquire() opens a new one.
std::weak_ptr<AudioDevice> gDevice;
AudioDevice::Output gOutput = AudioDevice::Output::System;
int gLoopbackRate = 44100;
// Atomic because the watcher reads it without gDeviceMutex.
std::atomic<double> gQuietSeconds{2.0};
}  // namespace

void AudioDevice::setQuietSecondsBeforePause(double seconds) { gQuietSeconds = seconds > 0.0 ? seconds : 0.0; }

// Takes effect when the next device is opened; one still held by somebody goes on unchanged.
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
    // Kept even when opening failed: its null _context makes play() do nothing, and opening is
    // tried again only once all holders have gone.
    gDevice = device;
    return device;
}

AudioDevice::~AudioDevice() {
    // The watcher uses _device, so it must end before the device closes. The flag is set under the
    // lock so that the watcher cannot miss it between its test and its wait.
    if (_quietWatcher.joinable()) {
        {
            std::lock_guard<std::mutex> lock(_quietMutex);
            _closing = true;
        }
        _quietChanged.notify_all();
        _quietWatcher.join();
    }
    if (_context) {
        // A context has to stop being current before it is destroyed.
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
    if (alcIsExtensionPresent(device, "ALC_SOFT_pause_device")) {
        _pause = alcGetProcAddress(device, "alcDevicePauseSOFT");
        _resume = alcGetProcAddress(device, "alcDeviceResumeSOFT");
        // Both calls are needed, as a paused output that could not resume would stay silent. The
        // thread starts last, when the fields it reads are set.
        if (_pause && _resume) {
            _quietWatcher = std::thread([this] { watchQuiet(); });
        }
    }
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

// out must hold 2 values a frame, since the loopback context is stereo: 100 frames fill 200.
// Returns false on an output that is not loopback.
bool AudioDevice::renderSamples(int16_t* out, int frames) {
    if (!_render || !out || frames < 0) return false;
    reinterpret_cast<LPALCRENDERSAMPLESSOFT>(_render)(static_cast<ALCdevice*>(_device), out, frames);
    return true;
}

void AudioDevice::play(unsigned int source) {
    if (!_context || source == 0) return;
    if (!_quietWatcher.joinable()) {   // an output that cannot pause
        alSourcePlay(source);
        return;
    }
    std::lock_guard<std::mutex> lock(_quietMutex);
    // Clearing _paused is also what lets the watcher leave its long wait once it is notified
    // below.
    if (_paused) {
        reinterpret_cast<LPALCDEVICERESUMESOFT>(_resume)(static_cast<ALCdevice*>(_device));
        _paused = false;
    }
    if (std::find(_started.begin(), _started.end(), source) == _started.end()) _started.push_back(source);
    _lastStart = std::chrono::steady_clock::now();
    alSourcePlay(source);   // under the lock: the watcher never finds it started and not yet playing
    _quietChanged.notify_all();
}

bool AudioDevice::isPaused() const {
    std::lock_guard<std::mutex> lock(_quietMutex);
    return _paused;
}

void AudioDevice::watchQuiet() {
    using Clock = std::chrono::steady_clock;
    std::unique_lock<std::mutex> lock(_quietMutex);
    Clock::time_point quietSince = Clock::now();
    while (!_closing) {
        if (_paused) {
            _quietChanged.wait(lock, [this] { return _closing || !_paused; });
            // Time spent paused does not count as quiet, so the full spell starts afresh.
            quietSince = Clock::now();
            continue;
        }
        // A source that stopped, was paused or was deleted no longer keeps the output mixing.
        _started.erase(std::remove_if(_started.begin(), _started.end(),
                                      [](unsigned int source) {
                                          ALint state = AL_STOPPED;
                                          if (alIsSource(source)) alGetSourcei(source, AL_SOURCE_STATE, &state);
                                          return state != AL_PLAYING;
                                      }),
                       _started.end());
        const Clock::time_point now = Clock::now();
        if (!_started.empty()) quietSince = now;
        quietSince = std::max(quietSince, _lastStart);   // a sound that ended at once still plays out
        const double quietSeconds = gQuietSeconds;
        if (_started.empty() && now - quietSince >= std::chrono::duration<double>(quietSeconds)) {
            reinterpret_cast<LPALCDEVICEPAUSESOFT>(_pause)(static_cast<ALCdevice*>(_device));
            _paused = true;
            continue;
        }
        // Polls, since nothing here signals that a sound has ended: a quarter of the quiet time,
        // kept between 0.01 and 0.25 s. A limit of 2 gives 0.25, 0.1 gives 0.025, 0 gives 0.01.
        const double step = std::min(0.25, std::max(quietSeconds / 4.0, 0.01));
        _quietChanged.wait_for(lock, std::chrono::duration<double>(step));
    }
}

}  // namespace audio
}  // namespace engine
