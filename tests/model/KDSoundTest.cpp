/*
 * Checks how a sound finds its voice file, keeps track of its plays and handles resources,
 * durations and icons. Tests put short tones or dummy files into a sound's scratch folder, usually
 * before creating it, because the voice path is chosen from the files there. Time comes from the
 * fixture's clock, so plays end when a test advances now, without waiting. The id counter, the
 * clock and the audio engine are shared by all sounds; the fixture resets the first two, and tests
 * set the volume they depend on.
 */
#include "model/KDSound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "engine/2d/Sprite.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "foundation/I18N.h"
#include "foundation/KDFileUtils.h"
#include "model/MediaModelFixture.h"
#include "support/FileFixtures.h"
#include "support/MediaFixtures.h"

// The declaration alone is enough, since owners are used here only as pointers to compare.
class KDInstance;

namespace {

namespace fs = std::filesystem;
using engine::audio::SimpleAudioEngine;
using testing_support::writeFile;

// Owns the sounds a test creates and replaces the clock with a number the test can move.
class KDSoundTest : public MediaModelFixture {
protected:
    void SetUp() override {
        MediaModelFixture::SetUp();
        soundIdCounter = 10000000;
        // The clock reads the member through this, so it is valid only as long as the fixture is;
        // TearDown has to take it out.
        KDSound::setClock([this] { return now; });
    }
    void TearDown() override {
        for (KDSound* each : held) each->release();
        KDSound::setClock(nullptr);
        MediaModelFixture::TearDown();
    }
    std::string folderOf(int32_t id) { return scratch + "/sounds/" + std::to_string(id); }
    // A retained sound in scratch/sounds/<id>, made after its files are in place.
    KDSound* sound(int32_t id = 10000001) {
        // Created with false, the sound leaves a reference with the caller, which held gives back
        // in TearDown.
        KDSound* made = KDSound::create(folderOf(id), id, "", false);
        held.push_back(made);
        return made;
    }
    static bool tone(const std::string& path, double seconds) {
        fs::create_directories(fs::path(path).parent_path());
        return media_fixtures::writeToneWav(path, 8000, 1, seconds, 440, 0.5);
    }
    // Makes distinct non-null addresses, 0x1000 for 1 and 0x2000 for 2, with no object behind
    // them. They may be compared but never dereferenced.
    static KDInstance* owner(int n) { return reinterpret_cast<KDInstance*>(static_cast<uintptr_t>(0x1000 * n)); }

