// The pose editor's pixel edits, on small pictures written as rows of letters.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "model/KDImage.h"

namespace {

using engine::Color4B;

// Each letter needs its own RGBA value, because rowsOf turns pixels back into letters. R is a near
// red for tolerance checks, h is red at alpha 128, and x is red at alpha 0, which tells a pixel
// that lost only its alpha from one reset to zeros.
const std::map<char, Color4B>& palette() {
    static const std::map<char, Color4B> colours = {
        {'.', Color4B(0, 0, 0, 0)},         {'r', Color4B(255, 0, 0, 255)},   {'R', Color4B(240, 12, 8, 255)},
        {'b', Color4B(0, 0, 255, 255)},     {'h', Color4B(255, 0, 0, 128)},   {'a', Color4B(10, 20, 30, 255)},
        {'c', Color4B(30, 20, 10, 255)},    {'d', Color4B(40, 50, 60, 255)},  {'e', Color4B(60, 50, 40, 255)},
        {'f', Color4B(70, 80, 90, 255)},    {'g', Color4B(90, 80, 70, 255)},  {'x', Color4B(255, 0, 0, 0)},
    };
    return colours;
}

// Rows separated by "/", one letter a pixel.
KDImage* picture(const std::string& rows) {
    std::vector<std::string> lines;
    std::string line;
    // The added slash flushes the last row: ab/cd becomes ab/cd/ and yields two lines. The first
    // row sets the width, so rows must be equally long, and a letter outside the palette makes
    // at() throw. The caller releases the image.
    for (char c : rows + "/") {
        if (c == '/') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    KDImage* image = KDImage::createFilled(static_cast<int>(lines[0].size()), static_cast<int>(lines.size()),
                                           Color4B(0, 0, 0, 0));
    for (size_t y = 0; y < lines.size(); ++y) {
        for (size_t x = 0; x < lines[y].size(); ++x) {
            image->setPixel(static_cast<int>(x), static_cast<int>(y), palette().at(lines[y][x]));
        }
    }
    return image;
}

std::string rowsOf(const KDImage* image) {
    std::string rows;
    for (int y = 0; y < image->getHeight(); ++y) {
        if (y > 0) rows += '/';
        for (int x = 0; x < image->getWidth(); ++x) {
            const Color4B pixel = image->getPixel(x, y);
            // A colour outside the palette shows up as ? in the failed comparison.
            char letter = '?';
            for (const auto& entry : palette()) {
                const Color4B& c = entry.second;
                if (c.r == pixel.r && c.g == pixel.g && c.b == pixel.b && c.a == pixel.a) letter = entry.first;
            }
            rows += letter;
        }
    }
    return rows;
}

// Pairs the picture being edited with the one the edits read from. They are separate images even
// when made from the same rows, so an edit can't change its own source; both are released at the
// end of scope.
struct Pictures {
    explicit Pictures(const std::string& rows) : edited(picture(rows)), original(picture(rows)) {}
    Pictures(const std::string& editedRows, const std::string& originalRows)
        : edited(picture(editedRows)), original(picture(originalRows)) {}
    ~Pictures() {
        edited->release();
        original->release();
    }
    KDImage* edited;
    KDImage* original;
};

const std::string kRed7 = "rrrrrrr/rrrrrrr/rrrrrrr/rrrrrrr/rrrrrrr/rrrrrrr/rrrrrrr";
const std::string kClear7 = "......./......./......./......./......./......./.......";

}  // namespace

TEST(KDImagePixelEdits, EraserClearsTheWholeDiscClippedToThePicture) {
    struct Case { std::string before; int x, y, r; std::string after; };
    for (const Case& c : {
             Case{kRed7, 3, 3, 2, "rrrrrrr/rrr.rrr/rr...rr/r.....r/rr...rr/rrr.rrr/rrrrrrr"},
             Case{"rrrr/rrrr/rrrr/rrrr", 0, 0, 2, "...r/..rr/.rrr/rrrr"},
             Case{"rrrr/rrrr", 9, 9, 3, "rrrr/rrrr"},
             Case{"rrr/rrr", 1, 0, 0, "r.r/rrr"},
         }) {
        // A pixel is cleared when dx*dx + dy*dy <= r*r. With centre (3,3) and r 2, (5,3) gives 4
        // and goes, (5,4) gives 5 and stays. Radius 0 still clears the centre.
        KDImage* image = picture(c.before);
        image->eraseCircle(c.x, c.y, c.r);
        EXPECT_EQ(rowsOf(image), c.after) << c.x << "," << c.y << " r" << c.r;
        image->release();
    }
}

TEST(KDImagePixelEdits, MagicPenPaintsTheOriginalBackWithoutTheDiscsFarEdges) {
    struct Case { int x, y, r; std::string after; };
    for (const Case& c : {
             // (x + r, y) and (x, y + r) stay clear, unlike the eraser's disc.
             Case{3, 3, 2, "......./...r.../..rrr../.rrrr../..rrr../......./......."},
             Case{0, 0, 2, "rr...../rr...../......./......./......./......./......."},
         }) {
        Pictures pictures(kClear7, kRed7);
        // The disc covers offsets from -r up to r - 1: around 3 with r 2 that is 1 to 4, so the
        // left and top tips are painted.
        pictures.edited->restoreCircle(*pictures.original, c.x, c.y, c.r, 1.0f);
        EXPECT_EQ(rowsOf(pictures.edited), c.after) << c.x << "," << c.y;
    }
    Pictures half("..", "hd");
    // The factor scales colour but not alpha: d goes from 40, 50, 60 to 60, 75, 90, while h keeps
    // alpha 128 and its red can't exceed 255.
    half.edited->restoreCircle(*half.original, 0, 0, 3, 1.5f);
    EXPECT_EQ(half.edited->getPixel(0, 0), Color4B(255, 0, 0, 128));
    EXPECT_EQ(half.edited->getPixel(1, 0), Color4B(60, 75, 90, 255));
}

TEST(KDImagePixelEdits, MagicEraserSpreadsThroughTheSeedsColourWithinItsDisc) {
    const engine::Color3B red(255, 0, 0);
    struct Case { const char* name; std::string edited, original; int x, y, r; std::string after; };
    for (const Case& c : {
             Case{"one colour region", "rrRbb/rRrbb/rrrbb", "rrRbb/rRrbb/rrrbb", 0, 0, 9, "...bb/...bb/...bb"},
             Case{"the disc limits it", "rrrrrrrrr", "rrrrrrrrr", 4, 0, 2, "rr.....rr"},
             Case{"half-transparent pixels stop it", "rrhrr", "rrhrr", 0, 0, 9, "..hrr"},
             Case{"a half-transparent seed does nothing", "hrr", "hrr", 0, 0, 9, "hrr"},
             Case{"a seed of another colour does nothing", "brr", "brr", 0, 0, 9, "brr"},
             // Seeded on an already cleared pixel, it follows the original colour across cleared ones.
             Case{"it crosses cleared areas", "..rr/bbbb", "rrrr/bbbb", 0, 0, 9, "..../bbbb"},
             Case{"outside the picture", "rr", "rr", 5, 0, 9, "rr"},
         }) {
        Pictures pictures(c.edited, c.original);
        // The fill moves from neighbour to neighbour, so red beyond a half-transparent pixel stays
        // although it matches. The near red R is taken as well. With the seed at 4 and r 2,
        // columns 2 to 6 go, both ends included. Cleared pixels read as a dot, so their colour is
        // zeroed too.
        pictures.edited->magicErase(*pictures.original, c.x, c.y, c.r, red);
        EXPECT_EQ(rowsOf(pictures.edited), c.after) << c.name;
    }
}

TEST(KDImagePixelEdits, BrightnessRecoloursOnlyOpaquePixelsFromTheOriginal) {
    Pictures pictures(".dr", "ddr");
    pictures.edited->applyBrightness(*pictures.original, 2.0f);
    EXPECT_EQ(pictures.edited->getPixel(0, 0), Color4B(0, 0, 0, 0));
    EXPECT_EQ(pictures.edited->getPixel(1, 0), Color4B(80, 100, 120, 255));
    EXPECT_EQ(pictures.edited->getPixel(2, 0), Color4B(255, 0, 0, 255));
    pictures.edited->applyBrightness(*pictures.original, 0.5f);
    // Computed from the original again: 40 * 0.5 = 20. Working on the edited 80 would give 40.
    EXPECT_EQ(pictures.edited->getPixel(1, 0), Color4B(20, 25, 30, 255));
}

TEST(KDImagePixelEdits, FlipsMirrorRowsOrColumns) {
    KDImage* image = picture("rb./..b/a.c");
    // mirrorRows swaps left and right inside a row, mirrorColumns swaps top and bottom. The second
    // picture has four rows, so no middle one stays put.
    image->mirrorRows();
    EXPECT_EQ(rowsOf(image), ".br/b../c.a");
    image->mirrorColumns();
    EXPECT_EQ(rowsOf(image), "c.a/b../.br");
    image->release();
    KDImage* even = picture("ab/cd/ef/fg");
    even->mirrorColumns();
    EXPECT_EQ(rowsOf(even), "fg/ef/cd/ab");
    even->release();
}

TEST(KDImagePixelEdits, BoundsEncloseTheOpaquePixels) {
    struct Case { std::string rows; int minX, minY, maxX, maxY; };
    for (const Case& c : {
             Case{"..../.r../...h/....", 1, 1, 3, 2},
             Case{"r.../..../...r", 0, 0, 3, 2},
             Case{"..../.x..", 200, 200, 200, 200},
             Case{"...", 200, 200, 200, 200},
         }) {
        KDImage* image = picture(c.rows);
        // Bounds are inclusive, and alpha 128 is enough to count: h at (3,2) sets the maximum in
        // the first case. Without a visible pixel all four fields are 200, outside these small
        // pictures.
        const KDImage::Bounds bounds = image->opaqueBounds();
        EXPECT_EQ(bounds.minX, c.minX) << c.rows;
        EXPECT_EQ(bounds.minY, c.minY) << c.rows;
        EXPECT_EQ(bounds.maxX, c.maxX) << c.rows;
        EXPECT_EQ(bounds.maxY, c.maxY) << c.rows;
        image->release();
    }
}

TEST(KDImagePixelEdits, SpecksAtTheEdgeOfTheBoundsArePeeledAway) {
    KDImage* image = KDImage::createFilled(30, 30, Color4B(0, 0, 0, 0));
    for (int y = 15; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) image->setPixel(x, y, Color4B(0, 0, 255, 255));
    }
    for (int y = 0; y < 3; ++y) {
        for (int x = 14; x < 17; ++x) image->setPixel(x, y, Color4B(255, 0, 0, 255));
    }
    // The red 3 by 3 patch in rows 0 to 2 lies apart from the 30 by 15 block and pulls minY up to
    // 0. Once it is gone minY is 15, which shows only when the bounds are taken again.
    KDImage::Bounds bounds = image->opaqueBounds();
    EXPECT_EQ(bounds.minY, 0);
    EXPECT_TRUE(image->removeEdgeSpecks(bounds));
    bounds = image->opaqueBounds();
    EXPECT_EQ(bounds.minY, 15);
    EXPECT_EQ(bounds.minX, 0);
    EXPECT_EQ(bounds.maxX, 29);
    EXPECT_EQ(bounds.maxY, 29);
    // The large block also touches the bounds but isn't peeled; false says nothing changed.
    EXPECT_FALSE(image->removeEdgeSpecks(bounds));
    // Only alpha is cleared.
    EXPECT_EQ(image->getPixel(15, 1), Color4B(255, 0, 0, 0));
    EXPECT_EQ(image->getPixel(3, 20), Color4B(0, 0, 255, 255));
    image->release();
}

