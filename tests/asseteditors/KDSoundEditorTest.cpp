/*
 * Drives the sound editor scene through whole jobs on real audio files: importing or recording a
 * sound, trimming it with the markers, saving, playing and deleting. A test usually opens the
 * scene, takes the editor of the current tab, hands it a file and lets it settle before looking at
 * the levels, the markers or the name. Saving then moves the result into the sound's folder, where
 * the tests check the voice file, the trimmed copy and the JSON cache of levels. Some of the work
 * is finished in later frames, so the tests step frames after a save or a tab change. A save can
 * also replace the editor, so its pointer is fetched again before further use.
 */
#include "SoundEditorFixture.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <mutex>

#include "asseteditors/KDVoiceJson.h"
#include "engine/2d/Label.h"
#include "engine/2d/MenuItemToggle.h"
#include "engine/2d/Sprite.h"
#include "engine/testing/SceneCapture.h"
#include <iostream>
#include "foundation/KDFileUtils.h"
#include "platform/KDCaptureDevices.h"
#include "platform/KDCaptureStream.h"
#include "support/LogCapture.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"

namespace {

// Failures are reported with EXPECT because ASSERT cannot be used in a function that returns a
// value. After a failed read or parse the test therefore goes on with whatever the cache holds,
// and the path or the text is in the message.
KDVoiceJson readCache(const std::string& path) {
    std::string text;
    KDVoiceJson cache;
    EXPECT_TRUE(KDFileUtils::readFile(path, text)) << path;
    EXPECT_TRUE(KDVoiceJson::parse(text, cache)) << text;
    return cache;
}

// An input that gives a quiet tone as fast as it is read.
class ToneStream : public KDCaptureStream {
public:
    int read(int16_t* out, int frames) override {
        // A square wave that changes sign every 50 frames: positions 0 to 49 give -8000, 50 to 99
        // give 8000. The position runs on from one read to the next, so the wave has no break
        // where two reads meet.
        for (int i = 0; i < frames; ++i) out[i] = static_cast<int16_t>(((position++ / 50) % 2) ? 8000 : -8000);
        // Each request is filled completely and without waiting, so a recording never runs short
        // of input.
        return frames;
    }
    long position = 0;
};

// Offers one microphone by default. open ignores both arguments and gives a new stream that starts
// at position 0. A test can empty the list of names to act as a computer without a microphone.
class ToneDevices : public KDCaptureDevices {
public:
    std::vector<std::string> deviceNames() override { return names; }
    std::unique_ptr<KDCaptureStream> open(const std::string&, int) override { return std::make_unique<ToneStream>(); }
    std::vector<std::string> names = {"Test Microphone"};
};

}  // namespace

TEST_F(SoundEditorFixture, ACharacterWithoutSoundsGetsOneEmptyTab) {
    SoundEditorScene* scene = open();
    ASSERT_NE(scene, nullptr);
    // The character came without sounds; opening the scene added this one, so that there is
    // something for the tab to show.
    ASSERT_EQ(character->sounds.size(), 1u);
    EXPECT_FALSE(character->sounds.front()->hasFile());
    EXPECT_EQ(character->sounds.front()->getFolder(), sounds + "10000001");
    ASSERT_EQ(scene->getTabLayer()->items.size(), 1u);
    KDSoundEditor* editor = editorOf(scene);
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->isModified());
    EXPECT_TRUE(editor->isIdle());
    // Nothing to play, nothing to save; no markers on a sound without length.
    EXPECT_FALSE(editor->getButtonByTag(KDSoundEditor::PLAY_TAG)->enabled);
    EXPECT_FALSE(editor->getButtonByTag(KDSoundEditor::OK_TAG)->enabled);
    EXPECT_TRUE(editor->getButtonByTag(KDSoundEditor::RECORD_TAG)->enabled);
    EXPECT_FALSE(editor->startMarker->isVisible());
    // "+" while a sound is empty is refused.
    EXPECT_EQ(scene->addTab(), nullptr);
    // The refusal is told in a dialog. The null result alone does not mean a refusal, as addTab
    // also returns null when it has to save first.
    EXPECT_NE(scene->primaryDialog, nullptr);
    EXPECT_EQ(character->sounds.size(), 1u);
}

