/*
 * Makes, shrinks and draws bitmaps as tightly packed rows of pixels. Decoded pictures must first
 * pass hasSupportedPixels, because the later loops compute byte offsets from width and height
 * without further tests; rgbaPixels then brings RGB and RGBA to one layout, and fromRgba wraps the
 * bytes in a new image. Codes start from createFilled in the background colour, and only dark
 * modules are painted over it. Images come back with one reference for the caller, so intermediate
 * ones are released on the paths that drop them.
 */
#include "model/KDImage.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <new>

#include <qrcodegen.hpp>

#include "engine/2d/Label.h"
#include "engine/2d/Node.h"
#include "engine/2d/Sprite.h"
#include "engine/textures/Texture2D.h"
#include "engine/textures/TextureCache.h"
#include "foundation/KDReferenceText.h"
#include "foundation/KDLog.h"
#include "platform/KDImageResampler.h"
#include "platform/recompressPng.h"
#include "ui/KDLabelFactory.h"

namespace {

// Whole RGBA8888 or RGB888 rows of the image's size: the only pixels resizing and loading take.
bool hasSupportedPixels(const engine::Image* image) {
    if (image == nullptr || image->getWidth() <= 0 || image->getHeight() <= 0) return false;
    const size_t bytes = image->hasAlpha() ? 4 : 3;
    // The exact match turns away padded rows, 16-bit or compressed data, which would otherwise be
    // read at wrong offsets or past the end.
    return image->getDataLen() ==
           static_cast<size_t>(image->getWidth()) * static_cast<size_t>(image->getHeight()) * bytes;
}

// The pixels of a supported image as RGBA8888 (alpha 255 for RGB888), rows cut to `width` x `height`.
std::vector<unsigned char> rgbaPixels(const engine::Image* image, int width, int height) {
    const int bytes = image->hasAlpha() ? 4 : 3;
    const unsigned char* data = image->getData();
    std::vector<unsigned char> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        // The source steps by its full width and the output by the cut width, so a crop drops
        // columns on the right and rows at the bottom. The cut size must not exceed the image's.
        const unsigned char* row = data + static_cast<size_t>(y) * static_cast<size_t>(image->getWidth()) * bytes;
        unsigned char* out = rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
        for (int x = 0; x < width; ++x) {
            const unsigned char* pixel = row + static_cast<size_t>(x) * bytes;
            out[x * 4] = pixel[0];
            out[x * 4 + 1] = pixel[1];
            out[x * 4 + 2] = pixel[2];
            out[x * 4 + 3] = bytes == 4 ? pixel[3] : 255;
        }
    }
    return rgba;
}

// The caller passes its own __LINE__, so the log tells which check refused the picture.
void logUnsupportedFormat(int line) { KDLog("unsupported format (%s:L%d)", __FILE__, line); }

}  // namespace

// Takes over the vector without copying the pixels. The length isn't checked here, so it must
// already be width x height x 4.
KDImage* KDImage::fromRgba(std::vector<unsigned char> rgba, int width, int height) {
    auto* image = new KDImage();
    image->_data = std::move(rgba);
    image->_width = width;
    image->_height = height;
    image->_hasAlpha = true;
    image->_fileType = Format::RAW_DATA;
    return image;
}

