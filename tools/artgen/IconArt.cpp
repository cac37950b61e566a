// Pictogram icons: the program editor's tools, the white material-style icons, the project and quest
// icons, the keyboard's key faces and the big coloured pictures of the home screen.
#include "FrameCatalog.h"
#include "Glyphs.h"

#include <cairo.h>

#include <cmath>

namespace artgen {

namespace {

// The glyph sits in a centred square. The pad is the fraction of the width kept clear on each
// side, so at size 48 the default 0.04 leaves 1.92 and a glyph box of 44.16. The drawing ignores
// the height because the icons registered here are square.
void glyphIcon(FrameCatalog& c, const std::string& name, int size, const std::string& glyph, const Rgb& colour,
               double pad = 0.04) {
    // The closure copies the glyph name, colour and pad, so it does not depend on the caller's
    // temporary strings.
    c.add(name, size, size, [glyph, colour, pad](Painter& p, double w, double) {
        Glyphs::draw(p, glyph, w * pad, w * pad, w * (1 - 2 * pad), colour);
    });
}

// A round coloured medallion with a white pictogram: the tiles of the home screen.
void medallion(FrameCatalog& c, const std::string& name, int size, const Rgb& colour, const std::string& glyph,
               const Rgb& accent) {
    // Painted back to front: shadow, disc with its white rim, highlight, pictogram, accent star.
    // The measures are fractions of the size, so one recipe serves the 96 and 80 tiles. The rim's
    // outer edge lies at 0.46 + 0.02 = 0.48 of the width from the centre, just inside the picture.
    c.add(name, size, size, [colour, glyph, accent](Painter& p, double w, double h) {
        p.circle(w / 2, h / 2 + w * 0.025, w * 0.46);
        p.fill(rgb(0, 0, 0, 0.12));
        p.circle(w / 2, h / 2, w * 0.46);
        p.fill(colour, true);
        p.stroke(palette::white, w * 0.04);
        // The translucent highlight goes on before the pictogram; painted later it would wash over
        // the glyph.
        p.circle(w * 0.36, h * 0.3, w * 0.12);
        p.fill(rgb(255, 255, 255, 0.25));
        Glyphs::draw(p, glyph, w * 0.2, h * 0.2, w * 0.6, palette::white);
        // The star sits about 0.42 of the width from the centre, so it overlaps the rim and has to
        // be painted after it.
        p.star(w * 0.8, h * 0.2, w * 0.09, w * 0.04, 5);
        p.fill(accent, true);
        p.stroke(palette::white, w * 0.015);
    });
}

// The text is centred on a 30 by 30 face. The size is a parameter because the caption is not
// measured or shrunk to fit: single characters use 20 or 22, while the three digits of the number
// key need 15.
void keyFace(FrameCatalog& c, const std::string& name, const std::string& text, double size) {
    c.add(name, 30, 30, [text, size](Painter& p, double w, double h) {
        p.text(text, w / 2, h / 2, size, palette::white);
    });
}

}  // namespace

void addIconArt(FrameCatalog& c) {
    const Rgb ink = palette::ink;
    // Pairs the variable middle of a file name with the glyph that draws it, since the two often
    // differ: "bgm" draws "notes" and "se" draws "speaker". Both loops below add their own prefix
    // and suffix, so a new row needs only these two words.
    struct Named {
        const char* frame;
        const char* glyph;
    };
    // Tools of the program, picture and sound editors: dark pictograms on white buttons.
    for (const Named& n : {Named{"arrow", "arrow_right"}, {"bgm", "notes"}, {"build", "wrench"}, {"camera", "camera"},
                           {"camera_small", "camera"}, {"edit", "pencil"}, {"eraser", "eraser"},
                           {"flip", "flip"}, {"loop", "loop"}, {"loop_on", "loop"}, {"loop_off", "loop_off"},
                           {"magic_eraser", "magic_eraser"}, {"magic_pen", "magic_pen"}, {"move", "move"},
                           {"picture", "picture"}, {"rotate", "rotate"}, {"scrap", "scrap"}, {"se", "speaker"},
                           {"settings", "gear"}, {"view", "eye"}, {"voice", "microphone"}})
        glyphIcon(c, std::string("program_icon_") + n.frame + ".png", 48, n.glyph, ink);
    // No padding here: the dot's box is the full 24 by 24.
    glyphIcon(c, "program_icon_record.png", 24, "dot", palette::white, 0);
    glyphIcon(c, "program_icon_featured.png", 48, "crown", palette::sun);
    glyphIcon(c, "program_icon_like_on.png", 48, "heart", palette::rose);
    // Both like states share size, padding and colour and differ only in the glyph, so switching
    // between them does not move the heart.
    glyphIcon(c, "program_icon_like_off.png", 48, "heart_line", palette::rose);
    // The hint button writes its caption over the lower half of this icon.
    c.add("kuvo_icon_movie.png", 48, 48, [](Painter& p, double w, double) {
        // The glyph box spans 0.27 to 0.73 of the width and 0.02 to 0.48 of the height, so it ends
        // just above the middle and leaves the lower half free.
        Glyphs::draw(p, "clapper", w * 0.27, w * 0.02, w * 0.46, palette::white);
    });

    // White material-style icons of the scene framework's corner buttons.
    for (const Named& n : {Named{"attach_file", "paperclip"}, {"cloud_off", "cloud_off"}, {"cloud_queue", "cloud_queue"},
                           {"delete", "trash"}, {"home", "home"}, {"language", "globe"}, {"settings", "gear"},
                           {"shuffle", "shuffle"}, {"sync", "sync"}})
        glyphIcon(c, std::string("ic_") + n.frame + "_white_36dp.png", 36, n.glyph, palette::white, 0.1);
    glyphIcon(c, "ic_check_box_white_24dp.png", 24, "check_box", palette::white, 0.05);
    // Size and padding must match the ticked box above, or the square would jump when the state
    // changes.
    glyphIcon(c, "ic_check_box_outline_blank_white_24dp.png", 24, "check_box_blank", palette::white, 0.05);

    // Icons of the rounded buttons: white on the button's colour.
    for (const char* name : {"ok.png", "assignment_settings_ok.png", "character_settings_ok.png",
                             "my_stuff_settings_ok.png"})
        glyphIcon(c, name, 40, "check", palette::white, 0.05);

    // Project list and quest icons.
    glyphIcon(c, "project_icon_search.png", 40, "magnifier", ink);
    glyphIcon(c, "project_icon_settings.png", 40, "gear", ink);
    glyphIcon(c, "project_icon_sort.png", 40, "sort", ink);
    glyphIcon(c, "project_icon_tree.png", 40, "tree", ink);
    glyphIcon(c, "project_icon_medal.png", 40, "medal", palette::sunDeep);
    // Two ribbons cross behind the medal. They end at 0.42 of the height, while the disc begins at
    // 0.34, so the disc painted after them hides their cut ends.
    c.add("quest_icon_medal.png", 64, 64, [](Painter& p, double w, double h) {
        p.polygon({{w * 0.28, 0}, {w * 0.46, 0}, {w * 0.58, h * 0.42}, {w * 0.4, h * 0.42}});
        p.fill(palette::coral);
        p.polygon({{w * 0.72, 0}, {w * 0.54, 0}, {w * 0.42, h * 0.42}, {w * 0.6, h * 0.42}});
        p.fill(palette::sky);
        p.circle(w / 2, h * 0.64, w * 0.3);
        p.fill(palette::sun, true);
        p.stroke(palette::sunDeep, 3);
        p.star(w / 2, h * 0.65, w * 0.17, w * 0.08, 5);
        p.fill(palette::white);
    });
    // The plate is partly transparent, so what lies under the icon still shows through; the lock
    // itself is opaque white.
    c.add("quest_icon_lock.png", 48, 48, [](Painter& p, double w, double h) {
        p.circle(w / 2, h / 2, w / 2 - 1);
        p.fill(rgb(60, 70, 74, 0.75));
        Glyphs::draw(p, "lock", w * 0.2, h * 0.18, w * 0.6, palette::white);
    });

    // The key faces of the on-screen keyboard, white on the key's tint.
    glyphIcon(c, "keyboard_arrow_left.png", 30, "chevron_left", palette::white, 0.12);
    // Both chevrons use the wider 0.12 margin, which gives a glyph box of 22.8 in the 30 unit
    // face.
    glyphIcon(c, "keyboard_arrow_right.png", 30, "chevron_right", palette::white, 0.12);
    glyphIcon(c, "keyboard_backspace.png", 30, "backspace", palette::white, 0.05);
    glyphIcon(c, "keyboard_return.png", 30, "return", palette::white, 0.05);
    glyphIcon(c, "keyboard_system.png", 30, "keyboard", palette::white, 0.02);
    keyFace(c, "keyboard_hiragana.png", "\u3042", 22);
    keyFace(c, "keyboard_katakana.png", "\u30A2", 22);
    // The voicing marks, drawn beside the kana they change.
    c.add("keyboard_dakuten.png", 30, 30, [](Painter& p, double w, double h) {
        // The character is smaller than on the plain key faces and moved left and down, which
        // frees the upper right corner for the marks.
        p.text("\u304B", w * 0.44, h * 0.55, 19, palette::white);
        // The two strokes are parallel: each runs 0.06 of the width across and 0.18 of the height
        // down.
        p.line(w * 0.8, h * 0.12, w * 0.86, h * 0.3, palette::white, 2.2);
        p.line(w * 0.92, h * 0.08, w * 0.98, h * 0.26, palette::white, 2.2);
    });
    c.add("keyboard_handakuten.png", 30, 30, [](Painter& p, double w, double h) {
        p.text("\u306F", w * 0.44, h * 0.55, 19, palette::white);
        // The ring just fits: its centre is at 25.8, and the radius 3.2 plus half the line, 0.9,
        // reaches 29.9 of 30.
        p.circle(w * 0.86, h * 0.17, 3.2);
        p.stroke(palette::white, 1.8);
    });
    keyFace(c, "keyboard_komoji.png", "\u5C0F", 20);
    keyFace(c, "keyboard_number.png", "123", 15);

    // The home screen's pictures.
    medallion(c, "home_icon_new.png", 96, palette::sunDeep, "plus", palette::sun);
    medallion(c, "home_icon_mystuff.png", 96, palette::ocean, "folder", palette::sun);
    medallion(c, "home_icon_course.png", 80, palette::grape, "medal", palette::sun);
    medallion(c, "home_icon_sample.png", 80, palette::leaf, "box", palette::sun);
    medallion(c, "home_icon_quest.png", 80, palette::coral, "star", palette::sun);
    medallion(c, "home_icon_basic.png", 80, palette::mint, "step", palette::sun);
    medallion(c, "home_icon_advanced.png", 80, palette::grape, "magic_pen", palette::sun);
    medallion(c, "home_icon_classroom.png", 80, palette::sunDeep, "scrap", palette::sun);
    medallion(c, "home_icon_recommend.png", 80, palette::rose, "heart", palette::sun);
    medallion(c, "home_icon_shared.png", 80, palette::sky, "globe", palette::sun);
    medallion(c, "home_icon_featured.png", 80, palette::sunDeep, "crown", palette::white);
    // Same colour and glyph as the recommend tile; only the white accent star tells the two apart.
    medallion(c, "home_icon_favorites.png", 80, palette::rose, "heart", palette::white);
    glyphIcon(c, "home_icon_back.png", 24, "arrow_left", rgb(160, 160, 160), 0.05);
}

}  // namespace artgen
