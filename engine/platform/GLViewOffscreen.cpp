/*
 * Backs a view with a software renderer instead of a window: creation and resizing both build a
 * renderer of the rounded frame size first and set the view's frame size only once that has
 * worked.
 */
#include "engine/platform/GLViewOffscreen.h"

#include <cmath>

#include "engine/renderer/Renderer.h"

namespace engine {

GLViewOffscreen* GLViewOffscreen::create(const Size& frameSize) {
    auto* view = new GLViewOffscreen();
    if (!view->makeRenderer(frameSize)) {
        // Not yet autoreleased here, so the view has to be deleted by hand.
        delete view;
        return nullptr;
    }
    view->setFrameSize(frameSize.width, frameSize.height, false);
    view->autorelease();
    return view;
}

bool GLViewOffscreen::makeRenderer(const Size& frameSize) {
    // Sizes are rounded to whole pixels: 640.5 gives 641, while 0.4 gives 0 and is refused.
    int width = int(std::lround(frameSize.width));
    int height = int(std::lround(frameSize.height));
    if (width < 1 || height < 1) return false;
    std::unique_ptr<Renderer> renderer = Renderer::createSoftware(width, height);
    if (!renderer) return false;
    // Reached only with a working renderer, so a failed resize() leaves the view with the one it
    // had.
    setRenderer(std::move(renderer));
    return true;
}

bool GLViewOffscreen::resize(const Size& frameSize) {
    if (!makeRenderer(frameSize)) return false;
    setFrameSize(frameSize.width, frameSize.height, true);
    return true;
}

void GLViewOffscreen::swapBuffers() {
    if (_renderer) _renderer->present();
}

}  // namespace engine
