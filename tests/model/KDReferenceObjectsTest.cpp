// Reference texts that name the model's objects: live instances by handle, and the images of codes.
#include <gtest/gtest.h>

#include <string>

#include "engine/base/AutoreleasePool.h"
#include "foundation/KDObject.h"
#include "foundation/KDReferenceText.h"
#include "model/KDCharacter.h"
#include "model/KDImage.h"
#include "model/KDInstance.h"

namespace {

class KDReferenceObjectsTest : public ::testing::Test {
protected:
    // Model objects and engine objects wait in separate pools. Both are emptied so that nothing
    // created in one test lives on into the next.
    void TearDown() override {
        KDObject::drainAutoreleasePool();
        engine::AutoreleasePool::getInstance()->clear();
    }
};

TEST_F(KDReferenceObjectsTest, InstanceHandlesNameOnlyLiveInstances) {
    KDCharacter* cat = KDCharacter::create(10000001, "Cat");
    KDInstance* instance = KDInstance::create(cat);
    std::string reference = makeInstanceRef(instance->getHandle());
    EXPECT_EQ(reference, "@instance:" + std::to_string(instance->getHandle()));
    EXPECT_EQ(parseInstanceRef(reference), instance);
    // No digits, handle 0 and a missing "@" all name nothing, even though the last carries a valid
    // handle.
    EXPECT_EQ(parseInstanceRef("@instance:"), nullptr);
    EXPECT_EQ(parseInstanceRef("@instance:0"), nullptr);
    EXPECT_EQ(parseInstanceRef("instance:" + std::to_string(instance->getHandle())), nullptr);

    // Leaving is enough to end the reference; the text stops resolving before the pool is drained.
    instance->leave();
    EXPECT_EQ(parseInstanceRef(reference), nullptr);
    // Draining lets go of the pool's references first, so the later instance could even be given
    // the same memory. The old text must still not resolve to it.
    KDObject::drainAutoreleasePool();

    // A later instance never takes over the text of one that is gone.
    KDInstance* later = KDInstance::create(KDCharacter::create(10000002, "Dog"));
    EXPECT_NE(later->getHandle(), 0u);
    EXPECT_EQ(parseInstanceRef(reference), nullptr);
    EXPECT_EQ(parseInstanceRef(makeInstanceRef(later->getHandle())), later);
}

TEST_F(KDReferenceObjectsTest, BarcodeImages) {
    const engine::Color4B ink(10, 20, 30, 255);
    const engine::Color4B paper(250, 250, 250, 255);
    // The thirteenth digit is recomputed: the first twelve have the weighted sum 24 + 3 * 34 =
    // 126, so the check digit is 4 and replaces the 0 given.
    KDImage* image = createBarcodeImage("@barcode:4901234567890", 120, ink, paper);
    ASSERT_NE(image, nullptr);
    // An EAN-13 code has 95 modules; with 9 of margin on both sides that makes 113, at 10 pixels
    // each.
    EXPECT_EQ(image->getWidth(), 1130);
    EXPECT_EQ(image->getHeight(), 452);
    EXPECT_EQ(image->getText(), "4901234567894");
    EXPECT_EQ(image->getFontSize(), 120);
    EXPECT_EQ(image->getForeground(), ink);
    EXPECT_EQ(image->getBackground(), paper);
    // The margin ends at 9 * 10 = 90. The code opens with bar, space, bar, so 90 is ink, 105 paper
    // and 115 ink; row 451 is the last one.
    EXPECT_EQ(image->getPixel(89, 0), paper);
    EXPECT_EQ(image->getPixel(90, 451), ink);
    EXPECT_EQ(image->getPixel(105, 200), paper);
    EXPECT_EQ(image->getPixel(115, 200), ink);
    image->release();

    // A negative font size still gives the narrowest code, one pixel to a module.
    KDImage* tiny = createBarcodeImage("@barcode:1", -50, ink, paper);
    ASSERT_NE(tiny, nullptr);
    EXPECT_EQ(tiny->getWidth(), 113);
    // The caller owns the returned image and has to release it.
    tiny->release();
    EXPECT_EQ(createBarcodeImage("@barcode:12a", 120, ink, paper), nullptr);
    EXPECT_EQ(createBarcodeImage("@qrcode:123", 120, ink, paper), nullptr);
}

TEST_F(KDReferenceObjectsTest, QrCodeImages) {
    KDImage* image = createQrCodeImage("@qrcode:hello", 24, engine::Color4B::BLACK, engine::Color4B::WHITE);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getText(), "hello");
    EXPECT_EQ(image->getFontSize(), 24);
    EXPECT_EQ(image->getWidth(), image->getHeight());
    EXPECT_EQ(image->getWidth(), (21 + 2) * 3);   // version 1 with a one-module border of 3 pixels
    // Pixel 2 is the last of the 3-pixel border, and pixel 3 begins the first module.
    EXPECT_EQ(image->getPixel(2, 2), engine::Color4B::WHITE);
    EXPECT_EQ(image->getPixel(3, 3), engine::Color4B::BLACK);   // the finder pattern's corner
    image->release();
    EXPECT_EQ(createQrCodeImage("hello", 24, engine::Color4B::BLACK, engine::Color4B::WHITE), nullptr);
    // 8000 characters are more than the largest QR code can hold, so no image is made.
    EXPECT_EQ(createQrCodeImage("@qrcode:" + std::string(8000, 'x'), 24, engine::Color4B::BLACK,
                                engine::Color4B::WHITE),
              nullptr);
}

TEST_F(KDReferenceObjectsTest, ExpandReferencesNameLiveInstances) {
    KDInstance* cat = KDInstance::create(KDCharacter::create(10000001, "Cat"));
    KDInstance* gone = KDInstance::create(KDCharacter::create(10000002, "Ghost"));
    gone->leave();
    std::string live = makeInstanceRef(cat->getHandle());
    std::string stale = makeInstanceRef(gone->getHandle());
    struct Case { std::string text; const char* shown; };
    // Live instances become their sprite's name and gone ones nothing. Other kinds keep only their
    // value, except codes, which stay whole. In "@a@tag:b" the first "@" meets another before any
    // colon and remains as text. The overlong number is used up without naming an instance,
    // leaving "x".
    for (const Case& c : {Case{"Hi " + live + "!", "Hi Cat!"}, Case{"Hi " + stale + "!", "Hi !"},
                          Case{"@tag:x", "x"}, Case{"a@b c", "a@b c"}, Case{"@@qrcode:abc", "@qrcode:abc"},
                          Case{"@barcode:123", "@barcode:123"}, Case{"@color:ff0000", "ff0000"},
                          Case{"mail@home", "mail@home"}, Case{"@@@", "@@@"}, Case{"@a@tag:b", "@ab"},
                          Case{"@instance:99999999999999999999999x", "x"}, Case{"@:x", "x"},
                          Case{"no references", "no references"}, Case{"", ""}}) {
        EXPECT_EQ(expandReferences(c.text), c.shown) << c.text;
    }
}

}  // namespace