    // In milliseconds: a tone of 0.5 seconds ends at now + 500.
    int64_t now = 1000000;
    std::vector<KDSound*> held;
};

TEST_F(KDSoundTest, TheVoiceIsVoiceM4aOrTheFirstOtherVoiceFile) {
    struct Case { std::vector<std::string> files; std::string voice; };
    int32_t id = 10000001;
    // voice.m4a wins over the others. Without it, voice.json and voice_edited.m4a do not count as
    // voices, a name without an extension does, and when nothing is left the path is voice.m4a
    // although no such file exists.
    for (const Case& c : {Case{{"voice.m4a", "voice.wav"}, "voice.m4a"},
                          Case{{"voice.json", "voice.mp3", "voice.wav"}, "voice.mp3"},
                          Case{{"voice", "voice.json"}, "voice"},
                          Case{{"voice.json", "voice_edited.m4a"}, "voice.m4a"},
                          Case{{"voice.json"}, "voice.m4a"}}) {
        // The files have to be there before the sound is made, as it picks its voice from them.
        for (const std::string& file : c.files) writeFile(folderOf(id) + "/" + file, "x");
        KDSound* s = sound(id);
        EXPECT_EQ(s->getVoicePath(), folderOf(id) + "/" + c.voice) << c.voice;
        EXPECT_EQ(s->getEditedVoicePath(), folderOf(id) + "/voice_edited.m4a");
        EXPECT_EQ(s->getJsonPath(), folderOf(id) + "/voice.json");
        EXPECT_FLOAT_EQ(s->endTime, -1.0f);
        // A new id gives the next case an empty folder.
        ++id;
    }
}

TEST_F(KDSoundTest, ANewVoiceExtensionReplacesOnlyTheFinalOne) {
    struct Case { std::string voice; std::string extension; std::string result; };
    // A parent folder carries ".m4a" too, so replacing the first match in the whole path would
    // give a wrong result.
    const std::string folder = scratch + "/works.m4a/sounds/10000001";
    for (const Case& c : {Case{"voice.m4a", ".wav", "voice.wav"}, Case{"voice.m4a", ".m4a", "voice.m4a"},
                          Case{"voice", ".mp3", "voice.mp3"}, Case{"voice.wav", "", "voice.wav"}}) {
        // The cases share one folder, and a voice left by the last case could be picked instead of
        // this one.
        fs::remove_all(folder);
        writeFile(folder + "/" + c.voice, "x");
        KDSound* s = KDSound::create(folder, 10000001, "", false);
        held.push_back(s);
        s->setVoiceExtension(c.extension);
        EXPECT_EQ(s->getVoicePath(), folder + "/" + c.result) << c.voice << " " << c.extension;
    }
}

TEST_F(KDSoundTest, NamesAndIds) {
    KDSound* s = sound(10000003);
    EXPECT_EQ(s->getName(), translate("Sound") + "3");
    EXPECT_TRUE(s->hasDefaultName());
    s->setName("meow");
    EXPECT_FALSE(s->hasDefaultName());
    EXPECT_EQ(soundIdCounter, 10000003);
    sound(10000002);
    EXPECT_EQ(soundIdCounter, 10000003);
    // The counter stands at 10000003 despite the smaller id created after it, so the new sound
    // gets 10000004.
    KDSound* next = KDSound::createNew(scratch + "/sounds/");
    EXPECT_EQ(next->getId(), 10000004);
    EXPECT_EQ(next->getFolder(), folderOf(10000004));
    EXPECT_EQ(next->getName(), translate("Sound") + "4");
}

TEST_F(KDSoundTest, ThePlayablePathPrefersTheEditedVoiceThenTheResource) {
    KDSound* s = sound();
    EXPECT_FALSE(s->hasFile());
    // Even with no file at all there is a path, that of the voice.
    EXPECT_EQ(s->getPlayablePath(), s->getVoicePath());
    ASSERT_TRUE(tone(resources + "custom/se/meow.wav", 0.1));
    ASSERT_TRUE(s->installResource("se/meow.wav"));
    EXPECT_EQ(s->getPlayablePath(), caches + "custom/se/meow.wav");
    // Only the file's presence counts here; from now on it comes before the installed resource.
    writeFile(s->getEditedVoicePath(), "x");
    EXPECT_EQ(s->getPlayablePath(), s->getEditedVoicePath());
    EXPECT_TRUE(s->hasFile());
}

TEST_F(KDSoundTest, AtMostAHundredEffectsOfOneSoundCountAsPlaying) {
    ASSERT_TRUE(tone(folderOf(10000001) + "/voice.wav", 0.5));
    KDSound* s = sound();
    for (int i = 0; i < 101; ++i) s->play(owner(1), 1.0f);
    ASSERT_EQ(s->getPlays().size(), 100u);
    const unsigned int hundredth = s->getLastPlayId();
    // The last id belongs to the last recorded play, which shows that the 101st call started
    // nothing.
    EXPECT_EQ(s->getPlays().back().effectId, hundredth);   // the 101st play was not started
    EXPECT_EQ(s->getPlays().front().endTime, now + 500);

    // Reaching the end time exactly counts as finished, so the next play clears all hundred
    // records and is accepted.
    now += 500;   // every play has reached its end
    s->play(owner(2), 1.0f);
    ASSERT_EQ(s->getPlays().size(), 1u);
    EXPECT_NE(s->getLastPlayId(), hundredth);
    EXPECT_EQ(s->getPlays().front().owner, owner(2));

    s->stop();
    EXPECT_TRUE(s->getPlays().empty());
}

TEST_F(KDSoundTest, SetVolumeReachesTheEffectsOnlyThroughARecordedPlay) {
    ASSERT_TRUE(tone(folderOf(10000001) + "/voice.wav", 0.2));
    KDSound* s = sound();
    SimpleAudioEngine* audio = SimpleAudioEngine::getInstance();
    audio->setEffectsVolume(1.0f);
    s->setVolume(nullptr, 0.3f);   // no plays at all
    EXPECT_FLOAT_EQ(audio->getEffectsVolume(), 1.0f);

    // A volume of -1 leaves the engine's effects volume as it is, at 1.
    s->play(owner(1), -1.0f);
    // Time passing alone removes no record; that happens at a later play. So the owner's volume
    // change still gets through.
    now += 10000;                  // finished, but still recorded
    s->setVolume(owner(2), 0.3f);
    EXPECT_FLOAT_EQ(audio->getEffectsVolume(), 1.0f);
    s->setVolume(owner(1), 0.4f);
    EXPECT_FLOAT_EQ(audio->getEffectsVolume(), 0.4f);
    // A null owner matches any recorded play, whereas with no plays above it had no effect.
    s->setVolume(nullptr, 0.6f);
    EXPECT_FLOAT_EQ(audio->getEffectsVolume(), 0.6f);
}

TEST_F(KDSoundTest, BackgroundMusicKeepsNoPlays) {
    ASSERT_TRUE(tone(folderOf(10000001) + "/voice.wav", 0.2));
    KDSound* s = sound();
    s->isBGM = true;
    s->loop = true;
    s->play(owner(1), 0.5f);
    EXPECT_TRUE(s->getPlays().empty());
    // Music is not counted as an effect, so it gets no play id and its volume goes to the engine's
    // background music volume, even with no plays recorded.
    EXPECT_EQ(s->getLastPlayId(), 0u);
    s->setVolume(nullptr, 0.25f);
    EXPECT_FLOAT_EQ(SimpleAudioEngine::getInstance()->getBackgroundMusicVolume(), 0.25f);
    s->stop();
}

TEST_F(KDSoundTest, UnloadFreesOnlyWhatWasLoaded) {
    ASSERT_TRUE(tone(folderOf(10000001) + "/voice.wav", 0.2));
    KDSound* s = sound();
    s->play(owner(1), 1.0f);
    s->unload();
    EXPECT_EQ(s->getPlays().size(), 1u);   // never preloaded: nothing to free
    // The flag is set by hand in place of a preload. Unloading then clears both it and the
    // recorded plays.
    s->loaded = true;
    s->unload();
    EXPECT_FALSE(s->loaded);
    EXPECT_TRUE(s->getPlays().empty());
}

TEST_F(KDSoundTest, DurationsAreReadOnce) {
    ASSERT_TRUE(tone(folderOf(10000001) + "/voice.wav", 0.5));
    ASSERT_TRUE(tone(folderOf(10000001) + "/voice_edited.m4a.wav", 0.25));
    KDSound* s = sound();
    // The edited voice appears only after the sound was created, so its 0.25 seconds can only have
    // been read on request.
    fs::rename(folderOf(10000001) + "/voice_edited.m4a.wav", s->getEditedVoicePath());
    EXPECT_NEAR(s->getOriginalDuration(), 0.5f, 0.01f);
    EXPECT_NEAR(s->getDuration(), 0.25f, 0.01f);
    fs::remove(s->getVoicePath());
    // The voice file is gone, so this is the value kept from the first reading.
    EXPECT_NEAR(s->getOriginalDuration(), 0.5f, 0.01f);

    KDSound* none = sound(10000002);
    EXPECT_FLOAT_EQ(none->getDuration(), 0.0f);
}

TEST_F(KDSoundTest, AdoptEditedVoiceMakesTheEditedFileTheVoice) {
    KDSound* s = sound();
    ASSERT_TRUE(tone(s->getEditedVoicePath(), 0.25));
    writeFile(s->getJsonPath(), R"({"samples":[]})");
    s->startTime = 1;
    s->endTime = 2;
    // The edited file is renamed to the voice path. The JSON file and the trim times are dropped
    // with it, and the end time becomes 0, not the -1 of a new sound.
    s->adoptEditedVoice();
    EXPECT_FALSE(fs::exists(s->getEditedVoicePath()));
    EXPECT_TRUE(fs::exists(s->getVoicePath()));
    EXPECT_FALSE(fs::exists(s->getJsonPath()));
    EXPECT_FLOAT_EQ(s->startTime, 0);
    EXPECT_FLOAT_EQ(s->endTime, 0);
    EXPECT_NEAR(s->getOriginalDuration(), 0.25f, 0.01f);

    // With a voice of its own, the edited voice stays where it is.
    writeFile(s->getEditedVoicePath(), "edited");
    // The voice adopted above now fills its place, so this call must not overwrite it.
    s->adoptEditedVoice();
    EXPECT_TRUE(fs::exists(s->getEditedVoicePath()));
}

TEST_F(KDSoundTest, ResourcesBringTheirCompanionJson) {
    ASSERT_TRUE(tone(resources + "custom/se/meow.wav", 0.1));
    const std::string companion = R"({"decoded":"1","resource":"se/meow.wav","samples":["1","2"]})";
    // The companion has the sound's name with a .json ending. Installing takes over its text
    // unchanged, samples included.
    writeFile(resources + "custom/se/meow.json", companion);
    KDSound* s = sound();
    EXPECT_TRUE(s->installResource("se/meow.wav"));
    EXPECT_EQ(KDFileUtils::getStringFromFile(s->getJsonPath()), companion);
    EXPECT_TRUE(fs::exists(caches + "custom/se/meow.wav"));

    // Without a companion, only the resource name is written.
    ASSERT_TRUE(tone(resources + "custom/se/bark.wav", 0.1));
    KDSound* plain = sound(10000002);
    EXPECT_TRUE(plain->setResource("se/bark.wav"));
    EXPECT_EQ(KDFileUtils::getStringFromFile(plain->getJsonPath()), R"({"resource":"se/bark.wav"})");
    EXPECT_TRUE(plain->setResource("se/other.wav"));   // a recorded name stays
    EXPECT_EQ(KDFileUtils::getStringFromFile(plain->getJsonPath()), R"({"resource":"se/bark.wav"})");

    KDSound* empty = sound(10000003);
    EXPECT_TRUE(empty->setResource(""));
    EXPECT_FALSE(fs::exists(empty->getJsonPath()));
    EXPECT_FALSE(empty->installResource("se/missing.wav"));
}

TEST_F(KDSoundTest, ResourceNamesThatLeaveTheCustomFolderAreRefused) {
    // The file exists just above the custom folder, so "../secret.wav" is refused for its name and
    // not because it is missing.
    writeFile(resources + "secret.wav", "x");
    KDSound* s = sound();
    for (const char* name : {"/etc/passwd", "../secret.wav", "se/../../secret.wav", "se\\meow.wav", "D:meow.wav"}) {
        EXPECT_FALSE(s->installResource(name)) << name;
        EXPECT_TRUE(s->getResourceName().empty()) << name;
    }
    EXPECT_FALSE(fs::exists(s->getJsonPath()));
    EXPECT_FALSE(fs::exists(caches + "secret.wav"));
}

TEST_F(KDSoundTest, AFailedWriteOfVoiceJsonIsReported) {
    KDSound* s = sound();
    // A folder at the path of voice.json makes the write fail, and it must still be there
    // afterwards.
    fs::create_directories(s->getJsonPath());
    EXPECT_FALSE(s->setResource("se/meow.wav"));
    EXPECT_TRUE(fs::is_directory(s->getJsonPath()));
}

TEST_F(KDSoundTest, RemoveFilesEmptiesTheFolder) {
    KDSound* s = sound();
    for (const std::string* path : {&s->getVoicePath(), &s->getEditedVoicePath(), &s->getJsonPath()}) {
        writeFile(*path, "x");
    }
    s->loaded = true;
    s->removeFiles();
    EXPECT_FALSE(fs::exists(s->getFolder()));
    EXPECT_FALSE(s->loaded);

    KDSound* other = sound(10000002);
    writeFile(other->getVoicePath(), "x");
    // A file that is not the sound's own survives the removal, and the folder is kept because of
    // it.
    writeFile(other->getFolder() + "/notes.txt", "x");
    other->removeFiles();
    EXPECT_FALSE(fs::exists(other->getVoicePath()));
    EXPECT_TRUE(fs::exists(other->getFolder()));
}

TEST_F(KDSoundTest, FormatTimeShowsMinutesSecondsAndHundredths) {
    struct Case { float seconds; const char* text; };
    // 65.25 seconds is 1 minute, 5 seconds and 25 hundredths. Hundredths are cut, not rounded, so
    // 59.999 stays below a minute. The text is held to eight characters, which costs 6000 seconds
    // its last zero. Negative values and NaN show as zero.
    for (const Case& c : {Case{-3, "00:00:00"}, Case{0, "00:00:00"}, Case{65.25f, "01:05:25"},
                          Case{59.999f, "00:59:99"}, Case{6000, "100:00:0"},
                          Case{std::numeric_limits<float>::quiet_NaN(), "00:00:00"}}) {
        EXPECT_EQ(KDSound::formatTime(c.seconds), c.text) << c.seconds;
    }
    // Only the length is checked, as infinity has no sensible minutes to compare with.
    EXPECT_LE(KDSound::formatTime(std::numeric_limits<float>::infinity()).size(), 8u);
}

TEST_F(KDSoundTest, IconsShowTheKindOfSound) {
    // The icon pictures belong to the application's resources, not to the scratch folders.
    useApplicationResources();
    KDSound* s = sound();
    // No voice file exists yet, so the icon is a plain box two units smaller each way than the
    // room given.
    engine::Sprite* box = s->createIcon(40, 30);
    EXPECT_EQ(box->getContentSize(), engine::Size(38, 28));
    EXPECT_EQ(box->getColor(), engine::Color3B::WHITE);

    ASSERT_TRUE(tone(folderOf(10000001) + "/voice.wav", 0.1));
    // A second sound with the same id, made once the tone is in place, finds voice.wav; the first
    // had already settled on its path.
    KDSound* effect = sound(10000001 + 0);
    engine::Sprite* icon = effect->createIcon(40, 30);
    const engine::Size& size = icon->getContentSize();
    // The smaller ratio fits the whole picture into 40 by 30 without distorting it. Unlike a
    // thumbnail, it may also grow.
    EXPECT_FLOAT_EQ(icon->getScale(), std::min(40 / size.width, 30 / size.height));
    EXPECT_TRUE(icon->getChildren().empty());

    effect->isBGM = true;
    effect->loop = true;
    engine::Sprite* music = effect->createIcon(40, 30);
    ASSERT_EQ(music->getChildren().size(), 1u);
    const engine::Node* badge = music->getChildren().front();
    // The badge of looping music sits in the lower right corner, half its own size in from both
    // edges.
    EXPECT_FLOAT_EQ(badge->getPositionX(), music->getContentSize().width - badge->getContentSize().width / 2);
    EXPECT_FLOAT_EQ(badge->getPositionY(), badge->getContentSize().height / 2);
}

}  // namespace
