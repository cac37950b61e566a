/*
 * Checks how pictures are made as QR codes, filled areas and files, then shrunk, saved in half
 * size and shown as textures or captioned sprites. The inputs are synthetic pixels or small files
 * written to the scratch directory, so the expected sizes and colours can be worked out by hand.
 * Failures are expected as a null image, in several cases together with a log line, which needs
 * captureLog() before the call. Images that were created are released by the test itself. The last
 * test also draws a scene and reads pixels back from the captured frame.
 */
#include "model/KDImage.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/2d/Label.h"
#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "engine/2d/LayerColor.h"
#include "engine/base/Director.h"
#include "engine/testing/SceneCapture.h"
#include "engine/textures/Texture2D.h"
#include "engine/textures/TextureCache.h"
#include "foundation/KDFileUtils.h"
#include "model/MediaModelFixture.h"
#include "platform/KDImageResampler.h"
#include "support/TestPaths.h"

namespace {

using engine::Color4B;

// An engine image of any pixels, also ones that do not match its size.
class RawImage : public engine::Image {
public:
    // The fields are set without comparing the data length with width, height and alpha. That lets
    // a test build a picture whose bytes per pixel fit neither RGB nor RGBA.
    RawImage(int width, int height, bool alpha, std::vector<unsigned char> data) {
        _width = width;
        _height = height;
        _hasAlpha = alpha;
        _data = std::move(data);
    }
};

// A width x height picture whose pixel (x, y) is colour(x, y); RGBA or RGB.
template <typename Colour>
RawImage* picture(int width, int height, bool alpha, Colour colour) {
    // Pixels are appended row by row, so (x, y) starts at byte (y * width + x) * 4 with alpha and
    // * 3 without. In a 100-wide RGB picture, (2, 1) starts at byte 306.
    std::vector<unsigned char> data;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Color4B c = colour(x, y);
            data.insert(data.end(), {c.r, c.g, c.b});
            if (alpha) data.push_back(c.a);
        }
    }
    // The caller owns the returned image and gives it back with release().
    return new RawImage(width, height, alpha, std::move(data));
}

class KDImageTest : public MediaModelFixture {};

TEST_F(KDImageTest, QrCodeModulesFollowTheSize) {
    struct Case { int size; int module; };
    // The expected module is size / 8 in whole numbers, held between 1 and 100. 24 gives 3; 5 and
    // 0 would give 0 and are raised to 1; 2000 would give 250 and is cut to 100.
    for (const Case& c : {Case{24, 3}, Case{5, 1}, Case{0, 1}, Case{2000, 100}}) {
        KDImage* image = KDImage::createQRCode("QR", c.size, Color4B::BLACK, Color4B::WHITE);
        ASSERT_NE(image, nullptr) << c.size;
        // The smallest QR code has 21 modules a side, and one module of border is added on both
        // sides. With a module of 3 the picture is 23 * 3 = 69 pixels wide.
        EXPECT_EQ(image->getWidth(), (21 + 2) * c.module) << c.size;
        // The font size is computed back from the module, so it can differ from the size asked
        // for: 5 becomes 8 and 2000 becomes 800.
        EXPECT_EQ(image->getFontSize(), 8 * c.module) << c.size;
        EXPECT_EQ(image->getText(), "QR");
        EXPECT_TRUE(image->hasAlpha());
        // These two pixels lie on either side of the border's inner corner. With a module of 3,
        // (2, 2) is the last border pixel and (3, 3) the first of the finder pattern, so a border
        // one pixel off fails here.
        EXPECT_EQ(image->getPixel(c.module - 1, c.module - 1), Color4B::WHITE) << c.size;
        EXPECT_EQ(image->getPixel(c.module, c.module), Color4B::BLACK) << c.size;
        image->release();
    }
}

TEST_F(KDImageTest, TextsTooLongForAQrCodeGiveNoImage) {
    captureLog();
    // The largest QR code holds 2953 bytes, so 3000 fit in no version. The character 0x7f is
    // outside the digit and alphanumeric sets, which rules out the denser encodings.
    EXPECT_EQ(KDImage::createQRCode(std::string(3000, '\x7f'), 24, Color4B::BLACK, Color4B::WHITE), nullptr);
    EXPECT_TRUE(logged("createQRCode:"));
}

TEST_F(KDImageTest, FilledImages) {
    const Color4B teal(0, 128, 128, 200);
    KDImage* image = KDImage::createFilled(3, 2, teal);
    ASSERT_NE(image, nullptr);
    // 3 * 2 pixels of four bytes each.
    EXPECT_EQ(image->getDataLen(), 24u);
    EXPECT_EQ(image->getPixel(2, 1), teal);
    image->setPixel(2, 1, Color4B::RED);
    // Pixel (2, 1) has the index 1 * 3 + 2 = 5, so its red byte is at offset 20. Reading the raw
    // data shows that setPixel writes into the buffer itself.
    EXPECT_EQ(image->getData()[4 * 5], 255);
    EXPECT_EQ(image->getPixel(3, 0), Color4B());   // outside the picture
    image->release();
    EXPECT_EQ(KDImage::createFilled(0, 5, teal), nullptr);
}

