/*
 * Computes pen outlines from cross products. segmentQuad gives each segment's four corners in a
 * fixed order, and joinTriangles relies on that order to find the side on which two quads overlap
 * and to fill the gap on the other. Products are taken in double, while points are stored as
 * float.
 */
#include "model/KDPenGeometry.h"

#include <algorithm>
#include <cmath>

using engine::Vec2;

namespace {

// Positive when b lies counterclockwise of a as seen from o: with o (0,0), a (1,0) and b (0,1) it
// is 1. Zero means all three are in line.
double cross(const Vec2& o, const Vec2& a, const Vec2& b) {
    return double(a.x - o.x) * double(b.y - o.y) - double(a.y - o.y) * double(b.x - o.x);
}

// Only a bounding-box test, so r must already be known to lie on the line p-q.
bool onSegment(const Vec2& p, const Vec2& q, const Vec2& r) {
    return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y &&
           r.y <= std::max(p.y, q.y);
}

int sign(double v) { return (v > 0) - (v < 0); }

// One mitre or bevel; `inner` the edge pair that crosses, `outer` the pair whose line crossing is the
// mitre point, `lastOuter` and `nextOuter` the outer corners at the joint.
bool joinBy(const Vec2& innerA1, const Vec2& innerA2, const Vec2& innerB1, const Vec2& innerB2,
            const Vec2& outerA1, const Vec2& outerA2, const Vec2& outerB1, const Vec2& outerB2,
            const Vec2& lastOuter, const Vec2& nextOuter, const Vec2& a, float penSize,
            std::vector<KDPenGeometry::Triangle>& triangles) {
    if (!KDPenGeometry::segmentsIntersect(innerA1, innerA2, innerB1, innerB2)) return false;
    Vec2 x, y;
    const bool innerCross = KDPenGeometry::lineIntersection(innerA1, innerA2, innerB1, innerB2, x);
    const bool outerCross = KDPenGeometry::lineIntersection(outerA1, outerA2, outerB1, outerB2, y);
    // For (0,0)-(10,0)-(10,10) with pen size 2, x is (9,1) and y is (11,-1), 1.41 pen widths
    // apart, so a mitre is drawn. The limit stops sharp turns from growing long spikes.
    if (innerCross && outerCross && penSize > 0 && x.getDistance(y) / penSize < 10) {
        triangles.push_back({a, y, lastOuter});
        triangles.push_back({a, y, nextOuter});
    } else {
        triangles.push_back({a, lastOuter, nextOuter});
    }
    return true;
}

}  // namespace

bool KDPenGeometry::segmentQuad(const Vec2& a, const Vec2& b, float penSize, Quad& quad) {
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    // Written as a negation so that NaN is refused along with zero.
    if (!(length > 0) || !std::isfinite(length)) return false;
    const double half = penSize / 2.0;
    const Vec2 p(float(-dy / length * half), float(dx / length * half));
    quad = {a + p, a - p, b - p, b + p};
    return true;
}

std::vector<KDPenGeometry::Triangle> KDPenGeometry::joinTriangles(const Quad& last, const Quad& next, const Vec2& a,
                                                                  float penSize) {
    std::vector<Triangle> triangles;
    // Equal corners mean the line runs straight on or turns exactly back; neither leaves a wedge
    // to fill.
    if (next[0] == last[3] || next[1] == last[3]) return triangles;
    // Corners 0 and 3 form the +p edge, 1 and 2 the -p edge. If the +p edges cross, the gap is on
    // the -p side; the second call tries the mirror case.
    if (joinBy(last[0], last[3], next[0], next[3], last[1], last[2], next[1], next[2], last[2], next[1], a, penSize,
               triangles)) {
        return triangles;
    }
    joinBy(last[1], last[2], next[1], next[2], last[0], last[3], next[0], next[3], last[3], next[0], a, penSize,
           triangles);
    return triangles;
}

bool KDPenGeometry::segmentsIntersect(const Vec2& p1, const Vec2& p2, const Vec2& q1, const Vec2& q2) {
    const int d1 = sign(cross(q1, q2, p1)), d2 = sign(cross(q1, q2, p2));
    const int d3 = sign(cross(p1, p2, q1)), d4 = sign(cross(p1, p2, q2));
    if (d1 * d2 < 0 && d3 * d4 < 0) return true;
    // A zero sign puts an endpoint on the other line; the box test then decides whether the
    // segments touch.
    return (d1 == 0 && onSegment(q1, q2, p1)) || (d2 == 0 && onSegment(q1, q2, p2)) ||
           (d3 == 0 && onSegment(p1, p2, q1)) || (d4 == 0 && onSegment(p1, p2, q2));
}

bool KDPenGeometry::lineIntersection(const Vec2& p1, const Vec2& p2, const Vec2& q1, const Vec2& q2, Vec2& point) {
    const double rx = double(p2.x) - p1.x, ry = double(p2.y) - p1.y;
    const double sx = double(q2.x) - q1.x, sy = double(q2.y) - q1.y;
    const double denominator = rx * sy - ry * sx;
    if (denominator == 0 || !std::isfinite(denominator)) return false;
    // t is not clamped to 0..1, because a mitre point lies beyond the ends of the edges.
    const double t = ((double(q1.x) - p1.x) * sy - (double(q1.y) - p1.y) * sx) / denominator;
    point = Vec2(float(p1.x + t * rx), float(p1.y + t * ry));
    return true;
}
