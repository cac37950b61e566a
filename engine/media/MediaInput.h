// MediaInput: opening media files for reading, shared by the decoders of engine/media. Internal to the
// engine's media and audio code (it names FFmpeg types).
#pragma once
#include <string>

struct AVFormatContext;

namespace engine {
namespace media {

// Opens a local file (no other protocol is accepted) and reads its stream information. On failure
// nothing stays open and *format is null.
bool openMediaInput(const std::string& path, AVFormatContext** format);

// Keeps the media libraries' own chatter (encoder statistics, probing notes) out of the log; errors stay.
void quietMediaLibraries();

// Length of stream `stream` in seconds: the stream's own duration, else the container's; 0 when unknown.
double mediaStreamDuration(const AVFormatContext* format, int stream);

}  // namespace media
}  // namespace engine
