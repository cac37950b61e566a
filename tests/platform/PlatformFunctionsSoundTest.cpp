/*
 * Tests voice recording, playback, sample levels and trimming in PlatformFunctions without sound
 * hardware. Recording reads from StandInDevices, whose streams give silence, fail or block on a
 * shared mutex, condition and flag, so a test decides when the recording thread goes on. Playback
 * follows the headless director's clock and moves as frames are stepped. Delegates collect the
 * answers: readSamples and trimSound have answered when they return, while recording and playback
 * answer through the main loop, so those tests step frames until the expected answer is in.
 */
#include <gtest/gtest.h>

#include "support/FrameStepping.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/audio/AudioDevice.h"
#include "engine/base/Director.h"
#include "engine/media/AudioDecoder.h"
#include "engine/testing/HeadlessDirector.h"
#include "foundation/KDFileUtils.h"
#include "platform/KDCaptureDevices.h"
#include "platform/KDCaptureStream.h"
#include "platform/KDPlaybackDelegate.h"
#include "platform/KDReadSamplesDelegate.h"
#include "platform/KDRecordDelegate.h"
#include "platform/KDTrimDelegate.h"
#include "platform/PlatformFunctions.h"
#include "support/FileFixtures.h"
#include "support/TestPaths.h"

namespace {

// A mono 16-bit WAV file at 44,100 Hz.
void writeWav(const std::string& path, const std::vector<int16_t>& samples) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // fwrite copies the numbers as they lie in memory, so the header comes out right on a
    // little-endian machine, the order WAV uses.
    auto put32 = [file](uint32_t v) { std::fwrite(&v, 4, 1, file); };
    auto put16 = [file](uint16_t v) { std::fwrite(&v, 2, 1, file); };
    uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    std::fwrite("RIFF", 1, 4, file);
    put32(36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, file);
    put32(16);
    put16(1);
    put16(1);
    put32(44100);
    put32(88200);
    put16(2);
    put16(16);
    std::fwrite("data", 1, 4, file);
    put32(bytes);
    std::fwrite(samples.data(), 2, samples.size(), file);
    std::fclose(file);
}

// A square wave: the sign changes every 50 samples, 100 samples to a period, which is 441 Hz at
// 44,100 samples a second. Every sample has the same absolute value, so meanLevel of the tone
// before encoding equals the amplitude.
std::vector<int16_t> tone(double seconds, int amplitude) {
    std::vector<int16_t> samples(static_cast<size_t>(seconds * 44100));
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i / 50) % 2 ? amplitude : -amplitude);
    return samples;
}

// Divides by the length of the range asked for, not by the samples found, so a sound that ends
// early counts as silence for the rest and pulls the mean down. An empty range gives 0.
double meanLevel(const std::vector<int16_t>& samples, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to && i < samples.size(); ++i) sum += std::abs(static_cast<int>(samples[i]));
    return to > from ? sum / static_cast<double>(to - from) : 0;
}

// A stand-in input: endless silence, a failing device, or silence held back until released.
class StandInStream : public KDCaptureStream {
public:
    enum class Mode { Silence, Fails, Held };
    // The stream keeps references to the mutex, condition and flag of the StandInDevices that
    // opened it, which therefore has to outlive it.
    StandInStream(Mode mode, std::mutex& mutex, std::condition_variable& changed, bool& released)
        : _mode(mode), _mutex(mutex), _changed(changed), _released(released) {}
    int read(int16_t* out, int frames) override {
        // Three reads succeed and the fourth returns -1: with full reads that is 3 * 2205 frames,
        // 0.15 seconds of sound.
        if (_mode == Mode::Fails && ++_reads > 3) return -1;
        if (_mode == Mode::Held) {
            std::unique_lock<std::mutex> lock(_mutex);
            // Blocks the reading thread until release() sets the flag; the flag stays set, so
            // later reads pass straight through.
            _changed.wait(lock, [this] { return _released; });
        }
        std::fill(out, out + frames, 0);
        // A read gives at most 2205 frames, a twentieth of a second, however many were asked for.
        return std::min(frames, 2205);
    }

private:
    Mode _mode;
    int _reads = 0;
    std::mutex& _mutex;
    std::condition_variable& _changed;
    bool& _released;
};

