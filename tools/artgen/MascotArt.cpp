// Kuvo, the mascot, in its seven colours: standing, walking, its face, the home screen figures, the
// course and sample pictures built around it, and the application logo; and the pictures of the starter
// project that "New work" copies (its backdrop, its Kuvo sprite and its thumbnail).
#include "FrameCatalog.h"
#include "Glyphs.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace artgen {

namespace {

// The name has two uses: it becomes part of the file names in addMascotArt, and it is the key that
// mascotBody looks up.
struct MascotColour {
    const char* name;
    Rgb body;
};

// The named colours of the content catalogue.
const MascotColour kColours[] = {
    {"gray", rgb(234, 234, 234)},  {"black", rgb(83, 95, 96)},   {"orange", rgb(255, 190, 90)},
    {"green", rgb(117, 225, 116)}, {"pink", rgb(255, 150, 180)}, {"blue", rgb(80, 205, 238)},
    {"purple", rgb(180, 165, 255)},
};

// Linear blend of each channel: t = 0 gives a and t = 1 gives b, and values outside that range are
// not clamped. The result is opaque whatever the inputs' alpha was.
Rgb mix(const Rgb& a, const Rgb& b, double t) {
    return Rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1};
}
// Deriving the line from the body keeps the two related in each colour. The gray body's 234 red
// becomes 234 - 214 * 0.45 = 137.7, and the black body's 83 becomes about 54.7.
Rgb outlineOf(const Rgb& body) { return mix(body, rgb(20, 28, 32), 0.45); }

// The two walk poses are the frames of one cycle, with opposite feet and wing angles. Face leaves
// out feet, wings and belly and enlarges the head to fill the box.
enum class Pose { Stand, WalkA, WalkB, Face };

