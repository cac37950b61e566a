/*
 * Converts RGB images to YUV 4:2:0 and sends them with millisecond time stamps through a
 * MediaOutput. open() builds the encoder, one reusable frame and the colour converter, and
 * installs the Impl only when all of them exist; writeFrame() then refills that frame for each
 * image. A null _impl means closed.
 */
#include "engine/media/VideoWriter.h"

#include <cmath>

#include "engine/media/MediaOutput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace engine {
namespace media {

namespace {
constexpr int kTicksPerSecond = 1000;   // frame times are kept in milliseconds
}

struct VideoWriter::Impl {
    MediaOutput output;
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;
    int width = 0;
    int height = 0;
    // Starts at -1 so that a first frame at time 0 is kept at 0.
    int64_t lastPts = -1;

    ~Impl() {
        sws_freeContext(scaler);
        av_frame_free(&frame);
    }
};

VideoWriter::VideoWriter() = default;

VideoWriter::~VideoWriter() {
    if (isOpen()) finish();
}

bool VideoWriter::open(const std::string& path, int width, int height, double frameRate, int64_t bitRate) {
    if (isOpen()) finish();
    _impl.reset();
    // Clears the lowest bit: 1081 becomes 1080, and 1 becomes 0, which is refused below.
    const int w = width & ~1;
    const int h = height & ~1;
    // The frame rate test is written as a negation so that NaN is refused as well.
    if (w <= 0 || h <= 0 || !(frameRate > 0) || bitRate <= 0) return false;
    auto impl = std::make_unique<Impl>();
    const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
    if (!encoder || !impl->output.create(path, "mp4", encoder)) return false;
    AVCodecContext* codec = impl->output.codec();
    codec->width = w;
    codec->height = h;
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    codec->time_base = AVRational{1, kTicksPerSecond};
    codec->framerate = av_d2q(frameRate, 100000);
    codec->bit_rate = bitRate;
    // At most two seconds between key frames: 60 frames at 30 per second.
    codec->gop_size = static_cast<int>(std::lround(frameRate * 2));
    av_opt_set(codec->priv_data, "preset", "veryfast", 0);
    // Frames leave the encoder as they arrive, so a recording stopped at any moment keeps every frame.
    av_opt_set(codec->priv_data, "tune", "zerolatency", 0);
    if (!impl->output.start()) return false;

    impl->frame = av_frame_alloc();
    if (!impl->frame) return false;
    impl->frame->format = AV_PIX_FMT_YUV420P;
    impl->frame->width = w;
    impl->frame->height = h;
    if (av_frame_get_buffer(impl->frame, 0) < 0) return false;
    // Source and target sizes are equal, so only the pixel format changes.
    impl->scaler = sws_getContext(w, h, AV_PIX_FMT_RGB24, w, h, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr,
                                  nullptr);
    if (!impl->scaler) return false;
    impl->width = w;
    impl->height = h;
    _impl = std::move(impl);
    return true;
}

bool VideoWriter::writeFrame(const uint8_t* rgb, int stride, double seconds) {
    if (!isOpen() || !rgb || stride < _impl->width * 3) return false;
    Impl& v = *_impl;
    // The encoder may still refer to the last image's buffers; overwriting them in place could
    // alter a frame not yet encoded.
    if (av_frame_make_writable(v.frame) < 0) return false;
    const uint8_t* planes[1] = {rgb};
    const int strides[1] = {stride};
    sws_scale(v.scaler, planes, strides, 0, v.height, v.frame->data, v.frame->linesize);
    int64_t pts = std::isfinite(seconds) ? std::llround(seconds * kTicksPerSecond) : v.lastPts + 1;
    // Time stamps must rise strictly: after 33, a frame at 0.033 s also rounds to 33 and becomes
    // 34.
    if (pts <= v.lastPts) pts = v.lastPts + 1;
    v.lastPts = pts;
    v.frame->pts = pts;
    return v.output.encode(v.frame);
}

bool VideoWriter::finish() {
    if (!isOpen()) return false;
    const bool ok = _impl->output.finish();
    _impl.reset();
    return ok;
}

bool VideoWriter::isOpen() const { return _impl != nullptr; }
int VideoWriter::getWidth() const { return _impl ? _impl->width : 0; }
int VideoWriter::getHeight() const { return _impl ? _impl->height : 0; }

}  // namespace media
}  // namespace engine
