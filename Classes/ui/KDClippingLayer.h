// KDClippingLayer: the program's clipping layer, the base of the scrolling layer and the stage. It shows
// its children only inside its rectangle cut by the rectangles of enclosing clipping layers, and keeps
// the part that was visible in the last frame drawn (getClipRect, world points) so that touches on parts
// scrolled or clipped out of view are refused. Build with new, init() and autorelease; it is drawn only as
// a child of another node. Main thread only.
#pragma once
#include "engine/2d/ClippingLayer.h"

class KDClippingLayer : public engine::ClippingLayer {
public:
    KDClippingLayer() = default;

    // Whether a world point lay in the visible rectangle of the last frame (edges included).
    bool isPointVisible(const engine::Vec2& worldPoint) const;
    // Whether a world point lies inside every clipping layer that encloses `node` (the node itself
    // included when it is one): the test of widgets that sit inside scrolled or clipped areas.
    static bool isVisibleThroughClipping(const engine::Node* node, const engine::Vec2& worldPoint);
};
