// AffineTransform: a 2D affine map  x' = a*x + c*y + tx,  y' = b*x + d*y + ty.
// Nodes use it for node-to-parent and node-to-world transforms.
#pragma once
#include "engine/base/Rect.h"
#include "engine/base/Vec2.h"

namespace engine {

class AffineTransform {
public:
    float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f;
    float tx = 0.0f, ty = 0.0f;

    constexpr AffineTransform() = default;
    constexpr AffineTransform(float aa, float bb, float cc, float dd, float txx, float tyy)
        : a(aa), b(bb), c(cc), d(dd), tx(txx), ty(tyy) {}

    Vec2 apply(const Vec2& point) const;
    Rect apply(const Rect& rect) const;            // the axis-aligned box around the mapped corners
    // This transform followed by `outer` (a child's node-to-parent then the parent's node-to-world).
    AffineTransform concat(const AffineTransform& outer) const;
    AffineTransform invert() const;                // the identity when the map is singular
    bool operator==(const AffineTransform& t) const;

    static const AffineTransform IDENTITY;
};

}  // namespace engine
