/*
 * Redirects drawing into an offscreen texture and shows that texture through a sprite of the same
 * size. begin pushes the texture as the renderer's target and end pops it, with _began recording
 * whether a push is outstanding. clear and newImage work inside such a pair or open and close one
 * themselves, and saveToFile postpones newImage until after the frame.
 */
#include "engine/2d/RenderTexture.h"

#include <algorithm>

#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Renderer.h"
#include "engine/textures/Texture2D.h"

namespace engine {

namespace {

uint8_t byte(float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// Larger targets are refused rather than allocated.
constexpr int MAX_SIDE = 8192;

}  // namespace

RenderTexture* RenderTexture::create(int width, int height) {
    auto* rt = new RenderTexture();
    if (!rt->initWithWidthAndHeight(width, height)) {
        delete rt;
        return nullptr;
    }
    rt->autorelease();
    return rt;
}

bool RenderTexture::initWithWidthAndHeight(int width, int height) {
    if (!Node::init() || width <= 0 || height <= 0 || width > MAX_SIDE || height > MAX_SIDE) return false;
    setContentSize(Size(float(width), float(height)));
    _texture = new Texture2D();
    Renderer* renderer = Renderer::getCurrent();
    if (renderer && !_texture->initAsRenderTarget(renderer->getSDLRenderer(), width, height,
                                                  Size(float(width), float(height)))) {
        // The half-built object is cleaned up by create, whose delete runs the destructor and
        // releases _texture; _sprite is still null then.
        return false;
    }
    _sprite = Sprite::createWithTexture(_texture, Rect(0, 0, float(width), float(height)));
    if (!_sprite) {
        // An untextured target (no renderer): the sprite keeps the size and draws nothing.
        _sprite = Sprite::create();
        _sprite->setTextureRect(Rect(0, 0, float(width), float(height)));
        _sprite->setOpacity(0);
    }
    // The sprite is not added as a child, so this reference is what keeps it alive past its
    // autorelease.
    _sprite->retain();
    _sprite->setFlippedY(true);
    return true;
}

RenderTexture::~RenderTexture() {
    // The target has to be popped before the texture it refers to is released.
    if (_began) end();
    if (_sprite) _sprite->release();
    if (_texture) _texture->release();
}

void RenderTexture::begin() {
    Renderer* renderer = Renderer::getCurrent();
    if (_began || !renderer) return;
    // Keeps the result of the push, so that after a refused push end does not pop somebody else's
    // target. A second begin is ignored, and the first end closes the pair.
    _began = renderer->pushTarget(_texture);
}

void RenderTexture::beginWithClear(float r, float g, float b, float a) {
    begin();
    if (_began) Renderer::getCurrent()->clear(Color4B(byte(r), byte(g), byte(b), byte(a)));
}

void RenderTexture::end() {
    if (!_began) return;
    _began = false;
    if (Renderer* renderer = Renderer::getCurrent()) renderer->popTarget();
}

void RenderTexture::clear(float r, float g, float b, float a) {
    // Remembers whether the caller had already begun; only a target opened here is closed again,
    // so clearing in mid-drawing does not cut the caller's pair short.
    const bool wasBegun = _began;
    beginWithClear(r, g, b, a);
    if (!wasBegun) end();
}

Image* RenderTexture::newImage() {
    Renderer* renderer = Renderer::getCurrent();
    if (!renderer) return nullptr;
    const bool wasBegun = _began;
    if (!wasBegun) begin();
    if (!_began) return nullptr;
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    bool read = renderer->readPixels(pixels, width, height);
    // Closes the target before the result is examined, so a failed read also leaves the target
    // stack balanced.
    if (!wasBegun) end();
    if (!read) return nullptr;
    auto* image = new Image();
    if (!image->initWithRawData(pixels.data(), pixels.size(), width, height, 8, false)) {
        image->release();
        return nullptr;
    }
    return image;
}

bool RenderTexture::saveToFile(const std::string& fileName, Image::Format format, bool isRGBA,
                               std::function<void(RenderTexture*, const std::string&)> callback) {
    if (fileName.empty() || (format != Image::Format::PNG && format != Image::Format::JPG)) return false;
    FileUtils* files = FileUtils::getInstance();
    std::string path = files->isAbsolutePath(fileName) ? fileName : files->getWritablePath() + fileName;
    // Holds the texture until the postponed work has run, even if its owner drops it meanwhile.
    // The matching release comes last because it may destroy this object.
    retain();
    Director::getInstance()->runAfterFrame([this, path, format, isRGBA, callback] {
        Image* image = newImage();
        // The second argument is false only for a PNG with isRGBA; a JPG gets true whatever isRGBA
        // says.
        bool saved = image && image->saveToFile(path, !(isRGBA && format == Image::Format::PNG));
        if (image) image->release();
        if (!saved) log("RenderTexture: could not save \"%s\"", path.c_str());
        if (callback) callback(this, path);
        release();
    });
    return true;
}

void RenderTexture::visit(Renderer* renderer, const AffineTransform& parentTransform, uint32_t parentFlags) {
    if (!_visible) return;
    // Replaces the usual traversal: only the sprite is visited, so children added to this node are
    // not drawn by it.
    AffineTransform transform = getNodeToParentTransform().concat(parentTransform);
    _sprite->visit(renderer, transform, parentFlags);
}

}  // namespace engine
