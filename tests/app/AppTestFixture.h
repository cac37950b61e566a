// AppTestFixture: an application object over a host that tests answer (program folders, message box,
// an offscreen window), with a fresh director, its own writable folder and the source resources.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/AppDelegate.h"
#include "app/KDAppHost.h"

namespace engine {
class Scene;
}
class KDBaseScene;

// A project document with one sprite, "Cat", at (400, 200) and no programs.
inline constexpr const char* kOneCatDocument =
    R"({"attributes":{"include":["default"]},)"
    R"("background":{"attributes":{"id":"1","name":""},"id":"10000001","instances":[{"x":"0","y":"0","z":"0"}]},)"
    R"("characters":[{"attributes":{"id":"10000001","name":"Cat"},)"
    R"("images":[{"id":"10000001","sizeX":"40","sizeY":"30"}],"programs":[],)"
    R"("instances":[{"x":"400","y":"200","z":"1"}]}]})";

class FakeAppHost : public KDAppHost {
public:
    std::string baseDirectory() override { return base; }
    std::string executableDirectory() override { return executable; }
    void showErrorMessage(const std::string& caption, const std::string& text) override {
        messages.emplace_back(caption, text);
    }
    engine::Size screenSize() override { return screen; }
    bool createWindow(const std::string& title, const engine::Size& size) override;
    void raiseWindow() override { ++raised; }

    std::string base;
    std::string executable;
    engine::Size screen{1600.0f, 900.0f};
    bool windowFails = false;
    std::vector<std::pair<std::string, std::string>> messages;
    std::vector<std::string> windowTitles;
    int raised = 0;
};

class AppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The folder that the engine's writable path points at ("<scratch>/data/kodara/").
    const std::string& writablePath() const { return _writable; }
    // Gives the current window (an offscreen view) the frame size.
    void useFrame(float width, float height);
    // Documents below `root` (which ends in "/"), with the users and shared data folders set.
    void useDocuments(const std::string& root);
    // Makes a user folder so that the users folder is not empty.
    void addUserFolder(const std::string& name);
    // What start-up does before a project opens, for one user: documents in the scratch folder with that
    // user's folder, the user signed in, runs without sound (so that they start at once), the built-in
    // blocks and the instance properties registered. TearDown then lets go of the scripts' processors
    // and gives runs their sound back.
    void startAsUser(const std::string& name);
    // Runs the scene and steps the frames that make it the running one.
    void runScene(engine::Scene* scene);
    KDBaseScene* runningScreen();

    std::string scratch;
    FakeAppHost host;
    std::unique_ptr<AppDelegate> app;

private:
    std::string _writable;
    bool _startedAsUser = false;
};
