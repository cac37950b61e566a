// Note synthesizer: names and numbers resolved to instruments and drums, notes rendered once into the
// cache and reused, the version text wiping stale renders, the tick grid of the music scheduler and its
// thread, plays at once or on the grid, and unloading.
#include "runtime/KDSynthesizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>

#include <nlohmann/json.hpp>

#include "engine/platform/FileUtils.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDInstrumentTables.h"
#include "foundation/KDValue.h"
#include "foundation/Settings.h"
#include "model/KDSynthesizerSettings.h"
#include "support/TestPaths.h"

namespace {

namespace fs = std::filesystem;

struct WavInfo {
    int channels = 0, rate = 0, bits = 0;
    size_t frames = 0;
};

// The format and length of a PCM WAV file; zeros when it is not one.
WavInfo readWav(const std::string& path) {
    std::string bytes;
    WavInfo info;
    if (!KDFileUtils::readFile(path, bytes) || bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0) return info;
    auto u16 = [&](size_t at) { return static_cast<int>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8); };
    auto u32 = [&](size_t at) { return static_cast<size_t>(u16(at)) | static_cast<size_t>(u16(at + 2)) << 16; };
    for (size_t at = 12; at + 8 <= bytes.size();) {
        std::string id = bytes.substr(at, 4);
        size_t size = u32(at + 4);
        if (id == "fmt ") {
            info.channels = u16(at + 10);
            info.rate = static_cast<int>(u32(at + 12));
            info.bits = u16(at + 22);
        } else if (id == "data" && info.channels > 0) {
            info.frames = size / static_cast<size_t>(info.channels * info.bits / 8);
        }
        at += 8 + size + (size & 1);
    }
    return info;
}

class KDSynthesizerTest : public ::testing::Test {
protected:
    void SetUp() override {
        scratch = testing_support::scratchDir();
        previousDocuments = Settings::documentsDirectory();
        Settings::setDocumentsDirectory(scratch + "/documents/");
        // The shipped instruments come from a resource folder of the test's own, in front of the real one.
        fs::create_directories(scratch + "/res");
        fs::copy(testing_support::sourceDir() + "/resources/instruments", scratch + "/res/instruments",
                 fs::copy_options::recursive);
        engine::FileUtils* files = engine::FileUtils::getInstance();
        files->setDefaultResourceRootPath(testing_support::sourceDir() + "/resources/");
        files->setSearchPaths({scratch + "/res/"});
        KDSynthesizerSettings::shared().reset();
        KDSynthesizer::setEffectPlayer([this](const std::string& path, float gain) { plays.push_back({path, gain}); });
        KDSynthesizer::unloadAll();
        KDSynthesizer::unprepare();
    }

    void TearDown() override {
        KDSynthesizer::unloadAll();
        KDSynthesizer::unprepare();
        KDSynthesizer::setEffectPlayer(nullptr);
        KDSynthesizerSettings::shared().reset();
        KDObject::drainAutoreleasePool();
        engine::FileUtils::destroyInstance();
        Settings::setDocumentsDirectory(previousDocuments);
    }

    std::string cache() const { return scratch + "/documents/synthesizer"; }

    // The shared synthesizer on the tick grid, driven by hand from a clock the test sets.
    KDSynthesizer* gridSynthesizer() {
        KDSynthesizer* synthesizer = KDSynthesizer::shared();
        synthesizer->setClock([this] { return clockMs; }, false);
        KDSynthesizerSettings::shared().useMusicThread = true;
        synthesizer->start();
        return synthesizer;
    }

    std::string scratch, previousDocuments;
    double clockMs = 1'000'000;
    std::vector<std::pair<std::string, float>> plays;
};

