// Sound and music built-ins: sounds by reference and by index, waiting for a sound, volumes, the
// instrument, notes, drums and rests at the tempo, the stopwatch, comparing characters and the
// application's own sound effects.
#include "runtime/KDSoundBuiltins.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/2d/Sprite.h"
#include "foundation/KDReferenceText.h"
#include "foundation/Settings.h"
#include "model/KDSound.h"
#include "model/KDStage.h"
#include "runtime/KDSynthesizer.h"
#include "support/MediaFixtures.h"
#include "support/ScriptFixture.h"

using namespace runtime_test;

namespace {

class KDSoundBuiltinsTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        previousDocuments = Settings::documentsDirectory();
        Settings::setDocumentsDirectory(testing_support::scratchDir() + "/documents/");
        engine::FileUtils::getInstance()->setDefaultResourceRootPath(testing_support::sourceDir() + "/resources/");
        KDSynthesizer::unprepare();
        KDSynthesizer::installHooks();
        KDSynthesizer::setEffectPlayer([this](const std::string& path, float gain) { plays.push_back({path, gain}); });
        KDSoundBuiltins::setClock([this] { return clock; });
        // The plays' records end by the sounds' clock: a fixed one, so that a slow machine never lets a
        // one-second sound end between two calls of a test.
        KDSound::setClock([] { return int64_t(1'000'000); });
        cat = sprite("[]");
        // Each sound gets a folder named by its id, and the order of the ids fixes the indexes:
        // 10000001 is sound 1 for scripts and sounds[0] here, 10000002 is sound 2 and sounds[1].
        for (int32_t id : {10000001, 10000002}) {
            std::string soundFolder = folder + "/sounds/" + std::to_string(id);
            std::filesystem::create_directories(soundFolder);
            media_fixtures::writeWav(soundFolder + "/voice.wav", media_fixtures::tone(8000, 1, 1.0, 440, 0.5), 8000, 1);
            cat->addSound(KDSound::create(soundFolder, id, "", true));
        }
        // The script needs the cat's first instance, so it can be made only once the sprite
        // exists.
        script = newScript();
    }

    // A live script of the cat without blocks; it ends at the first step loop that finds it not waiting.
    KDProcessor* newScript() {
        KDProcessor* made = KDProcessor::create(first(cat), nullptr, {});
        EXPECT_NE(made, nullptr);
        return made;
    }
    // True while the script is live and waits; a script that stopped waiting has ended at the step loop.
    static bool waits(uint32_t id) {
        // Looked up by id because an ended script is no longer live, so a pointer kept from before
        // the frames must not be used to ask.
        KDProcessor* live = KDProcessor::findLive(id);
        return live && live->isWaiting();
    }

    // The effect player and the clock hold lambdas over this fixture, so both are replaced while
    // it still exists. The documents directory goes back last, after the scripts and file
    // utilities that ran under it.
    void TearDown() override {
        KDSynthesizer::unloadAll();
        KDSynthesizer::unprepare();
        KDSynthesizer::setEffectPlayer(nullptr);
        KDSoundBuiltins::setClock(nullptr);
        KDSound::setClock(nullptr);
        ScriptFixture::TearDown();
        engine::FileUtils::destroyInstance();
        Settings::setDocumentsDirectory(previousDocuments);
    }

    static KDValue* text(const std::string& value) { return KDValue::create()->setString(value); }
    static KDValue* number(double value) { return KDValue::create()->setNumber(false, value); }

    KDValue* call(const std::string& name, std::vector<KDValue*> arguments = {}) {
        const KDBuiltinTable::Builtin* builtin = KDBuiltinTable::find(name);
        EXPECT_NE(builtin, nullptr) << name;
        // The lookup above fails without leaving the method, as gtest's fatal checks need a void
        // function; the null test keeps an unknown name from being called.
        return builtin ? (*builtin)(script, name, arguments, script->getCurrentFrame()) : nullptr;
    }
    KDSound* sound(size_t index) const { return cat->sounds[index]; }
    size_t playsOf(size_t index) const { return sound(index)->getPlays().size(); }

    std::string previousDocuments;
    KDCharacter* cat = nullptr;
    KDProcessor* script = nullptr;
    // Milliseconds: the stopwatch test adds 2345 and reads 2.345 seconds.
    int64_t clock = 5'000'000;
    std::vector<std::pair<std::string, float>> plays;
};

