/*
 * Turns a catalogue frame into pixels and then tests those pixels: render runs the frame's drawer,
 * and checkNineSlice reads the resulting surface back, so both must be given the same scale.
 */
#include "FrameRenderer.h"

#include <cairo.h>

#include <cstdint>
#include <cstdlib>

namespace artgen {

namespace {

// Largest difference of a channel that still counts as the same pixel (anti-aliasing rounding).
constexpr int kTolerance = 3;

// Compares the four 8-bit channels one by one; a difference of 3 passes, 4 fails.
bool samePixel(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int ca = (a >> shift) & 0xff, cb = (b >> shift) & 0xff;
        if (std::abs(ca - cb) > kTolerance) return false;
    }
    return true;
}

}  // namespace

cairo_surface_t* FrameRenderer::render(const FrameArt& frame, int scale) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, frame.width * scale, frame.height * scale);
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, scale, scale);
    Painter p(cr);
    frame.draw(p, frame.width, frame.height);
    cairo_destroy(cr);
    // Finishes pending drawing before the pixels are read directly.
    cairo_surface_flush(s);
    return s;
}

// Comparing with the first line of the strip, not the neighbour, catches a slow gradient whose
// single steps stay within the tolerance. A frame without nine-slice passes unchecked.
std::string FrameRenderer::checkNineSlice(const FrameArt& frame, cairo_surface_t* surface, int scale) {
    if (!frame.nineSlice) return {};
    const Insets in = frame.insets;
    if (in.x < 0 || in.y < 0 || in.width < 1 || in.height < 1 || in.x + in.width > frame.width ||
        in.y + in.height > frame.height)
        return "insets lie outside the frame";
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    auto at = [&](int x, int y) { return *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4); };
    // Half-open pixel ranges: x = 10 and width = 4 at scale 2 give 20 to 28, so columns 21 to 27
    // are compared with column 20.
    const int x0 = in.x * scale, x1 = (in.x + in.width) * scale;
    const int y0 = in.y * scale, y1 = (in.y + in.height) * scale;
    // Every column of the centre strip equals its first column; every row of the centre band its first row.
    for (int y = 0; y < h; ++y)
        for (int x = x0 + 1; x < x1; ++x)
            if (!samePixel(at(x, y), at(x0, y)))
                return "column " + std::to_string(x) + " differs at row " + std::to_string(y);
    for (int y = y0 + 1; y < y1; ++y)
        for (int x = 0; x < w; ++x)
            if (!samePixel(at(x, y), at(x, y0)))
                return "row " + std::to_string(y) + " differs at column " + std::to_string(x);
    return {};
}

}  // namespace artgen
