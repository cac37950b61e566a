// HeadlessTest: fixture for engine tests and the interface tests that need no more: a fresh headless director
// before each test and every engine singleton reset after it. RunningNodeTest adds a running scene with one node in
// it.
#pragma once
#include <gtest/gtest.h>

#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/testing/HeadlessDirector.h"

class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override { engine::HeadlessDirector::setUp(); }
    void TearDown() override { engine::HeadlessDirector::reset(); }
};

class RunningNodeTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        scene = engine::Scene::create();
        node = engine::Node::create();
        scene->addChild(node);
        engine::Director::getInstance()->runWithScene(scene);
        engine::HeadlessDirector::stepFrames(1);
    }

    engine::Scene* scene = nullptr;
    engine::Node* node = nullptr;
};
