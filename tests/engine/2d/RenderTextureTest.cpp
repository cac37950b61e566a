/*
 * Checks drawing into an off-screen texture and getting the picture back as a sprite, an image or
 * a saved file. Nodes are visited between begin and end, and that drawing lands in the texture
 * instead of on the screen. The main concern is orientation: the stored picture is upside down,
 * the texture's sprite makes up for it with a vertical flip, and images read back have row 0 at
 * the top. Saving is deferred, so tests that save must run a frame before they look at the result.
 */
#include "engine/2d/RenderTexture.h"

#include "../renderer/RenderFixture.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Sprite.h"
#include "engine/renderer/Renderer.h"
#include "engine/textures/Image.h"
#include "engine/platform/FileUtils.h"
#include "support/TestPaths.h"

using engine::Color4B;
using engine::LayerColor;
using engine::RenderTexture;
using engine::Vec2;

namespace {
const Color4B RED(255, 0, 0, 255), BLUE(0, 0, 255, 255), GREEN(0, 255, 0, 255);

void visitInto(engine::Node* node) {
    node->visit(engine::Renderer::getCurrent(), engine::AffineTransform::IDENTITY, 0);
}

Color4B pixel(const engine::Image& image, int x, int y) {
    // Assumes four bytes per pixel, so an image loaded from a file must have an alpha channel.
    // Widening y first keeps the product in size_t.
    const unsigned char* p = image.getData() + (size_t(y) * image.getWidth() + x) * 4;
    return Color4B(p[0], p[1], p[2], p[3]);
}
}  // namespace

class RenderTextureTest : public RenderFixture {
protected:
    // A scene whose upper half is red, lower half blue, with a green mark in the upper-left corner.
    void paintScene() {
        // Later layers cover earlier ones. The red one spans y 215 to 431 and the green mark y 371
        // to 431, so both touch the top edge; the mark makes a left-right mirror visible as well.
        scene->addChild(LayerColor::create(BLUE, 800, 431));
        auto* top = LayerColor::create(RED, 800, 216);
        top->setPosition(0, 215);
        scene->addChild(top);
        auto* mark = LayerColor::create(GREEN, 100, 60);
        mark->setPosition(0, 371);
        scene->addChild(mark);
    }
};

TEST_F(RenderTextureTest, ThumbnailOfACaptureComesOutUpright) {
    start();
    paintScene();
    frame();
    // Capture the scene, then draw the capture sprite scaled into a 340 x 240 picture and save it.
    auto* captureRt = RenderTexture::create(800, 431);
    ASSERT_NE(captureRt, nullptr);
    captureRt->beginWithClear(0, 0, 0, 1);
    visitInto(scene);
    captureRt->end();
    engine::Sprite* sprite = captureRt->getSprite();
    EXPECT_TRUE(sprite->isFlippedY());
    // The flip is a state and not a toggle: setting it again must not turn the picture back.
    sprite->setFlippedY(true);
    auto* thumb = RenderTexture::create(340, 240);
    // The larger ratio, 240 / 431 or about 0.557, makes the scene cover the thumbnail. It becomes
    // about 445 wide, and because the position is scaled too, the lower-left corner stays at the
    // origin and the surplus is cut off on the right.
    const float scale = std::max(340.0f / 800.0f, 240.0f / 431.0f);
    sprite->setScale(scale);
    sprite->setPosition(400 * scale, 215.5f * scale);
    thumb->begin();
    visitInto(sprite);
    thumb->end();
    const std::string path = testing_support::scratchDir() + "/thumbnail.png";
    // Removes a leftover from an earlier run, so the image loaded below can come only from this
    // save.
    std::remove(path.c_str());
    int calls = 0;
    ASSERT_TRUE(thumb->saveToFile(path, engine::Image::Format::PNG, true,
                                  [&](RenderTexture* rt, const std::string& saved) {
                                      EXPECT_EQ(rt, thumb);
                                      EXPECT_EQ(saved, path);
                                      ++calls;
                                  }));
    EXPECT_EQ(calls, 0);                                      // only after the frame's drawing
    frame();
    EXPECT_EQ(calls, 1);
    frame();
    EXPECT_EQ(calls, 1);
    engine::Image image;
    ASSERT_TRUE(image.initWithImageFile(path));
    ASSERT_TRUE(image.hasAlpha());
    EXPECT_EQ(image.getWidth(), 340);
    EXPECT_EQ(image.getHeight(), 240);
    EXPECT_PIXEL_NEAR(pixel(image, 170, 5), RED, 8);          // the top of the file is the top of the scene
    EXPECT_PIXEL_NEAR(pixel(image, 170, 235), BLUE, 8);
    // The scaled mark is about 56 x 33 pixels, so (5, 5) lies inside it and (335, 5) well outside.
    EXPECT_PIXEL_NEAR(pixel(image, 5, 5), GREEN, 8);           // and left stays left
    EXPECT_PIXEL_NEAR(pixel(image, 335, 5), RED, 8);
}

TEST_F(RenderTextureTest, UnflippedSpriteShowsTheStoredUpsideDownPicture) {
    start();
    paintScene();
    auto* captureRt = RenderTexture::create(800, 431);
    captureRt->beginWithClear(0, 0, 0, 1);
    visitInto(scene);
    captureRt->end();
    // Without the flip the rows appear as stored: blue on top, red below and the mark at the lower
    // left, with left and right unchanged.
    captureRt->getSprite()->setFlippedY(false);
    captureRt->setPosition(400, 215.5f);
    auto* shown = engine::Scene::create();
    shown->addChild(captureRt);
    engine::Director::getInstance()->replaceScene(shown);
    frame();
    EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(400, 400)), BLUE, 8);
    EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(400, 30)), RED, 8);
    EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(20, 30)), GREEN, 8);
}

TEST_F(RenderTextureTest, KeepsItsContentAndDrawsMoreIntoIt) {
    start();
    auto* rt = RenderTexture::create(100, 100);
    rt->beginWithClear(1, 0, 0, 1);
    rt->end();
    auto* box = LayerColor::create(BLUE, 50, 50);
    // A plain begin() keeps the red from the first pass, whereas beginWithClear() would wipe it.
    rt->begin();
    visitInto(box);
    rt->end();
    engine::Image* image = rt->newImage();
    ASSERT_NE(image, nullptr);
    // Image rows count downwards, so row 90 is near the bottom, where the 50 x 50 box at the
    // origin lies.
    EXPECT_PIXEL_NEAR(pixel(*image, 10, 90), BLUE, 0);          // the box's lower-left quarter
    EXPECT_PIXEL_NEAR(pixel(*image, 90, 10), RED, 0);
    // The caller owns the image from newImage() and has to release it.
    image->release();
    EXPECT_EQ(RenderTexture::create(0, 10), nullptr);
}

TEST_F(RenderTextureTest, FailedSaveStillCallsBack) {
    start();
    auto* rt = RenderTexture::create(10, 10);
    int calls = 0;
    // The return value just says that the save was accepted. The bad path shows up later, and the
    // callback still runs once, so callers waiting for it are not left hanging.
    ASSERT_TRUE(rt->saveToFile("/nonexistent-folder/x.png", engine::Image::Format::PNG, true,
                               [&](RenderTexture*, const std::string&) { ++calls; }));
    frame();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(engine::FileUtils::getInstance()->isFileExist("/nonexistent-folder/x.png"));
}
