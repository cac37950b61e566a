// HomeFixture: the shared headless window (support/HeadlessEditorWindow.h), its design area following its
// frame, a fake process launcher and a current user "kid" on a fresh data folder below the scratch folder
// with the shipped content catalogue (the own works with the starter package). The user has been home
// before and does not want the recommended works popping up, so a home screen starts quietly; a test that
// wants the first visit sets the count back. Helpers make own works, run frames until the project store's
// tasks have finished, and find the dialogs and cells on screen.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/base/AutoreleasePool.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDLog.h"
#include "foundation/KDObject.h"
#include "foundation/Settings.h"
#include "platform/PlatformFunctions.h"
#include "services/KDUser.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"
#include "store/KDProjectTaskQueue.h"
#include "support/FakePlatformServices.h"
#include "support/FileFixtures.h"
#include "support/HeadlessEditorWindow.h"
#include "support/TestAppContext.h"
#include "ui/KDDialogBox.h"

class HomeFixture : public ::testing::Test, protected testing_support::HeadlessEditorWindow {
protected:
    void SetUp() override {
        ASSERT_TRUE(HeadlessEditorWindow::open());
        followWindowFrame();
        launcher.canStart = false;
        PlatformFunctions::setProcessLauncher(&launcher);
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
        HeadlessEditorWindow::close();
        PlatformFunctions::setProcessLauncher(nullptr);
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
    // The own works with the starter installed, as the first load of a new user leaves them.
    void installStarter() {
        manager()->setSelector("projects");
        bool done = false;
        manager()->loadProjects([&done](KDProjectManager::Result, const std::vector<KDProjectRef*>&) { done = true; },
                                false);
        ASSERT_TRUE(runUntil([&done] { return done; }));
    }
    // A local work of the id with a document of that name, in the folder and the own list.
    KDProjectRef* makeWork(int32_t id, const std::string& name) {
        const std::string folder = KDProjectPaths::getProjectDirectory(id, "projects");
        KDFileUtils::createDirectory(folder);
        testing_support::writeFile(folder + "/project.json",
                                   R"({"attributes":{"name":")" + name + R"("},"characters":[]})");
        KDProjectRef* work = KDProjectRef::create(id, name);
        work->setContent(&manager()->getContent("projects"));
        manager()->setSelector("projects");
        manager()->saveRefToList(work, nullptr);
        return work;
    }
    static KDDialogBox* topDialog() { return KDDialogBox::topmost(); }

    std::string documents;
    std::unique_ptr<TestAppContext> app;
    testing_support::FakeLauncher launcher;
};
