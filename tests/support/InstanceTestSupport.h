// The fixture of the instance and stage tests, and of the interpreter and editor tests standing on them: a
// headless director running a physics scene with a stage in it, an editor context that records what it is
// asked, and sprite characters with box poses of a given size that live until the test ends.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/testing/HeadlessDirector.h"
#include "model/KDListenerManager.h"
#include "foundation/KDLog.h"
#include "foundation/KDObject.h"
#include "model/KDCharacter.h"
#include "model/KDEditorContext.h"
#include "model/KDInstance.h"
#include "model/KDModelContext.h"
#include "model/KDPoseImage.h"
#include "model/KDStage.h"
#include "model/KDSynthesizerSettings.h"
#include "ui/KDTouchOwner.h"

namespace instance_test {

// Runs model code against a scripted editor and a settable user, with a stage inside a running
// physics scene. FakeEditor answers queries from plain fields that a test sets, and keeps the
// dialogs, events and hints it is given for later checks. InstanceTest installs its own editor and
// user objects in SetUp and uninstalls them in TearDown, so the installed pointers never outlast
// the fixture. Tests build characters with character(), put them on the shared stage with place()
// and advance time with frame().
struct FakeEditor : KDEditorContext {
    bool hasEditor() const override { return true; }
    int32_t maxInstances() const override { return limit; }
    int32_t runMode() const override { return mode; }
    int32_t viewMode() const override { return view; }
    bool isProjectLocked() const override { return locked; }
    int32_t gridSize() const override { return grid; }
    int32_t topZ() const override { return top; }
    void setTopZ(int32_t z) override { top = z; }
    engine::Node* dialogParent() const override { return parent; }
    void* dialogOpener() const override { return const_cast<FakeEditor*>(this); }
    KDDialogBox* limitDialog() const override { return dialog; }
    // Counts calls, null included: setting a dialog and then clearing it with null leaves
    // dialogsShown at 2.
    void setLimitDialog(KDDialogBox* shown) override {
        dialog = shown;
        ++dialogsShown;
    }
    void startInstanceEvent(const std::string& name, KDInstance*) override { started.push_back(name); }
    void onHintEvent(int32_t kind) override { hints.push_back(kind); }
    void setDropOverlayVisible(bool visible) override { overlay = visible; }
    bool isDropOverlayVisible() const override { return overlay; }

    int32_t limit = 100;
    int32_t mode = 0;
    int32_t view = 0;
    bool locked = false;
    int32_t grid = 0;
    int32_t top = 0;
    engine::Node* parent = nullptr;
    KDDialogBox* dialog = nullptr;
    int dialogsShown = 0;
    bool overlay = false;
    std::vector<std::string> started;
    std::vector<int32_t> hints;
};

// userLevel() reads the field at each call, so a test can change the level midway.
struct StudentContext : KDModelContext {
    bool hasUser() const override { return true; }
    KDUserLevel userLevel() const override { return level; }
    KDUserLevel level = KDUserLevel::Student;
};

class InstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::HeadlessDirector::setUp();
        KDObject::drainAutoreleasePool();
        KDListenerManager::getInstance()->clear();
        KDEditorContext::install(&editor);
        KDModelContext::install(&user);
        KDSynthesizerSettings::shared().reset();
        KDInstance::registerProperties();
        touchOwner = nullptr;
        scene = engine::Scene::createWithPhysics();
        // autorelease() hands back the reference from new, leaving the scene to keep the stage
        // alive; the stage member is a plain pointer.
        stage = new KDStage(nullptr);
        stage->autorelease();
        scene->addChild(stage);
        engine::Director::getInstance()->runWithScene(scene);
        frame();
    }

    void TearDown() override {
        // The sink set by captureLog() captures this fixture, so it must go before the fixture
        // does.
        engine::setLogSink(nullptr);
        KDLog_SetEnabled(false);
        // Instances leave before the characters they were made from are released below.
        KDInstance::leaveAll();
        KDListenerManager::getInstance()->clear();
        KDObject::drainAutoreleasePool();
        for (KDCharacter* character : characters) character->release();
        characters.clear();
        KDObject::drainAutoreleasePool();
        // The director is reset while the editor and user are still installed, so code run by the
        // reset can still reach them.
        engine::HeadlessDirector::reset();
        KDEditorContext::install(nullptr);
        KDModelContext::install(nullptr);
        touchOwner = nullptr;
    }

    static void frame(int count = 1) { engine::HeadlessDirector::stepFrames(count); }

    // A character kept until the test ends, with one box pose of each given size.
    KDCharacter* character(int32_t id, const std::vector<engine::Size>& poseSizes = {engine::Size(100, 40)},
                           float quality = 1) {
        KDCharacter* made = KDCharacter::create(id, "Sprite" + std::to_string(id));
        // This reference outlasts drains of the autorelease pool; TearDown gives it back.
        made->retain();
        characters.push_back(made);
        made->isStage = id == KDCharacter::kStageId;
        // Pose ids count up from ten times the character id: id 7 with three sizes gets 70, 71 and
        // 72. An eleventh size would get 80, the first pose id of character 8.
        int32_t poseId = id * 10;
        for (const engine::Size& size : poseSizes) {
            KDPoseImage* pose = KDPoseImage::create(poseId++, "", made->isStage);
            pose->setSize(size);
            pose->quality = quality;
            made->addPose(pose);
        }
        return made;
    }

    KDInstance* place(KDCharacter* of, float x, float y) {
        KDInstance* instance = KDInstance::create(of, stage);
        // A null from create() goes back to the caller, so a test can check for it.
        if (instance) instance->setPosition(engine::Vec2(x, y));
        return instance;
    }

    void captureLog() {
        KDLog_SetEnabled(true);
        engine::setLogSink([this](const std::string& line) { logLines.push_back(line); });
    }
    // Matches a whole line exactly, not a part of one; without captureLog() there are no lines to
    // match.
    bool logged(const std::string& line) const {
        return std::find(logLines.begin(), logLines.end(), line) != logLines.end();
    }

    FakeEditor editor;
    StudentContext user;
    engine::Scene* scene = nullptr;
    KDStage* stage = nullptr;
    std::vector<KDCharacter*> characters;
    std::vector<std::string> logLines;
};

}  // namespace instance_test
