/*
 * Plays short WAV tones through the audio engine singleton and judges the result by the loudness
 * of the samples it mixes. The fixture ends any previous engine, selects a loopback output, takes
 * the new instance and device, and writes a half-second tone. Since the loopback device mixes on
 * request, rendering is what moves time on: a test makes a call, renders a little to let the
 * change take hold, then measures the next stretch. The output mode is a static setting of the
 * device class, so it is put back to the system output afterwards. A separate test selects no
 * output and relies on ids and reported state.
 */
#include "engine/audio/SimpleAudioEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>
#include <thread>
#include <vector>

#include "engine/audio/AudioDevice.h"
#include "support/MediaFixtures.h"
#include "support/TestPaths.h"

using engine::audio::AudioDevice;
using engine::audio::SimpleAudioEngine;
namespace fx = media_fixtures;

namespace {

// Used for the loopback output and for the tone files, so a file's frames and the rendered frames
// count time alike.
constexpr int kRate = 44100;
// The 16-bit output is dithered: silence measures a little above 0.
constexpr double kSilence = 8.0;

// Loudness of each side in units of 16-bit samples, not as a fraction of full scale. While listen
// adds up, the fields hold sums of squares.
struct Level {
    double left = 0;
    double right = 0;
};

// Every test hears the engine through a loopback device that mixes only when asked.
class SimpleAudioEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An instance left by an earlier test must go before the output is switched, so that the
        // one fetched below starts on the loopback device.
        SimpleAudioEngine::end();
        AudioDevice::setOutput(AudioDevice::Output::Loopback, kRate);
        audio = SimpleAudioEngine::getInstance();
        device = AudioDevice::acquire();
        ASSERT_TRUE(device->isLoopback());
        dir = testing_support::scratchDir();
        tone = dir + "/tone.wav";
        // Half a second long; the pitch test and the one-second waits between plays count on this
        // length.
        ASSERT_TRUE(fx::writeToneWav(tone, kRate, 1, 0.5, 441.0, 0.25));
    }
    void TearDown() override {
        // The fixture gives up its share of the device before the engine ends and the output
        // changes, so that it does not hold on to the loopback device.
        device.reset();
        SimpleAudioEngine::end();
        AudioDevice::setOutput(AudioDevice::Output::System);
    }

    // Returns interleaved stereo, left sample first, and moves the device on by that much time.
    // Part frames are cut off: 0.005 s is 220.5 frames, so 220 frames or 440 values are rendered.
    std::vector<int16_t> render(double seconds) {
        std::vector<int16_t> out(static_cast<size_t>(seconds * kRate) * 2);
        // The device counts frames, not values, hence the half.
        device->renderSamples(out.data(), static_cast<int>(out.size() / 2));
        return out;
    }
    // Root mean square of each side over the next `seconds`.
    Level listen(double seconds) {
        // Rendering uses up time even when the result is ignored, which is how the tests skip
        // ahead. The span must cover at least one frame, or the mean below would divide zero by
        // zero.
        const std::vector<int16_t> out = render(seconds);
        Level level;
        for (size_t i = 0; i + 1 < out.size(); i += 2) {
            // Summed as double because thousands of squared 16-bit samples would overflow an int.
            level.left += static_cast<double>(out[i]) * out[i];
            level.right += static_cast<double>(out[i + 1]) * out[i + 1];
        }
        const double frames = static_cast<double>(out.size() / 2);
        level.left = std::sqrt(level.left / frames);
        level.right = std::sqrt(level.right / frames);
        return level;
    }
    // Seconds until the output falls silent for good (rendered in 10 ms steps, up to `limit`).
    double soundingTime(double limit) {
        double heard = 0;
        // The loop runs to the limit even after silence, so a gap does not end the count and a
        // short play is over when this returns.
        for (double t = 0; t < limit; t += 0.01) {
            const Level level = listen(0.01);
            // Each audible step overwrites the last, leaving the end of the final audible step.
            // The result can therefore be up to about 10 ms too long.
            if (level.left + level.right > kSilence) heard = t + 0.01;
        }
        return heard;
    }

    // Borrowed from the singleton; after end() the instance has to be fetched again.
    SimpleAudioEngine* audio = nullptr;
    std::shared_ptr<AudioDevice> device;
    std::string dir;
    std::string tone;
};

}  // namespace

