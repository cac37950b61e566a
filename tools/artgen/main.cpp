// artgen: draws Kodara's interface art and writes the two sprite sheets, the pictures read as files of
// their own, and on request a contact sheet for review. See README.md.
#include "ContactSheet.h"
#include "FrameCatalog.h"
#include "FrameRenderer.h"
#include "SheetPacker.h"
#include "SheetWriter.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kSheetWidth = 1024;  // 1x; the 2x sheet is twice as wide
// In 1x pixels. Padding on both sides leaves room for a frame of at most 1020.
constexpr int kPadding = 2;

// Returns 2 for a wrong command line, where failed work returns 1, so callers can pass the result
// on as the exit status.
int usage() {
    std::fprintf(stderr,
                 "usage: artgen [--out RESOURCE_DIR] [--contact-sheet FILE.png [--only TEXT]] [--list]\n"
                 "       artgen --starter PROJECT_DIR\n"
                 "       artgen --work PROJECT_DIR BACKDROP:ID [KIND:ID:X:Y:SIZE ...]\n"
                 "  --out            resource folder to write into (default: the source tree's resources/)\n"
                 "  --contact-sheet  also write a review picture of every frame\n"
                 "  --only           show only the frames whose name contains TEXT\n"
                 "  --list           print the name of every sheet frame and exit\n"
                 "  --starter        write only the starter project's pictures into its project folder\n"
                 "  --work           write a content work's backdrop, figures and thumbnail into its folder\n");
    return 2;
}

// Renders each frame once per listed output, at that output's own scale; frames without files add
// nothing. It stops at the first failure and leaves the pictures written before it in place. An
// empty result means success.
std::string writeFiles(const artgen::FrameCatalog& catalog, const std::string& out) {
    for (const artgen::FrameArt& f : catalog.frames())
        for (const artgen::FileOutput& file : f.files) {
            const std::filesystem::path path = std::filesystem::path(out) / file.path;
            std::error_code ec;
            // An existing folder is not an error here, so repeated runs pass.
            std::filesystem::create_directories(path.parent_path(), ec);
            if (ec) return "cannot create " + path.parent_path().string();
            cairo_surface_t* img = artgen::FrameRenderer::render(f, file.scale);
            const cairo_status_t st = cairo_surface_write_to_png(img, path.c_str());
            cairo_surface_destroy(img);
            if (st != CAIRO_STATUS_SUCCESS) return "cannot write " + path.string();
        }
    return {};
}

std::vector<std::string> splitColons(const std::string& text) {
    // Starting with one part makes the count always one more than the number of colons: "a:3"
    // gives two parts, "a::b" three with an empty middle, and empty text one empty part. The size
    // checks in writeWork rely on this.
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == ':') parts.emplace_back();
        else parts.back() += c;
    }
    return parts;
}

}  // namespace

// artgen --work PROJECT_DIR BACKDROP:ID [KIND:ID:X:Y:SIZE ...]
int writeWork(int argc, char** argv) {
    // The arguments arrive already shifted: argv[0] is the project folder, not the program name.
    // Both argv[0] and argv[1] must exist, which run checks before calling.
    const std::string folder = argv[0];
    const std::vector<std::string> back = splitColons(argv[1]);
    if (back.size() != 2) return usage();
    std::vector<artgen::WorkFigure> figures;
    for (int i = 2; i < argc; ++i) {
        const std::vector<std::string> part = splitColons(argv[i]);
        // All figures are parsed before anything is drawn, so a malformed one ends in the usage
        // text with no file written.
        if (part.size() != 5) return usage();
        figures.push_back({part[0], std::atoi(part[1].c_str()), std::atoi(part[2].c_str()), std::atoi(part[3].c_str()),
                           std::atoi(part[4].c_str())});
    }
    artgen::FrameCatalog pictures;
    artgen::addWorkArt(pictures, back[0], std::atoi(back[1].c_str()), figures);
    const std::string err = writeFiles(pictures, folder);
    if (!err.empty()) {
        std::fprintf(stderr, "artgen: %s\n", err.c_str());
        return 1;
    }
    std::printf("artgen: the work's pictures in %s\n", folder.c_str());
    return 0;
}

