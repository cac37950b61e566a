// Nine-slice faces and frames, buttons, bars and the small decorations of the screens.
#include "FrameCatalog.h"
#include "Glyphs.h"

#include <cairo.h>

#include <cmath>

namespace artgen {

namespace {

// A white face with a darker lip: buttons and keys. The lip sits inside the bottom cap.
void face(Painter& p, double w, double h, double r, double lip) {
    // Three passes over one outline: the lip colour fills the whole shape, the white face covers
    // all but the lowest strip, and a faint dark line is drawn round the whole. With height 28 and
    // lip 2.5 the white ends at 25 and the lip shows down to 27.5.
    cairo_t* cr = p.context();
    p.roundRect(0.5, 0.5, w - 1, h - 1, r);
    p.fill(palette::lip);
    p.roundRect(0.5, 0.5, w - 1, h - 1 - lip, r);
    p.fill(palette::white);
    // The path is built again at full height so that the line encloses face and lip together. The
    // raw cairo calls set the source and width themselves, and cairo_stroke clears the path
    // afterwards.
    p.roundRect(0.5, 0.5, w - 1, h - 1, r);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.10);
    cairo_set_line_width(cr, stroke::hairline);
    cairo_stroke(cr);
}

// A flat white rounded panel; open sides run square to the edge.
void panel(Painter& p, double w, double h, double r, bool roundTop, bool roundBottom) {
    // The shape fills its bounds with no inset and no outline, so an open side leaves no line or
    // gap where it meets a neighbouring piece.
    p.roundRect4(0, 0, w, h, roundTop ? r : 0, roundTop ? r : 0, roundBottom ? r : 0, roundBottom ? r : 0);
    p.fill(palette::white);
}

void outlinedPanel(Painter& p, double w, double h, double r, const Rgb& line) {
    // The half unit inset keeps the centre of the line inside the picture, so its outer half is
    // not cut off at the edge.
    p.roundRect(0.5, 0.5, w - 1, h - 1, r);
    p.fill(palette::white, true);
    p.stroke(line, stroke::hairline);
}

// A white line round a clear centre: a tint makes it a highlight around what it is laid over.
void outlineFrame(Painter& p, double w, double h, double r, double width) {
    // A stroke is centred on its path, so the path is inset by half the line width. For a 9 by 9
    // frame and width 2 the line covers 0 to 2 and 7 to 9, which leaves the stretched middle, 3 to
    // 6, clear.
    p.roundRect(width / 2, width / 2, w - width, h - width, r);
    p.stroke(palette::white, width);
}

// A disc with its pictogram; a button whose caption the screen writes over its lower third has the
// pictogram smaller and raised above it.
void roundButton(Painter& p, double w, double h, const Rgb& colour, const char* glyph, const Rgb& glyphColour,
                 bool captioned) {
    // The radius follows the shorter side. At 60 by 60 it is 29; the disc is drawn at 28.5, and
    // its 2 unit rim reaches 29.5, inside the half width of 30.
    const double r = std::min(w, h) / 2 - 1;
    p.circle(w / 2, h / 2 + 1.5, r);
    p.fill(rgb(0, 0, 0, 0.14));
    p.circle(w / 2, h / 2, r - 0.5);
    p.fill(colour, true);
    p.stroke(rgb(255, 255, 255, 0.9), 2);
    if (captioned) {
        // The glyph box spans 0.13 to 0.51 of the height. On a 60 unit button that is 7.8 to 30.6,
        // well above the lower third, which starts at 40.
        Glyphs::draw(p, glyph, w * 0.31, h * 0.13, w * 0.38, glyphColour);
    } else {
        // Without a caption the glyph is centred: 0.22 + 0.56 + 0.22 makes up the full width.
        Glyphs::draw(p, glyph, w * 0.22, h * 0.22, w * 0.56, glyphColour);
    }
}

void rectSet(FrameCatalog& c, const std::string& base, int r) {
    // The four numbers given to addNineSlice fit as left, top, width and height of the stretching
    // centre. For r = 4 the full panel is 12 by 12 with a 4 by 4 centre starting at (4, 4).
    const int side = 2 * r + r;  // corner, centre r, corner
    c.addNineSlice(base + ".png", side, side, {r, r, r, r},
                   [r](Painter& p, double w, double h) { panel(p, w, h, r, true, true); });
    // The centre runs down to the lower edge, so there is no bottom cap to keep: for r = 4 the
    // height is 6, made of a cap of 4 and a centre of 2.
    c.addNineSlice(base + "_top.png", side, r + r / 2, {r, r, r, r / 2},
                   [r](Painter& p, double w, double h) { panel(p, w, h, r, true, false); });
    // The mirror case: the centre starts at the top edge, and only the rounded corners below it
    // stay unstretched.
    c.addNineSlice(base + "_bottom.png", side, r / 2 + r, {r, 0, r, r / 2},
                   [r](Painter& p, double w, double h) { panel(p, w, h, r, false, true); });
}

}  // namespace

