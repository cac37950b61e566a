/*
 * Draws lines and filled shapes with a draw node and reads the captured pixels back. Line widths
 * are counted in pixels and must not change with the scale of the view or the node, whereas filled
 * shapes and polygon borders grow with the node. The last test covers the highlight blend, which
 * brightens what a dimming layer has darkened.
 */
#include "engine/2d/DrawNode.h"

#include "../renderer/RenderFixture.h"
#include "engine/2d/LayerColor.h"

using engine::Color4B;
using engine::Color4F;
using engine::DrawNode;
using engine::Vec2;

class DrawNodeTest : public RenderFixture {
protected:
    // Number of pixels in column `x` (pixels) that are red.
    int redRunInColumn(int x) const {
        // The comparison adds 1 for each pixel whose red is above 128. Green and blue are not
        // looked at, so the count is right only where nothing white is drawn.
        int n = 0;
        for (int y = 0; y < capture->getHeight(); ++y) n += capture->pixelAt(x, y).r > 128;
        return n;
    }
};

TEST_F(DrawNodeTest, LineWidthIsInPixelsWhateverTheScale) {
    struct Case { float pixelScale; float nodeScale; float width; };
    // In the case {2, 2, 12} the view and the node together enlarge by 4, yet the line must still
    // be 12 pixels thick and not 48.
    for (const Case& c : {Case{1, 1, 1}, Case{1, 1, 6}, Case{2, 1, 6}, Case{2, 2, 12}, Case{1, 3, 4}}) {
        SCOPED_TRACE(testing::Message() << "view x" << c.pixelScale << " node x" << c.nodeScale << " width " << c.width);
        start(c.pixelScale);
        auto* node = DrawNode::create(c.width);
        node->setScale(c.nodeScale);
        node->setPosition(100, 100);
        node->drawLine(Vec2(0, 20), Vec2(100, 20), Color4F(1, 0, 0, 1));
        scene->addChild(node);
        frame();
        // The column is taken at the middle of the line, away from its ends, and is converted
        // through the node's transform and then the renderer's scale.
        int column = int(capture->getRenderer()->pointToPixel(node->convertToWorldSpace(Vec2(50, 20))).x);
        EXPECT_EQ(redRunInColumn(column), int(c.width));
        capture.reset();
        engine::HeadlessDirector::setUp();
    }
}

TEST_F(DrawNodeTest, EachLineKeepsTheWidthItWasDrawnWith) {
    start(1);
    auto* node = DrawNode::create(2);
    node->drawLine(Vec2(100, 100), Vec2(100, 300), Color4F(1, 0, 0, 1));
    // The new width applies only to lines drawn from here on; the first line keeps its 2.
    node->setLineWidth(8);
    node->drawLine(Vec2(300, 100), Vec2(300, 300), Color4F(1, 0, 0, 1));
    scene->addChild(node);
    frame();
    auto redInRow = [&](int y, int from, int to) {
        int n = 0;
        for (int x = from; x < to; ++x) n += capture->pixelAt(x, y).r > 128;
        return n;
    };
    // At pixel scale 1 the lines stand at columns 100 and 300. Each range reaches 20 to either
    // side, so it holds one line and not the other.
    EXPECT_EQ(redInRow(200, 80, 120), 2);
    EXPECT_EQ(redInRow(200, 280, 320), 8);
}

TEST_F(DrawNodeTest, FilledShapesFollowTheNode) {
    start(1);
    auto* node = DrawNode::create();
    node->setPosition(200, 100);
    // With the node at 200, 100 and scale 2, a local point x, y lands at 200 + 2x, 100 + 2y. The
    // dot at 100, 50 is centred on 400, 200 with a radius of 20, so 218 is inside and 222 outside.
    node->setScale(2);
    const Vec2 triangle[3] = {Vec2(0, 0), Vec2(40, 0), Vec2(0, 40)};
    node->drawSolidPoly(triangle, 3, Color4F(0, 1, 0, 1));
    node->drawDot(Vec2(100, 50), 10, Color4F(0, 0, 1, 1));
    node->drawSolidRect(Vec2(150, 0), Vec2(160, 10), Color4F(1, 1, 1, 1));
    const Vec2 square[4] = {Vec2(200, 0), Vec2(220, 0), Vec2(220, 20), Vec2(200, 20)};
    node->drawPolygon(square, 4, Color4F(0, 0, 0, 0), 2, Color4F(1, 0, 0, 1));
    scene->addChild(node);
    frame();
    EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(210, 110)), Color4B(0, 255, 0, 255), 0);
    // This is local 35, 35. Its sum of 70 is past the sloping edge, where x + y is 40.
    EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(270, 170)), Color4B(0, 0, 0, 255), 0);   // beyond the hypotenuse
    EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(400, 200)), Color4B(0, 0, 255, 255), 0);
    EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(400, 218)), Color4B(0, 0, 255, 255), 0);
    EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(400, 222)), Color4B(0, 0, 0, 255), 0);
    EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(510, 110)), Color4B(255, 255, 255, 255), 0);
    // Border 2 units (4 points) centred on the edges, transparent inside.
    EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(601, 120)), Color4B(255, 0, 0, 255), 0);
    EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(620, 120)), Color4B(0, 0, 0, 255), 0);
    node->clear();
    EXPECT_TRUE(node->isEmpty());
    // The shapes are gone only once another frame has been drawn, and the triangle's place is then
    // black.
    frame();
    EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(210, 110)), Color4B(0, 0, 0, 255), 0);
}

TEST_F(DrawNodeTest, HighlightDoublesTheDimmedPixel) {
    start(1);
    scene->addChild(engine::LayerColor::create(Color4B(200, 160, 120, 255)));
    auto* dim = engine::LayerColor::create(Color4B(0, 0, 0, 128));   // halves what lies below
    scene->addChild(dim);
    auto* highlight = DrawNode::create();
    highlight->setBlendFunc(engine::BlendMode::HIGHLIGHT);
    highlight->drawSolidRect(Vec2(100, 100), Vec2(200, 200), Color4F(1, 1, 1, 1));
    // As a child of the dimming layer the highlight is drawn after it and so works on colours
    // already darkened.
    dim->addChild(highlight);
    frame();
    Color4B dimmed = capture->pixelAtPoint(Vec2(50, 50));
    EXPECT_PIXEL_NEAR(dimmed, Color4B(100, 80, 60, 255), 2);
    // The expected colour is twice the measured one and not the original, so rounding in the
    // dimming does not count against the highlight. 200 is dimmed to about 100 and doubled back to
    // about 200, which still fits in a byte.
    EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(150, 150)),
                      Color4B(uint8_t(dimmed.r * 2), uint8_t(dimmed.g * 2), uint8_t(dimmed.b * 2), 255), 2);
}