KDImage* KDImage::createFilled(int width, int height, const engine::Color4B& color) {
    if (width <= 0 || height <= 0) return nullptr;
    // Widened before multiplying, since a product such as 50000 x 50000 doesn't fit a 32-bit int.
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<unsigned char> rgba;
    try {
        rgba.resize(pixels * 4);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    for (size_t i = 0; i < pixels; ++i) {
        rgba[i * 4] = color.r;
        rgba[i * 4 + 1] = color.g;
        rgba[i * 4 + 2] = color.b;
        rgba[i * 4 + 3] = color.a;
    }
    return fromRgba(std::move(rgba), width, height);
}

KDImage* KDImage::readImageFromFile(const std::string& path, bool dropCachedTexture, const engine::Size* maxSize) {
    // Done before decoding, so the cached texture is gone even when the load then fails.
    if (dropCachedTexture) engine::TextureCache::getInstance()->removeTextureForKey(path);
    auto* image = new KDImage();
    if (!image->initWithImageFile(path)) {
        KDLog("%s: cannot create an image from %s", "KDImage::readImageFromFile", path.c_str());
        image->release();
        return nullptr;
    }
    const int w = image->getWidth();
    const int h = image->getHeight();
    KDLog("readImageFromFile: w=%d h=%d", w, h);
    if (!hasSupportedPixels(image)) {
        logUnsupportedFormat(__LINE__);
        image->release();
        return nullptr;
    }
    if (maxSize && (w > maxSize->width || h > maxSize->height)) {
        const float limit = std::min(maxSize->width, maxSize->height);
        // Example: 800 x 600 with a limit of 400 x 300 gives m = 300, so rw = 300 and rh = 300 *
        // 600 / 800 = 225. A limit below 1 counts as 1, and long long keeps the products from
        // overflowing.
        const long long m = limit >= 1.0f ? static_cast<long long>(limit) : 1;
        int rw = w > h ? static_cast<int>(m) : static_cast<int>(m * w / h);
        int rh = w > h ? static_cast<int>(m * h / w) : static_cast<int>(m);
        // A very flat picture, such as 3000 x 1, would otherwise round to a height of 0.
        rw = std::max(rw, 1);
        rh = std::max(rh, 1);
        KDLog("readImageFromFile: rw=%d rh=%d", rw, rh);
        // When the resize yields nothing, the picture is still returned, at its full size.
        if (KDImage* resized = createResized(image, rw, rh)) {
            image->release();
            return resized;
        }
    }
    if (image->hasAlpha()) return image;
    KDImage* converted = fromRgba(rgbaPixels(image, w, h), w, h);
    image->release();
    return converted;
}

// Encodes first and copies the modules into `dark`, so that every encoder exception is caught
// before an image exists; the drawing after it needs no cleanup.
KDImage* KDImage::createQRCode(const std::string& text, int size, const engine::Color4B& foreground,
                               const engine::Color4B& background) {
    int modules = 0;
    std::vector<bool> dark;
    try {
        // Passing c_str() ends the encoded text at its first NUL.
        std::vector<qrcodegen::QrSegment> segments = qrcodegen::QrSegment::makeSegments(text.c_str());
        // Versions 1 to 40 let the encoder take the smallest that fits, -1 lets it choose the
        // mask, and the final true raises the error correction above LOW when that needs no larger
        // version. Text too long for version 40 throws.
        qrcodegen::QrCode code = qrcodegen::QrCode::encodeSegments(segments, qrcodegen::QrCode::Ecc::LOW, 1, 40, -1,
                                                                   true);
        modules = code.getSize();
        dark.resize(static_cast<size_t>(modules) * static_cast<size_t>(modules));
        for (int row = 0; row < modules; ++row) {
            for (int column = 0; column < modules; ++column) {
                dark[static_cast<size_t>(row) * static_cast<size_t>(modules) + static_cast<size_t>(column)] =
                    code.getModule(column, row);
            }
        }
    } catch (const std::exception& error) {
        KDLog("createQRCode: %s", error.what());
        return nullptr;
    }
    // `size` sets the scale, not the side of the picture: 40 gives modules of 5 pixels, and a code
    // of 21 modules then becomes (21 + 2) * 5 = 115 pixels wide.
    const int moduleSize = std::clamp(size / 8, 1, 100);
    const int side = (modules + 2) * moduleSize;
    KDImage* image = createFilled(side, side, background);
    if (!image) return nullptr;
    for (int row = 0; row < modules; ++row) {
        for (int column = 0; column < modules; ++column) {
            if (!dark[static_cast<size_t>(row) * static_cast<size_t>(modules) + static_cast<size_t>(column)]) continue;
            // The + 1 skips the border module, so module 0 starts at pixel moduleSize.
            for (int y = (row + 1) * moduleSize; y < (row + 2) * moduleSize; ++y) {
                for (int x = (column + 1) * moduleSize; x < (column + 2) * moduleSize; ++x) {
                    image->setPixel(x, y, foreground);
                }
            }
        }
    }
    // Matches the requested size rounded down to a multiple of 8, within the clamp: 45 gives 40.
    image->_fontSize = 8 * moduleSize;
    image->setColors(foreground, background);
    image->_text = text;
    return image;
}

KDImage* KDImage::createResized(const engine::Image* source, int width, int height) {
    if (!hasSupportedPixels(source)) {
        logUnsupportedFormat(__LINE__);
        return nullptr;
    }
    const int sw = source->getWidth();
    const int sh = source->getHeight();
    const int dw = std::max(width, 1);
    const int dh = std::max(height, 1);
    if (sw < dw || sh < dh) {
        KDLog("AREA_AVERAGE is only for down scale");
        return nullptr;
    }
    const auto start = std::chrono::steady_clock::now();
    // Example: 101 x 51 to 50 x 25 counts as halving, so only 100 x 50 source pixels are used and
    // each result pixel covers a whole 2 x 2 block. Without the cut, the odd column and row would
    // give fractional blocks. A side of 1 can't be halved, as 1 / 2 is 0 while dw is at least 1.
    const bool halving = dw == sw / 2 && dh == sh / 2;
    const int usedWidth = halving ? dw * 2 : sw;
    const int usedHeight = halving ? dh * 2 : sh;
    std::vector<unsigned char> rgba = rgbaPixels(source, usedWidth, usedHeight);
    std::vector<uint8_t> resized = KDImageResampler::resize(rgba.data(), usedWidth, usedHeight, dw, dh);
    if (resized.empty()) return nullptr;
    KDImage* image = fromRgba(std::move(resized), dw, dh);
    const long long elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - start).count();
    KDLog("resize %dx%d -> %dx%d took %lldms", sw, sh, dw, dh, elapsed);
    return image;
}

