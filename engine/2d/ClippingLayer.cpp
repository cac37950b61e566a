/*
 * Clips a layer's drawing by narrowing the scissor around the base class visit. The scissor state
 * in force is read first, the new rectangle is cut against it, and the old state is put back
 * afterwards. With a null renderer the same steps run on a file-wide record instead.
 */
#include "engine/2d/ClippingLayer.h"

#include "engine/renderer/Renderer.h"

namespace engine {

namespace {

// Scissor state of traversals without a renderer, so nested layers record the same rectangles.
struct HeadlessScissor {
    bool enabled = false;
    Rect rect;
} g_headless;

bool scissorEnabled(Renderer* renderer) { return renderer ? renderer->isScissorEnabled() : g_headless.enabled; }

Rect scissorRect(Renderer* renderer) { return renderer ? renderer->getScissorRect() : g_headless.rect; }

void setScissor(Renderer* renderer, bool enabled, const Rect& rect) {
    if (renderer) {
        renderer->setScissor(enabled, rect);
    } else {
        g_headless.enabled = enabled;
        g_headless.rect = rect;
    }
}

}  // namespace

void ClippingLayer::visit(Renderer* renderer, const AffineTransform& parentTransform, uint32_t parentFlags) {
    if (!_clippingEnabled || !_visible) {
        Layer::visit(renderer, parentTransform, parentFlags);
        return;
    }
    const bool wasEnabled = scissorEnabled(renderer);
    const Rect saved = scissorRect(renderer);
    Vec2 lowerLeft = parentTransform.apply(_position);
    // With an identity parent transform, position (10, 20), content 100 x 50 and scale 2, the
    // corners are (10, 20) and (210, 120): a 200 x 100 rectangle before the cut.
    Vec2 upperRight = parentTransform.apply(
        _position + Vec2(_contentSize.width * getScale(), _contentSize.height * getScale()));
    _clipRect = Renderer::intersectClip(Rect(lowerLeft, Size(upperRight.x - lowerLeft.x, upperRight.y - lowerLeft.y)),
                                        wasEnabled, saved);
    setScissor(renderer, true, _clipRect);
    Layer::visit(renderer, parentTransform, parentFlags);
    setScissor(renderer, wasEnabled, wasEnabled ? saved : Rect::ZERO);
}

}  // namespace engine