int run(int argc, char** argv) {
    std::string out = ARTGEN_DEFAULT_OUT;
    std::string contact, only, starter;
    bool list = false;
    // An option that takes a value matches only if another argument follows; otherwise it falls
    // through to usage. --work takes the whole rest of the line and returns at once, so options
    // before it have no effect and those after it are read as its own arguments.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--out") && i + 1 < argc) out = argv[++i];
        else if (!std::strcmp(argv[i], "--contact-sheet") && i + 1 < argc) contact = argv[++i];
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc) only = argv[++i];
        else if (!std::strcmp(argv[i], "--list")) list = true;
        else if (!std::strcmp(argv[i], "--starter") && i + 1 < argc) starter = argv[++i];
        else if (!std::strcmp(argv[i], "--work") && i + 2 < argc) return writeWork(argc - i - 1, argv + i + 1);
        else return usage();
    }

    // A separate catalog keeps this mode to the starter's pictures alone; no sheets are made, and
    // --out and --list are not looked at.
    if (!starter.empty()) {
        artgen::FrameCatalog pictures;
        artgen::addStarterArt(pictures);
        const std::string err = writeFiles(pictures, starter);
        if (!err.empty()) {
            std::fprintf(stderr, "artgen: %s\n", err.c_str());
            return 1;
        }
        std::printf("artgen: the starter's pictures in %s\n", starter.c_str());
        return 0;
    }

    artgen::FrameCatalog catalog;
    artgen::addBlockArt(catalog);
    artgen::addInterfaceArt(catalog);
    artgen::addIconArt(catalog);
    artgen::addMascotArt(catalog);
    artgen::addDialogArt(catalog);
    artgen::addHelpArt(catalog);

    // Names must be unique because they are the keys of the sheet's plist. The set also gives
    // --list its sorted order.
    std::set<std::string> names;
    for (const artgen::FrameArt& f : catalog.frames())
        if (!names.insert(f.name).second) {
            std::fprintf(stderr, "artgen: frame %s is defined twice\n", f.name.c_str());
            return 1;
        }
    if (list) {
        // Frames with output files of their own are left out of the listing.
        for (const std::string& n : names)
            if (catalog.find(n)->files.empty()) std::printf("%s\n", n.c_str());
        return 0;
    }

    // Packing happens once at 1x and serves both sheets, which keeps their layouts in step.
    artgen::SheetPacker packer;
    if (!packer.pack(catalog.sheetFrames(), kSheetWidth, kPadding)) {
        std::fprintf(stderr, "artgen: a frame is wider than the sheet\n");
        return 1;
    }
    const std::string sheetDir = out + "/spritesheet";
    std::error_code ec;
    // The error code is not read: if the folder is missing, writing the PNG below fails and
    // reports it.
    std::filesystem::create_directories(sheetDir, ec);
    // The 2x sheet is written first; a failure at either scale ends the run before the single
    // files and the contact sheet.
    for (const auto& [scale, base] : {std::pair<int, const char*>{2, "spritesheet-kuvo"}, {1, "spritesheet-kuvo-1x"}}) {
        const std::string err = artgen::SheetWriter::write(packer, scale, sheetDir, base);
        if (!err.empty()) {
            std::fprintf(stderr, "artgen: %s\n", err.c_str());
            return 1;
        }
    }
    const std::string err = writeFiles(catalog, out);
    if (!err.empty()) {
        std::fprintf(stderr, "artgen: %s\n", err.c_str());
        return 1;
    }
    // Comes last, so the sheets and files are already on disk if this picture fails. The --only
    // filter narrows just this picture, not the sheets.
    if (!contact.empty()) {
        const std::string cerr = artgen::ContactSheet::write(catalog, contact, only);
        if (!cerr.empty()) {
            std::fprintf(stderr, "artgen: %s\n", cerr.c_str());
            return 1;
        }
    }
    std::printf("artgen: %zu sheet frames, sheets %dx%d and %dx%d, in %s\n", catalog.sheetFrames().size(),
                packer.width() * 2, packer.height() * 2, packer.width(), packer.height(), out.c_str());
    return 0;
}

int main(int argc, char** argv) {
    // The work sits in its own function so that its locals are gone before the caches are dropped;
    // cairo's reset expects no cairo objects still in use.
    const int status = run(argc, argv);
    // Drop cairo's and fontconfig's caches, so that leak checkers see a clean exit.
    cairo_debug_reset_static_data();
    FcFini();
    return status;
}