bool KDImage::halvePictureFile(const std::string& path, KDImageResampler* resampler) {
    bool stored = false;
    auto* picture = new KDImage();
    if (picture->initWithImageFile(path)) {
        if (KDImage* half = createResized(picture, picture->getWidth() / 2, picture->getHeight() / 2)) {
            // Reached only once the smaller picture exists, so a failed resize leaves both the
            // cached texture and the file alone.
            engine::TextureCache::getInstance()->removeTextureForKey(path);
            stored = half->saveToFile(path, false);
            // The result stays true whatever the recompression does, because the halved picture is
            // already stored.
            if (stored) recompressPng(path);
            half->release();
        }
    } else {
        KDLog("%s: cannot create an image from %s", "KDImage::halvePictureFile", path.c_str());
    }
    picture->release();
    if (resampler && resampler->completion) {
        // Moved out and cleared before the call, so the callback runs once and may set a new
        // completion on the same resampler without it being wiped afterwards. The resampler isn't
        // touched after the call either.
        std::function<void()> completion = std::move(resampler->completion);
        resampler->completion = nullptr;
        completion();
    }
    return stored;
}

engine::Texture2D* KDImage::createTexture() const {
    auto* texture = new engine::Texture2D();
    // The format must agree with the bytes per pixel in the data, hence the choice by alpha.
    const auto format = hasAlpha() ? engine::Texture2D::PixelFormat::RGBA8888 : engine::Texture2D::PixelFormat::RGB888;
    if (!texture->initWithData(getData(), getDataLen(), format, _width, _height,
                               engine::Size(static_cast<float>(_width), static_cast<float>(_height)))) {
        texture->release();
        return nullptr;
    }
    return texture;
}

