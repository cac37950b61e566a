// DrawNode: a node that keeps a list of coloured shapes and draws them in the order they were added.
// Filled shapes (dots, solid polygons and rectangles, polygon borders, segments) are in node units
// and follow the node's transform. Lines (drawLine, drawRect, drawCircle, drawPoly) are a fixed
// number of pixels wide on the screen whatever the node's or the view's scale, like GL lines: each line
// keeps the line width that was set when it was drawn, and is drawn as a quad of that pixel width.
// The blend mode applies to the whole node (BlendMode::HIGHLIGHT brightens what lies below by the
// shapes' colour). Main thread only.
#pragma once
#include <vector>

#include "engine/2d/Node.h"
#include "engine/base/Color4F.h"
#include "engine/renderer/Renderer.h"

namespace engine {

class DrawNode : public Node {
public:
    static DrawNode* create(float defaultLineWidth = 2.0f);

    void drawLine(const Vec2& origin, const Vec2& destination, const Color4F& color);
    void drawRect(const Vec2& origin, const Vec2& destination, const Color4F& color);   // outline
    void drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    void drawPoly(const Vec2* poli, unsigned int numberOfPoints, bool closePolygon, const Color4F& color);
    // `segments` straight lines round the circle, starting at `angle` radians; with drawLineToCenter also
    // a line from the centre to the start.
    void drawCircle(const Vec2& center, float radius, float angle, unsigned int segments, bool drawLineToCenter,
                    const Color4F& color);
    void drawCircle(const Vec2& center, float radius, float angle, unsigned int segments, bool drawLineToCenter,
                    float scaleX, float scaleY, const Color4F& color);
    void drawSolidCircle(const Vec2& center, float radius, float angle, unsigned int segments, const Color4F& color);
    void drawDot(const Vec2& pos, float radius, const Color4F& color);
    void drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4F& color);   // round ends
    void drawTriangle(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Color4F& color);
    // A convex polygon filled with `fillColor` and, when borderWidth > 0, a border of that width in node
    // units centred on its edges.
    void drawPolygon(const Vec2* verts, int count, const Color4F& fillColor, float borderWidth,
                     const Color4F& borderColor);
    void drawSolidPoly(const Vec2* poli, unsigned int numberOfPoints, const Color4F& color);
    void clear();

    void setLineWidth(float lineWidth) { _lineWidth = lineWidth; }   // pixels, for lines drawn from now on
    float getLineWidth() const { return _lineWidth; }
    void setBlendFunc(BlendMode blend) { _blend = blend; }
    BlendMode getBlendFunc() const { return _blend; }
    bool isEmpty() const { return _shapes.empty(); }

    void draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) override;

protected:
    DrawNode() = default;

private:
    struct Shape {
        bool line = false;
        Vec2 a, b, c;          // triangle corners, or the line's ends in a and b
        Color4B color;
        float width = 0.0f;    // lines: pixels
    };
    void addTriangle(const Vec2& a, const Vec2& b, const Vec2& c, const Color4B& color);
    void addQuad(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d, const Color4B& color);

    std::vector<Shape> _shapes;
    float _lineWidth = 2.0f;
    BlendMode _blend = BlendMode::NORMAL;
};

}  // namespace engine
