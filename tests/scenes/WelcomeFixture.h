// WelcomeFixture: the scene fixture with an application context of the test's own: a users folder and a
// shared data folder below the scratch folder, users made from their settings files as the application
// makes them. Helpers make user folders and wait for a chosen user's preparation to finish.
#pragma once
#include <filesystem>
#include <set>
#include <string>

#include "scenes/SceneFixture.h"
#include "scenes/WelcomeScene.h"
#include "store/KDProjectTaskQueue.h"
#include "support/FrameStepping.h"
#include "support/TestAppContext.h"

class WelcomeFixture : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        usersDirectory = scratch + "/users";
        context.setUsersDirectory(usersDirectory);
        context.setUserDataDirectory(scratch + "/userdata");
    }
    void TearDown() override {
        KDProjectTaskQueue::shared().waitUntilIdle();
        SceneFixture::TearDown();
    }

    void makeUserFolder(const std::string& name) {
        std::filesystem::create_directories(usersDirectory + "/" + name + "/userdata");
    }
    // The entries of the users folder.
    std::set<std::string> userFolders() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(usersDirectory)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }
    // Steps frames until the scene's preparation of a chosen user has handed over.
    static bool waitForPreparation(WelcomeScene* scene) {
        scene->retain();
        const bool finished = testing_support::stepFramesUntil([scene] {
            KDProjectTaskQueue::shared().waitUntilIdle();
            return !scene->preparing;
        });
        scene->release();
        return finished;
    }

    TestAppContext context;
    std::string usersDirectory;
};
