/*
 * Records coloured shapes in node space and turns them into vertices at draw time. The shape calls
 * reduce to two kinds of record: filled triangles, and lines that keep their two ends and a pixel
 * width. draw() maps both through the node's transform and hands them to the renderer as one
 * untextured batch. Records stay from frame to frame until clear().
 */
#include "engine/2d/DrawNode.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

constexpr unsigned int ROUND_SEGMENTS = 32;

Color4B toBytes(const Color4F& c) {
    // Clamping comes before the conversion, so a value outside 0 to 1 cannot wrap round in the
    // byte; 0.5 gives 127.5, rounded to 128.
    auto channel = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return Color4B(channel(c.r), channel(c.g), channel(c.b), channel(c.a));
}

Vec2 perpendicular(const Vec2& from, const Vec2& to, float halfWidth) {
    // Turns the direction a quarter counterclockwise: from (0, 0) to (10, 0) with halfWidth 3
    // gives (0, 3). The callers rule out equal points first, as those have no direction.
    Vec2 d = (to - from).getNormalized();
    return Vec2(-d.y, d.x) * halfWidth;
}

}  // namespace

DrawNode* DrawNode::create(float defaultLineWidth) {
    auto* node = new DrawNode();
    if (!node->init()) {
        delete node;
        return nullptr;
    }
    node->_lineWidth = defaultLineWidth;
    node->autorelease();
    return node;
}

void DrawNode::addTriangle(const Vec2& a, const Vec2& b, const Vec2& c, const Color4B& color) {
    Shape shape;
    shape.a = a;
    shape.b = b;
    shape.c = c;
    shape.color = color;
    _shapes.push_back(shape);
}

void DrawNode::addQuad(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d, const Color4B& color) {
    // The cut runs along the diagonal a-c, so the corners must come in order round the outline.
    addTriangle(a, b, c, color);
    addTriangle(a, c, d, color);
}

void DrawNode::drawLine(const Vec2& origin, const Vec2& destination, const Color4F& color) {
    Shape shape;
    shape.line = true;
    shape.a = origin;
    shape.b = destination;
    shape.color = toBytes(color);
    shape.width = _lineWidth;
    _shapes.push_back(shape);
}

void DrawNode::drawRect(const Vec2& origin, const Vec2& destination, const Color4F& color) {
    const Vec2 corners[4] = {origin, Vec2(destination.x, origin.y), destination, Vec2(origin.x, destination.y)};
    drawPoly(corners, 4, true, color);
}

void DrawNode::drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color) {
    const Vec2 corners[4] = {origin, Vec2(destination.x, origin.y), destination, Vec2(origin.x, destination.y)};
    drawSolidPoly(corners, 4, color);
}

void DrawNode::drawPoly(const Vec2* poli, unsigned int numberOfPoints, bool closePolygon, const Color4F& color) {
    if (!poli || numberOfPoints < 2) return;
    for (unsigned int i = 0; i + 1 < numberOfPoints; ++i) drawLine(poli[i], poli[i + 1], color);
    // Two points get no closing line, since it would retrace the one already drawn.
    if (closePolygon && numberOfPoints > 2) drawLine(poli[numberOfPoints - 1], poli[0], color);
}

void DrawNode::drawCircle(const Vec2& center, float radius, float angle, unsigned int segments,
                          bool drawLineToCenter, const Color4F& color) {
    drawCircle(center, radius, angle, segments, drawLineToCenter, 1.0f, 1.0f, color);
}

void DrawNode::drawCircle(const Vec2& center, float radius, float angle, unsigned int segments,
                          bool drawLineToCenter, float scaleX, float scaleY, const Color4F& color) {
    // Zero segments would divide by zero in the step and leave points.front() nothing to read.
    if (segments == 0) return;
    std::vector<Vec2> points;
    const float step = 2.0f * float(M_PI) / float(segments);
    for (unsigned int i = 0; i < segments; ++i) {
        float a = angle + step * float(i);
        // The scales act after `angle` is applied, so the angle moves the starting point along the
        // ellipse and does not tilt it.
        points.emplace_back(center.x + radius * std::cos(a) * scaleX, center.y + radius * std::sin(a) * scaleY);
    }
    drawPoly(points.data(), (unsigned int)points.size(), true, color);
    if (drawLineToCenter) drawLine(center, points.front(), color);
}