TEST_F(KDSynthesizerTest, ResolvesInstrumentAndDrumNamesAndNumbers) {
    struct Case { const char* text; const char* instrument; };
    for (const Case& c : {Case{"03-guitar", "03-guitar"}, Case{"5", "05-bass"}, Case{"14x", "14-marimba"},
                          Case{"0", "01-piano"}, Case{"-3", "01-piano"}, Case{"zzz", "01-piano"},
                          Case{"150", "01-piano"}, Case{"", "01-piano"}}) {
        EXPECT_EQ(KDSynthesizer::resolveInstrument(c.text), c.instrument) << c.text;
    }
    // A choice key that is no drum name goes by its number; the drum value's text wins when it is a name.
    KDValue* key = KDValue::create()->setJson(nlohmann::json("20-taiko-kak"));
    EXPECT_EQ(KDSynthesizer::getDrumSamplePath(KDSynthesizer::getDrumName(key)), "drums/20-taiko-ka.m4a");
    EXPECT_EQ(KDSynthesizer::getDrumSamplePath("7"), "drums/07-tambourine.m4a");
    EXPECT_EQ(KDSynthesizer::getDrumSamplePath("0"), "drums/01-snare.m4a");
    EXPECT_EQ(KDSynthesizer::getDrumSamplePath(""), "drums/01-snare.m4a");

    EXPECT_EQ(KDSynthesizer::getNoteList(KDValue::create()->setNumber(false, 64)), std::vector<float>{64});
    EXPECT_EQ(KDSynthesizer::getNoteList(KDValue::create()->setJsonText(R"(["60 C", 64, {"a": 1}, "67"])")),
              (std::vector<float>{60, 64, 67}));
}

TEST_F(KDSynthesizerTest, RendersAPianoNoteOnceAndReusesIt) {
    KDSynthesizer::prepare();
    ASSERT_TRUE(KDSynthesizer::isPrepared());
    std::string path = KDSynthesizer::renderNote("01-piano", 60, 0.5f);
    ASSERT_EQ(path, cache() + "/01-piano/60/0.50.wav");
    WavInfo wav = readWav(path);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.rate, 22050);
    EXPECT_EQ(wav.bits, 16);
    EXPECT_EQ(wav.frames, 22049u);   // 11024 samples of the note and 11025 of the piano's release
    EXPECT_TRUE(KDSynthesizer::isNoteCached("01-piano", 60.2f, 0.5f));
    EXPECT_EQ(KDSynthesizer::cachedReaderCount(), 1u);

    // Durations that agree to two decimals and pitches that round alike share the file; it is not rendered again.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "kept";
    EXPECT_EQ(KDSynthesizer::renderNote("1", 59.5f, 0.501f), path);
    EXPECT_EQ(KDSynthesizer::renderNote("01-piano", 60, 0.499f), path);
    EXPECT_EQ(KDFileUtils::getStringFromFile(path), "kept");
}

TEST_F(KDSynthesizerTest, PitchesAreRoundedIntoTheirRangeAndShiftTheNearestSampleBelow) {
    KDSynthesizer::prepare();
    struct Case { float pitch; const char* instrument; const char* folder; };
    for (const Case& c : {Case{5, "01-piano", "/01-piano/12/"}, Case{130, "01-piano", "/01-piano/120/"},
                          Case{NAN, "01-piano", "/01-piano/120/"}, Case{30, "05-bass", "/05-bass/30/"},
                          Case{72, "02-organ", "/02-organ/72/"}}) {
        std::string path = KDSynthesizer::renderNote(c.instrument, c.pitch, 0.1f);
        EXPECT_EQ(path, cache() + c.folder + "0.10.wav") << c.pitch;
        // 0.1 s is 2205 samples, less the first, plus the release of the instrument
        size_t release = static_cast<size_t>(envelopeTimeFor(c.instrument) * 22050.0f);
        EXPECT_EQ(readWav(path).frames, 2204u + release) << c.instrument;
    }
    // The piano's samples 12 and 108, the bass's 36 (for 30) and the organ's only one, 60 (for 72).
    EXPECT_EQ(KDSynthesizer::cachedReaderCount(), 4u);
}

