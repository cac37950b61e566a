#include "ui/KDBaseScene.h"

#include <gtest/gtest.h>

#include "../engine/testing/HeadlessTest.h"
#include "ui/KDTouchOwner.h"

namespace {

class PlainScreen : public KDBaseScene {
public:
    static engine::Scene* createScene() { return wrapInScene(new PlainScreen()); }
};

using KDBaseSceneTest = HeadlessTest;

}  // namespace

TEST_F(KDBaseSceneTest, EachFrameReleasesTheTouchOwner) {
    engine::Director::getInstance()->runWithScene(PlainScreen::createScene());
    engine::HeadlessDirector::stepFrames(1);
    int holder = 0;
    touchOwner = &holder;
    engine::HeadlessDirector::stepFrames(1);
    EXPECT_EQ(touchOwner, nullptr);
}
