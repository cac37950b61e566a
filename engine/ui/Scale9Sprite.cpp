/*
 * Builds sprites that draw one texture frame as a grid of nine quads. The factories funnel into
 * createWithSpriteFrame, which hands back an autoreleased sprite, or null when the texture or
 * frame is missing or initialisation fails. Drawing recomputes the grid from the current frame
 * rect, content size and cap insets on each call, so a change to any of them needs no rebuild
 * step.
 */
#include "engine/ui/Scale9Sprite.h"

#include <algorithm>

#include "engine/textures/SpriteFrame.h"
#include "engine/textures/SpriteFrameCache.h"
#include "engine/textures/Texture2D.h"
#include "engine/textures/TextureCache.h"

namespace engine {
namespace ui {

Scale9Sprite* Scale9Sprite::create() {
    auto* sprite = new Scale9Sprite();
    if (!sprite->init()) {
        delete sprite;
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

Scale9Sprite* Scale9Sprite::create(const std::string& file, const Rect& rect, const Rect& capInsets) {
    Texture2D* texture = TextureCache::getInstance()->addImage(file);
    if (!texture) return nullptr;
    // A rect without area selects the whole texture.
    Rect frameRect = rect.size.width > 0 && rect.size.height > 0 ? rect : Rect(Vec2::ZERO, texture->getContentSize());
    return createWithSpriteFrame(SpriteFrame::createWithTexture(texture, frameRect), capInsets);
}

Scale9Sprite* Scale9Sprite::create(const Rect& capInsets, const std::string& file) {
    return create(file, Rect::ZERO, capInsets);
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets) {
    if (!frame) return nullptr;
    auto* sprite = new Scale9Sprite();
    if (!sprite->initWithSpriteFrame(frame, capInsets)) {
        delete sprite;
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrameName(const std::string& name, const Rect& capInsets) {
    return createWithSpriteFrame(SpriteFrameCache::getInstance()->getSpriteFrameByName(name), capInsets);
}

bool Scale9Sprite::initWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets) {
    // The qualified call matters: an unqualified one-argument call would reach this class's
    // override, which calls back here and would recurse without end.
    if (!Sprite::initWithSpriteFrame(frame)) return false;
    _capInsets = capInsets;
    return true;
}

void Scale9Sprite::drawGeometry(Renderer* renderer, const AffineTransform& transform, const Color4B& color,
                                BlendMode blend) {
    const float fw = _rect.size.width, fh = _rect.size.height;
    const float w = _contentSize.width, h = _contentSize.height;
    if (fw <= 0 || fh <= 0 || w <= 0 || h <= 0) return;
    Rect insets = _capInsets;
    // One non-positive dimension discards the whole rect, its x and y included. A frame 30 wide
    // then gets caps of 10 on the left and right.
    if (insets.size.width <= 0 || insets.size.height <= 0) insets = Rect(fw / 3, fh / 3, fw / 3, fh / 3);
    // Caps in texture pixels: left, right, top, bottom.
    float left = std::clamp(insets.getMinX(), 0.0f, fw), right = std::clamp(fw - insets.getMaxX(), 0.0f, fw - left);
    // The second cap gets at most what the first leaves, so the pair never exceeds the frame. With
    // fh 30 and insets y 20, height 20, top is 20 and bottom clamps from -10 to 0.
    float top = std::clamp(insets.getMinY(), 0.0f, fh), bottom = std::clamp(fh - insets.getMaxY(), 0.0f, fh - top);
    // Caps of 10 and 10 in a width of 10 give 0.5, so xs becomes 0, 5, 5, 10 and the centre column
    // has no width.
    const float shrinkX = left + right > w ? w / (left + right) : 1.0f;
    const float shrinkY = top + bottom > h ? h / (top + bottom) : 1.0f;
    const float xs[4] = {0, left * shrinkX, w - right * shrinkX, w};
    const float ys[4] = {0, bottom * shrinkY, h - top * shrinkY, h};   // node space, bottom up
    float us[4] = {_rect.getMinX(), _rect.getMinX() + left, _rect.getMaxX() - right, _rect.getMaxX()};
    // Texture v grows downward while ys grows upward, so the list starts at the frame's bottom
    // edge.
    float vs[4] = {_rect.getMaxY(), _rect.getMaxY() - bottom, _rect.getMinY() + top, _rect.getMinY()};
    // Where a side has no cap the stretched centre reaches the frame's edge: sampled there, a linear filter
    // blends in the sheet's neighbouring (transparent) pixels and the panel fades out along that side.
    // Half a pixel in keeps every sample inside the frame.
    if (left <= 0) us[0] = us[1] = _rect.getMinX() + 0.5f;
    if (right <= 0) us[2] = us[3] = _rect.getMaxX() - 0.5f;
    if (top <= 0) vs[2] = vs[3] = _rect.getMinY() + 0.5f;
    if (bottom <= 0) vs[0] = vs[1] = _rect.getMaxY() - 0.5f;
    const float tw = _texture ? float(_texture->getPixelsWide()) : 1.0f;
    const float th = _texture ? float(_texture->getPixelsHigh()) : 1.0f;
    // Normalising comes last because the half-pixel offsets above are in pixels.
    for (float& u : us) u /= tw;
    for (float& v : vs) v /= th;
    // Reversing only after the edge adjustments keeps index 0 meaning the left or bottom side
    // there.
    if (_flippedX) std::reverse(std::begin(us), std::end(us));
    if (_flippedY) std::reverse(std::begin(vs), std::end(vs));

    Renderer::Vertex vertices[16];
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            vertices[row * 4 + col] = {transform.apply(Vec2(xs[col], ys[row])), color, Vec2(us[col], vs[row])};
        }
    }
    // Nine quads of two triangles take 54 indices.
    int indices[54];
    int n = 0;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // Row 1, column 2 gives bl 6, br 7, tl 10, tr 11, hence triangles 6, 7, 10 and 10, 7,
            // 11.
            int bl = row * 4 + col, br = bl + 1, tl = bl + 4, tr = tl + 1;
            for (int i : {bl, br, tl, tl, br, tr}) indices[n++] = i;
        }
    }
    renderer->drawTriangles(_texture, vertices, 16, indices, n, blend);
}

}  // namespace ui
}  // namespace engine