TEST_F(KDSoundBuiltinsTest, SoundsPlayAndStopByReferenceAndByIndex) {
    call("@playSound", {text("@sound:10000002")});
    EXPECT_EQ(playsOf(0), 0u);
    EXPECT_EQ(playsOf(1), 1u);
    // An unknown id, an id without its prefix and a reference of another kind each start nothing,
    // so the total stays at the one play from before.
    for (const char* other : {"@sound:77", "10000001", "@pose:10000001"}) call("@playSound", {text(other)});
    EXPECT_EQ(playsOf(0) + playsOf(1), 1u);

    call("@playSoundIndex", {number(1)});
    // The fraction is dropped: 2.7 gives 2, whereas rounding would give 3, which lies past the two
    // sounds.
    call("@playSoundIndex", {number(2.7)});   // the second
    // Indexes count from 1, so 0 and 3 are the nearest values on either side of the valid range.
    for (double outside : {0.0, -1.0, 3.0}) call("@playSoundIndex", {number(outside)});
    EXPECT_EQ(playsOf(0), 1u);
    EXPECT_EQ(playsOf(1), 2u);

    // One stop ends both plays of the second sound, the one by reference and the one by index.
    call("@stopSound", {text("@sound:10000002")});
    EXPECT_EQ(playsOf(1), 0u);
    call("@stopSoundByIndex", {number(1)});
    EXPECT_EQ(playsOf(0), 0u);

    call("@playSoundIndex", {number(1)});
    call("@playSoundIndex", {number(2)});
    call("@stopAllSounds");
    EXPECT_EQ(playsOf(0) + playsOf(1), 0u);
}

TEST_F(KDSoundBuiltinsTest, PlayingAndWaitingWaitsTheSoundsLengthOrForeverWhenItLoops) {
    call("@playSoundIndexAndWait", {number(1)});
    uint32_t id = script->getId();
    // 55 frames are about 0.92 s, just short of the sound's second; the 10 after them bring it to
    // about 1.08 s.
    for (int i = 0; i < 55; ++i) runFrame();
    EXPECT_TRUE(waits(id));
    for (int i = 0; i < 10; ++i) runFrame();
    EXPECT_EQ(KDProcessor::findLive(id), nullptr);   // one second at 60 frames a second, then it ended

    sound(1)->loop = true;
    // The first script has ended by now, so the looping sound needs a fresh one to wait in.
    script = newScript();
    call("@playSoundAndWait", {text("@sound:10000002")});
    // 200 frames are over 3 s, more than three lengths of the sound, so a wait based on its length
    // would have ended.
    for (int i = 0; i < 200; ++i) runFrame();
    EXPECT_TRUE(waits(script->getId()));
}

TEST_F(KDSoundBuiltinsTest, TheVolumeIsLimitedAndReadAsAWholePercentage) {
    EXPECT_EQ(call("@getSoundVolume")->getNumber(), -100);   // not set yet: the settings' volume
    struct Case { double set; float volume; double read; };
    // 29 is stored as the float just below 0.29; times 100 that is 28.9999..., and reading back
    // drops the fraction, giving 28. The other two cases are limited to 0 and 100 before they are
    // stored.
    for (const Case& c : {Case{150, 1.0f, 100}, Case{-20, 0.0f, 0}, Case{29, 0.29f, 28}}) {
        call("@setSoundVolume", {number(c.set)});
        EXPECT_FLOAT_EQ(first(cat)->m_bgmVolume, c.volume) << c.set;
        EXPECT_FLOAT_EQ(first(cat)->m_effectVolume, c.volume) << c.set;
        EXPECT_EQ(call("@getSoundVolume")->getNumber(), c.read) << c.set;
    }
}