TEST_F(KDSynthesizerTest, AMissingOrBrokenSampleGivesNoNote) {
    KDSynthesizer::prepare();
    fs::remove(KDSynthesizer::instrumentsDirectory() + "/02-organ/60.wav");
    EXPECT_EQ(KDSynthesizer::renderNote("02-organ", 60, 0.5f), "");
    std::ofstream(KDSynthesizer::instrumentsDirectory() + "/14-marimba/60.wav", std::ios::binary) << "RIFF????WAVEjunk";
    EXPECT_EQ(KDSynthesizer::renderNote("14-marimba", 62, 0.5f), "");
    EXPECT_TRUE(KDFileUtils::listDirectory(cache() + "/14-marimba/62").empty());   // no partial file stays

    KDSynthesizer* synthesizer = KDSynthesizer::shared();
    synthesizer->playNote("02-organ", 60, 0.5f, 1.0f);
    synthesizer->playDrum(KDValue::create()->setString("no-such-drum-file"), 1.0f);
    EXPECT_EQ(plays.size(), 1u);   // only the snare, which the unknown name falls back to
}

TEST_F(KDSynthesizerTest, AChangedVersionTextWipesTheRenderedNotes) {
    KDSynthesizer::prepare();
    std::string note = KDSynthesizer::renderNote("10-flute", 65, 0.25f);
    ASSERT_FALSE(note.empty());

    KDSynthesizer::unloadAll();
    KDSynthesizer::unprepare();
    KDSynthesizer::prepare();   // same version: the render stays
    EXPECT_TRUE(KDFileUtils::isFileExist(note));

    std::ofstream(scratch + "/res/instruments/version.txt", std::ios::binary | std::ios::trunc) << "next\n";
    KDSynthesizer::unloadAll();
    KDSynthesizer::unprepare();
    KDSynthesizer::prepare();
    EXPECT_FALSE(KDFileUtils::isFileExist(note));
    EXPECT_EQ(KDFileUtils::getStringFromFile(KDSynthesizer::instrumentsDirectory() + "/version.txt"), "next\n");
    EXPECT_TRUE(KDFileUtils::isFileExist(KDSynthesizer::instrumentsDirectory() + "/10-flute/72.wav"));
}

TEST_F(KDSynthesizerTest, WithoutTheSchedulerNotesAndDrumsPlayAtOnce) {
    KDSynthesizer* synthesizer = KDSynthesizer::shared();
    synthesizer->playNote("12-vibraphone", 67, 0.5f, 0.7f);
    synthesizer->playDrum(KDValue::create()->setString("02-bass-drum"), 0.5f);
    synthesizer->playDrum(KDValue::create()->setNumber(false, 2), 3.0f);
    ASSERT_EQ(plays.size(), 3u);
    EXPECT_EQ(plays[0], std::make_pair(cache() + "/12-vibraphone/67/0.50.wav", 0.7f));
    EXPECT_EQ(plays[1], std::make_pair(std::string("drums/02-bass-drum.m4a"), 0.5f));
    EXPECT_EQ(plays[2].second, 1.0f);
    EXPECT_EQ(KDSynthesizer::loadedEffects(),
              (std::set<std::string>{cache() + "/12-vibraphone/67/0.50.wav", "drums/02-bass-drum.m4a"}));
}

TEST_F(KDSynthesizerTest, TheSchedulerRunsEventsAtTheTickAfterTheirNominalTime) {
    KDSynthesizer* synthesizer = gridSynthesizer();
    KDMusicScheduler& grid = synthesizer->scheduler();
    std::vector<int> ran;
    clockMs += 3;   // 3 ms after a tick boundary: due at the next one
    synthesizer->scheduleEvent([&] { ran.push_back(1); }, 0);
    synthesizer->scheduleEvent([&] { ran.push_back(2); }, 0.1);   // 103 ms, nearest boundary 109.375, one tick on
    synthesizer->playDrum(KDValue::create()->setString("09-claves"), 1.0f);
    EXPECT_TRUE(plays.empty());
    EXPECT_EQ(grid.runDue(15.6), 0u);
    EXPECT_EQ(grid.runDue(15.625), 2u);
    EXPECT_EQ(ran, std::vector<int>{1});
    EXPECT_EQ(plays.size(), 1u);
    EXPECT_EQ(grid.runDue(125.0), 1u);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));

    // A faster tempo makes a finer grid.
    KDSynthesizerSettings::shared().setTempo(240);
    synthesizer->scheduleEvent([&] { ran.push_back(3); }, 0);
    EXPECT_EQ(grid.runDue(7.8), 0u);
    EXPECT_EQ(grid.runDue(7.8125), 1u);
}

