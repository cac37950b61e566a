// GLXRegionPresenter: presents parts of an SDL window's OpenGL back buffer on X11 with
// GLX_MESA_copy_sub_buffer, which copies a rectangle of the back buffer to the window and leaves the back
// buffer as it is. Made only where OpenGL rasterises on the processor (Mesa's llvmpipe and kin), where
// drawing a whole frame costs several cores' worth of time for a blinking arrow; on a graphics card the
// window keeps swapping whole frames.
#pragma once
#include <memory>

#include "engine/renderer/RegionPresenter.h"

struct SDL_Window;
struct SDL_Renderer;

namespace engine {

class GLXRegionPresenter : public RegionPresenter {
public:
    // Null unless `renderer` draws with a GLX context of `window` on the processor and the display has
    // GLX_MESA_copy_sub_buffer.
    static std::unique_ptr<GLXRegionPresenter> create(SDL_Window* window, SDL_Renderer* renderer);

    bool presentRegion(int x, int y, int width, int height) override;

private:
    using CopySubBuffer = void (*)(void* display, unsigned long drawable, int x, int y, int width, int height);

    GLXRegionPresenter() = default;

    SDL_Window* _window = nullptr;
    void* _display = nullptr;                   // the X display (Display*)
    unsigned long _drawable = 0;                // the X window
    CopySubBuffer _copySubBuffer = nullptr;
};

}  // namespace engine
