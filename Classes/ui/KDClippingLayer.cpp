/*
 * Tells whether a world point shows through the clipping around a node, by climbing from the node
 * to its root.
 */
#include "ui/KDClippingLayer.h"

bool KDClippingLayer::isPointVisible(const engine::Vec2& worldPoint) const {
    return getClipRect().containsPoint(worldPoint);
}

bool KDClippingLayer::isVisibleThroughClipping(const engine::Node* node, const engine::Vec2& worldPoint) {
    for (const engine::Node* current = node; current; current = current->getParent()) {
        const auto* clipping = dynamic_cast<const engine::ClippingLayer*>(current);
        // One enabled layer that excludes the point is enough to refuse it.
        if (clipping && clipping->isClippingEnabled() && !clipping->getClipRect().containsPoint(worldPoint)) {
            return false;
        }
    }
    return true;
}
