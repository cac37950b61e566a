/*
 * Turns a rectangle of a texture into one or two quads for the renderer. The init methods all end
 * in the rect overload of initWithTexture(), which sets the texture and then the rect;
 * setSpriteFrame() adds the untrimmed size and the offset on top. At draw time draw() derives the
 * passes from the brightness, and drawGeometry() builds the vertices from _rect, _offsetPosition
 * and the flip flags. The sprite holds one reference to its texture, swapped in setTexture() and
 * dropped in the destructor.
 */
#include "engine/2d/Sprite.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/textures/SpriteFrame.h"
#include "engine/textures/SpriteFrameCache.h"
#include "engine/textures/Texture2D.h"
#include "engine/textures/TextureCache.h"

namespace engine {

namespace {

// Owns the new sprite until init succeeds: a failed init deletes it and yields null, a successful
// one autoreleases it, so a caller that keeps the pointer must retain it.
template <typename Init>
Sprite* make(Sprite* sprite, Init init) {
    if (!init(sprite)) {
        delete sprite;
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

// Rounds to the nearest value instead of truncating: 255 at factor 0.5 is 127.5 and becomes 128.
// The clamp keeps the narrowing cast from wrapping.
uint8_t scaled(uint8_t channel, float factor) {
    return uint8_t(std::clamp(std::lround(channel * factor), 0L, 255L));
}

}  // namespace

Sprite::Sprite() = default;

Sprite::~Sprite() {
    if (_texture) _texture->release();
}

Sprite* Sprite::create() {
    return make(new Sprite(), [](Sprite* s) { return s->init(); });
}

Sprite* Sprite::create(const std::string& filename) {
    return make(new Sprite(), [&](Sprite* s) { return s->initWithFile(filename); });
}

Sprite* Sprite::create(const std::string& filename, const Rect& rect) {
    Texture2D* texture = TextureCache::getInstance()->addImage(filename);
    // The rect overload accepts a null texture, so without this test a failed load would yield a
    // plain coloured box.
    if (!texture) return nullptr;
    return createWithTexture(texture, rect);
}

Sprite* Sprite::createWithTexture(Texture2D* texture) {
    return make(new Sprite(), [&](Sprite* s) { return s->initWithTexture(texture); });
}

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    return make(new Sprite(), [&](Sprite* s) { return s->initWithTexture(texture, rect, rotated); });
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    return make(new Sprite(), [&](Sprite* s) { return s->initWithSpriteFrame(frame); });
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& name) {
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    return frame ? createWithSpriteFrame(frame) : nullptr;
}

// Uses the rect overload because the one-argument overload refuses a null texture.
bool Sprite::init() { return initWithTexture(nullptr, Rect::ZERO); }

bool Sprite::initWithTexture(Texture2D* texture) {
    if (!texture) return false;
    return initWithTexture(texture, Rect(Vec2::ZERO, texture->getContentSize()));
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    _flippedX = _flippedY = false;
    setTexture(texture);
    setTextureRect(rect, rotated, rect.size);
    return true;
}

bool Sprite::initWithSpriteFrame(SpriteFrame* frame) {
    if (!frame) return false;
    if (!initWithTexture(frame->getTexture(), frame->getRect(), frame->isRotated())) return false;
    // The init above took the bare rect size as content size and a zero offset; this call replaces
    // both with the frame's own values.
    setSpriteFrame(frame);
    return true;
}

bool Sprite::initWithFile(const std::string& filename) {
    Texture2D* texture = TextureCache::getInstance()->addImage(filename);
    return texture && initWithTexture(texture);
}

void Sprite::setTexture(Texture2D* texture) {
    // Setting the same texture again leaves its reference count alone.
    if (texture == _texture) return;
    if (texture) texture->retain();
    if (_texture) _texture->release();
    _texture = texture;
}

void Sprite::setTexture(const std::string& filename) {
    Texture2D* texture = TextureCache::getInstance()->addImage(filename);
    // A failed load keeps the current texture and rect.
    if (!texture) return;
    setTexture(texture);
    setTextureRect(Rect(Vec2::ZERO, texture->getContentSize()));
}

void Sprite::setTextureRect(const Rect& rect) { setTextureRect(rect, false, rect.size); }

void Sprite::setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize) {
    _rect = rect;
    _rectRotated = rotated;
    // Clears the offset of an earlier trimmed frame, so setSpriteFrame() has to write its own
    // after this call.
    _offsetPosition = Vec2::ZERO;
    setContentSize(untrimmedSize);
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    if (!frame) return;
    setTexture(frame->getTexture());
    setTextureRect(frame->getRect(), frame->isRotated(), frame->getOriginalSize());
    // A trimmed frame sits inside its original size, shifted by the frame's offset from the centre.
    const Size& original = frame->getOriginalSize();
    // With an original size of 100x80, a rect of 60x40 and an offset of (5, -10), this gives (20 +
    // 5, 20 - 10) = (25, 10), so the quad covers x 25..85 and y 10..50 of the content box.
    _offsetPosition = Vec2((original.width - _rect.size.width) / 2.0f + frame->getOffset().x,
                           (original.height - _rect.size.height) / 2.0f + frame->getOffset().y);
}

void Sprite::setSpriteFrame(const std::string& frameName) {
    // An unknown name arrives as a null frame, which the overload ignores, so the sprite keeps its
    // picture.
    setSpriteFrame(SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName));
}

