// The block bodies, their value boxes and badges, and the category tab icons.
#include "FrameCatalog.h"
#include "Glyphs.h"

#include <cairo.h>

#include <cmath>
#include <vector>

namespace artgen {

namespace {

// Connector geometry shared by every statement shape: the notch in a block's top edge takes the tab
// under the block above. Blocks of a chain overlap by 2 pixels, so the tab is 5 deep and the notch 7.
constexpr double kNotchX = 14, kNotchW = 16, kNotchDepth = 7;
constexpr double kTabX = 15, kTabW = 14, kTabDepth = 5;
constexpr double kInnerX = 13;   // inner chains start this far right of their loop
constexpr double kArm = 13;      // visible width of the left bar of loops and conditionals
constexpr double kLip = 3;       // darker band along the lower edge of a body
constexpr double kHatCap = 7;   // the top cap of a hat block
constexpr Rgb kOutline = rgb(178, 178, 178);

struct Shape {
    double w = 0, bodyBottom = 0;  // body from y 0 to bodyBottom
    double top = 0;                // y of the top edge (a hat is lower right of its dome)
    bool notch = false, hat = false;
    bool squareTopLeft = false, armBelow = false;  // the left bar continues above / below
    double armBottom = 0;
    std::vector<double> tabs;      // x of each tab under the body
};

void shapePath(cairo_t* cr, const Shape& s) {
    const double r = radius::block;
    const double q = M_PI / 2;
    cairo_new_path(cr);
    if (s.hat) {
        // The dome stays inside the top cap: the left edge runs straight from the cap's lower edge down.
        cairo_move_to(cr, 0, kHatCap);
        cairo_curve_to(cr, 0, 0.5, 4, 0.5, 16, 0.5);
        cairo_curve_to(cr, 26, 0.5, 28, s.top, 33, s.top);
    } else if (s.squareTopLeft) {
        cairo_move_to(cr, 0, s.top);
    } else {
        cairo_arc(cr, r, s.top + r, r, 2 * q, 3 * q);
    }
    if (s.notch) {
        cairo_line_to(cr, kNotchX, s.top);
        cairo_line_to(cr, kNotchX + 2.5, s.top + kNotchDepth);
        cairo_line_to(cr, kNotchX + kNotchW - 2.5, s.top + kNotchDepth);
        cairo_line_to(cr, kNotchX + kNotchW, s.top);
    }
    cairo_arc(cr, s.w - r, s.top + r, r, 3 * q, 4 * q);
    cairo_arc(cr, s.w - r, s.bodyBottom - r, r, 0, q);
    std::vector<double> tabs = s.tabs;
    for (auto it = tabs.rbegin(); it != tabs.rend(); ++it) {
        const double x = *it;
        cairo_line_to(cr, x + kTabW, s.bodyBottom);
        cairo_line_to(cr, x + kTabW - 2, s.bodyBottom + kTabDepth);
        cairo_line_to(cr, x + 2, s.bodyBottom + kTabDepth);
        cairo_line_to(cr, x, s.bodyBottom);
    }
    if (s.armBelow) {
        cairo_line_to(cr, kArm, s.bodyBottom);
        cairo_line_to(cr, kArm, s.armBottom);
        cairo_line_to(cr, 0, s.armBottom);
    } else {
        cairo_arc(cr, r, s.bodyBottom - r, r, q, 2 * q);
    }
    cairo_close_path(cr);
}

// White body, a darker lip along the lower edge and a grey outline: the program's tint colours it.
void drawShape(Painter& p, const Shape& s) {
    cairo_t* cr = p.context();
    shapePath(cr, s);
    p.fill(palette::white, true);
    cairo_save(cr);
    cairo_clip_preserve(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, s.bodyBottom - kLip, s.w, 100);
    p.fill(palette::lip);
    cairo_restore(cr);
    p.stroke(kOutline, stroke::hairline);
}

Shape statement(double w, double h) {
    Shape s;
    s.w = w;
    s.bodyBottom = h - kTabDepth;
    s.notch = true;
    s.tabs = {kTabX};
    return s;
}

void valueBox(Painter& p, double w, double h, const Rgb& body, const Rgb& lid) {
    p.roundRect(w * 0.12, h * 0.36, w * 0.76, h * 0.56, w * 0.1);
    p.fill(body, true);
    p.stroke(palette::ink, w * 0.06);
    p.roundRect(w * 0.06, h * 0.16, w * 0.88, h * 0.24, w * 0.08);
    p.fill(lid, true);
    p.stroke(palette::ink, w * 0.06);
    p.roundRect(w * 0.38, h * 0.5, w * 0.24, h * 0.09, w * 0.04);
    p.fill(palette::ink);
}

const char* kCategoryNames[12] = {"Internal", "Message", "Flow", "Motion", "Angle", "Character",
                                  "Operator", "Sensing", "Variable", "New", "Pen", "Music"};
const char* kCategoryGlyphs[12] = {"gear", "envelope", "branch", "move", "angle", "face",
                                   "plus_minus", "hand", "box", "star", "pencil", "note"};

}  // namespace

void addBlockArt(FrameCatalog& c) {
    c.addNineSlice("block2_action.png", 68, 43, {34, 9, 26, 16}, [](Painter& p, double w, double h) {
        drawShape(p, statement(w, h));
    });
    c.addNineSlice("block2_action2.png", 68, 43, {34, 9, 26, 16}, [](Painter& p, double w, double h) {
        Shape s = statement(w, h);
        s.tabs.clear();  // a block that ends its script takes nothing below it
        drawShape(p, s);
    });
    c.addNineSlice("block2_event.png", 66, 43, {34, 7, 24, 19}, [](Painter& p, double w, double h) {
        Shape s = statement(w, h);
        s.notch = false;
        s.hat = true;
        s.top = 2;
        drawShape(p, s);
    });
    c.addNineSlice("block2_loop.png", 68, 43, {46, 9, 14, 19}, [](Painter& p, double w, double h) {
        Shape s = statement(w, h);
        s.tabs = {kInnerX + kTabX};
        s.armBelow = true;
        s.armBottom = h;
        drawShape(p, s);
    });
    c.addNineSlice("block2_else.png", 68, 43, {46, 9, 14, 19}, [](Painter& p, double w, double h) {
        Shape s = statement(w, h);
        s.notch = false;
        s.squareTopLeft = true;
        s.tabs = {kInnerX + kTabX};
        s.armBelow = true;
        s.armBottom = h;
        drawShape(p, s);
    });
    // The bottom bars are shown 22 (with a tab) and 17 (without) high; their caps are drawn to fit that.
    c.addNineSlice("block2_loopend.png", 68, 38, {46, 9, 14, 19}, [](Painter& p, double w, double h) {
        Shape s;
        s.w = w;
        s.bodyBottom = h - kTabDepth;
        s.squareTopLeft = true;
        s.tabs = {kTabX};
        drawShape(p, s);
    });
    c.addNineSlice("block2_loopend2.png", 68, 32, {46, 8, 13, 18}, [](Painter& p, double w, double h) {
        Shape s;
        s.w = w;
        s.bodyBottom = h;
        s.squareTopLeft = true;
        drawShape(p, s);
    });
    c.addNineSlice("block2_indent.png", 15, 35, {3, 0, 9, 35}, [](Painter& p, double, double h) {
        p.polygon({{0, 0}, {kArm, 0}, {kArm, h}, {0, h}});
        p.fill(palette::white);
        p.line(0.5, 0, 0.5, h, kOutline, stroke::hairline);
    });
    c.addNineSlice("block2_value.png", 32, 18, {8, 7, 16, 4}, [](Painter& p, double w, double h) {
        cairo_t* cr = p.context();
        p.roundRect(0.5, 0.5, w - 1, h - 1, 6.5);
        p.fill(palette::white, true);
        cairo_save(cr);
        cairo_clip_preserve(cr);
        cairo_new_path(cr);
        cairo_rectangle(cr, 0, h - 2.5, w, 3);
        p.fill(palette::lip);
        cairo_restore(cr);
        p.stroke(kOutline, stroke::hairline);
    });
    c.add("block2_box.png", 24, 24, [](Painter& p, double w, double h) {
        valueBox(p, w, h, palette::sun, rgb(255, 222, 120));
    });
    c.add("block2_box_local.png", 24, 24, [](Painter& p, double w, double h) {
        valueBox(p, w, h, palette::sky, rgb(170, 232, 250));
    });
    c.add("block2_delete.png", 22, 22, [](Painter& p, double w, double h) {
        p.circle(w / 2, h / 2, w / 2 - 1);
        p.fill(palette::coral, true);
        p.stroke(palette::white, 2);
        Glyphs::draw(p, "cross", w * 0.18, h * 0.18, w * 0.64, palette::white);
    });
    // The delete badge of a tab in edit mode.
    c.add("button_delete.png", 24, 24, [](Painter& p, double w, double h) {
        p.circle(w / 2, h / 2, w / 2 - 1.5);
        p.fill(palette::coral, true);
        p.stroke(palette::white, 1.5);
        Glyphs::draw(p, "cross", w * 0.2, h * 0.2, w * 0.6, palette::white);
    });
    c.add("button_plus.png", 24, 24, [](Painter& p, double w, double h) {
        p.circle(w / 2, h / 2, w / 2 - 1.5);
        p.fill(palette::white, true);
        p.stroke(palette::ink, 1.5);
        Glyphs::draw(p, "plus", w * 0.2, h * 0.2, w * 0.6, palette::ink);
    });
    for (int id = 0; id < 12; ++id) {
        const Rgb colour = palette::category[id];
        const char* glyph = kCategoryGlyphs[id];
        c.add(std::string("program_tab_") + kCategoryNames[id] + ".png", 28, 28, [colour, glyph](Painter& p, double w, double h) {
            p.roundRect(1, 1, w - 2, h - 2, 7);
            p.fill(colour, true);
            p.stroke(rgb(0, 0, 0, 0.22), 1.5);
            Glyphs::draw(p, glyph, w * 0.16, h * 0.16, w * 0.68, palette::ink);
        });
    }
}

}  // namespace artgen
