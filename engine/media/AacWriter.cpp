/*
 * Collects 16-bit samples into fixed-size planar float frames and passes each full one to a
 * MediaOutput, which encodes and stores it. An Impl exists only while a file is open, so a null
 * _impl is the closed state. The calls go open, write as often as needed, then finish, which
 * encodes the short last frame.
 */
#include "engine/media/AacWriter.h"

#include <algorithm>

#include "engine/media/MediaOutput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace engine {
namespace media {

struct AacWriter::Impl {
    MediaOutput output;
    AVFrame* frame = nullptr;
    int channels = 0;
    int filled = 0;           // frames in `frame` not yet encoded
    int64_t encoded = 0;      // frames handed to the encoder

    ~Impl() { av_frame_free(&frame); }

    bool encodeFrame(int frames) {
        frame->nb_samples = frames;
        // The time stamp is the count of frames sent before this one: with 1024 per call they run
        // 0, 1024, 2048 in units of 1/sampleRate.
        frame->pts = encoded;
        encoded += frames;
        const bool ok = output.encode(frame);
        filled = 0;
        // The encoder may keep a reference to the buffers, so they are made writable again before
        // write() fills them.
        return ok && av_frame_make_writable(frame) >= 0;
    }
};

AacWriter::AacWriter() = default;

AacWriter::~AacWriter() {
    if (isOpen()) finish();
}

bool AacWriter::open(const std::string& path, int sampleRate, int channels, int bitRate) {
    if (isOpen()) finish();
    _impl.reset();
    if (sampleRate <= 0 || channels <= 0 || channels > 8 || bitRate <= 0) return false;
    auto impl = std::make_unique<Impl>();
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!encoder || !impl->output.create(path, "ipod", encoder)) return false;
    AVCodecContext* codec = impl->output.codec();
    codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    codec->sample_rate = sampleRate;
    codec->bit_rate = bitRate;
    codec->time_base = AVRational{1, sampleRate};
    av_channel_layout_default(&codec->ch_layout, channels);
    if (!impl->output.start()) return false;

    impl->frame = av_frame_alloc();
    if (!impl->frame) return false;
    impl->frame->format = AV_SAMPLE_FMT_FLTP;
    impl->frame->sample_rate = sampleRate;
    // frame_size is known only once start() has opened the encoder. write() works out the same
    // capacity and must agree with this allocation, or it would write past the planes.
    impl->frame->nb_samples = codec->frame_size > 0 ? codec->frame_size : 1024;
    if (av_channel_layout_copy(&impl->frame->ch_layout, &codec->ch_layout) < 0 ||
        av_frame_get_buffer(impl->frame, 0) < 0) {
        return false;
    }
    impl->channels = channels;
    _impl = std::move(impl);
    return true;
}

bool AacWriter::write(const int16_t* samples, size_t frames) {
    if (!isOpen() || (!samples && frames > 0)) return false;
    Impl& w = *_impl;
    const int capacity = w.output.codec()->frame_size > 0 ? w.output.codec()->frame_size : 1024;
    size_t done = 0;
    while (done < frames) {
        // With a capacity of 1024, 1500 frames into an empty buffer give takes of 1024 and 476;
        // the 476 wait for the next call or finish().
        const int take = static_cast<int>(std::min<size_t>(frames - done, static_cast<size_t>(capacity - w.filled)));
        for (int c = 0; c < w.channels; ++c) {
            float* plane = reinterpret_cast<float*>(w.frame->extended_data[c]) + w.filled;
            const int16_t* in = samples + done * w.channels + c;
            for (int i = 0; i < take; ++i) plane[i] = in[static_cast<size_t>(i) * w.channels] / 32768.0f;
        }
        w.filled += take;
        done += static_cast<size_t>(take);
        if (w.filled == capacity && !w.encodeFrame(capacity)) return false;
    }
    return true;
}

bool AacWriter::finish() {
    if (!isOpen()) return false;
    bool ok = true;
    if (_impl->filled > 0) ok = _impl->encodeFrame(_impl->filled);
    // output.finish() stands first in the expression so that it runs even when the last frame
    // failed.
    ok = _impl->output.finish() && ok;
    _impl.reset();
    return ok;
}

bool AacWriter::isOpen() const { return _impl != nullptr; }

}  // namespace media
}  // namespace engine
