// ClippingLayer: a layer that shows its children only inside its own rectangle (scissor in world
// points), cut by the rectangles of enclosing clipping layers, and records the rectangle it clipped to
// in the last frame drawn (touch tests read it). The rectangle is the parent's world mapping of
// (position, position + content size x scale); no anchor offset. Clipping can be switched off (e.g.
// while a capture renders the layer into a texture): the layer then draws as a plain layer and the
// recorded rectangle keeps its last value. Headless traversals record the rectangle too.
// Create with `new`, init(), autorelease. Main thread only.
#pragma once
#include "engine/2d/Layer.h"

namespace engine {

class ClippingLayer : public Layer {
public:
    ClippingLayer() = default;

    void setClippingEnabled(bool enabled) { _clippingEnabled = enabled; }
    bool isClippingEnabled() const { return _clippingEnabled; }
    const Rect& getClipRect() const { return _clipRect; }   // world points; zero until the first frame

    void visit(Renderer* renderer, const AffineTransform& parentTransform, uint32_t parentFlags) override;

private:
    Rect _clipRect;
    bool _clippingEnabled = true;
};

}  // namespace engine
