/*
 * Draws sprites and compares captured pixels with colours worked out by hand: placement under
 * anchor, rotation, scale and flips, then tint, opacity, brightness and sprite frames. Textures
 * with a different colour in each quadrant show which part of the picture landed at a point, and
 * plain ones isolate the colour arithmetic. Each test calls start, fills the scene, draws with
 * frame and then reads capture, whose background is opaque black.
 */
#include "engine/2d/Sprite.h"

#include "../renderer/RenderFixture.h"
#include "engine/2d/LayerColor.h"
#include "engine/textures/SpriteFrame.h"
#include "support/TestPaths.h"

using engine::Color3B;
using engine::Color4B;
using engine::Sprite;
using engine::Vec2;

namespace {
const Color4B RED(255, 0, 0, 255), GREEN(0, 255, 0, 255), BLUE(0, 0, 255, 255), WHITE(255, 255, 255, 255);
}

class SpriteTest : public RenderFixture {};

TEST_F(SpriteTest, LandsWhereTheNodeTransformSays) {
    struct Case { Vec2 anchor; float rotation; float scaleX, scaleY; bool flipX, flipY; float pixelScale; };
    // Each case mixes several settings, since an error in the order of anchor, scale and rotation
    // can stay hidden when just one of them differs from its default. The last case also draws at
    // two pixels per point.
    for (const Case& c : {Case{{0.5f, 0.5f}, 0, 1, 1, false, false, 1},
                          Case{{0, 0}, 90, 2, 2, false, false, 1},
                          Case{{1, 1}, 30, 1.5f, 3, true, false, 1},
                          Case{{0.25f, 0.75f}, -45, 2, 1, false, true, 1},
                          Case{{0.5f, 0.5f}, 200, 1, 2, true, true, 2}}) {
        SCOPED_TRACE(testing::Message() << "rotation " << c.rotation << " flips " << c.flipX << c.flipY);
        start(c.pixelScale);
        // The colours are given as top left, top right, bottom left, bottom right.
        auto* sprite = Sprite::createWithTexture(quadrantTexture(40, 20, RED, GREEN, BLUE, WHITE));
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->getContentSize(), engine::Size(40, 20));
        sprite->setAnchorPoint(c.anchor);
        sprite->setPosition(400, 200);
        sprite->setRotation(c.rotation);
        sprite->setScaleX(c.scaleX);
        sprite->setScaleY(c.scaleY);
        sprite->setFlippedX(c.flipX);
        sprite->setFlippedY(c.flipY);
        scene->addChild(sprite);
        frame();
        // Quadrant centres in node space (y up: the texture's top row is at the top of the node).
        struct Probe { Vec2 local; Color4B color; };
        // Flips change the expected colour, not the probe point: flipX swaps left with right and
        // flipY top with bottom. With flipX alone the top row reads green, red and the bottom row
        // white, blue; with both, the top left shows white, the opposite corner.
        Color4B topLeft = c.flipX ? (c.flipY ? WHITE : GREEN) : (c.flipY ? BLUE : RED);
        Color4B topRight = c.flipX ? (c.flipY ? BLUE : RED) : (c.flipY ? WHITE : GREEN);
        Color4B bottomLeft = c.flipX ? (c.flipY ? GREEN : WHITE) : (c.flipY ? RED : BLUE);
        Color4B bottomRight = c.flipX ? (c.flipY ? RED : BLUE) : (c.flipY ? GREEN : WHITE);
        for (const Probe& p : {Probe{{10, 15}, topLeft}, Probe{{30, 15}, topRight}, Probe{{10, 5}, bottomLeft},
                               Probe{{30, 5}, bottomRight}}) {
            // The sprite's own transform turns the local point into a world point, so one set of
            // probes serves every case. Each lies at the centre of its quadrant, well away from
            // blended borders.
            EXPECT_PIXEL_NEAR(capture->pixelAtPoint(sprite->convertToWorldSpace(p.local)), p.color, 8);
        }
        // Just outside the box nothing is drawn.
        EXPECT_PIXEL_NEAR(capture->pixelAtPoint(sprite->convertToWorldSpace(Vec2(-3, -3))), Color4B(0, 0, 0, 255), 0);
        // Clears the way for the next case, which calls start again with its own pixel scale.
        capture.reset();
        engine::HeadlessDirector::setUp();
    }
}