// Kuvo in a 100 x 100 box: a round body with a light belly, big eyes, an antenna, small wings and feet.
void kuvo(Painter& p, const Rgb& body, Pose pose) {
    // Painted back to front, so that the body hides the inner ends of feet, wings and antenna. All
    // numbers are in units of the 100 box, line widths included; drawKuvo scales the whole to the
    // wanted size.
    const Rgb line = outlineOf(body);
    const Rgb belly = mix(body, palette::white, 0.55);
    const double ow = stroke::outline * 1.4;
    const bool walking = pose == Pose::WalkA || pose == Pose::WalkB;
    const bool face = pose == Pose::Face;
    const double look = walking ? 6 : 0;  // eyes turn toward the walking direction
    const double bodyY = face ? 58 : 54;
    // Centre and radius change together: 58 - 38 and 54 - 34 both put the top of the head at 20,
    // so the antenna keeps its place in the face picture.
    const double bodyR = face ? 38 : 34;

    if (!face) {
        // Feet: side by side when standing, one forward and one back when walking.
        const double step = pose == Pose::WalkA ? 8 : pose == Pose::WalkB ? -8 : 0;
        for (int side = -1; side <= 1; side += 2) {
            // Standing puts the feet at 36 and 64. WalkA spreads them to 32.6 and 73.4, and WalkB
            // draws them together to 45.4 and 60.6; both include the shift of 3 toward the walking
            // side.
            const double fx = 50 + side * 14 + (walking ? side * step * 0.8 : 0);
            // Only one foot is raised in each frame: the right one in WalkA, where step is
            // positive, and the left one in WalkB.
            const double lift = walking && side * step > 0 ? 3 : 0;
            p.ellipse(fx + (walking ? 3 : 0), 88 - lift, 10, 6);
            p.fill(palette::sunDeep, true);
            p.stroke(mix(palette::sunDeep, palette::ink, 0.4), ow * 0.8);
        }
        // Wings.
        const double flap = pose == Pose::WalkA ? -0.3 : pose == Pose::WalkB ? 0.3 : 0;
        for (int side = -1; side <= 1; side += 2) {
            p.save();
            p.translate(50 + side * 32, 60);
            // The origin has been moved to the wing's centre, so it turns in place. Multiplying by
            // side mirrors the pair; the angle is 0.5 when standing, 0.2 in WalkA and 0.8 in
            // WalkB. The save and restore around each wing keep its turn from reaching what is
            // drawn next.
            p.rotate(side * (0.5 + flap));
            p.ellipse(0, 0, 8, 13);
            p.fill(body, true);
            p.stroke(line, ow);
            p.restore();
        }
    }
    // Antenna.
    const double top = bodyY - bodyR;
    // The stalk starts 2 units below the top of the head; the body is painted afterwards and
    // covers that end.
    p.line(50 + look * 0.5, top + 2, 50 + look, top - 10, line, ow);
    p.circle(50 + look, top - 12, 5.5);
    p.fill(palette::sun, true);
    p.stroke(line, ow * 0.8);
    // Body and belly.
    p.ellipse(50, bodyY, bodyR + 4, bodyR);
    p.fill(body, true);
    p.stroke(line, ow);
    if (!face) {
        // The belly is centred 12 below the body's centre with a half height of 17, so it ends at
        // 83, above the body's lower edge at 88.
        p.ellipse(50 + look * 0.5, bodyY + 12, bodyR * 0.62, bodyR * 0.5);
        p.fill(belly);
    }
    p.ellipse(38, bodyY - bodyR * 0.55, bodyR * 0.28, bodyR * 0.14);
    p.fill(rgb(255, 255, 255, 0.45));
    // Eyes, cheeks and smile.
    const double eyeY = bodyY - bodyR * 0.15;
    // Eyes, cheeks and smile are sized from the body radius, so the larger head of the Face pose
    // gets larger features without numbers of its own.
    const double eyeR = bodyR * 0.27;
    for (int side = -1; side <= 1; side += 2) {
        const double ex = 50 + side * bodyR * 0.42 + look;
        p.ellipse(ex, eyeY, eyeR, eyeR * 1.1);
        p.fill(palette::white, true);
        p.stroke(line, ow * 0.7);
        // The pupil always sits a little to the right, and farther when walking. Standing moves it
        // by about 2.3 and walking by 3.5; with its radius of 5.3 it still stays within the white
        // of 9.2.
        p.circle(ex + eyeR * 0.25 + look * 0.2, eyeY + eyeR * 0.15, eyeR * 0.58);
        p.fill(palette::ink);
        p.circle(ex + eyeR * 0.05 + look * 0.2, eyeY - eyeR * 0.15, eyeR * 0.22);
        p.fill(palette::white);
        // The cheek lies below the eye and is pushed outward by side; it is translucent, so the
        // body colour shows through.
        p.ellipse(ex + side * eyeR * 0.3, eyeY + eyeR * 1.55, eyeR * 0.5, eyeR * 0.3);
        p.fill(rgb(255, 110, 130, 0.45));
    }
    cairo_t* cr = p.context();
    cairo_new_path(cr);
    // Angles in cairo grow from the positive x axis toward positive y, which points down here, so
    // the arc from 0.15 to 0.85 pi runs through the lowest point and curves up as a smile. The new
    // path before it keeps a line from being drawn from an earlier point.
    cairo_arc(cr, 50 + look, eyeY + eyeR * 1.3, bodyR * 0.16, M_PI * 0.15, M_PI * 0.85);
    p.stroke(palette::ink, ow * 0.8);
}

void drawKuvo(Painter& p, double x, double y, double size, const Rgb& body, Pose pose) {
    p.save();
    // Moving before scaling keeps x and y in the caller's units; after the scale, one unit is a
    // hundredth of the size. The box's top left corner lands on (x, y).
    p.translate(x, y);
    p.scale(size / 100.0, size / 100.0);
    if (pose == Pose::WalkA || pose == Pose::WalkB) {
        // A bounce and a lean that alternate between the two walk frames.
        const bool up = pose == Pose::WalkA;
        // Turns the figure about (50, 92), near its feet, by moving that point to the origin and
        // back again. WalkA moves back by 95 instead of 92, which lifts the figure 3 units.
        // Changing the order of these calls would swing it around another point.
        p.translate(50, 92);
        p.rotate(up ? 0.07 : -0.02);
        p.translate(-50, up ? -95 : -92);
    }
    kuvo(p, body, pose);
    p.restore();
}