TEST_F(SoundEditorFixture, ImportsEachAudioFormatAndSavesItAsTheVoice) {
    struct Case {
        const char* file;
        const char* voice;
    };
    // The saved file is called voice whatever the import was called, and its ending is in lower
    // case: "Bell.MP3" becomes "voice.mp3".
    for (const Case& c : {Case{"drum.wav", "voice.wav"}, Case{"Bell.MP3", "voice.mp3"}, Case{"song.m4a", "voice.m4a"},
                          Case{"LOUD.WAV", "voice.wav"}}) {
        SCOPED_TRACE(c.file);
        const std::string source = makeSound(c.file, 1.5);
        ASSERT_FALSE(source.empty()) << "ffmpeg could not make " << c.file;
        // Each round needs a fresh sound. With the one from the round before, the default name
        // would be gone and the import would not take over the file's name.
        character->clearSounds();
        SoundEditorScene* scene = open();
        ASSERT_NE(scene, nullptr);
        KDSoundEditor* editor = editorOf(scene);
        ASSERT_NE(editor, nullptr);
        KDSound* sound = character->sounds.front();

        // Import takes its path from this answer of the file dialog, so it is set before the tap.
        dialogs.chosen = source;
        editor->onButtonTapped(editor->getButtonByTag(KDSoundEditor::IMPORT_TAG));
        ASSERT_TRUE(settle(editor));
        EXPECT_TRUE(editor->isModified());
        // MP3 and AAC encoders pad the sound with a little silence, so the length is near 1.5 s
        // but not exact.
        EXPECT_NEAR(editor->duration, 1.5, 0.1);
        EXPECT_EQ(sound->getName(), c.file);   // a sound with its default name takes the file's name
        // The number of levels does not depend on the length: here each stands for 1.5 s / 500 = 3
        // ms, for a sound of 10 s it would be 20 ms.
        EXPECT_EQ(editor->samples.size(), 500u);

        ASSERT_TRUE(editor->save());
        frames(2);
        EXPECT_EQ(sound->getVoicePath(), sound->getFolder() + "/" + c.voice);
        EXPECT_TRUE(KDFileUtils::isFileExist(sound->getVoicePath()));
        // An untrimmed sound has no edited copy. Its times are 0 and -1, where -1 means up to the
        // end of the file.
        EXPECT_FALSE(KDFileUtils::isFileExist(sound->getEditedVoicePath()));
        EXPECT_EQ(sound->startTime, 0.0f);
        EXPECT_EQ(sound->endTime, -1.0f);
        EXPECT_NEAR(sound->getOriginalDuration(), 1.5, 0.1);
        const KDVoiceJson cache = readCache(sound->getJsonPath());
        EXPECT_TRUE(cache.decoded);
        EXPECT_EQ(cache.samples.size(), 500u);
        // Rules out a decode that gave the right number of levels but only silence.
        EXPECT_GT(cache.largest, 1000.0f);
        // Takes this round's scene down before the next round opens its own.
        engine::Director::getInstance()->popToRootScene();
        frames(2);
    }
}

TEST_F(SoundEditorFixture, RefusesFilesThatAreNotSounds) {
    SoundEditorScene* scene = open();
    KDSoundEditor* editor = editorOf(scene);
    ASSERT_NE(editor, nullptr);
    const std::string wav = makeSound("real.wav", 1.0);
    // Each file is a copy of the same valid WAV, so nothing but its name can cause the refusal. In
    // "voice.wav.exe" the last ending counts, not the ".wav" before it.
    for (const char* name : {"real.ogg", "notes.txt", "picture.png", "voice.wav.exe"}) {
        SCOPED_TRACE(name);
        const std::string path = scratch + "/media/" + name;
        std::filesystem::copy_file(wav, path, std::filesystem::copy_options::overwrite_existing);
        editor->onPickFile(path);
        EXPECT_FALSE(editor->isModified());
        EXPECT_TRUE(editor->newSourcePath.empty());
        EXPECT_TRUE(character->sounds.front()->hasDefaultName());
        ASSERT_NE(editor->primaryDialog, nullptr);   // the child is told
        // Closed in each round so that the next check sees a new dialog, and so that the check for
        // no dialog after the loop means something.
        editor->closeDialog();
    }
    editor->onPickFile("");   // a cancelled dialog
    // Unlike a file of the wrong kind, an empty path and a missing file are passed over without a
    // dialog.
    editor->onPickFile(scratch + "/media/missing.wav");
    EXPECT_FALSE(editor->isModified());
    EXPECT_EQ(editor->primaryDialog, nullptr);
}