// Levels are compared with a first play at default settings, so the checks do not depend on the
// absolute loudness of the tone.
TEST_F(SimpleAudioEngineTest, PlaysAtTheAskedGainVolumeAndPan) {
    audio->preloadEffect(tone.c_str());
    listen(0.05);
    audio->playEffect(tone.c_str());
    listen(0.05);
    const Level full = listen(0.2);
    // The baseline is the divisor of all the ratios below, so a silent one must stop the test
    // here.
    ASSERT_GT(full.left, 500.0);
    EXPECT_NEAR(full.left / full.right, 1.0, 0.02);
    // Outlasts the remaining quarter second of the tone, so that this play does not add to the
    // first case.
    listen(1.0);

    // Gain and volume multiply: 0.5 and 0.5 give 0.25, accepted within 0.03 + 0.25 * 0.03 =
    // 0.0375. The fixed part keeps a tolerance for the cases that expect 0.
    struct Case { float gain; float volume; float pan; double left; double right; };
    for (const Case& c : {Case{0.5f, 1.0f, 0.0f, 0.5, 0.5}, Case{1.0f, 0.25f, 0.0f, 0.25, 0.25},
                          Case{0.5f, 0.5f, 0.0f, 0.25, 0.25}, Case{0.0f, 1.0f, 0.0f, 0.0, 0.0},
                          Case{1.0f, 1.0f, -1.0f, -1, 0.0}, Case{1.0f, 1.0f, 1.0f, 0.0, -1}}) {
        SCOPED_TRACE(testing::Message() << "gain " << c.gain << " volume " << c.volume << " pan " << c.pan);
        // The volume belongs to the engine and stays from one play to the next, so each case sets
        // its own.
        audio->setEffectsVolume(c.volume);
        audio->playEffect(tone.c_str(), false, 1.0f, c.pan, c.gain);
        listen(0.05);
        const Level heard = listen(0.2);
        const double left = heard.left / full.left;
        const double right = heard.right / full.right;
        // -1: louder than when centred; otherwise the share of the centred level.
        if (c.left < 0) EXPECT_GT(left, 1.2); else EXPECT_NEAR(left, c.left, 0.03 + c.left * 0.03);
        if (c.right < 0) EXPECT_GT(right, 1.2); else EXPECT_NEAR(right, c.right, 0.03 + c.right * 0.03);
        listen(1.0);
    }
}

TEST_F(SimpleAudioEngineTest, PitchTwoHalvesTheDuration) {
    audio->preloadEffect(tone.c_str());
    audio->playEffect(tone.c_str(), false, 1.0f);
    const double normal = soundingTime(1.0);
    audio->playEffect(tone.c_str(), false, 2.0f);
    const double fast = soundingTime(1.0);
    EXPECT_NEAR(normal, 0.5, 0.02);
    EXPECT_NEAR(fast, 0.25, 0.02);
}

// Two looping plays of one file are panned to opposite sides, so each side of the output tells
// about one play.
TEST_F(SimpleAudioEngineTest, StopEffectSilencesOnePlayOnly) {
    const unsigned int left = audio->playEffect(tone.c_str(), true, 1.0f, -1.0f);
    const unsigned int right = audio->playEffect(tone.c_str(), true, 1.0f, 1.0f);
    EXPECT_NE(left, 0u);
    EXPECT_NE(right, 0u);
    EXPECT_NE(left, right);
    listen(0.05);
    const Level both = listen(0.2);
    audio->stopEffect(left);
    listen(0.05);
    const Level after = listen(0.2);
    EXPECT_LT(after.left, both.left * 0.5);
    EXPECT_GT(after.right, both.right * 0.5);
    audio->stopEffect(left);       // already stopped: nothing happens
    // Zero is not the id of either play, so this must be accepted without effect.
    audio->stopEffect(0);
    audio->stopEffect(right);
    listen(0.05);
    const Level silent = listen(0.1);
    EXPECT_LT(silent.left + silent.right, kSilence);
}

