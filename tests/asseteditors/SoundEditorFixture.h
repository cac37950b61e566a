// SoundEditorFixture: the asset editors' headless window (support/HeadlessEditorWindow.h), a scratch folder
// holding the documents, caches and a project's sounds folder, a character to edit, the test's own file
// dialog, and sound files made at test time (WAV written directly, other formats through ffmpeg). Workers'
// results are waited for by stepping frames.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "asseteditors/KDSoundEditor.h"
#include "asseteditors/SoundEditorScene.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "foundation/KDObject.h"
#include "model/KDCharacter.h"
#include "model/KDSound.h"
#include "platform/PlatformFunctions.h"
#include "support/FakePlatformServices.h"
#include "support/FrameStepping.h"
#include "support/HeadlessEditorWindow.h"
#include "support/MediaFixtures.h"
#include "ui/KDBaseScene.h"
#include "ui/KDTabLayer.h"

class SoundEditorFixture : public ::testing::Test, protected testing_support::HeadlessEditorWindow {
protected:
    void SetUp() override {
        ASSERT_TRUE(HeadlessEditorWindow::open());
        sounds = scratch + "/project/sounds/";
        std::filesystem::create_directories(sounds);
        std::filesystem::create_directories(scratch + "/caches");
        std::filesystem::create_directories(scratch + "/documents");
        std::filesystem::create_directories(scratch + "/media");
        PlatformFunctions::setCachesDirectory(scratch + "/caches/");
        PlatformFunctions::setDocumentsDirectory(scratch + "/documents/");
        PlatformFunctions::setDialogRunner(&dialogs);
        soundIdCounter = 10000000;
        character = KDCharacter::create(20000001, "Cat");
        character->retain();
    }
    void TearDown() override {
        HeadlessEditorWindow::close();
        PlatformFunctions::setDialogRunner(nullptr);
        PlatformFunctions::setCaptureDevices(nullptr);
        PlatformFunctions::setVoiceRecordingLimit(300);
        character->release();
        KDObject::drainAutoreleasePool();
        PlatformFunctions::setCachesDirectory("");
        PlatformFunctions::setDocumentsDirectory("");
    }

    // The sound editor scene for the character, running; null when it could not be made.
    SoundEditorScene* open() {
        engine::Scene* scene = SoundEditorScene::createScene(character, sounds);
        if (!scene) return nullptr;
        engine::Director::getInstance()->runWithScene(scene);
        frames(2);
        return dynamic_cast<SoundEditorScene*>(KDBaseScene::getRunningScene());
    }
    static KDSoundEditor* editorOf(SoundEditorScene* scene) {
        return scene ? dynamic_cast<KDSoundEditor*>(scene->currentEditor()) : nullptr;
    }
    // Steps frames until the editor has no busy box (its waveform has been read).
    static bool settle(KDSoundEditor* editor) {
        frames(1);   // work the editor posted to itself starts
        return testing_support::stepFramesUntil([editor] { return editor->busyDialog == nullptr; });
    }
    // A tone of that length as a WAV file, or converted by ffmpeg to the extension of `path`.
    std::string makeSound(const std::string& name, double seconds) {
        const std::string path = scratch + "/media/" + name;
        const std::string wav = path + ".source.wav";
        if (!media_fixtures::writeToneWav(wav, 44100, 1, seconds, 440, 0.5)) return "";
        if (name.size() > 4 && (name.substr(name.size() - 4) == ".wav" || name.substr(name.size() - 4) == ".WAV")) {
            std::filesystem::rename(wav, path);
            return path;
        }
        if (!media_fixtures::runTool({"ffmpeg", "-y", "-loglevel", "error", "-i", wav, path})) return "";
        return path;
    }

    std::string sounds;
    KDCharacter* character = nullptr;
    testing_support::FakeDialogs dialogs;
};
