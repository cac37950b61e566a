// SceneFixture: a headless director with an offscreen 800 x 431 window, the source resources, a writable
// folder of the test's own (its engine user defaults), test documents under "<scratch>/pages/text/", the
// interface art, English, and a fake process launcher that records what the screens start without
// starting anything. Input goes through the engine's injector in design points.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLViewOffscreen.h"
#include "engine/platform/UserDefault.h"
#include "engine/testing/HeadlessDirector.h"
#include "engine/testing/InputInjector.h"
#include "engine/textures/SpriteFrameCache.h"
#include "foundation/I18N.h"
#include "foundation/KDGlobals.h"
#include "foundation/Settings.h"
#include "platform/FakePlatformServices.h"
#include "platform/PlatformFunctions.h"
#include "support/TestPaths.h"
#include "ui/KDBaseScene.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDTouchOwner.h"

class SceneFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::HeadlessDirector::setUp();
        Settings::destroyInstance();
        Settings::setDocumentsDirectory("");
        I18N::I18nUtils::getInstance()->clear();
        setInterfaceLanguage(languageCodeEnglish);
        scratch = testing_support::scratchDir();
        engine::FileUtils* files = engine::FileUtils::getInstance();
        files->setDefaultResourceRootPath(testing_support::sourceDir() + "/resources/");
        files->setWritablePath(scratch + "/");
        std::filesystem::create_directories(scratch + "/pages/text");
        files->addSearchPath(scratch + "/pages/", true);
        KDScaleFactors::setResourceScaleFactor(2.0f);
        KDScaleFactors::setFontScaleFactor(1.0f);
        view = engine::GLViewOffscreen::create(engine::Size(800, 431));
        ASSERT_NE(view, nullptr);
        engine::Director::getInstance()->setOpenGLView(view);
        view->setDesignResolutionSize(800, 431, engine::ResolutionPolicy::SHOW_ALL);
        // The window's design area follows its frame, as the application makes it do.
        KDBaseScene::setWindowResizedHook([this](float width, float height) {
            view->setDesignResolutionSize(width, height, engine::ResolutionPolicy::SHOW_ALL);
        });
        launcher.canStart = false;
        PlatformFunctions::setProcessLauncher(&launcher);
        touchOwner = nullptr;
        activeScrollingLayer = nullptr;
    }
    void TearDown() override {
        engine::Director::getInstance()->popToRootScene();
        engine::HeadlessDirector::stepFrames(1);
        PlatformFunctions::setProcessLauncher(nullptr);
        KDBaseScene::setWindowResizedHook(nullptr);
        engine::Director::getInstance()->setOpenGLView(nullptr);
        engine::HeadlessDirector::reset();
        touchOwner = nullptr;
        activeScrollingLayer = nullptr;
        Settings::destroyInstance();
        I18N::I18nUtils::getInstance()->clear();
        setInterfaceLanguage(languageCodeEnglish);
    }

    static void frames(int count) { engine::HeadlessDirector::stepFrames(count); }
    static engine::UserDefault* defaults() { return engine::UserDefault::getInstance(); }

    // Runs the scene as the first one, or replaces the running one, and shows it.
    static void show(engine::Scene* scene) {
        engine::Director* director = engine::Director::getInstance();
        if (director->getRunningScene()) {
            director->replaceScene(scene);
        } else {
            director->runWithScene(scene);
        }
        frames(2);
    }
    template <typename Screen>
    static Screen* running() {
        return dynamic_cast<Screen*>(KDBaseScene::getRunningScene());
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
    // A tap on the middle of a node's bounds.
    void tap(engine::Node* node) {
        const engine::Rect box = node->getBoundingBox();
        input.tap(node->getParent()->convertToWorldSpace(engine::Vec2(box.getMidX(), box.getMidY())));
        frames(1);
    }

    std::string scratch;
    engine::GLViewOffscreen* view = nullptr;
    testing_support::FakeLauncher launcher;
    engine::InputInjector input;
};