SpriteFrame* Sprite::getSpriteFrame() const {
    if (!_texture) return nullptr;
    return SpriteFrame::createWithTexture(_texture, _rect, _rectRotated, Vec2::ZERO, _contentSize);
}

// Out-of-range values are clamped, so 3 is stored as 2. The flag stays set when the brightness
// returns to 1, which is why draw() tests the value too.
void Sprite::setBrightness(float brightness) {
    _brightness = std::clamp(brightness, 0.0f, 2.0f);
    _hasBrightness = true;
}

void Sprite::drawGeometry(Renderer* renderer, const AffineTransform& transform, const Color4B& color,
                          BlendMode blend) {
    // Vertices 0 and 1 lie on the y0 edge, 2 and 3 on the y1 edge; the two triangles share the
    // diagonal from 1 to 2.
    static const int QUAD[6] = {0, 1, 2, 2, 1, 3};
    const float x0 = _offsetPosition.x, y0 = _offsetPosition.y;
    const float x1 = x0 + _rect.size.width, y1 = y0 + _rect.size.height;
    float u0 = 0, u1 = 1, vTop = 0, vBottom = 1;
    if (_texture && _texture->getPixelsWide() > 0 && _texture->getPixelsHigh() > 0) {
        const float w = float(_texture->getPixelsWide()), h = float(_texture->getPixelsHigh());
        // Texture pixels become 0..1 coordinates: a rect at x 32, 64 wide, in a texture 256 pixels
        // wide gives u0 = 0.125 and u1 = 0.375.
        u0 = _rect.getMinX() / w;
        u1 = _rect.getMaxX() / w;
        vTop = _rect.getMinY() / h;
        vBottom = _rect.getMaxY() / h;
    }
    // Mirroring swaps texture coordinates only, so the corners of the quad stay where they are.
    if (_flippedX) std::swap(u0, u1);
    if (_flippedY) std::swap(vTop, vBottom);
    const Renderer::Vertex quad[4] = {{transform.apply(Vec2(x0, y0)), color, Vec2(u0, vBottom)},
                                      {transform.apply(Vec2(x1, y0)), color, Vec2(u1, vBottom)},
                                      {transform.apply(Vec2(x0, y1)), color, Vec2(u0, vTop)},
                                      {transform.apply(Vec2(x1, y1)), color, Vec2(u1, vTop)}};
    renderer->drawTriangles(_texture, quad, 4, QUAD, 6, blend);
}

// Splits the brightness over the passes. At 0.5 a channel of 200 is drawn once as 100; at 1.5 it
// is drawn as 200 and then as 100 additively. Both passes use the same opacity, and an empty rect
// draws nothing.
void Sprite::draw(Renderer* renderer, const AffineTransform& transform, uint32_t) {
    if (!renderer || _rect.size.width <= 0.0f || _rect.size.height <= 0.0f) return;
    const bool brightened = _hasBrightness && std::fabs(_brightness - 1.0f) > FLT_EPSILON;
    const float multiply = brightened ? std::min(_brightness, 1.0f) : 1.0f;
    drawGeometry(renderer, transform,
                 Color4B(scaled(_displayedColor.r, multiply), scaled(_displayedColor.g, multiply),
                         scaled(_displayedColor.b, multiply), _displayedOpacity),
                 _blend);
    if (brightened && _brightness > 1.0f) {
        const float extra = _brightness - 1.0f;
        drawGeometry(renderer, transform,
                     Color4B(scaled(_displayedColor.r, extra), scaled(_displayedColor.g, extra),
                             scaled(_displayedColor.b, extra), _displayedOpacity),
                     BlendMode::ADDITIVE);
    }
}

}  // namespace engine
