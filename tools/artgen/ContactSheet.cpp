/*
 * Renders catalog frames at twice their design size and lays them out as a labelled grid in one
 * PNG, for judging the art by eye. The frames are first filtered by name, which fixes the grid and
 * decides whether a sample block script is drawn in a band above it. Plain frames are centred in
 * their cells, while nine-slice frames are shown both as drawn and stretched with a tint. The
 * script and the stretched samples share the same nine-slice drawing. The result is an empty
 * string on success and an error text otherwise.
 */
#include "ContactSheet.h"

#include "FrameRenderer.h"

#include <cairo.h>

#include <algorithm>
#include <vector>

namespace artgen {

namespace {

constexpr int kCell = 150;     // cell size in contact-sheet pixels
// An upper limit: a sheet with fewer frames gets one column per frame.
constexpr int kColumns = 12;
constexpr int kLabel = 14;
// The lowest script piece ends at 195 + 43 = 238 points, which is 10 + 476 = 486 pixels with the
// top margin, so it fits. Moving or adding pieces may need a taller band.
constexpr int kScriptHeight = 500;

// Draws the 2x image into (x, y, w, h) as a nine-slice stretch, tinted by multiplying with `tint`.
void drawStretched(cairo_t* cr, cairo_surface_t* img, const FrameArt& f, double x, double y, double w, double h,
                   const Rgb& tint) {
    // Slice edges in image pixels, the insets being the stretchable middle in design points. For
    // block2_action.png (68 wide, middle from 34, 26 wide) they are 0, 68, 120 and 136. Drawn 340
    // wide, the edges land at 0, 68, 324 and 340: the caps keep 68 and 16 pixels and the middle
    // grows from 52 to 256.
    const double sx[4] = {0, f.insets.x * 2.0, (f.insets.x + f.insets.width) * 2.0, f.width * 2.0};
    const double sy[4] = {0, f.insets.y * 2.0, (f.insets.y + f.insets.height) * 2.0, f.height * 2.0};
    const double dx[4] = {x, x + sx[1], x + w - (sx[3] - sx[2]), x + w};
    const double dy[4] = {y, y + sy[1], y + h - (sy[3] - sy[2]), y + h};
    cairo_push_group(cr);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const double sw = sx[i + 1] - sx[i], sh = sy[j + 1] - sy[j];
            const double dw = dx[i + 1] - dx[i], dh = dy[j + 1] - dy[j];
            // Insets may leave a row or column empty, as the indent's do above and below its
            // middle. Skipping these avoids a division by zero and a zero scale, which would put
            // the cairo context into an error state.
            if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) continue;
            cairo_save(cr);
            // The clip is set in target coordinates before the scale. Without it the paint would
            // spread the whole image, not just this slice.
            cairo_rectangle(cr, dx[i], dy[j], dw, dh);
            cairo_clip(cr);
            cairo_translate(cr, dx[i], dy[j]);
            cairo_scale(cr, dw / sw, dh / sh);
            cairo_set_source_surface(cr, img, -sx[i], -sy[j]);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
            cairo_paint(cr);
            cairo_restore(cr);
        }
    cairo_pattern_t* shape = cairo_pop_group(cr);
    // The tint paint covers the whole group, also where the shape is transparent, so DEST_IN then
    // cuts the result back to the shape's own alpha. White takes the tint itself and greys a
    // darker tone of it. Popping the group restores the operator, so the last paint is an ordinary
    // one.
    cairo_push_group(cr);
    cairo_set_source(cr, shape);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY);
    cairo_set_source_rgb(cr, tint.r, tint.g, tint.b);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_IN);
    cairo_set_source(cr, shape);
    cairo_paint(cr);
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
    cairo_pattern_destroy(shape);
}

// A small script built from the block frames the way the program editor lays them out (2x pixels),
// so that the joins of notches, tabs, bars and the indent can be judged.
void drawScript(cairo_t* cr, const FrameCatalog& catalog, double x, double y) {
    struct Piece {
        const char* name;
        double x, y, w, h;  // 1x design points, y down from the script's top
        int category;
    };
    // Each block starts 7 points above the end of the one before it, 5 for the tab and 2 of shared
    // body: the loop ends at 72 + 43 = 115 and its first inner block starts at 108. Order matters,
    // as later pieces cover earlier ones; the indent and the value lie on top of blocks already
    // drawn.
    const Piece pieces[] = {
        {"block2_event.png", 0, 0, 150, 43, 1},    {"block2_action.png", 0, 36, 170, 43, 3},
        {"block2_loop.png", 0, 72, 160, 43, 2},    {"block2_action.png", 13, 108, 140, 43, 10},
        {"block2_action.png", 13, 144, 120, 43, 11}, {"block2_loopend.png", 0, 180, 160, 22, 2},
        {"block2_indent.png", 0, 72, 15, 110, 2},  {"block2_action2.png", 0, 195, 130, 43, 6},
        {"block2_value.png", 90, 40, 50, 24, 6},
    };
    for (const Piece& pc : pieces) {
        const FrameArt* f = catalog.find(pc.name);
        if (!f) continue;
        cairo_surface_t* img = FrameRenderer::render(*f, 2);
        drawStretched(cr, img, *f, x + pc.x * 2, y + pc.y * 2, pc.w * 2, pc.h * 2, palette::category[pc.category]);
        cairo_surface_destroy(img);
    }
}

}  // namespace

