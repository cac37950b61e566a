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
