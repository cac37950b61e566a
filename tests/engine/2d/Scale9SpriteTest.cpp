/*
 * Draws nine-sliced panels and reads single points back, to show that the corners keep their size
 * while the edges and the centre stretch. A generated 30 x 30 texture gives every corner its own
 * colour, so the colour at a point tells which slice landed there. Both tests keep one order:
 * start, build the nodes and add them to the scene, draw with frame, then read from capture.
 */
#include "engine/ui/Scale9Sprite.h"

#include "../renderer/RenderFixture.h"
#include "engine/textures/SpriteFrame.h"
#include "engine/textures/SpriteFrameCache.h"

using engine::Color4B;
using engine::Rect;
using engine::Vec2;
using engine::ui::Scale9Sprite;

namespace {

const Color4B RED(255, 0, 0, 255), GREEN(0, 255, 0, 255), BLUE(0, 0, 255, 255), WHITE(255, 255, 255, 255),
    EDGE(128, 128, 128, 255), CENTRE(255, 255, 0, 255);

// 30 x 30: 10-pixel corners in four colours, grey edges, a yellow centre.
engine::Texture2D* nineSliceTexture() {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) {
            int col = x / 10, row = y / 10;
            // Grey is the starting value; the tests below overwrite the centre and the four
            // corners, which leaves the four edge cells grey.
            Color4B c = EDGE;
            if (col == 1 && row == 1) c = CENTRE;
            // Row 0 is the top of the picture, so red and green belong at the high-y end of a
            // panel, blue and white at the low end.
            if (row == 0 && col == 0) c = RED;
            if (row == 0 && col == 2) c = GREEN;
            if (row == 2 && col == 0) c = BLUE;
            if (row == 2 && col == 2) c = WHITE;
            pixels.insert(pixels.end(), {c.r, c.g, c.b, c.a});
        }
    }
    auto* texture = new engine::Texture2D();
    texture->initWithData(pixels.data(), pixels.size(), engine::Texture2D::PixelFormat::RGBA8888, 30, 30,
                          engine::Size(30, 30));
    texture->autorelease();
    return texture;
}

}  // namespace

class Scale9SpriteTest : public RenderFixture {};

TEST_F(Scale9SpriteTest, KeepsItsCornersAtOneAndTwoPixelsPerPoint) {
    for (float pixelScale : {1.0f, 2.0f}) {
        SCOPED_TRACE(pixelScale);
        start(pixelScale);
        auto* panelFrame = engine::SpriteFrame::createWithTexture(nineSliceTexture(), Rect(0, 0, 30, 30));
        engine::SpriteFrameCache::getInstance()->addSpriteFrame(panelFrame, "panel.png");
        auto* panel = Scale9Sprite::createWithSpriteFrameName("panel.png", Rect(10, 10, 10, 10));
        ASSERT_NE(panel, nullptr);
        panel->setAnchorPoint(Vec2::ZERO);
        // The panel covers x 200 to 300 and y 200 to 260, with 10-point corners at either pixel
        // scale.
        panel->setContentSize(engine::Size(100, 60));
        panel->setPosition(200, 200);
        scene->addChild(panel);
        frame();
        struct Probe { Vec2 at; Color4B color; };
        // Probes sit close to the slice borders: (209, 251) is 9 points in from the left and the
        // top, still red; (211, 255) is 11 in from the left, already the top edge; (289, 211) is
        // 89 across and 11 up, just inside the centre.
        for (const Probe& p : {Probe{{201, 259}, RED}, Probe{{209, 251}, RED}, Probe{{291, 259}, GREEN},
                               Probe{{201, 201}, BLUE}, Probe{{299, 209}, WHITE}, Probe{{211, 255}, EDGE},
                               Probe{{205, 249}, EDGE}, Probe{{250, 230}, CENTRE}, Probe{{289, 211}, CENTRE}}) {
            SCOPED_TRACE(testing::Message() << p.at.x << "," << p.at.y);
            EXPECT_PIXEL_NEAR(capture->pixelAtPoint(p.at), p.color, 8);
        }
        EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(301, 230)), Color4B(0, 0, 0, 255), 0);
        // The next pass calls start again with another pixel scale, so this capture is dropped and
        // the director set up anew first.
        capture.reset();
        engine::HeadlessDirector::setUp();
    }
}

TEST_F(Scale9SpriteTest, NodeScaleAndSmallSizes) {
    start();
    // Sized in texture pixels and scaled by 1/2, as screens do for 2x art: corners become 5 points.
    auto* half = Scale9Sprite::createWithSpriteFrame(
        engine::SpriteFrame::createWithTexture(nineSliceTexture(), Rect(0, 0, 30, 30)), Rect(10, 10, 10, 10));
    half->setAnchorPoint(Vec2::ZERO);
    // On screen this covers 100 to 150 both ways. The probe at (106, 148) is 6 points in, which is
    // 12 units before scaling, so it is past the 10-unit corner and on the edge.
    half->setContentSize(engine::Size(100, 100));
    half->setScale(0.5f);
    half->setPosition(100, 100);
    scene->addChild(half);
    // Smaller than both corners: the corners shrink to share the size.
    auto* tiny = Scale9Sprite::createWithSpriteFrame(
        engine::SpriteFrame::createWithTexture(nineSliceTexture(), Rect(0, 0, 30, 30)), Rect(10, 10, 10, 10));
    tiny->setAnchorPoint(Vec2::ZERO);
    // Two 10-unit corners would need 20 units; with 10 to share each gets 5, so red fills the top
    // left and white the bottom right.
    tiny->setContentSize(engine::Size(10, 10));
    tiny->setPosition(400, 100);
    scene->addChild(tiny);
    frame();
    EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(102, 148)), RED, 8);
    EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(106, 148)), EDGE, 8);
    EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(125, 125)), CENTRE, 8);
    EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(401, 109)), RED, 8);
    EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(409, 101)), WHITE, 8);
    EXPECT_EQ(Scale9Sprite::createWithSpriteFrameName("missing.png", Rect(1, 1, 1, 1)), nullptr);
}