// Draws count strings from parts, one letter each. The array carries no end marker, so count must
// not exceed its length.
void letters(Painter& p, const char* const* parts, int count, double w, double h, double size) {
    const Rgb colours[] = {palette::coral, palette::sunDeep, palette::leaf, palette::sky, palette::grape,
                           palette::rose};
    // Letters sit right of the mascot, with room for the outline of the last one.
    const double step = size * (count > 3 ? 0.62 : 0.9);
    // The row is centred between the mascot's square, which is h wide, and the right edge, less 4.
    // For the 340 by 110 logo that is 221; six letters of size 58 stand 35.96 apart, so the first
    // is centred near 131 and the last near 311.
    const double x0 = (h + w) / 2 - 4 - step * (count - 1) / 2;
    for (int i = 0; i < count; ++i) {
        const double cx = x0 + i * step;
        // Even letters sit 2 units high and odd ones 3 units low, which makes the row bounce.
        const double cy = h / 2 + (i % 2 == 0 ? -2 : 3);
        // A white outline behind each letter keeps the logo readable on any background.
        cairo_t* cr = p.context();
        cairo_save(cr);
        cairo_select_font_face(cr, font::family, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr, size);
        cairo_text_extents_t e;
        cairo_text_extents(cr, parts[i], &e);
        cairo_new_path(cr);
        // cairo places text by its baseline origin, not by its visible shape. Subtracting the
        // bearings and half the extents puts the middle of the letter's ink on (cx, cy), so
        // letters of different shape stay evenly placed.
        cairo_move_to(cr, cx - e.x_bearing - e.width / 2, cy - e.y_bearing - e.height / 2);
        cairo_text_path(cr, parts[i]);
        // The stroke runs half inside the letter, and the coloured fill then covers that half. At
        // size 58 the line is 12.8 wide, so about 6.4 of white remains outside. Filling first
        // would let the outline eat into the letter.
        p.stroke(palette::white, size * 0.22, true);
        p.fill(colours[i % 6]);
        cairo_restore(cr);
    }
}

// The starter's stage: a sky over a meadow with a few soft hills, nothing that gets in a sprite's way.
void meadow(Painter& p, double w, double h) {
    // The scene is given in fractions of width and height, so the same code draws the 800 by 431
    // backdrop and the 170 by 120 thumbnail, with shapes stretched to fit each.
    p.roundRect(0, 0, w, h, 0);
    p.fillVertical(rgb(150, 215, 250), rgb(225, 245, 255), 0, h * 0.7);
    for (const auto& [cx, cy, r] : {std::tuple<double, double, double>{0.18, 0.16, 0.05}, {0.78, 0.12, 0.04}}) {
        // Each cloud is two overlapping ellipses, the second smaller, to the right and slightly
        // lower.
        p.ellipse(w * cx, h * cy, w * r * 1.6, h * r * 1.4);
        p.fill(rgb(255, 255, 255, 0.85));
        p.ellipse(w * (cx + r), h * (cy + 0.02), w * r, h * r);
        p.fill(rgb(255, 255, 255, 0.85));
    }
    p.ellipse(w * 0.2, h * 0.78, w * 0.45, h * 0.22);
    p.fill(rgb(160, 220, 120));
    p.ellipse(w * 0.85, h * 0.8, w * 0.4, h * 0.2);
    p.fill(rgb(150, 212, 110));
    // The ground begins at 0.78 of the height and is painted after the hills, so only their upper
    // parts remain visible above it.
    p.roundRect(0, h * 0.78, w, h * 0.22, 0);
    p.fillVertical(rgb(125, 200, 95), rgb(100, 180, 80), h * 0.78, h);
}

void logo(Painter& p, double w, double h, const char* const* parts, int count, double size) {
    // The mascot takes the square at the left end, 0.96 of the height; letters leaves that square
    // out when it centres the word.
    drawKuvo(p, 0, h * 0.02, h * 0.96, rgb(117, 225, 116), Pose::Stand);
    letters(p, parts, count, w, h, size);
}

}  // namespace

