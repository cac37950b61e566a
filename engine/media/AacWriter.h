// AacWriter: encodes interleaved signed 16-bit PCM into one AAC stream of an MPEG-4 audio file (.m4a).
// Used by the platform layer's voice recording and trimming. One object writes one file; the file is
// complete only after finish() (the destructor finishes an open file). FFmpeg stays behind the implementation.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace engine {
namespace media {

class AacWriter {
public:
    AacWriter();
    ~AacWriter();
    AacWriter(const AacWriter&) = delete;
    AacWriter& operator=(const AacWriter&) = delete;

    // Creates `path` (replacing a file there) for `channels` channels at `sampleRate`; `bitRate` in bits per
    // second. False when the encoder or the file cannot be set up; nothing is left open then.
    bool open(const std::string& path, int sampleRate, int channels, int bitRate = 192000);
    bool write(const int16_t* samples, size_t frames);   // frames x channels samples
    // Encodes what is buffered and writes the container's index. False when any step of the file failed.
    bool finish();

    bool isOpen() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace media
}  // namespace engine
