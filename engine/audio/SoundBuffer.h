// SoundBuffer: one sound file decoded once into 16-bit PCM and handed to OpenAL as a buffer, shared by the
// sources that play it (the audio engine's effect cache and music, the voice player). The OpenAL buffer is
// deleted with the last holder, after every source has let go of it. Internal to engine/audio.
#pragma once
#include <atomic>
#include <memory>
#include <string>

namespace engine {
namespace audio {

class SoundBuffer {
public:
    // Decodes `path` (mono when asked, else the file's channels with at most two) and, when `upload`, makes
    // the OpenAL buffer. Null when the file cannot be decoded or `cancel` became true on the way.
    static std::shared_ptr<SoundBuffer> load(const std::string& path, bool mono, bool upload,
                                             const std::atomic<bool>* cancel = nullptr);
    ~SoundBuffer();
    SoundBuffer(const SoundBuffer&) = delete;
    SoundBuffer& operator=(const SoundBuffer&) = delete;

    unsigned int getName() const { return _name; }   // the OpenAL buffer; 0 when not uploaded
    long getFrames() const { return _frames; }
    int getSampleRate() const { return _sampleRate; }
    double getDuration() const { return _sampleRate > 0 ? static_cast<double>(_frames) / _sampleRate : 0.0; }

private:
    SoundBuffer() = default;

    unsigned int _name = 0;
    long _frames = 0;
    int _sampleRate = 0;
};

}  // namespace audio
}  // namespace engine
