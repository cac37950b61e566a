/*
 * Shows star dialogs on the fixture's frame layer and follows them by stepping frames, so every
 * wait is a number of frames at 60 a second. The dialog is looked up again with find after each
 * wait, because it may have left by itself, by its stop button or for a newer award. The last test
 * draws the dialog into a picture and checks one pixel of it.
 */
#include "editor/KDStarDialog.h"

#include "engine/2d/Label.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Sprite.h"
#include "engine/testing/SceneCapture.h"
#include "support/DialogFixture.h"
#include "ui/KDButton.h"

namespace {

using engine::HeadlessDirector;

class KDStarDialogTest : public DialogFixture {
protected:
    // The star sprites of the dialog (the slots are the grey ones).
    static std::vector<engine::Sprite*> stars(KDDialogBox* dialog) {
        // A sprite of exactly the grey (128, 128, 128) counts as a slot, any other as a star,
        // whatever its opacity. The stars come in the order of the content's children, which the
        // first test takes as their order of appearance.
        std::vector<engine::Sprite*> found;
        for (engine::Node* child : dialog->content->getChildren()) {
            auto* sprite = dynamic_cast<engine::Sprite*>(child);
            if (sprite && sprite->getColor() != engine::Color3B(128, 128, 128)) found.push_back(sprite);
        }
        return found;
    }
};

TEST_F(KDStarDialogTest, StarsAppearOneAfterAnotherAndTheDialogLeavesByItself) {
    KDDialogBox* dialog = KDStarDialog::show(frameLayer, nullptr, 2, "", nullptr);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(KDStarDialog::find(frameLayer), dialog);
    EXPECT_EQ(dialog->titleLabel == nullptr || dialog->titleLabel->getString().empty(), true);
    std::vector<engine::Sprite*> shown = stars(dialog);
    ASSERT_EQ(shown.size(), 2u);
    // Both stars are there from the start and merely transparent, so their number can be checked
    // before any has appeared.
    EXPECT_EQ(shown[0]->getOpacity(), 0);
    HeadlessDirector::stepFrames(45);   // 0.75 s: the first star has settled, the second is on its way
    EXPECT_EQ(shown[0]->getOpacity(), 255);
    EXPECT_LT(shown[1]->getOpacity(), 255);
    // With two stars the dialog needs 1 + 3 + 0.5 + 0.5 = 5 s. The 45 and 300 frames make 5.75 s,
    // which leaves some room.
    HeadlessDirector::stepFrames(60 * 5);   // 2 x 0.5 + 3 + 0.5 s, then the 0.5 s fade
    EXPECT_EQ(KDStarDialog::find(frameLayer), nullptr);
}

TEST_F(KDStarDialogTest, ANewAwardReplacesTheOldAndTheStopButtonStopsAndCloses) {
    KDStarDialog::show(frameLayer, nullptr, 1, "", nullptr);
    int stops = 0;
    KDDialogBox* second = KDStarDialog::show(frameLayer, nullptr, 3, "green", [&] { ++stops; });
    HeadlessDirector::stepFrames(1);
    EXPECT_EQ(KDStarDialog::find(frameLayer), second);
    EXPECT_EQ(stars(second).size(), 3u);
    ASSERT_NE(second->stopButton, nullptr);
    second->stopButton->notifyTapped();
    EXPECT_EQ(stops, 1);
    // Two frames are far fewer than the dialog's own time, so it can only be the button that
    // closed it.
    HeadlessDirector::stepFrames(2);
    EXPECT_EQ(KDStarDialog::find(frameLayer), nullptr);
}

TEST_F(KDStarDialogTest, Screenshot) {
    engine::SceneCapture capture(1600, 862);
    ASSERT_TRUE(capture.isValid());
    ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("spritesheet/spritesheet-kuvo.plist"));
    frameLayer->addChild(engine::LayerColor::create(engine::Color4B(250, 248, 240, 255), 800, 431), -1);
    ASSERT_NE(KDStarDialog::show(frameLayer, nullptr, 3, "orange", nullptr), nullptr);
    // 150 frames are 2.5 s: late enough for three stars at 0.5 s each, and well before the dialog
    // would leave by itself.
    HeadlessDirector::stepFrames(150);   // every star has settled
    ASSERT_TRUE(capture.grab());
    ASSERT_TRUE(capture.writePNG(testing_support::scratchDir() + "/star-dialog.png"));
    // The middle star covers the middle slot.
    engine::Color4B middle = capture.pixelAtPoint(engine::Vec2(400, 431 / 2.0f - 20));
    EXPECT_FALSE(engine::SceneCapture::near(middle, engine::Color4B(128, 128, 128, 255), 20));
}

}  // namespace
