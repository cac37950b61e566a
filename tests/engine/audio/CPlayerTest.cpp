/*
 * Drives the audio player through opening, playing, stopping and release, on a loopback device, on
 * a silent one, and on the system output under OpenAL's null driver. Opening is finished by a
 * worker, and its report reaches the main thread as frames are stepped, so tests must step frames
 * until it arrives. The fixture's play call hides how time passes on each output: by mixed samples
 * on loopback, by director frames when silent. The two tests at the end follow the wall clock
 * instead.
 */
#include "engine/audio/CPlayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "engine/audio/AudioDevice.h"
#include "support/MediaFixtures.h"
#include "engine/testing/HeadlessDirector.h"
#include "support/TestPaths.h"

using engine::HeadlessDirector;
using engine::audio::AudioDevice;
using engine::audio::CPlayer;
namespace fx = media_fixtures;

namespace {

constexpr int kRate = 44100;

// Runs each test once per output. The callbacks count their calls in the fixture, and the opened
// callback also notes whether it ran on the thread that built the fixture.
class CPlayerTest : public ::testing::TestWithParam<AudioDevice::Output> {
protected:
    void SetUp() override {
        HeadlessDirector::setUp();
        // The output is chosen before the device is acquired, and the device before the player is
        // made. It is a static setting, so TearDown sets it back to the system output.
        AudioDevice::setOutput(GetParam(), kRate);
        device = AudioDevice::acquire();
        ASSERT_EQ(CPlayer::CreateInstance(&player), 0);
        voice = testing_support::scratchDir() + "/voice.wav";
        ASSERT_TRUE(fx::writeToneWav(voice, kRate, 1, 0.5, 440.0, 0.3));
        player->SetOnOpened([this] {
            ++opened;
            openedOnMainThread = std::this_thread::get_id() == mainThread;
        });
        player->SetOnComplete([this] { ++completed; });
    }
    void TearDown() override {
        // The player goes before the device and the director. It is null when creation failed or
        // when a test has released it already.
        if (player) player->release();
        device.reset();
        HeadlessDirector::reset();
        AudioDevice::setOutput(AudioDevice::Output::System);
    }

    // Frames run until the worker's report has reached the main thread (bounded, never a fixed sleep).
    bool waitForReport() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Either report ends the wait, and one counted earlier ends it at once, so the counters
        // must be zero for a wait on a new report.
        while (opened == 0 && completed == 0 && std::chrono::steady_clock::now() < deadline) {
            HeadlessDirector::stepFrames(1);
            std::this_thread::yield();
        }
        return opened + completed > 0;
    }
    // Moves playback on by `seconds`: the loopback device mixes that much, then one frame runs.
    void play(double seconds) {
        if (device->isLoopback()) {
            // Two values per sample frame, left and right: 0.1 seconds is 4410 frames and 8820
            // values.
            std::vector<int16_t> out(static_cast<size_t>(seconds * kRate) * 2);
            device->renderSamples(out.data(), static_cast<int>(out.size() / 2));
            // Mixing alone delivers no callback; this frame gives the main thread the chance to
            // run a completion.
            HeadlessDirector::stepFrames(1);
        } else {
            // A silent device has nothing to mix and follows the director's time: 0.1 seconds is 6
            // frames. Rounding keeps a product just below a whole number from losing a frame.
            HeadlessDirector::stepFrames(static_cast<int>(std::lround(seconds * 60)));
        }
    }

    std::shared_ptr<AudioDevice> device;
    CPlayer* player = nullptr;
    std::string voice;
    int opened = 0;
    int completed = 0;
    bool openedOnMainThread = false;
    std::thread::id mainThread = std::this_thread::get_id();
};

}  // namespace

