// KDImage: the program's bitmap: a decoded engine image (RGBA8888 or RGB888, rows from the top) with the
// caption that QR code and barcode pictures carry (the encoded text, its font size and the code's two
// colours). Loads pictures for the pose and stage editors (shrunk to a limit, RGB turned into RGBA),
// draws QR codes, shrinks bitmaps by area averaging (KDImageResampler does the averaging), and turns a
// bitmap into a texture or a captioned sprite. Reference counted by the engine; whoever a maker returns
// an image to owns one reference. Main thread (texture cache).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Color3B.h"
#include "engine/base/Color4B.h"
#include "engine/base/Size.h"
#include "engine/textures/Image.h"

class KDImageResampler;

namespace engine {
class Node;
class Texture2D;
}  // namespace engine

class KDImage : public engine::Image {
public:
    // An RGBA image of width x height pixels, all of one colour; null when the size is not positive or
    // the memory cannot be had.
    static KDImage* createFilled(int width, int height, const engine::Color4B& color);
    // The picture of the file as RGBA8888. With `maxSize`, a picture wider or higher than the limit is
    // shrunk so that its longer side is the smaller of the two limits. `dropCachedTexture` first forgets
    // the texture cached for the path. Null when the file cannot be decoded.
    static KDImage* readImageFromFile(const std::string& path, bool dropCachedTexture, const engine::Size* maxSize);
    // The QR code of the text: modules of size / 8 pixels (1 to 100) with a one-module light border;
    // null when the text does not fit a QR code.
    static KDImage* createQRCode(const std::string& text, int size, const engine::Color4B& foreground,
                                 const engine::Color4B& background);
    // `source` shrunk to width x height (each at least 1) by area averaging; exactly half the size (the
    // odd last column and row left out) averages 2 x 2 blocks. Null for an enlargement and for a source
    // whose pixels are not RGBA8888 or RGB888.
    static KDImage* createResized(const engine::Image* source, int width, int height);

    // Halves the picture saved at `path` (a stage capture becoming a project thumbnail) and stores it
    // there again as a re-compressed PNG, forgetting the texture cached for the path. The old file stays
    // when the picture cannot be read or the new one cannot be written. Then runs and drops the
    // resampler's completion, in every case. True when the halved picture was stored.
    static bool halvePictureFile(const std::string& path, KDImageResampler* resampler);

    // A texture of the pixels, owned by the caller; null when the engine refuses them.
    engine::Texture2D* createTexture() const;
    // A node (anchor in the middle) holding a sprite of the picture above its caption; autoreleased.
    engine::Node* createSpriteWithText() const;

    // The pose editor's pixel edits. They work in place on RGBA8888 pixels (anything else is left alone);
    // `original` is the unedited picture of the same size. A pixel is opaque when its alpha is not 0.
    // Inclusive limits of the opaque pixels, rows counted from the top; all four are 200 when none is opaque.
    struct Bounds {
        int minX = 200;
        int minY = 200;
        int maxX = 200;
        int maxY = 200;
    };
    // Clears (all four bytes 0) the pixels of the disc of radius r around (x, y), edge included.
    void eraseCircle(int x, int y, int r);
    // Paints the original back into the disc, the upper limits of its square left out: colour times
    // brightness (at most 255), the original alpha.
    void restoreCircle(const engine::Image& original, int x, int y, int r, float brightness);
    // The magic eraser: clears the pixels reachable from (x, y) within the disc of radius r whose original
    // colour lies within 40 (sum of the three differences) of `reference`; half-transparent pixels
    // (alpha 1 to 250) stop the spread.
    void magicErase(const engine::Image& original, int x, int y, int r, const engine::Color3B& reference);
    // Every opaque pixel takes the original colour times brightness (at most 255); alpha stays.
    void applyBrightness(const engine::Image& original, float brightness);
    // Mirrors every row (a left-right flip) or every column (top-bottom).
    void mirrorRows();
    void mirrorColumns();
    Bounds opaqueBounds() const;
    // Peels away specks up to 11 pixels wide and 6 deep that touch the bounds and have a clear ring
    // towards the rest of the picture (only alpha is cleared); true when any alpha changed.
    bool removeEdgeSpecks(const Bounds& bounds);
    // Clears the picture beyond each side of the view window (columns left..right, heights bottom..top
    // counted upward from the bottom row) whose edge line inside the picture holds no opaque pixel; a side
    // outside the picture is left. True when anything was cleared.
    bool clearBeyondView(int left, int bottom, int right, int top);
    // The opaque bounds cut out, turned clockwise by `rotation` (0, 90, 180 or 270) and scaled by `scale`
    // (nearest pixel) to int(width x scale) x int(height x scale); null when nothing is left or the
    // pixels are not RGBA8888. The caller owns one reference.
    KDImage* createPoseImage(const Bounds& bounds, int rotation, float scale) const;
    // An RGBA copy (alpha 255 for RGB888); null for unsupported pixels. The caller owns one reference.
    KDImage* createCopy() const;

    // Colour of one pixel; transparent black outside the picture.
    engine::Color4B getPixel(int x, int y) const;
    void setPixel(int x, int y, const engine::Color4B& color);

    // The caption.
    const std::string& getText() const { return _text; }
    void setText(const std::string& text) { _text = text; }
    int32_t getFontSize() const { return _fontSize; }
    void setFontSize(int32_t fontSize) { _fontSize = fontSize; }
    const engine::Color4B& getForeground() const { return _foreground; }
    const engine::Color4B& getBackground() const { return _background; }
    void setColors(const engine::Color4B& foreground, const engine::Color4B& background);

protected:
    KDImage() = default;

private:
    // An RGBA image of the pixels, `rgba` holding width x height x 4 bytes.
    static KDImage* fromRgba(std::vector<unsigned char> rgba, int width, int height);

    int32_t _fontSize = 24;
    engine::Color4B _foreground = engine::Color4B::BLACK;
    engine::Color4B _background = engine::Color4B::WHITE;
    std::string _text;
};

// Images of "@qrcode:" and "@barcode:" texts; null for other texts and codes that cannot be drawn. The
// caller owns one reference to the image.
KDImage* createQrCodeImage(const std::string& text, int32_t size, const engine::Color4B& foreground,
                           const engine::Color4B& background);
KDImage* createBarcodeImage(const std::string& text, int32_t size, const engine::Color4B& foreground,
                            const engine::Color4B& background);
