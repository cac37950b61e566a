// AudioDevice: the process's one OpenAL output (device and context), shared by the audio engine and the
// voice player. Opened by the first acquire() and closed when the last holder lets go. Output goes to the
// system's device; a loopback device (chosen before the first acquire) mixes only when renderSamples asks,
// so headless runs can read exactly what would be heard. Without a device (none found, or Output::None)
// the engine runs silent.
// The system output mixes only while something may be heard: sources start through play(), which wakes
// a paused device, and a device whose started sources have all stopped for a while pauses (OpenAL's
// ALC_SOFT_pause_device), so an idle program does not mix silence on a core.
// Every member is safe from any thread. OpenAL stays behind the implementation.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {
namespace audio {

class AudioDevice {
public:
    enum class Output { System, Loopback, None };

    // Which output the next opening uses; a device already open keeps its own.
    static void setOutput(Output output, int loopbackSampleRate = 44100);
    static std::shared_ptr<AudioDevice> acquire();

    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    bool isSilent() const { return _context == nullptr; }   // no OpenAL context: nothing plays
    bool isLoopback() const { return _loopback; }
    int getSampleRate() const { return _sampleRate; }

    // Loopback only: mixes `frames` frames of interleaved stereo signed 16-bit samples into `out`, moving
    // every playing source on by that much. False for other outputs.
    bool renderSamples(int16_t* out, int frames);

    // Starts (or resumes) an OpenAL source, waking the output first when it was paused.
    void play(unsigned int source);
    // Whether the system output is paused because nothing has played for a while.
    bool isPaused() const;
    // How long the output mixes on after its last source stopped (2 s unless set; for tests).
    static void setQuietSecondsBeforePause(double seconds);

private:
    AudioDevice() = default;
    bool openSystem();
    bool openLoopback(int sampleRate);
    void watchQuiet();   // the quiet watcher's thread: pauses the output once every source stopped

    void* _device = nullptr;    // ALCdevice
    void* _context = nullptr;   // ALCcontext
    void* _render = nullptr;    // alcRenderSamplesSOFT of a loopback device
    bool _loopback = false;
    int _sampleRate = 0;
    void* _pause = nullptr;     // alcDevicePauseSOFT, when the system output can pause
    void* _resume = nullptr;    // alcDeviceResumeSOFT

    mutable std::mutex _quietMutex;
    std::condition_variable _quietChanged;
    std::vector<unsigned int> _started;   // sources started since the watcher last found them stopped
    std::chrono::steady_clock::time_point _lastStart;
    bool _paused = false;
    bool _closing = false;
    std::thread _quietWatcher;            // runs while the output can pause
};

}  // namespace audio
}  // namespace engine