TEST_P(CPlayerTest, OpensAsynchronouslyAndPlaysFromAPositionToItsEnd) {
    ASSERT_EQ(player->OpenURL(voice), 0);
    EXPECT_EQ(opened, 0);                           // the report comes through the main thread's queue
    // Nothing can be played before the opened report has been delivered.
    EXPECT_EQ(player->Play(1, 1.0f, 0.0f, 1.0f), -1);
    ASSERT_TRUE(waitForReport());
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(openedOnMainThread);
    EXPECT_NEAR(player->GetDuration(), 0.5, 0.001);

    ASSERT_EQ(player->SetPosition(0.2f), 0);
    EXPECT_FLOAT_EQ(player->GetPosition(), 0.2f);
    ASSERT_EQ(player->Play(1, 1.0f, 0.0f, 1.0f), 0);
    play(0.1);
    // Playback goes on from the position set before Play: 0.2 + 0.1.
    EXPECT_NEAR(player->GetPosition(), 0.3, 0.03);
    EXPECT_EQ(completed, 0);
    // This takes the position to 0.55, past the end of the half-second sound.
    play(0.25);
    EXPECT_EQ(completed, 1);
    EXPECT_FLOAT_EQ(player->GetPosition(), player->GetDuration());
    // A finished sound must not report its completion again.
    play(1.0);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(opened, 1);

    // Played again from the start, twice over.
    ASSERT_EQ(player->SetPosition(0.0f), 0);
    // The first argument is how many times to play. Two rounds last 1 second: after 0.7 the second
    // round is under way with nothing reported, after 1.1 there is one completion for both.
    ASSERT_EQ(player->Play(2, 1.0f, 0.0f, 1.0f), 0);
    play(0.7);
    EXPECT_EQ(completed, 1);
    play(0.4);
    EXPECT_EQ(completed, 2);
}

TEST_P(CPlayerTest, StopGivesNoCompletionAndCloseDropsAPendingOpen) {
    ASSERT_EQ(player->OpenURL(voice), 0);
    ASSERT_TRUE(waitForReport());
    ASSERT_EQ(player->Play(1, 1.0f, 0.0f, 1.0f), 0);
    play(0.1);
    EXPECT_EQ(player->Stop(), 0);
    play(1.0);
    EXPECT_EQ(completed, 0);
    EXPECT_FLOAT_EQ(player->GetPosition(), 0.0f);

    // Set back so that a report from the second open would show up. Close comes before any frame
    // is stepped, so that report cannot have been delivered yet.
    opened = 0;
    ASSERT_EQ(player->OpenURL(voice), 0);
    EXPECT_EQ(player->Close(), 0);
    HeadlessDirector::stepFrames(30);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(player->GetDuration(), 0.0f);
    EXPECT_EQ(player->Play(1, 1.0f, 0.0f, 1.0f), -1);
}

TEST_P(CPlayerTest, FilesThatCannotPlayAreRefusedAtOnce) {
    const std::string garbage = testing_support::scratchDir() + "/voice.m4a";
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the player opens the file.
    std::ofstream(garbage) << "not a sound";
    // A file that is no sound, a path that does not exist and an empty path are refused by OpenURL
    // itself, and no callback follows.
    for (const std::string& path : {garbage, garbage + ".missing", std::string()}) {
        EXPECT_LT(player->OpenURL(path), 0) << path;
    }
    HeadlessDirector::stepFrames(10);
    EXPECT_EQ(opened + completed, 0);
    EXPECT_EQ(player->SetPosition(1.0f), -1);
}

TEST_P(CPlayerTest, ReleasingThePlayerWhileItOpensIsSafe) {
    ASSERT_EQ(player->OpenURL(voice), 0);
    player->release();
    // Keeps TearDown from releasing the player a second time.
    player = nullptr;
    HeadlessDirector::stepFrames(30);
    EXPECT_EQ(opened, 0);
}

// The second argument names the variants, so the test names end in Loopback or Silent instead of a
// number.
INSTANTIATE_TEST_SUITE_P(Outputs, CPlayerTest,
                         ::testing::Values(AudioDevice::Output::Loopback, AudioDevice::Output::None),
                         [](const auto& info) {
                             return info.param == AudioDevice::Output::Loopback ? "Loopback" : "Silent";
                         });

