// The coding scene's frame hooks: installed while it is on screen, they clear the touch owner before
// drawing and run the scripts of the project after drawing.
#include "editor/KodaraScene.h"

#include <gtest/gtest.h>

#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "runtime/ScriptFixture.h"
#include "ui/KDTouchOwner.h"

using namespace runtime_test;

namespace {

class KodaraSceneTest : public ScriptFixture {};

TEST_F(KodaraSceneTest, ItsAfterDrawHookRunsTheScripts) {
    engine::Scene* coding = KodaraScene::createScene();
    ASSERT_NE(coding, nullptr);
    engine::Director::getInstance()->pushScene(coding);
    engine::HeadlessDirector::stepFrames(2);
    ASSERT_NE(currentKodaraScene, nullptr);

    // The fixture's stage stays in the scene below: scripts only ask that their sprite stands on it.
    sprite("[" + program("~onStart", R"({"call":"@record","callArgs":["a"]},{"call":"@sleep","callArgs":["0"]},)"
                                     R"({"call":"@record","callArgs":["b"]})") + "]");
    post("~onStart");
    int touchMarker = 0;
    touchOwner = &touchMarker;
    engine::HeadlessDirector::stepFrames(1);
    EXPECT_EQ(touchOwner, nullptr);
    EXPECT_EQ(recorded, std::vector<std::string>{"a"});
    engine::HeadlessDirector::stepFrames(1);   // the scene's update counts the frame for the wait
    EXPECT_EQ(recorded, (std::vector<std::string>{"a", "b"}));

    // Leaving the screen takes the hooks away.
    engine::Director::getInstance()->popScene();
    engine::HeadlessDirector::stepFrames(2);
    EXPECT_EQ(currentKodaraScene, nullptr);
    post("~onStart");
    engine::HeadlessDirector::stepFrames(1);
    EXPECT_EQ(recorded.size(), 2u);
}

}  // namespace
