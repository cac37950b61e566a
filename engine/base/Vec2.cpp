/*
 * Defines the shared constants and the vector functions that need a square root or an absolute
 * value.
 */
#include "engine/base/Vec2.h"

#include <cmath>

namespace engine {

const Vec2 Vec2::ZERO(0.0f, 0.0f);
const Vec2 Vec2::ONE(1.0f, 1.0f);
const Vec2 Vec2::UNIT_X(1.0f, 0.0f);
const Vec2 Vec2::UNIT_Y(0.0f, 1.0f);
// Anchors are fractions of width and height with y up, so 1 in y is the top edge.
const Vec2 Vec2::ANCHOR_MIDDLE(0.5f, 0.5f);
const Vec2 Vec2::ANCHOR_BOTTOM_LEFT(0.0f, 0.0f);
const Vec2 Vec2::ANCHOR_TOP_LEFT(0.0f, 1.0f);
const Vec2 Vec2::ANCHOR_BOTTOM_RIGHT(1.0f, 0.0f);
const Vec2 Vec2::ANCHOR_TOP_RIGHT(1.0f, 1.0f);
const Vec2 Vec2::ANCHOR_MIDDLE_RIGHT(1.0f, 0.5f);
const Vec2 Vec2::ANCHOR_MIDDLE_LEFT(0.0f, 0.5f);
const Vec2 Vec2::ANCHOR_MIDDLE_TOP(0.5f, 1.0f);
const Vec2 Vec2::ANCHOR_MIDDLE_BOTTOM(0.5f, 0.0f);

float Vec2::getLength() const { return std::sqrt(x * x + y * y); }

float Vec2::getDistance(const Vec2& other) const { return (*this - other).getLength(); }

Vec2 Vec2::getNormalized() const {
    float length = getLength();
    // (3, 4) has length 5 and becomes (0.6, 0.8); the test avoids dividing by zero.
    return length > 0.0f ? *this / length : ZERO;
}

bool Vec2::fuzzyEquals(const Vec2& v, float variance) const {
    // Each axis is tested alone, so the accepted area is a square, edges included.
    return std::fabs(x - v.x) <= variance && std::fabs(y - v.y) <= variance;
}

}  // namespace engine
