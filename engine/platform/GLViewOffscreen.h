// GLViewOffscreen: a view without a window for tests and tools. It draws into the software renderer
// at the frame size the caller sets; resize() behaves like the user resizing a window (design re-fit,
// then EVENT_WINDOW_RESIZED). There are no platform events: tests inject input with InputInjector.
#pragma once
#include "engine/platform/GLView.h"

namespace engine {

class GLViewOffscreen : public GLView {
public:
    static GLViewOffscreen* create(const Size& frameSize);   // autoreleased; null on failure

    void pollEvents() override {}
    void swapBuffers() override;
    bool resize(const Size& frameSize);                       // false when no renderer can be made

private:
    GLViewOffscreen() = default;
    bool makeRenderer(const Size& frameSize);
    float getOutputScale() const override { return 1.0f; }
};

}  // namespace engine
