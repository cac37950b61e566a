/*
 * Opens a container restricted to local files and works out stream lengths. openMediaInput() also
 * sets the log level, so its callers need no separate set-up. On success the caller owns the
 * context and must close it.
 */
#include "engine/media/MediaInput.h"

#include <mutex>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

namespace engine {
namespace media {

void quietMediaLibraries() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

bool openMediaInput(const std::string& path, AVFormatContext** format) {
    *format = nullptr;
    quietMediaLibraries();
    if (path.empty()) return false;
    AVDictionary* options = nullptr;
    // Paths come from projects and archives: a name such as "http://..." or "concat:..." must not make the
    // demuxer reach anything but the file itself.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int status = avformat_open_input(format, path.c_str(), nullptr, &options);
    // FFmpeg leaves options it did not use in the dictionary, so it is freed on success and
    // failure alike.
    av_dict_free(&options);
    if (status < 0) {
        *format = nullptr;
        return false;
    }
    // The context is open by now, so a failure here needs avformat_close_input(), which also nulls
    // *format.
    if (avformat_find_stream_info(*format, nullptr) < 0) {
        avformat_close_input(format);
        return false;
    }
    return true;
}

double mediaStreamDuration(const AVFormatContext* format, int stream) {
    if (stream >= 0 && stream < static_cast<int>(format->nb_streams)) {
        const AVStream* s = format->streams[stream];
        // A duration of 441000 with a time base of 1/44100 is 10 seconds.
        if (s->duration != AV_NOPTS_VALUE && s->duration > 0) return s->duration * av_q2d(s->time_base);
    }
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
        return static_cast<double>(format->duration) / AV_TIME_BASE;
    }
    return 0.0;
}

}  // namespace media
}  // namespace engine
