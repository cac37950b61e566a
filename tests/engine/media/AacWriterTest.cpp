/*
 * Writes generated 16-bit tones through the AAC writer and reads the files back with AudioDecoder
 * to compare rate, channels and length. A writer is opened, fed interleaved samples in chunks and
 * finished; destroying it while open must complete the file too. Lengths may differ by one AAC
 * frame of 1024 samples per channel.
 */
#include "engine/media/AacWriter.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/media/AudioDecoder.h"
#include "support/MediaFixtures.h"
#include "support/TestPaths.h"

using engine::media::AacWriter;
using engine::media::AudioDecoder;
namespace fx = media_fixtures;

TEST(AacWriter, WrittenFileDecodesBackToTheSameLengthWithinOneFrame) {
    // The chunk counts frames, not single samples. Sizes 1000 and 333 do not line up with 1024,
    // 4096 spans several AAC frames, and the 441 frames of the last case do not fill even one.
    struct Case { int rate; int channels; double seconds; size_t chunk; };
    for (const Case& c : {Case{44100, 1, 1.0, 1000}, Case{48000, 2, 0.5, 4096}, Case{22050, 1, 2.3, 333},
                          Case{44100, 1, 0.01, 441}}) {
        SCOPED_TRACE(std::to_string(c.rate) + "/" + std::to_string(c.channels) + " " + std::to_string(c.seconds));
        const std::string path = testing_support::scratchDir() + "/voice.m4a";
        const std::vector<int16_t> samples = fx::tone(c.rate, c.channels, c.seconds, 330.0, 0.4);
        const size_t frames = samples.size() / c.channels;
        AacWriter writer;
        ASSERT_TRUE(writer.open(path, c.rate, c.channels));
        // Positions are in frames, so the pointer advances by done * channels. The last chunk may
        // be shorter: 44100 frames in chunks of 1000 end with 100.
        for (size_t done = 0; done < frames; done += c.chunk) {
            ASSERT_TRUE(writer.write(samples.data() + done * c.channels, std::min(c.chunk, frames - done)));
        }
        ASSERT_TRUE(writer.finish());
        EXPECT_FALSE(writer.isOpen());

        std::vector<int16_t> decoded;
        int rate = 0;
        int channels = 0;
        ASSERT_TRUE(AudioDecoder::decodeFile(path, decoded, rate, channels));
        EXPECT_EQ(rate, c.rate);
        EXPECT_EQ(channels, c.channels);
        const double decodedFrames = static_cast<double>(decoded.size()) / channels;
        EXPECT_NEAR(decodedFrames, static_cast<double>(frames), 1024.0);
        EXPECT_NEAR(AudioDecoder::probeDuration(path), c.seconds, 1024.0 / c.rate);
    }
}

TEST(AacWriter, RefusesBadSettingsAndUnwritablePlaces) {
    const std::string dir = testing_support::scratchDir();
    AacWriter writer;
    EXPECT_FALSE(writer.open(dir + "/no/such/folder/voice.m4a", 44100, 1));
    EXPECT_FALSE(writer.open(dir + "/voice.m4a", 0, 1));
    EXPECT_FALSE(writer.open(dir + "/voice.m4a", 44100, 0));
    EXPECT_FALSE(writer.open("", 44100, 1));
    EXPECT_FALSE(writer.isOpen());
    // After the refused opens the writer holds no file, so writing and finishing must fail as
    // well.
    const int16_t samples[4] = {};
    EXPECT_FALSE(writer.write(samples, 4));
    EXPECT_FALSE(writer.finish());
}

TEST(AacWriter, DestructorCompletesAnOpenFile) {
    const std::string path = testing_support::scratchDir() + "/voice.m4a";
    {
        // The inner scope ends without finish(), so the destructor has to complete the file before
        // its duration is probed below.
        AacWriter writer;
        ASSERT_TRUE(writer.open(path, 44100, 1));
        const std::vector<int16_t> samples = fx::tone(44100, 1, 0.5, 440.0, 0.3);
        ASSERT_TRUE(writer.write(samples.data(), samples.size()));
    }
    EXPECT_NEAR(AudioDecoder::probeDuration(path), 0.5, 1024.0 / 44100);
}
