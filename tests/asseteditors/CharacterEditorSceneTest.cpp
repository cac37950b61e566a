// The pose editor scene: its tabs follow the character's poses, "+" refuses a second empty pose, tapping
// another tab saves a changed pose first, and leaving asks before dropping changes.
#include "asseteditors/KDPoseTabItem.h"
#include "asseteditors/PoseEditorFixture.h"
#include "foundation/KDFileUtils.h"
#include "ui/KDDialogBox.h"

namespace {

// Poses are put on the fixture's character before open(), and the scene is then driven through its
// tab strip, its own methods and taps on the shown editor. A tap on the flip button is what makes
// a pose count as changed. A save needs further frames to finish, so the tests that start one
// first check that nothing has switched yet and then step frames until the result shows. Once a
// scene may have been popped, only running<CharacterEditorScene>() is asked, not the old pointer.
const engine::Color4B kRed(255, 0, 0, 255);

class CharacterEditorSceneTest : public PoseEditorFixture {};

// The cast is unchecked, so the item must really be a KDPoseTabItem.
KDPoseImage* poseOf(KDTabItem* item) { return static_cast<KDPoseTabItem*>(item)->getPose(); }

}  // namespace

TEST_F(CharacterEditorSceneTest, OneTabPerPoseInOrderAndTheFirstInTheCorner) {
    KDPoseImage* first = addPictured(20, 20, 0, kRed);
    KDPoseImage* second = addPictured(30, 10, 0, kRed);
    CharacterEditorScene* scene = open();
    ASSERT_NE(scene, nullptr);
    KDTabLayer* strip = scene->getTabLayer();
    ASSERT_NE(strip, nullptr);
    ASSERT_EQ(strip->items.size(), 2u);
    EXPECT_EQ(poseOf(strip->items[0]), first);
    EXPECT_EQ(poseOf(strip->items[1]), second);
    EXPECT_EQ(strip->selectedItem, strip->items[0]);
    EXPECT_FLOAT_EQ(strip->tabSize, 60.0f);   // the window is lower than 460
    EXPECT_NE(scene->getCornerNode()->getChildByTag(1000), nullptr);
    auto* shown = dynamic_cast<KDCharacterEditor*>(scene->currentEditor());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->getPose(), first);
    EXPECT_TRUE(shown->getButtonByTag(KDCharacterEditor::DELETE_TAG)->enabled);
}

TEST_F(CharacterEditorSceneTest, ACharacterWithoutPosesGetsOneEmptyPose) {
    CharacterEditorScene* scene = open();
    ASSERT_NE(scene, nullptr);
    // The empty pose belongs to the character itself and not just to the strip, which gets its one
    // tab for it.
    ASSERT_EQ(character->poses.size(), 1u);
    EXPECT_FALSE(character->poses[0]->exists());
    ASSERT_EQ(scene->getTabLayer()->items.size(), 1u);
}

TEST_F(CharacterEditorSceneTest, AddingRefusesASecondEmptyPoseAndAddsAfterAPicture) {
    addPictured(20, 20, 0, kRed);
    CharacterEditorScene* scene = open();
    ASSERT_NE(scene, nullptr);
    KDTabLayer* strip = scene->getTabLayer();
    strip->onAddButtonTapped();
    frames(1);
    ASSERT_EQ(strip->items.size(), 2u);
    EXPECT_EQ(strip->selectedItem, strip->items[1]);
    EXPECT_EQ(character->poses.size(), 2u);
    // A pose made by "+" starts with canFlipX on.
    EXPECT_TRUE(character->poses[1]->canFlipX);
    // The pose added above still has no picture, so this second tap adds nothing and brings up a
    // dialog instead.
    strip->onAddButtonTapped();
    frames(1);
    EXPECT_EQ(strip->items.size(), 2u);
    EXPECT_NE(scene->primaryDialog, nullptr);
}

TEST_F(CharacterEditorSceneTest, AddingSavesTheChangedPoseFirstThenAddsTheTab) {
    KDPoseImage* first = addPictured(20, 20, 0, kRed);
    CharacterEditorScene* scene = open();
    auto* shown = dynamic_cast<KDCharacterEditor*>(scene->currentEditor());
    ASSERT_NE(shown, nullptr);
    tapButton(shown, KDCharacterEditor::FLIP_TAG);
    KDTabLayer* strip = scene->getTabLayer();
    strip->onAddButtonTapped();
    // Checked before any frame is stepped: the tap has only started the save, and the new tab must
    // not come ahead of it.
    EXPECT_EQ(strip->items.size(), 1u);
    ASSERT_TRUE(testing_support::stepFramesUntil([strip] { return strip->items.size() == 2u; }));
    EXPECT_TRUE(KDFileUtils::isFileExist(first->getEditedPath()));
    EXPECT_EQ(character->poses.size(), 2u);
}

