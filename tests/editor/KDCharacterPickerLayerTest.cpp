// The sprite list's icons once a character's pictures have changed in an asset editor.
#include <gtest/gtest.h>

#include <filesystem>

#include "editor/KDCharacterPickerLayer.h"
#include "editor/KDEditorSprites.h"
#include "editor/KDProgramEditorFixture.h"
#include "engine/2d/Sprite.h"
#include "engine/textures/Texture2D.h"
#include "model/KDCharacter.h"
#include "model/KDImage.h"
#include "model/KDPoseImage.h"
#include "platform/PlatformFunctions.h"

namespace editor_test {
namespace {

class KDCharacterPickerLayerTest : public KDProgramEditorFixture {};

int iconsTagged(engine::Node* container, int tag) {
    int found = 0;
    for (engine::Node* child : container->getChildren()) found += child->getTag() == tag;
    return found;
}

}  // namespace

TEST_F(KDCharacterPickerLayerTest, ARefreshedIconShowsTheNewFirstPoseWhereTheOldOneStood) {
    open(document("[]"));
    ASSERT_TRUE(loaded);
    editor->sprites().createCharacterPicker();
    KDCharacterPickerLayer* list = editor->sprites().characterPicker();
    ASSERT_NE(list, nullptr);
    KDCharacter* cat = editor->findCharacter(10000001);
    ASSERT_NE(cat, nullptr);
    auto* before = dynamic_cast<engine::Sprite*>(list->container->getChildByTag(cat->getId()));
    ASSERT_NE(before, nullptr);
    const engine::Vec2 place = before->getPosition();
    EXPECT_EQ(before->getTexture(), nullptr);   // no picture yet: a plain box

    KDPoseImage* pose = cat->poses.front();
    std::filesystem::create_directories(pose->getFolder());
    KDImage* picture = KDImage::createFilled(30, 20, engine::Color4B(200, 40, 40, 255));
    ASSERT_TRUE(PlatformFunctions::writePng(pose->getOwnImagePath(), picture->getData(), 30, 20));
    picture->release();
    pose->updateExists();
    list->refreshIcon(cat);

    auto* after = dynamic_cast<engine::Sprite*>(list->container->getChildByTag(cat->getId()));
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    ASSERT_NE(after->getTexture(), nullptr);
    EXPECT_EQ(after->getTexture()->getContentSize(), engine::Size(30, 20));
    EXPECT_EQ(after->getPosition(), place);
    EXPECT_EQ(iconsTagged(list->container, cat->getId()), 1);
}

}  // namespace editor_test