engine::Node* KDImage::createSpriteWithText() const {
    engine::Node* node = engine::Node::create();
    node->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    engine::Texture2D* texture = createTexture();
    // Without a texture an empty sprite takes its place, so the caption is still laid out and
    // shown.
    engine::Sprite* sprite = texture ? engine::Sprite::createWithTexture(texture) : engine::Sprite::create();
    if (texture) texture->release();
    const float iw = sprite->getContentSize().width;
    const float ih = sprite->getContentSize().height;
    engine::Label* label = createSizedLabel(_text, _fontSize, engine::Size::ZERO, engine::TextHAlignment::LEFT,
                                            engine::TextVAlignment::TOP);
    // The content size ignores the label's own scale, so it's multiplied in to get the size on
    // screen.
    const float lw = label->getContentSize().width * label->getScaleX();
    const float lh = label->getContentSize().height * label->getScaleY();
    // The 10 is the gap between picture and caption. Example: a picture 115 high and a caption 20
    // high give 145; the sprite's centre is at 87.5 and its lower edge at 30, while the caption
    // fills 0 to 20.
    node->setContentSize(engine::Size(std::max(lw, iw), ih + lh + 10));
    const engine::Size& size = node->getContentSize();
    sprite->setPosition(engine::Vec2(size.width / 2, size.height - ih / 2));
    label->setPosition(engine::Vec2(size.width / 2, lh / 2));
    label->setColor(engine::Color3B(_foreground.r, _foreground.g, _foreground.b));
    node->addChild(sprite);
    node->addChild(label);
    return node;
}

KDImage* KDImage::createCopy() const {
    if (!hasSupportedPixels(this)) return nullptr;
    try {
        KDImage* copy = fromRgba(rgbaPixels(this, _width, _height), _width, _height);
        // fromRgba sets only pixels, size and format, so the caption fields are carried over one
        // by one.
        copy->_fontSize = _fontSize;
        copy->_foreground = _foreground;
        copy->_background = _background;
        copy->_text = _text;
        return copy;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

engine::Color4B KDImage::getPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= _width || y >= _height) return engine::Color4B();
    const size_t bytes = _hasAlpha ? 4 : 3;
    const unsigned char* pixel =
        _data.data() + (static_cast<size_t>(y) * static_cast<size_t>(_width) + static_cast<size_t>(x)) * bytes;
    return engine::Color4B(pixel[0], pixel[1], pixel[2], bytes == 4 ? pixel[3] : 255);
}

void KDImage::setPixel(int x, int y, const engine::Color4B& color) {
    // Points outside are ignored, so drawing loops may run over the edge.
    if (x < 0 || y < 0 || x >= _width || y >= _height) return;
    const size_t bytes = _hasAlpha ? 4 : 3;
    unsigned char* pixel =
        _data.data() + (static_cast<size_t>(y) * static_cast<size_t>(_width) + static_cast<size_t>(x)) * bytes;
    pixel[0] = color.r;
    pixel[1] = color.g;
    pixel[2] = color.b;
    // An RGB picture has no fourth byte; writing one would change the next pixel's red.
    if (bytes == 4) pixel[3] = color.a;
}

void KDImage::setColors(const engine::Color4B& foreground, const engine::Color4B& background) {
    _foreground = foreground;
    _background = background;
}

KDImage* createQrCodeImage(const std::string& text, int32_t size, const engine::Color4B& foreground,
                           const engine::Color4B& background) {
    if (!isQrcodeRef(text)) return nullptr;
    return KDImage::createQRCode(qrcodeRefText(text), size, foreground, background);
}

// Draws the bars as full-height columns, with no border added here, and stores the digits as the
// caption.
KDImage* createBarcodeImage(const std::string& text, int32_t size, const engine::Color4B& foreground,
                            const engine::Color4B& background) {
    std::string digits = barcodeDigits(text);
    if (digits.empty()) return nullptr;
    std::vector<bool> modules = ean13Modules(digits);
    // Example: size 36 gives bars 3 pixels wide; 95 modules then make a picture 285 wide and 0.4 *
    // 285 = 114 high. An empty module list gives width 0, which createFilled answers with null.
    int moduleWidth = std::clamp(size / 12, 1, 100);
    int width = static_cast<int>(modules.size()) * moduleWidth;
    int height = static_cast<int>(0.4 * width);
    KDImage* image = KDImage::createFilled(width, height, background);
    if (!image) return nullptr;
    for (int x = 0; x < width; ++x) {
        // Dividing by the bar width maps each column to its module: with width 3, columns 0 to 2
        // belong to module 0. The index stays in range because width is the module count times
        // that width.
        if (!modules[static_cast<size_t>(x / moduleWidth)]) continue;
        for (int y = 0; y < height; ++y) image->setPixel(x, y, foreground);
    }
    image->setText(digits);
    image->setFontSize(12 * moduleWidth);
    image->setColors(foreground, background);
    return image;
}
