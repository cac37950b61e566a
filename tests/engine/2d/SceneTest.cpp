/*
 * Checks the sizes and defaults of scenes and layers, and the life of a scene's physics world, in
 * a headless director whose window is 800 x 431. Nothing is compared by pixel: the tests read node
 * state directly and step frames where something must run first. The physics hooks are shared by
 * all scenes, so the test that replaces them also puts them back.
 */
#include "engine/2d/Scene.h"

#include <gtest/gtest.h>

#include "engine/2d/Camera.h"
#include "engine/2d/Layer.h"
#include "engine/2d/LayerColor.h"
#include "engine/base/Director.h"
#include "support/HeadlessTest.h"

using engine::Size;
using engine::Vec2;

namespace {

class SceneTest : public HeadlessTest {};

}  // namespace

TEST_F(SceneTest, SceneAndLayerFillTheWindowAndIgnoreTheirAnchor) {
    auto* scene = engine::Scene::create();
    ASSERT_FALSE(scene->getChildren().empty());
    EXPECT_EQ(scene->getChildren()[0], scene->getDefaultCamera());
    EXPECT_EQ(scene->getContentSize(), Size(800, 431));
    EXPECT_TRUE(scene->isIgnoreAnchorPointForPosition());
    EXPECT_EQ(scene->getAnchorPoint(), Vec2::ANCHOR_MIDDLE);
    EXPECT_EQ(scene->getPhysicsWorld(), nullptr);

    auto* layer = engine::Layer::create();
    EXPECT_EQ(layer->getContentSize(), Size(800, 431));
    EXPECT_TRUE(layer->isIgnoreAnchorPointForPosition());
    scene->addChild(layer);
    // The scene's own camera already holds index 0, so the first child added by hand comes second.
    EXPECT_EQ(scene->getChildren()[1], layer);
    EXPECT_EQ(layer->getScene(), scene);
    // With the middle anchor applied the box would start at (-400, -215.5); the ignored anchor
    // keeps it at the origin.
    EXPECT_EQ(layer->getBoundingBox(), engine::Rect(0, 0, 800, 431));

    engine::Director::getInstance()->runWithScene(scene);
    engine::HeadlessDirector::stepFrames(1);
    // Checked after a frame has run, since the default camera looked up here belongs to the
    // running scene.
    EXPECT_EQ(engine::Camera::getDefaultCamera(), scene->getDefaultCamera());
    EXPECT_TRUE(scene->getDefaultCamera()->isRunning());
}

TEST_F(SceneTest, LayerColorKeepsItsColourAndSize) {
    auto* layer = engine::LayerColor::create(engine::Color4B(10, 20, 30, 40), 120, 60);
    // The four-part colour is split: the first three values become the node colour and the alpha,
    // 40, its opacity.
    EXPECT_EQ(layer->getColor(), engine::Color3B(10, 20, 30));
    EXPECT_EQ(layer->getOpacity(), 40);
    EXPECT_EQ(layer->getContentSize(), Size(120, 60));
    layer->changeWidthAndHeight(30, 50);
    EXPECT_EQ(layer->getContentSize(), Size(30, 50));
    EXPECT_EQ(engine::LayerColor::create()->getContentSize(), Size(800, 431));
}

TEST_F(SceneTest, PhysicsHooksMakeStepAndDestroyTheWorld) {
    int steps = 0, destroyed = 0;
    // Its address serves as a non-null world pointer that the hooks never dereference. Being
    // static, it can be used in the createWorld lambda without a capture.
    static int world = 0;
    const engine::Scene::PhysicsHooks installed = engine::Scene::getPhysicsHooks();
    engine::Scene::PhysicsHooks hooks;
    hooks.createWorld = [](engine::Scene*) { return reinterpret_cast<engine::PhysicsWorld*>(&world); };
    // The step and destroy hooks hold references to this test's local counters, so they must not
    // stay installed once the test returns.
    hooks.stepWorld = [&](engine::PhysicsWorld*, float) { ++steps; };
    hooks.destroyWorld = [&](engine::PhysicsWorld*) { ++destroyed; };
    engine::Scene::setPhysicsHooks(hooks);
    auto* scene = engine::Scene::createWithPhysics();
    EXPECT_NE(scene->getPhysicsWorld(), nullptr);
    engine::Director::getInstance()->runWithScene(scene);
    engine::HeadlessDirector::stepFrames(3);
    // One step for each frame.
    EXPECT_EQ(steps, 3);
    // Resetting the director lets go of the running scene, and the world is destroyed with it,
    // exactly once.
    engine::HeadlessDirector::reset();
    EXPECT_EQ(destroyed, 1);
    // The checks above are EXPECTs, which carry on after a failure, so this restore is still
    // reached.
    engine::Scene::setPhysicsHooks(installed);
}
