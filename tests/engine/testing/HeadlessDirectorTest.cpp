/*
 * Checks that resetting the headless director tears down everything a run built up: the scene's
 * nodes, the autorelease pool, the writable path and the director's own counters. A node that
 * counts its living instances shows whether the scene tree was really freed, and a second setUp()
 * shows that nothing carries over.
 */
#include "engine/testing/HeadlessDirector.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"

namespace {

class CountingNode : public engine::Node {
public:
    static CountingNode* create(int* alive) {
        auto* node = new CountingNode(alive);
        node->autorelease();
        return node;
    }
    // The counter belongs to the caller and must outlive the node, because the destructor writes
    // to it.
    explicit CountingNode(int* alive) : _alive(alive) { ++*_alive; }
    ~CountingNode() override { --*_alive; }
    void onExit() override {
        exited = true;
        engine::Node::onExit();
    }
    bool exited = false;

private:
    int* _alive;
};

}  // namespace

TEST(HeadlessDirector, ResetEndsTheScenesAndStartsAFreshDirector) {
    engine::HeadlessDirector::setUp();
    engine::Director* first = engine::Director::getInstance();
    int alive = 0;
    auto* scene = engine::Scene::create();
    scene->addChild(CountingNode::create(&alive));
    int ticks = 0;
    scene->schedule([&](float) { ++ticks; }, "tick");
    first->runWithScene(scene);
    std::string writable = engine::FileUtils::getInstance()->getWritablePath();
    engine::FileUtils::getInstance()->setWritablePath(writable + "elsewhere/");
    engine::HeadlessDirector::stepFrames(3);
    EXPECT_EQ(first->getTotalFrames(), 3u);
    // Three frames give two ticks, as the callback first runs in the second frame.
    EXPECT_EQ(ticks, 2);   // the scene enters at the end of the first frame's scheduler pass

    engine::HeadlessDirector::reset();
    // The test holds no reference of its own, so zero means that the director, the scene and the
    // pool have all let go.
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(engine::AutoreleasePool::getInstance()->size(), 0u);
    // The path had been changed to the "elsewhere/" folder, so reset() must have put the earlier
    // one back.
    EXPECT_EQ(engine::FileUtils::getInstance()->getWritablePath(), writable);

    engine::HeadlessDirector::setUp();
    engine::Director* second = engine::Director::getInstance();
    EXPECT_EQ(second->getRunningScene(), nullptr);
    EXPECT_EQ(second->getTotalFrames(), 0u);
    EXPECT_FLOAT_EQ(second->getAnimationInterval(), 1.0f / 60.0f);
    engine::HeadlessDirector::reset();
}