class StandInDevices : public KDCaptureDevices {
public:
    std::vector<std::string> deviceNames() override { return names; }
    // Hands out a stream for whatever name it is given and notes the name and rate, so a test can
    // see which device was chosen.
    std::unique_ptr<KDCaptureStream> open(const std::string& name, int sampleRate) override {
        std::lock_guard<std::mutex> lock(mutex);
        opened.push_back(name);
        rates.push_back(sampleRate);
        return std::make_unique<StandInStream>(mode, mutex, changed, released);
    }
    // The flag changes under the same mutex that a waiting read holds while testing it, so the
    // wake-up cannot be missed.
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }

    std::vector<std::string> names = {"Built-in Audio Analog Stereo", "Webcam C270 Microphone"};
    StandInStream::Mode mode = StandInStream::Mode::Silence;
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    std::vector<std::string> opened;
    std::vector<int> rates;
};

struct RecordAnswers : KDRecordDelegate {
    void onRecordInterval(float decibels, float peak) override {
        levels.push_back(decibels);
        peaks.push_back(peak);
    }
    void onRecordComplete(const std::string& path) override { completed.push_back(path); }
    void onRecordAbandoned(const std::string& path) override { abandoned.push_back(path); }
    std::vector<float> levels;
    std::vector<float> peaks;
    std::vector<std::string> completed;
    std::vector<std::string> abandoned;
};

struct SampleAnswers : KDReadSamplesDelegate {
    void onReadSamples(const float* levels, int count, float smallest, float largest) override {
        answers++;
        values.assign(levels, levels + count);
        low = smallest;
        high = largest;
    }
    int answers = 0;
    std::vector<float> values;
    float low = -1, high = -1;
};

struct TrimAnswers : KDTrimDelegate {
    void onTrimComplete(const std::string& path) override { paths.push_back(path); }
    std::vector<std::string> paths;
};

struct PlaybackAnswers : KDPlaybackDelegate {
    void onPlaybackInterval(float seconds) override { positions.push_back(seconds); }
    void onPlaybackComplete() override { completions++; }
    std::vector<float> positions;
    int completions = 0;
};

class PlatformSound : public ::testing::Test {
protected:
    void SetUp() override {
        // Playback follows the director's clock, not the wall clock of a null device.
        engine::audio::AudioDevice::setOutput(engine::audio::AudioDevice::Output::None);
        engine::HeadlessDirector::setUp();
        scratch = testing_support::scratchDir() + "/";
        caches = scratch + "caches/";
        KDFileUtils::createDirectory(caches);
        PlatformFunctions::setCachesDirectory(caches);
        PlatformFunctions::setCaptureDevices(&devices);
        // Half a second lets a recording reach its limit within a test. TearDown sets 300 seconds
        // again, as the limit outlives the fixture.
        PlatformFunctions::setVoiceRecordingLimit(0.5);
        // The list of preferred devices. "MICROPHONE" picks "Webcam C270 Microphone" over the
        // device that comes first, and the number 12 is an entry that is no name and must do no
        // harm.
        testing_support::writeFile(scratch + "res/text/sound_devices_linux.json", "[\"MICROPHONE\", 12]");
        engine::FileUtils::getInstance()->setDefaultResourceRootPath(scratch + "res/");
    }
    void TearDown() override {
        PlatformFunctions::stopVoicePlayback();
        PlatformFunctions::setCaptureDevices(nullptr);
        PlatformFunctions::setVoiceRecordingLimit(300.0);
        PlatformFunctions::setCachesDirectory("");
        engine::HeadlessDirector::reset();
    }
    std::string scratch;
    std::string caches;
    StandInDevices devices;
};

}  // namespace

TEST(PlatformSoundDevices, PreferenceIsACaseInsensitivePart) {
    const std::vector<std::string> two = {"Built-in Audio", "USB Headset MIC"};
    // The result is an index into the names. A preference matches anywhere in a name, ignoring
    // case: "usb" finds "USB Headset MIC" at 1. Without a match the first device is taken, and -1
    // is left for an empty device list.
    EXPECT_EQ(PlatformFunctions::chooseCaptureDevice(two, {"usb"}), 1);
    EXPECT_EQ(PlatformFunctions::chooseCaptureDevice(two, {"BUILT", "usb"}), 0);
    EXPECT_EQ(PlatformFunctions::chooseCaptureDevice(two, {"bluetooth"}), 0);
    EXPECT_EQ(PlatformFunctions::chooseCaptureDevice(two, {}), 0);
    EXPECT_EQ(PlatformFunctions::chooseCaptureDevice(two, {""}), 0);
    EXPECT_EQ(PlatformFunctions::chooseCaptureDevice({}, {"usb"}), -1);
}

