// DeviceHelperFixture: the interpreter fixture with the stage inside a running screen (so stage captures,
// the throttle's actions and the failure alert have their scene), a program helper in the project folder
// with a test clock, the test's devices answering the platform layer, and an application context whose
// current user has a product store in the scratch folder. Frames run without the step loop, so the tests' scripts stay where their
// built-ins left them. For the program-helper and device tests of the runtime layer.
#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/2d/Label.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "foundation/KDAppContext.h"
#include "foundation/KDVariable.h"
#include "foundation/Settings.h"
#include "runtime/KDProgramHelper.h"
#include "services/KDProductDatabase.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "support/FakeDevices.h"
#include "support/ScriptFixture.h"
#include "ui/KDBaseScene.h"
#include "ui/KDDialogBox.h"

namespace runtime_test {

class DeviceScreen : public KDBaseScene {
public:
    static engine::Scene* wrap(DeviceScreen* screen) { return wrapInScene(screen); }
};

// The application's side: the fixture's current user, and the root folders of the local users a test
// names (no other user has one).
class DeviceTestApplication : public KDAppContext, public KDSession {
public:
    void install() {
        KDAppContext::install(this);
        KDSession::install(this);
    }
    void uninstall() {
        KDAppContext::uninstall();
        KDSession::uninstall();
    }
    KDUser* getCurrentUser() override { return user; }
    std::string getUserRootDirectory(const std::string& name) override {
        auto found = userRoots.find(name);
        return found == userRoots.end() ? std::string() : found->second;
    }

    KDUser* user = nullptr;
    std::map<std::string, std::string> userRoots;
};

// The editor's side of the helper as a test sets it.
class TestProgramHelper : public KDProgramHelper {
public:
    int32_t cameraPermission() const override { return camera; }
    void applyBrightness(float level) override { applied.push_back(level); }

    int32_t camera = -1;
    std::vector<float> applied;
};

class DeviceHelperFixture : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        engine::FileUtils::getInstance()->setDefaultResourceRootPath(testing_support::sourceDir() + "/resources/");
        Settings::destroyInstance();
        screen = new DeviceScreen();
        engine::Scene* screenScene = DeviceScreen::wrap(screen);
        ASSERT_NE(screenScene, nullptr);
        stage->retain();
        stage->removeFromParent();
        screen->contentLayer->addChild(stage);
        stage->release();
        engine::Director::getInstance()->replaceScene(screenScene);
        engine::HeadlessDirector::stepFrames(1);
        ASSERT_EQ(KDBaseScene::getRunningScene(), screen);

        // scratchDir() empties the folder at every call: the fixture's folder is taken once.
        scratch = folder.substr(0, folder.rfind('/'));
        caches = scratch + "/caches/";
        std::filesystem::remove_all(caches);
        std::filesystem::create_directories(caches);
        PlatformFunctions::setCachesDirectory(caches);
        devices.install();

        user = new KDUser("kid");
        user->productDatabase = new KDProductDatabase();
        ASSERT_TRUE(user->productDatabase->open(scratch + "/userdata"));
        application.user = user;
        application.install();

        helper = new TestProgramHelper();
        helper->setProjectDirectory(folder);
        helper->setClock([this] { return clock; });
        std::filesystem::remove_all(folder + "/savedata");
    }

    void TearDown() override {
        // An open alert holds its script: it goes before the stage does.
        screen->closeDialog();
        engine::HeadlessDirector::stepFrames(1);
        delete helper;
        helper = nullptr;
        application.uninstall();
        application.user = nullptr;
        user->release();
        devices.uninstall();
        PlatformFunctions::setCachesDirectory("");
        Settings::destroyInstance();
        ScriptFixture::TearDown();
    }

    // A live script of a sprite's handler on its instance `index` (0..3; one script each), with a user scope for the locals
    // the completions write.
    KDProcessor* script(int index = 0) {
        if (!cat) cat = sprite("[" + program("~go", "") + "]", 4);
        KDProcessor* made = KDProcessor::create(*std::next(cat->instances.begin(), index), handlerOf(cat, "~go"), {});
        EXPECT_NE(made, nullptr);
        return made;
    }

    static KDValue* callBuiltin(KDProcessor* script, const std::string& name, std::vector<KDValue*> arguments) {
        const KDBuiltinTable::Builtin* builtin = KDBuiltinTable::find(name);
        EXPECT_NE(builtin, nullptr) << name;
        return builtin ? (*builtin)(script, name, arguments, script->getCurrentFrame()) : nullptr;
    }
    static KDValue* text(const std::string& value) { return KDValue::create()->setString(value); }
    static KDValue* number(double value) { return KDValue::create()->setNumber(false, value); }

    static std::string local(KDProcessor* script, const std::string& name) {
        KDVariable* variable = script->findOrCreateLocalVariable(name);
        return variable ? variable->getText() : "<none>";
    }
    static std::string result(KDProcessor* script) {
        KDProcessorStackState* frame = script->getCurrentFrame();
        return frame && frame->result ? frame->result->getText() : "<none>";
    }
    // The title and message of the screen's open dialog; "" when none is open.
    std::string openDialog() const {
        if (!screen->primaryDialog) return "";
        const KDDialogBox* dialog = screen->primaryDialog;
        return (dialog->titleLabel ? dialog->titleLabel->getString() : "") + "|" +
               (dialog->messageLabel ? dialog->messageLabel->getString() : "");
    }

    // One drawn frame and the frame timers, without the step loop: the tests' scripts stay where their
    // built-in left them.
    void step() {
        engine::HeadlessDirector::stepFrames(1);
        KDTimerManager::getInstance()->advanceFrame(engine::HeadlessDirector::FRAME);
        KDTimerManager::getInstance()->tick();
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) step();
    }
    // Steps frames until the condition holds (the platform's and the HTTP layer's threads answer
    // meanwhile); false when it does not within the seconds given.
    bool framesUntil(const std::function<bool()>& done, int seconds = 20) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            step();
            std::this_thread::yield();
        }
        return true;
    }

    DeviceScreen* screen = nullptr;
    TestProgramHelper* helper = nullptr;
    KDUser* user = nullptr;
    DeviceTestApplication application;
    KDCharacter* cat = nullptr;
    testing_support::FakeDevices devices;
    std::string scratch;   // the test's scratch folder (the project folder lies in it)
    std::string caches;
    int64_t clock = 1000000;
};

}  // namespace runtime_test
