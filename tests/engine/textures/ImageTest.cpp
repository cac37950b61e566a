/*
 * Checks how Image takes in pixels and files and how it writes them out. Two tests save a small
 * RGBA checkerboard under the scratch folder and decode it again in a fresh Image, so a fault in
 * saving or loading shows up as a wrong format, size or byte. The other two feed broken input and
 * refused targets, and check that a failure leaves neither pixels nor a file behind.
 */
#include "engine/textures/Image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "support/TestPaths.h"

using engine::Image;

namespace {

// Writes four bytes per pixel: red 250 with alpha 255 where x + y is even, red 10 with alpha 100
// elsewhere. Blue is x * 20 cut to a byte, so at x = 13 the 260 wraps to 4.
void checker(Image& image, int w, int h) {
    std::vector<unsigned char> pixels;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            bool on = (x + y) % 2 == 0;
            pixels.insert(pixels.end(), {static_cast<unsigned char>(on ? 250 : 10), 40, static_cast<unsigned char>(x * 20),
                                         static_cast<unsigned char>(on ? 255 : 100)});
        }
    }
    EXPECT_TRUE(image.initWithRawData(pixels.data(), pixels.size(), w, h, 8));
}

}  // namespace

TEST(Image, PngRoundTripKeepsAlphaOrDropsIt) {
    Image source;
    checker(source, 6, 4);
    const std::string rgba = testing_support::scratchDir() + "/image-rgba.png";
    const std::string rgb = testing_support::scratchDir() + "/image-rgb.png";
    ASSERT_TRUE(source.saveToFile(rgba, false));
    ASSERT_TRUE(source.saveToFile(rgb, true));
    Image withAlpha, withoutAlpha;
    ASSERT_TRUE(withAlpha.initWithImageFile(rgba));
    ASSERT_TRUE(withoutAlpha.initWithImageFile(rgb));
    EXPECT_EQ(withAlpha.getFileType(), Image::Format::PNG);
    EXPECT_TRUE(withAlpha.hasAlpha());
    EXPECT_FALSE(withAlpha.hasPremultipliedAlpha());
    ASSERT_EQ(withAlpha.getDataLen(), source.getDataLen());
    EXPECT_TRUE(std::equal(source.getData(), source.getData() + source.getDataLen(), withAlpha.getData()));
    EXPECT_FALSE(withoutAlpha.hasAlpha());
    EXPECT_EQ(withoutAlpha.getBitPerPixel(), 24);
    EXPECT_EQ(withoutAlpha.getDataLen(), size_t(6 * 4 * 3));
    // Three bytes per pixel put the second pixel at index 3. Scaling its red by alpha 100 would
    // give about 4 instead of 10.
    EXPECT_EQ(withoutAlpha.getData()[3 * 1], 10);   // second pixel's red, alpha dropped without mixing
}

TEST(Image, JpegAndWebpDecode) {
    Image source;
    checker(source, 16, 16);
    const std::string jpeg = testing_support::scratchDir() + "/image.jpg";
    ASSERT_TRUE(source.saveToFile(jpeg));
    Image decoded;
    ASSERT_TRUE(decoded.initWithImageFile(jpeg));
    EXPECT_EQ(decoded.getFileType(), Image::Format::JPG);
    EXPECT_FALSE(decoded.hasAlpha());
    EXPECT_EQ(decoded.getWidth(), 16);

    Image webp;
    ASSERT_TRUE(webp.initWithImageFile(testing_support::sourceDir() + "/tests/data/images/green-4x2.webp"));
    EXPECT_EQ(webp.getFileType(), Image::Format::WEBP);
    EXPECT_EQ(webp.getWidth(), 4);
    EXPECT_EQ(webp.getHeight(), 2);
    // Byte 1 is the first pixel's green; the margin of 2 accepts 253 to 255.
    EXPECT_NEAR(webp.getData()[1], 255, 2);
}

TEST(Image, MalformedInputsFailCleanly) {
    for (const char* name : {"truncated.png", "garbage.webp", "truncated.jpg", "rotated-frame.plist", "missing.png"}) {
        SCOPED_TRACE(name);
        Image image;
        EXPECT_FALSE(image.initWithImageFile(testing_support::sourceDir() + "/tests/data/malformed/" + name));
        EXPECT_EQ(image.getData(), nullptr);
    }
    Image image;
    const unsigned char few[4] = {1, 2, 3, 4};
    // Four bytes cannot fill a 2 x 2 picture: RGBA at 8 bits per channel needs 16.
    EXPECT_FALSE(image.initWithRawData(few, sizeof few, 2, 2, 8));
    EXPECT_FALSE(image.initWithImageData(nullptr, 0));
}

TEST(Image, SaveRefusesUnknownTypesAndNeverLeavesAHalfFile) {
    Image source;
    checker(source, 2, 2);
    const std::string bmp = testing_support::scratchDir() + "/image.bmp";
    EXPECT_FALSE(source.saveToFile(bmp));
    // A null handle shows that the refused save did not create the file.
    EXPECT_EQ(std::fopen(bmp.c_str(), "rb"), nullptr);
    Image empty;
    EXPECT_FALSE(empty.saveToFile(testing_support::scratchDir() + "/empty.png"));
    EXPECT_FALSE(source.saveToFile("/nonexistent-folder/x.png"));
}