// Under OpenAL's null driver (the tests' audio) the system output mixes into nothing at the pace of the
// wall clock: the position a player reports never runs ahead of the time that has passed.
TEST(CPlayerNullDriver, ThePositionFollowsTheWallClock) {
    const char* drivers = std::getenv("ALSOFT_DRIVERS");
    // Skipping also leaves the test here, before the director or the audio output is touched.
    if (drivers == nullptr || std::string(drivers) != "null") GTEST_SKIP() << "needs ALSOFT_DRIVERS=null";
    HeadlessDirector::setUp();
    AudioDevice::setOutput(AudioDevice::Output::System);
    std::shared_ptr<AudioDevice> device = AudioDevice::acquire();
    // A silent device would move with the director's frames, and the comparison with the wall
    // clock would mean nothing.
    ASSERT_FALSE(device->isSilent());
    CPlayer* player = nullptr;
    ASSERT_EQ(CPlayer::CreateInstance(&player), 0);
    const std::string voice = testing_support::scratchDir() + "/long.wav";
    // Five seconds are far more than the test plays, so the sound cannot end while it is measured.
    ASSERT_TRUE(fx::writeToneWav(voice, kRate, 1, 5.0, 440.0, 0.3));
    bool opened = false;
    player->SetOnOpened([&opened] { opened = true; });
    ASSERT_EQ(player->OpenURL(voice), 0);
    const auto clock = [] { return std::chrono::steady_clock::now(); };
    auto deadline = clock() + std::chrono::seconds(20);
    while (!opened && clock() < deadline) {
        HeadlessDirector::stepFrames(1);
        std::this_thread::yield();
    }
    ASSERT_TRUE(opened);
    ASSERT_EQ(player->SetPosition(1.0f), 0);
    // Taken before Play, so the measured time covers at least the whole time the sound has played.
    const auto started = clock();
    ASSERT_EQ(player->Play(1, 1.0f, 0.0f, 1.0f), 0);
    // Frames are stepped as fast as they go; the director's frame time (1/60 s a frame) is far ahead of
    // the wall clock, the player must not be.
    float position = 0;
    double elapsed = 0;
    while (elapsed < 0.5) {
        HeadlessDirector::stepFrames(1);
        std::this_thread::yield();
        // The position is read before the clock. The other way round, a pause between the two
        // reads could make the position seem ahead.
        position = player->GetPosition();
        elapsed = std::chrono::duration<double>(clock() - started).count();
        ASSERT_LE(position, 1.0 + elapsed + 0.1) << "after " << elapsed << " s";
    }
    // A position that stood still would pass the upper limit too, so it must also have moved on
    // from where it began.
    EXPECT_GT(position, 1.0f);
    player->release();
    device.reset();
    HeadlessDirector::reset();
}

// Under the null driver the system output pauses once nothing has played for its quiet time, and a sound
// started then wakes it and plays on the wall clock as before.
TEST(CPlayerNullDriver, AQuietOutputPausesAndASoundWakesIt) {
    const char* drivers = std::getenv("ALSOFT_DRIVERS");
    if (drivers == nullptr || std::string(drivers) != "null") GTEST_SKIP() << "needs ALSOFT_DRIVERS=null";
    HeadlessDirector::setUp();
    AudioDevice::setOutput(AudioDevice::Output::System);
    // A short quiet time lets the test see the pause soon. The setting is static and would carry
    // over to later tests, so the end of the test sets it again.
    AudioDevice::setQuietSecondsBeforePause(0.05);
    std::shared_ptr<AudioDevice> device = AudioDevice::acquire();
    ASSERT_FALSE(device->isSilent());
    const auto clock = [] { return std::chrono::steady_clock::now(); };
    // Steps frames until the condition holds or 10 seconds are over, sleeping a little each time
    // because the output moves with the wall clock. The last call gives the final answer, so a
    // condition met right at the deadline still counts.
    const auto waitFor = [&](const std::function<bool()>& done) {
        const auto deadline = clock() + std::chrono::seconds(10);
        while (!done() && clock() < deadline) {
            HeadlessDirector::stepFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    };
    ASSERT_TRUE(waitFor([&] { return device->isPaused(); })) << "nothing plays: the output pauses";

    CPlayer* player = nullptr;
    ASSERT_EQ(CPlayer::CreateInstance(&player), 0);
    const std::string voice = testing_support::scratchDir() + "/short.wav";
    ASSERT_TRUE(fx::writeToneWav(voice, kRate, 1, 0.3, 440.0, 0.3));
    bool opened = false;
    player->SetOnOpened([&opened] { opened = true; });
    ASSERT_EQ(player->OpenURL(voice), 0);
    ASSERT_TRUE(waitFor([&] { return opened; }));
    ASSERT_EQ(player->Play(1, 1.0f, 0.0f, 1.0f), 0);
    // No frame is stepped between Play and this check, so it is Play itself that must wake the
    // output.
    EXPECT_FALSE(device->isPaused()) << "a sound started wakes the output";
    // The position has to move as well: an output that is no longer paused but mixes nothing would
    // fail here.
    ASSERT_TRUE(waitFor([&] { return player->GetPosition() > 0.1f; })) << "the sound plays on";
    EXPECT_FALSE(device->isPaused()) << "the output mixes while the sound plays";
    // The sound lasts 0.3 seconds and the quiet time is 0.05, so the pause is due long before the
    // wait gives up.
    EXPECT_TRUE(waitFor([&] { return device->isPaused(); })) << "the sound ended: the output pauses again";
    player->release();
    device.reset();
    AudioDevice::setQuietSecondsBeforePause(2.0);
    HeadlessDirector::reset();
}