// The waveform is 500 units wide, so 10 s make 50 units a second. The times expected below follow
// from that: 200 / 50 = 4 s and 225 / 50 = 4.5 s.
TEST_F(SoundEditorFixture, MarkersTrimTheSavedSoundAndReopenWhereTheyWere) {
    const std::string source = makeSound("ten.wav", 10.0);
    SoundEditorScene* scene = open();
    KDSoundEditor* editor = editorOf(scene);
    ASSERT_NE(editor, nullptr);
    editor->onPickFile(source);
    ASSERT_TRUE(settle(editor));
    ASSERT_TRUE(editor->startMarker->isVisible());

    // Start marker to 4 s (x 200), end marker so that the selection ends at 4.5 s (x 225).
    const engine::Vec2 startTab = editor->startMarker->getPosition() + engine::Vec2(10, 40);
    ASSERT_TRUE(editor->beginMarkerDrag(startTab + engine::Vec2(25, 0)));   // beside the tab still grabs it
    // The marker goes to the x of the drag point itself; the distance from the marker at which it
    // was grabbed is not kept.
    editor->moveMarkerDrag(engine::Vec2(200, -40));
    editor->endMarkerDrag();
    const engine::Vec2 endTab = editor->endMarker->getPosition() + engine::Vec2(10, 40);
    ASSERT_TRUE(editor->beginMarkerDrag(endTab));
    // The selection ends at the right edge of the end marker, so x 205 plus the marker's width
    // gives 225.
    editor->moveMarkerDrag(engine::Vec2(205, -200));
    editor->endMarkerDrag();
    EXPECT_NEAR(editor->getStartTime(), 4.0, 1e-4);
    EXPECT_NEAR(editor->getEndTime(), 4.5, 1e-4);
    // The length of the selection, not a place in the file: 4.5 - 4.0 = 0.5 s, which is 50 in the
    // hundredths field.
    EXPECT_EQ(editor->playbackLabel->getString(), "00:00:50");
    // Away from both markers nothing is grabbed.
    EXPECT_FALSE(editor->beginMarkerDrag(engine::Vec2(400, -125)));

    KDSound* sound = character->sounds.front();
    editor->setName("the editor before the save");
    ASSERT_TRUE(editor->save());
    frames(2);
    EXPECT_NEAR(sound->startTime, 4.0, 1e-4);
    EXPECT_NEAR(sound->endTime, 4.5, 1e-4);
    ASSERT_TRUE(KDFileUtils::isFileExist(sound->getEditedVoicePath()));
    // The edited copy holds just the selection, while the full voice stays beside it so that the
    // markers can be moved out again later.
    EXPECT_NEAR(PlatformFunctions::audioDuration(sound->getEditedVoicePath()), 0.5, 0.1);
    const KDVoiceJson cache = readCache(sound->getJsonPath());
    EXPECT_TRUE(cache.decoded);
    EXPECT_EQ(cache.samples.size(), 500u);

    // A new editor for the sound opens with the markers where they were, from the cache. The old one is
    // freed by then, so its address may be the new one's: the name given to the old one tells them apart.
    scene->getTabLayer()->layoutTabs();
    KDSoundEditor* reopened = editorOf(scene);
    ASSERT_NE(reopened, nullptr);
    ASSERT_NE(reopened->getName(), "the editor before the save");
    ASSERT_TRUE(settle(reopened));
    // The tolerance is one unit of the waveform: 10 s / 500 = 0.02 s.
    EXPECT_NEAR(reopened->getStartTime(), 4.0, 0.02);
    EXPECT_NEAR(reopened->getEndTime(), 4.5, 0.02);
    EXPECT_EQ(reopened->samples, cache.samples);
    EXPECT_FALSE(reopened->isModified());

    // Markers back at both ends: the trimmed copy goes and the whole sound plays again.
    reopened->setStartTime(0);
    reopened->setEndTime(-1);
    // Marked by hand, so that save has a change to write whatever the two setters do about it
    // themselves.
    reopened->setModified(true);
    ASSERT_TRUE(reopened->save());
    frames(2);
    EXPECT_FALSE(KDFileUtils::isFileExist(sound->getEditedVoicePath()));
    EXPECT_EQ(sound->startTime, 0.0f);
    EXPECT_EQ(sound->endTime, -1.0f);
}

// At 2 s one second is 250 units. The markers may come as close as one unit but not meet, so the
// selection never becomes empty.
TEST_F(SoundEditorFixture, MarkersNeverCross) {
    const std::string source = makeSound("two.wav", 2.0);
    SoundEditorScene* scene = open();
    KDSoundEditor* editor = editorOf(scene);
    editor->onPickFile(source);
    ASSERT_TRUE(settle(editor));
    editor->setEndTime(1.0);   // end position 250
    ASSERT_TRUE(editor->beginMarkerDrag(editor->startMarker->getPosition() + engine::Vec2(10, 40)));
    // Far beyond the end marker: the start marker stops at 249, one unit before the selection's
    // end at 250.
    editor->moveMarkerDrag(engine::Vec2(480, -40));
    editor->endMarkerDrag();
    EXPECT_FLOAT_EQ(editor->startMarker->getPositionX(), 249);
    editor->setStartTime(1.0);
    ASSERT_TRUE(editor->beginMarkerDrag(editor->endMarker->getPosition() + engine::Vec2(10, 40)));
    // The other way round: with the start at 250, the right edge of the end marker stops at 251,
    // even for a point left of the waveform.
    editor->moveMarkerDrag(engine::Vec2(-30, -200));
    editor->endMarkerDrag();
    EXPECT_FLOAT_EQ(editor->endMarker->getPositionX() + KDSoundEditor::kMarkerWidth, 251);
    // The playhead stays inside the selection.
    EXPECT_FALSE(editor->setPlaybackPosition(0.1f));
    EXPECT_FLOAT_EQ(editor->playhead->getPositionX(), 250);
    EXPECT_TRUE(editor->setPlaybackPosition(1.9f));
}

