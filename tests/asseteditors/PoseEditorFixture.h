// PoseEditorFixture: the asset editors' headless window (support/HeadlessEditorWindow.h), a fake process
// launcher and the test's own file dialog; the pose editor scene is pushed above a plain scene, for a character whose poses live
// in the test's own characters folder, with pictures written by the test. Touches go to picture pixels
// through the canvas's mapping.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "asseteditors/CharacterEditorScene.h"
#include "asseteditors/KDCharacterEditor.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/testing/HeadlessDirector.h"
#include "engine/testing/InputInjector.h"
#include "foundation/KDGlobals.h"
#include "model/KDCharacter.h"
#include "model/KDImage.h"
#include "model/KDPoseImage.h"
#include "platform/PlatformFunctions.h"
#include "support/FakePlatformServices.h"
#include "support/FrameStepping.h"
#include "support/HeadlessEditorWindow.h"
#include "ui/KDBaseScene.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDTabLayer.h"

class PoseEditorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(window.open());
        scratch = window.scratch;
        launcher.canStart = false;
        PlatformFunctions::setProcessLauncher(&launcher);
        PlatformFunctions::setDialogRunner(&dialogs);
        poseIdCounter = 10000001;
        charactersFolder = scratch + "/characters/";
        std::filesystem::create_directories(charactersFolder);
        character = KDCharacter::create(10000001, "");
        character->retain();
        engine::Director::getInstance()->runWithScene(engine::Scene::create());
        frames(1);
    }
    void TearDown() override {
        PlatformFunctions::setProcessLauncher(nullptr);
        PlatformFunctions::setDialogRunner(nullptr);
        window.close();
        if (character) character->release();
        KDObject::drainAutoreleasePool();
        // A pose lets go of its texture through the engine's pool, which only a frame's end clears.
        engine::AutoreleasePool::getInstance()->clear();
    }

    static void frames(int count) { engine::HeadlessDirector::stepFrames(count); }
    template <typename Screen>
    static Screen* running() {
        return dynamic_cast<Screen*>(KDBaseScene::getRunningScene());
    }

    // A pose whose "image.png" is a width x height picture: a frame of `border` clear pixels around `colour`.
    KDPoseImage* addPictured(int width, int height, int border, const engine::Color4B& colour) {
        KDPoseImage* pose = KDPoseImage::createNew(charactersFolder);
        std::filesystem::create_directories(pose->getFolder());
        KDImage* picture = KDImage::createFilled(width, height, engine::Color4B(0, 0, 0, 0));
        for (int y = border; y < height - border; ++y) {
            for (int x = border; x < width - border; ++x) picture->setPixel(x, y, colour);
        }
        EXPECT_TRUE(PlatformFunctions::writePng(pose->getOwnImagePath(), picture->getData(), width, height));
        picture->release();
        pose->updateExists();
        character->addPose(pose);
        return pose;
    }

    CharacterEditorScene* open() {
        engine::Director::getInstance()->pushScene(CharacterEditorScene::createScene(character, charactersFolder, true));
        frames(2);
        return running<CharacterEditorScene>();
    }
    KDCharacterEditor* editor() {
        CharacterEditorScene* scene = running<CharacterEditorScene>();
        return scene ? dynamic_cast<KDCharacterEditor*>(scene->currentEditor()) : nullptr;
    }
    // The world point over picture pixel (x, y), rows from the top.
    engine::Vec2 pixelPoint(KDCharacterEditor* shown, int x, int y) {
        const int height = shown->getEditedImage()->getHeight();
        return shown->getCanvas()->container->convertToWorldSpace(engine::Vec2(x + 0.5f, height - y - 0.5f));
    }
    void tapButton(KDCharacterEditor* shown, int tag) {
        KDButton* button = shown->getButtonByTag(tag);
        ASSERT_NE(button, nullptr) << tag;
        input.tap(button->getParent()->convertToWorldSpace(button->getPosition()));
        frames(1);
    }
    // A stroke from one pixel to another.
    void stroke(KDCharacterEditor* shown, int x0, int y0, int x1, int y1) {
        input.touchBegan(1, pixelPoint(shown, x0, y0));
        input.touchMoved(1, pixelPoint(shown, (x0 + x1) / 2, (y0 + y1) / 2));
        input.touchMoved(1, pixelPoint(shown, x1, y1));
        input.touchEnded(1, pixelPoint(shown, x1, y1));
        frames(1);
    }
    // Taps the item of the topmost dialog's menu that has the tag.
    void tapMenuItem(int tag) {
        ASSERT_FALSE(openDialogs.empty());
        engine::Node* item = findTagged(openDialogs.back()->content, tag);
        ASSERT_NE(item, nullptr) << tag;
        const engine::Rect box = item->getBoundingBox();
        input.tap(item->getParent()->convertToWorldSpace(engine::Vec2(box.getMidX(), box.getMidY())));
        frames(1);
    }
    static engine::Node* findTagged(engine::Node* node, int tag) {
        if (!node) return nullptr;
        for (engine::Node* child : node->getChildren()) {
            if (child->getTag() == tag) return child;
            if (engine::Node* found = findTagged(child, tag)) return found;
        }
        return nullptr;
    }
    bool waitForSave(KDCharacterEditor* shown) {
        return testing_support::stepFramesUntil([shown] { return shown->isIdle(); });
    }

    testing_support::HeadlessEditorWindow window;
    std::string scratch;
    testing_support::FakeLauncher launcher;
    testing_support::FakeDialogs dialogs;
    engine::InputInjector input;
    std::string charactersFolder;
    KDCharacter* character = nullptr;
};
