// VideoWriter: encodes RGB frames (8-bit R, G, B per pixel, top row first) into one H.264 stream of an
// MPEG-4 movie (.mp4), through libx264. Used by the platform layer's screen recording. One object writes one
// file; the file is complete only after finish() (the destructor finishes an open file). FFmpeg stays behind
// the implementation.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace engine {
namespace media {

class VideoWriter {
public:
    VideoWriter();
    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // Creates `path` (replacing a file there). H.264 needs even sizes: an odd width or height drops the
    // last column or row of every frame. `bitRate` in bits per second. False when the encoder or the file
    // cannot be set up; nothing is left open then.
    bool open(const std::string& path, int width, int height, double frameRate, int64_t bitRate);
    // `rgb` holds getWidth() x getHeight() pixels at least, `stride` bytes per row. `seconds` is the frame's
    // time from the start of the movie; a time not after the previous frame's moves just past it.
    bool writeFrame(const uint8_t* rgb, int stride, double seconds);
    bool finish();   // drains the encoder and writes the container's index; false when any step failed

    bool isOpen() const;
    int getWidth() const;    // of the encoded frames
    int getHeight() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace media
}  // namespace engine
