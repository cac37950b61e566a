/*
 * Turns a compressed audio stream into 16-bit samples on demand. read() copies from the pending
 * buffer and, when that is empty, calls produce(), which takes frames from the decoder, feeds it
 * packets through sendNextPacket() and runs the frames through the resampler into pending. The end
 * is reached in stages, each with its own flag: the demuxer runs out, the decoder gives up its
 * held frames, then the resampler its held samples. An error is sticky and stops further decoding
 * of the file.
 */
#include "engine/media/AudioDecoder.h"

#include <algorithm>
#include <cstring>

#include "engine/media/MediaInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace engine {
namespace media {

struct AudioDecoder::Impl {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    int rate = 0;
    int channels = 0;
    double duration = 0;

    // The resampler's present input format; it is rebuilt when a frame arrives in another one.
    int inRate = 0;
    int inFormat = -1;
    AVChannelLayout inLayout{};

    std::vector<int16_t> pending;   // converted samples not yet handed out
    // Counted in single samples, not frames; what lies before it was already handed out.
    size_t pendingOffset = 0;
    bool flushSent = false;         // the demuxer reached its end and the decoder was told
    bool decoderDrained = false;
    bool resamplerDrained = false;
    bool error = false;

    // These calls accept null pointers, so an Impl abandoned halfway through open() is released in
    // full too.
    ~Impl() {
        swr_free(&resampler);
        av_channel_layout_uninit(&inLayout);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    bool ensureResampler(const AVFrame* in) {
        AVChannelLayout layout{};
        if (in->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || in->ch_layout.nb_channels == 0) {
            // The resampler needs a definite layout, so a frame that gives only a channel count
            // gets the default one for that count, such as stereo for 2.
            av_channel_layout_default(&layout, std::max(1, in->ch_layout.nb_channels));
        } else if (av_channel_layout_copy(&layout, &in->ch_layout) < 0) {
            return false;
        }
        if (resampler && inRate == in->sample_rate && inFormat == in->format &&
            av_channel_layout_compare(&inLayout, &layout) == 0) {
            av_channel_layout_uninit(&layout);
            return true;
        }
        swr_free(&resampler);
        av_channel_layout_uninit(&inLayout);
        // A plain struct copy hands over whatever the layout owns, so the local one is not
        // uninitialised here; the destructor or the next rebuild does that.
        inLayout = layout;
        inRate = in->sample_rate;
        inFormat = in->format;
        AVChannelLayout outLayout{};
        av_channel_layout_default(&outLayout, channels);
        int status = swr_alloc_set_opts2(&resampler, &outLayout, AV_SAMPLE_FMT_S16, rate, &inLayout,
                                         static_cast<AVSampleFormat>(inFormat), inRate, 0, nullptr);
        av_channel_layout_uninit(&outLayout);
        if (status < 0 || swr_init(resampler) < 0) {
            swr_free(&resampler);
            return false;
        }
        return true;
    }

    // Appends the resampler's output for `in` (nullptr drains what it still holds).
    bool convert(const AVFrame* in) {
        const int inSamples = in ? in->nb_samples : 0;
        // An upper bound that includes samples still held from earlier calls, so swr_convert()
        // does not run short of room.
        const int room = swr_get_out_samples(resampler, inSamples);
        if (room < 0) return false;
        if (room == 0) return true;
        // Dropping the consumed front here keeps the buffer from growing with the length of the
        // file.
        if (pendingOffset > 0) {
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(pendingOffset));
            pendingOffset = 0;
        }
        const size_t start = pending.size();
        // Grown to the bound, then cut to what was made: for stereo, room 1200 adds 2400 samples,
        // and 1100 frames made leave 2200 of them.
        pending.resize(start + static_cast<size_t>(room) * static_cast<size_t>(channels));
        uint8_t* out = reinterpret_cast<uint8_t*>(pending.data() + start);
        const int made = swr_convert(resampler, &out, room, in ? const_cast<const uint8_t**>(in->extended_data) : nullptr,
                                     inSamples);
        if (made < 0) {
            pending.resize(start);
            return false;
        }
        pending.resize(start + static_cast<size_t>(made) * static_cast<size_t>(channels));
        return true;
    }

    size_t available() const { return channels > 0 ? (pending.size() - pendingOffset) / channels : 0; }

    // Decodes until more samples are pending or the stream is over. False at the end or on an error.
    bool produce() {
        // The decoder is asked for output first and gets a packet only when it answers EAGAIN,
        // since one packet can yield several frames or none.
        while (!error && !decoderDrained) {
            const int got = avcodec_receive_frame(codec, frame);
            if (got == 0) {
                const bool ok = ensureResampler(frame) && convert(frame);
                av_frame_unref(frame);
                if (!ok) {
                    error = true;
                    return false;
                }
                // The resampler may hold back a short frame entirely; then decoding goes on.
                if (available() > 0) return true;
                continue;
            }
            if (got == AVERROR_EOF) {
                decoderDrained = true;
                break;
            }
            if (got != AVERROR(EAGAIN)) {
                error = true;
                return false;
            }
            if (!sendNextPacket()) return false;
        }
        if (error) return false;
        if (!resamplerDrained) {
            // Set before the attempt so that the tail is drained once; later calls fall through to
            // false. There is no resampler if no frame was ever decoded.
            resamplerDrained = true;
            if (resampler && !convert(nullptr)) {
                error = true;
                return false;
            }
            return available() > 0;
        }
        return false;
    }

