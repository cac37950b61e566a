/*
 * Decodes a whole file into 16-bit samples and, if asked, copies them into an OpenAL buffer that
 * lives as long as the SoundBuffer.
 */
#include "engine/audio/SoundBuffer.h"

#include <vector>

#include <AL/al.h>

#include "engine/media/AudioDecoder.h"

namespace engine {
namespace audio {

std::shared_ptr<SoundBuffer> SoundBuffer::load(const std::string& path, bool mono, bool upload,
                                               const std::atomic<bool>* cancel) {
    media::AudioDecoder decoder;
    if (!decoder.open(path, 0, mono ? 1 : 0)) return nullptr;
    // The upload below handles one or two channels, so files with more are reopened as stereo.
    if (decoder.getChannels() > 2 && !decoder.open(path, 0, 2)) return nullptr;
    const int channels = decoder.getChannels();
    std::vector<int16_t> samples;
    std::vector<int16_t> chunk(8192 * static_cast<size_t>(channels));
    while (size_t got = decoder.read(chunk.data(), 8192)) {
        if (cancel && cancel->load()) return nullptr;
        // read counts frames: 100 stereo frames are 200 samples.
        samples.insert(samples.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got * channels));
    }
    // The loop ends on both end of file and error; this tells them apart.
    if (decoder.failed()) return nullptr;

    std::shared_ptr<SoundBuffer> buffer(new SoundBuffer());
    buffer->_sampleRate = decoder.getSampleRate();
    buffer->_frames = static_cast<long>(samples.size() / static_cast<size_t>(channels));
    // A file without samples still loads, with name 0.
    if (upload && !samples.empty()) {
        ALuint name = 0;
        // Clears older errors so the checks below see only their own.
        alGetError();
        alGenBuffers(1, &name);
        if (alGetError() != AL_NO_ERROR) return nullptr;
        alBufferData(name, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, samples.data(),
                     static_cast<ALsizei>(samples.size() * sizeof(int16_t)), buffer->_sampleRate);
        if (alGetError() != AL_NO_ERROR) {
            // The destructor can't free it, as _name is not set yet.
            alDeleteBuffers(1, &name);
            return nullptr;
        }
        buffer->_name = name;
    }
    return buffer;
}

SoundBuffer::~SoundBuffer() {
    if (_name) alDeleteBuffers(1, &_name);
}

}  // namespace audio
}  // namespace engine

