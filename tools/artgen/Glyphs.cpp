/*
 * Draws the pictograms by name. Glyphs::draw looks the name up in kGlyphs, maps the 48 x 48 box
 * onto the target square and calls the function found, which draws in box units with y pointing
 * down, so angles grow clockwise. Where a glyph has cut-out details such as a keyhole, the solid
 * shape is filled first and the detail is cut between beginHoles and endHoles. That order matters,
 * since a cut removes only what is already drawn. draw wraps each call in a cairo group, which
 * keeps the cuts inside the glyph.
 */
#include "Glyphs.h"

#include <cairo.h>

#include <cmath>
#include <cstring>

namespace artgen {

namespace {

// In box units, so the line scales with the glyph: a glyph drawn at size 24 has lines half this
// wide.
constexpr double W = stroke::glyph;
constexpr double PI = M_PI;

// Points along angle, with the tip 0.35 size ahead of (x, y) and the two rear corners at distance
// size, 0.78 PI (about 140 degrees) to either side. At angle 0 and size 8 the tip lies 2.8 ahead
// and the corners 6.2 behind and 5.1 to the sides, so a line should end within that stretch to
// join the head.
void arrowHead(Painter& p, double x, double y, double angle, double size, const Rgb& c) {
    const double a1 = angle + PI * 0.78, a2 = angle - PI * 0.78;
    p.polygon({{x + std::cos(angle) * size * 0.35, y + std::sin(angle) * size * 0.35},
               {x + std::cos(a1) * size, y + std::sin(a1) * size},
               {x + std::cos(a2) * size, y + std::sin(a2) * size}});
    p.fill(c, true);
    p.stroke(c, W * 0.5);
}

// Walks 32 points, four to a tooth: two at radius 20, then two at 15.5, each 11.25 degrees on,
// starting at the top.
void gear(Painter& p, const Rgb& c) {
    cairo_t* cr = p.context();
    cairo_new_path(cr);
    const int teeth = 8;
    for (int i = 0; i < teeth * 4; ++i) {
        const double a = i * 2 * PI / (teeth * 4) - PI / 2;
        const double r = (i % 4 == 0 || i % 4 == 1) ? 20 : 15.5;
        const double x = 24 + r * std::cos(a), y = 24 + r * std::sin(a);
        if (i == 0) cairo_move_to(cr, x, y); else cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
    // Without a new sub-path cairo would join the rim to the hole with a line. The arc runs
    // against the rim's direction, so the winding rule leaves the centre open.
    cairo_new_sub_path(cr);
    cairo_arc_negative(cr, 24, 24, 6.5, 0, -2 * PI);
    p.fill(c, true);
    p.stroke(c, 1.5);
}
void home(Painter& p, const Rgb& c) {
    p.polygon({{24, 6}, {43, 23}, {38, 23}, {38, 41}, {29, 41}, {29, 30}, {19, 30}, {19, 41}, {10, 41}, {10, 23}, {5, 23}});
    p.fill(c, true);
    p.stroke(c, 2);
}
void trash(Painter& p, const Rgb& c) {
    p.roundRect(12, 15, 24, 27, 4);
    p.fill(c);
    p.roundRect(8, 9, 32, 5, 2);
    p.fill(c);
    p.roundRect(19, 5, 10, 5, 2);
    p.fill(c);
    cairo_t* cr = p.context();
    p.beginHoles();
    for (double x : {19.0, 24.0, 29.0}) {
        cairo_new_path(cr);
        cairo_move_to(cr, x, 20);
        cairo_line_to(cr, x, 37);
        cairo_set_line_width(cr, 2.4);
        cairo_stroke(cr);
    }
    p.endHoles();
}
void cloudPath(Painter& p) {
    cairo_t* cr = p.context();
    cairo_new_path(cr);
    cairo_move_to(cr, 13, 37);
    cairo_arc(cr, 13, 29, 8, PI / 2, PI * 1.5);
    cairo_arc(cr, 22, 20, 10, PI * 1.05, PI * 1.85);
    cairo_arc(cr, 35, 27, 8, PI * 1.4, PI * 0.5);
    cairo_close_path(cr);
}
void cloud(Painter& p, const Rgb& c) {
    cloudPath(p);
    p.fill(c);
}
void cloudQueue(Painter& p, const Rgb& c) {
    cloudPath(p);
    p.stroke(c, W);
}
void cloudOff(Painter& p, const Rgb& c) {
    cloudPath(p);
    p.stroke(c, W);
    p.line(8, 8, 40, 42, c, W);
}
// Two arcs half a turn apart, each with a head at its end. The direction of travel there is the
// end angle plus PI / 2: 1.85 PI gives 2.35 PI, the same as the 0.35 PI passed. A changed arc end
// needs both the head's place and its angle changed. loop follows the same rule.
void syncArrows(Painter& p, const Rgb& c) {
    p.arc(24, 24, 14, PI * 1.1, PI * 1.85, c, W);
    arrowHead(p, 24 + 14 * std::cos(PI * 1.85), 24 + 14 * std::sin(PI * 1.85), PI * 0.35, 8, c);
    p.arc(24, 24, 14, PI * 0.1, PI * 0.85, c, W);
    arrowHead(p, 24 + 14 * std::cos(PI * 0.85), 24 + 14 * std::sin(PI * 0.85), PI * 1.35, 8, c);
}
// The lines stop at x = 36 and the heads, centred at 41, reach back to about 34.8, so the two
// overlap without a gap.
void shuffle(Painter& p, const Rgb& c) {
    p.polyline({{8, 14}, {16, 14}, {30, 34}, {36, 34}}, c, W);
    p.polyline({{8, 34}, {16, 34}, {30, 14}, {36, 14}}, c, W);
    arrowHead(p, 41, 14, 0, 8, c);
    arrowHead(p, 41, 34, 0, 8, c);
}
void globe(Painter& p, const Rgb& c) {
    p.circle(24, 24, 17);
    p.stroke(c, W * 0.8);
    p.ellipse(24, 24, 7.5, 17);
    p.stroke(c, W * 0.7);
    p.line(7, 24, 41, 24, c, W * 0.7);
    // At 8.5 from the centre the circle of radius 17 is 14.7 wide to each side, from 9.3 to 38.7,
    // so 10 to 38 stays inside it.
    p.line(10, 15.5, 38, 15.5, c, W * 0.6);
    p.line(10, 32.5, 38, 32.5, c, W * 0.6);
}
// One unbroken wire: each arc starts where the line before it ended, for example at (5, 10) for
// the first bend. The middle arc goes from PI to 0, which cairo takes as PI to 2 PI, so it passes
// over the top. save and restore keep the rotation from reaching whatever is drawn next.
void paperclip(Painter& p, const Rgb& c) {
    p.save();
    p.translate(24, 24);
    p.rotate(PI / 5);
    cairo_t* cr = p.context();
    cairo_new_path(cr);
    cairo_move_to(cr, 5, -4);
    cairo_line_to(cr, 5, 10);
    cairo_arc(cr, 0, 10, 5, 0, PI);
    cairo_line_to(cr, -5, -10);
    cairo_arc(cr, 2, -10, 7, PI, 0);
    cairo_line_to(cr, 9, 12);
    cairo_arc(cr, 0, 12, 9, 0, PI);
    cairo_line_to(cr, -9, -6);
    p.stroke(c, W * 0.8);
    p.restore();
}
void checkBoxBlank(Painter& p, const Rgb& c) {
    p.roundRect(9, 9, 30, 30, 4);
    p.stroke(c, W);
}
void checkBox(Painter& p, const Rgb& c) {
    p.roundRect(7, 7, 34, 34, 5);
    p.fill(c);
    cairo_t* cr = p.context();
    p.beginHoles();
    cairo_new_path(cr);
    cairo_move_to(cr, 14, 24);
    cairo_line_to(cr, 21, 31);
    cairo_line_to(cr, 34, 17);
    cairo_set_line_width(cr, W * 1.1);
    cairo_stroke(cr);
    p.endHoles();
}
void check(Painter& p, const Rgb& c) { p.polyline({{9, 25}, {19, 35}, {39, 13}}, c, W * 1.5); }
void cross(Painter& p, const Rgb& c) {
    p.line(13, 13, 35, 35, c, W * 1.3);
    p.line(35, 13, 13, 35, c, W * 1.3);
}
void plus(Painter& p, const Rgb& c) {
    p.line(24, 10, 24, 38, c, W * 1.4);
    p.line(10, 24, 38, 24, c, W * 1.4);
}
void camera(Painter& p, const Rgb& c) {
    p.roundRect(5, 14, 38, 26, 5);
    p.fill(c);
    p.roundRect(16, 9, 16, 8, 2);
    p.fill(c);
    cairo_t* cr = p.context();
    p.beginHoles();
    p.circle(24, 27, 8.5);
    cairo_fill(cr);
    p.endHoles();
    // Drawn after endHoles, so the lens disc of radius 5 stays inside the cleared circle of 8.5
    // with a ring of 3.5 around it.
    p.circle(24, 27, 5);
    p.fill(c);
}
void picture(Painter& p, const Rgb& c) {
    p.roundRect(6, 9, 36, 30, 4);
    p.stroke(c, W * 0.8);
    p.polygon({{10, 35}, {20, 22}, {27, 30}, {31, 26}, {38, 35}});
    p.fill(c, true);
    p.stroke(c, 2);
    p.circle(32, 17, 3.5);
    p.fill(c);
}
// Drawn upright around the origin and turned by 45 degrees, which brings the tip at (0, 21) to
// about (9, 39), lower left. Gaps of 2 units, after y = -11 and y = 11, separate the three parts.
void pencil(Painter& p, const Rgb& c) {
    p.save();
    p.translate(24, 24);
    p.rotate(PI / 4);
    p.roundRect4(-5, -19, 10, 8, 2, 2, 0, 0);
    p.fill(c);
    p.roundRect(-5, -9, 10, 20, 0);
    p.fill(c);
    p.polygon({{-5, 13}, {5, 13}, {0, 21}});
    p.fill(c);
    p.restore();
}
void eraser(Painter& p, const Rgb& c) {
    p.save();
    p.translate(24, 24);
    p.rotate(-PI / 4);
    p.roundRect(-16, -8, 32, 16, 3);
    p.stroke(c, W * 0.8);
    p.roundRect(-16, -8, 13, 16, 3);
    p.fill(c);
    p.restore();
    // After restore, so the line stays level while the eraser above it is tilted.
    p.line(10, 41, 38, 41, c, W * 0.6);
}
void sparkle(Painter& p, double x, double y, double s, const Rgb& c) {
    p.star(x, y, s, s * 0.3, 4);
    p.fill(c);
}
void magicEraser(Painter& p, const Rgb& c) {
    eraser(p, c);
    sparkle(p, 38, 9, 6, c);
    sparkle(p, 9, 14, 4, c);
}
void magicPen(Painter& p, const Rgb& c) {
    p.line(10, 38, 30, 18, c, W * 1.2);
    sparkle(p, 34, 14, 8, c);
    sparkle(p, 15, 12, 4, c);
    sparkle(p, 39, 32, 4, c);
}
void move(Painter& p, const Rgb& c) {
    p.line(24, 9, 24, 39, c, W * 0.8);
    p.line(9, 24, 39, 24, c, W * 0.8);
    arrowHead(p, 24, 5, -PI / 2, 7, c);
    arrowHead(p, 24, 43, PI / 2, 7, c);
    arrowHead(p, 5, 24, PI, 7, c);
    arrowHead(p, 43, 24, 0, 7, c);
}
void flip(Painter& p, const Rgb& c) {
    p.polygon({{20, 10}, {20, 38}, {5, 38}});
    p.fill(c);
    p.polygon({{28, 10}, {28, 38}, {43, 38}});
    p.stroke(c, W * 0.7);
    for (double y = 6; y < 44; y += 7) p.line(24, y, 24, y + 3, c, W * 0.5);
}
void rotate(Painter& p, const Rgb& c) {
    p.arc(24, 25, 14, PI * 1.3, PI * 3.0, c, W);
    arrowHead(p, 24 + 14 * std::cos(PI * 1.3), 25 + 14 * std::sin(PI * 1.3), PI * 1.8, 9, c);
}
void notes(Painter& p, const Rgb& c) {
    p.circle(14, 36, 6);
    p.fill(c);
    p.circle(34, 32, 6);
    p.fill(c);
    p.polygon({{18, 36}, {18, 11}, {40, 6}, {40, 32}, {37, 32}, {37, 14}, {21, 18}, {21, 36}});
    p.fill(c);
}
void note(Painter& p, const Rgb& c) {
    p.ellipse(18, 35, 8, 6.5);
    p.fill(c);
    p.polygon({{23.5, 35}, {23.5, 7}, {27, 7}, {27, 35}});
    p.fill(c);
    cairo_t* cr = p.context();
    cairo_new_path(cr);
    cairo_move_to(cr, 26, 8);
    cairo_curve_to(cr, 30, 14, 40, 14, 37, 25);
    p.stroke(c, W);
}
void speaker(Painter& p, const Rgb& c) {
    p.polygon({{6, 18}, {14, 18}, {25, 8}, {25, 40}, {14, 30}, {6, 30}});
    p.fill(c, true);
    p.stroke(c, 2);
    p.arc(26, 24, 8, -PI / 3, PI / 3, c, W * 0.8);
    p.arc(26, 24, 15, -PI / 3, PI / 3, c, W * 0.8);
}
void microphone(Painter& p, const Rgb& c) {
    p.roundRect(17, 5, 14, 24, 7);
    p.fill(c);
    // Angles from 0 to PI trace the lower half, a cradle whose lowest point (24, 34) is where the
    // stand begins.
    p.arc(24, 22, 12, 0, PI, c, W * 0.8);
    p.line(24, 34, 24, 41, c, W * 0.8);
    p.line(16, 42, 32, 42, c, W * 0.8);
}
void dot(Painter& p, const Rgb& c) {
    p.circle(24, 24, 16);
    p.fill(c);
}
void loop(Painter& p, const Rgb& c) {
    p.arc(24, 24, 14, PI * 1.2, PI * 2.1, c, W);
    arrowHead(p, 24 + 14 * std::cos(PI * 2.1), 24 + 14 * std::sin(PI * 2.1), PI * 0.6, 8, c);
    p.arc(24, 24, 14, PI * 0.2, PI * 1.1, c, W);
    arrowHead(p, 24 + 14 * std::cos(PI * 1.1), 24 + 14 * std::sin(PI * 1.1), PI * 1.6, 8, c);
}
void loopOff(Painter& p, const Rgb& c) {
    loop(p, c);
    p.line(8, 8, 40, 40, c, W);
}
void wrench(Painter& p, const Rgb& c) {
    p.save();
    p.translate(24, 24);
    p.rotate(PI / 4);
    p.roundRect(-3.5, -6, 7, 26, 3);
    p.fill(c);
    cairo_t* cr = p.context();
    cairo_new_path(cr);
    cairo_arc(cr, 0, -12, 9, 0, 2 * PI);
    p.fill(c);
    // The cut runs from above the disc, whose top is at -21, down to its centre at -12 and opens
    // the jaw. The handle starts at -6 and is not touched.
    p.beginHoles();
    cairo_rectangle(cr, -3.5, -24, 7, 12);
    cairo_fill(cr);
    p.endHoles();
    p.restore();
}
void eye(Painter& p, const Rgb& c) {
    cairo_t* cr = p.context();
    cairo_new_path(cr);
    cairo_move_to(cr, 4, 24);
    cairo_curve_to(cr, 14, 8, 34, 8, 44, 24);
    cairo_curve_to(cr, 34, 40, 14, 40, 4, 24);
    cairo_close_path(cr);
    p.stroke(c, W * 0.9);
    p.circle(24, 24, 7);
    p.fill(c);
}
void crown(Painter& p, const Rgb& c) {
    p.polygon({{7, 36}, {5, 14}, {16, 23}, {24, 9}, {32, 23}, {43, 14}, {41, 36}});
    p.fill(c, true);
    p.stroke(c, 2);
    p.roundRect(7, 38, 34, 5, 2);
    p.fill(c);
}
void heartFull(Painter& p, const Rgb& c) {
    p.heart(24, 25, 40);
    p.fill(c);
}
void heartLine(Painter& p, const Rgb& c) {
    p.heart(24, 25, 36);
    p.stroke(c, W);
}
void scrap(Painter& p, const Rgb& c) {
    p.roundRect(10, 9, 28, 34, 4);
    p.stroke(c, W * 0.8);
    p.roundRect(17, 5, 14, 8, 2);
    p.fill(c);
    p.line(16, 22, 32, 22, c, W * 0.7);
    p.line(16, 29, 32, 29, c, W * 0.7);
    p.line(16, 36, 26, 36, c, W * 0.7);
}
void magnifier(Painter& p, const Rgb& c) {
    p.circle(20, 20, 11);
    p.stroke(c, W);
    p.line(28, 28, 40, 40, c, W * 1.5);
}
void sortBars(Painter& p, const Rgb& c) {
    p.line(9, 14, 39, 14, c, W);
    p.line(9, 24, 31, 24, c, W);
    p.line(9, 34, 22, 34, c, W);
}
void tree(Painter& p, const Rgb& c) {
    p.polyline({{13, 12}, {13, 36}, {30, 36}}, c, W * 0.8);
    p.polyline({{13, 22}, {30, 22}}, c, W * 0.8);
    p.circle(13, 11, 5);
    p.fill(c);
    p.roundRect(29, 17, 12, 10, 3);
    p.fill(c);
    p.roundRect(29, 31, 12, 10, 3);
    p.fill(c);
}
void medal(Painter& p, const Rgb& c) {
    p.polygon({{14, 4}, {22, 4}, {28, 20}, {20, 20}});
    p.fill(c);
    p.polygon({{34, 4}, {26, 4}, {20, 20}, {28, 20}});
    p.fill(c);
    p.circle(24, 31, 12);
    p.fill(c);
    cairo_t* cr = p.context();
    p.beginHoles();
    p.star(24, 31.5, 7, 3, 5);
    cairo_fill(cr);
    p.endHoles();
}
void lock(Painter& p, const Rgb& c) {
    // The shackle's half circle ends at (15, 20) and (33, 20); the legs carry on to 24, into the
    // body that begins at 22, so there is no gap between them.
    p.arc(24, 20, 9, PI, 2 * PI, c, W);
    p.line(15, 20, 15, 24, c, W);
    p.line(33, 20, 33, 24, c, W);
    p.roundRect(9, 22, 30, 21, 4);
    p.fill(c);
    cairo_t* cr = p.context();
    p.beginHoles();
    p.circle(24, 30, 3);
    cairo_fill(cr);
    cairo_rectangle(cr, 22.5, 30, 3, 7);
    cairo_fill(cr);
    p.endHoles();
}
void undo(Painter& p, const Rgb& c) {
    cairo_t* cr = p.context();
    cairo_new_path(cr);
    cairo_move_to(cr, 14, 20);
    cairo_line_to(cr, 28, 20);
    cairo_arc(cr, 28, 29, 9, -PI / 2, PI / 2);
    cairo_line_to(cr, 16, 38);
    p.stroke(c, W * 1.1);
    arrowHead(p, 7, 20, PI, 9, c);
}
void redo(Painter& p, const Rgb& c) {
    p.save();
    // Mirrors undo: x becomes 48 - x, so the head at 7 lands at 41. The translation has to come
    // before the scale, or the glyph would end up outside the box.
    p.translate(48, 0);
    p.scale(-1, 1);
    undo(p, c);
    p.restore();
}
void play(Painter& p, const Rgb& c) {
    p.polygon({{16, 10}, {38, 24}, {16, 38}});
    p.fill(c, true);
    p.stroke(c, 3);
}
void step(Painter& p, const Rgb& c) {
    p.polygon({{12, 11}, {30, 24}, {12, 37}});
    p.fill(c, true);
    p.stroke(c, 3);
    p.roundRect(32, 11, 6, 26, 2);
    p.fill(c);
}
void stopSquare(Painter& p, const Rgb& c) {
    p.roundRect(13, 13, 22, 22, 4);
    p.fill(c);
}
void clapper(Painter& p, const Rgb& c) {
    p.roundRect(7, 20, 34, 22, 4);
    p.fill(c);
    p.save();
    // Turns about the bar's left end at (7, 18): -0.25 radians lifts the right end by about 8
    // units, like an open clapper.
    p.translate(7, 18);
    p.rotate(-0.25);
    p.roundRect(0, -7, 34, 7, 2);
    p.fill(c);
    p.restore();
    cairo_t* cr = p.context();
    p.beginHoles();
    p.polygon({{20, 26}, {30, 31}, {20, 36}});
    cairo_fill(cr);
    p.endHoles();
}
void arrowLeft(Painter& p, const Rgb& c) {
    // The shaft stops at 14, short of the tip at 11, so its thick end does not stick out beyond
    // the point.
    p.line(38, 24, 14, 24, c, W * 1.2);
    p.polyline({{24, 12}, {11, 24}, {24, 36}}, c, W * 1.2);
}
void arrowRight(Painter& p, const Rgb& c) {
    p.line(10, 24, 34, 24, c, W * 1.2);
    p.polyline({{24, 12}, {37, 24}, {24, 36}}, c, W * 1.2);
}
void chevronLeft(Painter& p, const Rgb& c) { p.polyline({{30, 10}, {16, 24}, {30, 38}}, c, W * 1.4); }
void chevronRight(Painter& p, const Rgb& c) { p.polyline({{18, 10}, {32, 24}, {18, 38}}, c, W * 1.4); }
void chevronUp(Painter& p, const Rgb& c) { p.polyline({{10, 30}, {24, 16}, {38, 30}}, c, W * 1.4); }
void chevronDown(Painter& p, const Rgb& c) { p.polyline({{10, 18}, {24, 32}, {38, 18}}, c, W * 1.4); }
void backspace(Painter& p, const Rgb& c) {
    p.polygon({{4, 24}, {16, 11}, {43, 11}, {43, 37}, {16, 37}});
    p.stroke(c, W * 0.8);
    p.line(23, 18, 35, 30, c, W * 0.8);
    p.line(35, 18, 23, 30, c, W * 0.8);
}
void returnKey(Painter& p, const Rgb& c) {
    p.polyline({{38, 10}, {38, 30}, {12, 30}}, c, W * 1.1);
    p.polyline({{19, 22}, {10, 30}, {19, 38}}, c, W * 1.1);
}
void keyboardKeys(Painter& p, const Rgb& c) {
    p.roundRect(4, 12, 40, 26, 4);
    p.stroke(c, W * 0.7);
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 5; ++k) {
            p.roundRect(9 + k * 6.5, 16.5 + r * 6, 4, 3.5, 1);
            p.fill(c);
        }
    p.roundRect(14, 29, 20, 4, 1.5);
    p.fill(c);
}
void envelope(Painter& p, const Rgb& c) {
    p.roundRect(6, 12, 36, 25, 4);
    p.fill(c);
    p.beginHoles();
    p.polyline({{9, 16}, {24, 27}, {39, 16}}, c, 3);
    p.endHoles();
}
void branch(Painter& p, const Rgb& c) {
    p.line(24, 40, 24, 24, c, W);
    p.polyline({{24, 24}, {13, 13}}, c, W);
    p.polyline({{24, 24}, {35, 13}}, c, W);
    arrowHead(p, 10, 10, -PI * 0.75, 8, c);
    arrowHead(p, 38, 10, -PI * 0.25, 8, c);
}
void angle(Painter& p, const Rgb& c) {
    p.polyline({{40, 38}, {8, 38}, {30, 10}}, c, W);
    // The second line rises 28 over 22 units, about 52 degrees or 0.29 PI, so the arc runs from it
    // to the horizontal line.
    p.arc(8, 38, 16, -PI * 0.29, 0, c, W * 0.8);
}
void face(Painter& p, const Rgb& c) {
    p.roundRect(8, 10, 32, 30, 13);
    p.fill(c);
    cairo_t* cr = p.context();
    p.beginHoles();
    p.circle(18, 24, 3.5);
    cairo_fill(cr);
    p.circle(30, 24, 3.5);
    cairo_fill(cr);
    p.arc(24, 29, 5, PI * 0.2, PI * 0.8, c, 2.5);
    p.endHoles();
    p.line(24, 10, 24, 5, c, 2.5);
    p.circle(24, 4.5, 3);
    p.fill(c);
}
void plusMinus(Painter& p, const Rgb& c) {
    p.line(14, 8, 14, 26, c, W);
    p.line(5, 17, 23, 17, c, W);
    p.line(26, 33, 43, 33, c, W);
    p.line(18, 42, 30, 24, c, W * 0.7);
}
void box(Painter& p, const Rgb& c) {
    p.roundRect(7, 17, 34, 24, 4);
    p.fill(c);
    p.roundRect(5, 10, 38, 8, 3);
    p.fill(c);
    cairo_t* cr = p.context();
    p.beginHoles();
    // Lid (10 to 18) and body (17 to 41) overlap; this cut, wider than both, parts them with a gap
    // from 17 to 19.
    cairo_rectangle(cr, 4, 17, 40, 2);
    cairo_fill(cr);
    p.roundRect(18, 23, 12, 4, 2);
    cairo_fill(cr);
    p.endHoles();
}
void starGlyph(Painter& p, const Rgb& c) {
    p.star(24, 26, 19, 8.5, 5);
    p.fill(c, true);
    p.stroke(c, 3);
}
void folder(Painter& p, const Rgb& c) {
    p.roundRect4(5, 10, 16, 8, 3, 3, 0, 0);
    p.fill(c);
    p.roundRect(5, 15, 38, 25, 4);
    p.fill(c);
}
// The pointing finger's tip is at (21, 4). The help pages place the hand so that this tip meets a
// button, so moving the finger shifts what it points at.
void hand(Painter& p, const Rgb& c) {
    p.roundRect(17, 4, 8, 24, 4);
    p.fill(c);
    p.roundRect(12, 22, 26, 22, 8);
    p.fill(c);
    p.roundRect(26, 17, 7, 12, 3.5);
    p.fill(c);
    p.roundRect(33, 19, 7, 12, 3.5);
    p.fill(c);
    p.roundRect(7, 24, 10, 8, 4);
    p.fill(c);
}

struct Entry {
    const char* name;
    GlyphFn fn;
};

// The names are the keys that callers pass as plain text, so renaming one leaves its users with an
// empty picture rather than an error. find takes the first match, so a repeated name would hide
// the later entry.
const Entry kGlyphs[] = {
    {"gear", gear},           {"home", home},
    {"trash", trash},         {"cloud", cloud},
    {"cloud_queue", cloudQueue}, {"cloud_off", cloudOff},
    {"sync", syncArrows},     {"shuffle", shuffle},
    {"globe", globe},         {"paperclip", paperclip},
    {"check_box_blank", checkBoxBlank}, {"check_box", checkBox},
    {"check", check},         {"cross", cross},
    {"plus", plus},           {"camera", camera},
    {"picture", picture},     {"pencil", pencil},
    {"eraser", eraser},       {"magic_eraser", magicEraser},
    {"magic_pen", magicPen},  {"move", move},
    {"flip", flip},           {"rotate", rotate},
    {"notes", notes},         {"note", note},
    {"speaker", speaker},
    {"microphone", microphone}, {"dot", dot},
    {"loop", loop},           {"loop_off", loopOff},
    {"wrench", wrench},       {"eye", eye},
    {"crown", crown},         {"heart", heartFull},
    {"heart_line", heartLine}, {"scrap", scrap},
    {"magnifier", magnifier}, {"sort", sortBars},
    {"tree", tree},           {"medal", medal},
    {"lock", lock},           {"undo", undo},
    {"redo", redo},           {"play", play},
    {"step", step},           {"stop", stopSquare},
    {"clapper", clapper},     {"arrow_left", arrowLeft},
    {"arrow_right", arrowRight}, {"chevron_left", chevronLeft},
    {"chevron_right", chevronRight}, {"chevron_up", chevronUp},
    {"chevron_down", chevronDown}, {"backspace", backspace},
    {"return", returnKey},    {"keyboard", keyboardKeys},
    {"envelope", envelope},   {"branch", branch},
    {"angle", angle},         {"face", face},
    {"plus_minus", plusMinus}, {"box", box},
    {"star", starGlyph},      {"folder", folder},
    {"hand", hand},
};

}  // namespace

GlyphFn Glyphs::find(const std::string& name) {
    for (const Entry& e : kGlyphs)
        if (name == e.name) return e.fn;
    return nullptr;
}

// An unknown name draws nothing. Otherwise the box is scaled by size / 48: an answer icon 40 wide
// is drawn at offset 2 with size 36, a scale of 0.75, so box point (24, 24) lands at 2 + 18 = 20,
// the middle.
void Glyphs::draw(Painter& p, const std::string& name, double x, double y, double size, const Rgb& c) {
    GlyphFn fn = find(name);
    if (!fn) return;
    // A group of its own, so that the holes a glyph cuts do not reach what lies under it.
    cairo_t* cr = p.context();
    // The group also saves cairo's state, and popping it restores that state, so saves and
    // restores inside a glyph must balance.
    cairo_push_group(cr);
    p.save();
    p.translate(x, y);
    p.scale(size / 48.0, size / 48.0);
    fn(p, c);
    p.restore();
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
}

}  // namespace artgen
