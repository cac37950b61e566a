// HomeFixture: the scene fixture with a current user "kid" on a fresh data folder below the scratch folder
// and the shipped content catalogue (the own works with the starter package). The user has been home
// before and does not want the recommended works popping up, so a home screen starts quietly; a test that
// wants the first visit sets the count back. Helpers make own works, run frames until the project store's
// tasks have finished, and find the dialogs and cells on screen.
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

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "engine/base/AutoreleasePool.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDLog.h"
#include "foundation/KDObject.h"
#include "services/KDUser.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectRef.h"
#include "store/KDProjectTaskQueue.h"
#include "support/FileFixtures.h"
#include "support/TestAppContext.h"
#include "ui/KDDialogBox.h"

// The headless director with an offscreen 800 x 431 window, the source resources, a writable folder of the
// test's own, the interface art, English and a fake process launcher; input in design points.
class HomeSceneFixture : public ::testing::Test {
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

class HomeFixture : public HomeSceneFixture {
protected:
    void SetUp() override {
        HomeSceneFixture::SetUp();
        documents = scratch + "/Documents/";
        KDFileUtils::createDirectory(documents);
        Settings::destroyInstance();
        Settings::setDocumentsDirectory(documents);
        Settings::getInstance()->loadContents();
        app = std::make_unique<TestAppContext>();
        app->setUsersDirectory(documents + "users");
        app->setUserDataDirectory(documents + "userdata");
        app->setUsername("kid");
        user()->nickname = "Kid";
        user()->homeAccessCount = 5;
        user()->autoPopupRecommend = false;
        if (getenv("HOME_TEST_LOG")) KDLog_SetEnabled(true);
    }
    void TearDown() override {
        finishTasks();
        HomeSceneFixture::TearDown();
        engine::AutoreleasePool::getInstance()->clear();
        KDObject::drainAutoreleasePool();
        app.reset();
        Settings::setDocumentsDirectory("");
    }

    KDUser* user() { return app->getCurrentUser(); }
    KDProjectManager* manager() { return KDProjectManager::forUser(user()); }

    // Lets every queued store task run and its finish reach the main thread.
    static void finishTasks() {
        for (int round = 0; round < 3; ++round) {
            KDProjectTaskQueue::shared().waitUntilIdle();
            frames(2);
        }
    }
    // Runs frames until the condition holds; false when it does not within 20 seconds.
    static bool runUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            KDProjectTaskQueue::shared().waitUntilIdle();
            frames(1);
            std::this_thread::yield();
        }
        return true;
    }
    // A local work of the id with a document of that name, in the folder and the own list.
    KDProjectRef* makeWork(int32_t id, const std::string& name) {
        const std::string folder = app->getProjectDirectory(id, "projects");
        KDFileUtils::createDirectory(folder);
        testing_support::writeFile(folder + "/project.json",
                                   R"({"attributes":{"name":")" + name + R"("},"characters":[]})");
        KDProjectRef* work = KDProjectRef::create(id, name);
        work->setContent(&manager()->getContent("projects"));
        manager()->setSelector("projects");
        manager()->saveRefToList(work, nullptr);
        return work;
    }
    static KDDialogBox* topDialog() {
        std::lock_guard<std::mutex> lock(openDialogsMutex);
        return openDialogs.empty() ? nullptr : openDialogs.back();
    }

    std::string documents;
    std::unique_ptr<TestAppContext> app;
};
