// AudioDecoder: reads the first audio stream of a sound or movie file (.m4a, .wav, .mp3, ...) as interleaved
// signed 16-bit PCM at the sample rate and channel count the caller asks for, chunk by chunk or whole.
// Used by the audio engine, the voice player and the platform layer's recording tools. One object reads one
// file; any thread may use it, one thread at a time. FFmpeg stays behind the implementation.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {
namespace media {

class AudioDecoder {
public:
    AudioDecoder();
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    // Opens `path`. A rate or channel count of 0 keeps the file's own. False when the file cannot be read
    // or holds no decodable audio.
    bool open(const std::string& path, int sampleRate = 0, int channels = 0);
    void close();

    int getSampleRate() const;                 // of the PCM that read() delivers; 0 when closed
    int getChannels() const;
    double getDuration() const;                // as the container states it, in seconds; 0 when unknown

    // Fills `out` with up to `frames` frames (frames x channels samples). Returns the frames written; 0 means
    // the end of the stream, or an error when failed() is true.
    size_t read(int16_t* out, size_t frames);
    bool failed() const;

    // Length of a file's first audio stream in seconds, from its container; 0 when the file is unreadable.
    static double probeDuration(const std::string& path);
    // Decodes a whole file. `sampleRate` and `channels` ask for a format (0 = the file's own) and receive the
    // one delivered. False (and `samples` empty) when the file cannot be decoded.
    static bool decodeFile(const std::string& path, std::vector<int16_t>& samples, int& sampleRate, int& channels);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace media
}  // namespace engine