TEST_F(KDSoundBuiltinsTest, TheInstrumentIsStoredAsANameAChoiceKeyOrTheText) {
    call("@setInstrument", {text("10-flute")});
    EXPECT_EQ(first(cat)->m_instrument, "10-flute");
    KDValue* choice = KDValue::create()->setJson(nlohmann::json("06-cello"));
    call("@setInstrument", {choice});
    EXPECT_EQ(first(cat)->m_instrument, "06-cello");
    call("@setInstrument", {number(5)});
    EXPECT_EQ(first(cat)->m_instrument, "5");   // resolved only when a note plays

    call("@playNote", {number(60), number(1)});
    ASSERT_EQ(plays.size(), 1u);
    // The stored "5" becomes 05-bass here, and one beat at tempo 120 becomes the 0.50 seconds in
    // the file name.
    EXPECT_EQ(plays[0].first, KDSynthesizer::synthesizerCacheDirectory() + "/05-bass/60/0.50.wav");
}

TEST_F(KDSoundBuiltinsTest, NotesAndDrumsPlayAtTheTempo) {
    // At tempo 60 a beat is one second, so the 0.5 beats below are also 0.5 seconds.
    KDSynthesizerSettings::shared().setTempo(60);
    call("@loadNote", {number(64), number(0.5)});
    EXPECT_TRUE(KDSynthesizer::isNoteCached("01-piano", 64, 0.5f));
    EXPECT_TRUE(plays.empty());

    call("@playNote", {KDValue::create()->setJsonText(R"(["60", "64", "67"])"), number(0.5)});   // a chord
    // A chord makes one play for each note, in list order, so the last entry is pitch 67.
    ASSERT_EQ(plays.size(), 3u);
    EXPECT_EQ(plays[2].first, KDSynthesizer::synthesizerCacheDirectory() + "/01-piano/67/0.50.wav");

    call("@loadDrum", {text("13")});
    EXPECT_TRUE(KDSynthesizer::loadedEffects().count("drums/13-bongo.m4a"));
    call("@playDrum", {text("13-bongo"), number(50)});
    // The drum's volume is a percentage limited to 100: 50 gives a gain of 0.5 and 300 gives 1.0.
    call("@playDrum", {text("1"), number(300)});
    ASSERT_EQ(plays.size(), 5u);
    EXPECT_EQ(plays[3], std::make_pair(std::string("drums/13-bongo.m4a"), 0.5f));
    EXPECT_EQ(plays[4], std::make_pair(std::string("drums/01-snare.m4a"), 1.0f));
}

TEST_F(KDSoundBuiltinsTest, BeatsLastSixtySecondsOverTheTempoWithinTheirLimits) {
    struct Case { float tempo; double beats; double seconds; };
    // 200 beats last as long as 100 would (50 s), tempo 1000 counts as 500 (60 / 500 = 0.12 s),
    // tempo 5 counts as 20 (60 / 20 = 3 s), and negative beats last no time.
    for (const Case& c : {Case{120, 1, 0.5}, Case{120, 200, 50}, Case{1000, 1, 0.12}, Case{5, 1, 3},
                          Case{120, -2, 0}}) {
        // Written straight to the field, so the limits seen in the results are those beatLength
        // applies.
        KDSynthesizerSettings::shared().tempo = c.tempo;
        EXPECT_DOUBLE_EQ(KDSoundBuiltins::beatLength(c.beats), c.seconds) << c.tempo << " " << c.beats;
    }
}