    bool sendNextPacket() {
        // A decoder that still asks for input after the flush is taken as drained, which keeps
        // produce() from looping forever.
        if (flushSent) {
            decoderDrained = true;
            return true;
        }
        while (true) {
            const int status = av_read_frame(format, packet);
            if (status < 0) {
                flushSent = true;
                // A null packet starts draining: the decoder then returns its delayed frames and
                // finally EOF.
                if (avcodec_send_packet(codec, nullptr) < 0) decoderDrained = true;
                return true;
            }
            if (packet->stream_index != stream) {
                av_packet_unref(packet);
                continue;
            }
            const int sent = avcodec_send_packet(codec, packet);
            // The decoder holds its own reference to the data it needs, so this one is dropped
            // whether or not the send succeeded.
            av_packet_unref(packet);
            // A damaged packet is skipped, as players do; the stream goes on.
            if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
                error = true;
                return false;
            }
            return true;
        }
    }
};

AudioDecoder::AudioDecoder() = default;
AudioDecoder::~AudioDecoder() = default;

bool AudioDecoder::open(const std::string& path, int sampleRate, int channels) {
    close();
    auto impl = std::make_unique<Impl>();
    if (!openMediaInput(path, &impl->format)) return false;
    impl->stream = av_find_best_stream(impl->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (impl->stream < 0) return false;
    AVStream* stream = impl->format->streams[impl->stream];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder) return false;
    impl->codec = avcodec_alloc_context3(decoder);
    if (!impl->codec || avcodec_parameters_to_context(impl->codec, stream->codecpar) < 0) return false;
    impl->codec->pkt_timebase = stream->time_base;
    if (avcodec_open2(impl->codec, decoder, nullptr) < 0) return false;
    impl->packet = av_packet_alloc();
    impl->frame = av_frame_alloc();
    if (!impl->packet || !impl->frame) return false;

    const int fileRate = impl->codec->sample_rate;
    const int fileChannels = impl->codec->ch_layout.nb_channels;
    // Asking for rate 0 and 2 channels on a 44100 Hz mono file delivers 44100 Hz stereo.
    impl->rate = sampleRate > 0 ? sampleRate : fileRate;
    impl->channels = channels > 0 ? channels : fileChannels;
    if (impl->rate <= 0 || impl->channels <= 0) return false;
    impl->duration = mediaStreamDuration(impl->format, impl->stream);
    // Installed only when complete; an early return leaves the decoder closed and frees the
    // partial Impl.
    _impl = std::move(impl);
    return true;
}

void AudioDecoder::close() { _impl.reset(); }

int AudioDecoder::getSampleRate() const { return _impl ? _impl->rate : 0; }
int AudioDecoder::getChannels() const { return _impl ? _impl->channels : 0; }
double AudioDecoder::getDuration() const { return _impl ? _impl->duration : 0.0; }
bool AudioDecoder::failed() const { return _impl && _impl->error; }

size_t AudioDecoder::read(int16_t* out, size_t frames) {
    if (!_impl || !out) return 0;
    Impl& d = *_impl;
    size_t written = 0;
    while (written < frames) {
        // Stopping here may leave a short count: frames copied before an error are still returned,
        // and failed() is already true then.
        if (d.available() == 0 && !d.produce()) break;
        const size_t take = std::min(frames - written, d.available());
        const size_t samples = take * static_cast<size_t>(d.channels);
        std::memcpy(out + written * d.channels, d.pending.data() + d.pendingOffset, samples * sizeof(int16_t));
        d.pendingOffset += samples;
        written += take;
    }
    // Resets the buffer without giving up its memory, which the next frames reuse.
    if (d.pendingOffset == d.pending.size()) {
        d.pending.clear();
        d.pendingOffset = 0;
    }
    return written;
}

double AudioDecoder::probeDuration(const std::string& path) {
    AVFormatContext* format = nullptr;
    if (!openMediaInput(path, &format)) return 0.0;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    const double seconds = stream < 0 ? 0.0 : mediaStreamDuration(format, stream);
    avformat_close_input(&format);
    return seconds;
}

bool AudioDecoder::decodeFile(const std::string& path, std::vector<int16_t>& samples, int& sampleRate,
                              int& channels) {
    samples.clear();
    AudioDecoder decoder;
    if (!decoder.open(path, sampleRate, channels)) return false;
    // The arguments carried the request into open() and now take the real format, which sizes the
    // buffer below.
    sampleRate = decoder.getSampleRate();
    channels = decoder.getChannels();
    const size_t chunk = 4096;
    std::vector<int16_t> buffer(chunk * static_cast<size_t>(channels));
    if (decoder.getDuration() > 0) {
        // A hint only, as the stated length may be off; 2 seconds of 44100 Hz stereo reserve
        // (88200 + 4096) x 2 = 184592 samples.
        samples.reserve(static_cast<size_t>(decoder.getDuration() * sampleRate + chunk) * channels);
    }
    while (size_t got = decoder.read(buffer.data(), chunk)) {
        samples.insert(samples.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got * channels));
    }
    // read() returns 0 for both the end and an error; this tells them apart and discards a partial
    // result.
    if (decoder.failed()) {
        samples.clear();
        return false;
    }
    return true;
}

}  // namespace media
}  // namespace engine