// The play started before the volume changed, so the drop to a quarter shows that running plays
// follow it.
TEST_F(SimpleAudioEngineTest, EffectsVolumeAppliesToPlayingEffects) {
    audio->playEffect(tone.c_str(), true);
    listen(0.05);
    const Level before = listen(0.2);
    audio->setEffectsVolume(0.25f);
    EXPECT_FLOAT_EQ(audio->getEffectsVolume(), 0.25f);
    listen(0.05);
    const Level after = listen(0.2);
    EXPECT_NEAR(after.left / before.left, 0.25, 0.02);
    // Values outside 0 to 1 are brought to the nearest end: 7 becomes 1 and -1 becomes 0.
    audio->setEffectsVolume(7.0f);
    EXPECT_FLOAT_EQ(audio->getEffectsVolume(), 1.0f);
    audio->setEffectsVolume(-1.0f);
    EXPECT_FLOAT_EQ(audio->getEffectsVolume(), 0.0f);
}

// The effect loops, so the silence comes from the pause and not from the tone running out.
TEST_F(SimpleAudioEngineTest, PauseAllEffectsHoldsThemUntilResume) {
    audio->playEffect(tone.c_str(), true);
    listen(0.1);
    audio->pauseAllEffects();
    listen(0.02);
    const Level paused = listen(0.2);
    EXPECT_LT(paused.left, kSilence);
    audio->resumeAllEffects();
    listen(0.05);
    EXPECT_GT(listen(0.2).left, 500.0);
}

// Two threads start, stop and change volume while a third renders, so plays are added and ended
// during mixing. The main thread renders again after all three have been joined.
TEST_F(SimpleAudioEngineTest, ManyPlaysFromTwoThreadsGetDistinctIds) {
    audio->preloadEffect(tone.c_str());
    // Each player writes to its own list, so the lists need no lock.
    std::vector<unsigned int> ids[2];
    std::atomic<bool> done{false};
    auto player = [&](int which) {
        // Every third play loops, the pitch steps through 1, 1.25, 1.5 and 1.75, and every seventh
        // play is stopped at once, so long, short and cut-off plays overlap.
        for (int i = 0; i < 50; ++i) {
            const unsigned int id = audio->playEffect(tone.c_str(), i % 3 == 0, 1.0f + (i % 4) * 0.25f, 0.0f, 0.5f);
            ids[which].push_back(id);
            if (i % 7 == 0) audio->stopEffect(id);
            if (i % 10 == 0) audio->setEffectsVolume(0.5f + which * 0.25f);
        }
    };
    std::thread mixer([&] {
        while (!done.load()) render(0.005);
    });
    std::thread first(player, 0);
    std::thread second(player, 1);
    first.join();
    second.join();
    // Set after both players have been joined, so the mixer keeps rendering through all their
    // calls.
    done = true;
    mixer.join();

    std::set<unsigned int> distinct;
    for (const auto& list : ids) {
        for (unsigned int id : list) {
            EXPECT_NE(id, 0u);
            distinct.insert(id);
        }
    }
    // Two threads with 50 plays each; an id given twice would make the set smaller than 100.
    EXPECT_EQ(distinct.size(), 100u);
    // The pool cut off the oldest plays; the newest still sound.
    EXPECT_GT(listen(0.05).left, 100.0);
}

// The play loops, so it would sound on if unloading merely forgot the file.
TEST_F(SimpleAudioEngineTest, UnloadStopsPlaysAndTheFileCanComeBack) {
    audio->playEffect(tone.c_str(), true);
    listen(0.1);
    audio->unloadEffect(tone.c_str());
    listen(0.02);
    EXPECT_LT(listen(0.1).left, kSilence);
    // The file is already unloaded here; a second call must do no harm to the play that follows,
    // which loads it again without a preload.
    audio->unloadEffect(tone.c_str());
    audio->playEffect(tone.c_str(), true);
    listen(0.05);
    EXPECT_GT(listen(0.1).left, 500.0);
}

TEST_F(SimpleAudioEngineTest, UnreadableFilesPlayNothingButStillGetIds) {
    std::set<unsigned int> ids;
    for (const std::string& path : {dir + "/missing.m4a", std::string(), tone + ".nothing"}) {
        audio->preloadEffect(path.c_str());
        ids.insert(audio->playEffect(path.c_str()));
    }
    // A null path is the fourth request, and the set must then hold four different ids, none of
    // them 0.
    ids.insert(audio->playEffect(nullptr));
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_EQ(ids.count(0u), 0u);
    EXPECT_LT(listen(0.1).left, kSilence);
}