TEST_F(SoundEditorFixture, AFailedTrimKeepsTheOldTimesAndDropsAStaleTrim) {
    SoundEditorScene* scene = open();
    KDSoundEditor* editor = editorOf(scene);
    KDSound* sound = character->sounds.front();
    std::filesystem::create_directories(sound->getFolder());
    // Plain text under the name of the voice makes the trim fail. The temporary stream closes at
    // the end of the statement, so the text is on disk before the editor needs it.
    std::ofstream(sound->getVoicePath()) << "not a sound";
    std::ofstream(sound->getEditedVoicePath()) << "left from an older voice";
    // The length is set directly because no decoder could get one from this file, and without it
    // the times would have no scale.
    editor->setDuration(2.0f);
    editor->setStartTime(0.5f);
    editor->setEndTime(1.0f);
    editor->setModified(true);

    // A failed trim does not fail the save: it returns true, but the sound falls back to its whole
    // length.
    ASSERT_TRUE(editor->save());
    EXPECT_EQ(sound->startTime, 0.0f);
    EXPECT_EQ(sound->endTime, -1.0f);
    // The old copy must go too. It belongs to another voice and would otherwise be taken for the
    // trimmed form of this one.
    EXPECT_FALSE(KDFileUtils::isFileExist(sound->getEditedVoicePath()));
    // The trim is written under this hidden name first, and a failure must not leave it in the
    // folder.
    EXPECT_FALSE(KDFileUtils::isFileExist(sound->getFolder() + "/.voice_edited-trim.m4a"));
    EXPECT_NE(editor->alertDialog, nullptr);    // the child sees the failure
    EXPECT_FLOAT_EQ(editor->getStartTime(), 0.0f);   // and the markers show what was kept
    EXPECT_FALSE(editor->isModified());
    EXPECT_TRUE(KDFileUtils::isFileExist(sound->getVoicePath()));
}

TEST_F(SoundEditorFixture, AFailedCopyLeavesTheOldSound) {
    const std::string first = makeSound("first.wav", 1.0);
    SoundEditorScene* scene = open();
    KDSoundEditor* editor = editorOf(scene);
    KDSound* sound = character->sounds.front();
    editor->onPickFile(first);
    ASSERT_TRUE(settle(editor));
    ASSERT_TRUE(editor->save());
    frames(2);
    const std::string saved = sound->getVoicePath();
    // Size and path are noted now, to show later that the failed save did not touch the first
    // voice.
    const uintmax_t size = std::filesystem::file_size(saved);

    // The save may have replaced the editor, so the pointer from before is not used again.
    editor = editorOf(scene);
    const std::string second = makeSound("second.mp3", 2.0);
    editor->onPickFile(second);
    ASSERT_TRUE(settle(editor));
    // A folder standing where the new voice file would go: the copy cannot be renamed over it.
    std::filesystem::create_directories(sound->getFolder() + "/voice.mp3/in-the-way");
    const bool saves = editor->save();
    EXPECT_FALSE(saves);
    // Still modified, so the import is not lost and can be saved again.
    EXPECT_TRUE(editor->isModified());
    EXPECT_EQ(sound->getVoicePath(), saved);
    EXPECT_EQ(std::filesystem::file_size(saved), size);
    EXPECT_NE(editor->alertDialog, nullptr);
    // The first voice, its cache and the folder in the way may be here. Any other name would be a
    // half-finished copy that the failed save forgot.
    for (const auto& entry : std::filesystem::directory_iterator(sound->getFolder())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "voice.wav" || name == "voice.json" || name == "voice.mp3") << "left behind: " << name;
    }
    // Closing the scene with the alert still open takes the alert with it.
}

