/*
 * Drives an encoder and a muxer through one file. The order is create(), the caller's settings on
 * codec(), start(), any number of encode() calls, then finish(). _headerWritten marks the span in
 * which frames are accepted, and _failed, once set, makes encode() refuse further frames and
 * finish() report false.
 */
#include "engine/media/MediaOutput.h"

#include "engine/media/MediaInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace engine {
namespace media {

MediaOutput::~MediaOutput() {
    av_packet_free(&_packet);
    avcodec_free_context(&_codec);
    if (_format) {
        // avformat_free_context() does not close the file, so that comes first. No trailer is
        // written here; that is left to finish().
        if (_format->pb) avio_closep(&_format->pb);
        avformat_free_context(_format);
    }
}

bool MediaOutput::create(const std::string& path, const char* formatName, const AVCodec* encoder) {
    if (path.empty() || !encoder || _format) return false;
    quietMediaLibraries();
    if (avformat_alloc_output_context2(&_format, nullptr, formatName, nullptr) < 0 || !_format) return false;
    _codec = avcodec_alloc_context3(encoder);
    _packet = av_packet_alloc();
    _path = path;
    return _codec && _packet;
}

bool MediaOutput::start() {
    if (!_format || !_codec || _headerWritten) return false;
    // Must be set before avcodec_open2(): containers with this flag keep the codec's parameter
    // sets in the file header, not in the packets.
    if (_format->oformat->flags & AVFMT_GLOBALHEADER) _codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(_codec, _codec->codec, nullptr) < 0) return false;
    _stream = avformat_new_stream(_format, nullptr);
    if (!_stream || avcodec_parameters_from_context(_stream->codecpar, _codec) < 0) return false;
    _stream->time_base = _codec->time_base;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int opened = avio_open2(&_format->pb, _path.c_str(), AVIO_FLAG_WRITE, nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) return false;
    if (avformat_write_header(_format, nullptr) < 0) return false;
    _headerWritten = true;
    return true;
}

bool MediaOutput::encode(const AVFrame* frame) {
    if (!_headerWritten || _failed) return false;
    if (avcodec_send_frame(_codec, frame) < 0 || !writePackets()) _failed = true;
    return !_failed;
}

bool MediaOutput::writePackets() {
    while (true) {
        const int status = avcodec_receive_packet(_codec, _packet);
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return true;
        if (status < 0) return false;
        // A frame without a duration would end the movie's edit list before it is shown.
        if (_packet->duration <= 0 && _codec->codec_type == AVMEDIA_TYPE_VIDEO && _codec->framerate.num > 0) {
            // At 30 frames per second and a time base of 1/1000 this gives 33.
            _packet->duration = av_rescale_q(1, av_inv_q(_codec->framerate), _codec->time_base);
        }
        // The muxer may replace the stream's time base while writing the header, so times are
        // converted from the codec's units for each packet.
        av_packet_rescale_ts(_packet, _codec->time_base, _stream->time_base);
        _packet->stream_index = _stream->index;
        const int written = av_interleaved_write_frame(_format, _packet);
        av_packet_unref(_packet);
        if (written < 0) return false;
    }
}

bool MediaOutput::finish() {
    if (!_headerWritten) return false;
    if (!_failed) encode(nullptr);
    // Attempted even after a failed encode, and the file is closed in either case.
    if (av_write_trailer(_format) < 0) _failed = true;
    if (avio_closep(&_format->pb) < 0) _failed = true;
    _headerWritten = false;
    return !_failed;
}

}  // namespace media
}  // namespace engine
