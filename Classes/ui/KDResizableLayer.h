// KDResizableLayer: an engine layer that its host can resize through KDResizeDelegate; the base of the
// screens' panels, the tab pages and the asset editors' layers. Owned by its parent node; main thread only.
#pragma once
#include "engine/2d/Layer.h"
#include "ui/KDResizeDelegate.h"

class KDResizableLayer : public engine::Layer, public KDResizeDelegate {
protected:
    KDResizableLayer() = default;
};
