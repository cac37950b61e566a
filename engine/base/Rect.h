// Rect: an axis-aligned rectangle (origin = lower-left corner, y up) in design points.
#pragma once
#include "engine/base/Size.h"
#include "engine/base/Vec2.h"

namespace engine {

// The edges and centre are worked out from origin and size on each call, so both fields may be
// written directly. Min stays at or below max only while width and height are not negative.
class Rect {
public:
    Vec2 origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(float x, float y, float width, float height) : origin(x, y), size(width, height) {}
    constexpr Rect(const Vec2& o, const Size& s) : origin(o), size(s) {}

    // Exact float comparison, so a rounding difference makes two rectangles unequal; equals()
    // gives the same answer.
    bool operator==(const Rect& r) const { return origin == r.origin && size == r.size; }
    bool operator!=(const Rect& r) const { return !(*this == r); }

    void setRect(float x, float y, float width, float height);
    float getMinX() const { return origin.x; }
    // An origin x of 10 and a width of 40 give a middle of 30 and a right edge of 50.
    float getMidX() const { return origin.x + size.width / 2.0f; }
    float getMaxX() const { return origin.x + size.width; }
    float getMinY() const { return origin.y; }
    float getMidY() const { return origin.y + size.height / 2.0f; }
    float getMaxY() const { return origin.y + size.height; }

    bool containsPoint(const Vec2& point) const;   // edges count as inside
    bool intersectsRect(const Rect& rect) const;   // touching edges count as intersecting
    Rect unionWithRect(const Rect& rect) const;
    bool equals(const Rect& rect) const { return *this == rect; }

    static const Rect ZERO;
};

}  // namespace engine