TEST_F(PlatformSound, SilentRecordingStopsAtTheLimitWithLevelsOfSilence) {
    const std::string target = scratch + "voice one.m4a";
    RecordAnswers answers;
    PlatformFunctions::startVoiceRecording(target, &answers, 0.1f);
    ASSERT_TRUE(testing_support::stepFramesUntil([&] { return !answers.completed.empty(); }));
    EXPECT_EQ(answers.completed, std::vector<std::string>{target});
    EXPECT_EQ(devices.opened, std::vector<std::string>{"Webcam C270 Microphone"});
    EXPECT_EQ(devices.rates, std::vector<int>{44100});
    ASSERT_GE(answers.levels.size(), 3u);
    EXPECT_LE(answers.levels.size(), 5u);
    // Silence comes out as a finite level: -96.33 is 20 * log10(1 / 65536), where the logarithm of
    // 0 would be minus infinity.
    for (float level : answers.levels) EXPECT_NEAR(level, -96.33f, 0.01f);
    for (float peak : answers.peaks) EXPECT_EQ(peak, 0.0f);
    EXPECT_NEAR(PlatformFunctions::audioDuration(target), 0.5f, 0.1f);
    // It ended by itself, so the next recording may start.
    EXPECT_FALSE(PlatformFunctions::isVoiceRecording());
    EXPECT_TRUE(KDFileUtils::listDirectory(caches).empty());
}

TEST_F(PlatformSound, AFailingDeviceEndsTheRecordingAndKeepsWhatWasRead) {
    devices.mode = StandInStream::Mode::Fails;
    devices.names = {"Only Device"};
    const std::string target = scratch + "short.m4a";
    RecordAnswers answers;
    PlatformFunctions::startVoiceRecording(target, &answers, 1.0f);
    ASSERT_TRUE(testing_support::stepFramesUntil([&] { return !answers.completed.empty(); }));
    EXPECT_FALSE(PlatformFunctions::isVoiceRecording());
    // The three reads before the failure are kept, 0.15 seconds. That is less than the interval of
    // 1 second, so no level report falls due.
    EXPECT_NEAR(PlatformFunctions::audioDuration(target), 0.15f, 0.1f);
    EXPECT_TRUE(answers.levels.empty());
}

TEST_F(PlatformSound, ASecondStartCompletesAtOnceAndStopEndsTheFirst) {
    // Held keeps the first recording inside its first read, and the limit of 300 seconds does not
    // end it, so it is still running when the second one starts.
    devices.mode = StandInStream::Mode::Held;
    PlatformFunctions::setVoiceRecordingLimit(300.0);
    const std::string first = scratch + "first.m4a";
    const std::string second = scratch + "second.m4a";
    RecordAnswers firstAnswers;
    RecordAnswers secondAnswers;
    PlatformFunctions::startVoiceRecording(first, &firstAnswers, 0.5f);
    ASSERT_TRUE(testing_support::stepFramesUntil([] { return PlatformFunctions::isVoiceRecording(); }));
    PlatformFunctions::startVoiceRecording(second, &secondAnswers, 0.5f);
    ASSERT_TRUE(testing_support::stepFramesUntil([&] { return !secondAnswers.completed.empty(); }));
    EXPECT_FALSE(KDFileUtils::isFileExist(second));
    EXPECT_EQ(devices.opened.size(), 1u);
    EXPECT_TRUE(firstAnswers.completed.empty());

    // Stop comes before release: the request is already there when the blocked read returns, so
    // the recording does not run on through endless silence.
    PlatformFunctions::stopVoiceRecording();
    devices.release();
    ASSERT_TRUE(testing_support::stepFramesUntil([&] { return !firstAnswers.completed.empty(); }));
    EXPECT_TRUE(KDFileUtils::isFileExist(first));
}

// The recording thread posts its reports through Director::performInMainThread: one that ends after the
// director has gone makes no director, and its delegate hears on the main thread that the recording was
// abandoned (a delegate that owns itself, as the sound editor's relay does, then goes).
TEST_F(PlatformSound, ARecordingThatOutlivesTheDirectorMakesNoDirectorAndIsAbandoned) {
    devices.mode = StandInStream::Mode::Held;
    PlatformFunctions::setVoiceRecordingLimit(300.0);
    const std::string target = scratch + "late.m4a";
    RecordAnswers answers;
    PlatformFunctions::startVoiceRecording(target, &answers, 0.01f);   // a level report with any read
    ASSERT_TRUE(testing_support::stepFramesUntil([] { return PlatformFunctions::isVoiceRecording(); }));
    // The director goes while the recording thread is still held back in read, so what that
    // recording reports after the release finds no director.
    engine::Director::destroyInstance();
    PlatformFunctions::stopVoiceRecording();
    devices.release();
    // Without a director, destroyInstance only lets go of what was dropped; the completion is among it
    // once the recording thread has ended.
    bool madeDirector = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (answers.abandoned.empty() && std::chrono::steady_clock::now() < deadline) {
        // An empty job asks whether posting finds a director again; the || keeps a true from any
        // earlier round.
        madeDirector = madeDirector || engine::Director::performInMainThread(std::function<void()>());
        engine::Director::destroyInstance();
        std::this_thread::yield();
    }
    EXPECT_FALSE(madeDirector);
    EXPECT_EQ(answers.abandoned, std::vector<std::string>{target});
    EXPECT_TRUE(answers.completed.empty());
    // A read of 2205 frames covers five intervals of 0.01 seconds, so reports were due; the empty
    // list shows that they were dropped, not that there was nothing to send.
    EXPECT_TRUE(answers.levels.empty()) << "no report ran without a director";
}

