// SceneFixture: the shared headless window (support/HeadlessEditorWindow.h) whose design area follows its
// frame, test documents under "<scratch>/pages/text/" and a fake process launcher that records what the
// screens start without starting anything.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/platform/FileUtils.h"
#include "engine/textures/SpriteFrameCache.h"
#include "foundation/I18N.h"
#include "foundation/KDGlobals.h"
#include "platform/PlatformFunctions.h"
#include "support/FakePlatformServices.h"
#include "support/HeadlessEditorWindow.h"

class SceneFixture : public ::testing::Test, protected testing_support::HeadlessEditorWindow {
protected:
    void SetUp() override {
        ASSERT_TRUE(HeadlessEditorWindow::open());
        followWindowFrame();
        std::filesystem::create_directories(scratch + "/pages/text");
        engine::FileUtils::getInstance()->addSearchPath(scratch + "/pages/", true);
        launcher.canStart = false;
        PlatformFunctions::setProcessLauncher(&launcher);
    }
    void TearDown() override {
        HeadlessEditorWindow::close();
        PlatformFunctions::setProcessLauncher(nullptr);
    }

    // The interface in Japanese, with the shipped catalogue.
    static void useJapanese() {
        setInterfaceLanguage(languageCodeJapanese);
        (*I18N::I18nUtils::getInstance())[textDomain] =
            I18N::MO(engine::FileUtils::getInstance()->fullPathForFilename("lang/ja.mo"), [](int32_t) { return 0; });
    }
    void writePage(const std::string& file, const std::string& text) {
        std::ofstream(scratch + "/pages/text/" + file) << text;
    }

    testing_support::FakeLauncher launcher;
};
