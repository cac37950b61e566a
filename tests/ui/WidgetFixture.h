// WidgetFixture: a headless director running one scene with the interface art loaded, for the tests
// of the scrolling layer, the menu and the small widgets. Touch helpers drive handlers directly with
// touches in world points.
#pragma once
#include <gtest/gtest.h>

#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/events/Touch.h"
#include "engine/platform/FileUtils.h"
#include "engine/testing/HeadlessDirector.h"
#include "engine/textures/SpriteFrameCache.h"
#include "support/TestPaths.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDTouchOwner.h"

class WidgetFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::HeadlessDirector::setUp();
        engine::FileUtils::getInstance()->setDefaultResourceRootPath(testing_support::sourceDir() + "/resources/");
        KDScaleFactors::setResourceScaleFactor(2.0f);
        ASSERT_TRUE(
            engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("spritesheet/spritesheet-kuvo.plist"));
        touchOwner = nullptr;
        activeScrollingLayer = nullptr;
        scene = engine::Scene::create();
        engine::Director::getInstance()->runWithScene(scene);
        frames(1);
    }
    void TearDown() override {
        touchOwner = nullptr;
        activeScrollingLayer = nullptr;
        engine::HeadlessDirector::reset();
    }
    static void frames(int count) { engine::HeadlessDirector::stepFrames(count); }

    // A touch at a world point; the same id moves the same finger.
    engine::Touch* touchAt(int id, float x, float y) {
        engine::Touch*& touch = touches[id % 4];
        if (!touch || touch->getID() != id) {
            if (touch) touch->release();
            touch = new engine::Touch();
        }
        touch->setTouchInfo(id, x, y);
        return touch;
    }
    ~WidgetFixture() override {
        for (engine::Touch* touch : touches) {
            if (touch) touch->release();
        }
    }

    engine::Scene* scene = nullptr;
    engine::Touch* touches[4] = {};
};