TEST_F(KDImageTest, LargePicturesShrinkToTheSmallerLimit) {
    struct Case { int width; int height; engine::Size limit; int rw; int rh; };
    // The smaller side of the limit bounds both sides of the picture, and the ratio is kept. For
    // 1000 x 500 in 800 x 431 the longer side becomes 431 and the other 215.5, cut to 215. 300 x
    // 200 already fits and stays as it is. 900 x 2 would get a height of 0.67 and is raised to 1,
    // and a limit of 0.5 still gives one pixel.
    for (const Case& c : {Case{1000, 500, {800, 431}, 431, 215}, Case{300, 200, {800, 431}, 300, 200},
                          Case{500, 500, {320, 300}, 300, 300}, Case{1600, 1200, {800, 800}, 800, 600},
                          Case{1600, 1200, {640, 600}, 600, 450}, Case{900, 2, {300, 300}, 300, 1},
                          Case{40, 30, {0.5f, 0.5f}, 1, 1}}) {
        const std::string path = scratch + "/" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".png";
        ASSERT_TRUE(writePicture(path, c.width, c.height, Color4B(10, 20, 30, 255)));
        KDImage* image = KDImage::readImageFromFile(path, false, &c.limit);
        ASSERT_NE(image, nullptr) << path;
        EXPECT_EQ(image->getWidth(), c.rw) << path << " in " << c.limit.width;
        EXPECT_EQ(image->getHeight(), c.rh) << path << " in " << c.limit.width;
        // The source has one colour throughout, so averaging while shrinking must leave it
        // unchanged.
        EXPECT_EQ(image->getPixel(0, 0), Color4B(10, 20, 30, 255));
        image->release();
    }
    // Without a limit the picture keeps its full size. The file is the one the first case of the
    // loop wrote.
    KDImage* whole = KDImage::readImageFromFile(scratch + "/1000x500.png", false, nullptr);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->getWidth(), 1000);
    whole->release();
}

TEST_F(KDImageTest, RgbPicturesComeBackAsOpaqueRgba) {
    const std::string path = scratch + "/photo.jpg";
    ASSERT_TRUE(writePicture(path, 16, 8, Color4B(200, 100, 50, 255)));
    const engine::Size limit(8, 8);
    // The null limit reads the picture at full size, while 8 x 8 shrinks it from 16 x 8 to 8 x 4.
    // Both results still contain row 1 and pixel (2, 2), which are checked below.
    for (const engine::Size* maxSize : {static_cast<const engine::Size*>(nullptr), &limit}) {
        KDImage* image = KDImage::readImageFromFile(path, false, maxSize);
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(image->hasAlpha());
        EXPECT_EQ(image->getDataLen(), static_cast<size_t>(image->getWidth() * image->getHeight() * 4));
        for (int x = 0; x < image->getWidth(); ++x) EXPECT_EQ(image->getPixel(x, 1).a, 255);
        // JPEG is lossy, so the red value is compared with a tolerance, unlike the alpha, which
        // must be exactly 255.
        EXPECT_NEAR(image->getPixel(2, 2).r, 200, 4);
        image->release();
    }
}

TEST_F(KDImageTest, UnreadablePicturesGiveNoImage) {
    // The log is not cleared between the files. Each expected message contains its own path, so a
    // line from an earlier file cannot satisfy a later check.
    captureLog();
    const std::string malformed = testing_support::sourceDir() + "/tests/data/malformed/";
    for (const std::string& path : {scratch + "/missing.png", malformed + "truncated.png",
                                    malformed + "truncated.jpg", malformed + "garbage.webp"}) {
        EXPECT_EQ(KDImage::readImageFromFile(path, false, nullptr), nullptr) << path;
        EXPECT_TRUE(logged("KDImage::readImageFromFile: cannot create an image from " + path)) << path;
    }
}

TEST_F(KDImageTest, ReadingCanDropTheCachedTexture) {
    const std::string path = scratch + "/pose.png";
    ASSERT_TRUE(writePicture(path, 4, 4, Color4B::RED));
    engine::TextureCache* cache = engine::TextureCache::getInstance();
    // The texture has to be in the cache first, or the two lookups below would show nothing. The
    // read that keeps it comes before the read that drops it, for the same reason.
    ASSERT_NE(cache->addImage(path), nullptr);
    KDImage* kept = KDImage::readImageFromFile(path, false, nullptr);
    EXPECT_NE(cache->getTextureForKey(path), nullptr);
    KDImage* dropped = KDImage::readImageFromFile(path, true, nullptr);
    EXPECT_EQ(cache->getTextureForKey(path), nullptr);
    kept->release();
    dropped->release();
}

