/*
 * Checks that TextureCache hands out one shared texture per file path, and that Texture2D converts
 * raw pixels and fills in colour under transparent ones. The cache test rewrites the same PNG
 * between lookups, so the red byte of the first pixel tells whether a texture came from the cache
 * or from the file. The Texture2D test works without the fixture, on buffers built in memory, and
 * releases each texture it creates.
 */
#include "engine/textures/TextureCache.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/testing/HeadlessDirector.h"
#include "engine/textures/Image.h"
#include "engine/textures/Texture2D.h"
#include "support/TestPaths.h"

using engine::Image;
using engine::Texture2D;
using engine::TextureCache;

namespace {

// Red is the only channel that varies and alpha stays 255, so the lossless PNG gives back exactly
// the red that was written.
void writeSolid(const std::string& path, unsigned char red) {
    std::vector<unsigned char> pixels(4 * 4 * 4, 255);
    for (size_t i = 0; i < pixels.size(); i += 4) pixels[i] = red;
    Image image;
    ASSERT_TRUE(image.initWithRawData(pixels.data(), pixels.size(), 4, 4, 8));
    ASSERT_TRUE(image.saveToFile(path, false));
}

class TextureCacheTest : public ::testing::Test {
protected:
    void SetUp() override { engine::HeadlessDirector::setUp(); }
    void TearDown() override {
        TextureCache::destroyInstance();
        engine::HeadlessDirector::reset();
    }
};

}  // namespace

TEST_F(TextureCacheTest, KeyedByFullPathAndReloadedAfterRemoval) {
    const std::string path = testing_support::scratchDir() + "/cached.png";
    writeSolid(path, 10);
    TextureCache* cache = TextureCache::getInstance();
    Texture2D* first = cache->addImage(path);
    ASSERT_NE(first, nullptr);
    // The doubled slash names the same file, so it must reach the same cache entry.
    EXPECT_EQ(cache->addImage(testing_support::scratchDir() + "//cached.png"), first);
    EXPECT_EQ(cache->getTextureForKey(path), first);
    EXPECT_EQ(first->getPixels()[0], 10);

    writeSolid(path, 200);
    EXPECT_EQ(cache->addImage(path)->getPixels()[0], 10);   // still the cached picture
    first->retain();                                        // a sprite still holding it keeps it alive
    // Removal drops the cache's entry, not the texture: the extra reference keeps first readable
    // until the release below.
    cache->removeTextureForKey(path);
    EXPECT_EQ(cache->getTextureForKey(path), nullptr);
    Texture2D* reloaded = cache->addImage(path);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->getPixels()[0], 200);
    EXPECT_EQ(first->getPixels()[0], 10);
    first->release();

    cache->removeAllTextures();
    EXPECT_EQ(cache->getTextureForKey(path), nullptr);
    EXPECT_EQ(cache->addImage(testing_support::scratchDir() + "/missing.png"), nullptr);
    EXPECT_EQ(cache->addImage(""), nullptr);
}

TEST(Texture2D, BleedsColourIntoTransparentPixelsOnly) {
    // Opaque red at (1,1) in a 4x3 transparent black picture.
    std::vector<uint8_t> pixels(4 * 3 * 4, 0);
    uint8_t* centre = &pixels[(1 * 4 + 1) * 4];
    centre[0] = 255;
    centre[3] = 255;
    auto* texture = new Texture2D();
    ASSERT_TRUE(texture->initWithData(pixels.data(), pixels.size(), Texture2D::PixelFormat::RGBA8888, 4, 3,
                                      engine::Size(4, 3)));
    const std::vector<uint8_t>& out = texture->getPixels();
    auto at = [&](int x, int y, int c) { return out[(y * 4 + x) * 4 + c]; };
    EXPECT_EQ(at(1, 1, 0), 255);
    EXPECT_EQ(at(1, 1, 3), 255);
    // (0,0) and (2,2) touch the red pixel diagonally, while (3,1) lies two columns away, so the
    // colour has to spread more than one step. Alpha must stay 0 there.
    for (auto [x, y] : {std::pair{0, 0}, {2, 2}, {3, 1}}) {   // neighbours and the second ring
        EXPECT_EQ(at(x, y, 0), 255) << x << "," << y;
        EXPECT_EQ(at(x, y, 3), 0) << x << "," << y;
    }
    texture->release();

    auto* rgb = new Texture2D();
    const uint8_t three[3] = {1, 2, 3};
    ASSERT_TRUE(rgb->initWithData(three, 3, Texture2D::PixelFormat::RGB888, 1, 1, engine::Size(1, 1)));
    // The three bytes are stored as four, with an opaque alpha added at index 3.
    EXPECT_EQ(rgb->getPixels()[3], 255);
    // One RGB888 pixel needs 3 bytes, so 2 are refused; so is a width of zero.
    EXPECT_FALSE(rgb->initWithData(three, 2, Texture2D::PixelFormat::RGB888, 1, 1, engine::Size(1, 1)));
    EXPECT_FALSE(rgb->initWithData(three, 3, Texture2D::PixelFormat::RGB888, 0, 1, engine::Size(1, 1)));
    rgb->release();
}
