/*
 * Checks how a sound becomes the levels of a waveform, one per point of the requested width,
 * either decoded from the file or taken from the JSON cache beside it. read() does the work in
 * place and says whether the cache was used. start() takes the same request and reports later,
 * while frames are stepped, provided the asker's shared token still lives.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "asseteditors/KDWaveformReader.h"
#include "engine/testing/HeadlessDirector.h"
#include "support/FrameStepping.h"
#include "support/MediaFixtures.h"
#include "support/TestPaths.h"

namespace {

class WaveformReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::HeadlessDirector::setUp();
        folder = testing_support::scratchDir() + "/sound";
        std::filesystem::create_directories(folder);
        request.voicePath = folder + "/voice.wav";
        request.jsonPath = folder + "/voice.json";
        // The cache is considered only when `path` equals `voicePath`, so this default request
        // allows it.
        request.path = request.voicePath;
        request.width = 500;
    }
    void TearDown() override { engine::HeadlessDirector::reset(); }

    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // read starts.
    void writeCache(const std::string& text) { std::ofstream(request.jsonPath) << text; }

    std::string folder;
    KDWaveformReader::Request request;
};

}  // namespace

TEST_F(WaveformReaderTest, DecodesOneLevelPerPointOfTheFirstChannel) {
    // Left channel loud, right channel silent: only the first channel counts.
    std::vector<int16_t> stereo = media_fixtures::tone(44100, 2, 1.0, 440, 0.5);
    // Stereo samples are interleaved, left first, so the odd indices are the right channel.
    for (size_t i = 1; i < stereo.size(); i += 2) stereo[i] = 0;
    ASSERT_TRUE(media_fixtures::writeWav(request.voicePath, stereo, 44100, 2));
    const KDWaveformReader::Result result = KDWaveformReader::read(request);
    EXPECT_FALSE(result.fromCache);
    EXPECT_TRUE(result.levels.decoded);
    ASSERT_EQ(result.levels.samples.size(), 500u);
    // The expected level is 16383.5 * 2 / pi, about 10430. A level covers 44100 / 500 = 88.2
    // frames, less than the tone's period of about 100, so it varies around that mean and needs
    // the tolerance. Mixing in the silent channel would give about half and fail.
    EXPECT_NEAR(result.levels.samples[250], 0.5 * 32767 * 2 / M_PI, 1100);   // about the mean of |sin|
    EXPECT_GT(result.levels.largest, result.levels.smallest);
}

TEST_F(WaveformReaderTest, AShortSoundFillsOnlyItsFirstLevels) {
    // With 300 samples for 500 points each sample fills one level, and levels 300 to 499 stay 0.
    ASSERT_TRUE(media_fixtures::writeWav(request.voicePath, std::vector<int16_t>(300, 1000), 44100, 1));
    const KDWaveformReader::Result result = KDWaveformReader::read(request);
    ASSERT_EQ(result.levels.samples.size(), 500u);
    EXPECT_FLOAT_EQ(result.levels.samples[0], 1000);
    EXPECT_FLOAT_EQ(result.levels.samples[299], 1000);
    EXPECT_FLOAT_EQ(result.levels.samples[300], 0);
    EXPECT_FLOAT_EQ(result.levels.samples[499], 0);
}

TEST_F(WaveformReaderTest, UsesADecodedCacheOfTheSoundsOwnFileOnly) {
    ASSERT_TRUE(media_fixtures::writeToneWav(request.voicePath, 44100, 1, 0.5, 440, 0.5));
    writeCache(R"({"decoded":1,"samples":[5,6,7]})");
    const KDWaveformReader::Result cached = KDWaveformReader::read(request);
    EXPECT_TRUE(cached.fromCache);
    // Three levels are accepted for a width of 500: a cache is not refused for its count.
    EXPECT_EQ(cached.levels.samples, (std::vector<float>{5, 6, 7}));

    // A new recording or an imported file is always decoded.
    KDWaveformReader::Request other = request;
    // The same sound under another path: the valid cache still lies in the folder but does not
    // belong to this file.
    other.path = folder + "/imported.wav";
    std::filesystem::copy_file(request.voicePath, other.path);
    EXPECT_FALSE(KDWaveformReader::read(other).fromCache);

    for (const char* text : {R"({"decoded":"0","samples":[5]})", R"({"samples":[5]})",
                             R"({"decoded":1,"samples":[5,{"x":1}]})", "{broken"}) {
        SCOPED_TRACE(text);
        writeCache(text);
        const KDWaveformReader::Result decoded = KDWaveformReader::read(request);
        EXPECT_FALSE(decoded.fromCache);
        EXPECT_EQ(decoded.levels.samples.size(), 500u);
    }
}

TEST_F(WaveformReaderTest, AnUnreadableFileGivesNoLevelsButCountsAsDecoded) {
    std::ofstream(request.voicePath) << "not a sound at all";
    const KDWaveformReader::Result result = KDWaveformReader::read(request);
    // Counting as decoded separates "tried, nothing to show" from "not decoded yet".
    EXPECT_TRUE(result.levels.decoded);
    EXPECT_TRUE(result.levels.samples.empty());
}

TEST_F(WaveformReaderTest, ReportsOnTheMainThreadOnlyWhileTheAskerLives) {
    ASSERT_TRUE(media_fixtures::writeToneWav(request.voicePath, 44100, 1, 0.2, 440, 0.5));
    auto alive = std::make_shared<int>(0);
    int reports = 0;
    ASSERT_TRUE(KDWaveformReader::start(request, alive, [&reports](const KDWaveformReader::Result& result) {
        EXPECT_EQ(result.levels.samples.size(), 500u);
        ++reports;
    }));
    ASSERT_TRUE(testing_support::stepFramesUntil([&reports] { return reports == 1; }));

    auto gone = std::make_shared<int>(0);
    bool called = false;
    ASSERT_TRUE(KDWaveformReader::start(request, gone, [&called](const KDWaveformReader::Result&) { called = true; }));
    // The token is dropped before any frame is stepped, so the report cannot have been delivered
    // yet.
    gone.reset();
    int later = 0;
    // A later read with a living token serves as the clock: once it has reported, and two more
    // frames have passed, the dropped one has had its chance to call back.
    ASSERT_TRUE(KDWaveformReader::start(request, alive, [&later](const KDWaveformReader::Result&) { ++later; }));
    ASSERT_TRUE(testing_support::stepFramesUntil([&later] { return later == 1; }));
    engine::HeadlessDirector::stepFrames(2);
    EXPECT_FALSE(called);
}