void DrawNode::drawSolidCircle(const Vec2& center, float radius, float angle, unsigned int segments,
                               const Color4F& color) {
    if (segments < 3 || radius <= 0.0f) return;
    const float step = 2.0f * float(M_PI) / float(segments);
    const Color4B c = toBytes(color);
    for (unsigned int i = 0; i < segments; ++i) {
        float a0 = angle + step * float(i), a1 = a0 + step;
        addTriangle(center, center + Vec2(std::cos(a0), std::sin(a0)) * radius,
                    center + Vec2(std::cos(a1), std::sin(a1)) * radius, c);
    }
}

void DrawNode::drawDot(const Vec2& pos, float radius, const Color4F& color) {
    drawSolidCircle(pos, radius, 0.0f, ROUND_SEGMENTS, color);
}

void DrawNode::drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4F& color) {
    if (radius <= 0.0f) return;
    // Equal ends have no direction for a quad, so the segment shrinks to a single dot.
    if (from != to) {
        Vec2 p = perpendicular(from, to, radius);
        addQuad(from + p, from - p, to - p, to + p, toBytes(color));
    }
    drawDot(from, radius, color);
    if (from != to) drawDot(to, radius, color);
}

void DrawNode::drawTriangle(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Color4F& color) {
    addTriangle(p1, p2, p3, toBytes(color));
}

void DrawNode::drawPolygon(const Vec2* verts, int count, const Color4F& fillColor, float borderWidth,
                           const Color4F& borderColor) {
    if (!verts || count < 3) return;
    const Color4B fill = toBytes(fillColor);
    if (fill.a > 0) {
        // A fan from the first vertex makes count - 2 triangles, three for a pentagon; it fits the
        // outline because the polygon is convex.
        for (int i = 1; i + 1 < count; ++i) addTriangle(verts[0], verts[i], verts[i + 1], fill);
    }
    if (borderWidth <= 0.0f) return;
    const Color4B border = toBytes(borderColor);
    if (border.a == 0) return;
    const float half = borderWidth / 2.0f;
    for (int i = 0; i < count; ++i) {
        const Vec2& a = verts[i];
        const Vec2& b = verts[(i + 1) % count];
        if (a == b) continue;
        Vec2 p = perpendicular(a, b, half);
        addQuad(a + p, a - p, b - p, b + p, border);
        // Square the corner with a quad around the vertex.
        Vec2 d = (b - a).getNormalized() * half;
        // The quad reaches back from the edge's start by half the border width. For an edge from
        // (0, 0) to (10, 0) and border 4, p is (0, 2) and d is (2, 0), so it spans x from -2 to 0
        // and y from -2 to 2.
        addQuad(a + p - d, a - p - d, a - p, a + p, border);
    }
}

void DrawNode::drawSolidPoly(const Vec2* poli, unsigned int numberOfPoints, const Color4F& color) {
    drawPolygon(poli, int(numberOfPoints), color, 0.0f, Color4F());
}

void DrawNode::clear() { _shapes.clear(); }

void DrawNode::draw(Renderer* renderer, const AffineTransform& transform, uint32_t) {
    if (!renderer || _shapes.empty()) return;
    const float pixelScale = renderer->getPixelScale();
    const float opacity = _displayedOpacity / 255.0f;
    std::vector<Renderer::Vertex> vertices;
    // Six vertices is the most a shape needs: a line takes six, a triangle three.
    vertices.reserve(_shapes.size() * 6);
    for (const Shape& shape : _shapes) {
        Color4B color = shape.color;
        // The node's opacity scales the alpha recorded with the shape; red, green and blue go out
        // as recorded.
        color.a = uint8_t(std::lround(color.a * opacity));
        if (!shape.line) {
            for (const Vec2* p : {&shape.a, &shape.b, &shape.c}) {
                vertices.push_back({transform.apply(*p), color, Vec2::ZERO});
            }
            continue;
        }
        Vec2 a = transform.apply(shape.a), b = transform.apply(shape.b);
        // The ends are compared after mapping, because a zero scale can bring together points that
        // differ in node space.
        if (a == b || shape.width <= 0.0f || pixelScale <= 0.0f) continue;
        // The offset is added to ends already mapped, so the transform does not widen it. Width 2
        // at pixel scale 2 gives 0.5 to each side, one unit in all, which is two pixels.
        Vec2 p = perpendicular(a, b, shape.width / 2.0f / pixelScale);
        for (const Vec2& q : {a + p, a - p, b - p, a + p, b - p, b + p}) vertices.push_back({q, color, Vec2::ZERO});
    }
    renderer->drawTriangles(nullptr, vertices.data(), vertices.size(), _blend);
}

}  // namespace engine
