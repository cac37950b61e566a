/*
 * Draws shapes, gradients and text on one cairo context through cairo's current path. A shape
 * method such as roundRect or star replaces that path, and fill, stroke or fillVertical then
 * paints it and uses it up unless keep is true. The line, polyline, arc, text and dropShadow
 * methods do both steps themselves, so a path kept from an earlier call is lost. Path, source
 * colour, line width and transform live in the context, shared with whatever else draws on it.
 */
#include "Painter.h"

#include <cairo.h>

#include <cmath>

namespace artgen {

namespace {
void setSource(cairo_t* cr, const Rgb& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }
}  // namespace

// The pointer is stored without taking a cairo reference, so the context must outlive the Painter.
Painter::Painter(cairo_t* cr) : cr_(cr) {
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_GOOD);
}

void Painter::roundRect(double x, double y, double w, double h, double r) { roundRect4(x, y, w, h, r, r, r, r); }

// Each cairo_arc first draws a straight line from the current point, which makes the sides between
// corners. With y down the arcs run clockwise on screen from the left side of the top-left corner.
// Radii are not clamped: two on one side must not add up to more than its length.
void Painter::roundRect4(double x, double y, double w, double h, double tl, double tr, double br, double bl) {
    cairo_new_path(cr_);
    const double q = M_PI / 2;
    if (tl > 0) cairo_arc(cr_, x + tl, y + tl, tl, 2 * q, 3 * q); else cairo_move_to(cr_, x, y);
    if (tr > 0) cairo_arc(cr_, x + w - tr, y + tr, tr, 3 * q, 4 * q); else cairo_line_to(cr_, x + w, y);
    if (br > 0) cairo_arc(cr_, x + w - br, y + h - br, br, 0, q); else cairo_line_to(cr_, x + w, y + h);
    if (bl > 0) cairo_arc(cr_, x + bl, y + h - bl, bl, q, 2 * q); else cairo_line_to(cr_, x, y + h);
    cairo_close_path(cr_);
}

void Painter::circle(double cx, double cy, double r) {
    cairo_new_path(cr_);
    cairo_arc(cr_, cx, cy, r, 0, 2 * M_PI);
    cairo_close_path(cr_);
}

void Painter::ellipse(double cx, double cy, double rx, double ry) {
    cairo_new_path(cr_);
    cairo_save(cr_);
    cairo_translate(cr_, cx, cy);
    cairo_scale(cr_, rx, ry);
    // A unit circle under the scaled transform becomes the ellipse. Restoring before any stroke
    // matters: the path keeps its stretched shape, while the pen goes back to an even width.
    // Neither radius may be 0, as cairo rejects a scale it cannot invert.
    cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr_);
    cairo_close_path(cr_);
}

void Painter::polygon(std::initializer_list<std::pair<double, double>> points) {
    cairo_new_path(cr_);
    bool first = true;
    for (const auto& p : points) {
        if (first) cairo_move_to(cr_, p.first, p.second); else cairo_line_to(cr_, p.first, p.second);
        first = false;
    }
    cairo_close_path(cr_);
}

void Painter::star(double cx, double cy, double outer, double inner, int points, double rotation) {
    cairo_new_path(cr_);
    for (int i = 0; i < points * 2; ++i) {
        // Tips and notches alternate, starting with a tip straight up. For 5 points the step is 36
        // degrees: i = 0 is a tip at -90, i = 1 a notch at -54.
        const double a = rotation - M_PI / 2 + i * M_PI / points;
        const double r = (i % 2 == 0) ? outer : inner;
        const double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
        if (i == 0) cairo_move_to(cr_, x, y); else cairo_line_to(cr_, x, y);
    }
    cairo_close_path(cr_);
}

void Painter::heart(double cx, double cy, double s) {
    cairo_new_path(cr_);
    // Runs from the bottom tip up the left lobe to the notch, then mirrors it back. For s = 100
    // the tip lies 42 below cy and the notch 22 above.
    cairo_move_to(cr_, cx, cy + s * 0.42);
    cairo_curve_to(cr_, cx - s * 0.62, cy - s * 0.02, cx - s * 0.5, cy - s * 0.5, cx - s * 0.24, cy - s * 0.44);
    cairo_curve_to(cr_, cx - s * 0.1, cy - s * 0.42, cx - s * 0.02, cy - s * 0.32, cx, cy - s * 0.22);
    cairo_curve_to(cr_, cx + s * 0.02, cy - s * 0.32, cx + s * 0.1, cy - s * 0.42, cx + s * 0.24, cy - s * 0.44);
    cairo_curve_to(cr_, cx + s * 0.5, cy - s * 0.5, cx + s * 0.62, cy - s * 0.02, cx, cy + s * 0.42);
    cairo_close_path(cr_);
}

