#include "model/KDImage.h"

#include <gtest/gtest.h>

namespace {

TEST(KDImage, QrCodeModulesFollowTheSize) {
    struct Case { int size; int module; };
    for (const Case& c : {Case{24, 3}, Case{5, 1}, Case{0, 1}, Case{2000, 100}}) {
        KDImage* image = KDImage::createQRCode("QR", c.size, engine::Color4B::BLACK, engine::Color4B::WHITE);
        ASSERT_NE(image, nullptr) << c.size;
        EXPECT_EQ(image->getWidth(), (21 + 2) * c.module) << c.size;
        EXPECT_EQ(image->getFontSize(), 8 * c.module) << c.size;
        EXPECT_EQ(image->getText(), "QR");
        EXPECT_EQ(image->getPixel(c.module - 1, c.module - 1), engine::Color4B::WHITE) << c.size;
        EXPECT_EQ(image->getPixel(c.module, c.module), engine::Color4B::BLACK) << c.size;
        image->release();
    }
}

TEST(KDImage, FilledImages) {
    const engine::Color4B teal(0, 128, 128, 200);
    KDImage* image = KDImage::createFilled(3, 2, teal);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getDataLen(), 24u);
    EXPECT_EQ(image->getPixel(2, 1), teal);
    image->setPixel(2, 1, engine::Color4B::RED);
    EXPECT_EQ(image->getData()[4 * 5], 255);
    EXPECT_EQ(image->getPixel(3, 0), engine::Color4B());   // outside the picture
    image->release();
    EXPECT_EQ(KDImage::createFilled(0, 5, teal), nullptr);
}

}  // namespace
