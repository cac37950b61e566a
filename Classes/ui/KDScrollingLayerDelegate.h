// KDScrollingLayerDelegate: what the owner of a KDScrollingLayer is told (the content moved, the pull
// tab resized the layer) and how it may take a touch sequence for itself (dragging an item out of a
// list, drawing on a canvas). Every operation does nothing by default; the layer keeps a plain,
// non-owning pointer. Main thread only.
#pragma once

class KDScrollingLayer;

namespace engine {
class Touch;
}

class KDScrollingLayerDelegate {
public:
    virtual ~KDScrollingLayerDelegate() = default;
    // The pull tab changed the layer's width.
    virtual void onScrollingLayerResized(KDScrollingLayer* /*layer*/) {}
    // The container moved (drag, inertia, spring back, end of an animated scroll or zoom).
    virtual void onScrollingLayerScrolled(KDScrollingLayer* /*layer*/) {}
    // A first touch began on the content; true takes the touch and the layer does not scroll.
    virtual bool onScrollingLayerTouchBegan(KDScrollingLayer* /*layer*/, engine::Touch* /*touch*/) { return false; }
    // Another touch began while the delegate holds the first; true ends the handling of that event.
    virtual bool onScrollingLayerExtraTouchBegan(KDScrollingLayer* /*layer*/, engine::Touch* /*touch*/) {
        return false;
    }
    // The first touch moved; true makes the delegate the holder of the sequence from now on.
    virtual bool onScrollingLayerTouchMoved(KDScrollingLayer* /*layer*/, engine::Touch* /*touch*/) { return false; }
    // The first touch ended or was cancelled; true means no fling.
    virtual bool onScrollingLayerTouchEnded(KDScrollingLayer* /*layer*/, engine::Touch* /*touch*/) { return false; }
};