TEST_F(SoundEditorFixture, RecordingMakesAFileOfTheRecordedLength) {
    ToneDevices devices;
    // The devices are handed over by address and live on this test's stack, so the recording has
    // to be over before the test returns.
    PlatformFunctions::setCaptureDevices(&devices);
    PlatformFunctions::setVoiceRecordingLimit(1.0);
    SoundEditorScene* scene = open();
    KDSoundEditor* editor = editorOf(scene);
    ASSERT_NE(editor, nullptr);
    editor->onButtonTapped(editor->getButtonByTag(KDSoundEditor::RECORD_TAG));
    EXPECT_TRUE(editor->recording);
    EXPECT_FALSE(editor->isIdle());
    // While it records, Stop is the way out: OK is off, so an unfinished recording cannot be
    // saved.
    EXPECT_TRUE(editor->getButtonByTag(KDSoundEditor::STOP_TAG)->enabled);
    EXPECT_FALSE(editor->getButtonByTag(KDSoundEditor::OK_TAG)->enabled);
    // The limit ends the recording by itself; then the editor behaves as after Stop.
    ASSERT_TRUE(testing_support::stepFramesUntil([editor] { return !editor->recording; }));
    ASSERT_TRUE(settle(editor));
    PlatformFunctions::stopVoiceRecording();
    // The recording goes through the same path as an import: its file becomes the new source, and
    // save puts it into the sound's folder.
    EXPECT_EQ(editor->newSourcePath, KDSoundEditor::recordingPath());
    EXPECT_NEAR(editor->duration, 1.0, 0.1);
    EXPECT_TRUE(editor->isModified());
    EXPECT_FALSE(editor->sourceUnchanged);

    KDSound* sound = character->sounds.front();
    ASSERT_TRUE(editor->save());
    frames(2);
    // Recordings are stored as M4A, so the voice file gets that ending.
    EXPECT_EQ(sound->getVoicePath(), sound->getFolder() + "/voice.m4a");
    EXPECT_NEAR(PlatformFunctions::audioDuration(sound->getVoicePath()), 1.0, 0.1);
    EXPECT_GT(sound->updatedAt, 0);   // a replaced sound is stamped
}

TEST_F(SoundEditorFixture, RecordingWithoutAnInputLeavesTheEditorIdle) {
    // OpenAL's null driver (the tests' audio) offers no capture device.
    const char* drivers = std::getenv("ALSOFT_DRIVERS");
    // The null check comes first, because making a std::string from a null pointer is undefined.
    if (drivers == nullptr || std::string(drivers) != "null") GTEST_SKIP() << "needs ALSOFT_DRIVERS=null";
    // Null instead of a list of devices leaves the recorder with what OpenAL itself offers.
    PlatformFunctions::setCaptureDevices(nullptr);
    PlatformFunctions::setVoiceRecordingLimit(1.0);
    SoundEditorScene* scene = open();
    KDSoundEditor* editor = editorOf(scene);
    // Called directly and not by tapping Record, so the failure comes from the recorder and not
    // from the button's handling.
    editor->startRecording();
    ASSERT_TRUE(testing_support::stepFramesUntil([editor] { return !editor->recording; }));
    EXPECT_TRUE(editor->newSourcePath.empty());
    EXPECT_EQ(editor->duration, 0.0f);
    EXPECT_TRUE(editor->isIdle());
}

TEST_F(SoundEditorFixture, ClosingTheSceneWhileRecordingStopsIt) {
    ToneDevices devices;
    PlatformFunctions::setCaptureDevices(&devices);
    // Listens from before the recording starts, so the message cannot be missed.
    LogCapture log;
    KDSoundEditor* editor = editorOf(open());
    editor->startRecording();
    // The editor goes down with its scene, so its pointer must not be used from here on. That is
    // why the wait below watches the log and not the editor's recording flag.
    engine::Director::getInstance()->replaceScene(engine::Scene::create());
    // The recording stops (within the 300 s limit) and its report finds no editor.
    ASSERT_TRUE(testing_support::stepFramesUntil([&log] { return log.contains("recording ended after its editor closed"); }));
    EXPECT_FALSE(PlatformFunctions::isVoiceRecording());
}

TEST_F(SoundEditorFixture, SwitchesAndIconFollowTheSoundsSettings) {
    const std::string source = makeSound("tune.wav", 1.0);
    SoundEditorScene* scene = open();
    KDSoundEditor* editor = editorOf(scene);
    editor->onPickFile(source);
    ASSERT_TRUE(settle(editor));
    KDSound* sound = character->sounds.front();
    engine::MenuItemToggle* loop = editor->getToggleByTag(KDSoundEditor::LOOP_TAG);
    // Looping belongs to background music. A new sound is an effect, so the switch starts
    // disabled.
    EXPECT_FALSE(loop->isEnabled());
    int iconChanges = 0;
    editor->iconChangedCallback = [&iconChanges] { ++iconChanges; };
    editor->onToggleTapped(editor->getToggleByTag(KDSoundEditor::BGM_TAG));
    EXPECT_TRUE(sound->isBGM);
    EXPECT_TRUE(loop->isEnabled());
    editor->onToggleTapped(loop);
    EXPECT_TRUE(sound->loop);
    editor->onToggleTapped(editor->getToggleByTag(KDSoundEditor::EFFECT_TAG));
    EXPECT_FALSE(sound->isBGM);
    EXPECT_TRUE(sound->loop);   // kept for when it is music again
    EXPECT_FALSE(loop->isEnabled());
    // One call for each tap: music, loop and effect.
    EXPECT_EQ(iconChanges, 3);
    EXPECT_TRUE(editor->isModified());   // only the import: switches change the sound, not its files
}