TEST_F(SpriteTest, UntexturedBoxTintAndOpacity) {
    start();
    auto* box = Sprite::create();
    // With no texture the rectangle just gives the box its size. Centred on (200, 200) it covers x
    // 150 to 250 and y 175 to 225, so (160, 180) is inside and (260, 200) is 10 points outside.
    box->setTextureRect(engine::Rect(0, 0, 100, 50));
    box->setColor(Color3B(200, 100, 50));
    box->setPosition(200, 200);
    scene->addChild(box);
    auto* faded = Sprite::createWithTexture(solidTexture(10, 10, WHITE));
    // White times blue leaves blue, and opacity 128 of 255 over black brings that down to 128.
    faded->setColor(Color3B(0, 0, 255));
    faded->setOpacity(128);
    faded->setPosition(600, 200);
    scene->addChild(faded);
    frame();
    EXPECT_EQ(box->getContentSize(), engine::Size(100, 50));
    EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(160, 180)), Color4B(200, 100, 50, 255), 2);
    EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(260, 200)), Color4B(0, 0, 0, 255), 0);
    EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(600, 200)), Color4B(0, 0, 128, 255), 3);
}

TEST_F(SpriteTest, BrightnessScalesTheColour) {
    // A dark-grey pixel over black: b <= 1 multiplies, 1 < b <= 2 adds (b - 1) x the colour.
    struct Case { float brightness; int expected; };
    start();
    std::vector<Sprite*> sprites;
    const Case cases[] = {{0.5f, 50}, {1.0f, 100}, {2.0f, 200}, {1.5f, 150}};
    for (size_t i = 0; i < 4; ++i) {
        // 100 is dark enough that doubling it gives 200, below the 255 limit, so clamping cannot
        // hide a wrong factor.
        auto* sprite = Sprite::createWithTexture(solidTexture(20, 20, Color4B(100, 100, 100, 255)));
        // The four sprites stand at x 100, 200, 300 and 400, each 20 wide; the loop after the
        // frame finds them by the same sum.
        sprite->setPosition(100.0f + 100.0f * i, 200);
        sprite->setBrightness(cases[i].brightness);
        scene->addChild(sprite);
    }
    // Alpha 128 is about one half, so brightness and blending are tested together.
    auto* halfAlpha = Sprite::createWithTexture(solidTexture(20, 20, Color4B(100, 100, 100, 128)));
    halfAlpha->setPosition(600, 200);
    halfAlpha->setBrightness(2.0f);
    scene->addChild(halfAlpha);
    frame();
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].brightness);
        int v = cases[i].expected;
        EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(100.0f + 100.0f * i, 200)), Color4B(v, v, v, 255), 3);
    }
    // b x src x a + (1 - a) x dst with dst black: 2 x 100 x 0.5.
    EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(600, 200)), Color4B(100, 100, 100, 255), 3);
}

TEST_F(SpriteTest, FromFileAndFromFrame) {
    start();
    // A picture that cannot be found and a frame name that is not known both give null, not an
    // empty sprite.
    EXPECT_EQ(Sprite::create("no/such/picture.png"), nullptr);
    EXPECT_EQ(Sprite::createWithSpriteFrameName("unknown.png"), nullptr);
    auto* sheet = quadrantTexture(40, 40, RED, GREEN, BLUE, WHITE);
    // The frame's rectangle counts y from the top of the sheet: x 20 to 40, y 0 to 20 is the top
    // right. Counted from the bottom it would pick white instead.
    auto* frameSprite = Sprite::createWithSpriteFrame(
        engine::SpriteFrame::createWithTexture(sheet, engine::Rect(20, 0, 20, 20)));   // the green quadrant
    ASSERT_NE(frameSprite, nullptr);
    EXPECT_EQ(frameSprite->getContentSize(), engine::Size(20, 20));
    EXPECT_EQ(frameSprite->getAnchorPoint(), Vec2::ANCHOR_MIDDLE);
    frameSprite->setPosition(300, 300);
    scene->addChild(frameSprite);
    frame();
    // The sprite covers 290 to 310 both ways. Probing 2 points in from two opposite corners shows
    // that green fills it and no other quadrant shows.
    EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(292, 292)), GREEN, 8);
    EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(308, 308)), GREEN, 8);
}
