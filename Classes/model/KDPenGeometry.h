// KDPenGeometry: the shapes of a thick pen line: the quad of one segment and the triangles that join it
// to the previous one (a mitre, or a bevel where the mitre point lies 10 or more pen widths away or the
// edges run parallel). Pure functions for KDInstance's pen; no state.
#pragma once
#include <array>
#include <vector>

#include "engine/base/Vec2.h"

class KDPenGeometry {
public:
    using Quad = std::array<engine::Vec2, 4>;
    using Triangle = std::array<engine::Vec2, 3>;

    // Corners a + p, a - p, b - p, b + p with p perpendicular to a-b and half the pen size long; false
    // (quad untouched) when a equals b, which has no direction.
    static bool segmentQuad(const engine::Vec2& a, const engine::Vec2& b, float penSize, Quad& quad);
    // The triangles joining the last quad to the next one, whose segment starts at a.
    static std::vector<Triangle> joinTriangles(const Quad& last, const Quad& next, const engine::Vec2& a,
                                               float penSize);
    // Whether the closed segments p1-p2 and q1-q2 meet.
    static bool segmentsIntersect(const engine::Vec2& p1, const engine::Vec2& p2, const engine::Vec2& q1,
                                  const engine::Vec2& q2);
    // The point where the lines through p1-p2 and q1-q2 cross; false for parallel lines.
    static bool lineIntersection(const engine::Vec2& p1, const engine::Vec2& p2, const engine::Vec2& q1,
                                 const engine::Vec2& q2, engine::Vec2& point);
};