TEST_F(SoundEditorFixture, RenamingToNothingGivesTheDefaultName) {
    SoundEditorScene* scene = open();
    KDSoundEditor* editor = editorOf(scene);
    KDSound* sound = character->sounds.front();
    editor->renameSound("Meow");
    EXPECT_EQ(sound->getName(), "Meow");
    editor->renameSound("");
    // An empty name is not stored as such; the sound falls back to its default name.
    EXPECT_EQ(sound->getName(), sound->getDefaultName());
    // An import keeps a name of the sound's own.
    editor->renameSound("Meow");
    // Differs from an import into a sound with its default name, which takes the file's name.
    editor->onPickFile(makeSound("other.wav", 0.5));
    ASSERT_TRUE(settle(editor));
    EXPECT_EQ(sound->getName(), "Meow");
}

TEST_F(SoundEditorFixture, SwitchingTabsSavesTheModifiedSoundFirst) {
    const std::string one = makeSound("one.wav", 1.0);
    const std::string two = makeSound("two.wav", 1.0);
    SoundEditorScene* scene = open();
    KDSoundEditor* editor = editorOf(scene);
    editor->onPickFile(one);
    ASSERT_TRUE(settle(editor));
    // "+" saves the modified sound first and adds the tab when the save is done.
    EXPECT_EQ(scene->addTab(), nullptr);
    frames(3);
    ASSERT_EQ(character->sounds.size(), 2u);
    EXPECT_TRUE(KDFileUtils::isFileExist(character->sounds[0]->getVoicePath()));
    KDTabLayer* tabs = scene->getTabLayer();
    EXPECT_EQ(tabs->selectedItem, tabs->items[1]);

    editor = editorOf(scene);
    editor->onPickFile(two);
    ASSERT_TRUE(settle(editor));
    // The tab bar's selection is set first, as a tap would leave it; selectTab then acts on it.
    tabs->selectedItem = tabs->items[0];
    EXPECT_FALSE(scene->selectTab());   // shown once the save is done
    frames(3);
    // The second sound was the modified one, so it is the one that must be on disk after leaving
    // its tab.
    EXPECT_TRUE(KDFileUtils::isFileExist(character->sounds[1]->getVoicePath()));
    EXPECT_EQ(tabs->selectedItem, tabs->items[0]);
}

TEST_F(SoundEditorFixture, DeletingTheLastSoundLeavesANewEmptyOne) {
    const std::string source = makeSound("gone.wav", 0.5);
    SoundEditorScene* scene = open();
    KDSoundEditor* editor = editorOf(scene);
    editor->onPickFile(source);
    ASSERT_TRUE(settle(editor));
    ASSERT_TRUE(editor->save());
    frames(2);
    // The path is copied now, because the sound it comes from is gone after the delete.
    const std::string folder = character->sounds.front()->getFolder();
    ASSERT_TRUE(std::filesystem::exists(folder));
    editor = editorOf(scene);
    editor->deleteCallback();
    frames(2);
    EXPECT_FALSE(std::filesystem::exists(folder));
    // The count is 1 again, but this is a new sound without a file: the scene does not stay
    // without a tab.
    ASSERT_EQ(character->sounds.size(), 1u);
    EXPECT_FALSE(character->sounds.front()->hasFile());
    ASSERT_EQ(scene->getTabLayer()->items.size(), 1u);
    EXPECT_NE(editorOf(scene), nullptr);
}

TEST_F(SoundEditorFixture, BackWithChangesAsksFirst) {
    const std::string source = makeSound("keep.wav", 0.5);
    SoundEditorScene* scene = open();
    KDSoundEditor* editor = editorOf(scene);
    editor->onPickFile(source);
    ASSERT_TRUE(settle(editor));
    // Counted before Back, so that dialogs opened earlier in the test do not matter.
    const size_t before = openDialogs.size();
    scene->onBack();
    EXPECT_EQ(openDialogs.size(), before + 1);
    // Asking must not close anything yet: the scene keeps running until there is an answer.
    EXPECT_EQ(KDBaseScene::getRunningScene(), scene);
}

