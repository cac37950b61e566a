/*
 * Decodes one-second tones from WAV, M4A and MP3 files and checks length, pitch, chunked reading,
 * refusal of bad input and behaviour on cut files. A shared helper makes each fixture in the
 * scratch directory and returns its path, or an empty string on failure. Whole-file decoding, the
 * open and read pair, and the duration probe are checked against one another or against the known
 * tone.
 */
#include "engine/media/AudioDecoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "engine/media/AacWriter.h"
#include "support/MediaFixtures.h"
#include "support/TestPaths.h"

using engine::media::AacWriter;
using engine::media::AudioDecoder;
namespace fx = media_fixtures;

namespace {

// One second of a 440 Hz tone in the three formats the program meets.
std::string makeFixture(const std::string& dir, const std::string& kind) {
    // The WAV is written for every kind, since the MP3 is converted from it; the M4A is encoded
    // directly from the same tone.
    const std::string wav = dir + "/tone.wav";
    if (!fx::writeToneWav(wav, 44100, 1, 1.0, 440.0, 0.5)) return "";
    if (kind == "wav") return wav;
    const std::string path = dir + "/tone." + kind;
    if (kind == "m4a") {
        AacWriter writer;
        const std::vector<int16_t> samples = fx::tone(44100, 1, 1.0, 440.0, 0.5);
        if (!writer.open(path, 44100, 1) || !writer.write(samples.data(), samples.size()) || !writer.finish()) return "";
        return path;
    }
    // Without -nostdin the tool could wait for console input, and -y lets it replace an existing
    // file.
    return fx::runTool({"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-i", wav, path}) ? path : "";
}

}  // namespace

TEST(AudioDecoder, DecodesEveryFormatAtTheAskedRateAndChannels) {
    struct Case { const char* kind; int rate; int channels; };
    for (const Case& c : {Case{"wav", 0, 0}, Case{"wav", 22050, 2}, Case{"m4a", 44100, 1}, Case{"m4a", 48000, 2},
                          Case{"mp3", 22050, 1}, Case{"mp3", 44100, 2}}) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.rate) + "/" + std::to_string(c.channels));
        const std::string path = makeFixture(testing_support::scratchDir(), c.kind);
        ASSERT_FALSE(path.empty());
        std::vector<int16_t> samples;
        // Both variables go in as the wish and come out as the result; 0 asks for the file's own
        // value, here 44100 and 1.
        int rate = c.rate;
        int channels = c.channels;
        ASSERT_TRUE(AudioDecoder::decodeFile(path, samples, rate, channels));
        EXPECT_EQ(rate, c.rate ? c.rate : 44100);
        EXPECT_EQ(channels, c.channels ? c.channels : 1);
        const double frames = static_cast<double>(samples.size()) / channels;
        EXPECT_NEAR(frames / rate, 1.0, 2048.0 / rate);   // codecs pad up to a frame or two
        // Each channel is counted on its own, so a mono tone spread to stereo must fill both.
        for (int channel = 0; channel < channels; ++channel) {
            // The tone keeps its pitch through resampling: 440 cycles in its second.
            EXPECT_NEAR(fx::countCycles(samples, channels, channel), 440, 3);
        }
        EXPECT_NEAR(AudioDecoder::probeDuration(path), 1.0, 0.05);
    }
}

TEST(AudioDecoder, ChunkedReadsGiveTheSameSamplesAsOneRead) {
    const std::string path = makeFixture(testing_support::scratchDir(), "m4a");
    std::vector<int16_t> whole;
    int rate = 22050;
    int channels = 2;
    ASSERT_TRUE(AudioDecoder::decodeFile(path, whole, rate, channels));

    AudioDecoder decoder;
    ASSERT_TRUE(decoder.open(path, 22050, 2));
    std::vector<int16_t> chunked;
    // Room for the largest step below: 7 frames of 2 channels.
    int16_t chunk[7 * 2];
    // The step runs 1, 2 up to 7 and then 1 again, so reads end at uneven places within the
    // codec's frames. A read of 0 ends the loop.
    for (size_t step = 1; size_t got = decoder.read(chunk, step); step = step % 7 + 1) {
        chunked.insert(chunked.end(), chunk, chunk + got * 2);
    }
    // A read of 0 can mean the end or an error; failed() tells them apart.
    EXPECT_FALSE(decoder.failed());
    EXPECT_EQ(decoder.read(chunk, 7), 0u);
    EXPECT_EQ(chunked, whole);
}

TEST(AudioDecoder, RefusesWhatIsNotALocalSoundFile) {
    const std::string dir = testing_support::scratchDir();
    const std::string wav = makeFixture(dir, "wav");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // decoder looks.
    std::ofstream(dir + "/garbage.m4a") << "this is not a sound file at all, only some text";
    std::ofstream(dir + "/empty.mp3");
    const std::vector<std::string> refused = {
        "", dir + "/missing.wav", dir + "/garbage.m4a", dir + "/empty.mp3",
        // Other protocols are not opened, whatever the name asks for.
        "concat:" + wav + "|" + wav, "http://127.0.0.1:9/tone.mp3", "subfile,,start,0,end,0,,:" + wav};
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        AudioDecoder decoder;
        EXPECT_FALSE(decoder.open(path));
        int16_t out[16];
        EXPECT_EQ(decoder.read(out, 8), 0u);
        EXPECT_EQ(AudioDecoder::probeDuration(path), 0.0);
        std::vector<int16_t> samples;
        int rate = 0;
        int channels = 0;
        EXPECT_FALSE(AudioDecoder::decodeFile(path, samples, rate, channels));
        EXPECT_TRUE(samples.empty());
    }
    // The same WAV opens by its plain path, so the entries that wrap it in a protocol were refused
    // for the prefix and not for the sound.
    EXPECT_GT(AudioDecoder::probeDuration(wav), 0.9);
}

TEST(AudioDecoder, SurvivesATruncatedFile) {
    const std::string dir = testing_support::scratchDir();
    for (const char* kind : {"m4a", "mp3", "wav"}) {
        SCOPED_TRACE(kind);
        const std::string path = makeFixture(dir, kind);
        std::ifstream in(path, std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration.
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string cut = dir + "/cut." + kind;
        std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
        std::vector<int16_t> samples;
        int rate = 0;
        int channels = 0;
        // Refusing the cut file and decoding part of it both pass. Decoded output may not exceed
        // the full second plus 2048 frames per channel.
        if (AudioDecoder::decodeFile(cut, samples, rate, channels)) {
            EXPECT_LE(samples.size(), static_cast<size_t>(44100 + 2048) * channels);
        }
    }
}
