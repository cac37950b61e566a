// MediaOutput: one encoder feeding one stream of a media file being written; the common part of the
// engine's file writers (AacWriter, VideoWriter). Internal to engine/media (it names FFmpeg types).
#pragma once
#include <string>

struct AVCodec;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace engine {
namespace media {

class MediaOutput {
public:
    MediaOutput() = default;
    ~MediaOutput();
    MediaOutput(const MediaOutput&) = delete;
    MediaOutput& operator=(const MediaOutput&) = delete;

    // Prepares a file of container `formatName` at `path` and an encoder context the caller then configures.
    bool create(const std::string& path, const char* formatName, const AVCodec* encoder);
    // Opens the encoder with the caller's settings, creates the file and writes its header.
    bool start();
    AVCodecContext* codec() const { return _codec; }

    bool encode(const AVFrame* frame);   // nullptr drains the encoder
    // Drains the encoder, writes the trailer and closes the file. False when anything failed on the way.
    bool finish();

private:
    bool writePackets();

    AVFormatContext* _format = nullptr;
    AVCodecContext* _codec = nullptr;
    AVStream* _stream = nullptr;
    AVPacket* _packet = nullptr;
    std::string _path;
    bool _headerWritten = false;
    bool _failed = false;
};

}  // namespace media
}  // namespace engine