TEST_F(SoundEditorFixture, TheEditorShowsTheWaveformWithTheSelectionLit) {
    engine::SceneCapture capture(1600, 862);
    ASSERT_TRUE(capture.isValid());
    const std::string source = makeSound("look.wav", 2.0);
    SoundEditorScene* scene = open();
    KDSoundEditor* editor = editorOf(scene);
    editor->onPickFile(source);
    ASSERT_TRUE(settle(editor));
    // With 2 s over 500 units the selection runs from x 125 to 375. The points tested below are x
    // 250, inside it, and x 60, outside.
    editor->setStartTime(0.5f);
    editor->setEndTime(1.5f);
    frames(2);
    ASSERT_TRUE(capture.grab());
    // Written to disk and named in the output so that a person can look at the picture too.
    const std::string picture = scratch + "/sound-editor.png";
    ASSERT_TRUE(capture.writePNG(picture));
    std::cout << "sound editor: " << picture << "\n";

    // The waveform's centre inside the selection is the waveform's green; outside it the shade greys it.
    auto designOf = [editor](float x, float y) {
        // Points are given in the waveform's own coordinates and converted, so the test does not
        // depend on where the editor stands on the screen.
        return editor->waveformArea->container->convertToWorldSpace(engine::Vec2(x, y));
    };
    const engine::Color4B lit = capture.pixelAtPoint(designOf(250, -125));
    EXPECT_GT(lit.g, 150) << int(lit.r) << "," << int(lit.g) << "," << int(lit.b);
    EXPECT_LT(lit.r, 80);
    const engine::Color4B shaded = capture.pixelAtPoint(designOf(60, -125));
    // Compared with the lit pixel and not with a fixed number, so the strength of the shade may
    // change without breaking the test.
    EXPECT_LT(shaded.g, lit.g);
}

TEST_F(SoundEditorFixture, NoLevelsFlatLevelsAndBrokenRangesDrawOnlyTheCentreLine) {
    engine::SceneCapture capture(1600, 862);
    ASSERT_TRUE(capture.isValid());
    KDSoundEditor* editor = editorOf(open());
    ASSERT_TRUE(settle(editor));
    auto pixel = [editor, &capture](float x, float y) {
        return capture.pixelAtPoint(editor->waveformArea->container->convertToWorldSpace(engine::Vec2(x, y)));
    };
    auto green = [](const engine::Color4B& c) { return c.g > 150 && c.r < 80; };
    std::vector<float> loud(500, 10000.0f);
    // One level at 0 makes the data really span the range 0 to 10000 that is passed with it. The
    // level at the tested x stays at the full 10000.
    loud[0] = 0.0f;
    const std::vector<float> flat(500, 1200.0f);
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        const std::vector<float>* levels;
        float smallest, largest;
        bool bars;
    };
    // The loud case shows that the tested pixel does turn green when bars are drawn; without it
    // the other cases would prove nothing. A flat range has a width of 0 to divide by, an infinite
    // one cannot be scaled to, and a NaN makes every ordering comparison false, so a simple test
    // of smallest against largest can miss it.
    for (const Case& c : {Case{"loud", &loud, 0.0f, 10000.0f, true}, Case{"no levels", nullptr, 0.0f, 0.0f, false},
                          Case{"flat", &flat, 1200.0f, 1200.0f, false},
                          Case{"infinite range", &loud, 0.0f, infinity, false},
                          Case{"not a number", &loud, std::nanf(""), 10000.0f, false}}) {
        SCOPED_TRACE(c.what);
        editor->drawWaveform(c.levels ? c.levels->data() : nullptr, c.levels ? c.levels->size() : 0, c.smallest,
                             c.largest);
        frames(1);
        ASSERT_TRUE(capture.grab());
        EXPECT_TRUE(green(pixel(250, -125)));   // the centre line
        // 65 units above the centre line, where only a tall bar reaches.
        EXPECT_EQ(green(pixel(250, -60)), c.bars);
    }
}

TEST_F(SoundEditorFixture, OkWithTheOnlySoundClosesTheEditorAfterSaving) {
    // A plain scene lies below the editor's, so that closing the editor has somewhere to return
    // to.
    engine::Director::getInstance()->runWithScene(engine::Scene::create());
    frames(1);
    const std::string source = makeSound("only.wav", 0.5);
    engine::Director::getInstance()->pushScene(SoundEditorScene::createScene(character, sounds));
    frames(2);
    auto* scene = dynamic_cast<SoundEditorScene*>(KDBaseScene::getRunningScene());
    KDSoundEditor* editor = editorOf(scene);
    editor->onPickFile(source);
    ASSERT_TRUE(settle(editor));
    editor->onButtonTapped(editor->getButtonByTag(KDSoundEditor::OK_TAG));
    // Checked before any frame is stepped: the tap puts up the busy dialog, and the scene closes
    // in a later frame.
    EXPECT_NE(editor->busyDialog, nullptr);   // "Saving"
    // The plain scene at the bottom is no KDBaseScene, so null here means that the editor's scene
    // has been closed.
    ASSERT_TRUE(testing_support::stepFramesUntil([] { return KDBaseScene::getRunningScene() == nullptr; }));
    EXPECT_TRUE(KDFileUtils::isFileExist(character->sounds.front()->getVoicePath()));
}