TEST_F(KDImageTest, HalvingAveragesTwoByTwoBlocksAndLeavesAnOddEdgeOut) {
    // Blue and white columns, with a red last column and row when the size is odd.
    auto colours = [](int width, int height) {
        // The size is captured by value because the returned function is used after this call has
        // ended.
        return [width, height](int x, int y) {
            if ((width % 2 && x == width - 1) || (height % 2 && y == height - 1)) return Color4B::RED;
            return x % 2 ? Color4B(0, 0, 200, 255) : Color4B(200, 200, 200, 255);
        };
    };
    // Both sizes halve to 50 x 30 in whole numbers. For 101 x 61 the column x = 100 and the row y
    // = 60 belong to no 2 x 2 block.
    for (auto size : {std::pair<int, int>{100, 60}, {101, 61}}) {
        RawImage* source = picture(size.first, size.second, true, colours(size.first, size.second));
        KDImage* half = KDImage::createResized(source, 50, 30);
        ASSERT_NE(half, nullptr);
        EXPECT_EQ(half->getWidth(), 50);
        EXPECT_EQ(half->getHeight(), 30);
        // The four corners are the places where a wrong row length or a red edge pixel would show.
        // Output pixel (49, 29) covers source columns 98 and 99 and rows 58 and 59.
        for (const auto& at : {std::pair<int, int>{0, 0}, {49, 29}, {49, 0}, {0, 29}}) {
            // Each block has two pixels of (200, 200, 200) and two of (0, 0, 200), so red and
            // green average to 100 and blue stays 200. A single red edge pixel in a block would
            // change the sums.
            EXPECT_EQ(half->getPixel(at.first, at.second), Color4B(100, 100, 200, 255)) << size.first;
        }
        half->release();
        source->release();
    }
}

TEST_F(KDImageTest, OtherShrinksAverageTheCoveredArea) {
    // 100 x 60 to 40 x 24: 2.5 x 2.5 source pixels per output pixel.
    RawImage* source = picture(100, 60, false, [](int x, int) {
        return x < 50 ? Color4B(0, 0, 0, 255) : Color4B(250, 250, 250, 255);
    });
    KDImage* small = KDImage::createResized(source, 40, 24);
    ASSERT_NE(small, nullptr);
    // The source has three bytes per pixel, but the result is RGBA with opaque pixels.
    EXPECT_TRUE(small->hasAlpha());
    EXPECT_EQ(small->getPixel(0, 0), Color4B(0, 0, 0, 255));
    EXPECT_EQ(small->getPixel(39, 23), Color4B(250, 250, 250, 255));
    EXPECT_EQ(small->getPixel(19, 5).r, 0);     // source columns 47.5 to 50
    EXPECT_EQ(small->getPixel(20, 5).r, 250);   // source columns 50 to 52.5
    small->release();

    KDImage* one = KDImage::createResized(source, 0, -4);   // targets are at least one pixel
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->getWidth(), 1);
    EXPECT_EQ(one->getHeight(), 1);
    // The single pixel covers the whole source, half of it 0 and half 250, which averages to 125.
    EXPECT_EQ(one->getPixel(0, 0), Color4B(125, 125, 125, 255));
    one->release();
    source->release();
}

TEST_F(KDImageTest, ResizeRefusesEnlargementsAndUnknownPixels) {
    captureLog();
    RawImage* source = picture(10, 10, true, [](int, int) { return Color4B::RED; });
    // One growing side is enough for a refusal: the width would go from 10 to 11 although the
    // height shrinks to 5.
    EXPECT_EQ(KDImage::createResized(source, 11, 5), nullptr);
    EXPECT_TRUE(logged("AREA_AVERAGE is only for down scale"));
    source->release();

    // 200 bytes for 100 pixels make two bytes per pixel, which matches neither RGB nor RGBA
    // whatever the alpha flag says.
    RawImage* odd = new RawImage(10, 10, true, std::vector<unsigned char>(10 * 10 * 2));   // 16-bit pixels
    // Drops the lines of the first refusal, so the next check sees what this call logs.
    logLines.clear();
    EXPECT_EQ(KDImage::createResized(odd, 5, 5), nullptr);
    EXPECT_TRUE(logged("unsupported format"));
    odd->release();
    EXPECT_EQ(KDImage::createResized(nullptr, 5, 5), nullptr);
}