void addMascotArt(FrameCatalog& c) {
    // Adds the same eight pictures for each colour, so a new row in kColours yields a complete
    // set. The body colour is captured by value in each closure.
    for (const MascotColour& m : kColours) {
        const std::string n = m.name;
        const Rgb body = m.body;
        // Inside the start screen's 80-point buttons and below the side panels' title cards.
        c.add("mascot_" + n + ".png", 64, 64,
              [body](Painter& p, double w, double) { drawKuvo(p, 0, 0, w, body, Pose::Stand); });
        c.add("mascot_face_" + n + ".png", 48, 48,
              [body](Painter& p, double w, double) { drawKuvo(p, 0, 0, w, body, Pose::Face); });
        // Frames 1 and 2 are the two halves of the walk; both face right, as the eyes are shifted
        // that way.
        c.add("mascot_right_walk_" + n + "1.png", 60, 60,
              [body](Painter& p, double w, double) { drawKuvo(p, 0, 0, w, body, Pose::WalkA); });
        c.add("mascot_right_walk_" + n + "2.png", 60, 60,
              [body](Painter& p, double w, double) { drawKuvo(p, 0, 0, w, body, Pose::WalkB); });
        // Clear of the home tiles beside them.
        c.add("home_mascot_" + n + "1.png", 44, 44,
              [body](Painter& p, double w, double) { drawKuvo(p, 0, 0, w, body, Pose::Stand); });
        c.add("course_icon_" + n + ".png", 120, 120, [body](Painter& p, double w, double h) {
            // Eight points are 45 degrees apart, and M_PI / 8 is half of that step.
            p.star(w / 2, h * 0.54, w * 0.49, w * 0.3, 8, M_PI / 8);
            // The badge is a paler mix of the body colour, so the mascot painted on it stays
            // distinct.
            p.fill(mix(body, palette::white, 0.35), true);
            p.stroke(outlineOf(body), 3);
            drawKuvo(p, w * 0.2, h * 0.2, w * 0.62, body, Pose::Stand);
        });
        // At 24 units only a star in the body colour is drawn, without a figure.
        c.add("course_small_icon_" + n + ".png", 24, 24, [body](Painter& p, double w, double h) {
            p.star(w / 2, h * 0.54, w * 0.47, w * 0.23, 5);
            p.fill(body, true);
            p.stroke(outlineOf(body), 1.5);
        });
        c.add("sample_icon_" + n + ".png", 120, 120, [body](Painter& p, double w, double h) {
            p.roundRect(4, 8, w - 8, h - 12, radius::card);
            p.fill(mix(body, palette::white, 0.6), true);
            p.stroke(outlineOf(body), 2.5);
            const Rgb blocks[] = {palette::category[2], palette::category[7], palette::category[10]};
            for (int i = 0; i < 3; ++i) {
                // Three blocks in a column: they start at 0.30, 0.48 and 0.66 of the height and
                // are 0.14 high, which leaves gaps of 0.04.
                p.roundRect(w * 0.56, h * (0.3 + i * 0.18), w * 0.32, h * 0.14, 4);
                p.fill(blocks[i], true);
                p.stroke(rgb(0, 0, 0, 0.2), 1.5);
            }
            // The mascot's box ends at 0.60 of the width while the blocks begin at 0.56, so it is
            // drawn last to stand in front of them.
            drawKuvo(p, w * 0.04, h * 0.3, w * 0.56, body, Pose::Stand);
        });
    }
    c.add("sample_icon_school.png", 120, 120, [](Painter& p, double w, double h) {
        p.roundRect(4, 8, w - 8, h - 12, radius::card);
        p.fill(rgb(214, 240, 250), true);
        p.stroke(palette::sky, 2.5);
        p.polygon({{w * 0.18, h * 0.5}, {w * 0.5, h * 0.26}, {w * 0.82, h * 0.5}});
        p.fill(palette::coral, true);
        p.stroke(mix(palette::coral, palette::ink, 0.4), 2.5);
        // The wall starts at 0.48, above the roof's base line at 0.50, so it covers that line and
        // leaves no gap between the two.
        p.roundRect(w * 0.24, h * 0.48, w * 0.52, h * 0.36, 3);
        p.fill(palette::cream, true);
        p.stroke(mix(palette::cream, palette::ink, 0.5), 2.5);
        p.roundRect(w * 0.43, h * 0.64, w * 0.14, h * 0.2, 2);
        p.fill(palette::sunDeep);
        for (double x : {0.3, 0.6}) {
            p.roundRect(w * x, h * 0.54, w * 0.1, h * 0.08, 2);
            p.fill(palette::sky);
        }
        p.circle(w * 0.5, h * 0.4, w * 0.05);
        p.fill(palette::white, true);
        p.stroke(palette::ink, 1.5);
        p.line(w * 0.5, h * 0.26, w * 0.5, h * 0.14, palette::ink, 2);
        // The pennant hangs from the top of the pole, which rises from the ridge of the roof at
        // 0.26 to 0.14.
        p.polygon({{w * 0.5, h * 0.14}, {w * 0.62, h * 0.17}, {w * 0.5, h * 0.2}});
        p.fill(palette::rose);
    });

    // The localised logo: a file of its own for each sprite folder, read by name at start.
    static const char* const kEn[] = {"K", "o", "d", "a", "r", "a"};
    // Static storage lets the closures below use the arrays without capturing them, and keeps the
    // arrays alive after this function returns.
    static const char* const kJa[] = {"\u30B3", "\u30C0", "\u30E9"};
    // One drawing serves two outputs: the files differ only in folder and in the number beside the
    // path, 2 for sprites and 1 for sprites-1x.
    const std::vector<FileOutput> enFiles = {{"custom/sprites/logo-en.png", 2}, {"custom/sprites-1x/logo-en.png", 1}};
    const std::vector<FileOutput> jaFiles = {{"custom/sprites/logo-ja.png", 2}, {"custom/sprites-1x/logo-ja.png", 1}};
    c.addFile("logo-en.png", 340, 110, enFiles, [](Painter& p, double w, double h) { logo(p, w, h, kEn, 6, 58); });
    // The count must match the array, three entries here against six above; it also selects the
    // wider spacing in letters.
    c.addFile("logo-ja.png", 340, 110, jaFiles, [](Painter& p, double w, double h) { logo(p, w, h, kJa, 3, 64); });
}

