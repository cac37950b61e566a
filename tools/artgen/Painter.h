// Painter: the drawing helpers every frame drawer uses, over one cairo context.
// Coordinates are in 1x pixels, y down; the caller scales the context for 2x.
#pragma once
#include "Style.h"

#include <initializer_list>
#include <string>
#include <utility>

typedef struct _cairo cairo_t;

namespace artgen {

class Painter {
public:
    explicit Painter(cairo_t* cr);
    cairo_t* context() const { return cr_; }

    // Paths (each starts a new path).
    void roundRect(double x, double y, double w, double h, double r);
    void roundRect4(double x, double y, double w, double h, double tl, double tr, double br, double bl);
    void circle(double cx, double cy, double r);
    void ellipse(double cx, double cy, double rx, double ry);
    void polygon(std::initializer_list<std::pair<double, double>> points);
    void star(double cx, double cy, double outer, double inner, int points, double rotation = 0);
    void heart(double cx, double cy, double size);

    // Painting the current path.
    void fill(const Rgb& c, bool keep = false);
    void stroke(const Rgb& c, double width, bool keep = false);
    void fillVertical(const Rgb& top, const Rgb& bottom, double y0, double y1, bool keep = false);

    // Strokes of open shapes with round caps and joins.
    void line(double x0, double y0, double x1, double y1, const Rgb& c, double width);
    void polyline(std::initializer_list<std::pair<double, double>> points, const Rgb& c, double width);
    void arc(double cx, double cy, double r, double a0, double a1, const Rgb& c, double width);

    // Text set in the style font as an outline path, centred on (cx, cy) by its ink box.
    void text(const std::string& utf8, double cx, double cy, double size, const Rgb& c, bool bold = true);

    // A soft drop shadow of a rounded rectangle, offset downward.
    void dropShadow(double x, double y, double w, double h, double r, double dy);

    // Between these, fills and strokes clear what they cover instead of painting (holes in a glyph).
    void beginHoles();
    void endHoles();

    void save();
    void restore();
    void translate(double x, double y);
    void scale(double sx, double sy);
    void rotate(double radians);

private:
    cairo_t* cr_;
};

}  // namespace artgen