TEST_F(KDImageTest, HalvingASavedCaptureReplacesTheFileAndRunsTheCompletion) {
    const std::string path = scratch + "/thumbnail.png";
    ASSERT_TRUE(writePicture(path, 40, 22, Color4B(0, 120, 240, 255)));
    // Puts the old picture in the cache, so that its absence after the halving shows the stale
    // texture was dropped.
    ASSERT_NE(engine::TextureCache::getInstance()->addImage(path), nullptr);
    KDImageResampler resampler;
    int completions = 0;
    resampler.completion = [&] { ++completions; };
    EXPECT_TRUE(KDImage::halvePictureFile(path, &resampler));
    EXPECT_EQ(completions, 1);
    // The completion is emptied once it has run, so it must be assigned again before the next
    // call.
    EXPECT_FALSE(resampler.completion);
    EXPECT_EQ(engine::TextureCache::getInstance()->getTextureForKey(path), nullptr);
    KDImage* half = KDImage::readImageFromFile(path, false, nullptr);
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->getWidth(), 20);
    EXPECT_EQ(half->getHeight(), 11);
    EXPECT_TRUE(engine::SceneCapture::near(half->getPixel(10, 5), Color4B(0, 120, 240, 255), 4));
    half->release();

    // An unreadable capture leaves the file alone and still completes.
    const std::string broken = scratch + "/broken.png";
    testing_support::writeFile(broken, "not a picture");
    resampler.completion = [&] { ++completions; };
    // The count goes from 1 to 2 although the result is false, so a caller waiting for the
    // completion is not left hanging by a bad file.
    EXPECT_FALSE(KDImage::halvePictureFile(broken, &resampler));
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(KDFileUtils::getStringFromFile(broken), "not a picture");
}

TEST_F(KDImageTest, TexturesAndCaptionedSprites) {
    useApplicationResources();
    KDImage* code = KDImage::createQRCode("hello", 32, Color4B(0, 0, 160, 255), Color4B::WHITE);
    ASSERT_NE(code, nullptr);
    // The texture comes back owned by the caller and is released separately from the image.
    engine::Texture2D* texture = code->createTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getContentSize(), engine::Size(code->getWidth(), code->getHeight()));
    texture->release();

    for (const char* caption : {"A", "a much longer caption under the code"}) {
        code->setText(caption);
        engine::Node* node = code->createSpriteWithText();
        ASSERT_EQ(node->getChildrenCount(), 2u);
        const engine::Node* label = node->getChildren()[1];
        // The label may be scaled, so its visible size is the content size times the scale.
        const float lw = label->getContentSize().width * label->getScaleX();
        const float lh = label->getContentSize().height * label->getScaleY();
        // The node is as wide as the wider of code and caption, and as high as both together plus
        // a gap of 10.
        EXPECT_FLOAT_EQ(node->getContentSize().width, std::max(lw, float(code->getWidth()))) << caption;
        EXPECT_FLOAT_EQ(node->getContentSize().height, code->getHeight() + lh + 10) << caption;
        EXPECT_EQ(node->getAnchorPoint(), engine::Vec2(0.5f, 0.5f));
        // The caption takes the dark colour of the code.
        EXPECT_EQ(label->getColor(), engine::Color3B(0, 0, 160));
    }

    // Look at one: the code above its caption on white.
    engine::SceneCapture capture(400, 216);
    ASSERT_TRUE(capture.isValid());
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(engine::LayerColor::create(Color4B(230, 230, 230, 255), 800, 431));
    code->setText("hello");
    engine::Node* node = code->createSpriteWithText();
    node->setPosition(400, 215);
    scene->addChild(node);
    engine::Director::getInstance()->runWithScene(scene);
    // A frame has to be drawn before the capture can grab it.
    engine::HeadlessDirector::stepFrames(1);
    ASSERT_TRUE(capture.grab());
    capture.writePNG(scratch + "/captioned-code.png");
    const engine::Size& size = node->getContentSize();
    // The anchor is the middle of the node, so its top is half the height above y = 215. The code
    // is centred across the node, so its left edge follows from the code's own width even when the
    // caption is wider.
    const float top = 215 + size.height / 2;
    const float left = 400 - code->getWidth() / 2.0f;
    // A size of 32 gives a module of 4 and a width of 92, and 92 / 23 leads back to 4. The points
    // below lie half a module and one and a half modules inside the corner, in the middle of a
    // module, away from blended edges.
    const int module = code->getWidth() / (21 + 2);
    // The light border, then the dark corner of the finder pattern.
    EXPECT_TRUE(engine::SceneCapture::near(
        capture.pixelAtPoint(engine::Vec2(left + module * 0.5f, top - module * 0.5f)), Color4B::WHITE, 8));
    EXPECT_TRUE(engine::SceneCapture::near(
        capture.pixelAtPoint(engine::Vec2(left + module * 1.5f, top - module * 1.5f)), Color4B(0, 0, 160, 255), 8));
    code->release();
}

}  // namespace