void addStarterArt(FrameCatalog& c) {
    const Rgb green = rgb(117, 225, 116);
    c.addFile("starter_backdrop.png", 800, 431, {{"backgrounds/10000301.png", 1}},
              [](Painter& p, double w, double h) { meadow(p, w, h); });
    c.addFile("starter_kuvo.png", 120, 120, {{"characters/10000302/image.png", 1}},
              [green](Painter& p, double w, double) { drawKuvo(p, 0, 0, w, green, Pose::Stand); });
    // The stage as the project opens, at the size of a project's thumbnail: Kuvo's instance stands at
    // (340, 150), 120 points tall.
    c.addFile("starter_thumbnail.png", 170, 120, {{"thumbnail.png", 1}}, [green](Painter& p, double w, double h) {
        meadow(p, w, h);
        // With the picture 120 tall, its top is at 150 + 120 = 270 in a stage whose y grows
        // upward, hence the subtraction from h. In the 170 by 120 thumbnail the top left corner
        // lands at about (72.3, 44.8). The size follows the horizontal scale alone, 25.5, so the
        // figure is not distorted.
        drawKuvo(p, w * 340 / 800, h - h * 270 / 431, w * 120 / 800, green, Pose::Stand);
    });
}

}  // namespace artgen

namespace artgen {

namespace {

// An unknown or empty colour name falls back to the same green as the catalogue's "green" entry,
// so a figure is still drawn.
Rgb mascotBody(const std::string& colour) {
    for (const MascotColour& m : kColours) {
        if (colour == m.name) return m.body;
    }
    return rgb(117, 225, 116);
}

// Paper and night return early; any other kind, misspelt ones included, ends in the meadow.
void backdrop(Painter& p, const std::string& kind, double w, double h) {
    if (kind == "paper") {
        p.roundRect(0, 0, w, h, 0);
        p.fill(palette::paper);
        // The ruled lines are about square on the full stage: 800 / 20 = 40 by 431 / 11 = 39.2.
        // The width is 1 there, and the lower limit of 0.5 keeps lines visible in the thumbnail,
        // where w / 800 would be only 0.21.
        for (double x = w / 20; x < w; x += w / 20) p.line(x, 0, x, h, rgb(200, 225, 240), std::max(0.5, w / 800));
        for (double y = h / 11; y < h; y += h / 11) p.line(0, y, w, y, rgb(200, 225, 240), std::max(0.5, w / 800));
        return;
    }
    if (kind == "night") {
        p.roundRect(0, 0, w, h, 0);
        p.fillVertical(rgb(30, 40, 90), rgb(80, 70, 150), 0, h);
        for (const auto& [x, y] : {std::pair<double, double>{0.1, 0.2}, {0.3, 0.1}, {0.55, 0.25}, {0.7, 0.08},
                                   {0.9, 0.3}, {0.2, 0.45}, {0.8, 0.5}}) {
            // Star positions are fractions of the picture, and none lies below 0.5 of the height,
            // so the ground painted next from 0.85 down does not cover them.
            p.star(w * x, h * y, w * 0.012, w * 0.005, 5);
            p.fill(palette::sun);
        }
        p.roundRect(0, h * 0.85, w, h * 0.15, 0);
        p.fill(rgb(60, 50, 110));
        return;
    }
    meadow(p, w, h);
}

// A figure in a box of `size` points with its top-left corner at (x, y).
void figure(Painter& p, const std::string& kind, double x, double y, double size) {
    // Searching with rfind at position 0 only tests whether the name starts with the prefix. The
    // prefix is 5 characters long, so "kuvo-pink" passes "pink" on. A kind that matches no branch
    // draws nothing.
    if (kind.rfind("kuvo-", 0) == 0) {
        drawKuvo(p, x, y, size, mascotBody(kind.substr(5)), Pose::Stand);
    } else if (kind == "flag") {
        p.line(x + size * 0.3, y + size * 0.08, x + size * 0.3, y + size * 0.95, palette::ink, size * 0.05);
        // The cloth starts at 0.32, inside the pole's right edge at 0.325, so no gap opens between
        // them.
        p.polygon({{x + size * 0.32, y + size * 0.1}, {x + size * 0.85, y + size * 0.25}, {x + size * 0.32, y + size * 0.42}});
        p.fill(palette::coral, true);
        p.stroke(mix(palette::coral, palette::ink, 0.4), size * 0.03);
    } else if (kind == "ball") {
        p.circle(x + size / 2, y + size / 2, size * 0.45);
        p.fill(palette::sun, true);
        p.stroke(palette::sunDeep, size * 0.05);
        p.circle(x + size * 0.36, y + size * 0.36, size * 0.1);
        p.fill(rgb(255, 255, 255, 0.8));
    } else if (kind == "apple") {
        p.circle(x + size / 2, y + size * 0.56, size * 0.38);
        p.fill(palette::rose, true);
        p.stroke(mix(palette::rose, palette::ink, 0.4), size * 0.04);
        p.ellipse(x + size * 0.62, y + size * 0.16, size * 0.12, size * 0.06);
        p.fill(palette::leaf);
    } else if (kind == "note") {
        p.ellipse(x + size * 0.35, y + size * 0.75, size * 0.2, size * 0.15);
        p.fill(palette::grape);
        // The stem stands at 0.53, just inside the right end of the note's head at 0.55, so the
        // two shapes join.
        p.line(x + size * 0.53, y + size * 0.1, x + size * 0.53, y + size * 0.75, palette::grape, size * 0.07);
        p.polygon({{x + size * 0.53, y + size * 0.1}, {x + size * 0.85, y + size * 0.25}, {x + size * 0.53, y + size * 0.35}});
        p.fill(palette::grape);
    }
}

}  // namespace

// Adds the backdrop, one square picture per figure and a thumbnail that combines them. The
// thumbnail goes through the same backdrop and figure functions as the single files, so a change
// to a drawing shows in both.
void addWorkArt(FrameCatalog& c, const std::string& backdropKind, int backdropId, const std::vector<WorkFigure>& figures) {
    c.addFile("work_backdrop.png", 800, 431, {{"backgrounds/" + std::to_string(backdropId) + ".png", 1}},
              [backdropKind](Painter& p, double w, double h) { backdrop(p, backdropKind, w, h); });
    for (const WorkFigure& f : figures) {
        // The id forms both the entry name and the output path, so ids must differ within one
        // list. An empty list still gives the backdrop and the thumbnail.
        c.addFile("work_figure_" + std::to_string(f.id) + ".png", f.size, f.size,
                  {{"characters/" + std::to_string(f.id) + "/image.png", 1}},
                  [kind = f.kind](Painter& p, double w, double) { figure(p, kind, 0, 0, w); });
    }
    // The stage as the work opens, at the size of a project's thumbnail: every figure where its instance
    // stands (the bottom-left corner of its picture, in stage points from the stage's bottom-left).
    c.addFile("work_thumbnail.png", 170, 120, {{"thumbnail.png", 1}},
              [backdropKind, figures](Painter& p, double w, double h) {
                  backdrop(p, backdropKind, w, h);
                  const double kx = w / 800, ky = h / 431;
                  // The stage's y grows upward, so the top edge is y plus size, taken from the
                  // bottom. A figure of 120 at (340, 150) lands at about (72.3, 44.8) with size
                  // 25.5. Figures are painted in list order, so later ones cover earlier ones.
                  for (const WorkFigure& f : figures) figure(p, f.kind, f.x * kx, h - (f.y + f.size) * ky, f.size * kx);
              });
}

}  // namespace artgen
