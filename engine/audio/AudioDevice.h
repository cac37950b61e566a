// AudioDevice: the process's one OpenAL output (device and context), shared by the audio engine and the
// voice player. Opened by the first acquire() and closed when the last holder lets go. Output goes to the
// system's device; a loopback device (chosen before the first acquire) mixes only when renderSamples asks,
// so headless runs can read exactly what would be heard. Without a device (none found, or Output::None)
// the engine runs silent.
// Every member is safe from any thread. OpenAL stays behind the implementation.
#pragma once
#include <cstdint>
#include <memory>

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

private:
    AudioDevice() = default;
    bool openSystem();
    bool openLoopback(int sampleRate);

    void* _device = nullptr;    // ALCdevice
    void* _context = nullptr;   // ALCcontext
    void* _render = nullptr;    // alcRenderSamplesSOFT of a loopback device
    bool _loopback = false;
    int _sampleRate = 0;
};

}  // namespace audio
}  // namespace engine