TEST_F(KDSynthesizerTest, StopThenStartDiscardsTheOldRunsEventsAndPutsTheTempoBack) {
    KDSynthesizer* synthesizer = gridSynthesizer();
    int ran = 0;
    synthesizer->scheduleEvent([&] { ++ran; }, 0);
    KDSynthesizerSettings::shared().setTempo(90);
    KDSynthesizerSettings::shared().leadTime = 0.1f;
    synthesizer->stop();
    EXPECT_FALSE(synthesizer->scheduler().isRunning());
    EXPECT_EQ(KDSynthesizerSettings::shared().tempo, 120.0f);
    EXPECT_FLOAT_EQ(KDSynthesizerSettings::shared().leadTime, 0.03f);
    synthesizer->start();
    synthesizer->scheduler().runDue(1e9);
    EXPECT_EQ(ran, 0);
}

TEST_F(KDSynthesizerTest, TheSchedulerThreadPlaysDueEventsAndOneThreadRunsAtATime) {
    std::atomic<double> clock{1'000'000};
    KDMusicScheduler grid([&clock] { return clock.load(); });
    std::promise<void> played;
    ASSERT_TRUE(grid.start());
    EXPECT_FALSE(grid.start());   // already running
    grid.schedule([&] { played.set_value(); }, 0);
    // The thread wakes at every boundary; once the clock passes the event's tick it runs the event.
    clock = clock + 20;
    EXPECT_EQ(played.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

    grid.stop();
    ASSERT_TRUE(grid.start());
    grid.stop();
    grid.start();
    EXPECT_EQ(grid.threadsStarted(), 3u);
    EXPECT_EQ(grid.threadsEnded(), 2u);   // every stop joined its thread before the next start
    grid.stop();
    EXPECT_EQ(grid.threadsEnded(), 3u);
}

TEST_F(KDSynthesizerTest, UnloadAllUnloadsEffectsClosesReadersAndReleasesTheSharedSynthesizer) {
    KDSynthesizer::prepare();
    KDSynthesizer::shared()->playNote("01-piano", 62, 0.25f, 1.0f);
    ASSERT_EQ(KDSynthesizer::loadedEffects().size(), 1u);
    ASSERT_TRUE(KDSynthesizer::hasShared());
    KDSynthesizer::unloadAll();
    EXPECT_TRUE(KDSynthesizer::loadedEffects().empty());
    EXPECT_EQ(KDSynthesizer::cachedReaderCount(), 0u);
    EXPECT_FALSE(KDSynthesizer::hasShared());
    EXPECT_FALSE(KDSynthesizer::isNoteCached("01-piano", 62, 0.25f));
}

TEST_F(KDSynthesizerTest, TheShippedSamplesCoverEveryInstrumentAndDrum) {
    std::string resources = testing_support::sourceDir() + "/resources/";
    EXPECT_FALSE(KDFileUtils::getStringFromFile(resources + "instruments/version.txt").empty());
    for (const auto& [name, info] : instrumentSampleNotes()) {
        for (float base : info.basePitches) {
            std::string sample = resources + "instruments/" + name + "/" + std::to_string(static_cast<int>(base)) + ".wav";
            WavInfo wav = readWav(sample);
            EXPECT_TRUE(wav.channels == 1 && wav.rate == 22050 && wav.bits == 16 && wav.frames > 11025) << sample;
        }
    }
    for (const std::string& drum : drumTable()) EXPECT_TRUE(KDFileUtils::isFileExist(resources + "drums/" + drum + ".m4a")) << drum;
}

}  // namespace