TEST_F(PlatformSound, NoDeviceStillCompletes) {
    devices.names.clear();
    RecordAnswers answers;
    PlatformFunctions::startVoiceRecording(scratch + "none.m4a", &answers, 0.1f);
    ASSERT_TRUE(testing_support::stepFramesUntil([&] { return !answers.completed.empty(); }));
    EXPECT_FALSE(KDFileUtils::isFileExist(scratch + "none.m4a"));
}

TEST_F(PlatformSound, ReadSamplesOfThirtySecondsGivesThreeHundredLevels) {
    // Level k of 4,410 frames holds the value 10 k (alternating sign, so the mean absolute value is 10 k).
    std::vector<int16_t> samples(30 * 44100);
    for (size_t i = 0; i < samples.size(); ++i) {
        int level = static_cast<int>(i / 4410) * 10;
        samples[i] = static_cast<int16_t>(i % 2 ? level : -level);
    }
    const std::string path = scratch + "thirty.wav";
    writeWav(path, samples);
    SampleAnswers answers;
    PlatformFunctions::readSamples(path, 300, &answers);
    // The answer is there without a frame being stepped. A sound that cannot be decoded, further
    // down, gives no answer at all.
    ASSERT_EQ(answers.answers, 1);
    ASSERT_EQ(answers.values.size(), 300u);
    for (int k = 0; k < 300; ++k) ASSERT_NEAR(answers.values[k], 10.0f * k, 0.01f) << k;
    EXPECT_EQ(answers.low, 0.0f);
    EXPECT_EQ(answers.high, 2990.0f);

    SampleAnswers none;
    testing_support::writeFile(scratch + "noise.m4a", "not a sound");
    PlatformFunctions::readSamples(scratch + "noise.m4a", 300, &none);
    EXPECT_EQ(none.answers, 0);
}

TEST_F(PlatformSound, TrimFromOneAndAHalfSecondsStartsAtZero) {
    std::vector<int16_t> samples(static_cast<size_t>(1.5 * 44100), 0);
    std::vector<int16_t> loud = tone(1.5, 12000);
    samples.insert(samples.end(), loud.begin(), loud.end());
    const std::string source = scratch + "source.wav";
    writeWav(source, samples);
    const std::string target = scratch + "trimmed.m4a";
    TrimAnswers answers;
    // An end of 0 means the end of the sound: cutting 3 seconds from 1.5 on leaves 1.5. The
    // delegate is told the source path, not the target.
    PlatformFunctions::trimSound(source, target, 1.5f, 0.0f, &answers);
    EXPECT_EQ(answers.paths, std::vector<std::string>{source});
    EXPECT_NEAR(PlatformFunctions::audioDuration(target), 1.5f, 0.1f);
    std::vector<int16_t> decoded;
    int rate = 44100, channels = 1;
    ASSERT_TRUE(engine::media::AudioDecoder::decodeFile(target, decoded, rate, channels));
    // 4410 to 13230 is 0.1 to 0.3 seconds. The tone had 12000, and half of that is asked for,
    // leaving room for lossy coding. With the silence still in front the mean would be near 0.
    EXPECT_GT(meanLevel(decoded, 4410, 13230), 6000.0);
    EXPECT_TRUE(KDFileUtils::listDirectory(caches).empty());

    // Between two times.
    PlatformFunctions::trimSound(source, target, 1.0f, 2.0f, &answers);
    ASSERT_TRUE(engine::media::AudioDecoder::decodeFile(target, decoded, rate, channels));
    EXPECT_NEAR(decoded.size() / 44100.0, 1.0, 0.1);
    // The silence ends at 1.5 seconds in the source, so at 0.5 in the cut, sample 22,050. The two
    // ranges, 0.05 to 0.4 and 0.6 to 0.9 seconds, keep clear of that edge and of both ends.
    EXPECT_LT(meanLevel(decoded, 2205, 17640), 600.0);
    EXPECT_GT(meanLevel(decoded, 26460, 39690), 6000.0);
}

