/*
 * Encodes generated RGB frames into an MP4 and checks the result by decoding it with FFmpeg's
 * libraries. The writer is opened with a size and rate, given frames with their times and
 * finished; only then does the reader helper open the file and report its size, codec and decoded
 * frame count. The remaining test covers refused settings, refused frames and writing after the
 * finish.
 */
#include "engine/media/VideoWriter.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/TestPaths.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using engine::media::VideoWriter;

namespace {

// The defaults stand for a file that could not be opened, so a failed read shows up as failed
// comparisons in the test.
struct MovieFacts {
    int width = 0;
    int height = 0;
    int frames = 0;        // decoded
    bool h264 = false;
};

MovieFacts readMovie(const std::string& path) {
    MovieFacts facts;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return facts;
    avformat_find_stream_info(format, nullptr);
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index >= 0) {
        const AVCodecParameters* par = format->streams[index]->codecpar;
        facts.width = par->width;
        facts.height = par->height;
        facts.h264 = par->codec_id == AV_CODEC_ID_H264;
        const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
        AVCodecContext* codec = avcodec_alloc_context3(decoder);
        // The stream's parameters must be in the context before it is opened; for H.264 in MP4
        // they carry the headers the decoder needs.
        avcodec_parameters_to_context(codec, par);
        avcodec_open2(codec, decoder, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        // One packet may yield no frame or several, so frames are taken until the decoder has none
        // ready.
        auto drain = [&] {
            while (avcodec_receive_frame(codec, frame) == 0) ++facts.frames;
        };
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == index) avcodec_send_packet(codec, packet);
            av_packet_unref(packet);
            drain();
        }
        // A null packet tells the decoder that the input is over. Without it, frames held back for
        // reordering would be missing from the count.
        avcodec_send_packet(codec, nullptr);
        drain();
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
    }
    avformat_close_input(&format);
    return facts;
}

// Rows are packed without padding, width * 3 bytes each. The shift makes successive frames differ,
// and the casts wrap: with shift 0, x = 64 gives 256, stored as 0.
std::vector<uint8_t> gradient(int width, int height, int shift) {
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            p[0] = static_cast<uint8_t>(x * 4 + shift);
            p[1] = static_cast<uint8_t>(y * 4);
            p[2] = static_cast<uint8_t>(shift * 8);
        }
    }
    return rgb;
}

}  // namespace

TEST(VideoWriter, TwentyFramesGiveAMovieOfTheAskedSizeAndFrameCount) {
    struct Case { int width; int height; int wantWidth; int wantHeight; };
    // Odd sizes are rounded down to even ones, so 65x49 becomes 64x48.
    for (const Case& c : {Case{160, 90, 160, 90}, Case{65, 49, 64, 48}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::string path = testing_support::scratchDir() + "/screen.mp4";
        VideoWriter writer;
        ASSERT_TRUE(writer.open(path, c.width, c.height, 20.0, static_cast<int64_t>(c.width) * c.height));
        EXPECT_EQ(writer.getWidth(), c.wantWidth);
        EXPECT_EQ(writer.getHeight(), c.wantHeight);
        for (int i = 0; i < 20; ++i) {
            const std::vector<uint8_t> frame = gradient(c.width, c.height, i);
            // Frames may arrive late or twice at one time; each is still kept.
            const double seconds = i == 5 ? 0.2 : i * 0.05;
            // The stride follows the input width, 195 bytes for 65 pixels, although that movie is
            // 64 wide. Frame 5 repeats the 0.2 s of frame 4, and frame 6 goes on at 0.3 s.
            ASSERT_TRUE(writer.writeFrame(frame.data(), c.width * 3, seconds));
        }
        ASSERT_TRUE(writer.finish());
        const MovieFacts facts = readMovie(path);
        EXPECT_TRUE(facts.h264);
        EXPECT_EQ(facts.width, c.wantWidth);
        EXPECT_EQ(facts.height, c.wantHeight);
        EXPECT_EQ(facts.frames, 20);
    }
}

TEST(VideoWriter, RefusesBadSettingsAndShortRows) {
    const std::string dir = testing_support::scratchDir();
    VideoWriter writer;
    EXPECT_FALSE(writer.open(dir + "/missing/folder/screen.mp4", 64, 48, 20.0, 64 * 48));
    // Rounded down to an even number, a width of 1 would leave nothing.
    EXPECT_FALSE(writer.open(dir + "/screen.mp4", 1, 48, 20.0, 64 * 48));
    EXPECT_FALSE(writer.open(dir + "/screen.mp4", 64, 48, 0.0, 64 * 48));
    // The same writer must still open after the refusals above.
    ASSERT_TRUE(writer.open(dir + "/screen.mp4", 64, 48, 20.0, 64 * 48));
    const std::vector<uint8_t> frame = gradient(64, 48, 0);
    // A row of 64 pixels needs 192 bytes; 191 is one short.
    EXPECT_FALSE(writer.writeFrame(frame.data(), 64 * 3 - 1, 0.0));
    EXPECT_FALSE(writer.writeFrame(nullptr, 64 * 3, 0.0));
    EXPECT_TRUE(writer.writeFrame(frame.data(), 64 * 3, 0.0));
    EXPECT_TRUE(writer.finish());
    EXPECT_FALSE(writer.writeFrame(frame.data(), 64 * 3, 0.05));
    // Only the single accepted frame is in the movie; the refused calls before and after it added
    // none.
    EXPECT_EQ(readMovie(dir + "/screen.mp4").frames, 1);
}