TEST(KDImagePixelEdits, ContentBeyondTheViewIsCutUnlessTheFigureCrossesTheEdge) {
    // Heights count upward: in a 6 x 4 picture height 0 is the bottom row.
    struct Case { const char* name; int left, bottom, right, top; bool changed; std::string after; };
    // The stray pixel is at x 0, height 3; the figure covers x 2 to 3, heights 0 to 1. Left 1 cuts
    // the stray. Left 2 meets the figure and so changes nothing, not even the stray. Left 4 lies
    // past both and clears everything.
    const std::string before = "r...../....../..rr../..rr..";
    for (const Case& c : {
             Case{"a stray pixel left of the view", 1, -1, 9, 9, true, "....../....../..rr../..rr.."},
             Case{"the left edge crosses the figure", 2, -1, 9, 9, false, before},
             Case{"a view above the figure's base", -1, 1, 9, 9, false, before},
             Case{"the view's top cuts the stray row", -1, -5, 9, 2, true, "....../....../..rr../..rr.."},
             Case{"a view right of the stray", 4, -1, 9, 9, true, "....../....../....../......"},
         }) {
        KDImage* image = picture(before);
        EXPECT_EQ(image->clearBeyondView(c.left, c.bottom, c.right, c.top), c.changed) << c.name;
        // The colour of a cleared pixel stays; only its alpha goes.
        std::string rows = rowsOf(image);
        for (char& letter : rows) {
            if (letter == 'x') letter = '.';
        }
        EXPECT_EQ(rows, c.after) << c.name;
        image->release();
    }
}

