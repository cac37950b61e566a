/*
 * Draws through a software renderer and turns its last frame into bytes a test can probe, save or
 * compare. grab() fills _pixels together with the size, and the later reads work on that copy, so
 * a new frame shows up only after another grab(). Before the first grab() the size is zero: pixel
 * reads give a default colour, and writing or matching a file returns false.
 */
#include "engine/testing/SceneCapture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/renderer/Renderer.h"
#include "engine/textures/Image.h"
#include "engine/textures/SpriteFrameCache.h"
#include "engine/textures/TextureCache.h"

namespace engine {

SceneCapture::SceneCapture(int pixelWidth, int pixelHeight, const Size& designSize)
    : _renderer(Renderer::createSoftware(pixelWidth, pixelHeight)) {
    if (!_renderer) return;
    // The smaller ratio keeps the whole design area in view, and the rest is split into equal
    // margins. For 1600x900 pixels and an 800x431 design, min(2, 2.088) = 2 leaves 0 at the sides
    // and (900 - 862) / 2 = 19 vertically.
    float scale = std::min(pixelWidth / designSize.width, pixelHeight / designSize.height);
    _renderer->setViewport(designSize, scale, scale, (pixelWidth - designSize.width * scale) / 2.0f,
                           (pixelHeight - designSize.height * scale) / 2.0f);
    _renderer->installAsDirectorRenderHook();
}

SceneCapture::~SceneCapture() {
    // Frames retain their textures, so the frame cache goes before the texture cache; the renderer
    // goes last.
    SpriteFrameCache::destroyInstance();
    TextureCache::destroyInstance();
    _renderer.reset();
}

bool SceneCapture::grab() {
    return _renderer && _renderer->readPixels(_pixels, _width, _height);
}

Color4B SceneCapture::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= _width || y >= _height) return Color4B();
    const uint8_t* p = _pixels.data() + (size_t(y) * _width + x) * 4;
    return Color4B(p[0], p[1], p[2], p[3]);
}

Color4B SceneCapture::pixelAtPoint(const Vec2& designPoint) const {
    if (!_renderer) return Color4B();
    Vec2 pixel = _renderer->pointToPixel(designPoint);
    // floor takes -0.5 to -1, which pixelAt rejects; a bare cast would give 0, a pixel inside.
    return pixelAt(int(std::floor(pixel.x)), int(std::floor(pixel.y)));
}

bool SceneCapture::writePNG(const std::string& path) const {
    Image image;
    return image.initWithRawData(_pixels.data(), _pixels.size(), _width, _height, 8) && image.saveToFile(path, false);
}

int SceneCapture::maxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // One more than two bytes can differ, so a size mismatch fails every tolerance up to 255.
    if (a.size() != b.size()) return 256;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

bool SceneCapture::matchesFile(const std::string& path, int tolerance) const {
    Image image;
    if (!image.initWithImageFile(path) || image.getWidth() != _width || image.getHeight() != _height) return false;
    std::vector<uint8_t> other(image.getData(), image.getData() + image.getDataLen());
    // An RGB file is widened to four bytes a pixel, alpha 255, to line up with the grabbed RGBA.
    if (!image.hasAlpha()) {
        other.clear();
        for (size_t i = 0; i + 2 < image.getDataLen(); i += 3) {
            other.insert(other.end(), {image.getData()[i], image.getData()[i + 1], image.getData()[i + 2], 255});
        }
    }
    return maxDifference(_pixels, other) <= tolerance;
}

bool SceneCapture::near(const Color4B& a, const Color4B& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

}  // namespace engine
