/*
 * Loads sprite sheets into SpriteFrameCache and looks their frames up by name, both with a texture
 * passed by the caller and with the one the sheet names. The first test follows one frame name
 * through loading, removal and a second sheet that reuses the name; the second feeds damaged
 * sheets and single bad frames. The caches are shared singletons, so the fixture destroys them
 * after each test to keep frames and textures from reaching the next one.
 */
#include "engine/textures/SpriteFrameCache.h"

#include <gtest/gtest.h>

#include "engine/platform/FileUtils.h"
#include "engine/testing/HeadlessDirector.h"
#include "engine/textures/SpriteFrame.h"
#include "engine/textures/Texture2D.h"
#include "engine/textures/TextureCache.h"
#include "support/TestPaths.h"

using engine::SpriteFrameCache;

namespace {

class SpriteFrameCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::HeadlessDirector::setUp();
        // Lets the relative sheet and picture names below resolve inside the resources folder.
        engine::FileUtils::getInstance()->addSearchPath(testing_support::sourceDir() + "/resources");
    }
    void TearDown() override {
        // The frame cache goes first because its frames refer to textures; the director is reset
        // once both caches are gone.
        SpriteFrameCache::destroyInstance();
        engine::TextureCache::destroyInstance();
        engine::HeadlessDirector::reset();
    }
};

}  // namespace

TEST_F(SpriteFrameCacheTest, LoadsOurSheetsAndSwapsThem) {
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    const std::string oneX = "spritesheet/spritesheet-kuvo-1x.plist";
    const std::string twoX = "spritesheet/spritesheet-kuvo.plist";
    ASSERT_TRUE(cache->addSpriteFramesWithFile(oneX, "spritesheet/spritesheet-kuvo-1x.png"));
    EXPECT_TRUE(cache->isSpriteFramesWithFileLoaded(oneX));
    EXPECT_FALSE(cache->isSpriteFramesWithFileLoaded(twoX));
    engine::SpriteFrame* small = cache->getSpriteFrameByName("assignment_settings_ok.png");
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->getRect(), engine::Rect(668, 600, 40, 40));
    EXPECT_EQ(small->getOriginalSize(), engine::Size(40, 40));
    EXPECT_FALSE(small->isRotated());

    // Both sheets use this frame name, so the null lookup shows that the 80 x 80 frame found later
    // came from the second sheet.
    cache->removeSpriteFramesFromFile(oneX);
    EXPECT_EQ(cache->getSpriteFrameByName("assignment_settings_ok.png"), nullptr);
    ASSERT_TRUE(cache->addSpriteFramesWithFile(twoX));   // texture named by the sheet
    EXPECT_FALSE(cache->isSpriteFramesWithFileLoaded(oneX));
    engine::SpriteFrame* big = cache->getSpriteFrameByName("assignment_settings_ok.png");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->getRect().size, engine::Size(80, 80));
    EXPECT_GE(big->getTexture()->getPixelsWide(), big->getRect().getMaxX());

    cache->removeSpriteFrames();
    EXPECT_EQ(cache->getSpriteFrameByName("assignment_settings_ok.png"), nullptr);
    EXPECT_FALSE(cache->isSpriteFramesWithFileLoaded(twoX));
}

TEST_F(SpriteFrameCacheTest, RefusesBadSheetsAndBadFrames) {
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    const std::string malformed = testing_support::sourceDir() + "/tests/data/malformed/";
    EXPECT_FALSE(cache->addSpriteFramesWithFile(malformed + "truncated.plist", "spritesheet/spritesheet-kuvo-1x.png"));
    EXPECT_FALSE(cache->addSpriteFramesWithFile(malformed + "missing.plist", "spritesheet/spritesheet-kuvo-1x.png"));
    // A texture name that climbs out of the sheet's folder is not followed.
    EXPECT_FALSE(cache->addSpriteFramesWithFile(malformed + "rotated-frame.plist"));
    // With a given texture: the rotated frame and the frame outside the texture are skipped.
    ASSERT_TRUE(cache->addSpriteFramesWithFile(malformed + "rotated-frame.plist", malformed + "../images/green-4x2.webp"));
    EXPECT_EQ(cache->getSpriteFrameByName("turned.png"), nullptr);
    EXPECT_EQ(cache->getSpriteFrameByName("outside.png"), nullptr);
    // One bad frame does not reject the sheet. This frame ends at x = 2 + 2 = 4 and y = 2, exactly
    // on the border of the 4 x 2 picture, which still counts as inside.
    ASSERT_NE(cache->getSpriteFrameByName("good.png"), nullptr);
    EXPECT_EQ(cache->getSpriteFrameByName("good.png")->getRect(), engine::Rect(2, 0, 2, 2));
}