TEST_F(KDSoundBuiltinsTest, ARestOfOneBeatAtTempo120WaitsTheBeatLessTheLeadTime) {
    // Without the music thread the rest is an ordinary wait of 0.47 s: 28.2 frames (a beat would be 30).
    call("@rest", {number(1)});
    uint32_t id = script->getId();
    for (int i = 0; i < 28; ++i) runFrame();
    EXPECT_TRUE(waits(id));
    runFrame();
    runFrame();
    EXPECT_EQ(KDProcessor::findLive(id), nullptr);

    // On the music thread it resumes on the tick after 470 ms: 484.375 ms after the start.
    script = newScript();
    double clockMs = 2'000'000;
    KDSynthesizer* synthesizer = KDSynthesizer::shared();
    synthesizer->setClock([&clockMs] { return clockMs; }, false);
    // The clock and this switch are set before start, so the rest below is put on the tick grid
    // instead of becoming a frame wait.
    KDSynthesizerSettings::shared().useMusicThread = true;
    synthesizer->start();
    call("@rest", {number(1)});
    id = script->getId();
    // At tempo 120 a tick is 15.625 ms. 470 ms is nearest to boundary 30 (468.75 ms), and the
    // event runs one tick later, at 31 × 15.625 = 484.375 ms, so 484.3 is still too early.
    synthesizer->scheduler().runDue(484.3);
    runFrame();
    EXPECT_TRUE(waits(id));
    synthesizer->scheduler().runDue(484.375);
    runFrame();
    EXPECT_FALSE(waits(id));
}

TEST_F(KDSoundBuiltinsTest, TheStopwatchCountsSecondsSinceItsReset) {
    call("@resetStopwatch");
    EXPECT_EQ(call("@stopwatch")->getNumber(), 0);
    clock += 2345;
    EXPECT_DOUBLE_EQ(call("@stopwatch")->getNumber(), 2.345);
    call("@resetStopwatch");
    EXPECT_EQ(call("@stopwatch")->getNumber(), 0);
}

TEST_F(KDSoundBuiltinsTest, IsCharacterComparesTheCharactersThatReferencesName) {
    KDCharacter* dog = sprite("[]", 1, 10000002);
    std::string catInstance = makeInstanceRef(first(cat)->getHandle());
    struct Case { std::string a, b; double same; };
    // References are compared by the character they lead to, whether through an instance or
    // directly. Texts that lead to none, such as "hello", "42" or the unknown id 99, count as the
    // same as each other but differ from a real character.
    for (const Case& c : {Case{catInstance, "@character:10000001", 1}, Case{"hello", "42", 1},
                          Case{catInstance, makeInstanceRef(first(dog)->getHandle()), 0},
                          Case{"@character:10000002", "plain", 0}, Case{"@character:99", "plain", 1}}) {
        EXPECT_EQ(call("@isCharacter", {text(c.a), text(c.b)})->getNumber(), c.same) << c.a << " " << c.b;
    }
}

TEST_F(KDSoundBuiltinsTest, SystemSoundEffectsPlayOnlyFilesOfTheResourcesProjectOrCaches) {
    Settings::getInstance()->volumeSE = 0.4f;
    call("@playSystemSoundEffect", {text("se/put.m4a")});
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].second, 0.4f);
    // A choice as a document or the palette gives it: the label "put" is shown, the path is its key.
    KDValue* chosen = KDValue::create();
    chosen->setInputType(KDInputType::SELECT);
    chosen->setChoices({{"se/put.m4a", "put"}, {"se/star.m4a", "star"}});
    chosen->setString("se/star.m4a");
    // Makes sure label and key differ here; a built-in that used the shown text would look for
    // "star" and play nothing.
    ASSERT_EQ(chosen->getText(), "star");
    call("@playSystemSoundEffect", {chosen});
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_NE(plays[1].first.find("se/star.m4a"), std::string::npos);
    // Takes the choice's play away again, so the count of 1 below stands for the first effect
    // alone.
    plays.pop_back();
    // An absolute path, one that climbs out of the resources, a missing file and a name without
    // its "se" folder add no play.
    for (const char* outside : {"/etc/passwd", "se/../../../../../../etc/passwd", "se/missing.m4a", "put.m4a"}) {
        call("@playSystemSoundEffect", {text(outside)});
    }
    EXPECT_EQ(plays.size(), 1u);
}

}  // namespace
