/*
 * Maps points and boxes through 2D affine transforms, and composes, inverts and compares them. In
 * a composition this transform acts first and the argument second, so swapping the two generally
 * changes the result.
 */
#include "engine/base/AffineTransform.h"

#include <algorithm>

namespace engine {

const AffineTransform AffineTransform::IDENTITY;

Vec2 AffineTransform::apply(const Vec2& p) const {
    return Vec2(a * p.x + c * p.y + tx, b * p.x + d * p.y + ty);
}

Rect AffineTransform::apply(const Rect& rect) const {
    // Rotation or mirroring can make any corner the extreme one, so all four are mapped before the
    // minimum and maximum are taken.
    const Vec2 corners[4] = {apply(Vec2(rect.getMinX(), rect.getMinY())), apply(Vec2(rect.getMaxX(), rect.getMinY())),
                             apply(Vec2(rect.getMinX(), rect.getMaxY())), apply(Vec2(rect.getMaxX(), rect.getMaxY()))};
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Vec2& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

AffineTransform AffineTransform::concat(const AffineTransform& o) const {
    // This translation passes through the outer linear part: tx 10 under an outer scale of 2 with
    // tx 5 gives 25.
    return AffineTransform(a * o.a + b * o.c, a * o.b + b * o.d, c * o.a + d * o.c, c * o.b + d * o.d,
                           tx * o.a + ty * o.c + o.tx, tx * o.b + ty * o.d + o.ty);
}

AffineTransform AffineTransform::invert() const {
    float determinant = a * d - b * c;
    if (determinant == 0.0f) return IDENTITY;
    float k = 1.0f / determinant;
    // A uniform scale of 2 with tx 10 inverts to scale 0.5 with tx -5.
    return AffineTransform(k * d, -k * b, -k * c, k * a, k * (c * ty - d * tx), k * (b * tx - a * ty));
}

bool AffineTransform::operator==(const AffineTransform& t) const {
    return a == t.a && b == t.b && c == t.c && d == t.d && tx == t.tx && ty == t.ty;
}

}  // namespace engine