TEST_F(SoundEditorFixture, PlayPlaysTheSelectionAndComesBackToItsStart) {
    const std::string source = makeSound("short.wav", 1.0);
    SoundEditorScene* scene = open();
    KDSoundEditor* editor = editorOf(scene);
    editor->onPickFile(source);
    ASSERT_TRUE(settle(editor));
    editor->setEndTime(0.3f);
    editor->onButtonTapped(editor->getButtonByTag(KDSoundEditor::PLAY_TAG));
    // Playback may begin some frames after the tap, so the test waits for it before looking at the
    // buttons.
    ASSERT_TRUE(testing_support::stepFramesUntil([editor] { return editor->playing; }));
    EXPECT_FALSE(editor->getButtonByTag(KDSoundEditor::RECORD_TAG)->enabled);
    EXPECT_TRUE(editor->getButtonByTag(KDSoundEditor::STOP_TAG)->enabled);
    EXPECT_FALSE(editor->startMarker->isVisible());
    // The end marker stops it; an effect plays once.
    ASSERT_TRUE(testing_support::stepFramesUntil([editor] { return !editor->playing; }));
    // A few more frames, in which a wrongly repeated effect would start again.
    frames(3);
    EXPECT_FALSE(editor->playing);
    EXPECT_FLOAT_EQ(editor->playhead->getPositionX(), editor->startMarker->getPositionX());
    EXPECT_TRUE(editor->startMarker->isVisible());

    // Looping music plays again until Stop.
    editor->setBgm(true);
    editor->setLoop(true);
    editor->play();
    // Playing goes off between two rounds of the loop. Seeing it on, off and on again proves a
    // second round and not one long first one.
    ASSERT_TRUE(testing_support::stepFramesUntil([editor] { return editor->playing; }));
    ASSERT_TRUE(testing_support::stepFramesUntil([editor] { return !editor->playing; }));
    ASSERT_TRUE(testing_support::stepFramesUntil([editor] { return editor->playing; }));   // again
    editor->onButtonTapped(editor->getButtonByTag(KDSoundEditor::STOP_TAG));
    frames(3);
    EXPECT_FALSE(editor->playing);
    // Time enough for a restart that was already due when Stop was tapped; Stop has to cancel that
    // as well.
    frames(30);
    EXPECT_FALSE(editor->playing);
}

TEST_F(SoundEditorFixture, AProtectedSoundCannotBeRecordedOverImportedOrTrimmed) {
    const std::string source = makeSound("kept.wav", 1.0);
    KDSound* sound = KDSound::createNew(sounds);
    // The sound is built by hand, with its file and its protection in place before the scene
    // opens, because the editor sets up its buttons and levels from them.
    std::filesystem::create_directories(sound->getFolder());
    std::filesystem::copy_file(source, sound->getVoicePath());
    sound->isProtected = true;
    character->addSound(sound);
    SoundEditorScene* scene = open();
    KDSoundEditor* editor = editorOf(scene);
    ASSERT_TRUE(settle(editor));
    EXPECT_FALSE(editor->getButtonByTag(KDSoundEditor::RECORD_TAG)->enabled);
    EXPECT_FALSE(editor->getButtonByTag(KDSoundEditor::IMPORT_TAG)->enabled);
    EXPECT_TRUE(editor->getButtonByTag(KDSoundEditor::PLAY_TAG)->enabled);
    EXPECT_FALSE(editor->startMarker->isVisible());
    // The marker is hidden but still has a position, so a drag at that very place has to be
    // refused too.
    EXPECT_FALSE(editor->beginMarkerDrag(editor->startMarker->getPosition() + engine::Vec2(10, 40)));
    // Its levels were decoded and cached at once.
    EXPECT_TRUE(readCache(sound->getJsonPath()).decoded);
}

TEST_F(SoundEditorFixture, RecordWithoutAMicrophoneSaysSoAndChangesNothing) {
    ToneDevices devices;
    devices.names.clear();
    PlatformFunctions::setCaptureDevices(&devices);
    KDSoundEditor* editor = editorOf(open());
    ASSERT_NE(editor, nullptr);
    editor->onButtonTapped(editor->getButtonByTag(KDSoundEditor::RECORD_TAG));
    // Some frames pass first, so that a recording that starts late would be noticed.
    frames(10);
    EXPECT_FALSE(editor->recording);
    EXPECT_NE(editor->primaryDialog, nullptr);   // the child is told
    // With nothing recorded there is no change and no new source, so OK stays off and the sound is
    // as it was.
    EXPECT_FALSE(editor->isModified());
    EXPECT_FALSE(editor->getButtonByTag(KDSoundEditor::OK_TAG)->enabled);
    EXPECT_TRUE(editor->newSourcePath.empty());
    EXPECT_TRUE(editor->isIdle());
}
