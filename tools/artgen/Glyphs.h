// Glyphs: the pictograms of the interface, each drawn in one colour in a 48 x 48 unit box.
// Icons, buttons and tabs place and scale them; the style's glyph stroke keeps them one family.
#pragma once
#include "Painter.h"

#include <string>

namespace artgen {

using GlyphFn = void (*)(Painter& p, const Rgb& c);

class Glyphs {
public:
    // The glyph of that name, or null.
    static GlyphFn find(const std::string& name);
    // Draws the glyph scaled into the box (x, y, size, size).
    static void draw(Painter& p, const std::string& name, double x, double y, double size, const Rgb& c);
};

}  // namespace artgen