TEST_F(PlatformSound, AFailedTrimKeepsTheTargetAndStillAnswers) {
    const std::string target = scratch + "keep.m4a";
    testing_support::writeFile(target, "earlier sound");
    testing_support::writeFile(scratch + "broken.wav", "RIFF????WAVEbroken");
    TrimAnswers answers;
    PlatformFunctions::trimSound(scratch + "broken.wav", target, 0.0f, 0.0f, &answers);
    PlatformFunctions::trimSound(scratch + "missing.wav", target, 0.0f, 0.0f, &answers);
    EXPECT_EQ(answers.paths, (std::vector<std::string>{scratch + "broken.wav", scratch + "missing.wav"}));
    EXPECT_EQ(KDFileUtils::getStringFromFile(target), "earlier sound");
    EXPECT_TRUE(KDFileUtils::listDirectory(caches).empty());
    EXPECT_EQ(PlatformFunctions::audioDuration(scratch + "missing.wav"), 0.0f);
}

TEST_F(PlatformSound, AShortVoiceCompletesHalfASecondAfterItsEnd) {
    const std::string path = scratch + "short.wav";
    writeWav(path, tone(0.8, 8000));
    PlaybackAnswers answers;
    PlatformFunctions::startVoicePlayback(path, 0.0f, &answers, 0.1f);
    ASSERT_TRUE(testing_support::stepFramesUntil([&] { return !answers.positions.empty(); }));
    // The first report comes one interval after playback began.
    int frames = 0;
    // The cap of 600 frames, ten seconds at 60 a second, keeps a missing completion from looping
    // for ever.
    while (answers.completions == 0 && frames < 600) {
        engine::HeadlessDirector::stepFrames(1);
        ++frames;
    }
    EXPECT_EQ(answers.completions, 1);
    // The count starts at the first report, 0.1 seconds in, which is added back: 0.8 of sound and
    // 0.5 of delay make 1.3 seconds, about 72 counted frames.
    EXPECT_NEAR(frames / 60.0 + 0.1, 1.3, 0.1);
    for (size_t i = 1; i < answers.positions.size(); ++i) EXPECT_GE(answers.positions[i], answers.positions[i - 1]);
    engine::HeadlessDirector::stepFrames(60);
    EXPECT_EQ(answers.completions, 1);
}

TEST_F(PlatformSound, AnUnreadableVoiceCompletesOnceAndTheNextOnePlays) {
    testing_support::writeFile(scratch + "bad.m4a", "not a sound");
    PlaybackAnswers bad;
    PlatformFunctions::startVoicePlayback(scratch + "bad.m4a", 0.0f, &bad, 0.1f);
    EXPECT_EQ(bad.completions, 0);   // answered after the call returned
    engine::HeadlessDirector::stepFrames(30);
    EXPECT_EQ(bad.completions, 1);
    EXPECT_TRUE(bad.positions.empty());

    const std::string path = scratch + "good.wav";
    writeWav(path, tone(1.2, 8000));
    PlaybackAnswers good;
    PlatformFunctions::startVoicePlayback(path, 0.5f, &good, 0.1f);
    ASSERT_TRUE(testing_support::stepFramesUntil([&] { return good.completions > 0; }));
    ASSERT_FALSE(good.positions.empty());
    // Positions are counted from the beginning of the sound, not from where playback started, so a
    // start at 0.5 reports 0.5 or more.
    EXPECT_GE(good.positions.front(), 0.5f);
    EXPECT_EQ(bad.completions, 1);
}

TEST_F(PlatformSound, StopGivesNoReport) {
    PlatformFunctions::stopVoicePlayback();
    const std::string path = scratch + "long.wav";
    writeWav(path, tone(2.0, 8000));
    PlaybackAnswers answers;
    PlatformFunctions::startVoicePlayback(path, 0.0f, &answers, 0.1f);
    ASSERT_TRUE(testing_support::stepFramesUntil([&] { return !answers.positions.empty(); }));
    PlatformFunctions::stopVoicePlayback();
    size_t reports = answers.positions.size();
    // 180 frames are 3 seconds, more than the 2.0 of the sound and the half second after it, so a
    // playback that had gone on would have completed by now.
    engine::HeadlessDirector::stepFrames(180);
    EXPECT_EQ(answers.completions, 0);
    EXPECT_EQ(answers.positions.size(), reports);
}
