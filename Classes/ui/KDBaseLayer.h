// KDBaseLayer: the base of the panels that a screen puts into its content area (the home selectors, the
// home tabs' header). A panel is handed the frame layer and the content layer of the screen that hosts it
// and answers them to whatever it hosts, so that its dialogs open on the screen's frame. It adds itself to
// the content layer when initialised. Owned by that content layer; main thread only.
#pragma once
#include "ui/KDBaseLayerDelegate.h"
#include "ui/KDResizableLayer.h"

class KDBaseLayer : public KDResizableLayer, public KDBaseLayerDelegate {
public:
    // Sizes the panel, anchors it at its lower-left corner at (0, 0) and adds it to the content layer.
    virtual bool initWithSize(const engine::Size& size);

    engine::Node* getContentLayer() override { return contentLayer; }
    engine::Node* getFrameLayer() override { return frameLayer; }

protected:
    // Neither layer is retained: both belong to the host screen, which outlives its panels.
    KDBaseLayer(engine::Node* frameLayer, engine::Node* contentLayer);

    engine::Node* frameLayer;
    engine::Node* contentLayer;
};
