// DialogFixture: a running scene with an 800 x 431 frame layer, the interface art loaded and a host that
// answers KDBaseLayerDelegate with that layer, for the tests of the dialogs.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "engine/2d/Layer.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/testing/HeadlessDirector.h"
#include "engine/textures/SpriteFrameCache.h"
#include "foundation/Settings.h"
#include "support/TestPaths.h"
#include "ui/KDDialogBox.h"
#include "ui/KDDialogHelper.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDTouchOwner.h"

// Both layer questions get the same node, so a dialog asking for the content layer lands in the
// frame layer too. The pointer is borrowed without a retain, so the host must not be used after
// the scene that holds the layer is gone.
class DialogHost : public KDDialogHelper {
public:
    explicit DialogHost(engine::Node* frameLayer) : frameLayer(frameLayer) {}
    engine::Node* getContentLayer() override { return frameLayer; }
    engine::Node* getFrameLayer() override { return frameLayer; }

    engine::Node* frameLayer;
};

class DialogFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::HeadlessDirector::setUp();
        engine::FileUtils::getInstance()->setDefaultResourceRootPath(testing_support::sourceDir() + "/resources/");
        Settings::destroyInstance();
        // This global outlives a test, so it is cleared before and after each one; a pointer left
        // behind would refer to a node of an engine already reset.
        touchOwner = nullptr;
        // A failed assertion leaves only SetUp: the test body is skipped, but TearDown still runs,
        // with host still null.
        ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(
            "spritesheet/spritesheet-kuvo.plist"));
        scene = engine::Scene::create();
        frameLayer = engine::Layer::create();
        frameLayer->setContentSize(engine::Size(800, 431));
        scene->addChild(frameLayer);
        engine::Director::getInstance()->runWithScene(scene);
        engine::HeadlessDirector::stepFrames(1);
        host = std::make_unique<DialogHost>(frameLayer);
    }
    void TearDown() override {
        // The host goes first, since it points at a layer that the director's reset takes down.
        host.reset();
        touchOwner = nullptr;
        Settings::destroyInstance();
        engine::HeadlessDirector::reset();
        // SetUp does not set this factor, so a test that changed it would otherwise pass its value
        // on to the next.
        KDScaleFactors::setResourceScaleFactor(2.0f);
    }

    // The last dialog in the list is the one opened most recently; null when none is open.
    static KDDialogBox* topDialog() { return openDialogs.empty() ? nullptr : openDialogs.back(); }

    engine::Scene* scene = nullptr;
    engine::Layer* frameLayer = nullptr;
    std::unique_ptr<DialogHost> host;
};
