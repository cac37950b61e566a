/*
 * Checks the text listing of a scene's nodes, one tab-separated line each with name, class, screen
 * box, listed parent and text, and the file that keeps the listing up to date. The first test
 * compares describe() with an exact listing of a tree built to hit each filter. The second lets
 * the installed writer run with the frames and reads its file back, where a header line carries a
 * serial that grows with each change.
 */
#include "engine/testing/SceneDescription.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/HeadlessTest.h"
#include "engine/2d/ClippingLayer.h"
#include "engine/2d/Label.h"
#include "engine/2d/Layer.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "support/TestPaths.h"

namespace {

engine::Node* boxNode(const std::string& name, float x, float y, float width, float height) {
    auto* node = engine::Node::create();
    node->setName(name);
    node->setPosition(x, y);
    node->setContentSize(engine::Size(width, height));
    return node;
}

// A listener attached to the node is what gets an unnamed node listed; the callback's result plays
// no part, as no touch is sent.
void takeTouches(engine::Node* node) {
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [](engine::Touch*, engine::Event*) { return true; };
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, node);
}

// A file that can't be opened gives an empty string, so a missing listing shows up as a failed
// comparison.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SceneDescriptionTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        scene = engine::Scene::create();
        engine::Director::getInstance()->runWithScene(scene);
    }

    engine::Scene* scene = nullptr;
};

}  // namespace

TEST_F(SceneDescriptionTest, ListsVisibleNamedAndTouchableNodesWithTheirScreenBoxes) {
    auto* panel = boxNode("panel", 100, 50, 300, 200);
    scene->addChild(panel);
    auto* ok = boxNode("ok", 10, 20, 80, 30);
    panel->addChild(ok);
    auto* caption = engine::Label::create();
    // The tab would split a column, so the listing shows a space instead. The label has neither
    // name nor listener and gets no line, but its text appears on both "ok" and "panel" above it.
    caption->setString("Done\tnow");
    ok->addChild(caption);
    auto* unnamed = boxNode("", 500, 10, 40, 40);
    takeTouches(unnamed);
    scene->addChild(unnamed);
    scene->addChild(boxNode("silent", 600, 10, 40, 40));   // named: listed without a listener

    // Hiding a node drops its whole subtree; a box of no size and one starting at x = 900, beyond
    // the 800-point width, are dropped too.
    auto* hidden = boxNode("hidden", 0, 0, 50, 50);
    hidden->setVisible(false);
    hidden->addChild(boxNode("underHidden", 0, 0, 10, 10));
    scene->addChild(hidden);
    scene->addChild(boxNode("empty", 5, 5, 0, 0));
    scene->addChild(boxNode("offScreen", 900, 10, 50, 50));

    auto* clip = new engine::ClippingLayer();
    clip->init();
    clip->autorelease();
    clip->setName("list");
    clip->setPosition(0, 300);
    clip->setContentSize(engine::Size(100, 100));
    scene->addChild(clip);
    // Boxes are cut to the clipping layer: this one spans x 60 to 140 and the layer ends at 100,
    // so its width is listed as 40. The next one starts at y = 300 + 150 = 450, past the layer's
    // top at 400, and is left out.
    clip->addChild(boxNode("halfIn", 60, 10, 80, 20));
    clip->addChild(boxNode("scrolledAway", 0, 150, 50, 20));
    engine::HeadlessDirector::stepFrames(1);

    std::string lines = engine::SceneDescription::describe(scene);
    // The scene takes no touches here, so the first line is the panel.
    EXPECT_EQ(lines,
              "panel\tNode\t100.0\t50.0\t300.0\t200.0\t\tDone now\n"
              "ok\tNode\t110.0\t70.0\t80.0\t30.0\tpanel\tDone now\n"
              "\tNode\t500.0\t10.0\t40.0\t40.0\t\t\n"
              "silent\tNode\t600.0\t10.0\t40.0\t40.0\t\t\n"
              "list\tClippingLayer\t0.0\t300.0\t100.0\t100.0\t\t\n"
              "halfIn\tNode\t60.0\t310.0\t40.0\t20.0\tlist\t\n");
    EXPECT_EQ(engine::SceneDescription::describe(nullptr), "");
}

TEST_F(SceneDescriptionTest, RewritesTheFileOnlyWhenTheSceneChangedAndKeepsTheLoopIdle) {
    const std::string path = testing_support::scratchDir() + "/scene.txt";
    // A file left by an earlier run could otherwise satisfy the comparison below.
    std::filesystem::remove(path);
    auto* button = boxNode("play", 10, 10, 20, 20);
    scene->addChild(button);
    engine::SceneDescription::install(path);
    // Three frames of an unchanged scene leave the serial at 1.
    engine::HeadlessDirector::stepFrames(3);
    EXPECT_EQ(readFile(path), "scene\tScene\t1\nplay\tNode\t10.0\t10.0\t20.0\t20.0\t\t\n");
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    EXPECT_TRUE(engine::Director::getInstance()->isIdle());

    button->setPosition(30, 10);
    engine::HeadlessDirector::stepFrames(2);
    EXPECT_EQ(readFile(path), "scene\tScene\t2\nplay\tNode\t30.0\t10.0\t20.0\t20.0\t\t\n");

    // A plain scene is known by the class of the layer it wraps.
    scene->addChild(engine::Layer::create());
    // The line for "play" stays the same; the new class in the header alone is enough to raise the
    // serial to 3.
    engine::HeadlessDirector::stepFrames(2);
    EXPECT_EQ(readFile(path), "scene\tLayer\t3\nplay\tNode\t30.0\t10.0\t20.0\t20.0\t\t\n");

    // The folder doesn't exist, so the write fails, and a failed update must not use up a serial.
    engine::SceneDescription writer(testing_support::scratchDir() + "/no-such-folder/scene.txt");
    EXPECT_FALSE(writer.update(scene));
    EXPECT_EQ(writer.getSerial(), 0u);
}
