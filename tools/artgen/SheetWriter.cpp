/*
 * Turns one packing into a PNG sheet and a matching plist at a given scale. One pass over the
 * placements renders each frame, checks its nine-slice, paints it on the sheet and builds its
 * plist entry from the same scaled numbers. Files are written only after every frame has passed,
 * the picture first and the plist last.
 */
#include "SheetWriter.h"

#include "FrameRenderer.h"

#include <cairo.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace artgen {

namespace {

// Makes a frame name fit for XML element text; quotes may stay as they are there.
std::string xmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

std::string rectText(int x, int y, int w, int h) {
    std::ostringstream o;
    o << "{{" << x << ',' << y << "},{" << w << ',' << h << "}}";
    return o.str();
}

std::string sizeText(int w, int h) {
    std::ostringstream o;
    o << '{' << w << ',' << h << '}';
    return o.str();
}

}  // namespace

std::string SheetWriter::write(const SheetPacker& packing, int scale, const std::string& dir, const std::string& baseName) {
    const int sheetW = packing.width() * scale, sheetH = packing.height() * scale;
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sheetW, sheetH);
    cairo_t* cr = cairo_create(sheet);
    std::map<std::string, std::string> entries;  // sorted by name, so the plist does not depend on packing order
    std::string error;
    for (const Placement& pl : packing.placements()) {
        const FrameArt& f = *pl.frame;
        cairo_surface_t* img = FrameRenderer::render(f, scale);
        const std::string bad = FrameRenderer::checkNineSlice(f, img, scale);
        // Only the first failure is kept, but the loop goes on; the error is returned after it,
        // before any file is touched.
        if (!bad.empty() && error.empty()) error = f.name + " at " + std::to_string(scale) + "x: " + bad;
        // The image is already rendered at the target scale, so only its position is multiplied: a
        // 1x place of (2, 40) lands at (4, 80) on the 2x sheet.
        cairo_set_source_surface(cr, img, pl.x * scale, pl.y * scale);
        cairo_paint(cr);
        // The context still holds a reference to the image as its source, which it gives up when
        // the next source is set or the context is destroyed.
        cairo_surface_destroy(img);
        const int x = pl.x * scale, y = pl.y * scale, w = f.width * scale, h = f.height * scale;
        std::ostringstream e;
        e << "\t\t<key>" << xmlEscape(f.name) << "</key>\n\t\t<dict>\n"
          << "\t\t\t<key>frame</key>\n\t\t\t<string>" << rectText(x, y, w, h) << "</string>\n"
          << "\t\t\t<key>offset</key>\n\t\t\t<string>{0,0}</string>\n"
          << "\t\t\t<key>rotated</key>\n\t\t\t<false/>\n"
          << "\t\t\t<key>sourceColorRect</key>\n\t\t\t<string>" << rectText(0, 0, w, h) << "</string>\n"
          << "\t\t\t<key>sourceSize</key>\n\t\t\t<string>" << sizeText(w, h) << "</string>\n"
          << "\t\t</dict>\n";
        // Keyed by name, so two frames with the same name would leave one entry; run rejects
        // duplicates beforehand.
        entries[f.name] = e.str();
    }
    cairo_destroy(cr);
    if (!error.empty()) {
        cairo_surface_destroy(sheet);
        return error;
    }
    const std::string pngName = baseName + ".png";
    const cairo_status_t st = cairo_surface_write_to_png(sheet, (dir + "/" + pngName).c_str());
    cairo_surface_destroy(sheet);
    if (st != CAIRO_STATUS_SUCCESS) return "cannot write " + dir + "/" + pngName + ": " + cairo_status_to_string(st);

    const std::string plistPath = dir + "/" + baseName + ".plist";
    const std::string tmpPath = plistPath + ".tmp";
    {
        // The plist goes to a temporary file first, so a failed write leaves the earlier plist
        // whole. The block closes the stream before the rename.
        std::ofstream out(tmpPath, std::ios::binary | std::ios::trunc);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            << "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            << "<plist version=\"1.0\">\n<dict>\n\t<key>frames</key>\n\t<dict>\n";
        for (const auto& kv : entries) out << kv.second;
        out << "\t</dict>\n\t<key>metadata</key>\n\t<dict>\n"
            << "\t\t<key>format</key>\n\t\t<integer>2</integer>\n"
            << "\t\t<key>realTextureFileName</key>\n\t\t<string>" << pngName << "</string>\n"
            << "\t\t<key>size</key>\n\t\t<string>" << sizeText(sheetW, sheetH) << "</string>\n"
            << "\t\t<key>textureFileName</key>\n\t\t<string>" << pngName << "</string>\n"
            << "\t</dict>\n</dict>\n</plist>\n";
        // Pushes buffered text out now, so that a write error shows in the stream state before the
        // old plist is replaced.
        out.flush();
        if (!out) return "cannot write " + tmpPath;
    }
    if (std::rename(tmpPath.c_str(), plistPath.c_str()) != 0) return "cannot replace " + plistPath;
    return {};
}

}  // namespace artgen
