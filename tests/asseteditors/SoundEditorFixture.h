// SoundEditorFixture: a headless director with an offscreen 800 x 431 window, the application's art, a
// scratch folder holding the documents, caches and a project's sounds folder, a character to edit, the
// test's own file dialog, and sound files made at test time (WAV written directly, other formats through
// ffmpeg). Workers' results are waited for by stepping frames.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "asseteditors/KDSoundEditor.h"
#include "asseteditors/SoundEditorScene.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLViewOffscreen.h"
#include "engine/testing/HeadlessDirector.h"
#include "foundation/I18N.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDObject.h"
#include "foundation/Settings.h"
#include "model/KDCharacter.h"
#include "model/KDSound.h"
#include "platform/FakePlatformServices.h"
#include "platform/FrameStepping.h"
#include "platform/PlatformFunctions.h"
#include "support/MediaFixtures.h"
#include "support/TestPaths.h"
#include "ui/KDBaseScene.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDTabLayer.h"
#include "ui/KDTouchOwner.h"

class SoundEditorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::HeadlessDirector::setUp();
        Settings::destroyInstance();
        Settings::setDocumentsDirectory("");
        I18N::I18nUtils::getInstance()->clear();
        setInterfaceLanguage(languageCodeEnglish);
        scratch = testing_support::scratchDir();
        sounds = scratch + "/project/sounds/";
        std::filesystem::create_directories(sounds);
        std::filesystem::create_directories(scratch + "/caches");
        std::filesystem::create_directories(scratch + "/documents");
        std::filesystem::create_directories(scratch + "/media");
        engine::FileUtils* files = engine::FileUtils::getInstance();
        files->setDefaultResourceRootPath(testing_support::sourceDir() + "/resources/");
        files->setWritablePath(scratch + "/");
        PlatformFunctions::setCachesDirectory(scratch + "/caches/");
        PlatformFunctions::setDocumentsDirectory(scratch + "/documents/");
        PlatformFunctions::setDialogRunner(&dialogs);
        KDScaleFactors::setResourceScaleFactor(2.0f);
        KDScaleFactors::setFontScaleFactor(1.0f);
        view = engine::GLViewOffscreen::create(engine::Size(800, 431));
        ASSERT_NE(view, nullptr);
        engine::Director::getInstance()->setOpenGLView(view);
        view->setDesignResolutionSize(800, 431, engine::ResolutionPolicy::SHOW_ALL);
        touchOwner = nullptr;
        activeScrollingLayer = nullptr;
        soundIdCounter = 10000000;
        character = KDCharacter::create(20000001, "Cat");
        character->retain();
    }
    void TearDown() override {
        engine::Director::getInstance()->popToRootScene();
        engine::HeadlessDirector::stepFrames(2);
        PlatformFunctions::setDialogRunner(nullptr);
        PlatformFunctions::setCaptureDevices(nullptr);
        PlatformFunctions::setVoiceRecordingLimit(300);
        engine::Director::getInstance()->setOpenGLView(nullptr);
        engine::HeadlessDirector::reset();
        character->release();
        KDObject::drainAutoreleasePool();
        PlatformFunctions::setCachesDirectory("");
        PlatformFunctions::setDocumentsDirectory("");
        touchOwner = nullptr;
        activeScrollingLayer = nullptr;
        Settings::destroyInstance();
    }

    static void frames(int count) { engine::HeadlessDirector::stepFrames(count); }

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

    std::string scratch;
    std::string sounds;
    KDCharacter* character = nullptr;
    engine::GLViewOffscreen* view = nullptr;
    testing_support::FakeDialogs dialogs;
};