void Painter::fill(const Rgb& c, bool keep) {
    setSource(cr_, c);
    if (keep) cairo_fill_preserve(cr_); else cairo_fill(cr_);
}

void Painter::stroke(const Rgb& c, double width, bool keep) {
    setSource(cr_, c);
    cairo_set_line_width(cr_, width);
    if (keep) cairo_stroke_preserve(cr_); else cairo_stroke(cr_);
}

void Painter::fillVertical(const Rgb& top, const Rgb& bottom, double y0, double y1, bool keep) {
    cairo_pattern_t* g = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgba(g, 0, top.r, top.g, top.b, top.a);
    cairo_pattern_add_color_stop_rgba(g, 1, bottom.r, bottom.g, bottom.b, bottom.a);
    cairo_set_source(cr_, g);
    if (keep) cairo_fill_preserve(cr_); else cairo_fill(cr_);
    // The context holds its own reference to the gradient, so this drops only the local one.
    cairo_pattern_destroy(g);
}

void Painter::line(double x0, double y0, double x1, double y1, const Rgb& c, double width) {
    cairo_new_path(cr_);
    cairo_move_to(cr_, x0, y0);
    cairo_line_to(cr_, x1, y1);
    stroke(c, width);
}

void Painter::polyline(std::initializer_list<std::pair<double, double>> points, const Rgb& c, double width) {
    cairo_new_path(cr_);
    bool first = true;
    for (const auto& p : points) {
        if (first) cairo_move_to(cr_, p.first, p.second); else cairo_line_to(cr_, p.first, p.second);
        first = false;
    }
    stroke(c, width);
}

void Painter::arc(double cx, double cy, double r, double a0, double a1, const Rgb& c, double width) {
    cairo_new_path(cr_);
    cairo_arc(cr_, cx, cy, r, a0, a1);
    stroke(c, width);
}

void Painter::text(const std::string& utf8, double cx, double cy, double size, const Rgb& c, bool bold) {
    cairo_save(cr_);
    cairo_select_font_face(cr_, font::family, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr_, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr_, utf8.c_str(), &e);
    cairo_new_path(cr_);
    // Bearings lead from the text origin to the ink. With cx = 50, x_bearing = 2 and width = 20
    // the origin is 38, so the ink spans 40 to 60. The extents depend on the font and size set
    // above.
    cairo_move_to(cr_, cx - e.x_bearing - e.width / 2, cy - e.y_bearing - e.height / 2);
    cairo_text_path(cr_, utf8.c_str());
    setSource(cr_, c);
    cairo_fill(cr_);
    cairo_restore(cr_);
}

void Painter::dropShadow(double x, double y, double w, double h, double r, double dy) {
    // Three faint layers, widest first, grow by 1.8, 1.2 and 0.6. Where all overlap the alpha
    // reaches about 0.14, fading to 0.05 at the rim.
    for (int i = 3; i >= 1; --i) {
        const double grow = i * 0.6;
        roundRect(x - grow, y + dy - grow * 0.5, w + 2 * grow, h + 2 * grow, r + grow);
        fill(rgb(0, 0, 0, 0.05));
    }
}

// The saved state carries the operator, so each call needs its endHoles; colours or transforms set
// in between are undone there too.
void Painter::beginHoles() {
    cairo_save(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
}

void Painter::endHoles() { cairo_restore(cr_); }

void Painter::save() { cairo_save(cr_); }
void Painter::restore() { cairo_restore(cr_); }
void Painter::translate(double x, double y) { cairo_translate(cr_, x, y); }
void Painter::scale(double sx, double sy) { cairo_scale(cr_, sx, sy); }
void Painter::rotate(double radians) { cairo_rotate(cr_, radians); }

}  // namespace artgen
