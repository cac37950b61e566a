/*
 * Checks geometry and colour value types against small hand-computed cases: rectangles with
 * inclusive edges, affine composition and inversion, and conversion between byte and float
 * colours.
 */
#include "engine/base/Rect.h"

#include <gtest/gtest.h>

#include "engine/base/AffineTransform.h"
#include "engine/base/Color3B.h"
#include "engine/base/Color4F.h"

using engine::Rect;
using engine::Vec2;

TEST(Rect, ContainsPointIncludesTheEdges) {
    Rect r(10, 20, 30, 40);
    struct Case { Vec2 p; bool inside; };
    // The right edge is 10 + 30 = 40 and the top 20 + 40 = 60. Both count as inside, so (40, 60)
    // passes and x = 40.01 fails.
    for (const Case& c : {Case{{10, 20}, true}, Case{{40, 60}, true}, Case{{25, 60}, true}, Case{{25, 40}, true},
                          Case{{9.99f, 30}, false}, Case{{40.01f, 30}, false}, Case{{25, 60.01f}, false}}) {
        EXPECT_EQ(r.containsPoint(c.p), c.inside) << c.p.x << "," << c.p.y;
    }
}

TEST(Rect, IntersectsWhenOverlappingOrTouching) {
    Rect r(0, 0, 10, 10);
    EXPECT_TRUE(r.intersectsRect(Rect(5, 5, 10, 10)));
    EXPECT_TRUE(r.intersectsRect(Rect(10, 0, 5, 5)));      // shared edge
    EXPECT_TRUE(r.intersectsRect(Rect(2, 2, 1, 1)));       // inside
    EXPECT_FALSE(r.intersectsRect(Rect(10.5f, 0, 5, 5)));
    EXPECT_FALSE(r.intersectsRect(Rect(0, -6, 5, 5)));
    // x spans 0 to 25 and y spans -5 to 10, hence the size 25 by 15.
    EXPECT_EQ(r.unionWithRect(Rect(20, -5, 5, 5)), Rect(0, -5, 25, 15));
}

TEST(AffineTransform, ConcatAppliesInnerFirstAndInvertUndoes) {
    engine::AffineTransform scale(2, 0, 0, 3, 0, 0);
    engine::AffineTransform move(1, 0, 0, 1, 10, 20);
    // (1, 1) is scaled to (2, 3), then moved to (12, 23). The opposite order would give (22, 63).
    Vec2 p = scale.concat(move).apply(Vec2(1, 1));
    EXPECT_EQ(p, Vec2(12, 23));
    Vec2 back = scale.concat(move).invert().apply(p);
    EXPECT_NEAR(back.x, 1.0f, 1e-5f);
    EXPECT_NEAR(back.y, 1.0f, 1e-5f);
    // A zero determinant has no inverse, so the result falls back to the identity.
    EXPECT_EQ(engine::AffineTransform(0, 0, 0, 0, 1, 1).invert(), engine::AffineTransform::IDENTITY);
}

TEST(Color, NamedColoursAndConversions) {
    EXPECT_EQ(engine::Color3B::GRAY, engine::Color3B(166, 166, 166));
    EXPECT_EQ(engine::Color3B::RED, engine::Color3B(255, 0, 0));
    // 0.5 * 255 = 127.5 becomes 128, and 2.0 is clamped to 255.
    engine::Color4B half(engine::Color4F(1.0f, 0.5f, 0.0f, 2.0f));
    EXPECT_EQ(half, engine::Color4B(255, 128, 0, 255));
    EXPECT_EQ(engine::Color4B(engine::Color4F(engine::Color4B::GRAY)), engine::Color4B::GRAY);
}
