/*
 * Decides whether a window can show parts of its back buffer, and does so through a GLX call.
 * Creation works through a chain of checks, from the kind of renderer over the window system to
 * the drawable and the extension, and gives null at the first that fails. The GL and GLX functions
 * are looked up through SDL at run time. The finished presenter borrows the window, display and
 * drawable, so it must not be used after the window is gone.
 */
#include "engine/platform/GLXRegionPresenter.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstring>

#include "engine/base/Log.h"

namespace engine {

namespace {

// Whether an OpenGL renderer's context is a rasteriser on the processor (Mesa's llvmpipe and kin).
bool drawsOnTheProcessor(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    // The name must match exactly, so "opengles2" or "software" gives false. The check also comes
    // first because glGetString needs a current OpenGL context.
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::strcmp(info.name, "opengl") != 0) {
        return false;
    }
    using GetString = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned int RENDERER_NAME = 0x1F01;   // GL_RENDERER
    const char* name = getString ? reinterpret_cast<const char*>(getString(RENDERER_NAME)) : nullptr;
    if (!name) return false;
    // Searched as parts of the name, since the renderer string carries further details such as
    // versions after the driver's name.
    for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"}) {
        if (std::strstr(name, software)) return true;
    }
    return false;
}

// Whether the space-separated extension list holds `name` as a whole word.
bool hasExtension(const char* list, const char* name) {
    const size_t length = std::strlen(name);
    // Steps past a hit that is only part of a longer word. Looking for "GLX_a" in "GLX_a_b GLX_a",
    // the first hit is followed by '_' and is refused; the second follows a space, ends the list
    // and counts.
    for (const char* at = list; at && (at = std::strstr(at, name)) != nullptr; at += length) {
        const bool starts = at == list || at[-1] == ' ';
        const bool ends = at[length] == ' ' || at[length] == '\0';
        if (starts && ends) return true;
    }
    return false;
}

}  // namespace

std::unique_ptr<GLXRegionPresenter> GLXRegionPresenter::create(SDL_Window* window, SDL_Renderer* renderer) {
    if (!window || !renderer || !drawsOnTheProcessor(renderer)) return nullptr;
    SDL_SysWMinfo wm;
    // SDL reads the version from the structure to know its layout, so it must be filled in before
    // the call.
    SDL_VERSION(&wm.version);
    if (!SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return nullptr;

    using QueryExtensions = const char* (*)(Display*, int);
    using CurrentDrawable = unsigned long (*)();
    auto queryExtensions = reinterpret_cast<QueryExtensions>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
    auto currentDrawable = reinterpret_cast<CurrentDrawable>(SDL_GL_GetProcAddress("glXGetCurrentDrawable"));
    auto copySubBuffer = reinterpret_cast<CopySubBuffer>(SDL_GL_GetProcAddress("glXCopySubBufferMESA"));
    if (!queryExtensions || !currentDrawable || !copySubBuffer) return nullptr;
    // The renderer's context must draw into this very window through GLX (not EGL, not another drawable).
    if (currentDrawable() != wm.info.x11.window) return nullptr;
    // A function pointer alone does not prove support, as GLX may return one for an extension the
    // display lacks; the list decides.
    if (!hasExtension(queryExtensions(wm.info.x11.display, DefaultScreen(wm.info.x11.display)),
                      "GLX_MESA_copy_sub_buffer")) {
        return nullptr;
    }
    std::unique_ptr<GLXRegionPresenter> presenter(new GLXRegionPresenter());
    presenter->_window = window;
    presenter->_display = wm.info.x11.display;
    presenter->_drawable = wm.info.x11.window;
    presenter->_copySubBuffer = copySubBuffer;
    log("GLXRegionPresenter: OpenGL draws on the processor here; a frame sends only the part that changed");
    return presenter;
}

bool GLXRegionPresenter::presentRegion(int x, int y, int width, int height) {
    int drawableWidth = 0;
    int drawableHeight = 0;
    // Asked for on each call, so a resized window is measured anew. The height turns the top-based
    // y into a bottom-based one: in a window 600 high, y 10 with height 20 becomes 600 - (10 + 20)
    // = 570.
    SDL_GL_GetDrawableSize(_window, &drawableWidth, &drawableHeight);
    // An empty part counts as success, because false would make Renderer::present() give up the
    // presenter.
    if (width <= 0 || height <= 0) return true;   // nothing on the screen changes
    if (drawableHeight <= 0) return false;
    // GLX counts rows from the bottom of the window.
    _copySubBuffer(_display, _drawable, x, drawableHeight - (y + height), width, height);
    return true;
}

}  // namespace engine