TEST(KDImagePixelEdits, PoseImagesAreTheBoundsTurnedClockwiseAndScaled) {
    KDImage* image = picture("..../.ace/.dfg/....");
    // The bounds hold 3 by 2 pixels with six different letters, so each one can be traced. A
    // quarter turn swaps the sides: the left column read upward, d then a, becomes the top row. At
    // scale 0.5 the width of 1.5 is cut to 1, and the single pixel is a plain f, not a blend.
    const KDImage::Bounds bounds = image->opaqueBounds();
    struct Case { int rotation; float scale; std::string rows; };
    for (const Case& c : {
             Case{0, 1.0f, "ace/dfg"},
             Case{90, 1.0f, "da/fc/ge"},
             Case{180, 1.0f, "gfd/eca"},
             Case{270, 1.0f, "eg/cf/ad"},
             Case{0, 2.0f, "aaccee/aaccee/ddffgg/ddffgg"},
             Case{90, 2.0f, "ddaa/ddaa/ffcc/ffcc/ggee/ggee"},
             Case{0, 0.5f, "f"},
         }) {
        KDImage* pose = image->createPoseImage(bounds, c.rotation, c.scale);
        ASSERT_NE(pose, nullptr);
        EXPECT_EQ(rowsOf(pose), c.rows) << c.rotation << " x" << c.scale;
        pose->release();
    }
    image->release();
}
