// The answer icons of the rounded dialog buttons (Yes and OK a check, No and Cancel a cross, white on the
// button's colour, like "ok.png") and the "Add a user" button of the user list, a white face that the
// screen tints grey.
#include "FrameCatalog.h"
#include "Glyphs.h"

namespace artgen {

void addDialogArt(FrameCatalog& c) {
    struct Answer {
        const char* frame;
        const char* glyph;
    };
    for (const Answer& a : {Answer{"welcome_text_ok.png", "check"}, {"welcome_text_yes.png", "check"},
                            {"project_text_yes.png", "check"}, {"welcome_text_no.png", "cross"},
                            {"project_text_cancel.png", "cross"}}) {
        const std::string glyph = a.glyph;
        c.add(a.frame, 40, 40, [glyph](Painter& p, double w, double) {
            Glyphs::draw(p, glyph, w * 0.05, w * 0.05, w * 0.9, palette::white);
        });
    }

    // White with a mid-grey plus: tinted, the face takes the tint and the plus stays darker than it.
    c.add("welcome_button_new.png", 80, 80, [](Painter& p, double w, double h) {
        const double r = w / 2 - 1;
        p.circle(w / 2, h / 2 + 1.5, r);
        p.fill(rgb(0, 0, 0, 0.14));
        p.circle(w / 2, h / 2, r - 0.5);
        p.fill(palette::white, true);
        p.stroke(rgb(150, 150, 150), 2);
        Glyphs::draw(p, "plus", w * 0.22, h * 0.22, w * 0.56, rgb(120, 120, 120));
    });
}

}  // namespace artgen