std::string ContactSheet::write(const FrameCatalog& catalog, const std::string& path, const std::string& only) {
    std::vector<FrameArt> frames;
    for (const FrameArt& f : catalog.frames())
        if (f.name.find(only) != std::string::npos) frames.push_back(f);
    // Must come before the grid is computed: with no frames there would be zero columns to divide
    // by.
    if (frames.empty()) return "no frame name contains " + only;
    const int columns = std::min(kColumns, static_cast<int>(frames.size()));
    // Rounds up, so 30 frames in 12 columns take (30 + 11) / 12 = 3 rows.
    const int rows = (static_cast<int>(frames.size()) + columns - 1) / columns;
    const bool script = only.empty() || only.find("block") != std::string::npos;
    const int top = script ? kScriptHeight : 0;
    cairo_surface_t* board =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(columns * kCell, 420), rows * kCell + top);
    cairo_t* cr = cairo_create(board);
    cairo_set_source_rgb(cr, 0.80, 0.83, 0.85);
    cairo_paint(cr);
    if (script) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        drawScript(cr, catalog, 20, 10);
        cairo_translate(cr, 0, top);
    }
    int index = 0;
    for (const FrameArt& f : frames) {
        const double cx = (index % columns) * kCell, cy = (index / columns) * kCell;
        ++index;
        cairo_rectangle(cr, cx + 2, cy + 2, kCell - 4, kCell - 4);
        cairo_set_source_rgb(cr, (index % 2) ? 0.72 : 0.76, 0.77, 0.80);
        cairo_fill(cr);
        cairo_surface_t* img = FrameRenderer::render(f, 2);
        const double avail = kCell - 8, availH = kCell - 8 - kLabel;
        if (f.nineSlice) {
            // The frame as drawn (left) and stretched and tinted as a screen uses it (right).
            const int category = 1 + index % 11;
            // The index is already advanced here, and the sum stays within 1 to 11, so category 0
            // is not used.
            const Rgb tint = palette::category[category];
            const double k = std::min({1.0, avail * 0.4 / (f.width * 2), availH / (f.height * 2)});
            cairo_save(cr);
            cairo_translate(cr, cx + 4, cy + 4);
            cairo_scale(cr, k, k);
            cairo_set_source_surface(cr, img, 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
            const double w = std::min(avail * 0.55, f.width * 2.0 * 1.6);
            // The 6 pixel minimum counts for low frames: one 8 points high gets max(20.8, 22) = 22
            // pixels.
            const double h = std::min(availH, std::max(f.height * 2.0 * 1.3, f.height * 2.0 + 6));
            drawStretched(cr, img, f, cx + 4 + avail * 0.45, cy + 4, w, h, tint);
        } else {
            // Shrinks to fit but never enlarges. A 28 by 28 icon stays at 56 pixels and starts
            // (142 - 56) / 2 = 43 pixels in.
            const double k = std::min({1.0, avail / (f.width * 2), availH / (f.height * 2)});
            cairo_save(cr);
            cairo_translate(cr, cx + 4 + (avail - f.width * 2 * k) / 2, cy + 4 + (availH - f.height * 2 * k) / 2);
            cairo_scale(cr, k, k);
            cairo_set_source_surface(cr, img, 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
        }
        cairo_surface_destroy(img);
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 9);
        std::string label = f.name;
        if (label.size() > 28) label = label.substr(0, 27) + "~";
        cairo_move_to(cr, cx + 5, cy + kCell - 6);
        cairo_set_source_rgb(cr, 0.1, 0.12, 0.14);
        cairo_show_text(cr, label.c_str());
    }
    cairo_destroy(cr);
    // A board that could not be created also shows up here, because cairo returns the surface's
    // own error.
    const cairo_status_t st = cairo_surface_write_to_png(board, path.c_str());
    cairo_surface_destroy(board);
    if (st != CAIRO_STATUS_SUCCESS) return "cannot write " + path + ": " + cairo_status_to_string(st);
    return {};
}

}  // namespace artgen
