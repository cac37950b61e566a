// KDResizeDelegate: how a host tells a panel that its area changed size; the panel resizes itself and
// lays its content out again. Panels and editor layers implement it; the default does nothing.
// Main thread only.
#pragma once

namespace engine {
class Size;
}

class KDResizeDelegate {
public:
    virtual ~KDResizeDelegate() = default;
    virtual void onResize(const engine::Size& /*size*/) {}
};
