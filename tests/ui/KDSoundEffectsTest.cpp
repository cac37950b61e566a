/*
 * Checks effect and music playback by rendering the mixed sound and measuring it, instead of
 * trusting the calls. SetUp switches the audio device to loopback and writes a short tone file;
 * nothing is mixed until listen asks for samples, so each test decides how much audio time passes.
 * The engine, the device output and Settings are process-wide, so both SetUp and TearDown reset
 * them.
 */
#include "ui/KDSoundEffects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/AudioDevice.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/base/AutoreleasePool.h"
#include "foundation/Settings.h"
#include "support/TestPaths.h"
#include "support/MediaFixtures.h"
#include "ui/KDBgmManager.h"

using engine::audio::AudioDevice;
using engine::audio::SimpleAudioEngine;

namespace {

constexpr int kRate = 44100;

// Every test hears the engine through a loopback device that mixes only when asked.
class KDSoundEffectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Any engine left from earlier is ended first, so that the one fetched below starts with
        // the loopback output already chosen.
        SimpleAudioEngine::end();
        AudioDevice::setOutput(AudioDevice::Output::Loopback, kRate);
        audio = SimpleAudioEngine::getInstance();
        device = AudioDevice::acquire();
        ASSERT_TRUE(device->isLoopback());
        tone = testing_support::scratchDir() + "/tone.wav";
        ASSERT_TRUE(media_fixtures::writeToneWav(tone, kRate, 1, 0.25, 441.0, 0.5));
        Settings::destroyInstance();
    }
    void TearDown() override {
        Settings::destroyInstance();
        // The test's own hold on the device is given up before the engine ends and the system
        // output is restored.
        device.reset();
        SimpleAudioEngine::end();
        AudioDevice::setOutput(AudioDevice::Output::System);
    }

    // Root mean square of the left side over the next `seconds`.
    double listen(double seconds) {
        // Samples are interleaved in left and right pairs: 0.1 seconds is 4410 frames, or 8820
        // values. The loop below steps by two to read the left side only.
        std::vector<int16_t> out(size_t(seconds * kRate) * 2);
        device->renderSamples(out.data(), int(out.size() / 2));
        double sum = 0;
        for (size_t i = 0; i < out.size(); i += 2) sum += double(out[i]) * out[i];
        return std::sqrt(sum / double(out.size() / 2));
    }
    // The level of one play of the tone, measured in its middle; the rest of it is let run out.
    double levelOfPlay(float volume) {
        EXPECT_NE(playEffect(tone, volume), 0u);
        // Skips the start of the tone, so that the measured stretch lies wholly inside it.
        listen(0.05);
        const double level = listen(0.1);
        listen(0.5);
        return level;
    }

    SimpleAudioEngine* audio = nullptr;
    std::shared_ptr<AudioDevice> device;
    std::string tone;
};

}  // namespace

TEST_F(KDSoundEffectsTest, ANegativeVolumeStandsForTheStoredEffectVolume) {
    preloadEffect(tone, nullptr);
    Settings::getInstance()->volumeSE = 1.0f;
    const double full = levelOfPlay(1.0f);
    // The other levels are divided by this one, so a silent or nearly silent reference must stop
    // the test here.
    ASSERT_GT(full, 500.0);

    Settings::getInstance()->volumeSE = 0.5f;
    EXPECT_NEAR(levelOfPlay(-1.0f) / full, 0.5, 0.03);
    EXPECT_NEAR(levelOfPlay(0.25f) / full, 0.25, 0.03);   // an explicit volume wins over the setting
    EXPECT_LT(levelOfPlay(0.0f), 10.0);                   // 0 is silence, not the setting
}

TEST_F(KDSoundEffectsTest, MusicVolumeComesFromTheSettingWhenNegativeAndStays) {
    Settings::getInstance()->volumeBGM = 0.3f;
    // Any negative volume selects the setting; the -0.5 itself is not used as a level.
    EXPECT_EQ(playMusic(tone, true, -0.5f), 0);
    EXPECT_FLOAT_EQ(audio->getBackgroundMusicVolume(), 0.3f);
    // Renders some audio between the two checks to show that playing does not change the volume.
    listen(0.1);
    EXPECT_FLOAT_EQ(audio->getBackgroundMusicVolume(), 0.3f);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());

    playMusic(tone, false, 0.8f);
    EXPECT_FLOAT_EQ(audio->getBackgroundMusicVolume(), 0.8f);
}

TEST_F(KDSoundEffectsTest, PreloadCompletionsRunOnceWithTrueBeforeReturningEvenForMissingFiles) {
    for (const std::string& path : {tone, tone + ".missing"}) {
        SCOPED_TRACE(path);
        int calls = 0;
        bool result = false;
        // Calls are counted right after the preload returns, without rendering or waiting, so a
        // late completion would fail. The result starts as false, so true can only come from the
        // callback.
        preloadEffect(path, [&](bool ok) { ++calls, result = ok; });
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(result);
        calls = 0;
        result = false;
        preloadMusic(path, [&](bool ok) { ++calls, result = ok; });
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(result);
    }
    preloadEffect(tone, {});   // an empty completion is skipped
}

TEST_F(KDSoundEffectsTest, TheMusicManagerStartsWithEmptySlotsAndStopsTheMusicWhenDestroyed) {
    KDBgmManager* manager = KDBgmManager::create();
    EXPECT_EQ(manager->musicSlot, -1);
    EXPECT_EQ(manager->secondMusicSlot, -1);
    playMusic(tone, true, 1.0f);
    listen(0.05);
    ASSERT_TRUE(audio->isBackgroundMusicPlaying());
    engine::AutoreleasePool::getInstance()->clear();   // the last reference: the manager goes
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    // Listens as well as asking the engine, so that music still sounding after the manager is gone
    // would be caught.
    EXPECT_LT(listen(0.1), 10.0);
}