TEST_F(CharacterEditorSceneTest, AnotherTabIsShownOnlyAfterTheChangedPoseIsSaved) {
    KDPoseImage* first = addPictured(20, 20, 0, kRed);
    KDPoseImage* second = addPictured(20, 20, 0, kRed);
    CharacterEditorScene* scene = open();
    auto* shown = dynamic_cast<KDCharacterEditor*>(scene->currentEditor());
    ASSERT_NE(shown, nullptr);
    tapButton(shown, KDCharacterEditor::FLIP_TAG);
    KDTabLayer* strip = scene->getTabLayer();
    // The strip's selection is moved by hand because selectTab() is called directly here.
    strip->selectedItem = strip->items[1];
    // False means the switch is put off: the old editor stays current while its pose is being
    // saved.
    EXPECT_FALSE(scene->selectTab(strip->items[1]));
    EXPECT_EQ(scene->currentEditor(), shown);
    // The editor is asked for anew in each round, since the old one is replaced, and the pose
    // tells the two apart.
    ASSERT_TRUE(testing_support::stepFramesUntil([scene, second] {
        auto* now = dynamic_cast<KDCharacterEditor*>(scene->currentEditor());
        return now && now->getPose() == second;
    }));
    EXPECT_TRUE(KDFileUtils::isFileExist(first->getEditedPath()));
}

TEST_F(CharacterEditorSceneTest, LeavingAsksBeforeDroppingChanges) {
    addPictured(20, 20, 0, kRed);
    CharacterEditorScene* scene = open();
    auto* shown = dynamic_cast<KDCharacterEditor*>(scene->currentEditor());
    ASSERT_NE(shown, nullptr);
    tapButton(shown, KDCharacterEditor::FLIP_TAG);
    // Only the difference from this count matters, so boxes that are already open do no harm.
    const size_t dialogs = openDialogs.size();
    scene->goBack();
    frames(1);
    EXPECT_NE(running<CharacterEditorScene>(), nullptr);
    EXPECT_EQ(openDialogs.size(), dialogs + 1);
    // "No" has to keep both the scene and the change; otherwise the second goBack() below would
    // leave without asking.
    tapMenuItem(KDCharacterEditor::NO_TAG);
    frames(2);
    EXPECT_EQ(openDialogs.size(), dialogs);
    EXPECT_NE(running<CharacterEditorScene>(), nullptr);
    scene->goBack();
    frames(1);
    tapMenuItem(KDCharacterEditor::YES_TAG);
    frames(2);
    EXPECT_EQ(running<CharacterEditorScene>(), nullptr);
    EXPECT_EQ(openDialogs.size(), dialogs);
}

TEST_F(CharacterEditorSceneTest, LeavingWithoutChangesPopsAtOnce) {
    addPictured(20, 20, 0, kRed);
    CharacterEditorScene* scene = open();
    ASSERT_NE(scene, nullptr);
    scene->goBack();
    frames(2);
    EXPECT_EQ(running<CharacterEditorScene>(), nullptr);
}

TEST_F(CharacterEditorSceneTest, ReorderingChangesThePoseOrderAndDeletingTheLastLeavesAnEmptyPose) {
    KDPoseImage* first = addPictured(20, 20, 0, kRed);
    KDPoseImage* second = addPictured(20, 20, 0, kRed);
    CharacterEditorScene* scene = open();
    KDTabLayer* strip = scene->getTabLayer();
    // The list is built from the old order before the call, so the two tabs arrive swapped and the
    // poses must follow.
    scene->reorderTabs({strip->items[1], strip->items[0]});
    ASSERT_EQ(character->poses.size(), 2u);
    EXPECT_EQ(character->poses[0], second);
    EXPECT_EQ(character->poses[1], first);

    // Deleting a pose may drop the last reference to it, yet first's path is read at the end. The
    // two releases below balance these.
    first->retain();
    second->retain();
    scene->deletePose(static_cast<KDPoseTabItem*>(strip->items[0]));
    frames(1);
    ASSERT_EQ(character->poses.size(), 1u);
    // The character never ends up without poses: after the last one goes, the count is still 1,
    // but that pose has no picture.
    scene->deletePose(static_cast<KDPoseTabItem*>(strip->items[0]));
    frames(1);
    ASSERT_EQ(strip->items.size(), 1u);
    ASSERT_EQ(character->poses.size(), 1u);
    EXPECT_FALSE(character->poses[0]->exists());
    EXPECT_FALSE(KDFileUtils::isFileExist(first->getOwnImagePath()));
    first->release();
    second->release();
}