TEST_F(SimpleAudioEngineTest, BackgroundMusicLoopsAtItsVolumeAndStops) {
    const std::string music = dir + "/music.wav";
    ASSERT_TRUE(fx::writeToneWav(music, kRate, 2, 0.3, 220.5, 0.25));
    audio->setBackgroundMusicVolume(0.5f);
    audio->preloadBackgroundMusic(music.c_str());
    audio->playBackgroundMusic(music.c_str(), true);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    listen(0.05);
    const Level half = listen(1.0);   // three times the file's length: it loops
    EXPECT_GT(half.left, 500.0);
    // The music is still playing here, so the ratio below also shows that a volume change reaches
    // running music.
    audio->setBackgroundMusicVolume(1.0f);
    listen(0.05);
    const Level full = listen(0.2);
    EXPECT_NEAR(half.left / full.left, 0.5, 0.03);

    audio->pauseBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    listen(0.02);
    EXPECT_LT(listen(0.1).left, kSilence);
    audio->resumeBackgroundMusic();
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());

    audio->stopBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    listen(0.02);
    EXPECT_LT(listen(0.1).left, kSilence);

    audio->playBackgroundMusic(music.c_str(), false);
    // The file lasts 0.3 s. The call renders a full second, so the end has been passed when the
    // playing state is read next.
    EXPECT_GT(soundingTime(1.0), 0.25);
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());   // played once, then ended
    audio->stopBackgroundMusic(true);
    audio->playBackgroundMusic(music.c_str(), false);  // released data is decoded again
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
}

// Leaves changed volumes and a looping effect behind, then checks that a new instance has full
// volumes and is silent.
TEST_F(SimpleAudioEngineTest, EndStartsTheNextInstanceClean) {
    audio->setEffectsVolume(0.3f);
    audio->setBackgroundMusicVolume(0.2f);
    audio->playEffect(tone.c_str(), true);
    // Same order as in TearDown: the device share goes before the engine, and a new one is
    // acquired after the next instance exists.
    device.reset();
    SimpleAudioEngine::end();
    SimpleAudioEngine* fresh = SimpleAudioEngine::getInstance();
    device = AudioDevice::acquire();
    EXPECT_FLOAT_EQ(fresh->getEffectsVolume(), 1.0f);
    EXPECT_FLOAT_EQ(fresh->getBackgroundMusicVolume(), 1.0f);
    EXPECT_LT(listen(0.1).left, kSilence);
    EXPECT_NE(fresh->playEffect(tone.c_str()), 0u);
}

// Uses no fixture, so it selects the output and restores it itself. With nothing to hear, the
// checks rest on ids, the volume and the music state.
TEST(SimpleAudioEngineSilent, WithoutADeviceItStillAnswers) {
    SimpleAudioEngine::end();
    AudioDevice::setOutput(AudioDevice::Output::None);
    SimpleAudioEngine* audio = SimpleAudioEngine::getInstance();
    EXPECT_TRUE(AudioDevice::acquire()->isSilent());
    const std::string tone = testing_support::scratchDir() + "/tone.wav";
    ASSERT_TRUE(fx::writeToneWav(tone, kRate, 1, 0.2, 440.0, 0.25));
    audio->preloadEffect(tone.c_str());
    const unsigned int first = audio->playEffect(tone.c_str());
    const unsigned int second = audio->playEffect(tone.c_str(), true, 2.0f, 1.0f, 0.5f);
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, 0u);
    EXPECT_NE(first, second);
    audio->stopEffect(first);
    audio->pauseAllEffects();
    audio->resumeAllEffects();
    audio->setEffectsVolume(0.5f);
    EXPECT_FLOAT_EQ(audio->getEffectsVolume(), 0.5f);
    audio->playBackgroundMusic(tone.c_str(), true);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    audio->stopBackgroundMusic(true);
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    audio->unloadEffect(tone.c_str());
    SimpleAudioEngine::end();
    AudioDevice::setOutput(AudioDevice::Output::System);
}