// Registers the pictures by name, each with a size and a drawing closure. The closures capture by
// value whatever they need, so none of them refers to a local of this function. When a nine-slice
// size changes, its centre must change with it, since the caps are whatever the centre leaves
// over.
void addInterfaceArt(FrameCatalog& c) {
    // Nine-slice faces; all white so that the screens tint them.
    rectSet(c, "kuvo_rect_radius8", 4);
    // The radius passed is half the number in the name: 8 here for radius16, just as 4 and 12
    // serve radius8 and radius24.
    rectSet(c, "kuvo_rect_radius16", 8);
    rectSet(c, "kuvo_rect_radius24", 12);
    // The caps are 12 at the sides, 11 above and 28 - 11 - 4 = 13 below. The white face ends at 25
    // and its lower corners begin to curve at 16, so the curve and the lip stay out of the
    // stretched rows 11 to 15.
    c.addNineSlice("kuvo_button_radius16.png", 28, 28, {12, 11, 4, 4},
                   [](Painter& p, double w, double h) { face(p, w, h, 9, 2.5); });
    c.addNineSlice("program_button_white.png", 32, 30, {12, 10, 8, 8},
                   [](Painter& p, double w, double h) { face(p, w, h, 8, 3); });
    // The lower cap is 41 - 9 - 20 = 12. It has to hold the lip of 3 and the corner radius of 8,
    // whose curve starts at 29.5, just under the centre's end at 29.
    c.addNineSlice("keyboard_white.png", 40, 41, {10, 9, 20, 20},
                   [](Painter& p, double w, double h) { face(p, w, h, 8, 3); });
    // Corners of 12 around a centre of 1 make the picture almost a circle, so when only its width
    // is stretched it becomes a pill.
    c.addNineSlice("home_status_child.png", 25, 25, {12, 12, 1, 1},
                   [](Painter& p, double w, double h) { panel(p, w, h, 12, true, true); });
    c.addNineSlice("frame_thin.png", 9, 9, {3, 3, 3, 3},
                   [](Painter& p, double w, double h) { outlineFrame(p, w, h, 2, 2); });
    c.addNineSlice("kuvo_frame_project.png", 7, 5, {3, 2, 1, 1},
                   [](Painter& p, double w, double h) { outlinedPanel(p, w, h, 1.5, rgb(210, 212, 214)); });
    c.addNineSlice("kuvo_rect_navi.png", 5, 5, {2, 2, 1, 1},
                   [](Painter& p, double w, double h) { panel(p, w, h, 2, true, true); });
    // The path radius of 4.5 plus the half unit inset matches the radius of 5 used by the top and
    // bottom pieces below.
    c.addNineSlice("kuvo_frame_selector.png", 20, 19, {6, 5, 8, 8},
                   [](Painter& p, double w, double h) { outlinedPanel(p, w, h, 4.5, rgb(218, 220, 222)); });
    c.addNineSlice("kuvo_frame_selector_top.png", 20, 9, {6, 5, 8, 4},
                   [](Painter& p, double w, double h) { panel(p, w, h, 5, true, false); });
    // The centre starts at 0 and is 4 high, which leaves a cap of 6 for the corners of radius 5.
    c.addNineSlice("kuvo_frame_selector_bottom.png", 20, 10, {6, 0, 8, 4},
                   [](Painter& p, double w, double h) { panel(p, w, h, 5, false, true); });
    for (const char* name : {"program_seek_bar.png", "program_seek_bar_white.png"}) {
        // The variant is read from the file name, so a new name that contains "white" gets the
        // white fill and any other gets the grey one.
        const bool white = std::string(name).find("white") != std::string::npos;
        c.addNineSlice(name, 154, 11, {7, 5, 140, 1}, [white](Painter& p, double w, double h) {
            // The radius is half the inner height, 5 here, which gives fully round ends. Each end
            // takes 5.5 units and fits in its cap of 7, so only the straight part stretches.
            p.roundRect(0.5, 0.5, w - 1, h - 1, (h - 1) / 2);
            p.fill(white ? palette::white : rgb(214, 220, 222), true);
            p.stroke(rgb(0, 0, 0, 0.12), stroke::hairline);
        });
    }

    // Buttons and badges drawn in their own colours.
    c.add("kuvo_button_white.png", 60, 60, [](Painter& p, double w, double h) {
        p.roundRect(0, 0, w, h, 16);
        p.fill(palette::white);
    });
    c.add("program_button_blank.png", 60, 60, [](Painter& p, double w, double h) {
        p.circle(w / 2, h / 2 + 1.5, w / 2 - 1);
        p.fill(rgb(0, 0, 0, 0.12));
        p.circle(w / 2, h / 2, w / 2 - 1.5);
        p.fill(palette::white);
    });
    // One row of the button table. The caption flag comes last and defaults to false, so rows for
    // plain buttons can leave it out.
    struct RoundButton {
        const char* name;
        int size;
        Rgb colour;
        const char* glyph;
        Rgb glyphColour;
        bool captioned = false;
    };
    const Rgb white = palette::white, ink = palette::ink, coral = palette::coral;
    for (const RoundButton& b : {RoundButton{"kuvo_button_play.png", 60, palette::mint, "play", white},
                                 {"kuvo_button_step.png", 60, palette::sky, "step", white},
                                 {"kuvo_dialog_close.png", 36, rgb(150, 160, 164), "cross", white},
                                 {"program_button_close.png", 60, white, "cross", ink},
                                 {"program_button_undo.png", 60, white, "undo", ink, true},
                                 {"program_button_redo.png", 60, white, "redo", ink, true},
                                 {"program_button_trash.png", 60, white, "trash", coral},
                                 {"program_button_screen_record_start.png", 60, white, "dot", coral, true},
                                 {"program_button_screen_record_stop.png", 60, coral, "stop", white, true},
                                 {"btn_desc_on.png", 40, palette::mint, "chevron_down", white},
                                 {"btn_desc_off.png", 40, rgb(200, 206, 208), "chevron_down", white}}) {
        // The row is copied because b refers to an element of a temporary list that is gone after
        // the loop; a closure holding a reference to it would be left dangling.
        const RoundButton button = b;
        c.add(button.name, button.size, button.size, [button](Painter& p, double w, double h) {
            roundButton(p, w, h, button.colour, button.glyph, button.glyphColour, button.captioned);
        });
    }
    // The tail of a speech balloon: the full width joins the balloon at the top, and two curves
    // meet at a tip left of the middle.
    c.add("kuvo_balloon_say.png", 22, 16, [](Painter& p, double w, double h) {
        cairo_t* cr = p.context();
        cairo_new_path(cr);
        cairo_move_to(cr, 0, 0);
        cairo_line_to(cr, w, 0);
        cairo_curve_to(cr, w * 0.62, h * 0.45, w * 0.45, h * 0.75, w * 0.3, h);
        cairo_curve_to(cr, w * 0.32, h * 0.6, w * 0.25, h * 0.35, 0, 0);
        cairo_close_path(cr);
        p.fill(palette::white);
    });
    c.add("program_pull_tab.png", 44, 24, [](Painter& p, double w, double h) {
        p.roundRect4(0, 0, w, h, 0, 0, 10, 10);
        p.fill(palette::white, true);
        p.stroke(rgb(0, 0, 0, 0.12), stroke::hairline);
        // Three grip lines at heights 7, 12 and 17, centred in the 24 units of the tab.
        for (int i = 0; i < 3; ++i) p.line(w * 0.3, 7 + i * 5, w * 0.7, 7 + i * 5, palette::inkSoft, 2);
    });
    // The ring reaches 10 + 1.5 = 11.5 from the centre, so it stays inside the half width of 12.
    c.add("program_seek_circle.png", 24, 24, [](Painter& p, double w, double h) {
        p.circle(w / 2, h / 2 + 1, w / 2 - 1.5);
        p.fill(rgb(0, 0, 0, 0.18));
        p.circle(w / 2, h / 2, w / 2 - 2);
        p.fill(palette::white, true);
        p.stroke(palette::mint, 3);
    });
    c.add("home_button_arrow.png", 48, 48, [](Painter& p, double w, double h) {
        Glyphs::draw(p, "chevron_left", 0, 0, std::min(w, h), palette::white);
    });

    // Stars, sparkles, the hint hand and the checker of the picture editors.
    c.add("star.png", 80, 80, [](Painter& p, double w, double h) {
        // Both stars share one centre and have nearly the same proportions, so the paler inner one
        // leaves a regular band of the darker yellow around it.
        p.star(w / 2, h * 0.54, w * 0.48, w * 0.23, 5);
        p.fill(palette::sun, true);
        p.stroke(palette::sunDeep, 3);
        p.star(w / 2, h * 0.54, w * 0.3, w * 0.14, 5);
        p.fill(rgb(255, 232, 120));
    });
    c.add("star_small.png", 24, 24, [](Painter& p, double w, double h) {
        p.star(w / 2, h * 0.54, w * 0.46, w * 0.22, 5);
        p.fill(palette::sun, true);
        p.stroke(palette::sunDeep, 1.5);
    });
    c.add("twinkle.png", 32, 32, [](Painter& p, double w, double h) {
        // An inner radius of 0.1 against an outer one of 0.48 gives four thin rays; the small disc
        // thickens the point where they meet.
        p.star(w / 2, h / 2, w * 0.48, w * 0.1, 4);
        p.fill(palette::white);
        p.circle(w / 2, h / 2, w * 0.12);
        p.fill(palette::white);
    });
    c.add("home_frame_star.png", 120, 40, [](Painter& p, double w, double h) {
        // The radius is half the inner height, (40 - 12) / 2 = 14, so the plate is a pill.
        p.roundRect(2, 6, w - 4, h - 12, (h - 12) / 2);
        p.fill(rgb(255, 255, 255, 0.92), true);
        p.stroke(palette::sunDeep, 2);
    });
    c.add("course_icon_shadow.png", 100, 16, [](Painter& p, double w, double h) {
        p.ellipse(w / 2, h / 2, w / 2 - 1, h / 2 - 1);
        p.fill(palette::white);
    });
    c.add("finger.png", 60, 64, [](Painter& p, double w, double h) {
        // The hand glyph in cream over a slightly larger ink copy, which gives it an outline.
        const double size = std::min(w, h) * 0.9;
        // Each copy moves up and left by grow and gets larger by twice that, which keeps it
        // centred on the hand. At 60 by 64 the size is 54, so the larger copy runs from 0.5 to
        // 59.5 across and only just fits.
        for (double grow : {2.5, 1.0}) {
            Glyphs::draw(p, "hand", (w - size) / 2 - grow, (h - size) / 2 - grow, size + 2 * grow, palette::ink);
        }
        // The cream hand must come last, or the ink copies would cover it.
        Glyphs::draw(p, "hand", (w - size) / 2, (h - size) / 2, size, palette::cream);
    });
    c.add("timeover.png", 160, 120, [](Painter& p, double w, double h) {
        // The clock is measured by the height, the shorter side, so it stays round in a 160 by 120
        // picture: radius 52.8 plus half the rim makes 55.8 of the available 60.
        p.circle(w / 2, h / 2, h * 0.44);
        p.fill(palette::white, true);
        p.stroke(palette::coral, 6);
        p.line(w / 2, h / 2, w / 2, h * 0.2, palette::ink, 5);
        p.line(w / 2, h / 2, w * 0.64, h * 0.58, palette::ink, 5);
        // The hub covers the place where the two hands meet.
        p.circle(w / 2, h / 2, 5);
        p.fill(palette::coral);
        for (int i = 0; i < 12; ++i) {
            // Twelve marks, 30 degrees apart. They run from 43.2 to 48 units from the centre,
            // beyond the 36 units of the longer hand and short of the rim's inner edge at 49.8.
            const double a = i * M_PI / 6;
            p.line(w / 2 + std::cos(a) * h * 0.36, h / 2 + std::sin(a) * h * 0.36, w / 2 + std::cos(a) * h * 0.4,
                   h / 2 + std::sin(a) * h * 0.4, palette::inkSoft, 2.5);
        }
    });
    c.add("bg_checker_16x16.png", 16, 16, [](Painter& p, double w, double h) {
        cairo_t* cr = p.context();
        p.polygon({{0, 0}, {w, 0}, {w, h}, {0, h}});
        p.fill(palette::checkerLight);
        // Both rectangles go into one path and are filled together. They are opposite quarters, 8
        // by 8 each, so the pattern continues unbroken when the picture is tiled.
        cairo_rectangle(cr, 0, 0, w / 2, h / 2);
        cairo_rectangle(cr, w / 2, h / 2, w / 2, h / 2);
        p.fill(palette::checkerDark);
    });

    // The angle dial of the angle input: files of their own, read by the potentiometer control.
    c.addFile("extensions/potentiometerTrack.png", 120, 120, {{"extensions/potentiometerTrack.png", 1}},
              [](Painter& p, double w, double h) {
                  // The line of 12 is centred on radius 52, so the ring covers 46 to 58 and stays
                  // inside the half width of 60.
                  p.circle(w / 2, h / 2, w / 2 - 8);
                  p.stroke(rgb(222, 228, 230), 12);
                  for (int i = 0; i < 8; ++i) {
                      // Eight dots, 45 degrees apart, on the middle of the ring.
                      const double a = i * M_PI / 4;
                      p.circle(w / 2 + std::cos(a) * (w / 2 - 8), h / 2 + std::sin(a) * (h / 2 - 8), 1.8);
                      p.fill(palette::inkSoft);
                  }
              });
    c.addFile("extensions/potentiometerProgress.png", 120, 120, {{"extensions/potentiometerProgress.png", 1}},
              [](Painter& p, double w, double h) {
                  // Radius and width must equal those of the track, so that this ring covers it
                  // exactly when laid on top. It is drawn as a full circle.
                  p.circle(w / 2, h / 2, w / 2 - 8);
                  p.stroke(rgb(120, 200, 70), 12);
              });
    c.addFile("extensions/potentiometerButton.png", 28, 28, {{"extensions/potentiometerButton.png", 1}},
              [](Painter& p, double w, double h) {
                  p.circle(w / 2, h / 2 + 1, w / 2 - 1.5);
                  p.fill(rgb(0, 0, 0, 0.2));
                  p.circle(w / 2, h / 2, w / 2 - 2);
                  p.fill(palette::white, true);
                  p.stroke(rgb(90, 170, 50), 3);
              });
}

}  // namespace artgen
