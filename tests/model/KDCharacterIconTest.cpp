/*
 * Checks the sprite that createIconSprite builds for a character: a white box of the requested
 * size when there are no poses, otherwise a match for the first pose's own thumbnail. In both
 * cases the sprite must carry the character's id as its tag and a local z-order of 100.
 */
#include <gtest/gtest.h>

#include "engine/2d/Sprite.h"
#include "engine/testing/HeadlessDirector.h"
#include "model/KDCharacter.h"
#include "model/KDPoseImage.h"

using engine::Size;

namespace {

class KDCharacterIconTest : public ::testing::Test {
protected:
    void SetUp() override { engine::HeadlessDirector::setUp(); }
    void TearDown() override {
        // Drained before the director is reset, so that pooled objects are released while it is
        // still set up.
        KDObject::drainAutoreleasePool();
        engine::HeadlessDirector::reset();
    }
};

}  // namespace

TEST_F(KDCharacterIconTest, WithoutPosesTheIconIsAWhiteBoxOfTheSize) {
    KDCharacter* cat = KDCharacter::create(KDCharacter::kFirstSpriteId, "Cat");
    engine::Sprite* icon = cat->createIconSprite(48, 32);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->getContentSize(), Size(48, 32));
    EXPECT_EQ(icon->getColor(), engine::Color3B::WHITE);
    EXPECT_EQ(icon->getTag(), KDCharacter::kFirstSpriteId);
    EXPECT_EQ(icon->getLocalZOrder(), 100);
}

TEST_F(KDCharacterIconTest, TheFirstPoseGivesTheThumbnail) {
    KDCharacter* cat = KDCharacter::create(KDCharacter::kFirstSpriteId + 1, "Cat");
    KDPoseImage* first = KDPoseImage::create(10000001, "one", false);
    first->color = engine::Color3B(10, 20, 30);
    cat->addPose(first);
    // With a second pose the choice matters: the icon must still match the thumbnail of the one
    // added first.
    cat->addPose(KDPoseImage::create(10000002, "two", false));
    engine::Sprite* icon = cat->createIconSprite(32, 32);
    engine::Sprite* thumbnail = first->createThumbnail(32, 32);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->getContentSize(), thumbnail->getContentSize());
    EXPECT_EQ(icon->getColor(), thumbnail->getColor());
    EXPECT_EQ(icon->getTag(), KDCharacter::kFirstSpriteId + 1);
    EXPECT_EQ(icon->getLocalZOrder(), 100);
}
